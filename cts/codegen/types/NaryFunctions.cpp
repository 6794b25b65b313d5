#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/Operations.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/optimizer/ColumnEstimate.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include <algorithm>
#include <array>
#include <span>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
static constexpr const char naryFunctionsSource[] = "cts/codegen/types/NaryFunctions";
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
    // Independent arguments; an argument without a boolean estimate is TRUE half the time
    {
        double allFalse = 1.0, allTrue = 1.0;
        for (uint32_t i = 0; i < count; ++i) {
            double p = (estimates[i] && estimates[i]->kind() == ColumnEstimate::Kind::Boolean) ? estimates[i]->truthSelectivity() : 0.5;
            allFalse *= 1.0 - p;
            allTrue *= p;
        }
        return makeBooleanEstimate(disjunction ? 1.0 - allFalse : allTrue);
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
};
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
    // Three comparable scalars: all numbers, all text, or one type id; untyped NULLs fit anywhere
    {
        if (count != 3) return false;
        cost = 0;
        int kind = -1; // 0 number, 1 text, 2 + id otherwise
        for (uint32_t i = 0; i < 3; ++i) {
            TypeWord t = arguments[i];
            if (typeword::isArray(t)) return false;
            if (isTypeId(t, SqlTypeId::Unknown)) {
                ++cost;
                continue;
            }
            int k = isNumberType(t) ? 0 : isTextType(t) ? 1 : 2 + typeword::id(t);
            if (kind >= 0 && k != kind) return false;
            kind = k;
        }
        parameters.assign(arguments, arguments + 3);
        return true;
    }
    TypeWord resultType(const TypeWord* parameters, uint32_t count) const override { return typeword::make(SqlTypeId::Bool, 0, 0, anyNullable(parameters, count)); }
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
};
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
constinit const LogicFunction andFunction(false), orFunction(true);
constinit const BetweenFunction betweenFunction(false), betweenSymmetricFunction(true);
constinit const VolatileFunction randomFunction(typeword::make(SqlTypeId::Double)), clockFunction(typeword::make(SqlTypeId::TimestampTZ));
//---------------------------------------------------------------------------
/// The candidates of every operation code, in the order they are tried: the
/// first entry met for the code, then the later ones from the last back
using NaryIndex = std::array<std::vector<const NaryFunction*>, operation::Last + 1>;
//---------------------------------------------------------------------------
/// The index over the n-ary tables of all types, built on first use
const NaryIndex& naryIndex()
// Types in id order, each table in order
{
    static const NaryIndex index = [] {
        NaryIndex result;
        for (uint8_t id = 0; id <= maxSqlTypeId; ++id)
            for (const NaryFunctionEntry& entry : logicForType(typeword::make(static_cast<SqlTypeId>(id))).naryFunctions()) {
                auto& candidates = result[static_cast<uint32_t>(entry.operation)];
                candidates.insert(candidates.empty() ? candidates.end() : candidates.begin() + 1, entry.function);
            }
        return result;
    }();
    return index;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
NaryFunction::~NaryFunction()
// Nothing to release
{
}
//---------------------------------------------------------------------------
bool NaryFunction::matches(const TypeWord* /*arguments*/, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const
// Exactly zero arguments
{
    parameters.clear();
    cost = 0;
    return count == 0;
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> NaryFunction::buildEstimate(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, const Value* /*values*/, uint32_t /*valueCount*/) const
// 1 + the sum of (distinct count - 1) over the arguments
{
    double distinct = 1;
    for (uint32_t i = 0; i < count; ++i) {
        if (!estimates[i]) return makeUnknownEstimate();
        distinct += estimates[i]->distinctCount() - 1;
    }
    return makeDistinctEstimate(distinct);
}
//---------------------------------------------------------------------------
uint32_t NaryFunction::stateSize(const Value* /*values*/, uint32_t /*count*/) const
// No state
{
    return 0;
}
//---------------------------------------------------------------------------
void NaryFunction::initState(CodeGen& /*codegen*/, const IRVariable& /*state*/, const Value* /*values*/, uint32_t /*count*/) const
// No state
{
}
//---------------------------------------------------------------------------
void NaryFunction::finishState(CodeGen& /*codegen*/, const IRVariable& /*state*/, const Value* /*values*/, uint32_t /*count*/) const
// No state
{
}
//---------------------------------------------------------------------------
void NaryFunction::generate(SQLValue& /*result*/, CodeGen& /*codegen*/, const SQLValue* /*arguments*/, uint32_t /*count*/, TypeWord /*resultType*/, const Value* /*constants*/, uint32_t /*constantCount*/, const IRVariable* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const
// The code generation of the n-ary functions is still to come
{
    throw RuntimeException(sqlstate::FeatureNotSupported, sourceMessage(naryFunctionsSource, "code generation of n-ary functions not supported"));
}
//---------------------------------------------------------------------------
std::optional<Value> NaryFunction::foldConstants(const Value* /*values*/, uint32_t /*count*/, TypeWord /*resultType*/, const Collation* /*collation*/, bool& refuse) const
// Left to generated code
{
    refuse = false;
    return {};
}
//---------------------------------------------------------------------------
const NaryFunctionEntry boolNaryFunctions[4] = {
    {operation::And, &andFunction},
    {operation::Between, &betweenFunction},
    {operation::BetweenSymmetric, &betweenSymmetricFunction},
    {operation::Or, &orFunction}};
const NaryFunctionEntry doubleNaryFunctions[1] = {{operation::Random, &randomFunction}};
const NaryFunctionEntry timestampTZNaryFunctions[1] = {{operation::ClockTimestamp, &clockFunction}};
//---------------------------------------------------------------------------
const NaryFunction* findNaryFunction(uint32_t operation, const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters)
// The cheapest match among the code's candidates; the first tried on equal cost
{
    if (operation > operation::Last) return nullptr;
    const NaryFunction* best = nullptr;
    uint32_t bestCost = 0;
    std::vector<TypeWord> candidate;
    for (const NaryFunction* function : naryIndex()[operation]) {
        uint32_t cost = 0;
        if (!function->matches(arguments, count, candidate, cost)) continue;
        if (!best || cost < bestCost) {
            best = function;
            bestCost = cost;
            parameters = candidate;
        }
    }
    return best;
}
//---------------------------------------------------------------------------
const NaryFunction& requireNaryFunction(uint32_t operation, const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters)
// 0A000 names the operation and the argument types
{
    if (auto* function = findNaryFunction(operation, arguments, count, parameters)) return *function;
    const char* name = operationName(operation).name;
    std::string types;
    for (uint32_t i = 0; i < count; ++i) types += (i ? ", " : "") + sqlTypeSpelling(arguments[i]);
    throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(naryFunctionsSource, "operation {0} on ({1}) not supported"), name ? std::string(name) : std::to_string(operation), types));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
