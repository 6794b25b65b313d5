#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/BoolLogic.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/estimation/Selectivities.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Three-valued truth codes as Value's comparisons give them
constexpr uint8_t truthFalse = 0, truthUnknown = 1, truthTrue = 2;
//---------------------------------------------------------------------------
/// Is it a scalar number type?
bool isNumberType(TypeWord type)
// SmallInt to Double
{
    auto id = typeword::id(type);
    return !typeword::isArray(type) && id >= static_cast<uint8_t>(SqlTypeId::SmallInt) && id <= static_cast<uint8_t>(SqlTypeId::Double);
}
//---------------------------------------------------------------------------
/// Is it a date or timestamp type? They compare with each other on the local time line
bool isInstantType(TypeWord type)
// Date, timestamp and timestamptz
{
    return !typeword::isArray(type) && (isTypeId(type, SqlTypeId::Date) || isTypeId(type, SqlTypeId::Timestamp) || isTypeId(type, SqlTypeId::TimestampTZ));
}
//---------------------------------------------------------------------------
/// The collation to hand to Value's comparisons: null for none
const Value::Collation* comparisonCollation(const Collation* collation)
// All zero means none
{
    if (!collation || std::all_of(collation->begin(), collation->end(), [](uint8_t b) { return !b; })) return nullptr;
    return collation;
}
//---------------------------------------------------------------------------
/// The Bool result of a truth code; unknown gives NULL
Value truthValue(uint8_t truth, TypeWord resultType)
// NULL only arises from nullable parameters, so the result type is nullable then
{
    if (truth == truthUnknown) return Value::makeNull(typeword::withNullable(resultType, true));
    return Value::makeBool(resultType, truth == truthTrue);
}
//---------------------------------------------------------------------------
/// The truth code of a Bool value
uint8_t truthOf(const Value& value)
// NULL is unknown
{
    if (value.isNull) return truthUnknown;
    return value.getBool() ? truthTrue : truthFalse;
}
//---------------------------------------------------------------------------
/// Takes arguments that all are of one kind as they are; an untyped NULL
/// becomes a nullable value of the untyped id and costs one conversion
bool matchArgumentsOf(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost, bool (*accepts)(TypeWord), SqlTypeId untyped)
// Every argument must fit
{
    parameters.clear();
    cost = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (accepts(arguments[i])) {
            parameters.push_back(arguments[i]);
        } else if (isTypeId(arguments[i], SqlTypeId::Unknown)) {
            parameters.push_back(typeword::make(untyped, 0, 0, true));
            ++cost;
        } else {
            return false;
        }
    }
    return true;
}
//---------------------------------------------------------------------------
/// "and" and "or" over bool arguments (three-valued)
class LogicFunction final : public NaryFunction {
    /// Is it "or"?
    bool disjunction;

    public:
    /// Constructor
    explicit constexpr LogicFunction(bool disjunction) : disjunction(disjunction) {}

    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override
    // Bool arguments; an untyped NULL is taken as a nullable bool
    {
        return matchArgumentsOf(arguments, count, parameters, cost, [](TypeWord t) { return isTypeId(t, SqlTypeId::Bool); }, SqlTypeId::Bool);
    }
    TypeWord resultType(const TypeWord* parameters, uint32_t count) const override { return typeword::make(SqlTypeId::Bool, 0, 0, anyNullable(parameters, count)); }
    std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, const Value* /*values*/, uint32_t /*valueCount*/) const override
    // The arguments' probabilities combined with back-off; an argument without a boolean estimate is TRUE half the time
    {
        std::vector<double> probabilities;
        probabilities.reserve(count);
        for (uint32_t i = 0; i < count; ++i) probabilities.push_back((estimates[i] && estimates[i]->kind() == ColumnEstimate::Kind::Boolean) ? estimates[i]->truthSelectivity() : 0.5);
        return makeBooleanEstimate(disjunction ? combineDisjunctiveSelectivities(probabilities, 0.5) : combineConjunctiveSelectivities(probabilities, 0.5));
    }
    std::optional<Value> foldConstants(const Value* values, uint32_t count, TypeWord resultType, const Collation* /*collation*/, bool& refuse) const override
    // FALSE dominates "and", TRUE dominates "or"; else NULL when one is NULL
    {
        refuse = false;
        uint8_t result = disjunction ? truthFalse : truthTrue;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t t = truthOf(values[i]);
            result = disjunction ? std::max(result, t) : std::min(result, t);
        }
        return truthValue(result, resultType);
    }
    void generate(SQLValue& result, CodeGen& /*codegen*/, const SQLValue* arguments, uint32_t count, TypeWord /*resultType*/, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const override
    // The three-valued logic of the bool unit
    {
        result = disjunction ? talvo::disjunction(arguments, count) : conjunction(arguments, count);
    }
};
//---------------------------------------------------------------------------
/// The collation to hand to generated comparisons: null for none
const PackingInfo* generatedCollation(const Collation* collation)
// All zero means none
{
    return comparisonCollation(collation) ? collation : nullptr;
}
//---------------------------------------------------------------------------
/// "between" (value, lower, upper) and "betweensymmetric"
class BetweenFunction final : public NaryFunction {
    /// Are the bounds unordered?
    bool symmetric;

