#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/joins/EarlyProbeTarget.hpp"
#include "cts/codegen/algebra/scans/BatchProbeTarget.hpp"
#include "cts/codegen/algebra/tuples/HashTableHolder.hpp"
#include "cts/codegen/algebra/driver/HelperFunction.hpp"
#include "cts/codegen/algebra/joins/JoinTranslator.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
struct JoinKeys;
//---------------------------------------------------------------------------
/// The translator of an equi-join by hashing: the left input's tuples are
/// collected per worker in the build pipeline and linked into one hash
/// table after it ("mergeInputCollectors"); every tuple of the right input
/// probes the table in the parent pipeline. Join types that output build
/// tuples after probing scan the table in the step "produceExtra". Mark
/// joins with nullable markers follow the three-valued logic of IN.
class HashJoinTranslator : public JoinTranslator, public EarlyProbeTarget, public BatchProbeTarget {
    public:
    /// How the NULLs of a mark join's condition are tracked
    enum class NullMode : uint32_t {
        /// Two-valued marks
        None = 0,
        /// NULL residual results record the marker 1
        Residuals = 1,
        /// One nullable equi-key: flags "inner side non-empty" and "inner side had a NULL key"
        Flags = 2,
        /// Several equi-keys, the last one nullable: a NULL-key aggregation
        /// over the other keys, one flag byte per group
        Aggregation = 3
    };

    /// The left input's pipeline, owned
    Pipeline buildPipeline;
    /// Global-state offset of the run-time hash table
    uint32_t tableOffset = 0;
    /// Offset of the per-worker collector in buildPipeline's local state
    uint32_t collectorOffset = 0;
    /// The SharedStringCaches of the stored tuples' string attributes in
    /// buildPipeline's local state, one per attribute; none when 0
    uint32_t sharedStringCount = 0;
    uint32_t sharedStringsOffset = 0;
    /// Global-state offsets of the flags of NullMode::Flags (u8 each)
    uint32_t nonEmptyFlagOffset = 0;
    uint32_t nullKeyFlagOffset = 0;
    /// The other keys (all but the last) of a NULL-key group, in their key types; NullMode::Aggregation
    RowLayout nullKeyRow;
    /// Global-state offset of the AggregationTarget of the NULL-key groups; NullMode::Aggregation
    uint32_t nullTableOffset = 0;
    /// Offset of the Preaggregation in buildPipeline's local state; NullMode::Aggregation
    uint32_t nullPreaggregationOffset = 0;
    /// The helper function "joined" of the padded join types
    HelperFunction joinedFunction;
    /// The equi-keys and residual predicates
    std::unique_ptr<JoinKeys> keys;
    /// The key of a join without equi-keys, a constant; null otherwise
    std::unique_ptr<Expression> constantKey;
    /// The hash table of the build side
    HashTableHolder hashTable;
    /// The left input's IUs that the join or its consumers need
    IUSet buildIUs;
    /// The right input's IUs that the join or its consumers need
    IUSet probeIUs;
    /// The null mode; None for all but mark joins with nullable markers
    NullMode nullMode = NullMode::None;

    /// Constructor; creates the inputs' translators
    HashJoinTranslator(CompilationContext& context, Join* join, Pipeline* pipeline, IUSet* requiredIUs);
    /// Destructor
    ~HashJoinTranslator() override;

