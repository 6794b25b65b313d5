#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class AggregationLogic;
class GroupBy;
class IU;
class IUSet;
class TransientValue;
struct GroupByKey;
//---------------------------------------------------------------------------
/// One grouping set in the order of computation: its key mask and the
/// earlier set whose groups it is derived from
struct GroupingSetOrder {
    /// The keys grouped in the set (bit set = grouped)
    uint64_t mask;
    /// The index of the parent set; 0 for set 0
    uint64_t parent;
};
//---------------------------------------------------------------------------
/// The translator of a group by: a pipeline breaker that aggregates its
/// input pipeline lock-free in two phases (each worker into its own
/// Preaggregation, then a fragment-by-fragment merge into one shared
/// AggregationTarget), derives further grouping sets from finer ones, and
/// produces the groups in morsels of directory slots. Group entries are the
/// key row followed by the aggregation logic's state row.
class GroupByTranslator : public ParallelTranslator {
    public:
    /// The input pipeline when this translator created it
    std::unique_ptr<Pipeline> ownedInputPipeline;
    /// The pipeline whose tuples are aggregated
    Pipeline* inputPipeline;
    /// The aggregates' states and code
    std::unique_ptr<AggregationLogic> logic;
    /// The layout of the key row
    RowLayout keyLayout;
    /// Offset of the AggregationTarget in the global state
    uint32_t targetOffset = 0;
    /// Offset of the GroupingSetsTarget block in the global state (grouping sets only)
    uint32_t groupingSetsOffset = 0;
    /// Offset of the Preaggregation in the input pipeline's local state
    uint32_t preaggregationOffset = 0;

    /// Constructor; a join passes the pipeline of its magic group by as input, the factory null
    GroupByTranslator(CompilationContext& context, GroupBy* op, Pipeline* parent, Pipeline* givenInput);
    /// Destructor
    ~GroupByTranslator() override;

    /// The operator
    GroupBy& groupBy() const;
    /// The state row's offset in a payload: the key row, padded to 8 bytes
    uint32_t stateOffset() const;
    /// Payload bytes per group entry, a multiple of 8
    uint64_t entrySize() const;

    /// "groupby"
    std::string displayName() override;
    /// Emits the initialisation of the targets and the explicit group
    void setupGlobalState() override;
    /// Emits the destruction of the targets
    void cleanupGlobalState() override;
    /// Emits the worker's preaggregation (input pipeline only)
    void initializeLocalState(Pipeline& pipeline) override;
    /// Emits the destruction of the worker's preaggregation (input pipeline only)
    void destroyLocalState(Pipeline& pipeline) override;
    /// Emits the merge, the DISTINCT fold and the grouping sets after the input pipeline
    void afterPipeline(Pipeline& pipeline) override;
    /// Emits the reset of the targets before the plan part runs again
    void finishPlan(Pipeline& pipeline) override;
    /// Emits the aggregation of an input tuple
    void consume(ConsumerContext& consumer) override;
    /// Emits the scan job over the groups
    void setupJob(IRPtr jobArea) override;
    /// Emits the production of the groups of a morsel
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;

    /// Emits the production of the groups of a morsel, binding renamed IUs when a map is given
    void produceGroups(ConsumerContext& consumer, IRPtr morsel, const IURenames* renames);
    /// Emits the hand-over of the preaggregations into the target and adds the merge step
    void mergeAggregationFragments(IRPtr target);
    /// Emits the loop over the grouping sets after set 0
    void aggregateGroupingSets();

    /// The grouping sets in the order of computation, record 0 the union; and whether the union was added
    static std::pair<std::vector<GroupingSetOrder>, bool> computeSetOrder(const std::vector<uint64_t>& masks);
    /// Evaluates the operator's values on the current tuple; their strings
    /// are owned by owned, which frees them when it ends
    static std::vector<SQLValue> evaluateValues(ConsumerContext& consumer, const GroupBy& op, std::vector<TransientValue>& owned);
    /// The key values relabelled as nullable, so that a set can null them
    static std::vector<SQLValue> nullableKeys(const SQLValue* keys, uint32_t count);
    /// The index in a set order of the empty set whose group must exist
    /// without input (the grand total): ~0u when none
    static uint32_t findGrandTotalSet(const GroupBy& op, const std::vector<GroupingSetOrder>& order, bool unionAdded);
    /// The keys with every key whose grouping bit is not in the mask replaced by NULL
    static std::vector<SQLValue> nullKeysOutsideSet(IRUInt64 mask, const std::vector<SQLValue>& keys, const std::vector<GroupByKey>& entries);

    private:
    /// The set order of the operator's grouping sets
    std::pair<std::vector<GroupingSetOrder>, bool> setOrder() const;
    /// The index in the set order of the empty set whose groups must exist without input: ~0u when none
    uint32_t grandTotalSet() const;
    /// The target in the current step
    IRPtr target() const;
    /// The grouping-sets target in the current step
    IRPtr groupingSetsTarget() const;
    /// The hash of key values under the keys' collations
    IRUInt64 hashKeys(const std::vector<SQLValue>& keys) const;
    /// Loads the keys of a payload
    std::vector<SQLValue> loadKeys(IRPtr payload, uint8_t flag) const;
    /// Emits the comparison of key values, branching to mismatch on a difference
    void compareKeys(const std::vector<SQLValue>& left, const std::vector<SQLValue>& right, uint32_t mismatch) const;
    /// Emits the insert of a group with the keys into the worker's preaggregation
    IRUInt64 emitGroupInsert(const std::vector<SQLValue>& keys, const std::function<void(IRBytePtr)>& initialize, const std::function<void(IRBytePtr)>& update);
    /// Emits a group without input with NULL keys in a target: its states empty
    void emitExplicitGroup(IRPtr target);
    /// Emits the search of the group with the keys in a target: its state
    /// row, or a branch to notFound
    IRBytePtr findGroupState(IRPtr groupTarget, const SQLValue* keys, uint32_t count, uint32_t notFound, const IRUInt64* hash = nullptr) const;
    /// Emits the load of the mask of the grouping set being computed
    IRUInt64 currentSetMask() const;
};
//---------------------------------------------------------------------------
/// Constructs the translator of a group by for the translator factory
std::unique_ptr<OperatorTranslator> makeGroupByTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
