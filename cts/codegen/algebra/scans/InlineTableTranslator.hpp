#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "cts/ir/IRValue.hpp"
#include <functional>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ConstantRowTable;
class InlineTable;
struct SQLValue;
//---------------------------------------------------------------------------
/// The rows per morsel of a job over row numbers: a tenth of the rows,
/// within 100 and 1000
uint32_t inlineTableMorselSize(uint64_t count);
/// Emits the loop "Entries" over the row numbers [from, to) of the
/// InlineTableOperator::Morsel in the morsel area, with the body per row
void emitEntriesLoop(IRPtr morsel, const std::function<void(IRUInt32)>& body);
//---------------------------------------------------------------------------
/// The source producing the rows of an inline table (VALUES lists). One row
/// is evaluated in place without a job; more rows are handed out as ranges
/// of row numbers, and a switch over the row number evaluates the row.
class InlineTableTranslator : public ParallelTranslator {
    /// The row form of a table of constants, set while a morsel's code is emitted
    std::unique_ptr<ConstantRowTable> constantRows;
    /// The constant data block "values" of a table of constants
    IRPtr constantBlock;

    /// The table
    InlineTable& table() const;
    /// Can the rows become a constant data block? (all constants of their column's type)
    bool hasConstantRows() const;
    /// Emits the constant data block of the rows: the rows' offsets, then the rows
    void buildConstantBlock();

    public:
    /// Constructor; joins the pipeline as its source, parallel above 100 rows
    InlineTableTranslator(CompilationContext& context, InlineTable* op, Pipeline* pipeline);
    /// Destructor
    ~InlineTableTranslator() override;

    /// Emits the job's initialisation over the rows
    void setupJob(IRPtr jobArea) override;
    /// Emits the rows of the morsel in the morsel area
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;
    /// Emits the one row in place for a one-row table, else the morsel loop
    void generateMorselLoop(Pipeline& pipeline) override;

    /// Emits the evaluation and consumption of the only row
    void produceSingleRow(ConsumerContext& consumer);
    /// Emits the binding of the row's values, the computations, the predicate checks and the consumption of the row
    void consumeRow(ConsumerContext& consumer, const std::vector<SQLValue>& values);
    /// Emits the body of the row loop for the row number current
    void produceEntry(ConsumerContext& consumer, IRUInt32 current);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
