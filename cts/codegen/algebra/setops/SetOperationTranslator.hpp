#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IU;
class IUSet;
class SetOperation;
//---------------------------------------------------------------------------
/// The translator of UNION, INTERSECT [ALL] and EXCEPT [ALL]: every distinct
/// row (all output columns, NULL equal to NULL, under the columns'
/// collations) becomes one group of an aggregation target whose small state
/// record counts or flags the inputs it occurred in. Each input runs in a
/// pipeline of its own into its workers' Preaggregations; after it, the step
/// "mergeSets" merges the workers' entries into the target. The inputs run
/// strictly in order, so that input i is merged before input i + 1 runs.
/// The target is then scanned in morsels and each group emitted 0, 1 or k
/// times.
class SetOperationTranslator : public ParallelTranslator {
    public:
    /// An input pipeline's Preaggregation and index
    struct InputSlot {
        /// Local-state offset of the input's Preaggregation
        uint32_t localOffset;
        /// The input index
        uint32_t index;
    };

    /// The input of each input pipeline
    std::unordered_map<const Pipeline*, InputSlot> inputMap;
    /// The input pipelines in input order, owned
    std::vector<std::unique_ptr<Pipeline>> inputPipelines;
    /// Bytes of the per-group state record
    uint32_t stateSize = 0;
    /// The row of a group: the output columns' types in column order
    RowLayout row;
    /// Global-state offset of the AggregationTarget
    uint32_t targetOffset = 0;

    /// Constructor; translates every input in a pipeline of its own
    SetOperationTranslator(CompilationContext& context, SetOperation* op, Pipeline* parent, IUSet* requiredIUs);
    /// Destructor
    ~SetOperationTranslator() override;

    /// The operator
    SetOperation& setOperation() const;
    /// "setoperation"
    std::string displayName() override;
    /// Emits the construction of the target
    void setupGlobalState() override;
    /// Emits the destruction of the target
    void cleanupGlobalState() override;
    /// Emits the construction of an input pipeline's Preaggregation
    void initializeLocalState(Pipeline& pipeline) override;
    /// Emits the destruction of an input pipeline's Preaggregation
    void destroyLocalState(Pipeline& pipeline) override;
    /// Emits the hand-over of an input's entries and its step "mergeSets"
    void afterPipeline(Pipeline& pipeline) override;
    /// Emits the emptying of the target before an input pipeline runs again
    void finishPlan(Pipeline& pipeline) override;
    /// Emits the insert of an input tuple into the worker's Preaggregation
    void consume(ConsumerContext& consumer) override;
    /// In a continuous view's update: as any breaker, but INTERSECT and
    /// EXCEPT over a stream are refused, as their sides' states do not
    /// carry over from one update to the next
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;
    /// Emits the construction of a scan job over the target
    void setupJob(IRPtr jobArea) override;
    /// Emits the group scan of one morsel with the operator's own IUs
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;

    /// Emits the group scan of one morsel; renames, when given, maps the
    /// output IUs onto the IUs bound in their place
    void produceGroups(ConsumerContext& consumer, IRPtr morsel, const IURenames* renames);
    /// The input slot of a pipeline; XX000 when it is not an input pipeline
    const InputSlot& inputOf(const Pipeline& pipeline) const;
    /// Byte offset of the state record in an entry's payload
    uint32_t stateOffset() const;
    /// Bytes of an entry's payload (row and state, each padded to 8 bytes)
    uint64_t payloadSize() const;

    private:
    /// The target in the global state
    IRPtr target() const;
    /// Emits the loading of the row of an entry's payload
    std::vector<SQLValue> loadRow(IRPtr payload, uint8_t flag) const;
    /// Emits the jump to different unless the rows are equal column by column, NULL equal to NULL
    void compareRows(const std::vector<SQLValue>& left, const std::vector<SQLValue>& right, uint32_t different) const;
    /// Emits the state of a new group of input index
    void initializeState(IRPtr payload, uint32_t index) const;
    /// Emits the update of a group's state by one more tuple of its input
    void countTuple(IRPtr payload) const;
    /// Emits the merge of a fragment's state into the target's for input index
    void mergeState(IRPtr existing, IRPtr added, uint32_t index) const;
    /// Emits how often a group is emitted (i64); 0 or less emits nothing
    IRInt64 emitCount(IRPtr payload) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
