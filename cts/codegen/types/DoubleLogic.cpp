#include "cts/codegen/types/DecimalConstants.hpp"
#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/NumberOperations.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "cts/codegen/types/UnaryFunction.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include <algorithm>
#include <cmath>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// smallint or integer into double: "sitofp", exact
class SmallIntegerToDoubleCast final : public SimpleCast {
    public:
    IRValue convert(IRValue from, TypeWord /*source*/, TypeWord /*to*/) const override { return IRDouble::fromInt(from); }
};
//---------------------------------------------------------------------------
/// bigint into double: "sitofp", which never traps. The checked cast never
/// fails either: a bigint equals a double when its nearest double does, so
/// a bigint the double does not hold exactly still finds the keys it equals
class BigIntToDoubleCast final : public FallibleCast {
    public:
    IRValue convert(IRValue from, TypeWord /*source*/, TypeWord /*to*/, IRBool* failure) const override {
        if (failure) *failure = IRBool();
        return IRDouble::fromInt(from);
    }
    IRValue convertChecked(IRValue from, TypeWord /*source*/, TypeWord /*to*/, IRBool& failure) const override {
        failure = IRBool(*from.codegen, false);
        return IRDouble::fromInt(from);
    }
};
//---------------------------------------------------------------------------
/// Double with double in the total order of sorting: NaN equals NaN and lies above every number
class DoubleComparison final : public ComparisonOperation {
    /// DoubleRuntime::compare of the payloads
    static IRInt32 order(const SQLValue& l, const SQLValue& r) {
        return IRInt32(l.codegen, emitRuntimeCall(*l.codegen, DoubleRuntime::Descriptors::compare, {l.value, r.value}).id);
    }

    public:
    /// Constructor
    constexpr DoubleComparison() : ComparisonOperation(false) {}

    IRBool equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return order(l, r) == 0; }
    IRBool lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return order(l, r) < 0; }
    IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return order(l, r) <= 0; }
    IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return order(l, r); }
};
//---------------------------------------------------------------------------
constinit const SmallIntegerToDoubleCast smallIntegerToDoubleCast{};
constinit const BigIntToDoubleCast bigIntToDoubleCast{};
constinit const DoubleComparison doubleComparison;
/// The casts into double
constexpr CastEntry doubleCasts[] = {
    {&smallIntegerToDoubleCast, tableId(SqlTypeId::SmallInt), 0},
    {&smallIntegerToDoubleCast, tableId(SqlTypeId::Integer), 0},
    {&bigIntToDoubleCast, tableId(SqlTypeId::BigInt), 0}};
/// The comparisons with double on the left
constexpr ComparisonEntry doubleComparisons[] = {
    {&numberDoubleComparisonObject, tableId(SqlTypeId::SmallInt), 0},
    {&numberDoubleComparisonObject, tableId(SqlTypeId::Integer), 0},
    {&numberDoubleComparisonObject, tableId(SqlTypeId::BigInt), 0},
    {&doubleComparison, tableId(SqlTypeId::Double), 0}};
//---------------------------------------------------------------------------
/// The functions of the C mathematics library that generated code calls
/// directly, by name and address
enum class MathFunction : uint8_t { Acos, Asin, Atan2, Atan, Ceil, Cos, Exp, Floor, Round, Sin, Tan, Trunc };
//---------------------------------------------------------------------------
/// A one-argument function of the mathematics library
using MathUnary = double (*)(double);
//---------------------------------------------------------------------------
/// The descriptors of the mathematics-library functions, in MathFunction order
const RuntimeFunctionDescriptor mathFunctions[] = {
    RuntimeFunctionDescriptor::describe("acos", static_cast<MathUnary>(&std::acos), RuntimeFunctionDescriptor::ReadNone),
    RuntimeFunctionDescriptor::describe("asin", static_cast<MathUnary>(&std::asin), RuntimeFunctionDescriptor::ReadNone),
    RuntimeFunctionDescriptor::describe("atan2", static_cast<double (*)(double, double)>(&std::atan2), RuntimeFunctionDescriptor::ReadNone),
    RuntimeFunctionDescriptor::describe("atan", static_cast<MathUnary>(&std::atan), RuntimeFunctionDescriptor::ReadNone),
    RuntimeFunctionDescriptor::describe("ceil", static_cast<MathUnary>(&std::ceil), RuntimeFunctionDescriptor::ReadNone),
    RuntimeFunctionDescriptor::describe("cos", static_cast<MathUnary>(&std::cos), RuntimeFunctionDescriptor::ReadNone),
    RuntimeFunctionDescriptor::describe("exp", static_cast<MathUnary>(&std::exp), RuntimeFunctionDescriptor::ReadNone),
    RuntimeFunctionDescriptor::describe("floor", static_cast<MathUnary>(&std::floor), RuntimeFunctionDescriptor::ReadNone),
    RuntimeFunctionDescriptor::describe("round", static_cast<MathUnary>(&std::round), RuntimeFunctionDescriptor::ReadNone),
    RuntimeFunctionDescriptor::describe("sin", static_cast<MathUnary>(&std::sin), RuntimeFunctionDescriptor::ReadNone),
    RuntimeFunctionDescriptor::describe("tan", static_cast<MathUnary>(&std::tan), RuntimeFunctionDescriptor::ReadNone),
    RuntimeFunctionDescriptor::describe("trunc", static_cast<MathUnary>(&std::trunc), RuntimeFunctionDescriptor::ReadNone)};
