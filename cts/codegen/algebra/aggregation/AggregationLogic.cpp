#include "cts/codegen/algebra/aggregation/AggregationLogic.hpp"
#include "cts/algebra/aggregation/Aggregate.hpp"
#include "cts/algebra/expressions/Expression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/codegen/algebra/aggregation/AnyAggregate.hpp"
#include "cts/codegen/algebra/aggregation/BitAndAggregate.hpp"
#include "cts/codegen/algebra/aggregation/BitOrAggregate.hpp"
#include "cts/codegen/algebra/aggregation/CountAggregate.hpp"
#include "cts/codegen/algebra/aggregation/CountStarAggregate.hpp"
#include "cts/codegen/algebra/aggregation/CovarianceAggregate.hpp"
#include "cts/codegen/algebra/aggregation/DistinctFragment.hpp"
#include "cts/codegen/algebra/aggregation/DoubleSumAggregate.hpp"
#include "cts/codegen/algebra/aggregation/MaxAggregate.hpp"
#include "cts/codegen/algebra/aggregation/MinAggregate.hpp"
#include "cts/codegen/algebra/aggregation/NullableStateAggregate.hpp"
#include "cts/codegen/algebra/aggregation/PlotAggAggregate.hpp"
#include "cts/codegen/algebra/aggregation/StringAggAggregate.hpp"
#include "cts/codegen/algebra/aggregation/SumAggregate.hpp"
#include "cts/codegen/algebra/aggregation/VarianceAggregate.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// An aggregate-function implementation (talvo::AggregateFunction is the algebra's enumeration)
using AggregateImplementation = codegen::AggregateFunction;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Is the type a smallint, integer or bigint (not an array)?
bool isIntegerType(TypeWord type)
{
    uint8_t id = typeword::id(type);
    return !typeword::isArray(type) && id >= static_cast<uint8_t>(SqlTypeId::SmallInt) && id <= static_cast<uint8_t>(SqlTypeId::BigInt);
}
//---------------------------------------------------------------------------
/// Are two argument lists the same (value indices and first collation words)?
bool sameArguments(const std::vector<AggregateArgument>& a, const std::vector<AggregateArgument>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t index = 0; index < a.size(); ++index)
        if (a[index].value != b[index].value || !std::equal(a[index].collation.begin(), a[index].collation.begin() + 8, b[index].collation.begin())) return false;
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The temporary state of one build: find-or-add maps over the logic's
/// sets, inputs, components, nodes, constants and cast types
class AggregationBuilder {
    /// The logic being built
    AggregationLogic& logic;
    /// The types of the operator's values
    const TypeWord* valueTypes;
    /// The number of values
    uint32_t valueCount;
    /// May groups exist without input?
    bool groupsMayBeEmpty;
    /// The current set
    uint32_t currentSet = 0;
    /// Per set: inputs by (kind, b, c)
    std::vector<std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t>> inputMaps;
    /// Per set: components by (implementation, argument count, input 1, input 2, collation)
    std::vector<std::map<std::tuple<const AggregateImplementation*, uint32_t, uint32_t, uint32_t, Collation>, uint32_t>> componentMaps;
    /// Result nodes by their fields
    std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>, uint32_t> nodeMap;

    public:
    /// Constructor
    AggregationBuilder(AggregationLogic& logic, const TypeWord* valueTypes, uint32_t valueCount, bool groupsMayBeEmpty)
        : logic(logic), valueTypes(valueTypes), valueCount(valueCount), groupsMayBeEmpty(groupsMayBeEmpty), inputMaps(1), componentMaps(1) {}

    /// Selects (creating) the set of an aggregate
    void selectSet(const Aggregate& aggregate);
    /// Builds an aggregate in the current set; returns its result node
    uint32_t buildAggregate(const Aggregate& aggregate);

