#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/plan/PlanSerializer.hpp"
#include "cts/algebra/sort/SortSpec.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/algebra/plan/ValueInterning.hpp"
#include "infra/util/HashBytes.hpp"
#include "infra/util/JSONDocument.hpp"
#include <algorithm>
#include <bit>
#include <iterator>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Plan reading creates group bys through this factory
const OperatorFactoryRegistration groupByRegistration(OperatorKind::GroupBy, [](PlanReader&) -> std::unique_ptr<Operator> { return std::make_unique<GroupBy>(); });
//---------------------------------------------------------------------------
/// The plan names of the grouping modes
constexpr const char* groupingModeNames[] = {"static", "regular"};
//---------------------------------------------------------------------------
/// The type of the grouping IU
constexpr TypeWord groupingIUType = typeword::make(SqlTypeId::BigInt);
//---------------------------------------------------------------------------
/// The hash word of a collation
uint64_t collationHashWord(const Collation& collation)
// The prefix mixed with itself rotated
{
    uint64_t c = collationPrefix(collation);
    return c ^ std::rotl(c, 5);
}
//---------------------------------------------------------------------------
/// The running hash of an order list
uint64_t hashOrderList(const OrderList& list)
// One hash step per entry over the previous hash and the entry's fields
{
    uint64_t hash = 0;
    for (auto& entry : list) {
        uint64_t words[5] = {hash, entry.value, collationHashWord(entry.collate), entry.descending, entry.nullsFirst};
        hash = hashBytes(words, sizeof(words), 0);
    }
    return hash;
}
//---------------------------------------------------------------------------
/// Does an aggregate have these fields (the result type aside)?
bool isSameAggregate(const Aggregate& aggregate, AggregateFunction op, uint32_t arg, uint32_t arg2, uint32_t order, bool distinct, const Collation& collate, const Collation& collate2)
// Collations by all their bytes
{
    return aggregate.op == op && aggregate.arg == arg && aggregate.arg2 == arg2 && aggregate.order == order && aggregate.distinct == distinct && sameCollation(aggregate.collate, collate) && sameCollation(aggregate.collate2, collate2);
}
//---------------------------------------------------------------------------
/// Reads a list of unsigned 64-bit numbers
void readJsonUInt64List(void* readContext, const JSONValue& value, void* field)
// Resized to the array
{
    auto& array = value.asArray();
    auto& list = *static_cast<std::vector<uint64_t>*>(field);
    list.clear();
    for (auto element = array.getFirstChild(); element; element = element->getNext()) readJsonUInt64(readContext, *element, &list.emplace_back());
}
//---------------------------------------------------------------------------
/// Writes a list of unsigned 64-bit numbers
void writeJsonUInt64List(JSONWriter& writer, const void* field)
// One array
{
    JSONWriter::Array array(writer);
    for (uint64_t number : *static_cast<const std::vector<uint64_t>*>(field)) array.writeUnsigned(number);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const char* groupingModeName(uint32_t mode)
// Null past the last mode
{
    return (mode < std::size(groupingModeNames)) ? groupingModeNames[mode] : nullptr;
}
//---------------------------------------------------------------------------
bool equalKeysWithMapping(const std::vector<GroupByKey>& mine, const std::vector<GroupByKey>& theirs, IUMapping& mapping)
// Pairwise; collations by all their bytes
{
    if (mine.size() != theirs.size()) return false;
    for (size_t index = 0; index < mine.size(); ++index) {
        auto &a = mine[index], &b = theirs[index];
        if (a.arg != b.arg || a.iu->type != b.iu->type || a.grouping != b.grouping || !sameCollation(a.collate, b.collate)) return false;
        mapping.add(b.iu.get(), a.iu.get());
    }
    return true;
}
//---------------------------------------------------------------------------
bool equalAggregatesWithMapping(const std::vector<Aggregate>& mine, const std::vector<Aggregate>& theirs, IUMapping& mapping)
// Pairwise; the result types must agree as well
{
    if (mine.size() != theirs.size()) return false;
    for (size_t index = 0; index < mine.size(); ++index) {
        auto &a = mine[index], &b = theirs[index];
        if (a.iu->type != b.iu->type || !isSameAggregate(a, b.op, b.arg, b.arg2, b.order, b.distinct, b.collate, b.collate2)) return false;
        mapping.add(b.iu.get(), a.iu.get());
    }
    return true;
}
//---------------------------------------------------------------------------
void GroupByKey::visit(const PlanSerializer& serializer, Operator* owner)
// The grouping bit only when set; the collation always
{
    if (serializer.isReading()) {
        grouping = 0;
        collate = Collation{};
    }
    serializer.member("arg", &arg, readJsonUInt32, writeJsonUInt32);
    serializer.iu("iu", owner, iu, false);
    serializer.member("grouping", &grouping, readJsonUInt64, writeJsonUInt64, grouping ? JSONSerializer::Optional : JSONSerializer::Omit);
    serializer.member("collate", &collate, readJsonCollation, writeJsonCollation, JSONSerializer::Optional);
}
//---------------------------------------------------------------------------
void readJsonOrderLists(void* readContext, const JSONValue& value, void* field)
// One list per inner array
{
    auto& lists = *static_cast<std::vector<OrderList>*>(field);
    lists.clear();
    for (auto list = value.asArray().getFirstChild(); list; list = list->getNext()) {
        auto& entries = lists.emplace_back();
        for (auto element = list->asArray().getFirstChild(); element; element = element->getNext()) entries.emplace_back().visit(JSONSerializer{readContext, element, nullptr});
    }
}
//---------------------------------------------------------------------------
void writeJsonOrderLists(JSONWriter& writer, const void* field)
// Nested arrays of single-line objects
{
    JSONWriter::Array outer(writer);
    for (auto& list : *static_cast<const std::vector<OrderList>*>(field)) {
        outer.next();
        JSONWriter::Array inner(writer);
        for (auto& entry : list) {
            inner.next();
            JSONWriter::Object object(writer);
            const_cast<OrderEntry&>(entry).visit(JSONSerializer{nullptr, nullptr, &object});
        }
    }
}
//---------------------------------------------------------------------------
GroupBy::GroupBy(OperatorPtr input, GroupingMode mode)
    : PipelineBreaker(std::move(input)), groupingMode(mode)
// The result is materialised: predicates stay above
{
    markBarrier();
}
//---------------------------------------------------------------------------
GroupBy::GroupBy()
// Filled by deserialize
{
    markBarrier();
}
//---------------------------------------------------------------------------
GroupBy::~GroupBy()
// The members die in reverse order: grouping IU, sets, orders, aggregates, keys, values
{
}
//---------------------------------------------------------------------------
uint32_t GroupBy::findOrAddGroupingValue(std::unique_ptr<Expression> expression, GroupByInterningIndex* index)
// Interned among the values
{
    return internValue(values, static_cast<Operator*>(this), std::move(expression), index ? &index->values : nullptr);
}
//---------------------------------------------------------------------------
IU* GroupBy::findOrAddKey(std::unique_ptr<Expression> expression, const Collation& collate, GroupByInterningIndex* index, uint32_t* position)
// A new key is named after the IU its value reads, if any
{
    uint32_t arg = findOrAddGroupingValue(std::move(expression), index);
    for (uint32_t keyPosition = 0; keyPosition < keys.size(); ++keyPosition) {
        if (keys[keyPosition].arg != arg || !sameCollation(keys[keyPosition].collate, collate)) continue;
        if (position) *position = keyPosition;
        return keys[keyPosition].iu.get();
    }
    Expression& value = *values[arg];
    std::string name = (value.getKind() == ExpressionKind::IURef) ? static_cast<IURefExpression&>(value).getIU()->name : std::string();
    if (position) *position = static_cast<uint32_t>(keys.size());
    auto& key = keys.emplace_back();
    key.arg = arg;
    key.collate = collate;
    attachIU(key.iu, this, std::make_unique<IU>(value.getType(), std::move(name)));
    return key.iu.get();
}
//---------------------------------------------------------------------------
uint32_t GroupBy::findOrAddOrder(std::vector<SortSpec> spec, GroupByInterningIndex* index)
// The entries over interned values; lists compare entry by entry
{
    OrderList list = internOrder(values, static_cast<Operator*>(this), std::move(spec), index ? &index->values : nullptr);
    uint64_t hash = 0;
    if (index) {
        hash = hashOrderList(list);
        for (auto entry = index->orders.find(hash); entry; entry.next())
            if (orders[entry.value()] == list) return entry.value() + 1;
    } else {
        for (uint32_t position = 0; position < orders.size(); ++position)
            if (orders[position] == list) return position + 1;
    }
    auto position = static_cast<uint32_t>(orders.size());
    if (index) index->orders.insert(hash, position);
    orders.push_back(std::move(list));
    return position + 1;
}
//---------------------------------------------------------------------------
IU* GroupBy::addAggregate(AggregateFunction op, uint32_t arg, uint32_t arg2, TypeWord resultType, uint32_t order, bool distinct, const Collation& collate, const Collation& collate2, GroupByInterningIndex* index)
// One probe with an index, else a scan of the aggregates
{
    uint64_t hash = 0;
    if (index) {
        uint64_t words[8] = {static_cast<uint64_t>(op), arg, arg2, collationHashWord(collate), collationHashWord(collate2), resultType, order, distinct};
        hash = hashBytes(words, sizeof(words), 0);
        for (auto entry = index->aggregates.find(hash); entry; entry.next())
            if (isSameAggregate(aggregates[entry.value()], op, arg, arg2, order, distinct, collate, collate2)) return aggregates[entry.value()].iu.get();
    } else {
        for (auto& aggregate : aggregates)
            if (isSameAggregate(aggregate, op, arg, arg2, order, distinct, collate, collate2)) return aggregate.iu.get();
    }
    if (index) index->aggregates.insert(hash, static_cast<uint32_t>(aggregates.size()));
    auto& aggregate = aggregates.emplace_back();
    aggregate.op = op;
    aggregate.arg = arg;
    aggregate.arg2 = arg2;
    aggregate.collate = collate;
    aggregate.collate2 = collate2;
    aggregate.order = order;
    aggregate.distinct = distinct;
    attachIU(aggregate.iu, this, std::make_unique<IU>(resultType, std::string()));
    return aggregate.iu.get();
}
//---------------------------------------------------------------------------
IU* GroupBy::addAggregate(AggregateFunction op, std::unique_ptr<Expression>* args, const Collation* collations, TypeWord resultType, uint32_t order, bool distinct, GroupByInterningIndex* index)
// Arguments beyond the arity are 0 without collation
{
    uint32_t arguments[2] = {0, 0};
    Collation argumentCollations[2] = {};
    uint32_t arity = aggregateFunctionArity(op);
    for (uint32_t position = 0; position < arity; ++position) {
        arguments[position] = findOrAddGroupingValue(std::move(args[position]), index);
        argumentCollations[position] = collations[position];
    }
    return addAggregate(op, arguments[0], arguments[1], resultType, order, distinct, argumentCollations[0], argumentCollations[1], index);
}
//---------------------------------------------------------------------------
void GroupBy::setGroupingSets(std::vector<uint64_t> sets)
// A new grouping IU replaces an earlier one
{
    groupingSets = std::move(sets);
    assignIU(groupingIU, this, std::make_unique<IU>(groupingIUType, "grouping"));
}
//---------------------------------------------------------------------------
std::unique_ptr<TempScan> GroupBy::makeTempScan()
// Keys first, then aggregates; the grouping IU is not read
{
    std::vector<OutputMapping> output;
    output.reserve(keys.size() + aggregates.size());
    auto addColumn = [&](IU* iu) { output.emplace_back(iu, std::make_unique<IU>(iu->type, iu->name)); };
    for (auto& key : keys) addColumn(key.iu.get());
    for (auto& aggregate : aggregates) addColumn(aggregate.iu.get());
    return std::make_unique<TempScan>(static_cast<Operator*>(this), std::move(output));
}
//---------------------------------------------------------------------------
const GroupByKey* GroupBy::findPlainKey(const IU* iu) const
// A collated key stands for values that are only equal under its collation: a filter below could tell them apart
{
    uint64_t common = ~uint64_t(0);
    for (uint64_t set : groupingSets) common &= set;
    for (auto& key : keys) {
        if (key.iu.get() != iu) continue;
        bool inEverySet = common == ~uint64_t(0) || (common & key.grouping);
        bool plain = values[key.arg]->getKind() == ExpressionKind::IURef && key.collate == Collation{};
        return (inEverySet && plain) ? &key : nullptr;
    }
    return nullptr;
}
//---------------------------------------------------------------------------
bool GroupBy::equalsGrouping(const GroupBy& other, IUMapping& mapping) const
// Shapes first, then values under the mapping, then the produced IUs pairwise
{
    if (values.size() != other.values.size() || keys.size() != other.keys.size() || aggregates.size() != other.aggregates.size() || orders.size() != other.orders.size()) return false;
    if (orders != other.orders || groupingSets != other.groupingSets || !groupingIU != !other.groupingIU || groupingMode != other.groupingMode) return false;
    for (size_t index = 0; index < values.size(); ++index)
        if (!values[index]->equalsWithMappingGuarded(*other.values[index], mapping)) return false;
    if (!equalKeysWithMapping(keys, other.keys, mapping) || !equalAggregatesWithMapping(aggregates, other.aggregates, mapping)) return false;
    if (groupingIU) {
        if (groupingIU->type != other.groupingIU->type) return false;
        mapping.add(other.groupingIU.get(), groupingIU.get());
    }
    return true;
}
//---------------------------------------------------------------------------
void GroupBy::equals(std::optional<IUMapping>& result, const Operator& other, TreeComparisonState& state) const
// Equal inputs, then equal groupings under the inputs' mapping
{
    result.reset();
    if (other.getKind() != getKind()) return;
    auto& groupBy = static_cast<const GroupBy&>(other);
    if (!input || !groupBy.input) return;
    std::optional<IUMapping> mapping;
    equalsGuarded(mapping, input.get(), groupBy.input.get(), state);
    if (!mapping || !equalsGrouping(groupBy, *mapping)) return;
    finishEquals(result, state, this, &other, std::move(mapping));
}
//---------------------------------------------------------------------------
bool GroupBy::producesSingleTuple(bool exactlyOne)
// A single input row, no keys, or (at most one row) only constant keys; each
// of several grouping sets yields rows of its own, even from one input row.
// Only a static grouping yields its row over an empty input
{
    if (groupingSets.size() > 1) return false;
    if (input && input->producesSingleTupleGuarded(exactlyOne)) return true;
    if (exactlyOne) return keys.empty() && groupingMode == GroupingMode::Static;
    if (keys.empty()) return true;
    for (auto& key : keys)
        if (values[key.arg]->getKind() != ExpressionKind::Const) return false;
    return true;
}
//---------------------------------------------------------------------------
const FunctionalDependencies* GroupBy::getFunctionalDependencies()
// The keys determine the aggregates, unless a grouping set drops a nullable key
// or a set listed twice repeats its groups
{
    if (auto* cached = getCachedFunctionalDependencies()) return cached;
    auto dependencies = std::make_unique<FunctionalDependencies>();
    bool keyed = true;
    if (!groupingSets.empty()) {
        uint64_t common = ~uint64_t(0);
        for (uint64_t set : groupingSets) common &= set;
        for (auto& key : keys)
            if (!(key.grouping & common) && typeword::isNullable(key.iu->type)) keyed = false;
        std::vector<uint64_t> sets = groupingSets;
        std::sort(sets.begin(), sets.end());
        if (std::adjacent_find(sets.begin(), sets.end()) != sets.end()) keyed = false;
    }
    if (keyed) {
        IUSet keySet, determined;
        for (auto& key : keys) keySet.insert(key.iu.get());
        for (auto& aggregate : aggregates) determined.insert(aggregate.iu.get());
        dependencies->addKey(std::move(keySet), determined);
    }
    cacheFunctionalDependencies(std::move(dependencies));
    return getCachedFunctionalDependencies();
}
//---------------------------------------------------------------------------
OperatorKind GroupBy::getKind() const
// Group by
{
    return OperatorKind::GroupBy;
}
//---------------------------------------------------------------------------
int GroupBy::collectProducedIUs(std::vector<std::unique_ptr<IU>*>& ius, bool onlyUsed)
// Keys, aggregates, then the grouping IU; the input's IUs do not pass
{
    auto add = [&](std::unique_ptr<IU>& iu) {
        if (iu && (!onlyUsed || iu->firstUse())) ius.push_back(&iu);
    };
    for (auto& key : keys) add(key.iu);
    for (auto& aggregate : aggregates) add(aggregate.iu);
    add(groupingIU);
    return 0;
}
//---------------------------------------------------------------------------
void GroupBy::collectExpressions(std::vector<ExpressionPtr*>& expressions)
// The values; everything else refers to them by index
{
    for (auto& value : values) expressions.push_back(&value);
}
//---------------------------------------------------------------------------
void GroupBy::collectNarrowableIUs(std::vector<IU*>& narrowable)
// Compares each key with its value; grouping sets make their keys NULL in the rows that omit them
{
    if (!groupingSets.empty()) return;
    for (auto& key : keys)
        if (typeword::isNullable(key.iu->type) && !typeword::isNullable(values[key.arg]->getType())) narrowable.push_back(key.iu.get());
}
//---------------------------------------------------------------------------
void GroupBy::visit(const PlanSerializer& serializer)
// Values precede the keys and aggregates that refer to them
{
    serializer.expressionList("values", values, ExpressionParent(static_cast<Operator*>(this)), false);
    serializer.recordList("key", keys, false, [this](GroupByKey& key, const PlanSerializer& element) { key.visit(element, this); });
    serializer.member("groupingmode", &groupingMode, readJsonEnum<GroupingMode, groupingModeName>, writeJsonEnum<GroupingMode, groupingModeName>);
    visitAggregates(serializer, "aggregates", aggregates, this);
    serializer.member("orders", &orders, readJsonOrderLists, writeJsonOrderLists, JSONSerializer::Optional);
    serializer.member("groupingsets", &groupingSets, readJsonUInt64List, writeJsonUInt64List, JSONSerializer::Optional);
    serializer.member("isstreamboundary", &isStreamBoundary, readJsonBool, writeJsonBool, isStreamBoundary ? JSONSerializer::Optional : JSONSerializer::Omit);
    serializer.iu("grouping", this, groupingIU, true);
}
//---------------------------------------------------------------------------
void GroupBy::deserialize(PlanReader& reader, const JSONValue& object)
// The input may be absent: the magic input of a join has none
{
    PlanSerializer serializer(reader, object);
    serializer.input("input", this, input, true);
    visit(serializer);
}
//---------------------------------------------------------------------------
void GroupBy::serialize(PlanWriter& writer)
// The header, the input, then the members
{
    PlanObjectScope scope(writer, *this);
    scope.serializer.input("input", this, input, true);
    visit(scope.serializer);
}
//---------------------------------------------------------------------------
Operator* magicJoinLeftInput(Operator* op)
// The join holds its magic input in slot 2
{
    Operator* parent = op ? op->getParent() : nullptr;
    if (!parent || parent->getKind() != OperatorKind::Join) return nullptr;
    OperatorPtr* magic = parent->getInputSlot(2);
    return (magic && magic->get() == op) ? parent->getInput(0) : nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