//---------------------------------------------------------------------------
/// The descriptor of a mathematics-library function
constexpr const RuntimeFunctionDescriptor* mathFunction(MathFunction function) { return &mathFunctions[static_cast<uint8_t>(function)]; }
//---------------------------------------------------------------------------
/// The double functions that cannot fail, computed inline or by a call of
/// the mathematics library or of the runtime (cbrt); the indicator passes
class DoubleUnary final : public MaskingUnary {
    public:
    /// The functions
    enum class Kind : uint8_t { Abs, Neg, Sign, Call, Cot };

    private:
    /// The function
    Kind kind;
    /// The function called by Call
    const RuntimeFunctionDescriptor* function;

    public:
    /// Constructor
    explicit constexpr DoubleUnary(Kind kind, const RuntimeFunctionDescriptor* function = nullptr) : kind(kind), function(function) {}

    double distinctCount(double argumentDistinct) const override {
        if (kind == Kind::Abs) return std::max(argumentDistinct / 2, 1.0);
        return kind == Kind::Sign ? std::max(argumentDistinct, 3.0) : argumentDistinct;
    }
    IRValue emitRaw(IRValue argument, TypeWord resultType, uint32_t mode) const override;
};
//---------------------------------------------------------------------------
IRValue DoubleUnary::emitRaw(IRValue argument, TypeWord /*resultType*/, uint32_t /*mode*/) const
// abs of -0.0 is 0.0, which 0.0 - x gives for both zeros; the negation of
// 0.0 is -0.0, which -0.0 - x gives and 0.0 - x does not; sign of NaN is 0.0
{
    CodeGen& codegen = *argument.codegen;
    IRDouble x(&codegen, argument.id), zero(codegen, 0.0);
    switch (kind) {
        case Kind::Abs: return IRDouble(&codegen, (x <= zero).select((zero - x).id, x.id));
        case Kind::Neg: return IRDouble(codegen, -0.0) - x;
        case Kind::Sign: {
            IRDouble positive(&codegen, (x > zero).select(IRDouble(codegen, 1.0).id, zero.id));
            return IRDouble(&codegen, (x < zero).select(IRDouble(codegen, -1.0).id, positive.id));
        }
        case Kind::Call: return emitRuntimeCall(codegen, *function, {x.id});
        case Kind::Cot: break;
    }
    return IRDouble(codegen, 1.0) / IRDouble(&codegen, emitRuntimeCall(codegen, *mathFunction(MathFunction::Tan), {x.id}).id);
}
//---------------------------------------------------------------------------
/// log, log10 and sqrt: the runtime's, which raise their own errors, never
/// called for NULL
class DoubleRuntimeUnary final : public ValueUnary {
    /// The run-time function
    const RuntimeFunctionDescriptor* function;

    public:
    /// Constructor
    explicit constexpr DoubleRuntimeUnary(const RuntimeFunctionDescriptor& function) : function(&function) {}

    SQLValue emitRaw(const SQLValue& argument, TypeWord resultType, uint32_t /*mode*/) const override { return SQLValue{argument.codegen, emitRuntimeCall(*argument.codegen, *function, {argument.value}).id, SQLValue::noValue, resultType, 0}; }
};
//---------------------------------------------------------------------------
/// The double operations, which never trap: IEEE arithmetic (a zero divisor
/// gives an infinity or NaN), the remainder and integral quotient of the
/// truncated division, pow, and calls (atan2, round2, trunc2); the null
/// indicators combine
class DoubleBinary final : public MaskingBinary {
    public:
    /// The operations
    enum class Kind : uint8_t { Add, Sub, Mul, Div, Rem, IDiv, Pow, Call };

    private:
    /// The operation
    Kind kind;
    /// The function called by Call
    const RuntimeFunctionDescriptor* function;

    public:
    /// Constructor
    explicit constexpr DoubleBinary(Kind kind, const RuntimeFunctionDescriptor* function = nullptr) : kind(kind), function(function) {}

