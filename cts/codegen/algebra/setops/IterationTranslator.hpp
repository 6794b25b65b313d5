#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/setops/IterationTranslatorBase.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "infra/util/Collation.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The translator of a recursive query with set semantics (UNION): each
/// worker filters its tuples through a preaggregation of its own; after a
/// pipeline the threads' entries go to the partitions of the global
/// aggregation target, and the step "eliminateDuplicates" merges them,
/// dropping every tuple already in the result and linking the new ones into
/// the partitions' inserted lists, which are the increment of the next
/// pass. The loop ends after a pass that added no tuple. NULL equals NULL.
class IterationTranslator : public IterationTranslatorBase {
    public:
    /// Global-state offset of the result (an aggregation target)
    uint32_t targetOffset = 0;
    /// Local-state offset of the thread's preaggregation in the initial pipeline
    uint32_t initialLocalOffset = 0;
    /// Local-state offset of the thread's preaggregation in the recursive pipeline
    uint32_t recursiveLocalOffset = 0;
    /// The row of one stored tuple
    RowLayout layout;

    /// Constructor
    IterationTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs);
    /// Destructor
    ~IterationTranslator() override;

    /// "iteration"
    std::string displayName() override;
    /// Emits the construction of the aggregation target
    void setupGlobalState() override;
    /// Emits the destruction of the aggregation target
    void cleanupGlobalState() override;
    /// Emits the construction of the thread's preaggregation of the initial or recursive pipeline
    void initializeLocalState(Pipeline& pipeline) override;
    /// Emits the destruction of the thread's preaggregation of the initial or recursive pipeline
    void destroyLocalState(Pipeline& pipeline) override;
    /// Emits the hand-over of the threads' entries and the step "eliminateDuplicates" after the initial or recursive pipeline
    void afterPipeline(Pipeline& pipeline) override;
    /// Emits the emptying of the result when the iteration is to run again
    void finishPlan(Pipeline& pipeline) override;
    /// Emits the insert of a tuple of the initial or recursive pipeline into the thread's preaggregation
    void consume(ConsumerContext& consumer) override;
    /// Emits the construction of a scan job over the result's hash tables
    void setupJob(IRPtr jobArea) override;
    /// Emits the reading of the entries of one scan morsel
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;

    /// Bytes of a stored row
    uint32_t rowSize() const { return layout.getTotalSize(); }
    /// Bytes of an entry's payload: the row, padded to 8 bytes so that entries
    /// and the link stay aligned, then the link of the inserted list
    uint64_t payloadSize() const { return ((uint64_t(rowSize()) + 7) & ~uint64_t(7)) + 8; }
    /// Bytes of an entry: header and payload
    uint64_t entrySize() const { return payloadSize() + 16; }
    /// The aggregation target
    IRPtr target() const;
    /// The local-state offset of the pipeline's preaggregation; the pipeline must be the initial or the recursive one
    uint32_t localOffsetOf(const Pipeline& pipeline) const;
    /// The columns' collations in column order
    std::vector<Collation> collations() const;
    /// Emits the loading of the row of an entry's payload
    std::vector<SQLValue> loadRow(IRPtr payload) const;
    /// Emits the jump to different unless the two rows are equal column by column, NULL equal to NULL
    void emitRowComparison(const std::vector<SQLValue>& left, const std::vector<SQLValue>& right, uint32_t different) const;
    /// Emits the loop test: did the last duplicate elimination add a tuple? Then the pass preparation
    IRBool emitLoopTest();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
