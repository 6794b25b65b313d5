#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/setops/IterationTranslatorBase.hpp"
#include "cts/codegen/types/RowSerializer.hpp"
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The translator of a recursive query that keeps duplicates (UNION ALL):
/// every tuple of every pass is serialised into the thread's temp operator
/// of its pipeline and moved onto the global result store after the
/// pipeline, packed so that a pass of few tuples adds their bytes, not a
/// chunk. Two end positions of the store (TempOperator::Increment) delimit
/// the increment, the tuples the last pass appended; the loop ends after a
/// pass that appended nothing.
class IterationUnionAllTranslator : public IterationTranslatorBase {
    public:
    /// Global-state offset of the result store (a temp operator)
    uint32_t globalOffset = 0;
    /// Local-state offset of the thread's temp operator in the initial pipeline
    uint32_t initialLocalOffset = 0;
    /// Local-state offset of the thread's temp operator in the recursive pipeline
    uint32_t recursiveLocalOffset = 0;
    /// Global-state offset of the increment's positions (a TempOperator::Increment)
    uint32_t incrementOffset = 0;
    /// The tuples stored in the result by all passes so far, and each input
    /// pipeline's own count of a pass; 0 without a row bound
    uint32_t storedCountOffset = 0;
    uint32_t initialCountOffset = 0;
    uint32_t recursiveCountOffset = 0;
    /// The serialised form of one stored tuple
    RowSerializer serializer;

    /// Constructor
    IterationUnionAllTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs);
    /// Destructor
    ~IterationUnionAllTranslator() override;

    /// "iteration"
    std::string displayName() override;
    /// Emits the construction of the result store
    void setupGlobalState() override;
    /// Emits the destruction of the result store
    void cleanupGlobalState() override;
    /// Emits the construction of the thread's temp operator of the initial or recursive pipeline
    void initializeLocalState(Pipeline& pipeline) override;
    /// Emits the destruction of the thread's temp operator of the initial or recursive pipeline
    void destroyLocalState(Pipeline& pipeline) override;
    /// Emits the merge of every thread's temp operator into the result store after the initial or recursive pipeline
    void afterPipeline(Pipeline& pipeline) override;
    /// Emits the emptying of the result store when the iteration is to run again
    void finishPlan(Pipeline& pipeline) override;
    /// Emits the appending of a tuple of the initial or recursive pipeline to the thread's temp operator
    void consume(ConsumerContext& consumer) override;
    /// Emits the construction of a scan job over the whole result store
    void setupJob(IRPtr jobArea) override;
    /// Emits the reading of one chunk of the result store
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;

    /// The thread's temp operator of the pipeline; the pipeline must be the initial or the recursive one
    IRPtr localStore(Pipeline& pipeline) const;
    /// The pipeline's count of the tuples it stored in this pass
    IRPtr localCount(Pipeline& pipeline) const;
    /// Emits the start of the increments at the store's end: the callback before the initial pipeline
    void emitStartPosition();
    /// Emits the loop test: did the last pass append tuples? Then they are the increment, and the pass preparation follows
    IRBool emitLoopTest();
    /// Emits the loop "Tuples" over the tuples of the chunk of the morsel; emit binds one tuple's values and consumes
    template <class Emit>
    void emitTupleLoop(ConsumerContext& consumer, IRPtr morsel, const Emit& emit) const;
    /// emitTupleLoop over a callback that binds one tuple's values
    using TupleBinder = void (*)(const void* state, ConsumerContext& consumer, const std::vector<SQLValue>& values);
    /// Emits the loop "Tuples" over the chunk of the morsel, binding each tuple through binder
    void emitChunkLoop(ConsumerContext& consumer, IRPtr morsel, TupleBinder binder, const void* state) const;
};
//---------------------------------------------------------------------------
template <class Emit>
void IterationUnionAllTranslator::emitTupleLoop(ConsumerContext& consumer, IRPtr morsel, const Emit& emit) const
// Through the untyped callback
{
    emitChunkLoop(consumer, morsel, [](const void* state, ConsumerContext& tuple, const std::vector<SQLValue>& values) { (*static_cast<const Emit*>(state))(tuple, values); }, &emit);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
