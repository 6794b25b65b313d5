#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class GenerateSeries;
class IUSet;
//---------------------------------------------------------------------------
/// generate_series over each tuple of its input: evaluates the bounds per
/// tuple and emits the series in a loop inside the tuple's code. A NULL
/// bound yields no tuple.
class GenerateSeriesTranslator : public OperatorTranslator {
    public:
    /// Constructor; joins the pipeline, then creates the input's translator
    /// with what the consumers and the bounds read
    GenerateSeriesTranslator(CompilationContext& context, GenerateSeries* op, Pipeline* pipeline, IUSet* requiredIUs);

    /// Asks the input to produce
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;
    /// Emits the series of the tuple, checking for cancellation after each value
    void consume(ConsumerContext& consumer) override;
};
//---------------------------------------------------------------------------
/// generate_series that depends on no outer tuple (its input is one empty
/// row, which is not compiled): a parallel source whose job evaluates the
/// bounds once and hands the range out in morsels
class GenerateSeriesSourceTranslator : public ParallelTranslator {
    public:
    /// Constructor; joins the pipeline as its parallel source
    GenerateSeriesSourceTranslator(CompilationContext& context, GenerateSeries* op, Pipeline* pipeline);

    /// Emits the bounds' evaluation and the job's initialisation over them
    void setupJob(IRPtr jobArea) override;
    /// Emits the values of the morsel in the morsel area
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
