/*
 * Generates the key and aggregate code that a group join needs for its two inputs. The constructor
 * builds one aggregation logic per side and a single collation list. Key values go through
 * castKeys or castKeyValues first; the cast values then feed hashKeys and compareKeys, which rely
 * on both sides having the same types and key order. For an output tuple, the bind methods cast
 * keys and finished aggregate results to the types of the operator's IUs and bind them in the
 * consumer. bindLeftAggregates also evaluates the operator's count expression there, so the IUs
 * which that expression reads must be bound before it is called.
 */
#include "cts/codegen/algebra/joins/GroupJoinRules.hpp"
#include "cts/algebra/joins/GroupJoin.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/codegen/algebra/aggregation/AggregateResults.hpp"
#include "cts/codegen/algebra/aggregation/AggregationLogic.hpp"
#include "cts/codegen/algebra/driver/ConsumerContext.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/CodeGen.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Builds one side's aggregation over its values, keyed by its key list
void buildSide(AggregationLogic& logic, const std::vector<GroupByKey>& keys, const std::vector<ExpressionPtr>& values, bool groupsMayBeEmpty, const std::vector<Aggregate>& aggregates)
// Key records {value index, collation}
{
    std::vector<AggregateArgument> arguments;
    for (auto& key : keys) arguments.push_back({key.arg, key.collate});
    logic.build(arguments.data(), static_cast<uint32_t>(arguments.size()), values.data(), static_cast<uint32_t>(values.size()), groupsMayBeEmpty, aggregates.data(), static_cast<uint32_t>(aggregates.size()));
}
//---------------------------------------------------------------------------
/// The components that an aggregate's result reads, added to components
void collectResultComponents(const AggregationLogic& logic, uint32_t node, std::vector<bool>& components)
// Constants and cast types are no nodes
{
    const AggregateResultNode& entry = logic.getResultNodes()[node];
    switch (entry.kind) {
        case ResultNodeKind::Constant: return;
        // Here entry.a is a component index, whereas in the cases below a, b and c are node
        // indexes to descend into. A two-operand node over the results of components 0 and 2
        // therefore sets flags 0 and 2.
        case ResultNodeKind::ComponentResult: components[entry.a] = true; return;
        case ResultNodeKind::Cast:
        case ResultNodeKind::Sqrt: collectResultComponents(logic, entry.a, components); return;
        case ResultNodeKind::Select:
            collectResultComponents(logic, entry.c, components);
            // A select has three operands: c is taken here, a and b by the default case.
            [[fallthrough]];
        default:
            collectResultComponents(logic, entry.a, components);
            collectResultComponents(logic, entry.b, components);
            return;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
GroupJoinRules::GroupJoinRules(GroupJoin& op)
    : op(&op), leftAggregation(std::make_unique<AggregationLogic>()), rightAggregation(std::make_unique<AggregationLogic>())
// The right groups may be empty: an unmatched left tuple reads their empty states
{
    buildSide(*rightAggregation, op.keyRight, op.valuesRight, true, op.aggregatesRight);
    // Unlike a right group, a left state row is filled from a left tuple, so it is not declared as
    // possibly empty.
    buildSide(*leftAggregation, op.keyLeft, op.valuesLeft, false, op.aggregatesLeft);
    // The states are read once their side is aggregated, as a grouping's are
    rightAggregation->markStatesReadAfterUpdates();
    leftAggregation->markStatesReadAfterUpdates();
    // The left key's collation stands for the pair. Both sides hash and compare with this one
    // list, since equal keys with different collations could hash apart.
    for (auto& key : op.keyLeft) collations.push_back(key.collate);
}
//---------------------------------------------------------------------------
GroupJoinRules::~GroupJoinRules()
// The logics go with their fragments
{
}
//---------------------------------------------------------------------------
bool GroupJoinRules::isInner() const
// Outer and static keep every left tuple
{
    return op->behavior == GroupJoinBehavior::Inner;
}
//---------------------------------------------------------------------------
const std::vector<TypeWord>& GroupJoinRules::keyTypes() const
// The operator's compare types
{
    return op->compareTypes;
}
//---------------------------------------------------------------------------
std::vector<SQLValue> GroupJoinRules::castKeys(const std::vector<GroupByKey>& keys, const std::vector<SQLValue>& values, IRBool& failure) const
// The indexed values
{
    std::vector<SQLValue> keyValues;
    // key.arg picks the value, so the result is in key order whatever the order of values. The key
    // types and collations are indexed by that same position.
    for (auto& key : keys) keyValues.push_back(values[key.arg]);
    return castKeyValues(keyValues, failure);
}
//---------------------------------------------------------------------------
std::vector<SQLValue> GroupJoinRules::castKeyValues(const std::vector<SQLValue>& keyValues, IRBool& failure) const
// A NULL into a key type that is not nullable fails like a value without image
{
    std::vector<SQLValue> result;
    for (size_t index = 0; index < keyValues.size(); ++index) {
        // Starts absent for each key and is combined into failure below, so a condition already in
        // failure on entry is kept.
        IRBool keyFailure;
        // The value is appended even if its cast may fail, which keeps one entry per key. No
        // branch is emitted here: the caller has to test failure before it relies on the keys.
        result.push_back(castValueChecked(keyValues[index], keyTypes()[index], keyFailure));
        failure = IRBool::orIfPresentPair(failure, keyFailure);
    }
    return result;
}
//---------------------------------------------------------------------------
IRUInt64 GroupJoinRules::hashKeys(CodeGen& codegen, const std::vector<SQLValue>& keys) const
// Each value with its collation
{
    std::vector<PackedValue> packed;
    for (size_t index = 0; index < keys.size(); ++index) packed.push_back({keys[index], collations[index]});
    return IRUInt64(&codegen, generateValuePacking(codegen, packed.data(), static_cast<uint32_t>(packed.size()), true).id);
}
//---------------------------------------------------------------------------
void GroupJoinRules::compareKeys(const std::vector<SQLValue>& a, const std::vector<SQLValue>& b, uint32_t mismatch) const
// Null-safe: NULL keys reach a comparison only in nullable key types
{
    // Without keys no comparison is emitted, so control simply goes on as for a match. Otherwise b
    // must hold as many values as a, in the same types.
    if (!a.empty()) combineConditions(a.data(), b.data(), collations.data(), static_cast<uint32_t>(a.size()), mismatch);
}
//---------------------------------------------------------------------------
void GroupJoinRules::bindRightKeys(ConsumerContext& consumer, const std::vector<SQLValue>& keys, IRBool unmatched) const
// An unmatched tuple gives NULL right keys
{
    for (size_t index = 0; index < keys.size(); ++index) {
        IU* iu = op->keyRight[index].iu.get();
        if (!iu->firstUse()) continue;
        SQLValue value = keys[index];
        if (unmatched.isPresent()) {
            // The stored NULL flag and unmatched are combined: a stored key 5 with unmatched true
            // becomes NULL, with unmatched false it stays 5. The type turns nullable before the
            // cast below, so that the cast takes the flag into account.
            value.isNull = IRBool::orIfPresentPair(IRBool(value.codegen, value.isNull), unmatched).id;
            value.type = typeword::withNullable(value.type, true);
        }
        consumer.bindIU(iu, castValue(value, iu->type, 0));
    }
}
//---------------------------------------------------------------------------
void GroupJoinRules::bindLeftKeys(ConsumerContext& consumer, const std::vector<SQLValue>& keys) const
// Only used ones
{
    for (size_t index = 0; index < keys.size(); ++index) {
        IU* iu = op->keyLeft[index].iu.get();
        if (iu->firstUse()) consumer.bindIU(iu, castValue(keys[index], iu->type, 0));
    }
}
//---------------------------------------------------------------------------
void GroupJoinRules::bindRightAggregates(ConsumerContext& consumer, const std::vector<SQLValue>& results) const
// Always bound
{
    for (size_t index = 0; index < results.size(); ++index) {
        IU* iu = op->aggregatesRight[index].iu.get();
        consumer.bindIU(iu, castValue(results[index], iu->type, 0));
    }
}
//---------------------------------------------------------------------------
void GroupJoinRules::bindLeftAggregates(ConsumerContext& consumer, IRBytePtr leftStates) const
// Duplicate-sensitive aggregates come from a second finalisation with the
// multiplicity, so that a component shared with an insensitive aggregate
// is finalised once per reading
{
    // Leaves before leftStates is touched, so a group join without left aggregates needs no valid
    // row here.
    if (op->aggregatesLeft.empty()) return;
    CodeGen& codegen = *leftStates.codegen;
    std::vector<SQLValue> results;
    // This first finalisation reads the states as if the left tuple occurred once, which is final
    // for the insensitive aggregates.
    computeAggregateResults(*leftAggregation, leftStates, results);

    std::vector<bool> sensitiveComponents(leftAggregation->getComponents().size());
    bool anySensitive = false;
    for (size_t index = 0; index < op->aggregatesLeft.size(); ++index)
        if (index < op->duplicateSensitive.size() && op->duplicateSensitive[index]) {
            // Marks the components below this aggregate, so that the second finalisation is told
            // which ones to weight. An aggregate beyond the end of duplicateSensitive counts as
            // insensitive.
            collectResultComponents(*leftAggregation, leftAggregation->getAggregateResults()[index], sensitiveComponents);
            anySensitive = true;
        }
    if (anySensitive) {
        IRUInt64 multiplicity;
        if (op->countStar) {
            SQLValue count = consumer.evaluate(op->countStar.get());
            multiplicity = IRUInt64(&codegen, count.value);
            // An unmatched left tuple of a join that is not inner still appears once in the
            // output. Its count 0 thus becomes 1, while a count of 3 stays 3; an inner join uses
            // the count unchanged.
            if (!isInner()) {
                IRUInt64 one(codegen, uint64_t(1));
                multiplicity = IRUInt64(&codegen, (multiplicity != IRUInt64(codegen, uint64_t(0))).select(multiplicity.id, one.id));
            }
        }
        std::vector<SQLValue> weighted;
        computeAggregateResultsWithMultiplicity(*leftAggregation, leftStates, multiplicity, sensitiveComponents, weighted);
        // Only sensitive results are replaced. For a left value 7 with three partners, min and sum
        // both start as 7; min keeps 7 and sum becomes 21.
        for (size_t index = 0; index < results.size(); ++index)
            if (index < op->duplicateSensitive.size() && op->duplicateSensitive[index]) results[index] = weighted[index];
    }
    // Binding waits until here because a result may have been replaced above.
    for (size_t index = 0; index < results.size(); ++index) {
        IU* iu = op->aggregatesLeft[index].iu.get();
        consumer.bindIU(iu, castValue(results[index], iu->type, 0));
    }
}
//---------------------------------------------------------------------------
IRPtr GroupJoinRules::bytesBehind(IRPtr base, uint64_t offset)
// Byte steps
{
    // The element type is one byte wide, so the index equals the byte distance: offset 24 moves 24
    // bytes. Offset 0 returns base itself without a step. The offset is narrowed to int32_t and
    // must fit it.
    return offset ? base.elementAt(static_cast<int32_t>(offset), IRType(IRTypeKind::Int8)) : base;
}
//---------------------------------------------------------------------------
IRBytePtr GroupJoinRules::rowAt(IRPtr base, uint64_t offset)
// Through a byte step
{
    IRPtr address = bytesBehind(base, offset);
    // The address already includes the offset, so the row pointer starts at 0; passing offset
    // again would count it twice.
    return IRBytePtr(address.codegen, address.id, 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
