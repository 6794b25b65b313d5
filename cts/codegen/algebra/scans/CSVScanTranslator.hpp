#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CSVScan;
class IUSet;
//---------------------------------------------------------------------------
/// The translator of a scan of csv or text input (a file, or the client
/// data of COPY ... FROM STDIN): the parallel source of its pipeline. The
/// run-time operator splits the input into morsels; per morsel a worker's
/// reader yields row after row, and a column's text is converted to the
/// column's type only where an operator asks for its IU.
class CSVScanTranslator : public ParallelTranslator {
    /// Offset of the "talvo::CSVScanOperator" in the global state
    uint32_t globalStateOffset = 0;
    /// Offset of the "talvo::CSVScanOperator::Reader" in the local state
    uint32_t localStateOffset = 0;

    /// The scan
    CSVScan& scan() const;

    public:
    /// Constructor; joins the pipeline as its parallel source
    CSVScanTranslator(CompilationContext& context, CSVScan* op, Pipeline& pipeline);
    /// Destructor
    ~CSVScanTranslator() override;

    /// Emits the operator's initialisation from the scan descriptor
    void setupGlobalState() override;
    /// Emits the operator's destruction
    void cleanupGlobalState() override;
    /// Emits the reader's initialisation
    void initializeLocalState(Pipeline& pipeline) override;
    /// Emits the reader's destruction
    void destroyLocalState(Pipeline& pipeline) override;
    /// Emits the job's construction, which opens the input
    void setupJob(IRPtr jobArea) override;
    /// Emits the loop "Rows" over the rows of the morsel in the local state
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;
};
//---------------------------------------------------------------------------
/// Constructs a CSV scan translator for the factory
std::unique_ptr<OperatorTranslator> makeCSVScanTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
