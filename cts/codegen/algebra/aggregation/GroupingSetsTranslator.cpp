/*
 * Generates the code of a group by in phases. Tuples are aggregated into a table in each worker's
 * local state; when the input pipeline ends, afterPipeline merges these tables into the global
 * one, folds in the DISTINCT aggregates and, with more than one set, loops over the remaining
 * sets, using the workers' tables again as intermediate storage. The constructor settles the state
 * offsets and the capacity first, because the set tables copy them when they are first used.
 * setupJob and produceMorsel finally turn the finished groups into tuples for the parent pipeline.
 */
#include "cts/codegen/algebra/aggregation/GroupingSetsTranslator.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/codegen/algebra/aggregation/AggregateResults.hpp"
#include "cts/codegen/algebra/aggregation/AggregationLogic.hpp"
#include "cts/codegen/algebra/driver/CompilationContext.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/algebra/aggregation/GroupingSetTables.hpp"
#include "cts/codegen/algebra/driver/Pipeline.hpp"
#include "cts/codegen/algebra/tuples/SQLValueVector.hpp"
#include "cts/codegen/algebra/tuples/TupleLayout.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
GroupingSetsTranslator::GroupingSetsTranslator(CompilationContext& context, GroupBy* op, Pipeline* parent, IUSet* /*requiredIUs*/, Pipeline* givenInput)
    : ParallelTranslator(context, op, parent->addSource(this, 1)), inputPipeline(givenInput)