    /// lower <= value <= upper as a truth code
    static uint8_t within(const Value& value, const Value& lower, const Value& upper, const Value::Collation* collation)
    // The three-valued AND of both comparisons
    {
        auto test = [&](const Value& a, const Value& b) { return (a.isNull || b.isNull) ? truthUnknown : Value::lessOrEqual(a, b, collation); };
        return std::min(test(lower, value), test(value, upper));
    }

    public:
    /// Constructor
    explicit constexpr BetweenFunction(bool symmetric) : symmetric(symmetric) {}

    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override
    // Three comparable scalars: all numbers, all text, all dates and
    // timestamps, or one type id; untyped NULLs fit anywhere
    {
        if (count != 3) return false;
        cost = 0;
        int kind = -1; // 0 number, 1 text, 2 date or timestamp, 3 + id otherwise
        for (uint32_t i = 0; i < 3; ++i) {
            TypeWord t = arguments[i];
            if (typeword::isArray(t)) return false;
            if (isTypeId(t, SqlTypeId::Unknown)) {
                ++cost;
                continue;
            }
            int k = isNumberType(t) ? 0 : isTextType(t) ? 1 : isInstantType(t) ? 2 : 3 + typeword::id(t);
            if (kind >= 0 && k != kind) return false;
            kind = k;
        }
        parameters.assign(arguments, arguments + 3);
        return true;
    }
    TypeWord resultType(const TypeWord* parameters, uint32_t count) const override { return typeword::make(SqlTypeId::Bool, 0, 0, anyNullable(parameters, count)); }
    // The value meets both bounds; symmetric bounds also meet each other
    bool readsArgumentsRepeatedly() const override { return true; }
    std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, const Value* /*values*/, uint32_t /*valueCount*/) const override
    // The range selectivity of the value between the bounds
    {
        if (count != 3 || !estimates[0] || !estimates[1] || !estimates[2]) return makeUnknownEstimate();
        return makeBooleanEstimate(estimates[0]->rangeSelectivity(*estimates[1], *estimates[2]));
    }
    std::optional<Value> foldConstants(const Value* values, uint32_t /*count*/, TypeWord resultType, const Collation* collation, bool& refuse) const override
    // Through Value's comparisons
    {
        refuse = false;
        auto* c = comparisonCollation(collation);
        uint8_t result = within(values[0], values[1], values[2], c);
        if (symmetric) result = std::max(result, within(values[0], values[2], values[1], c));
        return truthValue(result, resultType);
    }
    void generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t /*count*/, TypeWord /*resultType*/, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* collation) const override;
};
//---------------------------------------------------------------------------
void BetweenFunction::generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t /*count*/, TypeWord /*resultType*/, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* collation) const
// lower <= value AND value <= upper; symmetric bounds are first ordered by a branch unless their order is constant
{
    const PackingInfo* packing = generatedCollation(collation);
    const SQLValue &value = arguments[0], &lower = arguments[1], &upper = arguments[2];
    auto within = [&](const SQLValue& low, const SQLValue& high) {
        SQLValue bounds[2] = {emitLessOrEqual(low, value, packing), emitLessOrEqual(value, high, packing)};
        return conjunction(bounds, 2);
    };
    if (!symmetric) {
        result = within(lower, upper);
        return;
    }
    // Bounds of different types may be equal to each other while only one
    // order holds for the value (a double and a bigint beside a bigint):
    // both orders are tested
    auto sameType = [](const SQLValue& a, const SQLValue& b) { return typeword::withNullable(a.type, false) == typeword::withNullable(b.type, false); };
    if (!sameType(value, lower) || !sameType(value, upper)) {
        SQLValue orders[2] = {within(lower, upper), within(upper, lower)};
        result = disjunction(orders, 2);
        return;
    }
    // With a NULL bound one of the two orders is NULL and the other not false, so the result is NULL
    SQLValue order = emitLessOrEqual(lower, upper, packing);
    IRBool ordered(&codegen, order.value);
    auto nullWithBound = [&order](SQLValue value) {
        if (order.isNull != SQLValue::noValue) value.isNull = IRBool(order.codegen, order.isNull).orIfPresent(IRBool(order.codegen, value.isNull)).id;
        return value;
    };
    switch (ordered.constantValue()) {
        case 1: result = nullWithBound(within(lower, upper)); return;
        case 2: result = nullWithBound(within(upper, lower)); return;
        default: break;
    }
    uint32_t thenBlock = codegen.createBlock("then"), elseBlock = codegen.createBlock("else"), contBlock = codegen.createBlock("cont");
    codegen.conditionalBranch(ordered, thenBlock, elseBlock);
    codegen.setInsertBlock(thenBlock);
    SQLValue inOrder = within(lower, upper);
    uint32_t thenEnd = codegen.currentBlock();
    codegen.branch(contBlock);
    codegen.setInsertBlock(elseBlock);
    SQLValue swapped = within(upper, lower);
    uint32_t elseEnd = codegen.currentBlock();
    codegen.branch(contBlock);
    codegen.setInsertBlock(contBlock);
    result = nullWithBound(mergeNullable(codegen, ordered.id, thenEnd, elseEnd, inOrder, swapped));
}
//---------------------------------------------------------------------------
/// A function without arguments whose value changes between evaluations
class VolatileFunction final : public NaryFunction {
    /// The result type
    TypeWord type;

