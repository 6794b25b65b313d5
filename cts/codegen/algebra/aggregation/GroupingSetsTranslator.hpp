#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/algebra/aggregation/GroupByTranslator.hpp"
#include "cts/codegen/algebra/tuples/HashTableHolder.hpp"
#include "cts/codegen/algebra/driver/ParallelTranslator.hpp"
#include "cts/ir/IRValue.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class AggregationLogic;
class GroupBy;
class GroupingSetTables;
class IUSet;
//---------------------------------------------------------------------------
/// The translator of a group by at a stream boundary, with or without
/// grouping sets: every worker aggregates its input into a chaining table
/// of its own; after the input the thread tables are merged, one after the
/// other, into the global table (set 0, the union of the sets). Each
/// further set is derived from an earlier, finer set's groups: the workers
/// fold the parent's groups, keys outside the set nulled, into their own
/// tables again, which are then merged into the set's table. No table is
/// ever written by two threads. A morsel-driven scan emits the groups of
/// all sets. Group entry: the keys in the key IUs' types, then the
/// AggregationLogic's state row and its lock byte.
class GroupingSetsTranslator : public ParallelTranslator {
    public:
    /// The input pipeline when this translator created it
    std::unique_ptr<Pipeline> ownedInputPipeline;
    /// The pipeline whose tuples are aggregated
    Pipeline* inputPipeline;
    /// The aggregates' states and code
    std::unique_ptr<AggregationLogic> aggregationLogic;
    /// The layout and the chaining logic of every group table
    HashTableHolder groupTables;
    /// Global-state offset of the global group table
    uint32_t globalTableOffset = 0;
    /// Offset of the worker's group table in the input pipeline's local state
    uint32_t localTableOffset = 0;
    /// Offset of the worker's scratch state row in the input pipeline's local
    /// state, through which tuples reach the groups when the states outlive
    /// a failing tuple (a continuous view's update); ~0u when there is none
    uint32_t scratchOffset = ~0u;
    /// The grouping sets in the order of computation; empty without grouping sets
    std::vector<GroupingSetOrder> setOrder;
    /// The tables of the sets after set 0; created at the first use
    std::unique_ptr<GroupingSetTables> setTables;
    /// Global-state offset of the set tables, one per set
    uint32_t setTablesOffset = 0;
    /// Global-state offset of the u32 counter of the set being derived
    uint32_t setCounterOffset = 0;
    /// The union of the sets was added as set 0 and is not produced
    bool unionAdded = false;
    /// The capacity every table is created with
    uint64_t tableCapacity = 0;
    /// The set whose empty group exists without input (see GroupByTranslator): ~0u when none
    uint32_t grandTotalSet = ~0u;

    /// Constructor; a join passes the pipeline of its magic group by as input, the factory null
    GroupingSetsTranslator(CompilationContext& context, GroupBy* op, Pipeline* parent, IUSet* requiredIUs, Pipeline* givenInput);
    /// Destructor
    ~GroupingSetsTranslator() override;

    /// The operator
    GroupBy& groupBy() const;

    /// Emits the global table, the set tables and the DISTINCT targets
    void setupGlobalState() override;
    /// Emits the release of the tables and the DISTINCT targets
    void cleanupGlobalState() override;
    /// Emits the worker's table (input pipeline only)
    void initializeLocalState(Pipeline& pipeline) override;
    /// Emits the release of the worker's table (input pipeline only)
    void destroyLocalState(Pipeline& pipeline) override;
    /// Emits the merge, the DISTINCT fold and the grouping sets after the input pipeline
    void afterPipeline(Pipeline& pipeline) override;
    /// Emits the emptying of the tables before the plan part runs again
    void finishPlan(Pipeline& pipeline) override;
    /// Emits the aggregation of an input tuple into the worker's table
    void consume(ConsumerContext& consumer) override;
    /// Emits the scan job over the groups of every produced set
    void setupJob(IRPtr jobArea) override;
    /// Emits the production of the groups of a morsel
    void produceMorsel(ConsumerContext& consumer, IRPtr localState) override;

    private:
    /// The set tables, created at the first use
    GroupingSetTables& sets();
    /// The global table in the current step
    IRPtr globalTable() const;
    /// The worker's table in the current step
    IRPtr localTable() const;
    /// A state row in an entry's extra payload
    IRBytePtr stateRow(IRPtr payload) const;
    /// Emits init and create of a table
    void emitCreateTable(IRPtr table) const;
    /// Emits the group with NULL keys and empty states in a table
    void emitExplicitGroup(IRPtr table) const;
    /// Emits, for every worker, the merge of its table into the target and
    /// then (when it is used again) its emptying
    void mergeThreadTables(IRPtr target, bool reuse, bool emptySources = false) const;
    /// Emits the search of the group with the keys in a table: its state row, or a branch to notFound
    IRBytePtr findGroupState(IRPtr table, const SQLValue* keys, uint32_t count, uint32_t notFound) const;
    /// Emits the loop over the grouping sets after set 0
    void mergeGroups();
};
//---------------------------------------------------------------------------
/// Constructs the translator of a group by at a stream boundary for the translator factory
std::unique_ptr<OperatorTranslator> makeGroupingSetsTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
