#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/OperatorTranslator.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class AssertSingle;
class IUSet;
//---------------------------------------------------------------------------
/// Passes the first tuple of a scalar subquery on and fails the query with
/// 21000 when a second one arrives, in any worker: a byte flag in the global
/// state is exchanged atomically per tuple
class AssertSingleTranslator : public OperatorTranslator {
    public:
    /// Global-state offset of the flag byte: 0 before the first tuple, 1 after
    uint32_t flagOffset = 0;

    /// Constructor; joins the pipeline, creates the input's translator with
    /// the required IUs unchanged and reserves the flag
    AssertSingleTranslator(CompilationContext& context, AssertSingle* op, Pipeline* pipeline, IUSet* requiredIUs);

    /// Emits the clearing of the flag
    void setupGlobalState() override;
    /// Emits the clearing of the flag after a run of its own pipeline, whose
    /// every tuple has then passed
    void afterPipeline(Pipeline& pipeline) override;
    /// Emits the clearing of the flag, so that a pipeline run again starts afresh
    void finishPlan(Pipeline& pipeline) override;
    /// Asks the input to produce
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;
    /// Emits the exchange of the flag, the error for every tuple after the first and the hand-over
    void consume(ConsumerContext& consumer) override;

    private:
    /// Emits the store of 0 into the flag
    void clearFlag();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