// The input's translator exists before the logic reserves the DISTINCT state in its pipeline
{
    // Only a pipeline made here is owned. A given one is kept as a raw pointer and must outlive
    // this translator.
    if (!inputPipeline) {
        ownedInputPipeline = std::make_unique<Pipeline>(this, 1, nullptr);
        inputPipeline = ownedInputPipeline.get();
    }
    // Keys refer to op->values by index, so collecting from the values covers the IUs of the keys
    // too. The set is moved into the input's translator and must not be read after that.
    IUSet used;
    for (auto& value : op->values) value->collectIUs(used);
    if (Operator* input = op->getInput(0)) {
        StateObjectGuard guard(context, inputPipeline, false);
        context.createTranslator(input, inputPipeline, std::move(used));
    }
    for (auto& value : op->values) context.createExpressionTranslator(value.get(), inputPipeline);
    parent->addInputPipeline(inputPipeline, nullptr);

    // Without grouping sets, setOrder stays empty, and that emptiness is what the other methods
    // test before they touch the set tables or the counter.
    if (!op->groupingSets.empty()) std::tie(setOrder, unionAdded) = GroupByTranslator::computeSetOrder(op->groupingSets);
    grandTotalSet = GroupByTranslator::findGrandTotalSet(*op, setOrder, unionAdded);
    std::vector<AggregateArgument> keys;
    for (auto& key : op->keys) keys.push_back({key.arg, key.collate});
    aggregationLogic = std::make_unique<AggregationLogic>();
    // In both cases a group can exist over no rows at all, so the logic has to be built for states
    // that never saw a tuple.
    bool groupsMayBeEmpty = op->groupingMode == GroupingMode::Static || grandTotalSet != ~0u;
    aggregationLogic->build(keys.data(), static_cast<uint32_t>(keys.size()), op->values.data(), static_cast<uint32_t>(op->values.size()), groupsMayBeEmpty, op->aggregates.data(), static_cast<uint32_t>(op->aggregates.size()));

    // Entries hold no IU of the input beyond the keys: the state row follows them
    std::vector<HashTableHolder::Key> tableKeys;
    for (auto& key : op->keys) tableKeys.push_back({op->values[key.arg].get(), key.iu->type, key.collate});
    // The additional byte is the lock byte behind the state row: a row of 24 bytes reserves 25.
    groupTables.setupGroupingSets(tableKeys.data(), static_cast<uint32_t>(tableKeys.size()), IUSet(), uint64_t(aggregationLogic->getStateLayout().getTotalSize()) + 1, false);
    // The estimate gets a fifth of headroom: 1000 expected groups give 1200, while 0.5 gives 0.6,
    // which is below 1 and yields the default of 1024.
    tableCapacity = hashTableInitialCapacity(1.2 * op->getCardinality());

    auto tableSize = static_cast<uint32_t>(groupTables.getTableSize());
    globalTableOffset = context.allocateState(tableSize, 0);
    if (!setOrder.empty()) {
        // The array has a slot for set 0 as well, so a set's index maps to its offset by a plain
        // multiplication. Without grouping sets nothing is reserved, and both offsets keep a 0
        // that must not be used.
        setTablesOffset = context.allocateState(static_cast<uint32_t>(GroupingSetTables::tableArraySize(groupTables, static_cast<uint32_t>(setOrder.size()))), 0);
        setCounterOffset = context.allocateState(sizeof(uint32_t), alignof(uint32_t));
    }
    localTableOffset = inputPipeline->allocateLocalState(tableSize, 0);
    // The lower bound of 1 avoids an empty area when the aggregates need no scratch space. The
    // offset is also a switch: any value but ~0u sends consume and the first merge through the
    // scratch row.
    if (context.stepsRunOnOneThread) scratchOffset = inputPipeline->allocateLocalState(std::max(aggregationLogic->getScratchSize(), 1u), 8);
    aggregationLogic->createDistinctFragments(context, *inputPipeline, op->values.data(), static_cast<uint32_t>(op->values.size()), setOrder.size() > 1, op->getCardinality());
}
//---------------------------------------------------------------------------
GroupingSetsTranslator::~GroupingSetsTranslator()
// The set tables, the holder, the logic, then the owned pipeline
{
}
//---------------------------------------------------------------------------
GroupBy& GroupingSetsTranslator::groupBy() const
// The operator
{
    return static_cast<GroupBy&>(*op);
}
//---------------------------------------------------------------------------
GroupingSetTables& GroupingSetsTranslator::sets()
// The set order becomes the constant data block "setOrder" of the program
{
    // The records enter the program once, at the first call. Offsets, capacity and set count are
    // copied here, so later changes to the fields would have no effect. Callers make sure that
    // setOrder is not empty.
    if (!setTables) {
        CodeGen& codegen = *context->codegen;
        IRPtr records = codegen.globalData(setOrder.data(), setOrder.size() * sizeof(GroupingSetOrder), 8, "setOrder");
        setTables = std::make_unique<GroupingSetTables>(*context, groupTables, records, setCounterOffset, setTablesOffset, globalTableOffset, tableCapacity, static_cast<uint32_t>(setOrder.size()), unionAdded ? 1 : 0);
    }
    return *setTables;
}
//---------------------------------------------------------------------------
IRPtr GroupingSetsTranslator::globalTable() const
// In the global state
{
    return context->statePointer(globalTableOffset);
}
//---------------------------------------------------------------------------
IRPtr GroupingSetsTranslator::localTable() const
// In the input pipeline's local state
{
    return inputPipeline->localStatePointer(*context, localTableOffset);
}
//---------------------------------------------------------------------------
IRBytePtr GroupingSetsTranslator::stateRow(IRPtr payload) const
// The extra payload starts with it
{
    return IRBytePtr(payload.codegen, payload.id, 0);
}
//---------------------------------------------------------------------------
void GroupingSetsTranslator::emitCreateTable(IRPtr table) const
// Empty, sized from the estimate
{
    // Meant for state memory that holds no table yet; one already in use is emptied with
    // generateReinit, as in finishPlan.
    groupTables.generateInit(table);
    groupTables.generateCreateTable(table, IRUInt64(*context->codegen, tableCapacity));
}
//---------------------------------------------------------------------------
void GroupingSetsTranslator::emitExplicitGroup(IRPtr table) const
// Keys NULL (none in static mode), states as over no rows
{
    CodeGen& codegen = *context->codegen;
    std::vector<SQLValue> keys;
    for (auto& key : groupBy().keys) keys.push_back(nullValue(codegen, key.iu->type));
    // The callback for a group that is found does nothing, so an existing group keeps its states
    // and only a newly inserted one gets the empty ones.
    groupTables.findOrInsert(table, keys.data(), [](IRPtr) {}, [this](IRPtr payload) { aggregationLogic->initializeEmptyStates(stateRow(payload)); });
}
//---------------------------------------------------------------------------
void GroupingSetsTranslator::setupGlobalState()
// Tables, DISTINCT targets, then the group that exists without input
{
    emitCreateTable(globalTable());
    if (!setOrder.empty()) {
        sets().generateInitAll(IRUInt64(*context->codegen, tableCapacity));
        sets().generateResetCounter();
    }
    aggregationLogic->setupDistinctGlobalState();
    // A grand total at a later position is not added here, because generatePrepare would empty its
    // table again; mergeGroups adds it after that point.
    if (groupBy().groupingMode == GroupingMode::Static || grandTotalSet == 0) emitExplicitGroup(globalTable());
}
//---------------------------------------------------------------------------
void GroupingSetsTranslator::cleanupGlobalState()
// Every table, then the DISTINCT targets
{
    groupTables.generateDestroy(globalTable());
    if (!setOrder.empty()) sets().generateDestroyAll();
    aggregationLogic->cleanupDistinctGlobalState();
}
//---------------------------------------------------------------------------
void GroupingSetsTranslator::initializeLocalState(Pipeline& pipeline)
// Only for the input pipeline
{
    // localTableOffset was allocated in the input pipeline's local state and has no meaning in
    // that of another pipeline.
    if (&pipeline != inputPipeline) return;
    emitCreateTable(localTable());
    aggregationLogic->initializeDistinctLocalState();
}
//---------------------------------------------------------------------------
void GroupingSetsTranslator::destroyLocalState(Pipeline& pipeline)
// Only for the input pipeline
{
    if (&pipeline != inputPipeline) return;
    groupTables.generateDestroy(localTable());
    aggregationLogic->destroyDistinctLocalState();
}
//---------------------------------------------------------------------------
void GroupingSetsTranslator::finishPlan(Pipeline& pipeline)
// Before the plan part runs again: empty tables, and the group that exists without input
{
    // With an input operator, only the input pipeline triggers the reset; without one, the
    // pipeline is not compared.
    if (groupBy().getInput(0) && &pipeline != inputPipeline) return;
    // The table still holds the groups of the last run, hence reinit rather than init. The
    // explicit group is emitted last, since emptying the table would remove it.
    groupTables.generateReinit(globalTable());
    groupTables.generateCreateTable(globalTable(), IRUInt64(*context->codegen, tableCapacity));
    if (!setOrder.empty()) {
        sets().generateCreateAll();
        sets().generateResetCounter();
    }
    aggregationLogic->clearDistinctTargets();
    if (groupBy().groupingMode == GroupingMode::Static || grandTotalSet == 0) emitExplicitGroup(globalTable());
}
//---------------------------------------------------------------------------
void GroupingSetsTranslator::consume(ConsumerContext& consumer)
// Owned strings are freed after the tuple; the table stores copies
{
    GroupBy& op = groupBy();
    std::vector<TransientValue> owned;
    std::vector<SQLValue> values = GroupByTranslator::evaluateValues(consumer, op, owned);
    std::vector<SQLValue> keys;
    // Keys pick from the values evaluated once for this tuple, so an expression used both as key
    // and as aggregate argument is not computed twice.
    for (auto& key : op.keys) keys.push_back(values[key.arg]);
    auto count = static_cast<uint32_t>(values.size());
    if (scratchOffset != ~0u) {
        // A tuple whose aggregate fails leaves no group, nor part of one
        IRPtr scratchPointer = inputPipeline->localStatePointer(*context, scratchOffset);
        IRBytePtr scratch(scratchPointer.codegen, scratchPointer.id, 0);
        // The callbacks serve, in order, a group that is found, one that was just inserted, and
        // the work before an insertion. New states are prepared in the scratch row while no entry
        // exists yet, so an overflow there leaves the table as it was; the insertion then only
        // publishes them.
        groupTables.findOrInsert(
            localTable(), keys.data(), [&](IRPtr payload) { aggregationLogic->updateStatesThroughScratch(stateRow(payload), scratch, values.data(), count); },
            [&](IRPtr payload) { aggregationLogic->publishPreparedStates(stateRow(payload), scratch); }, [&]() { aggregationLogic->prepareStatesFromInput(scratch, values.data(), count); });
    } else {
        // States are changed in place here. A new group takes its states from the tuple itself and
        // is not updated with it again: for a sum, a first value of 5 gives 5, and a following 7
        // gives 12.
        groupTables.findOrInsert(
            localTable(), keys.data(), [&](IRPtr payload) { aggregationLogic->updateStates(stateRow(payload), values.data(), count); },
            [&](IRPtr payload) { aggregationLogic->initializeStatesFromInput(stateRow(payload), values.data(), count); });
    }
    // Emitted after the group exists, as finishDistinct later looks up groups by their keys.
    aggregationLogic->consumeDistinct(values.data(), count);
}
//---------------------------------------------------------------------------
void GroupingSetsTranslator::mergeThreadTables(IRPtr target, bool reuse, bool emptySources) const
// Serial: one thread state after the other into the target. With
// emptySources each group merges through the scratch row and its source is
// left with the states of no tuples, so a merge that fails at a group (an
// overflowing sum) can run again: the groups merged before hold nothing more
// to add, and the failing one is as it was on both sides.
{
    struct Merge {
        const GroupingSetsTranslator* self;
        IRPtr target;
        bool reuse;
        bool emptySources;
    } merge{this, target, reuse, emptySources};
    // The callback holds a pointer to the local struct, so it must run before this function
    // returns. The table and scratch addresses are taken inside it, so that they belong to the
    // thread state being visited.
    Pipeline::forEachThreadState(*context, [merge = &merge]() {
        const GroupingSetsTranslator& self = *merge->self;
        IRPtr local = self.localTable();
        if (merge->emptySources) {
            IRPtr scratchPointer = self.inputPipeline->localStatePointer(*self.context, self.scratchOffset);
            IRBytePtr scratch(scratchPointer.codegen, scratchPointer.id, 0);
            HashTableHolder::mergeInto(
                self.groupTables, local, self.groupTables, merge->target,
                [&self, scratch](IRPtr target, IRPtr source) {
                    // The source is emptied only after its states have reached the target. With a
                    // sum of 10 in the target and 5 in the source, the target becomes 15; if the
                    // merge is repeated, the emptied source adds nothing and 15 stays.
                    self.aggregationLogic->mergeStatesThroughScratch(self.stateRow(target), scratch, self.stateRow(source));
                    self.aggregationLogic->initializeEmptyStates(self.stateRow(source));
                },
                [&self](IRPtr target, IRPtr source) {
                    self.aggregationLogic->initializeStatesFromState(self.stateRow(target), self.stateRow(source));
                    self.aggregationLogic->initializeEmptyStates(self.stateRow(source));
                });
        } else {
            // The sources keep their states here, so merging the same table twice would count its
            // groups twice.
            HashTableHolder::mergeInto(
                self.groupTables, local, self.groupTables, merge->target, [&self](IRPtr target, IRPtr source) { self.aggregationLogic->mergeStates(self.stateRow(target), self.stateRow(source)); },
                [&self](IRPtr target, IRPtr source) { self.aggregationLogic->initializeStatesFromState(self.stateRow(target), self.stateRow(source)); });
        }
        // The next set is folded into this same table; groups left over from the previous one
        // would end up in that set's result.
        if (merge->reuse) {
            self.groupTables.generateReinit(local);
            self.groupTables.generateCreateTable(local, IRUInt64(*self.context->codegen, self.tableCapacity));
        }
    });
}
//---------------------------------------------------------------------------
IRBytePtr GroupingSetsTranslator::findGroupState(IRPtr table, const SQLValue* keys, uint32_t /*count*/, uint32_t notFound) const
// The state row of the one entry with equal keys, kept in a frame variable
{
    CodeGen& codegen = *context->codegen;
    const IRType pointerType(IRTypeKind::Int8, 1);
    IRVariable found(codegen, pointerType, "groupState");
    // Null marks a search without a match. A frame variable is needed because the pointer is set
    // on only one path of the emitted search and read where the paths meet.
    found.store(IRPtr(codegen));
    groupTables.lookup(
        table, keys, HashTableLogic::CheckCallback(),
        [&found](const HashTableHolder::Entry& entry) {
            found.store(entry.payload);
            // A table has at most one entry per key combination, so the search can leave at the
            // first match.
            entry.payload.codegen->branch(entry.doneBlock);
        },
        1);
    IRPtr row(&codegen, found.load());
    uint32_t cont = codegen.createBlock("cont");
    // Afterwards code is emitted into the block for a group that was found, where the row is not
    // null. The caller provides the notFound block.
    codegen.conditionalBranch(row.isNull(), notFound, cont);
    codegen.setInsertBlock(cont);
    return stateRow(row);
}
//---------------------------------------------------------------------------
void GroupingSetsTranslator::afterPipeline(Pipeline& pipeline)
// Merge, DISTINCT fold, then the further grouping sets
{
    if (&pipeline != inputPipeline) return;
    // Worker tables are recreated only if further sets will fill them again. With a scratch row,
    // their states are also emptied group by group, so that a failed merge can be repeated.
    mergeThreadTables(globalTable(), setOrder.size() > 1, scratchOffset != ~0u);
    // This lookup needs the merged table: the group of a DISTINCT key may have come from any
    // worker, and only the global table holds the groups of all of them.
    aggregationLogic->finishDistinct([this](const SQLValue* keys, uint32_t count, uint32_t notFound, const IRUInt64*) { return findGroupState(globalTable(), keys, count, notFound); });
    if (setOrder.size() > 1) mergeGroups();
}
//---------------------------------------------------------------------------
void GroupingSetsTranslator::mergeGroups()
// "nextGroup" derives the current set: the parallel step "mergeGroups" folds
// the parent's groups into the workers' tables, which are then merged into
// the set's table; repeated while sets are left, then "groupsDoneStep".
// A single set is set 0 and needs no loop.
{
    // With sets 0 to 2, the first round derives set 1 and moves the counter to 2; the second
    // derives set 2 and moves it to 3, which ends the loop. A set's parent must come earlier in
    // setOrder, because its table is filled in its own round.
    uint32_t next = context->addPlanStep(), done = context->addPlanStep();
    IRBool more = sets().generatePrepare();
    // Has to follow generatePrepare, which empties the set tables. If there was input, the merge
    // finds this group by its NULL keys and adds to it, so the grand total stays a single row.
    if (grandTotalSet != ~0u && grandTotalSet > 0) emitExplicitGroup(sets().tableAt(grandTotalSet));
    context->returnByCondition(more, next, done);
    context->beginPlanStep(next, "nextGroup");
    // The step scans the parent's table, which the workers only read; each of them writes to its
    // own local table.
    inputPipeline->addStep(
        *context, this, "mergeGroups", [this](IRPtr job) { sets().generateScanJobInit(job); },
        [this](ConsumerContext&, IRPtr morsel) {
            groupTables.scanMorsel(morsel, [this](const HashTableHolder::Entry& entry) {
                SQLValueVector stored = groupTables.getLayout().keyValues(*entry.values);
                // entry.info is the current set's mask, put into the morsels by
                // generateScanJobInit. For keys (a, b) and the set (a), the groups (1, 2) and (1,
                // 3) both become (1, NULL): in one worker's table the first creates the group and
                // the second is merged into it.
                std::vector<SQLValue> keys = GroupByTranslator::nullKeysOutsideSet(entry.info, std::vector<SQLValue>(stored.begin(), stored.end()), groupBy().keys);
                IRBytePtr parentRow = stateRow(entry.payload);
                groupTables.findOrInsert(
                    localTable(), keys.data(), [&](IRPtr payload) { aggregationLogic->mergeStates(stateRow(payload), parentRow); },
                    [&](IRPtr payload) { aggregationLogic->initializeStatesFromState(stateRow(payload), parentRow); });
            });
        },
        [](IRPtr) {});
    // The worker tables are emptied for the next round. Their states need no separate emptying,
    // since the tables are recreated as a whole.
    mergeThreadTables(sets().generateCurrentTable(), true);
    // Stands between the merge and generateContinue for two reasons: the lookup needs the groups
    // that the merge has put into the set's table, and both callbacks load the counter, which must
    // still name this set.
    if (aggregationLogic->hasDistinctSets())
        aggregationLogic->deriveDistinct(
            [this](const SQLValue* keys, uint32_t count) { return GroupByTranslator::nullKeysOutsideSet(sets().generateCurrentMask(), GroupByTranslator::nullableKeys(keys, count), groupBy().keys); },
            [this](const SQLValue* keys, uint32_t count, uint32_t notFound, const IRUInt64*) { return findGroupState(sets().generateCurrentTable(), keys, count, notFound); });
    context->returnByCondition(sets().generateContinue(), next, done);
    context->beginPlanStep(done, "groupsDoneStep");
}
//---------------------------------------------------------------------------
void GroupingSetsTranslator::setupJob(IRPtr jobArea)
// All produced sets with grouping sets, else the global table with info 0
{
    // With grouping sets, the scan covers the base table and the set tables in one job. Info 0
    // stands in for the mask here, so a grouping IU would be bound to 0.
    if (setOrder.empty())
        groupTables.generateScanJobInit(globalTable(), jobArea, IRUInt64(*context->codegen, 0ull));
    else
        sets().generateOutputScanJob(jobArea);
}
//---------------------------------------------------------------------------
void GroupingSetsTranslator::produceMorsel(ConsumerContext& consumer, IRPtr localState)
// Keys, results and the set's mask bound per group
{
    CodeGen& codegen = *context->codegen;
    GroupBy& op = groupBy();
    groupTables.scanMorsel(localState, [&](const HashTableHolder::Entry& entry) {
        SQLValueVector keys = groupTables.getLayout().keyValues(*entry.values);
        std::vector<SQLValue> results;
        computeAggregateResults(*aggregationLogic, stateRow(entry.payload), results);
        // Each group binds its values in a context of its own, built from the incoming one.
        ConsumerContext tuple(consumer);
        // The mask keeps equal keys of different sets apart: a NULL found in the data for the set
        // (a) and the NULL of the grand total look the same in the key column but carry different
        // masks.
        if (op.groupingIU) tuple.bindIU(op.groupingIU.get(), SQLValue{&codegen, entry.info.id, SQLValue::noValue, op.groupingIU->type, 0});
        for (uint32_t index = 0; index < op.keys.size(); ++index) tuple.bindIU(op.keys[index].iu.get(), castValue(keys[index], op.keys[index].iu->type, 0));
        // Results are matched to aggregates by position, so computeAggregateResults has to deliver
        // one per aggregate in the operator's order.
        for (uint32_t index = 0; index < op.aggregates.size(); ++index) tuple.bindIU(op.aggregates[index].iu.get(), results[index]);
        tuple.consume();
    });
}
//---------------------------------------------------------------------------
std::unique_ptr<OperatorTranslator> makeGroupingSetsTranslator(CompilationContext& context, Operator* op, Pipeline* pipeline, IUSet* requiredIUs)
// Creates its own input pipeline
{
    // The cast is not checked at run time, so the operator passed in must be a GroupBy.
    return std::make_unique<GroupingSetsTranslator>(context, static_cast<GroupBy*>(op), pipeline, requiredIUs, nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
