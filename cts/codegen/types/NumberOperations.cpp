#include "cts/codegen/types/NumberOperations.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/codegen/types/DecimalConstants.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRProgram.hpp"
#include "cts/optimizer/ArithmeticEstimates.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The number side of a number-double comparison as a double, and the double side
struct DoubleOperands {
    /// The left and right operands as doubles
    IRDouble left, right;
    /// Is the double on the left?
    bool doubleOnLeft;
};
//---------------------------------------------------------------------------
/// Converts the number side
DoubleOperands doubleOperands(const SQLValue& l, const SQLValue& r)
// The double side stays as it is
{
    CodeGen& codegen = *l.codegen;
    bool doubleOnLeft = isTypeId(l.type, SqlTypeId::Double);
    IRDouble left = doubleOnLeft ? IRDouble(&codegen, l.value) : doubleOfNumber(codegen, l.value, l.type);
    IRDouble right = doubleOnLeft ? doubleOfNumber(codegen, r.value, r.type) : IRDouble(&codegen, r.value);
    return {left, right, doubleOnLeft};
}
//---------------------------------------------------------------------------
/// The inclusive double bounds of the values whose truncation toward zero
/// lies in an integer type's range
void integerBounds(TypeWord type, double& low, double& high)
// Fractions beyond the int16/int32 limits truncate into the range; no double
// lies between the largest one below 2^63 and 2^63, so bigint needs no margin
{
    switch (integerCodeOf(type)) {
        case IRTypeCode::Int16:
            low = std::nextafter(-32769.0, 0.0);
            high = std::nextafter(32768.0, 0.0);
            break;
        case IRTypeCode::Int32:
            low = std::nextafter(-2147483649.0, 0.0);
            high = std::nextafter(2147483648.0, 0.0);
            break;
        default:
            low = -9223372036854775808.0;
            high = 9223372036854774784.0;
            break;
    }
}
//---------------------------------------------------------------------------
/// Calls body(handle, native) with the IR integer handle type and native
/// integer type of an integer type's width, both as std::type_identity
template <typename Body>
IRValue byIntegerWidth(TypeWord type, Body body)
// smallint 16, integer 32, everything else 64 bits
{
    switch (integerCodeOf(type)) {
        case IRTypeCode::Int16: return body(std::type_identity<IRInt16>{}, std::type_identity<int16_t>{});
        case IRTypeCode::Int32: return body(std::type_identity<IRInt32>{}, std::type_identity<int32_t>{});
        default: return body(std::type_identity<IRInt64>{}, std::type_identity<int64_t>{});
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
constinit const IntegerComparison integerComparisonObject;
constinit const NumberDoubleComparison numberDoubleComparisonObject;
constinit const IntegerWideningCast integerWideningCastObject{};
constinit const IntegerNarrowingCast integerNarrowingCastObject{};
constinit const DoubleToIntegerCast doubleToIntegerCastObject{};
constinit const NumberToDoubleCast numberToDoubleCastObject{};
constinit const IntegerArithmetic integerAddObject{IntegerArithmetic::Kind::Add};
constinit const IntegerArithmetic integerSubObject{IntegerArithmetic::Kind::Sub};
constinit const IntegerArithmetic integerMulObject{IntegerArithmetic::Kind::Mul};
constinit const IntegerArithmetic integerDivObject{IntegerArithmetic::Kind::Div};
constinit const IntegerArithmetic integerRemObject{IntegerArithmetic::Kind::Rem};
constinit const IntegerNegation integerAbsObject{true};
constinit const IntegerNegation integerNegObject{false};
constinit const IntegerMaskingUnary integerBitNotObject{IntegerMaskingUnary::Kind::BitNot};
constinit const IntegerMaskingUnary integerSignObject{IntegerMaskingUnary::Kind::Sign};
constinit const IntegerMaskingUnary integerIdentityObject{IntegerMaskingUnary::Kind::Identity};
constinit const IntegerBitwise integerBitAndObject{IntegerBitwise::Kind::And};
constinit const IntegerBitwise integerBitOrObject{IntegerBitwise::Kind::Or};
constinit const IntegerBitwise integerBitXorObject{IntegerBitwise::Kind::Xor};
constinit const IntegerBitwise integerShiftLeftObject{IntegerBitwise::Kind::ShiftLeft};
constinit const IntegerBitwise integerShiftRightObject{IntegerBitwise::Kind::ShiftRight};
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor* IntegerTypeLogic::ioFunction(bool output) const
// The runtime's functions
{
    return output ? this->output : input;
}
//---------------------------------------------------------------------------
int32_t IntegerTypeLogic::compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const
// Exact against numbers, through the double logic against doubles
{
    return compareNumberConstants(a, b);
}
//---------------------------------------------------------------------------
int32_t IntegerTypeLogic::coerceConstant(Value& value, TypeWord target, int32_t rounding) const
// Into bigint first; the narrower types check their range afterwards
{
    if (typeword::isArray(value.type)) return 0;
    bool toBigInt = isTypeId(target, SqlTypeId::BigInt);
    if (toBigInt && doubleMergesNumbers(value, 0)) return 0;
    int32_t code = 1;
    if (!isTypeId(value.type, SqlTypeId::BigInt)) {
        code = coerceToScaledInt64(value, toBigInt ? target : typeword::make(SqlTypeId::BigInt), rounding, 0);
        if (code < 1 || code > 3) return code;
    }
    int64_t wide = value.getInt64();
    if (toBigInt) {
        value.type = target;
        return code;
    }
    bool small = isTypeId(target, SqlTypeId::SmallInt);
    int64_t low = small ? std::numeric_limits<int16_t>::min() : std::numeric_limits<int32_t>::min();
    int64_t high = small ? std::numeric_limits<int16_t>::max() : std::numeric_limits<int32_t>::max();
    if (wide < low) return outOfRangeCode(false, rounding);
    if (wide > high) return outOfRangeCode(true, rounding);
    value = small ? Value::makeInt16(target, static_cast<int16_t>(wide)) : Value::makeInt32(target, static_cast<int32_t>(wide));
    return code;
}
//---------------------------------------------------------------------------
IRTypeCode integerCodeOf(TypeWord type)
// smallint 16, integer 32, everything else 64 bits
{
    switch (static_cast<SqlTypeId>(typeword::id(type))) {
        case SqlTypeId::SmallInt: return IRTypeCode::Int16;
        case SqlTypeId::Integer: return IRTypeCode::Int32;
        default: return IRTypeCode::Int64;
    }
}
//---------------------------------------------------------------------------
/// The arithmetic of two payloads of one integer handle type
template <typename Int, typename Native>
IRValue integerArithmeticOfWidth(IntegerArithmetic::Kind kind, IRValue left, IRValue right, uint32_t mode)
// Checked operations and traps in Strict mode; wrapping ones with safe divisors otherwise
{
    using Kind = IntegerArithmetic::Kind;
    CodeGen& codegen = *left.codegen;
    Int a(&codegen, left.id), b(&codegen, right.id);
    bool strict = mode == emitmode::Strict;
    switch (kind) {
        case Kind::Add: return strict ? a.checkedAdd(b) : a + b;
        case Kind::Sub: return strict ? a.checkedSub(b) : a - b;
        case Kind::Mul: return strict ? a.checkedMul(b) : a * b;
        case Kind::Div:
        case Kind::Rem: break;
    }
    IRBool minusOne = b == Native(-1);
    if (strict) {
        codegen.branchToDiv0(b == Native(0));
        if (kind == Kind::Div) codegen.branchToOverflow((a == std::numeric_limits<Native>::min()).andIfPresent(minusOne));
    }
    // -1 divides by negation, which wraps at the minimum; the remainder is
    // then 0. Outside Strict mode a zero divisor counts as -1.
    IRBool negates = strict ? minusOne : (b == Native(0)).orIfPresent(minusOne);
    Int divisor(&codegen, negates.select(Int(codegen, Native(1)).id, b.id));
    if (kind == Kind::Rem) return a % divisor;
    return Int(&codegen, negates.select((Int(codegen, Native(0)) - a).id, (a / divisor).id));
}
//---------------------------------------------------------------------------
IRInt64 int64Of(CodeGen& codegen, uint32_t value)
// Sign extension; a 64-bit value as it is
{
    return IRInt64(&codegen, irvalue::convertInteger(IRValue(&codegen, value), true, IRTypeCode::Int64));
}
//---------------------------------------------------------------------------
IRValue integerOfWidth(IRInt64 value, TypeWord type)
// Truncation; a 64-bit type as it is
{
    return IRValue(value.codegen, irvalue::convertInteger(value, true, integerCodeOf(type)));
}
//---------------------------------------------------------------------------
IRBool exceedsPrecision(IRInt64 value, TypeWord type)
// |value| >= 10^p; 19 digits and more are not checked. One unsigned
// comparison: exactly the values within the precision land in
// [0, 2 (10^p - 1)] when 10^p - 1 is added with wrapping
{
    uint32_t precision = typeword::modifier1(type);
    if (!precision || precision > 18) return IRBool();
    int64_t largest = pow10Int64(precision) - 1;
    return IRUInt64(value + largest) > 2 * static_cast<uint64_t>(largest);
}
//---------------------------------------------------------------------------
IRDouble doubleOfNumber(CodeGen& codegen, uint32_t value, TypeWord type)
// "sitofp", then a numeric is divided by 10^scale where that rounds once; a
// bignumeric and a larger numeric through the runtime
{
    if (isTypeId(type, SqlTypeId::BigNumeric)) return IRDouble(&codegen, emitRuntimeCall(codegen, BigNumericRuntime::Descriptors::toDouble, {value, IRUInt32(codegen, scaleOfType(type)).id}).id);
    IRDouble result = IRDouble::fromInt(IRValue(&codegen, value));
    uint32_t scale = isTypeId(type, SqlTypeId::Numeric) ? scaleOfType(type) : 0;
    if (!scale) return result;
    // Up to 2^53 both operands of the division are exact and it rounds once;
    // a larger value takes the run-time conversion, which rounds once as well
    IRInt64 number(&codegen, value);
    IRBool exact = IRUInt64(number + (int64_t(1) << 53)) <= (uint64_t(1) << 54);
    uint32_t divideBlock = codegen.createBlock("then"), convertBlock = codegen.createBlock("else"), contBlock = codegen.createBlock("cont");
    codegen.conditionalBranch(exact, divideBlock, convertBlock);
    codegen.setInsertBlock(divideBlock);
    IRDouble quotient = result / IRDouble(codegen, pow10Double(scale));
    uint32_t divideEnd = codegen.currentBlock();
    codegen.branch(contBlock);
    codegen.setInsertBlock(convertBlock);
    IRValue wide = IRData128::build(IRUInt64(number), IRUInt64(number >> 63));
    IRValue converted = emitRuntimeCall(codegen, BigNumericRuntime::Descriptors::toDouble, {wide.id, IRUInt32(codegen, scale).id});
    uint32_t convertEnd = codegen.currentBlock();
    codegen.branch(contBlock);
    codegen.setInsertBlock(contBlock);
    return IRDouble(&codegen, codegen.phi2(divideEnd, quotient.id, convertEnd, converted.id));
}
//---------------------------------------------------------------------------
IRBool IntegerComparison::equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const
// On 64 bits
{
    return int64Of(*l.codegen, l.value) == int64Of(*r.codegen, r.value);
}
//---------------------------------------------------------------------------
IRBool IntegerComparison::lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const
// Signed, on 64 bits
{
    return int64Of(*l.codegen, l.value) < int64Of(*r.codegen, r.value);
}
//---------------------------------------------------------------------------
IRBool IntegerComparison::lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const
// Signed, on 64 bits
{
    return int64Of(*l.codegen, l.value) <= int64Of(*r.codegen, r.value);
}
//---------------------------------------------------------------------------
IRInt32 IntegerComparison::compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const
// (r < l) - (l < r)
{
    IRInt64 left = int64Of(*l.codegen, l.value), right = int64Of(*r.codegen, r.value);
    return threeWay(right < left, left < right);
}
//---------------------------------------------------------------------------
IRBool NumberDoubleComparison::equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const
// Ordered: NaN equals no number
{
    DoubleOperands operands = doubleOperands(l, r);
    return operands.left == operands.right;
}
//---------------------------------------------------------------------------
IRBool NumberDoubleComparison::lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const
// A number is below NaN, NaN below nothing
{
    DoubleOperands operands = doubleOperands(l, r);
    return operands.doubleOnLeft ? operands.left < operands.right : operands.left.lessOrUnordered(operands.right);
}
//---------------------------------------------------------------------------
IRBool NumberDoubleComparison::lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const
// A number is below NaN, NaN below nothing
{
    DoubleOperands operands = doubleOperands(l, r);
    return operands.doubleOnLeft ? operands.left <= operands.right : operands.left.lessOrEqualOrUnordered(operands.right);
}
//---------------------------------------------------------------------------
IRInt32 NumberDoubleComparison::compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const
// NaN compares above the number
{
    DoubleOperands operands = doubleOperands(l, r);
    IRDouble left = operands.left, right = operands.right;
    if (operands.doubleOnLeft) return threeWay(right.lessOrUnordered(left), left < right);
    return threeWay(right < left, left.lessOrUnordered(right));
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> arithmeticEstimate(const BinaryFunction& function, uint32_t operation, const std::shared_ptr<ColumnEstimate>& left, const std::shared_ptr<ColumnEstimate>& right)
// The sum, difference or product of the distributions
{
    std::shared_ptr<ColumnEstimate> result;
    switch (operation) {
        case operation::Add:
        case operation::Sum: result = estimateSum(left, right); break;
        case operation::Sub: result = estimateDifference(left, right); break;
        case operation::Mul: result = estimateProduct(left, right); break;
        default: break;
    }
    return result ? result : function.BinaryFunction::buildEstimate(left, right);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> IntegerArithmetic::buildEstimate(const std::shared_ptr<ColumnEstimate>& left, const std::shared_ptr<ColumnEstimate>& right) const
// From the distributions for add, sub and mul; a remainder by a constant is bounded
{
    uint32_t operations[] = {operation::Add, operation::Sub, operation::Mul, operation::Div, operation::Rem};
    uint32_t op = operations[static_cast<uint8_t>(kind)];
    if (op == operation::Rem)
        if (auto bounded = estimateIntegerRemainder(left, right)) return bounded;
    return arithmeticEstimate(*this, op, left, right);
}
//---------------------------------------------------------------------------
IRValue IntegerArithmetic::emitRaw(IRValue left, IRValue right, TypeWord resultType, uint32_t mode) const
// By the width of the type
{
    switch (static_cast<SqlTypeId>(typeword::id(resultType))) {
        case SqlTypeId::SmallInt: return integerArithmeticOfWidth<IRInt16, int16_t>(kind, left, right, mode);
        case SqlTypeId::Integer: return integerArithmeticOfWidth<IRInt32, int32_t>(kind, left, right, mode);
        default: return integerArithmeticOfWidth<IRInt64, int64_t>(kind, left, right, mode);
    }
}
//---------------------------------------------------------------------------
double IntegerNegation::distinctCount(double argumentDistinct) const
// abs folds the negative values onto the positive ones
{
    return absolute ? std::max(argumentDistinct / 2, 1.0) : argumentDistinct;
}
//---------------------------------------------------------------------------
IRValue IntegerNegation::emitRaw(IRValue argument, TypeWord resultType, uint32_t mode) const
// 0 - x, checked in Strict mode; abs selects it for negative values
{
    return byIntegerWidth(resultType, [&](auto handle, auto native) -> IRValue {
        using Int = typename decltype(handle)::type;
        using Native = typename decltype(native)::type;
        CodeGen& codegen = *argument.codegen;
        Int x(&codegen, argument.id), zero(codegen, Native(0));
        Int negated = mode == emitmode::Strict ? zero.checkedSub(x) : zero - x;
        if (!absolute) return negated;
        return Int(&codegen, (x < Native(0)).select(negated.id, x.id));
    });
}
//---------------------------------------------------------------------------
double IntegerMaskingUnary::distinctCount(double argumentDistinct) const
// sign has at most three results, but the estimate keeps the larger count
{
    return kind == Kind::Sign ? std::max(argumentDistinct, 3.0) : argumentDistinct;
}
//---------------------------------------------------------------------------
IRValue IntegerMaskingUnary::emitRaw(IRValue argument, TypeWord resultType, uint32_t /*mode*/) const
// Inline in the operand's width
{
    if (kind == Kind::Identity) return argument;
    return byIntegerWidth(resultType, [&](auto handle, auto native) -> IRValue {
        using Int = typename decltype(handle)::type;
        using Native = typename decltype(native)::type;
        CodeGen& codegen = *argument.codegen;
        Int x(&codegen, argument.id);
        if (kind == Kind::BitNot) return ~x;
        Int positive(&codegen, (x > Native(0)).select(Int(codegen, Native(1)).id, Int(codegen, Native(0)).id));
        return Int(&codegen, (x < Native(0)).select(Int(codegen, Native(-1)).id, positive.id));
    });
}
//---------------------------------------------------------------------------
IRValue IntegerBitwise::emitRaw(IRValue left, IRValue right, TypeWord resultType, uint32_t /*mode*/) const
// The IR's bitwise instructions in the operands' width
{
    return byIntegerWidth(resultType, [&](auto handle, auto /*native*/) -> IRValue {
        using Int = typename decltype(handle)::type;
        CodeGen& codegen = *left.codegen;
        Int a(&codegen, left.id), b(&codegen, right.id);
        switch (kind) {
            case Kind::And: return a & b;
            case Kind::Or: return a | b;
            case Kind::Xor: return a ^ b;
            case Kind::ShiftLeft: return a << b;
            case Kind::ShiftRight: break;
        }
        return a >> b;
    });
}
//---------------------------------------------------------------------------
IRValue IntegerWideningCast::convert(IRValue from, TypeWord /*source*/, TypeWord to) const
// Sign extension
{
    return IRValue(from.codegen, irvalue::convertInteger(from, true, integerCodeOf(to)));
}
//---------------------------------------------------------------------------
IRValue IntegerNarrowingCast::convertChecked(IRValue from, TypeWord source, TypeWord to, IRBool& failure) const
// Fails when the truncated value does not extend back to the source
{
    CodeGen& codegen = *from.codegen;
    uint32_t narrow = irvalue::convertInteger(from, true, integerCodeOf(to));
    uint32_t back = irvalue::convertInteger(IRValue(&codegen, narrow), true, integerCodeOf(source));
    failure = IRBool(&codegen, codegen.getProgram().createCmpNe(back, from.id));
    return IRValue(&codegen, narrow);
}
//---------------------------------------------------------------------------
IRValue DoubleToIntegerCast::convert(IRValue from, TypeWord /*source*/, TypeWord to, IRBool* failure) const
// The range check, then truncation toward zero
{
    CodeGen& codegen = *from.codegen;
    double low, high;
    integerBounds(to, low, high);
    IRDouble value(&codegen, from.id);
    if (failure)
        *failure = value.outOfRange(low, high);
    else
        value.checkRange(low, high);
    return IRValue(&codegen, codegen.getProgram().createFPToSI(from.id, integerCodeOf(to)));
}
//---------------------------------------------------------------------------
IRValue DoubleToIntegerCast::convertChecked(IRValue from, TypeWord /*source*/, TypeWord to, IRBool& failure) const
// Fails when the truncated value does not convert back to the double (fractions, NaN, range)
{
    CodeGen& codegen = *from.codegen;
    uint32_t truncated = codegen.getProgram().createFPToSI(from.id, integerCodeOf(to));
    failure = !(IRDouble::fromInt(IRValue(&codegen, truncated)) == IRDouble(&codegen, from.id));
    return IRValue(&codegen, truncated);
}
//---------------------------------------------------------------------------
IRValue NumberToDoubleCast::convertChecked(IRValue from, TypeWord source, TypeWord /*to*/, IRBool& /*failure*/) const
// The number as a double
{
    return doubleOfNumber(*from.codegen, from.id, source);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