    private:
    /// The type of an operator value
    TypeWord valueType(uint32_t value) const;
    /// Is an operator value nullable?
    bool isNullableValue(uint32_t value) const { return typeword::isNullable(valueType(value)); }
    /// Find-or-add of an input
    uint32_t addInput(AggregateInputKind kind, uint32_t b, uint32_t c);
    /// The type of an input
    TypeWord inputType(uint32_t input) const;
    /// The index of a cast type
    uint32_t castTypeIndex(TypeWord type);
    /// The input converted to a type unless it has it
    uint32_t convertInput(uint32_t input, TypeWord type);
    /// The first argument, skipping NULLs unless the op takes them
    uint32_t singleInput(const Aggregate& aggregate);
    /// The two arguments (y, x), skipping tuples where either is NULL unless the op takes NULLs
    std::pair<uint32_t, uint32_t> pairInputs(const Aggregate& aggregate);
    /// Find-or-add of a component
    uint32_t addComponent(const AggregateImplementation& function, const Collation& collation, uint32_t inputCount, uint32_t input1, uint32_t input2);
    /// A component over one input
    uint32_t addSingle(const AggregateImplementation& function, uint32_t input) { return addComponent(function, Collation{}, 1, input, 0); }
    /// Find-or-add of a node
    uint32_t addNode(ResultNodeKind kind, uint32_t a, uint32_t b = 0, uint32_t c = 0);
    /// The result node of a component
    uint32_t result(uint32_t component) { return addNode(ResultNodeKind::ComponentResult, component); }
    /// A constant node
    uint32_t addConstant(const Value& value);
    /// sum(a) / count(b); statistics sums a double compensated
    uint32_t average(uint32_t a, uint32_t b, bool statistics, TypeWord quotientType = 0);
    /// The population or sample variance of an input (the input skips NULLs already)
    uint32_t variance(uint32_t input, bool sample);
    /// The population or sample covariance of the inputs y and x
    uint32_t covariance(uint32_t y, uint32_t x, bool sample);
};
//---------------------------------------------------------------------------
TypeWord AggregationBuilder::valueType(uint32_t value) const
// The value's type
{
    return value < valueCount ? valueTypes[value] : TypeWord(0);
}
//---------------------------------------------------------------------------
void AggregationBuilder::selectSet(const Aggregate& aggregate)
// Plain, distinct by argument list, ordered by order index, or both
{
    if (!aggregate.distinct && !aggregate.order) {
        currentSet = 0;
        return;
    }
    std::vector<AggregateArgument> arguments;
    uint32_t arity = aggregateFunctionArity(aggregate.op);
    if (arity >= 1) arguments.push_back({aggregate.arg, aggregate.collate});
    if (arity >= 2) arguments.push_back({aggregate.arg2, aggregate.collate2});
    AggregateSetKind kind = aggregate.distinct ? (aggregate.order ? AggregateSetKind::DistinctOrdered : AggregateSetKind::Distinct) : AggregateSetKind::Ordered;
    for (uint32_t index = 1; index < logic.sets.size(); ++index) {
        const AggregateSet& set = logic.sets[index];
        if (set.kind != kind || set.order != aggregate.order) continue;
        if (aggregate.distinct && !sameArguments(set.arguments, arguments)) continue;
        currentSet = index;
        return;
    }
    AggregateSet set;
    set.kind = kind;
    set.order = aggregate.order;
    if (aggregate.distinct) set.arguments = std::move(arguments);
    logic.sets.push_back(std::move(set));
    inputMaps.emplace_back();
    componentMaps.emplace_back();
    currentSet = static_cast<uint32_t>(logic.sets.size() - 1);
}
//---------------------------------------------------------------------------
uint32_t AggregationBuilder::addInput(AggregateInputKind kind, uint32_t b, uint32_t c)
// Found or appended
{
    auto& map = inputMaps[currentSet];
    auto key = std::make_tuple(static_cast<uint32_t>(kind), b, c);
    if (auto iter = map.find(key); iter != map.end()) return iter->second;
    auto& inputs = logic.sets[currentSet].inputs;
    uint32_t index = static_cast<uint32_t>(inputs.size());
    inputs.push_back(AggregateInput{c, b, kind});
    map.emplace(key, index);
    return index;
}
//---------------------------------------------------------------------------
TypeWord AggregationBuilder::inputType(uint32_t input) const
// By kind
{
    const AggregateInput& entry = logic.sets[currentSet].inputs[input];
    switch (entry.kind) {
        case AggregateInputKind::Cast: return logic.castTypes[entry.c];
        case AggregateInputKind::Product: return inputType(entry.b);
        default: return valueType(entry.b);
    }
}
//---------------------------------------------------------------------------
uint32_t AggregationBuilder::castTypeIndex(TypeWord type)
// Found or appended
{
    for (uint32_t index = 0; index < logic.castTypes.size(); ++index)
        if (logic.castTypes[index] == type) return index;
    logic.castTypes.push_back(type);
    return static_cast<uint32_t>(logic.castTypes.size() - 1);
}
//---------------------------------------------------------------------------
uint32_t AggregationBuilder::convertInput(uint32_t input, TypeWord type)
// A cast input when the whole type word differs
{
    if (inputType(input) == type) return input;
    return addInput(AggregateInputKind::Cast, input, castTypeIndex(type));
}
//---------------------------------------------------------------------------
uint32_t AggregationBuilder::singleInput(const Aggregate& aggregate)
// nonNullValue for a nullable value of an op that skips NULLs
{
    bool takesNulls = aggregateFunctionTrait(aggregate.op, AggregateTrait::KeepsNulls);
    if (isNullableValue(aggregate.arg) && !takesNulls) return addInput(AggregateInputKind::NonNullValue, aggregate.arg, 0);
    return addInput(AggregateInputKind::Value, aggregate.arg, 0);
}
//---------------------------------------------------------------------------
std::pair<uint32_t, uint32_t> AggregationBuilder::pairInputs(const Aggregate& aggregate)
// nonNullPair inputs when either value is nullable
{
    uint32_t y = aggregate.arg, x = aggregate.arg2;
    bool takesNulls = aggregateFunctionTrait(aggregate.op, AggregateTrait::KeepsNulls);
    if ((isNullableValue(y) || isNullableValue(x)) && !takesNulls) return {addInput(AggregateInputKind::NonNullPair, y, x), addInput(AggregateInputKind::NonNullPair, x, y)};
    return {addInput(AggregateInputKind::Value, y, 0), addInput(AggregateInputKind::Value, x, 0)};
}
//---------------------------------------------------------------------------
uint32_t AggregationBuilder::addComponent(const AggregateImplementation& function, const Collation& collation, uint32_t inputCount, uint32_t input1, uint32_t input2)
// The implementation that create answers; shared by (implementation, inputs, collation)
{
    TypeWord t1 = inputCount >= 1 ? inputType(input1) : 0, t2 = inputCount == 2 ? inputType(input2) : 0;
    codegen::AggregateParams params;
    const AggregateImplementation* implementation = function.create(t1, t2, collation, params);
    if (groupsMayBeEmpty && implementation->isNullOnEmpty()) params.stateType = typeword::withNullable(params.stateType, true);
    uint32_t count = implementation->argumentCount();
    if (count == 0) input1 = input2 = 0;
    if (count == 1) input2 = 0;
    auto& map = componentMaps[currentSet];
    auto key = std::make_tuple(implementation, count, input1, input2, params.collation);
    if (auto iter = map.find(key); iter != map.end()) return iter->second;
    uint32_t index = static_cast<uint32_t>(logic.components.size());
    logic.components.push_back(AggregateComponent{implementation, count, input1, input2, params});
    logic.sets[currentSet].components.push_back(index);
    map.emplace(key, index);
    return index;
}
//---------------------------------------------------------------------------
uint32_t AggregationBuilder::addNode(ResultNodeKind kind, uint32_t a, uint32_t b, uint32_t c)
// Node identity is the whole record
{
    auto key = std::make_tuple(c, b, a, static_cast<uint32_t>(kind));
    if (auto iter = nodeMap.find(key); iter != nodeMap.end()) return iter->second;
    uint32_t index = static_cast<uint32_t>(logic.resultNodes.size());
    logic.resultNodes.push_back(AggregateResultNode{c, b, a, kind});
    nodeMap.emplace(key, index);
    return index;
}
//---------------------------------------------------------------------------
uint32_t AggregationBuilder::addConstant(const Value& value)
// Equal type and value (NULLs of one type are one constant)
{
    uint32_t index = 0;
    for (; index < logic.constants.size(); ++index) {
        const Value& constant = logic.constants[index];
        if (constant.type == value.type && (value.isNull ? constant.isNull : (!constant.isNull && Value::compare(constant, value, nullptr, true) == 0))) break;
    }
    if (index == logic.constants.size()) logic.constants.push_back(value);
    return addNode(ResultNodeKind::Constant, index);
}
//---------------------------------------------------------------------------
uint32_t AggregationBuilder::average(uint32_t a, uint32_t b, bool statistics, TypeWord quotientType)
// sum / count; an integer sum is converted to numeric before the division
// and a decimal sum divided by the count as numeric(18, 0), at the scale of
// quotientType when one is given
{
    uint32_t sum = addSingle(statistics ? static_cast<const AggregateImplementation&>(codegen::DoubleSumAggregate::instance) : codegen::SumAggregate::instance, a);
    uint32_t count = addSingle(codegen::CountAggregate::instance, b);
    uint32_t s = result(sum);
    TypeWord sumType = logic.components[sum].params.stateType;
    TypeWord promoted;
    if (isIntegerType(sumType) && promoteType(sumType, static_cast<uint8_t>(SqlTypeId::Numeric), promoted)) {
        s = addNode(ResultNodeKind::Cast, s, castTypeIndex(typeword::withNullable(promoted, true)));
        sumType = promoted;
    }
    uint32_t n = result(count);
    // A decimal sum is divided by the count as numeric(18, 0), as the result type says
    if (!statistics && (isTypeId(sumType, SqlTypeId::Numeric) || isTypeId(sumType, SqlTypeId::BigNumeric))) n = addNode(ResultNodeKind::Cast, n, castTypeIndex(typeword::make(SqlTypeId::Numeric, 18, 0, true)));
    if (quotientType) return addNode(ResultNodeKind::DivAtType, s, n, castTypeIndex(quotientType));
    return addNode(ResultNodeKind::Div, s, n);
}
//---------------------------------------------------------------------------
uint32_t AggregationBuilder::variance(uint32_t input, bool sample)
// M2 / n or M2 / (n - 1) from the stable moment state
{
    uint32_t moment = addSingle(codegen::VarianceAggregate::instance, input);
    uint32_t count = addSingle(codegen::CountAggregate::instance, input);
    return addNode(sample ? ResultNodeKind::DivSample : ResultNodeKind::Div, result(moment), result(count));
}
//---------------------------------------------------------------------------
uint32_t AggregationBuilder::covariance(uint32_t y, uint32_t x, bool sample)
// C / n or C / (n - 1) from the stable co-moment state
{
    uint32_t moment = addComponent(codegen::CovarianceAggregate::instance, Collation{}, 2, y, x);
    uint32_t count = addSingle(codegen::CountAggregate::instance, y);
    return addNode(sample ? ResultNodeKind::DivSample : ResultNodeKind::Div, result(moment), result(count));
}
//---------------------------------------------------------------------------
uint32_t AggregationBuilder::buildAggregate(const Aggregate& aggregate)
// The decomposition by function
{
    TypeWord resultType = aggregate.iu ? aggregate.iu->type : TypeWord(0);
    auto pairAsResultType = [&] {
        auto [y, x] = pairInputs(aggregate);
        return std::pair{convertInput(y, resultType), convertInput(x, resultType)};
    };
    using Op = AggregateFunction;
    switch (aggregate.op) {
        case Op::CountStar: return result(addComponent(codegen::CountStarAggregate::instance, Collation{}, 0, 0, 0));
        case Op::Any: return result(addSingle(codegen::AnyAggregate::instance, singleInput(aggregate)));
        case Op::Avg: {
            // An integer sum runs in a wider type: bigint for smallint and integer, numeric for bigint
            uint32_t input = singleInput(aggregate);
            TypeWord type = inputType(input);
            uint32_t summed = input;
            // The division of the wide bigint sum would keep 6 decimals: it
            // is computed at the scale of the result type instead
            TypeWord quotientType = 0;
            if (isIntegerType(type)) {
                bool big = typeword::id(type) == static_cast<uint8_t>(SqlTypeId::BigInt);
                TypeWord wide = big ? typeword::make(SqlTypeId::BigNumeric, 38, 0, typeword::isNullable(type)) : typeword::make(SqlTypeId::BigInt, 0, 0, typeword::isNullable(type));
                summed = convertInput(input, wide);
                if (big && resultType && (isTypeId(resultType, SqlTypeId::Numeric) || isTypeId(resultType, SqlTypeId::BigNumeric))) quotientType = resultType;
            }
            uint32_t node = average(summed, input, false, quotientType);
            return resultType ? addNode(ResultNodeKind::Cast, node, castTypeIndex(resultType)) : node;
        }
        case Op::BitAnd: return result(addSingle(codegen::BitAndAggregate::instance, singleInput(aggregate)));
        case Op::BitOr: return result(addSingle(codegen::BitOrAggregate::instance, singleInput(aggregate)));
        case Op::Count: return result(addSingle(codegen::CountAggregate::instance, singleInput(aggregate)));
        case Op::Max: return result(addComponent(codegen::MaxAggregate::instance, aggregate.collate, 1, singleInput(aggregate), 0));
        case Op::Min: return result(addComponent(codegen::MinAggregate::instance, aggregate.collate, 1, singleInput(aggregate), 0));
        case Op::Sum: return result(addSingle(codegen::SumAggregate::instance, convertInput(singleInput(aggregate), resultType)));
        case Op::CovarPop:
        case Op::CovarSamp: {
            auto [y, x] = pairAsResultType();
            return covariance(y, x, aggregate.op == Op::CovarSamp);
        }
        case Op::RegrAvgX: {
            auto [y, x] = pairAsResultType();
            return average(x, y, true);
        }
        case Op::RegrAvgY: {
            auto [y, x] = pairAsResultType();
            return average(y, y, true);
        }
        case Op::RegrCount: {
            // The count of a non-nullable member would count every tuple
            // (count star): count the nullable one, whose pair input skips
            // the tuples with either argument NULL
            auto [y, x] = pairInputs(aggregate);
            return result(addSingle(codegen::CountAggregate::instance, typeword::isNullable(inputType(y)) ? y : x));
        }
        case Op::RegrIntercept: {
            auto [y, x] = pairAsResultType();
            uint32_t avgY = average(y, y, true), avgX = average(x, y, true);
            uint32_t slope = addNode(ResultNodeKind::DivNullOnZero, covariance(y, x, false), variance(x, false));
            return addNode(ResultNodeKind::Sub, avgY, addNode(ResultNodeKind::Mul, avgX, slope));
        }
        case Op::RegrR2: {
            auto [y, x] = pairAsResultType();
            uint32_t vy = variance(y, false), vx = variance(x, false), c = covariance(y, x, false);
            // Both alternatives of a select are computed, so the quotient must not raise where vx or vy is 0
            uint32_t q = addNode(ResultNodeKind::DivNullOnZero, c, addNode(ResultNodeKind::Mul, addNode(ResultNodeKind::Sqrt, vy), addNode(ResultNodeKind::Sqrt, vx)));
            uint32_t p = addNode(ResultNodeKind::Mul, q, q);
            TypeWord dbl = typeword::make(SqlTypeId::Double);
            uint32_t zero = addConstant(Value::makeDouble(dbl, 0.0));
            uint32_t one = addConstant(Value::makeDouble(typeword::withNullable(dbl, true), 1.0));
            uint32_t null = addConstant(Value::makeNull(typeword::withNullable(dbl, true)));
            uint32_t inner = addNode(ResultNodeKind::Select, addNode(ResultNodeKind::Equal, vy, zero), one, p);
            return addNode(ResultNodeKind::Select, addNode(ResultNodeKind::Equal, vx, zero), null, inner);
        }
        case Op::RegrSlope: {
            auto [y, x] = pairAsResultType();
            return addNode(ResultNodeKind::DivNullOnZero, covariance(y, x, false), variance(x, false));
        }
        case Op::RegrSXX: {
            auto [y, x] = pairAsResultType();
            return addNode(ResultNodeKind::Mul, result(addSingle(codegen::CountAggregate::instance, y)), variance(x, false));
        }
        case Op::RegrSXY: {
            auto [y, x] = pairAsResultType();
            return addNode(ResultNodeKind::Mul, result(addSingle(codegen::CountAggregate::instance, y)), covariance(y, x, false));
        }
        case Op::StddevPop: return addNode(ResultNodeKind::Sqrt, variance(convertInput(singleInput(aggregate), resultType), false));
        case Op::StddevSamp: return addNode(ResultNodeKind::Sqrt, variance(convertInput(singleInput(aggregate), resultType), true));
        case Op::VarPop: return variance(convertInput(singleInput(aggregate), resultType), false);
        case Op::VarSamp: return variance(convertInput(singleInput(aggregate), resultType), true);
        case Op::StringAgg: {
            uint32_t value = isNullableValue(aggregate.arg) ? addInput(AggregateInputKind::NonNullValue, aggregate.arg, 0) : addInput(AggregateInputKind::Value, aggregate.arg, 0);
            uint32_t delimiter = addInput(AggregateInputKind::Value, aggregate.arg2, 0);
            return result(addComponent(codegen::StringAggAggregate::instance, aggregate.collate, 2, value, delimiter));
        }
        case Op::PlotAgg: return result(addSingle(codegen::PlotAggAggregate::instance, singleInput(aggregate)));
    }
    return result(addComponent(codegen::CountStarAggregate::instance, Collation{}, 0, 0, 0));
}
//---------------------------------------------------------------------------
std::vector<uint32_t> AggregateSet::collectNonNullValues(const AggregateComponent& component) const
// Through casts and products, each input once
{
    std::set<uint32_t> values, visited;
    std::vector<uint32_t> pending;
    if (component.argumentCount >= 1) pending.push_back(component.input1);
    if (component.argumentCount >= 2) pending.push_back(component.input2);
    while (!pending.empty()) {
        uint32_t input = pending.back();
        pending.pop_back();
        if (!visited.insert(input).second) continue;
        const AggregateInput& entry = inputs[input];
        switch (entry.kind) {
            case AggregateInputKind::Value: break;
            case AggregateInputKind::NonNullValue: values.insert(entry.b); break;
            case AggregateInputKind::NonNullPair:
                values.insert(entry.b);
                values.insert(entry.c);
                break;
            case AggregateInputKind::Cast: pending.push_back(entry.b); break;
            case AggregateInputKind::Product:
                pending.push_back(entry.b);
                pending.push_back(entry.c);
                break;
        }
    }
    return {values.begin(), values.end()};
}
//---------------------------------------------------------------------------
AggregationLogic::AggregationLogic() = default;
//---------------------------------------------------------------------------
AggregationLogic::~AggregationLogic() = default;
//---------------------------------------------------------------------------
void AggregationLogic::build(const AggregateArgument* keys, uint32_t keyCount, const ExpressionPtr* values, uint32_t valueCount, bool groupsMayBeEmpty, const Aggregate* aggregates, uint32_t aggregateCount)
// The values' types
{
    std::vector<TypeWord> types;
    types.reserve(valueCount);
    for (uint32_t index = 0; index < valueCount; ++index) types.push_back(values[index]->getType());
    buildWithTypes(keys, keyCount, types.data(), valueCount, groupsMayBeEmpty, aggregates, aggregateCount);
}
//---------------------------------------------------------------------------
void AggregationLogic::buildWithTypes(const AggregateArgument* keys, uint32_t keyCount, const TypeWord* valueTypes, uint32_t valueCount, bool groupsMayBeEmpty, const Aggregate* aggregates, uint32_t aggregateCount)
// Sets, components and nodes per aggregate, then the state layout
{
    sets.clear();
    sets.emplace_back();
    components.clear();
    resultNodes.clear();
    aggregateResults.clear();
    constants.clear();
    castTypes.clear();
    components.reserve(aggregateCount);
    resultNodes.reserve(aggregateCount);
    aggregateResults.reserve(aggregateCount);
    groupingKeys.assign(keys, keys + keyCount);
    {
        AggregationBuilder builder(*this, valueTypes, valueCount, groupsMayBeEmpty);
        for (uint32_t index = 0; index < aggregateCount; ++index) {
            builder.selectSet(aggregates[index]);
            aggregateResults.push_back(builder.buildAggregate(aggregates[index]));
        }
    }
    std::vector<TypeWord> types;
    for (auto& set : sets) {
        set.stateTypes.clear();
        for (uint32_t component : set.components) {
            size_t first = types.size();
            components[component].function->addStateTypes(types, set.stateTypes, components[component].params);
            components[component].outOfLineState = std::any_of(types.begin() + static_cast<std::ptrdiff_t>(first), types.end(), [](TypeWord type) { return isStringRepresentation(type); });
        }
    }
    stateLayout.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    distinctSets = sets.size() > 1;
}
//---------------------------------------------------------------------------
void AggregationLogic::markStatesReadAfterUpdates()
// Every component
{
    for (auto& component : components) component.params.stateReadAfterUpdates = true;
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The components an emitter covers
enum class ComponentSelection { All, InRow, OutOfLine };
//---------------------------------------------------------------------------
/// Does the selection cover the component?
bool isSelected(const AggregateComponent& component, ComponentSelection selection)
{
    switch (selection) {
        case ComponentSelection::InRow: return !component.outOfLineState;
        case ComponentSelection::OutOfLine: return component.outOfLineState;
        default: return true;
    }
}
//---------------------------------------------------------------------------
/// The positions of a set's selected components grouped by the sorted list of values whose NULL makes them skip
std::map<std::vector<uint32_t>, std::vector<uint32_t>> groupComponentsByNullSkips(const AggregationLogic& logic, const AggregateSet& set, ComponentSelection selection)
{
    std::map<std::vector<uint32_t>, std::vector<uint32_t>> groups;
    for (uint32_t position = 0; position < set.components.size(); ++position) {
        const AggregateComponent& component = logic.getComponents()[set.components[position]];
        if (isSelected(component, selection)) groups[set.collectNonNullValues(component)].push_back(position);
    }
    return groups;
}
//---------------------------------------------------------------------------
/// The inputs of one null-skip group, each evaluated once
class InputEvaluator {
    /// The logic
    const AggregationLogic& logic;
    /// The set
    const AggregateSet& set;
    /// The group's copy of the values
    const std::vector<SQLValue>& values;
    /// The evaluated inputs
    std::unordered_map<uint32_t, SQLValue> memo;

    public:
    /// Constructor
    InputEvaluator(const AggregationLogic& logic, const AggregateSet& set, const std::vector<SQLValue>& values) : logic(logic), set(set), values(values) { memo.max_load_factor(0.9f); }

    /// The value of an input
    SQLValue evaluate(uint32_t input)
    {
        if (auto iter = memo.find(input); iter != memo.end()) return iter->second;
        const AggregateInput& entry = set.inputs[input];
        SQLValue result;
        switch (entry.kind) {
            case AggregateInputKind::Cast: result = castValue(evaluate(entry.b), logic.getCastTypes()[entry.c], 0); break;
            case AggregateInputKind::Product: result = emitMultiply(evaluate(entry.b), evaluate(entry.c)); break;
            default: result = values[entry.b]; break;
        }
        memo.emplace(input, result);
        return result;
    }
    /// The inputs of a component
    void componentInputs(const AggregateComponent& component, SQLValue* out)
    {
        if (component.argumentCount >= 1) out[0] = evaluate(component.input1);
        if (component.argumentCount >= 2) out[1] = evaluate(component.input2);
    }
};
//---------------------------------------------------------------------------
/// Emits, per null-skip group of the set, body over the group's components
/// where no skipping value is NULL, and skipped where one is
template <typename Body, typename Skipped>
void emitNullSkipGroups(const AggregationLogic& logic, const AggregateSet& set, CodeGen& codegen, NullByteCache& cache, const SQLValue* values, uint32_t count, Body body, Skipped skipped, ComponentSelection selection = ComponentSelection::All)
{
    for (auto& [skipList, positions] : groupComponentsByNullSkips(logic, set, selection)) {
        std::vector<SQLValue> copy(values, values + count);
        IRBool isNull;
        for (uint32_t value : skipList) {
            if (value >= copy.size() || copy[value].isNull == SQLValue::noValue) continue;
            isNull = IRBool::orIfPresentPair(isNull, IRBool(&codegen, copy[value].isNull));
            copy[value].isNull = SQLValue::noValue;
        }
        auto updates = [&](NullByteCache& branchCache) {
            InputEvaluator evaluator(logic, set, copy);
            for (uint32_t position : positions) body(logic.getComponents()[set.components[position]], evaluator, branchCache);
        };
        auto nulls = [&](NullByteCache& branchCache) {
            for (uint32_t position : positions) skipped(logic.getComponents()[set.components[position]], branchCache);
        };
        if (!isNull.isPresent()) {
            updates(cache);
            continue;
        }
        switch (isNull.constantValue()) {
            case 1: nulls(cache); continue;
            case 2: updates(cache); continue;
            default: break;
        }
        codegen::emitCacheBranches(codegen, isNull, cache, nulls, updates);
    }
}
//---------------------------------------------------------------------------
/// Clears the state lock byte behind the state row
void clearStateLock(const AggregationLogic& logic, IRBytePtr row)
{
    if (logic.hasDistinctSets()) row.store(static_cast<int32_t>(logic.getStateLayout().getTotalSize()), IRType(IRTypeKind::Int8), IRUInt8(*row.codegen, 0));
}
//---------------------------------------------------------------------------
/// Copies the bytes of a state row, in words while they last
void copyStateRow(IRBytePtr target, IRBytePtr source, uint32_t size)
{
    uint32_t offset = 0;
    for (uint32_t width : {8u, 4u, 2u, 1u}) {
        IRType type(width == 8 ? IRTypeKind::Int64 : width == 4 ? IRTypeKind::Int32 : width == 2 ? IRTypeKind::Int16 : IRTypeKind::Int8);
        for (; size - offset >= width; offset += width) target.store(static_cast<int32_t>(offset), type, IRValue(target.codegen, source.load(static_cast<int32_t>(offset), type)));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Emits the update of a set's selected components by a tuple
void emitSetUpdate(const AggregationLogic& logic, uint32_t set, IRBytePtr row, const SQLValue* values, uint32_t count, ComponentSelection selection)
// update per component, skipping NULLs per null-skip group
{
    NullByteCache cache(logic.getStateLayout());
    emitNullSkipGroups(
        logic, logic.getSets()[set], *row.codegen, cache, values, count,
        [&](const AggregateComponent& component, InputEvaluator& evaluator, NullByteCache& branchCache) {
            SQLValue inputs[2];
            evaluator.componentInputs(component, inputs);
            component.function->update(row, logic.getStateLayout(), component.params, branchCache, inputs);
        },
        [](const AggregateComponent&, NullByteCache&) {}, selection);
}
//---------------------------------------------------------------------------
/// Emits the initialisation of the plain set's selected components from a tuple
void emitPlainInitialization(const AggregationLogic& logic, IRBytePtr row, NullByteCache& cache, const SQLValue* values, uint32_t count, ComponentSelection selection)
// Empty where a skipping value is NULL
{
    const RowLayout& layout = logic.getStateLayout();
    emitNullSkipGroups(
        logic, logic.getSets()[0], *row.codegen, cache, values, count,
        [&](const AggregateComponent& component, InputEvaluator& evaluator, NullByteCache& branchCache) {
            SQLValue inputs[2];
            evaluator.componentInputs(component, inputs);
            component.function->initializeFromInput(row, layout, component.params, branchCache, inputs);
        },
        [&](const AggregateComponent& component, NullByteCache& branchCache) { component.function->initializeEmpty(row, layout, component.params, branchCache); }, selection);
}
//---------------------------------------------------------------------------
/// Emits the merge of another row's states into the plain set's selected components
void emitPlainMerge(const AggregationLogic& logic, IRBytePtr target, IRBytePtr source, ComponentSelection selection)
// In component order
{
    const RowLayout& layout = logic.getStateLayout();
    NullByteCache cache(layout), sourceCache(layout);
    for (uint32_t component : logic.getSets()[0].components) {
        const AggregateComponent& entry = logic.getComponents()[component];
        if (isSelected(entry, selection)) entry.function->merge(target, layout, entry.params, cache, sourceCache, source);
    }
}
//---------------------------------------------------------------------------
/// Emits the initialisation of the states of the sets behind the plain one
void emitOtherSetsEmpty(const AggregationLogic& logic, IRBytePtr row, NullByteCache& cache)
// Every component
{
    for (uint32_t set = 1; set < logic.getSets().size(); ++set)
        for (uint32_t component : logic.getSets()[set].components) {
            const AggregateComponent& entry = logic.getComponents()[component];
            entry.function->initializeEmpty(row, logic.getStateLayout(), entry.params, cache);
        }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void AggregationLogic::updateSetStates(uint32_t set, IRBytePtr row, const SQLValue* values, uint32_t count) const
// All components
{
    emitSetUpdate(*this, set, row, values, count, ComponentSelection::All);
}
//---------------------------------------------------------------------------
void AggregationLogic::initializeStatesFromInput(IRBytePtr row, const SQLValue* values, uint32_t count) const
// The plain set from the tuple, the other sets empty
{
    clearStateLock(*this, row);
    NullByteCache cache(stateLayout);
    emitPlainInitialization(*this, row, cache, values, count, ComponentSelection::All);
    emitOtherSetsEmpty(*this, row, cache);
}
//---------------------------------------------------------------------------
void AggregationLogic::prepareStatesFromInput(IRBytePtr scratch, const SQLValue* values, uint32_t count) const
// The states that can fail first: a failure then leaves no string owned by the scratch row
{
    NullByteCache cache(stateLayout);
    emitPlainInitialization(*this, scratch, cache, values, count, ComponentSelection::InRow);
    emitPlainInitialization(*this, scratch, cache, values, count, ComponentSelection::OutOfLine);
    emitOtherSetsEmpty(*this, scratch, cache);
}
//---------------------------------------------------------------------------
void AggregationLogic::publishPreparedStates(IRBytePtr row, IRBytePtr scratch) const
// The scratch row's strings now belong to the group
{
    copyStateRow(row, scratch, stateLayout.getTotalSize());
    clearStateLock(*this, row);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Emits apply(row, selection) for the plain set's states of a row so that a
/// failure in the in-row states leaves the row as it was: those go through
/// scratch, which is copied back whole (the out-of-line strings' slots get
/// the bytes they hold), then the out-of-line states are applied in place
template <typename Apply>
void applyThroughScratch(const AggregationLogic& logic, IRBytePtr row, IRBytePtr scratch, Apply apply)
{
    bool inRow = false, outOfLine = false;
    for (uint32_t component : logic.getSets()[0].components) (logic.getComponents()[component].outOfLineState ? outOfLine : inRow) = true;
    if (inRow) {
        uint32_t size = logic.getStateLayout().getTotalSize();
        copyStateRow(scratch, row, size);
        apply(scratch, ComponentSelection::InRow);
        copyStateRow(row, scratch, size);
    }
    if (outOfLine) apply(row, ComponentSelection::OutOfLine);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void AggregationLogic::updateStatesThroughScratch(IRBytePtr row, IRBytePtr scratch, const SQLValue* values, uint32_t count) const
// The plain set's update
{
    applyThroughScratch(*this, row, scratch, [&](IRBytePtr target, ComponentSelection selection) { emitSetUpdate(*this, 0, target, values, count, selection); });
}
//---------------------------------------------------------------------------
void AggregationLogic::mergeStatesThroughScratch(IRBytePtr target, IRBytePtr scratch, IRBytePtr source) const
// The plain set's merge
{
    applyThroughScratch(*this, target, scratch, [&](IRBytePtr row, ComponentSelection selection) { emitPlainMerge(*this, row, source, selection); });
}
//---------------------------------------------------------------------------
void AggregationLogic::initializeEmptyStates(IRBytePtr row) const
// Every component of every set
{
    clearStateLock(*this, row);
    NullByteCache cache(stateLayout);
    for (auto& set : sets)
        for (uint32_t component : set.components) components[component].function->initializeEmpty(row, stateLayout, components[component].params, cache);
}
//---------------------------------------------------------------------------
void AggregationLogic::initializeStatesFromState(IRBytePtr target, IRBytePtr source) const
// The plain set copied, the others empty
{
    clearStateLock(*this, target);
    NullByteCache cache(stateLayout), sourceCache(stateLayout);
    for (uint32_t set = 0; set < sets.size(); ++set)
        for (uint32_t component : sets[set].components) {
            const AggregateComponent& entry = components[component];
            if (set == 0)
                entry.function->initializeFromState(target, stateLayout, entry.params, cache, sourceCache, source);
            else
                entry.function->initializeEmpty(target, stateLayout, entry.params, cache);
        }
}
//---------------------------------------------------------------------------
void AggregationLogic::mergeStates(IRBytePtr target, IRBytePtr source) const
// The plain set
{
    emitPlainMerge(*this, target, source, ComponentSelection::All);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
