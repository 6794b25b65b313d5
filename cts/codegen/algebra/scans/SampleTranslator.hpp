#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Sample;
//---------------------------------------------------------------------------
/// The translator of a reservoir sample: a pipeline breaker whose input
/// pipeline keeps one reservoir per worker thread, merged into the global
/// reservoir after the input, whose rows it then produces morsel by morsel.
/// The first rows of a thread are stored inline; later ones ask the
/// run-time reservoir for a slot.
class SampleTranslator : public ParallelTranslator {
    public:
    /// The input pipeline, owned; its tuples are offered to the reservoirs
    std::unique_ptr<Pipeline> inputPipeline;
    /// The local-state offset of the thread's reservoir in the input pipeline
    uint32_t localOffset = 0;
    /// One sampled row: the required IUs in set order
    RowLayout layout;
    /// The global-state offset of the global reservoir
    uint32_t globalOffset = 0;
    /// The local-state offset of the thread's count of offered tuples (u64)
    uint32_t countOffset = 0;
    /// The local-state offset of the thread's cached row buffer (pointer)
    uint32_t bufferOffset = 0;
    /// The IUs that are sampled, ordered by IU id
    IUSet requiredIUs;

    /// Constructor; joins the parent as its source and creates the input's translator in the input pipeline
    SampleTranslator(CompilationContext& context, Sample* op, Pipeline* pipeline, IUSet* requiredIUs);
    /// Destructor
    ~SampleTranslator() override;

    /// The bytes of one sampled row: the layout's size, at least 1
    uint64_t rowSize() const;
    /// Emits the construction of the global reservoir
    void setupGlobalState() override;
    /// Emits the destruction of the global reservoir
    void cleanupGlobalState() override;
    /// Emits the construction of the thread's reservoir, its count and its cached row buffer
    void initializeLocalState(Pipeline& pipeline) override;
    /// Emits the destruction of the thread's reservoir
    void destroyLocalState(Pipeline& pipeline) override;
    /// Emits the merge of every thread's reservoir into the global one after the input pipeline
    void afterPipeline(Pipeline& pipeline) override;
    /// Emits a fresh global reservoir before the input pipeline runs again
    void finishPlan(Pipeline& pipeline) override;
    /// Emits the offer of an input tuple to the thread's reservoir
    void consume(ConsumerContext& consumer) override;
    /// Emits the construction of the job over the global reservoir's rows
    void setupJob(IRPtr jobArea) override;
    /// Emits the loop "tuples" over the rows of the morsel, binding the required IUs
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