    public:
    /// Constructor
    explicit constexpr VolatileFunction(TypeWord type) : type(type) {}

    TypeWord resultType(const TypeWord* /*parameters*/, uint32_t /*count*/) const override { return type; }
    std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>* /*estimates*/, uint32_t /*count*/, const Value* /*values*/, uint32_t /*valueCount*/) const override { return makeUnknownEstimate(); }
    std::optional<Value> foldConstants(const Value* /*values*/, uint32_t /*count*/, TypeWord /*resultType*/, const Collation* /*collation*/, bool& refuse) const override
    // Never folded
    {
        refuse = true;
        return {};
    }
};
//---------------------------------------------------------------------------
/// Takes an argument as the scalar type id or a type promotable to it;
/// the promotion costs one
bool matchPromoted(TypeWord argument, SqlTypeId id, TypeWord& parameter, uint32_t& cost)
// The promotions of the argument's type
{
    if (typeword::isArray(argument)) return false;
    if (isTypeId(argument, id)) {
        parameter = argument;
        return true;
    }
    if (isTypeId(argument, SqlTypeId::Unknown)) {
        parameter = typeword::make(id, 0, 0, true);
    } else if (!promoteType(argument, static_cast<uint8_t>(id), parameter)) {
        return false;
    }
    ++cost;
    return true;
}
//---------------------------------------------------------------------------
/// "random": without arguments a double in [0, 1); with an integer n an
/// integer in 0 .. max(n, 1) - 1, NULL where n is
class RandomFunction final : public NaryFunction {
    /// Does it take the integer bound?
    bool bounded;

