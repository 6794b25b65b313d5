#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/joins/GroupJoin.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/Setting.hpp"
#include <algorithm>
#include <iterator>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates group joins through this factory
const OperatorFactoryRegistration groupJoinRegistration(OperatorKind::GroupJoin, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<GroupJoin>(); });
//---------------------------------------------------------------------------
/// The plan names of the behaviours
constexpr const char* groupJoinBehaviorNames[] = {"inner", "outer", "static"};
/// The plan names of the methods
constexpr const char* groupJoinMethodNames[] = {"auto", "eagerright", "hybrid", "disabled"};
//---------------------------------------------------------------------------
/// The values of the setting groupjoin with their keys
std::unique_ptr<SettingType<GroupJoinMethod>> makeGroupJoinMethodType()
// Auto first
{
    return makeEnumSettingType<GroupJoinMethod>({{'A', "Auto", GroupJoinMethod::Auto}, {'R', "EagerRight", GroupJoinMethod::EagerRight}, {'H', "Hybrid", GroupJoinMethod::Hybrid}, {'D', "JoinAndGroup", GroupJoinMethod::JoinAndGroup}});
}
//---------------------------------------------------------------------------
/// The method of new group joins
TypedSetting<GroupJoinMethod> groupJoinSetting("groupjoin", "Physical implementation of equi GroupJoins", GroupJoinMethod::Auto, makeGroupJoinMethodType());
//---------------------------------------------------------------------------
/// Reads the compare types: an array of type objects
void readGroupJoinCompareTypes(void* /*readContext*/, const JSONValue& value, void* field)
// Replaces the list
{
    auto& types = *static_cast<std::vector<TypeWord>*>(field);
    types.clear();
    for (auto element = value.asArray().getFirstChild(); element; element = element->getNext()) readTypeJson(*element, types.emplace_back());
}
//---------------------------------------------------------------------------
/// Writes the compare types: an array of type objects
void writeGroupJoinCompareTypes(JSONWriter& writer, const void* field)
// One type object per element
{
    JSONWriter::Array array(writer);
    for (TypeWord type : *static_cast<const std::vector<TypeWord>*>(field)) {
        array.next();
        writeTypeJson(writer, type);
    }
}
//---------------------------------------------------------------------------
/// The IU a value reads when it is a reference, else null
IU* groupJoinReferencedIU(const ExpressionPtr& value)
// References only
{
    return (value->getKind() == ExpressionKind::IURef) ? static_cast<IURefExpression&>(*value).getIU() : nullptr;
}
//---------------------------------------------------------------------------
/// Appends the slots of the IUs of records, skipping unused ones with onlyUsed
template <typename Record>
void collectRecordIUs(std::vector<Record>& records, std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// In record order
{
    for (auto& record : records)
        if (!onlyUsed || record.iu->firstUse()) ius.push_back(&record.iu);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* groupJoinBehaviorName(uint32_t behavior)
// Null past the last behaviour
{
    return (behavior < std::size(groupJoinBehaviorNames)) ? groupJoinBehaviorNames[behavior] : nullptr;
}
//---------------------------------------------------------------------------
const char* groupJoinMethodName(uint32_t method)
// Null past the last method
{
    return (method < std::size(groupJoinMethodNames)) ? groupJoinMethodNames[method] : nullptr;
}
//---------------------------------------------------------------------------
GroupJoinMethod defaultGroupJoinMethod()
// Initialises the setting on first use
{
    return groupJoinSetting.get();
}
//---------------------------------------------------------------------------
bool (*groupJoinMethodRunnable)(GroupJoinMethod method) = nullptr;
//---------------------------------------------------------------------------
ValueInterner::ValueInterner(std::vector<ExpressionPtr>& values, Operator* owner)
    : values(values), owner(owner)
// Indexes the values present
{
    for (uint32_t position = 0; position < values.size(); ++position) positions.emplace(values[position]->getHash(), position);
}
//---------------------------------------------------------------------------
uint32_t ValueInterner::findOrAdd(std::unique_ptr<Expression> expression)
// Compares with the values of the same hash
{
    uint64_t hash = expression->getHash();
    for (auto [entry, end] = positions.equal_range(hash); entry != end; ++entry)
        if (values[entry->second]->equalsGuarded(*expression)) return entry->second;
    auto position = static_cast<uint32_t>(values.size());
    values.emplace_back(ExpressionParent(owner), std::move(expression));
    positions.emplace(hash, position);
    return position;
}
//---------------------------------------------------------------------------
GroupJoin::GroupJoin(OperatorPtr left, OperatorPtr right, GroupJoinBehavior behavior)
    : BinaryOperator(std::move(left), std::move(right)), behavior(behavior), groupJoinMethod(defaultGroupJoinMethod())
// Outer and static group joins NULL-supply their right input; every group join guards it
{
    if (behavior != GroupJoinBehavior::Inner) markOuterJoin();
    markBarrier();
}
//---------------------------------------------------------------------------
GroupJoin::GroupJoin()
// Filled by deserialize
{
    markBarrier();
}
//---------------------------------------------------------------------------
GroupJoin::~GroupJoin()
// The members die in reverse order, the inputs last
{
}
//---------------------------------------------------------------------------
void GroupJoin::addKeyPair(uint32_t leftArg, std::unique_ptr<IU> leftIU, uint32_t rightArg, std::unique_ptr<IU> rightIU, TypeWord compareType, const Collation& collate)
// One entry in each of the three lists
{
    auto& leftKey = keyLeft.emplace_back();
    leftKey.arg = leftArg;
    leftKey.collate = collate;
    attachIU(leftKey.iu, this, std::move(leftIU));
    auto& rightKey = keyRight.emplace_back();
    rightKey.arg = rightArg;
    rightKey.collate = collate;
    attachIU(rightKey.iu, this, std::move(rightIU));
    compareTypes.push_back(compareType);
}
//---------------------------------------------------------------------------
void GroupJoin::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Same shape, equal inputs, then values, keys and aggregates pairwise; the method and countStar do not count
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& groupJoin = static_cast<const GroupJoin&>(other);
    if (valuesLeft.size() != groupJoin.valuesLeft.size() || valuesRight.size() != groupJoin.valuesRight.size() || keyLeft.size() != groupJoin.keyLeft.size() || keyRight.size() != groupJoin.keyRight.size()) return;
    if (compareTypes != groupJoin.compareTypes || ordersLeft != groupJoin.ordersLeft || ordersRight != groupJoin.ordersRight || behavior != groupJoin.behavior) return;
    std::optional<IUMapping> mapping;
    equalsInputs(mapping, groupJoin, state);
    if (!mapping) return;
    for (size_t index = 0; index < valuesLeft.size(); ++index)
        if (!valuesLeft[index]->equalsWithMappingGuarded(*groupJoin.valuesLeft[index], *mapping)) return;
    for (size_t index = 0; index < valuesRight.size(); ++index)
        if (!valuesRight[index]->equalsWithMappingGuarded(*groupJoin.valuesRight[index], *mapping)) return;
    if (!equalKeysWithMapping(keyLeft, groupJoin.keyLeft, *mapping) || !equalKeysWithMapping(keyRight, groupJoin.keyRight, *mapping)) return;
    if (!equalAggregatesWithMapping(aggregatesLeft, groupJoin.aggregatesLeft, *mapping) || !equalAggregatesWithMapping(aggregatesRight, groupJoin.aggregatesRight, *mapping)) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool GroupJoin::producesSingleTuple(bool exactlyOne)
// One row per left row at most; an inner group join drops the left rows without a match
{
    if (exactlyOne && behavior == GroupJoinBehavior::Inner) return false;
    return left->producesSingleTupleGuarded(exactlyOne);
}
//---------------------------------------------------------------------------
const FunctionalDependencies* GroupJoin::getFunctionalDependencies()
// The left keys determine everything else when their values form a key of the left input
{
    if (auto* cached = getCachedFunctionalDependencies()) return cached;
    auto dependencies = std::make_unique<FunctionalDependencies>();
    IUSet keys, keyValues;
    bool plain = true;
    for (auto& key : keyLeft) {
        keys.insert(key.iu.get());
        if (IU* iu = groupJoinReferencedIU(valuesLeft[key.arg]))
            keyValues.insert(iu);
        else
            plain = false;
    }
    const FunctionalDependencies* leftDependencies = plain ? left->getFunctionalDependenciesGuarded() : nullptr;
    if (leftDependencies && leftDependencies->isKey(keyValues)) {
        IUSet determined;
        for (auto& key : keyRight) determined.insert(key.iu.get());
        for (auto& aggregate : aggregatesLeft) determined.insert(aggregate.iu.get());
        for (auto& aggregate : aggregatesRight) determined.insert(aggregate.iu.get());
        dependencies->addKey(std::move(keys), determined);
    }
    cacheFunctionalDependencies(std::move(dependencies));
    return getCachedFunctionalDependencies();
}
//---------------------------------------------------------------------------
void GroupJoin::rewriteIUs(IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned)
// Each input under its own copy; every required IU then becomes the left IU of a key pair over its two substitutes
{
    if (equivalence.tryReplace(self, pinned)) return;
    std::vector<Operator*> leftPinned, rightPinned;
    for (Operator* op : pinned) (left->lowestCommonAncestor(op) == left.get() ? leftPinned : rightPinned).push_back(op);
    IUEquivalence leftSide(equivalence), rightSide(equivalence);
    rewriteIUsGuarded(leftSide, left, leftPinned);
    rewriteIUsGuarded(rightSide, right, rightPinned);
    IUSubstitutionMapper leftMapper(leftSide), rightMapper(rightSide);
    for (auto& value : valuesLeft) value->remapIUsGuarded(leftMapper);
    for (auto& value : valuesRight) value->remapIUsGuarded(rightMapper);

    ValueInterner leftValues(valuesLeft, this), rightValues(valuesRight, this);
    for (IU* required : equivalence.getContext()->requiredIUs) {
        IU* leftIU = leftSide.substitute(required);
        IU* rightIU = rightSide.substitute(required);
        IU* keyIU = nullptr;
        for (size_t pair = 0; pair < keyLeft.size() && !keyIU; ++pair)
            if (groupJoinReferencedIU(valuesLeft[keyLeft[pair].arg]) == leftIU && groupJoinReferencedIU(valuesRight[keyRight[pair].arg]) == rightIU) keyIU = keyLeft[pair].iu.get();
        if (!keyIU) {
            uint32_t leftArg = leftValues.findOrAdd(std::make_unique<IURefExpression>(leftIU));
            uint32_t rightArg = rightValues.findOrAdd(std::make_unique<IURefExpression>(rightIU));
            addKeyPair(leftArg, std::make_unique<IU>(valuesLeft[leftArg]->getType(), std::string()), rightArg, std::make_unique<IU>(valuesRight[rightArg]->getType(), std::string()), leftIU->type, Collation{});
            keyIU = keyLeft.back().iu.get();
            invalidateEstimates();
        }
        equivalence.setSubstitution(required, keyIU);
    }
    // Operators the rewrite did not reach stay pinned
    pinned = std::move(leftPinned);
    pinned.insert(pinned.end(), rightPinned.begin(), rightPinned.end());
    std::sort(pinned.begin(), pinned.end());
}
//---------------------------------------------------------------------------
OperatorKind GroupJoin::getKind() const
// Group join
{
    return OperatorKind::GroupJoin;
}
//---------------------------------------------------------------------------
int GroupJoin::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// Keys left and right, then aggregates left and right; the inputs' IUs do not pass
{
    collectRecordIUs(keyLeft, ius, onlyUsed);
    collectRecordIUs(keyRight, ius, onlyUsed);
    collectRecordIUs(aggregatesLeft, ius, onlyUsed);
    collectRecordIUs(aggregatesRight, ius, onlyUsed);
    return 0;
}
//---------------------------------------------------------------------------
void GroupJoin::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The values of both sides; keys and aggregates refer to them by index
{
    for (auto& value : valuesLeft) expressions.push_back(&value);
    for (auto& value : valuesRight) expressions.push_back(&value);
}
//---------------------------------------------------------------------------
void GroupJoin::propagateOuterJoin()
// Only outer and static group joins NULL-extend the right input
{
    if (behavior != GroupJoinBehavior::Inner && right) right->setNullSupplied();
}
//---------------------------------------------------------------------------
void GroupJoin::propagateBarrier()
// The right input is always guarded
{
    if (right) right->setBarrier(this);
}
//---------------------------------------------------------------------------
void GroupJoin::visitFields(const PlanSerializer& serializer)
// Inputs, values, keys, compare types, aggregates, flags, orders, behaviour (marking the right input when read), countStar when set, method
{
    serializeInputs(serializer);
    ExpressionParent parent(static_cast<Operator*>(this));
    serializer.expressionList("valuesLeft", valuesLeft, parent, false);
    serializer.expressionList("valuesRight", valuesRight, parent, false);
    serializer.recordList("keyLeft", keyLeft, false, [this](GroupByKey& key, const PlanSerializer& element) { key.visit(element, this); });
    serializer.recordList("keyRight", keyRight, false, [this](GroupByKey& key, const PlanSerializer& element) { key.visit(element, this); });
    serializer.member("compareTypes", &compareTypes, readGroupJoinCompareTypes, writeGroupJoinCompareTypes);
    visitAggregates(serializer, "aggregatesLeft", aggregatesLeft, this);
    visitAggregates(serializer, "aggregatesRight", aggregatesRight, this);
    serializer.member("duplicateSensitive", &duplicateSensitive, readJsonBoolVector, writeJsonBoolVector);
    if (serializer.isReading()) {
        ordersLeft.clear();
        ordersRight.clear();
    }
    serializer.member("ordersLeft", &ordersLeft, readJsonOrderLists, writeJsonOrderLists, JSONSerializer::Optional);
    serializer.member("ordersRight", &ordersRight, readJsonOrderLists, writeJsonOrderLists, JSONSerializer::Optional);
    serializer.member("behavior", &behavior, readJsonEnum<GroupJoinBehavior, groupJoinBehaviorName>, writeJsonEnum<GroupJoinBehavior, groupJoinBehaviorName>);
    if (serializer.isReading() && behavior != GroupJoinBehavior::Inner) markOuterJoin();
    serializer.expression("countStar", countStar, parent, true);
    serializer.member("groupJoinMethod", &groupJoinMethod, readJsonEnum<GroupJoinMethod, groupJoinMethodName>, writeJsonEnum<GroupJoinMethod, groupJoinMethodName>);
}
//---------------------------------------------------------------------------
void GroupJoin::deserialize(PlanReader& reader, const JSONValue& object)
// Reads the fields
{
    visitFields(PlanSerializer(reader, object));
}
//---------------------------------------------------------------------------
void GroupJoin::serialize(PlanWriter& writer)
// Writes the header and the fields
{
    PlanObjectScope scope(writer, *this);
    visitFields(scope.serializer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
