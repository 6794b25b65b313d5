#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/RowLayout.hpp"
#include "cts/ir/IRValue.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CompilationContext;
class Pipeline;
//---------------------------------------------------------------------------
/// The duplicate elimination of one set of DISTINCT aggregates: a key-only
/// two-phase hash aggregation of the tuples (grouping keys, then the set's
/// arguments) over a per-worker Preaggregation and a shared
/// AggregationTarget. Equal tuples are dropped in the worker's cache and in
/// the fragment merge, which folds every tuple it links in, so every
/// distinct tuple exactly once, into its group.
class DistinctFragment {
    friend class AggregationLogic;

    public:
    /// Receives the values of one distinct tuple
    using TupleConsumer = std::function<void(const SQLValue* values, uint32_t count)>;
    /// Receives the values of one merged distinct tuple; keyHash, when given,
    /// is the hash of its keys that the operator passed to insert
    using LinkedConsumer = std::function<void(const SQLValue* values, uint32_t count, const IRUInt64* keyHash)>;
    /// Emits the key values of a derived grouping set from a tuple's key values
    using KeyTransform = std::function<std::vector<SQLValue>(const SQLValue* keys, uint32_t count)>;

    private:
    /// The compilation context of the owning translator
    CompilationContext* context;
    /// The pipeline that consumes the operator's input: it holds the
    /// preaggregation and receives the plan steps
    Pipeline* pipeline;
    /// The layout of a stored tuple
    RowLayout tupleLayout;
    /// Offset of the AggregationTarget in the global state
    uint32_t targetOffset;
    /// Offset of the AggregationTarget of a derived grouping set's tuples in
    /// the global state; 0 without grouping sets
    uint32_t derivedTargetOffset;
    /// Offset of the Preaggregation in the pipeline's local state
    uint32_t preaggregationOffset;
    /// The collation of every tuple position
    std::vector<Collation> collations;
    /// The number of leading tuple values (the grouping keys) whose hash
    /// alone picks an entry's partition, so that every group's tuples lie in
    /// one fragment of the target and the fold's workers own their groups;
    /// 0 when the whole tuple's hash does (few or no groups)
    uint32_t partitionKeys;
    /// Which inserts were emitted so far: bit 0 those given the keys' hash,
    /// bit 1 the others. When all were given it, an entry's hash yields the
    /// keys' hash again (`storedKeyHash`)
    mutable uint8_t insertedKeyHashes = 0;

    /// The target in the current step: the derived set's or the input's
    IRPtr target(bool derived = false) const;
    /// The current worker's preaggregation
    IRPtr preaggregation() const;
    /// Bytes per stored tuple, a multiple of 8 so that entries stay aligned
    uint64_t tupleSize() const;
    /// Loads the tuple of an entry's payload
    std::vector<SQLValue> loadTuple(IRPtr payload) const;
    /// The bits that the arguments of a tuple flip in the hash of its keys
    /// when the keys pick the partition: none of the partition bits
    IRUInt64 argumentBits(const SQLValue* values, uint32_t count) const;
    /// The keys' hash that an insert was given, from the entry's hash and its
    /// tuple; null unless every insert was given one
    std::unique_ptr<IRUInt64> storedKeyHash(IRPtr header, const SQLValue* values, uint32_t count) const;

    public:
    /// Constructor; reserves the target in the global and the preaggregation
    /// in the pipeline's local state, with derivedSets a second target for
    /// the tuples of derived grouping sets; partitionKeys as the field
    DistinctFragment(CompilationContext& context, Pipeline& pipeline, const TypeWord* types, uint32_t count, const Collation* tupleCollations, bool derivedSets, uint32_t partitionKeys);
    DistinctFragment(const DistinctFragment&) = delete;
    DistinctFragment& operator=(const DistinctFragment&) = delete;

    /// The layout of a stored tuple
    const RowLayout& getTupleLayout() const { return tupleLayout; }
    /// The number of values of a tuple
    uint32_t tupleWidth() const { return static_cast<uint32_t>(collations.size()); }
    /// The pipeline of the fragment
    Pipeline& getPipeline() const { return *pipeline; }
    /// Does one worker fold all tuples of a group? So when every insert was
    /// given the group's key hash and the keys alone pick the fragment: the
    /// merge hands every fragment to one worker. Valid once the inserts are
    /// emitted
    bool foldsGroupsAlone() const { return partitionKeys && insertedKeyHashes == 1; }

    /// Emits the initialisation of the targets
    void setupGlobalState() const;
    /// Emits the destruction of the targets
    void cleanupGlobalState() const;
    /// Emits the emptying of the targets
    void clear() const;
    /// Emits the initialisation of the worker's preaggregation
    void initializeLocalState() const;
    /// Emits the destruction of the worker's preaggregation
    void destroyLocalState() const;
    /// Emits the insert of a tuple into the worker's preaggregation; an equal
    /// tuple met in its cache is dropped. keyHash, when given, is the hash of
    /// the tuple's keys.
    void insert(const SQLValue* values, uint32_t count, const IRUInt64* keyHash = nullptr) const;
    /// Emits the hand-over of the workers' chunks and adds the step
    /// "mergeFragments", which passes every tuple it links in (so each
    /// distinct tuple once, and only the new ones where the target keeps
    /// those of earlier runs) to linked
    void mergeFragments(bool derived, const LinkedConsumer& linked) const;
    /// Emits the construction of the scan job over the merged target
    void setupScanJob(IRPtr job, bool derived = false) const;
    /// Adds the step "deriveDistinct": every tuple of the merged input
    /// target, its first keyCount values replaced by transform, goes into
    /// the workers' preaggregations, so that equal derived tuples collapse
    void deriveTuples(uint32_t keyCount, const KeyTransform& transform) const;
    /// Emits the emptying of the derived set's target
    void clearDerived() const;
    /// Emits the scan of one scan morsel, passing every tuple to the consumer
    void scanMorsel(IRPtr morsel, const TupleConsumer& consumer) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