    public:
    /// Constructor
    explicit constexpr RandomFunction(bool bounded) : bounded(bounded) {}

    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override
    // No argument, or one integer
    {
        parameters.clear();
        cost = 0;
        if (!bounded) return count == 0;
        if (count != 1) return false;
        parameters.resize(1);
        return matchPromoted(arguments[0], SqlTypeId::Integer, parameters[0], cost);
    }
    TypeWord resultType(const TypeWord* parameters, uint32_t count) const override { return bounded ? typeword::make(SqlTypeId::Integer, 0, 0, anyNullable(parameters, count)) : typeword::make(SqlTypeId::Double); }
    std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>* /*estimates*/, uint32_t /*count*/, const Value* /*values*/, uint32_t /*valueCount*/) const override { return makeUnknownEstimate(); }
    std::optional<Value> foldConstants(const Value* /*values*/, uint32_t /*count*/, TypeWord /*resultType*/, const Collation* /*collation*/, bool& refuse) const override
    // Never folded
    {
        refuse = true;
        return {};
    }
    void generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const override
    // One step of the generated code's generator: its top 52 bits as a fraction, or the remainder by the bound
    {
        IRUInt64 random = codegen.randomUInt64();
        if (!bounded) {
            IRDouble fraction = IRDouble::fromInt(IRInt64(random >> 12)) / IRDouble(codegen, 4503599627370496.0);
            result = SQLValue{&codegen, fraction.id, SQLValue::noValue, resultType, 0};
            return;
        }
        // The bound is computed on a NULL's payload too; the indicator masks the result
        IRInt32 bound(&codegen, arguments[count - 1].value);
        IRUInt32 positive(&codegen, (bound < 1).select(IRInt32(codegen, 1).id, bound.id));
        IRInt32 drawn(random % IRUInt64(positive));
        result = SQLValue{&codegen, drawn.id, arguments[count - 1].isNull, resultType, 0};
    }
};
//---------------------------------------------------------------------------
/// "widthbucket" (operand, low, high, count): the bucket of the operand
/// among count equal buckets between low and high, by the double runtime
class WidthBucketFunction final : public NaryFunction {
    public:
    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override
    // Three doubles and an integer, each possibly promoted
    {
        parameters.assign(4, 0);
        cost = 0;
        if (count != 4) return false;
        for (uint32_t i = 0; i < 3; ++i)
            if (!matchPromoted(arguments[i], SqlTypeId::Double, parameters[i], cost)) return false;
        return matchPromoted(arguments[3], SqlTypeId::Integer, parameters[3], cost);
    }
    TypeWord resultType(const TypeWord* parameters, uint32_t count) const override { return typeword::make(SqlTypeId::Integer, 0, 0, anyNullable(parameters, count)); }
    std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>* /*estimates*/, uint32_t /*count*/, const Value* /*values*/, uint32_t /*valueCount*/) const override { return makeUnknownEstimate(); }
    void generate(SQLValue& result, CodeGen& /*codegen*/, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const override
    // Never called for a NULL argument; the runtime raises its own errors
    {
        result = emitStrictNary(arguments, count, resultType, [resultType](const SQLValue* operands, uint32_t /*count*/) {
            CodeGen& codegen = *operands[0].codegen;
            IRValue bucket = emitRuntimeCall(codegen, DoubleRuntime::Descriptors::widthBucket, {operands[0].value, operands[1].value, operands[2].value, operands[3].value});
            return SQLValue{&codegen, bucket.id, SQLValue::noValue, resultType, 0};
        });
    }
};
//---------------------------------------------------------------------------
constinit const LogicFunction andFunction(false), orFunction(true);
constinit const BetweenFunction betweenFunction(false), betweenSymmetricFunction(true);
constinit const RandomFunction randomFunction(false), boundedRandomFunction(true);
constinit const WidthBucketFunction widthBucketFunction;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const NaryFunctionEntry boolNaryFunctions[4] = {
    {operation::And, &andFunction},
    {operation::Between, &betweenFunction},
    {operation::BetweenSymmetric, &betweenSymmetricFunction},
    {operation::Or, &orFunction}};
const NaryFunctionEntry doubleNaryFunctions[2] = {{operation::Random, &randomFunction}, {operation::WidthBucket, &widthBucketFunction}};
const NaryFunctionEntry integerNaryFunctions[1] = {{operation::Random, &boundedRandomFunction}};
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