    /// 1: a hash join, for the early probes
    int32_t translatorKind() override;
    /// Declares "joined" for the padded join types
    void declareFunctions() override;
    /// Generates "joined"
    void generateFunctions() override;
    /// Initialises the table
    void setupGlobalState() override;
    /// Releases the table
    void cleanupGlobalState() override;
    /// The build pipeline's collector
    void initializeLocalState(Pipeline& pipeline) override;
    /// The build pipeline's collector
    void destroyLocalState(Pipeline& pipeline) override;
    /// After the build pipeline: the table is built; after the probe pipeline: "produceExtra"
    void afterPipeline(Pipeline& pipeline) override;
    /// Empties the table before the build pipeline runs again
    void finishPlan(Pipeline& pipeline) override;
    /// Build or probe, by the pipeline of the tuple
    void consume(ConsumerContext& consumer) override;
    /// Passes the tuple on only when the table may hold its keys
    void emitEarlyProbe(ConsumerContext& consumer, EarlyProbe& probe) override;
    /// The table's test for the early probe's keys
    IRBool earlyProbeCondition(ConsumerContext& consumer, EarlyProbe& probe, bool ahead) override;
    /// Directory or filter estimated to fit the L2 cache
    bool cheapProbeTest() const override;
    /// A directory estimated beyond the caches without a filter
    bool prefetchesEarlyProbes() const override;
    /// The table's hash of the probe's keys
    IRUInt64 earlyProbeHash(ConsumerContext& consumer, EarlyProbe& probe) override;
    /// The table's prefetch
    void emitEarlyProbePrefetch(IRPtr hashes, IRUInt64 count) override;
    /// The probe keys of an inner join whose test is cheap, where the
    /// consumer is the probe side and at most half the probes find a partner
    std::vector<const IU*> filteredProbeKeys(const ConsumerContext& consumer, double& share) const override;
    /// The table's test for the probe keys
    IRBool probeFilter(ConsumerContext& tuple) override;
    /// The probe keys where the consumer is the probe side and the table's
    /// estimated entries and directory exceed the L2 cache
    std::vector<const IU*> prefetchedProbeKeys(const ConsumerContext& consumer) const override;
    /// The keys' hash as the lookup computes it
    IRUInt64 probeHash(ConsumerContext& tuple) override;
    /// The logic's prefetch over the join's table
    void emitProbePrefetch(IRPtr hashes, IRUInt64 count) override;

    private:
    /// The join
    Join& join() const;
    /// The log2 of the directory slots for the estimated build tuples
    unsigned estimatedCapacityLog2() const;
    /// Is the table expected to get a filter?
    bool expectsFilter() const;
    /// The IUs of the probe keys when each is an IU, else none
    std::vector<const IU*> probeKeyIUs() const;
    /// The probe keys' values in the context
    std::vector<SQLValue> probeKeyValues(ConsumerContext& tuple) const;
    /// The build consume
    void consumeBuild(ConsumerContext& consumer);
    /// The probe consume
    void consumeProbe(ConsumerContext& consumer);
    /// The step "produceExtra"
    void addProduceExtraStep();
    /// The OR of the null indicators of those key values whose key type is not nullable; absent when none can be NULL
    IRBool keyNullCondition(const SQLValue* values) const;
    /// A pointer to a global u8 flag
    IRPtr flagPointer(uint32_t offset) const;
    /// Bytes of a NULL-key group behind its header: the other keys and the flag, 8-aligned
    uint64_t nullKeyEntrySize() const;
    /// The other keys of key values, cast to their key types; failure receives the casts' failure conditions
    std::vector<SQLValue> nullKeyValues(const SQLValue* values, IRBool& failure) const;
    /// The hash of the other keys
    IRUInt64 nullKeyHash(const std::vector<SQLValue>& otherKeys) const;
    /// Branches to mismatch unless the group at payload holds the other keys
    void compareNullKey(IRPtr payload, const std::vector<SQLValue>& otherKeys, uint32_t mismatch) const;
    /// Emits the insert of a build tuple's other keys into the worker's NULL-key preaggregation
    void insertNullKey(const SQLValue* values) const;
    /// Emits the hand-over of the NULL-key groups and the step "aggregateNulls"
    void addNullAggregationStep();
    /// Emits the search of the NULL-key group of key values; onFound receives the group's flag byte
    void nullLookup(const SQLValue* values, const std::function<void(IRPtr flag)>& onFound) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