    std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>& left, const std::shared_ptr<ColumnEstimate>& right) const override {
        uint32_t operations[] = {operation::Add, operation::Sub, operation::Mul};
        if (kind > Kind::Mul) return BinaryFunction::buildEstimate(left, right);
        return arithmeticEstimate(*this, operations[static_cast<uint8_t>(kind)], left, right);
    }
    IRValue emitRaw(IRValue left, IRValue right, TypeWord resultType, uint32_t mode) const override;
};
//---------------------------------------------------------------------------
IRValue DoubleBinary::emitRaw(IRValue left, IRValue right, TypeWord /*resultType*/, uint32_t /*mode*/) const
// Inline but for the calls
{
    CodeGen& codegen = *left.codegen;
    IRDouble x(&codegen, left.id), y(&codegen, right.id);
    switch (kind) {
        case Kind::Add: return x + y;
        case Kind::Sub: return x - y;
        case Kind::Mul: return x * y;
        case Kind::Div: return x / y;
        case Kind::Rem: return x % y;
        case Kind::IDiv: return (x - x % y) / y;
        case Kind::Pow: return x.pow(y);
        case Kind::Call: break;
    }
    return emitRuntimeCall(codegen, *function, {left.id, right.id});
}
//---------------------------------------------------------------------------
/// logbase: the logarithm of the left operand to the base of the right, by
/// the runtime, which raises its own errors; never called for NULL
class DoubleLogBase final : public GuardedBinary {
    public:
    SQLValue emitRaw(const SQLValue& left, const SQLValue& right, TypeWord resultType, uint32_t /*mode*/) const override { return SQLValue{left.codegen, emitRuntimeCall(*left.codegen, DoubleRuntime::Descriptors::logBase, {left.value, right.value}).id, SQLValue::noValue, resultType, 0}; }
};
//---------------------------------------------------------------------------
constinit const DoubleUnary doubleAbs{DoubleUnary::Kind::Abs};
constinit const DoubleUnary doubleNeg{DoubleUnary::Kind::Neg};
constinit const DoubleUnary doubleSign{DoubleUnary::Kind::Sign};
constinit const DoubleUnary doubleCot{DoubleUnary::Kind::Cot};
constinit const DoubleUnary doubleCbrt{DoubleUnary::Kind::Call, &DoubleRuntime::Descriptors::cbrt};
constinit const DoubleUnary doubleAcos{DoubleUnary::Kind::Call, mathFunction(MathFunction::Acos)};
constinit const DoubleUnary doubleAsin{DoubleUnary::Kind::Call, mathFunction(MathFunction::Asin)};
constinit const DoubleUnary doubleAtan{DoubleUnary::Kind::Call, mathFunction(MathFunction::Atan)};
constinit const DoubleUnary doubleCeil{DoubleUnary::Kind::Call, mathFunction(MathFunction::Ceil)};
constinit const DoubleUnary doubleCos{DoubleUnary::Kind::Call, mathFunction(MathFunction::Cos)};
constinit const DoubleUnary doubleExp{DoubleUnary::Kind::Call, mathFunction(MathFunction::Exp)};
constinit const DoubleUnary doubleFloor{DoubleUnary::Kind::Call, mathFunction(MathFunction::Floor)};
constinit const DoubleUnary doubleRound{DoubleUnary::Kind::Call, mathFunction(MathFunction::Round)};
constinit const DoubleUnary doubleSin{DoubleUnary::Kind::Call, mathFunction(MathFunction::Sin)};
constinit const DoubleUnary doubleTan{DoubleUnary::Kind::Call, mathFunction(MathFunction::Tan)};
constinit const DoubleUnary doubleTrunc{DoubleUnary::Kind::Call, mathFunction(MathFunction::Trunc)};
constinit const DoubleRuntimeUnary doubleLog{DoubleRuntime::Descriptors::log};
constinit const DoubleRuntimeUnary doubleLog10{DoubleRuntime::Descriptors::log10};
constinit const DoubleRuntimeUnary doubleSqrt{DoubleRuntime::Descriptors::sqrt};
/// The unary functions of double
constexpr FunctionEntry doubleFunctions[] = {
    {operation::Abs, &doubleAbs},
    {operation::Acos, &doubleAcos},
    {operation::Asin, &doubleAsin},
    {operation::Atan, &doubleAtan},
    {operation::Cbrt, &doubleCbrt},
    {operation::Ceil, &doubleCeil},
    {operation::Cos, &doubleCos},
    {operation::Cot, &doubleCot},
    {operation::Exp, &doubleExp},
    {operation::Floor, &doubleFloor},
    {operation::Log, &doubleLog},
    {operation::Log10, &doubleLog10},
    {operation::Neg, &doubleNeg},
    {operation::Round, &doubleRound},
    {operation::Sign, &doubleSign},
    {operation::Sin, &doubleSin},
    {operation::Sqrt, &doubleSqrt},
    {operation::Tan, &doubleTan},
    {operation::Trunc, &doubleTrunc}};
