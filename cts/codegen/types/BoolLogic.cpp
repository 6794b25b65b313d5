#include "cts/codegen/types/BoolLogic.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "cts/codegen/types/UnaryFunction.hpp"
#include "cts/ir/CodeGen.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/BoolRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Bool with bool: false before true
class BoolComparison final : public ComparisonOperation {
    public:
    /// Constructor
    constexpr BoolComparison() : ComparisonOperation(false) {}

    IRBool equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return IRBool(l.codegen, l.value) == IRBool(r.codegen, r.value); }
    IRBool lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return IRBool(l.codegen, l.value) < IRBool(r.codegen, r.value); }
    IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return IRBool(l.codegen, l.value) <= IRBool(r.codegen, r.value); }
    IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override {
        IRBool left(l.codegen, l.value), right(r.codegen, r.value);
        return threeWay(right < left, left < right);
    }
};
//---------------------------------------------------------------------------
/// isnull and isnotnull of any type: the null indicator itself, never NULL
class NullTest final : public UnaryFunction {
    /// Is it isnotnull?
    bool negated;

    public:
    /// Constructor
    explicit constexpr NullTest(bool negated) : negated(negated) {}

    TypeWord resultType(TypeWord /*argument*/) const override { return typeword::make(SqlTypeId::Bool); }
    std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>& operand) const override {
        // One of the operand's distinct values is NULL
        double nullShare = operand ? 1 / std::max(1.0, operand->distinctCount()) : 0.5;
        return makeBooleanEstimate(negated ? 1 - nullShare : nullShare);
    }
    SQLValue emit(const SQLValue& argument, uint32_t /*mode*/) const override {
        CodeGen& codegen = *argument.codegen;
        IRBool isNull = argument.isNull == SQLValue::noValue ? IRBool(codegen, false) : IRBool(&codegen, argument.isNull);
        // Only the indicator is read: a computed string goes at once
        freeComputedString(argument);
        return SQLValue{&codegen, (negated ? !isNull : isNull).id, SQLValue::noValue, resultType(argument.type), 0};
    }
};
//---------------------------------------------------------------------------
/// trueornull and falseornull of any type: a constant truth value, NULL where the operand is
class TruthOrNull final : public UnaryFunction {
    /// The value for an operand that is not NULL
    bool truth;

    public:
    /// Constructor
    explicit constexpr TruthOrNull(bool truth) : truth(truth) {}

    TypeWord resultType(TypeWord argument) const override { return typeword::make(SqlTypeId::Bool, 0, 0, typeword::isNullable(argument)); }
    SQLValue emit(const SQLValue& argument, uint32_t /*mode*/) const override {
        // Only the indicator is read: a computed string goes at once
        freeComputedString(argument);
        return SQLValue{argument.codegen, IRBool(*argument.codegen, truth).id, argument.isNull, resultType(argument.type), 0};
    }
};
//---------------------------------------------------------------------------
/// not of a bool; NULL stays NULL
class BoolNot final : public MaskingUnary {
    public:
    bool applies(TypeWord argument) const override { return isTypeId(argument, SqlTypeId::Bool); }
    std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>& operand) const override { return makeBooleanEstimate(operand ? 1 - operand->truthSelectivity() : 0.5); }
    IRValue emitRaw(IRValue argument, TypeWord /*resultType*/, uint32_t /*mode*/) const override { return !IRBool(argument.codegen, argument.id); }
};
//---------------------------------------------------------------------------
constinit const BoolComparison boolComparison;
constexpr ComparisonEntry boolComparisons[] = {{&boolComparison, tableId(SqlTypeId::Bool), 0}};
constinit const NullTest isNullFunction{false};
constinit const NullTest isNotNullFunction{true};
constinit const TruthOrNull trueOrNullFunction{true};
constinit const TruthOrNull falseOrNullFunction{false};
constinit const BoolNot notFunction{};
/// The functions of bool, which also serve every other type: the null tests and their truth forms, and not
constexpr FunctionEntry boolFunctions[] = {
    {operation::IsNull, &isNullFunction},
    {operation::IsNotNull, &isNotNullFunction},
    {operation::TrueOrNull, &trueOrNullFunction},
    {operation::FalseOrNull, &falseOrNullFunction},
    {operation::Not, &notFunction}};
//---------------------------------------------------------------------------
/// The logic of boolean: no casts (text goes through the generic casts), the comparison with itself
class BoolLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr BoolLogic() : TypeLogic(PhysicalClass::Bool, SelectionTableKind::Bool, {{}, boolComparisons, boolFunctions, {}, boolNaryFunctions}) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &BoolRuntime::Descriptors::output : &BoolRuntime::Descriptors::input; }
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const override {
        if (!isTypeId(b.type, SqlTypeId::Bool)) return -2;
        return a.getBool() - b.getBool();
    }
};
//---------------------------------------------------------------------------
constinit const BoolLogic boolLogicObject;
//---------------------------------------------------------------------------
/// The three-valued AND, or OR with the roles of true and false swapped
SQLValue combineTruths(const SQLValue* operands, uint32_t count, bool disjunctive)
// A NULL operand contributes the neutral value; the accumulated indicator
// makes the result NULL unless a dominating value decided it
{
    CodeGen& codegen = *operands[0].codegen;
    IRBool result, anyNull;
    bool nullable = false;
    for (uint32_t i = 0; i < count; ++i) {
        const SQLValue& operand = operands[i];
        nullable |= typeword::isNullable(operand.type);
        IRBool value(&codegen, operand.value), contribution = value;
        if (operand.isNull != SQLValue::noValue) {
            IRBool isNull(&codegen, operand.isNull);
            anyNull = anyNull.orIfPresent(isNull);
            contribution = disjunctive ? value.andIfPresent(!isNull) : value.orIfPresent(isNull);
        }
        if (!result.isPresent())
            result = contribution;
        else
            result = disjunctive ? result.orIfPresent(contribution) : result.andIfPresent(contribution);
    }
    SQLValue combined{&codegen, result.id, SQLValue::noValue, typeword::make(SqlTypeId::Bool, 0, 0, nullable), 0};
    if (anyNull.isPresent()) combined.isNull = anyNull.andIfPresent(disjunctive ? !result : result).id;
    return combined;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SQLValue conjunction(const SQLValue* operands, uint32_t count)
// Of at least one operand
{
    return combineTruths(operands, count, false);
}
//---------------------------------------------------------------------------
SQLValue conjunction(const std::vector<SQLValue>& operands)
// Of at least one operand
{
    return combineTruths(operands.data(), static_cast<uint32_t>(operands.size()), false);
}
//---------------------------------------------------------------------------
SQLValue disjunction(const SQLValue* operands, uint32_t count)
// Of at least one operand
{
    return combineTruths(operands, count, true);
}
//---------------------------------------------------------------------------
const TypeLogic& boolLogic()
// The unit's object
{
    return boolLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
