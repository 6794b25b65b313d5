#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class TestDataTable;
//---------------------------------------------------------------------------
/// The source scanning the column arrays of a test data table where they
/// lie in memory: row numbers are handed out as morsels, and a column is
/// loaded only when something above the scan asks for its IU. The arrays
/// must stay in place and unchanged while the compiled plan lives.
class TestDataTableTranslator : public ParallelTranslator {
    /// The table
    TestDataTable& table() const;
    /// Emits the body of the row loop for the row number current
    void produceEntry(ConsumerContext& consumer, IRUInt32 current);

    public:
    /// Constructor; joins the pipeline as its source, parallel unless the
    /// table has at most one row
    TestDataTableTranslator(CompilationContext& context, TestDataTable* op, Pipeline* pipeline);

    /// Emits the job's initialisation over the rows
    void setupJob(IRPtr jobArea) override;
    /// Emits the rows of the morsel in the morsel area
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
