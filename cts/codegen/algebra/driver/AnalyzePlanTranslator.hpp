#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include <cstdint>
#include <memory>
#include <vector>
#include <tsl/hopscotch_map.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class AnalyzePlan;
class IUSet;
//---------------------------------------------------------------------------
/// The translator of analyzeplan, the root of an EXPLAIN ANALYZE plan. The
/// analysed plan is compiled into an input pipeline of its own that runs to
/// its end first, its output discarded; while this translator exists the
/// compilation context points to it, so the translators of the referenced
/// operators get tuple counters and the pipelines whose source is
/// referenced get clocks. Then a single row is produced: the plan text
/// annotated at run time with the counts and times.
class AnalyzePlanTranslator : public ParallelTranslator {
    public:
    /// The input pipeline into which the analysed plan is compiled, owned
    std::unique_ptr<Pipeline> inputPipeline;
    /// The reference number of every referenced operator; of an operator
    /// referenced twice, the later number
    tsl::hopscotch_map<const Operator*, uint32_t> counterIndexes;
    /// The global-state offset of each reference's tuple counter, by
    /// reference number; 0 when the reference is not counted
    std::vector<uint32_t> globalCounterOffsets;
    /// The global-state offset of the plan's start clock
    uint32_t startClockOffset = 0;

    /// Constructor; joins the pipeline as its serial source and creates the
    /// analysed plan's translators in the input pipeline
    AnalyzePlanTranslator(CompilationContext& context, AnalyzePlan* op, Pipeline* pipeline, IUSet* requiredIUs);
    /// Destructor
    ~AnalyzePlanTranslator() override;

    /// Evaluates the analysed plan's output expressions and drops their values
    void consume(ConsumerContext& consumer) override;
    /// Emits a job of one row in one morsel
    void setupJob(IRPtr jobArea) override;
    /// Emits the building of the annotated plan and hands it up as the one tuple
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;
    /// The description of the plan that the run-time builder reads: the
    /// references, the clocks, the timed pipelines, the verbose flag and the
    /// plan text, as unsigned 32-bit words without gaps
    std::vector<uint8_t> planDescription() const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