constinit const DoubleBinary doubleAdd{DoubleBinary::Kind::Add};
constinit const DoubleBinary doubleSub{DoubleBinary::Kind::Sub};
constinit const DoubleBinary doubleMul{DoubleBinary::Kind::Mul};
constinit const DoubleBinary doubleDiv{DoubleBinary::Kind::Div};
constinit const DoubleBinary doubleRem{DoubleBinary::Kind::Rem};
constinit const DoubleBinary doubleIDiv{DoubleBinary::Kind::IDiv};
constinit const DoubleBinary doublePow{DoubleBinary::Kind::Pow};
constinit const DoubleBinary doubleAtan2{DoubleBinary::Kind::Call, mathFunction(MathFunction::Atan2)};
constinit const DoubleBinary doubleRound2{DoubleBinary::Kind::Call, &DoubleRuntime::Descriptors::round2};
constinit const DoubleBinary doubleTrunc2{DoubleBinary::Kind::Call, &DoubleRuntime::Descriptors::trunc2};
constinit const DoubleLogBase doubleLogBase{};
/// The binary functions of double, the right operand double unless stated
constexpr BinaryFunctionEntry doubleBinaryFunctions[] = {
    {&doubleAdd, operation::Add, 0, tableId(SqlTypeId::Double)},
    {&doubleAtan2, operation::Atan2, 0, tableId(SqlTypeId::Double)},
    {&doubleDiv, operation::Div, 0, tableId(SqlTypeId::Double)},
    {&doubleIDiv, operation::IDiv, 0, tableId(SqlTypeId::Double)},
    {&doubleLogBase, operation::LogBase, 0, tableId(SqlTypeId::Double)},
    {&doubleMul, operation::Mul, 0, tableId(SqlTypeId::Double)},
    {&doublePow, operation::Pow, 0, tableId(SqlTypeId::Double)},
    {&doubleRem, operation::Rem, 0, tableId(SqlTypeId::Double)},
    {&doubleRound2, operation::Round2, 0, tableId(SqlTypeId::Integer)},
    {&doubleSub, operation::Sub, 0, tableId(SqlTypeId::Double)},
    {&doubleAdd, operation::Sum, 0, tableId(SqlTypeId::Double)},
    {&doubleTrunc2, operation::Trunc2, 0, tableId(SqlTypeId::Integer)}};
//---------------------------------------------------------------------------
/// The order of two doubles; NaN equals NaN and lies above everything else
int32_t compareDoubles(double a, double b)
// NaN first, then the ordinary comparison
{
    if (std::isnan(a)) return std::isnan(b) ? 0 : 1;
    if (std::isnan(b)) return -1;
    return (a > b) - (a < b);
}
//---------------------------------------------------------------------------
/// The logic of double precision
class DoubleLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr DoubleLogic() : TypeLogic(PhysicalClass::Double, SelectionTableKind::Double, {doubleCasts, doubleComparisons, doubleFunctions, doubleBinaryFunctions, doubleNaryFunctions}) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &DoubleRuntime::Descriptors::output : &DoubleRuntime::Descriptors::input; }
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* collation) const override;
    int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding) const override;
};
//---------------------------------------------------------------------------
int32_t DoubleLogic::compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const
// Exact numbers become their nearest doubles; NaN lies above every number
{
    double left = a.getDouble();
    if (isTypeId(b.type, SqlTypeId::Double)) return compareDoubles(left, b.getDouble());
    DecimalConstant right;
    if (!decimalOfConstant(b, right)) return -2;
    return compareDoubles(left, BigNumericRuntime::toDouble(right.value, right.scale));
}
//---------------------------------------------------------------------------
int32_t DoubleLogic::coerceConstant(Value& value, TypeWord target, int32_t /*rounding*/) const
// Every number converts exactly: a double compares with a decimal as with
// the decimal's nearest double (as the comparison of a column value does),
// so that double stands for the constant in every operator
{
    DecimalConstant source;
    double result;
    if (isTypeId(value.type, SqlTypeId::Double)) {
        result = value.getDouble();
    } else if (decimalOfConstant(value, source)) {
        // Rounded once, as the generated conversion of a column value is
        result = BigNumericRuntime::toDouble(source.value, source.scale);
    } else {
        return 0;
    }
    value = Value::makeDouble(target, result);
    return 1;
}
//---------------------------------------------------------------------------
constinit const DoubleLogic doubleLogicObject;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& doubleLogic()
// The unit's object
{
    return doubleLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
