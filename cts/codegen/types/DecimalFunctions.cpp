#include "cts/codegen/types/DecimalFunctions.hpp"
#include "cts/codegen/types/DecimalConstants.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/NumberOperations.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
#include "rts/runtime/types/NumericRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <algorithm>
#include <array>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using BigDescriptors = BigNumericRuntime::Descriptors;
//---------------------------------------------------------------------------
/// The most digits of a numeric, and of any decimal
constexpr uint32_t numericDigits = 19, decimalDigits = 38;
//---------------------------------------------------------------------------
/// Is it a bignumeric type?
bool isBig(TypeWord type)
// By the id
{
    return isTypeId(type, SqlTypeId::BigNumeric);
}
//---------------------------------------------------------------------------
/// A decimal type word of a precision and scale; bignumeric from 20 digits or when asked
TypeWord decimalType(uint32_t precision, uint32_t scale, bool big, bool nullable)
// Numeric below 20 digits
{
    return typeword::make(big || precision > numericDigits ? SqlTypeId::BigNumeric : SqlTypeId::Numeric, precision, static_cast<uint16_t>(scale), nullable);
}
//---------------------------------------------------------------------------
/// The type with one more digit for the carry of a rounding (9.99 to 10.00),
/// where the payload's width leaves room: a carry past it traps
TypeWord withCarryDigit(TypeWord type)
// Numeric stays numeric, bignumeric stays bignumeric
{
    uint32_t precision = typeword::modifier1(type), cap = isBig(type) ? decimalDigits : numericDigits;
    if (precision >= cap) return type;
    return decimalType(precision + 1, scaleOfType(type), isBig(type), typeword::isNullable(type));
}
//---------------------------------------------------------------------------
/// A shift count or scale argument of a run-time function
uint32_t shiftCount(CodeGen& codegen, uint32_t n)
// An unsigned 32-bit constant
{
    return IRUInt32(codegen, n).id;
}
//---------------------------------------------------------------------------
/// A numeric payload sign-extended to 128 bits; a bignumeric payload as it is
IRValue widened(const SQLValue& value)
// The high half is the sign
{
    if (isBig(value.type)) return IRValue(value.codegen, value.value);
    IRInt64 v(value.codegen, value.value);
    return IRData128::build(IRUInt64(v), IRUInt64(v >> 63));
}
//---------------------------------------------------------------------------
/// The call of the trapping variant in Strict mode, of the plain one otherwise
IRValue callTrapping(CodeGen& codegen, bool trap, const RuntimeFunctionDescriptor& trapping, const RuntimeFunctionDescriptor& plain, std::initializer_list<uint32_t> arguments)
// One call
{
    return emitRuntimeCall(codegen, trap ? trapping : plain, arguments);
}
//---------------------------------------------------------------------------
/// A decimal value widened to 128 bits and raised to a scale at least its
/// own (overflow traps when asked)
IRValue alignedWide(const SQLValue& value, uint32_t scale, bool trap)
// Numerics are widened by the shifting conversion
{
    CodeGen& codegen = *value.codegen;
    uint32_t own = scaleOfType(value.type);
    if (own < scale && !isBig(value.type)) return callTrapping(codegen, trap, BigDescriptors::fromIntShiftUpTrap, BigDescriptors::fromIntShiftUp, {value.value, shiftCount(codegen, scale - own)});
    IRValue wide = widened(value);
    if (own < scale) return callTrapping(codegen, trap, BigDescriptors::shiftUpTrap, BigDescriptors::shiftUp, {wide.id, shiftCount(codegen, scale - own)});
    return wide;
}
//---------------------------------------------------------------------------
/// A numeric value raised to a higher scale in 64 bits: overflow traps when asked, else wraps
IRInt64 raisedNumeric(const SQLValue& value, uint32_t scale, bool trap)
// A multiplication by the power of ten
{
    IRInt64 v(value.codegen, value.value);
    uint32_t own = scaleOfType(value.type);
    if (own >= scale) return v;
    IRInt64 power(*value.codegen, pow10Int64(scale - own));
    return trap ? v.checkedMul(power) : v * power;
}
//---------------------------------------------------------------------------
/// Can a numeric of the type leave 64 bits when raised by 10^k?
bool raiseMayOverflow(TypeWord type, uint32_t k)
// By its digits
{
    return typeword::modifier1(type) + k > 18;
}
//---------------------------------------------------------------------------
/// A 64-bit quotient moved one unit away from zero where twice the remainder reaches the divisor
IRInt64 roundedAwayFromZero(IRInt64 quotient, IRInt64 dividend, IRInt64 divisor)
// Magnitudes compared unsigned: that of the smallest divisor is 2^63, twice a smaller remainder fits
{
    CodeGen& codegen = *quotient.codegen;
    IRInt64 remainder = dividend - quotient * divisor;
    auto magnitude = [&](IRInt64 v) {
        IRInt64 sign = v >> 63;
        return IRUInt64(&codegen, ((v ^ sign) - sign).id);
    };
    IRUInt64 twice = magnitude(remainder) + magnitude(remainder);
    IRBool up = twice >= magnitude(divisor);
    IRInt64 step = ((remainder ^ divisor) >> 63) | 1, zero(codegen, 0);
    return quotient + IRInt64(&codegen, up.select(step.id, zero.id));
}
//---------------------------------------------------------------------------
/// The quotient of the division at the scale of the division's result type,
/// rounded half away from zero or truncated toward zero
IRValue decimalQuotient(const SQLValue& l, const SQLValue& r, TypeWord divType, bool round, bool trap, uint32_t mode)
// The dividend raised by the scales, inline where 64 bits hold it
{
    CodeGen& codegen = *l.codegen;
    int32_t raise = static_cast<int32_t>(scaleOfType(divType) + scaleOfType(r.type)) - static_cast<int32_t>(scaleOfType(l.type));
    if (isBig(divType)) {
        IRValue a = widened(l), b = widened(r);
        if (raise < 0) {
            // The divisor is raised instead of the dividend
            b = callTrapping(codegen, trap, BigDescriptors::shiftUpTrap, BigDescriptors::shiftUp, {b.id, shiftCount(codegen, static_cast<uint32_t>(-raise))});
            raise = 0;
        }
        if (round) return callTrapping(codegen, trap, BigDescriptors::divRoundTrap, BigDescriptors::divRound, {a.id, b.id, shiftCount(codegen, static_cast<uint32_t>(raise))});
        return callTrapping(codegen, trap, BigDescriptors::divTrap, BigDescriptors::div, {a.id, b.id, shiftCount(codegen, static_cast<uint32_t>(raise))});
    }
    if (raiseMayOverflow(l.type, static_cast<uint32_t>(raise))) {
        IRUInt32 shift(codegen, static_cast<uint32_t>(raise));
        if (round) return callTrapping(codegen, trap, BigDescriptors::divIntRoundTrap, BigDescriptors::divIntRound, {l.value, r.value, shift.id});
        return callTrapping(codegen, trap, BigDescriptors::divIntTrap, BigDescriptors::divInt, {l.value, r.value, shift.id});
    }
    IRInt64 dividend = IRInt64(&codegen, l.value) * pow10Int64(static_cast<uint32_t>(raise)), divisor(&codegen, r.value);
    IRInt64 quotient(&codegen, integerDivObject.emitRaw(dividend, divisor, typeword::make(SqlTypeId::BigInt), mode).id);
    return round ? roundedAwayFromZero(quotient, dividend, divisor) : quotient;
}
//---------------------------------------------------------------------------
/// The remainder at the larger of the operands' scales, the operand of the smaller one raised to it
IRValue decimalRemainder(const SQLValue& l, const SQLValue& r, TypeWord resultType, bool trap, uint32_t mode)
// Inline in 64 bits where the raised operand fits, else in 128 bits
{
    CodeGen& codegen = *l.codegen;
    uint32_t leftScale = scaleOfType(l.type), rightScale = scaleOfType(r.type), common = std::max(leftScale, rightScale);
    bool wide = isBig(l.type) || raiseMayOverflow(l.type, common - leftScale) || raiseMayOverflow(r.type, common - rightScale);
    if (!wide) return integerRemObject.emitRaw(raisedNumeric(l, common, false), raisedNumeric(r, common, false), typeword::make(SqlTypeId::BigInt), mode);
    IRValue remainder = callTrapping(codegen, trap, BigDescriptors::remTrap, BigDescriptors::rem, {alignedWide(l, common, trap).id, alignedWide(r, common, trap).id});
    uint32_t scale = scaleOfType(resultType);
    if (scale < common) remainder = emitRuntimeCall(codegen, BigDescriptors::shiftDown, {remainder.id, shiftCount(codegen, common - scale)});
    if (isBig(resultType)) return remainder;
    // Smaller than the numeric divisor, so the low half holds it
    return IRInt64(IRData128(&codegen, remainder.id).extract(0));
}
//---------------------------------------------------------------------------
constinit const DecimalBinary decimalAdd{DecimalBinary::Kind::Add};
constinit const DecimalBinary decimalSub{DecimalBinary::Kind::Sub};
constinit const DecimalBinary decimalSum{DecimalBinary::Kind::Sum};
constinit const DecimalBinary decimalMul{DecimalBinary::Kind::Mul};
constinit const DecimalBinary decimalDiv{DecimalBinary::Kind::Div};
constinit const DecimalBinary decimalIDiv{DecimalBinary::Kind::IDiv};
constinit const DecimalBinary decimalRem{DecimalBinary::Kind::Rem};
constinit const DecimalBinary decimalRound2{DecimalBinary::Kind::Round2};
constinit const DecimalBinary decimalTrunc2{DecimalBinary::Kind::Trunc2};
constinit const DecimalNegation decimalAbs{true};
constinit const DecimalNegation decimalNeg{false};
constinit const DecimalValueUnary decimalSign{DecimalValueUnary::Kind::Sign};
constinit const DecimalValueUnary decimalCeil{DecimalValueUnary::Kind::Ceil};
constinit const DecimalValueUnary decimalFloor{DecimalValueUnary::Kind::Floor};
constinit const DecimalValueUnary decimalRound{DecimalValueUnary::Kind::Round};
constinit const DecimalValueUnary decimalTrunc{DecimalValueUnary::Kind::Trunc};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TypeWord decimalResultType(DecimalBinary::Kind kind, TypeWord left, TypeWord right)
// Digits before and after the point by the operation, capped at 38 digits
{
    using Kind = DecimalBinary::Kind;
    int32_t p1 = static_cast<int32_t>(typeword::modifier1(left)), s1 = static_cast<int32_t>(scaleOfType(left));
    int32_t p2 = static_cast<int32_t>(typeword::modifier1(right)), s2 = static_cast<int32_t>(scaleOfType(right));
    bool big = isBig(left) || isBig(right), nullable = typeword::isNullable(left) || typeword::isNullable(right);
    constexpr int32_t cap = decimalDigits;
    int32_t precision = p1, scale = s1;
    switch (kind) {
        case Kind::Add:
        case Kind::Sub:
        case Kind::Sum: {
            int32_t integral = std::max(p1 - s1, p2 - s2);
            scale = std::max(s1, s2);
            precision = integral + scale;
            if (precision > cap) {
                scale = std::max(0, scale - (precision - cap));
                precision = cap;
            }
            // The carry digit of add and sub only where the cap leaves room: it never
            // costs fractional digits, a carry past 128 bits traps instead
            if (kind != Kind::Sum && precision < cap) ++precision;
            break;
        }
        case Kind::Mul: {
            precision = p1 + p2;
            scale = s1 + s2;
            int32_t integral = precision - scale;
            if (integral > 32) {
                precision = cap;
                scale = std::min(scale, 6);
            } else {
                scale = std::min(scale, cap - integral);
            }
            break;
        }
        case Kind::Div:
        case Kind::IDiv: {
            int32_t integral = p1 - s1 + s2, fraction = std::max(p2 + s1 + 1, 6);
            if (integral > 32) {
                precision = cap;
                scale = 6;
            } else {
                scale = std::min(cap - integral, fraction);
                precision = integral + scale;
            }
            // A quotient of 19 digits may exceed 64 bits (from 9.3e18): it is held in 128
            if (kind == Kind::Div && precision == static_cast<int32_t>(numericDigits)) big = true;
            if (kind == Kind::IDiv) {
                precision = std::max(precision - scale, 1);
                scale = 0;
            }
            break;
        }
        case Kind::Rem: {
            scale = std::max(s1, s2);
            precision = std::min(p1 - s1, p2 - s2) + scale;
            if (!big) return decimalType(static_cast<uint32_t>(std::min<int32_t>(numericDigits, precision)), static_cast<uint32_t>(scale), false, nullable);
            if (precision > cap) {
                scale = std::max(0, scale - (precision - cap));
                precision = cap;
            }
            break;
        }
        case Kind::Round2: return withCarryDigit(typeword::withNullable(left, nullable));
        case Kind::Trunc2: return typeword::withNullable(left, nullable);
    }
    return decimalType(static_cast<uint32_t>(precision), static_cast<uint32_t>(scale), big, nullable);
}
//---------------------------------------------------------------------------
TypeWord DecimalBinary::resultType(TypeWord left, TypeWord right) const
// By the operation's rule
{
    return decimalResultType(kind, left, right);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> DecimalBinary::buildEstimate(const std::shared_ptr<ColumnEstimate>& left, const std::shared_ptr<ColumnEstimate>& right) const
// From the distributions for add, sum, sub and mul
{
    uint32_t operations[] = {operation::Add, operation::Sub, operation::Sum, operation::Mul};
    if (kind > Kind::Mul) return BinaryFunction::buildEstimate(left, right);
    return arithmeticEstimate(*this, operations[static_cast<uint8_t>(kind)], left, right);
}
//---------------------------------------------------------------------------
SQLValue DecimalBinary::emitRaw(const SQLValue& left, const SQLValue& right, TypeWord resultType, uint32_t mode) const
// Inline on 64 bits, by the bignumeric runtime on 128
{
    CodeGen& codegen = *left.codegen;
    bool trap = mode == emitmode::Strict, big = isBig(resultType);
    uint32_t scale = scaleOfType(resultType);
    IRValue result;
    switch (kind) {
        case Kind::Add:
        case Kind::Sub:
        case Kind::Sum: {
            bool subtract = kind == Kind::Sub;
            uint32_t leftScale = scaleOfType(left.type), rightScale = scaleOfType(right.type);
            if (big && (leftScale > scale || rightScale > scale)) {
                // The 38-digit cap lowered the scale below an operand's: the
                // exact result is truncated, not the operands one by one
                uint32_t leftShift = leftScale > scale ? leftScale - scale : 0, rightShift = rightScale > scale ? rightScale - scale : 0;
                IRValue a = alignedWide(left, scale + leftShift, trap), b = alignedWide(right, scale + rightShift, trap);
                std::initializer_list<uint32_t> arguments = {a.id, b.id, shiftCount(codegen, leftShift), shiftCount(codegen, rightShift)};
                result = subtract ? callTrapping(codegen, trap, BigDescriptors::subShiftDownTrap, BigDescriptors::subShiftDown, arguments) : callTrapping(codegen, trap, BigDescriptors::addShiftDownTrap, BigDescriptors::addShiftDown, arguments);
            } else if (big) {
                IRValue a = alignedWide(left, scale, trap), b = alignedWide(right, scale, trap);
                result = subtract ? callTrapping(codegen, trap, BigDescriptors::subTrap, BigDescriptors::sub, {a.id, b.id}) : callTrapping(codegen, trap, BigDescriptors::addTrap, BigDescriptors::add, {a.id, b.id});
            } else {
                IRInt64 a = raisedNumeric(left, scale, trap), b = raisedNumeric(right, scale, trap);
                result = subtract ? (trap ? a.checkedSub(b) : a - b) : (trap ? a.checkedAdd(b) : a + b);
            }
            break;
        }
        case Kind::Mul: {
            if (!big) {
                IRInt64 a(&codegen, left.value), b(&codegen, right.value);
                result = trap ? a.checkedMul(b) : a * b;
                break;
            }
            uint32_t productScale = scaleOfType(left.type) + scaleOfType(right.type);
            IRValue a = widened(left), b = widened(right);
            if (productScale == scale)
                result = callTrapping(codegen, trap, BigDescriptors::mulTrap, BigDescriptors::mul, {a.id, b.id});
            else
                result = callTrapping(codegen, trap, BigDescriptors::mulShiftTrap, BigDescriptors::mulShift, {a.id, b.id, shiftCount(codegen, productScale - scale)});
            break;
        }
        case Kind::Div:
        case Kind::IDiv: {
            TypeWord divType = decimalResultType(Kind::Div, left.type, right.type);
            // div() truncates the exact quotient; a rounded one could reach the next integer
            result = decimalQuotient(left, right, divType, kind == Kind::Div, trap, mode);
            uint32_t divScale = scaleOfType(divType);
            if (kind == Kind::IDiv && isBig(divType) && !big) {
                // The integral part of a 128-bit quotient into the 64-bit result, truncated
                IRBool truncate(codegen, false);
                result = emitRuntimeCall(codegen, BigDescriptors::toIntShiftDown, {result.id, shiftCount(codegen, divScale), IRBool(codegen, true).id, truncate.id});
            } else if (kind == Kind::IDiv && divScale) {
                if (isBig(divType))
                    result = emitRuntimeCall(codegen, BigDescriptors::shiftDown, {result.id, shiftCount(codegen, divScale)});
                else
                    result = IRInt64(&codegen, result.id) / pow10Int64(divScale);
            }
            break;
        }
        case Kind::Rem: result = decimalRemainder(left, right, resultType, trap, mode); break;
        case Kind::Round2:
        case Kind::Trunc2: {
            bool rounding = kind == Kind::Round2;
            const RuntimeFunctionDescriptor& function = big ? (rounding ? BigDescriptors::round2 : BigDescriptors::trunc2) : (rounding ? NumericRuntime::Descriptors::round2 : NumericRuntime::Descriptors::trunc2);
            result = emitRuntimeCall(codegen, function, {left.value, right.value, shiftCount(codegen, scaleOfType(left.type))});
            break;
        }
    }
    return SQLValue{&codegen, result.id, SQLValue::noValue, resultType, 0};
}
//---------------------------------------------------------------------------
SQLValue emitDecimalQuotient(const SQLValue& left, const SQLValue& right, TypeWord resultType)
// The rounded quotient of "div", at the given type's scale
{
    TypeWord type = typeword::withNullable(resultType, typeword::isNullable(left.type) || typeword::isNullable(right.type));
    return emitStrictBinary(left, right, type, [type](const SQLValue& l, const SQLValue& r) {
        IRValue quotient = decimalQuotient(l, r, type, true, true, emitmode::Strict);
        return SQLValue{l.codegen, quotient.id, SQLValue::noValue, type, 0};
    });
}//---------------------------------------------------------------------------
double DecimalNegation::distinctCount(double argumentDistinct) const
// abs folds the negative values onto the positive ones
{
    return absolute ? std::max(argumentDistinct * 0.5, 1.0) : argumentDistinct;
}
//---------------------------------------------------------------------------
IRValue DecimalNegation::emitRaw(IRValue argument, TypeWord resultType, uint32_t mode) const
// Inline for numeric, by the runtime for bignumeric
{
    CodeGen& codegen = *argument.codegen;
    bool trap = mode == emitmode::Strict;
    if (isBig(resultType)) {
        if (absolute) return callTrapping(codegen, trap, BigDescriptors::absTrap, BigDescriptors::abs, {argument.id});
        return callTrapping(codegen, trap, BigDescriptors::negTrap, BigDescriptors::neg, {argument.id});
    }
    IRInt64 v(&codegen, argument.id), zero(codegen, 0);
    IRInt64 negated = trap ? zero.checkedSub(v) : -v;
    if (!absolute) return negated;
    return IRInt64(&codegen, (v < 0).select(negated.id, v.id));
}
//---------------------------------------------------------------------------
TypeWord DecimalValueUnary::resultType(TypeWord argument) const
// The sign of a bignumeric is an integer; rounding a fraction up may carry into a new digit
{
    if (kind == Kind::Sign && isBig(argument)) return typeword::make(SqlTypeId::Integer, 0, 0, typeword::isNullable(argument));
    bool carries = kind == Kind::Ceil || kind == Kind::Floor || kind == Kind::Round;
    return carries && scaleOfType(argument) ? withCarryDigit(argument) : argument;
}
//---------------------------------------------------------------------------
double DecimalValueUnary::distinctCount(double argumentDistinct) const
// sign has at most three results, but the estimate keeps the larger count
{
    return kind == Kind::Sign ? std::max(argumentDistinct, 3.0) : argumentDistinct;
}
//---------------------------------------------------------------------------
SQLValue DecimalValueUnary::emitRaw(const SQLValue& argument, TypeWord resultType, uint32_t /*mode*/) const
// The roundings by the runtimes; the sign of a numeric inline
{
    CodeGen& codegen = *argument.codegen;
    uint32_t scale = scaleOfType(argument.type);
    bool big = isBig(argument.type);
    IRValue result;
    if (kind == Kind::Sign && big) {
        result = emitRuntimeCall(codegen, BigDescriptors::sign, {argument.value});
    } else if (kind == Kind::Sign) {
        IRInt64 v(&codegen, argument.value);
        if (scale > 18) {
            // One unit at this scale lies beyond 64 bits: only 0 has a sign that fits
            codegen.branchToOverflow(v != 0);
            result = IRInt64(codegen, 0);
        } else {
            IRInt64 one(codegen, pow10Int64(scale)), minusOne(codegen, -pow10Int64(scale)), zero(codegen, 0);
            result = IRInt64(&codegen, (v < 0).select(minusOne.id, (v > 0).select(one.id, zero.id)));
        }
    } else {
        const RuntimeFunctionDescriptor* function = nullptr;
        switch (kind) {
            case Kind::Ceil: function = big ? &BigDescriptors::ceil : &NumericRuntime::Descriptors::ceil; break;
            case Kind::Floor: function = big ? &BigDescriptors::floor : &NumericRuntime::Descriptors::floor; break;
            case Kind::Round: function = big ? &BigDescriptors::round : &NumericRuntime::Descriptors::round; break;
            case Kind::Trunc:
            case Kind::Sign: function = big ? &BigDescriptors::trunc : &NumericRuntime::Descriptors::trunc; break;
        }
        result = emitRuntimeCall(codegen, *function, {argument.value, shiftCount(codegen, scale)});
    }
    return SQLValue{&codegen, result.id, SQLValue::noValue, resultType, 0};
}
//---------------------------------------------------------------------------
const FunctionEntry decimalFunctionEntries[7] = {
    {operation::Abs, &decimalAbs},
    {operation::Ceil, &decimalCeil},
    {operation::Floor, &decimalFloor},
    {operation::Neg, &decimalNeg},
    {operation::Round, &decimalRound},
    {operation::Sign, &decimalSign},
    {operation::Trunc, &decimalTrunc}};
//---------------------------------------------------------------------------
/// The binary functions of a decimal type with itself
constexpr std::array<BinaryFunctionEntry, 9> decimalBinaryEntries(SqlTypeId type)
// round2 and trunc2 take an integer number of digits
{
    return {{{&decimalAdd, operation::Add, 0, tableId(type)},
        {&decimalDiv, operation::Div, 0, tableId(type)},
        {&decimalIDiv, operation::IDiv, 0, tableId(type)},
        {&decimalMul, operation::Mul, 0, tableId(type)},
        {&decimalRem, operation::Rem, 0, tableId(type)},
        {&decimalRound2, operation::Round2, 0, tableId(SqlTypeId::Integer)},
        {&decimalSub, operation::Sub, 0, tableId(type)},
        {&decimalSum, operation::Sum, 0, tableId(type)},
        {&decimalTrunc2, operation::Trunc2, 0, tableId(SqlTypeId::Integer)}}};
}
//---------------------------------------------------------------------------
constinit const std::array<BinaryFunctionEntry, 9> numericBinaryEntries = decimalBinaryEntries(SqlTypeId::Numeric);
constinit const std::array<BinaryFunctionEntry, 9> bigNumericBinaryEntries = decimalBinaryEntries(SqlTypeId::BigNumeric);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
