#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/tuples/HashTableHolder.hpp"
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "cts/ir/IRValue.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class GroupJoin;
class GroupJoinRules;
//---------------------------------------------------------------------------
/// The hybrid group join: the left input is hashed into a table with one
/// entry per left tuple, each carrying an owner word and the states of the
/// left and the right aggregates; every right tuple is aggregated into every
/// entry with equal keys, in place by the entry's owner (the first worker
/// that claims it) and into a private preaggregation by every other worker.
/// After the right pipeline the partial states are merged into their
/// entries ("mergeFragmentsIntoLhs"); the translator then scans the table as
/// the source of its parent pipeline, one output tuple per entry.
///
/// Entry behind the stored tuple: u32 owner (0: unmatched, else the claiming
/// worker's number + 1), padded to 8 bytes, the left state row and the right
/// state row, each starting 8-aligned.
class GroupJoinTranslator : public ParallelTranslator {
    public:
    /// The pipeline of the left input, owned
    std::unique_ptr<Pipeline> leftPipeline;
    /// The pipeline of the right input, owned
    std::unique_ptr<Pipeline> rightPipeline;
    /// The aggregation logics and the key rules
    std::unique_ptr<GroupJoinRules> rules;
    /// The hash table of the left tuples
    std::unique_ptr<HashTableHolder> leftTable;
    /// Global-state offset of the hash table
    uint32_t tableOffset = 0;
    /// Local-state offset of the collector in the left pipeline
    uint32_t collectorOffset = 0;
    /// Offset of the left state row in an entry's extra payload
    uint64_t leftStatesAt = 0;
    /// Offset of the right state row in an entry's extra payload
    uint64_t rightStatesAt = 0;
    /// Global-state offset of the AggregationTarget of the partial states
    uint32_t targetOffset = 0;
    /// Local-state offset of the Preaggregation in the right pipeline
    uint32_t preaggregationOffset = 0;
    /// Local-state offset of the worker number in the right pipeline
    uint32_t workerOffset = 0;

    /// Constructor; joins the parent pipeline as its source and translates both inputs
    GroupJoinTranslator(CompilationContext& context, GroupJoin* op, Pipeline* pipeline);
    /// Destructor
    ~GroupJoinTranslator() override;

    void setupGlobalState() override;
    void cleanupGlobalState() override;
    std::string displayName() override;
    void initializeLocalState(Pipeline& pipeline) override;
    void destroyLocalState(Pipeline& pipeline) override;
    void afterPipeline(Pipeline& pipeline) override;
    void finishPlan(Pipeline& pipeline) override;
    /// A group join produces only through its own pipelines: 0A000
    void produce(std::vector<Pipeline*>& deferred, std::vector<Pipeline*>& streamPipelines, std::vector<uint32_t>& streamInitSteps, bool* dependsOnStream) override;
    void consume(ConsumerContext& consumer) override;
    void setupJob(IRPtr jobArea) override;
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;

    private:
    /// The group join
    GroupJoin& groupJoin() const;
    /// The hash table
    IRPtr table() const;
    /// The AggregationTarget
    IRPtr target() const;
    /// The size of a partial right entry: the entry address and the right states
    uint64_t partialSize() const;
    /// Emits the collection of a left tuple
    void consumeLeft(ConsumerContext& consumer);
    /// Emits the aggregation of a right tuple into the entries with equal keys
    void consumeRight(ConsumerContext& consumer);
    /// Emits the aggregation of the right tuple into one entry with equal keys
    void aggregateIntoEntry(ConsumerContext& consumer, const std::vector<SQLValue>& keys, const HashTableHolder::Entry& entry);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
