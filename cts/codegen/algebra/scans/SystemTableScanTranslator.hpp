#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class SystemTableScan;
//---------------------------------------------------------------------------
/// The scan of a system table. The run-time reader takes a snapshot of the
/// table as serialised rows in the plan's init step; a job hands out ranges
/// of row numbers, whose rows the generated code decodes column by column,
/// checks against the scan's predicates and passes on.
class SystemTableScanTranslator : public ParallelTranslator {
    public:
    /// The global-state offset of the run-time reader
    uint32_t readerOffset = 0;

    /// Constructor; joins the pipeline as its parallel source
    SystemTableScanTranslator(CompilationContext& context, SystemTableScan* op, Pipeline* pipeline);
    /// Destructor
    ~SystemTableScanTranslator() override;

    /// Emits the snapshot of the table into the reader
    void setupGlobalState() override;
    /// Emits the release of the reader's rows
    void cleanupGlobalState() override;
    /// Emits the construction of the job over the reader's rows
    void setupJob(IRPtr jobArea) override;
    /// Emits the loop "Tuples" over the row numbers of the morsel
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;
    /// Emits the destruction of the job
    void destroyJob(IRPtr jobArea) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
