#include "rts/runtime/types/BigNumericRuntime.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "cts/ir/IRType.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/BigNumericInline.hpp"
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
static constexpr const char bigNumericRuntimeSource[] = "rts/runtime/types/BigNumericRuntime";
//---------------------------------------------------------------------------
using namespace numbertext;
//---------------------------------------------------------------------------
/// The largest shift count
constexpr unsigned maxShift = 38;
/// 10^0 ... 10^38
constexpr std::array<int128, maxShift + 1> powersOfTen128 = [] {
    std::array<int128, maxShift + 1> powers{};
    powers[0] = 1;
    for (unsigned index = 1; index <= maxShift; ++index) powers[index] = powers[index - 1] * 10;
    return powers;
}();
/// 10^0 ... 10^38 as the nearest doubles
constexpr std::array<double, maxShift + 1> doublePowersOfTen = [] {
    std::array<double, maxShift + 1> powers{};
    for (unsigned index = 0; index <= maxShift; ++index) powers[index] = static_cast<double>(powersOfTen128[index]);
    return powers;
}();
/// The smallest value
constexpr int128 minValue = static_cast<int128>(uint128(1) << 127);
//---------------------------------------------------------------------------
/// Does the value fit 64 bits?
inline bool fitsInt64(int128 value)
// Compare with the limits
{
    return value >= std::numeric_limits<int64_t>::min() && value <= std::numeric_limits<int64_t>::max();
}
//---------------------------------------------------------------------------
/// -1, 0 or 1
template <typename T>
inline int32_t order(T left, T right)
// Two comparisons, no subtraction
{
    return (left > right) - (left < right);
}
//---------------------------------------------------------------------------
/// -a modulo 2^128
inline int128 negateWrapping(int128 value)
// In unsigned arithmetic, where wrapping is defined
{
    return static_cast<int128>(uint128(0) - static_cast<uint128>(value));
}
//---------------------------------------------------------------------------
/// a * 10^n; *overflow tells an overflow
inline int128 shiftUpChecked(int128 value, uint32_t shift, uint8_t* overflow)
// The power table covers every valid count. A 64-bit value times at most
// 10^18 stays below 2^126 in magnitude: one multiplication, no overflow
{
    if (shift <= 18 && value == static_cast<int64_t>(value)) {
        *overflow = 0;
        return static_cast<int128>(static_cast<int64_t>(value)) * static_cast<int64_t>(powersOfTen128[shift]);
    }
    return Int128Logic::mulWithOverflow(value, powersOfTen128[shift], overflow);
}
//---------------------------------------------------------------------------
/// Stores a flag byte
inline void setFlag(bool* flag, bool value)
// Null pointers are allowed where the flag is optional
{
    if (flag) *flag = value;
}
//---------------------------------------------------------------------------
/// Order of a against b * 10^n, where an overflowing product lies beyond every a
int32_t compareAgainstShifted(int128 left, int128 right, uint32_t shift)
// The overflow tells the side through the sign of b
{
    uint8_t overflow = 0;
    int128 product = shiftUpChecked(right, shift, &overflow);
    if (overflow) return right < 0 ? 1 : -1;
    return order(left, product);
}
//---------------------------------------------------------------------------
/// Order of a * 10^n against b, where an overflowing product lies beyond every b
int32_t compareShiftedAgainst(int128 left, int128 right, uint32_t shift)
// The overflow tells the side through the sign of a
{
    uint8_t overflow = 0;
    int128 product = shiftUpChecked(left, shift, &overflow);
    if (overflow) return left < 0 ? -1 : 1;
    return order(product, right);
}
//---------------------------------------------------------------------------
/// a * 10^n / b, rounded half away from zero or truncated toward zero; b is not 0
int128 quotient(int128 left, int128 right, uint32_t shift, bool round, uint8_t* overflow)
// Through the 256-bit product
{
    return round ? Int128Logic::mulDivRounded(left, powersOfTen128[shift], right, overflow) : Int128Logic::mulDiv(left, powersOfTen128[shift], right, overflow);
}
//---------------------------------------------------------------------------
/// a * 10^n / b wrapping; a zero divisor gives 0, so that no path faults
int128 dividePlain(int128 left, int128 right, uint32_t shift, bool round)
// The overflow flag is dropped
{
    if (!right) return 0;
    uint8_t overflow = 0;
    return quotient(left, right, shift, round, &overflow);
}
//---------------------------------------------------------------------------
/// a * 10^n / b; a zero divisor raises 22012, a quotient outside 128 bits 22003
int128 divideTrapping(int128 left, int128 right, uint32_t shift, bool round)
// Zero divisor first
{
    if (!right) RuntimeFunctions::throwDiv0();
    uint8_t overflow = 0;
    int128 result = quotient(left, right, shift, round, &overflow);
    if (overflow) RuntimeFunctions::throwOverflow();
    return result;
}
//---------------------------------------------------------------------------
/// i * 10^n / c, the low 64 bits; a zero divisor counts as -1, which negates with wrapping
int64_t divideIntPlain(int64_t left, int64_t right, uint32_t shift, bool round)
// The overflow flag is dropped
{
    uint8_t overflow = 0;
    return static_cast<int64_t>(quotient(left, right ? right : -1, shift, round, &overflow));
}
//---------------------------------------------------------------------------
/// i * 10^n / c; a zero divisor raises 22012, a quotient outside 64 bits 22003
int64_t divideIntTrapping(int64_t left, int64_t right, uint32_t shift, bool round)
// The 128-bit quotient must fit 64 bits
{
    int128 result = divideTrapping(left, right, shift, round);
    if (!fitsInt64(result)) RuntimeFunctions::throwOverflow();
    return static_cast<int64_t>(result);
}
//---------------------------------------------------------------------------
/// a / 10^n, with round half away from zero unless adding the half overflows
int128 shiftDownRounded(int128 value, uint32_t shift, bool round)
// The half is added on the side of the sign
{
    if (round) {
        int128 half = powersOfTen128[shift] / 2, adjusted;
        if (!(value >= 0 ? __builtin_add_overflow(value, half, &adjusted) : __builtin_sub_overflow(value, half, &adjusted))) value = adjusted;
    }
    return Int128Logic::divModPow10(value, shift).quotient;
}
//---------------------------------------------------------------------------
/// |a| in the unsigned range, where that of the smallest value fits
inline uint128 magnitudeOf(int128 value)
// Negation in unsigned arithmetic
{
    return value < 0 ? uint128(0) - static_cast<uint128>(value) : static_cast<uint128>(value);
}
//---------------------------------------------------------------------------
/// a / 10^m + b / 10^n, or a / 10^m - b / 10^n, exact and then truncated toward
/// zero (m, n at most 38); a result outside 128 bits raises 22003 with trap, else wraps
int128 addShiftedDown(int128 left, int128 right, uint32_t leftShift, uint32_t rightShift, bool subtract, bool trap)
// Each operand splits into whole units and a fraction of its sign. The
// fractions together stay below two units: their whole unit, if any, joins
// the units' sum, and a fraction left over whose sign differs from that sum's
// takes the sum one unit toward zero. Both corrections go to the units of a
// shifted operand, which lie far inside 128 bits, so that only the last sum
// can overflow.
{
    auto [leftUnits, leftFraction] = Int128Logic::divModPow10(left, leftShift);
    auto [rightUnits, rightFraction] = Int128Logic::divModPow10(right, rightShift);
    // Both fractions at the finer scale, each below 10^38 in magnitude
    uint32_t shift = std::max(leftShift, rightShift);
    leftFraction *= powersOfTen128[shift - leftShift];
    rightFraction *= powersOfTen128[shift - rightShift];
    if (subtract) rightFraction = -rightFraction;
    // Their sum as sign and magnitude: below 2 * 10^38, beyond the signed range
    bool negative;
    uint128 fraction;
    if ((leftFraction < 0) == (rightFraction < 0)) {
        negative = leftFraction < 0;
        fraction = magnitudeOf(leftFraction) + magnitudeOf(rightFraction);
    } else {
        int128 sum = leftFraction + rightFraction;
        negative = sum < 0;
        fraction = magnitudeOf(sum);
    }
    uint128 unit = static_cast<uint128>(powersOfTen128[shift]);
    bool carry = fraction >= unit;
    if (carry) fraction -= unit;

    int128& corrected = leftShift ? leftUnits : rightUnits;
    int direction = (leftShift || !subtract) ? 1 : -1;
    auto combine = [&](int128* result) { return subtract ? __builtin_sub_overflow(leftUnits, rightUnits, result) : __builtin_add_overflow(leftUnits, rightUnits, result); };
    if (carry) corrected += negative ? -direction : direction;
    int128 result;
    bool beyond = combine(&result);
    if (fraction) {
        // An overflowing sum has the sign opposite to its wrapped value
        int sign = (result < 0) != beyond ? -1 : (result ? 1 : 0);
        if (sign && (sign < 0) != negative) {
            corrected -= direction * sign;
            beyond = combine(&result);
        }
    }
    if (beyond && trap) RuntimeFunctions::throwOverflow();
    return result;
}
//---------------------------------------------------------------------------
/// Rounds to an integer at the scale: the mode chooses the adjustment of the truncated quotient
enum class DigitRounding { Ceil, Floor, Round, Trunc };
//---------------------------------------------------------------------------
/// Drops the last digits decimal places of the value by the rounding mode;
/// a result beyond 128 bits raises 22003
int128 roundDigits(int128 value, uint32_t digits, DigitRounding rounding)
// Truncated quotient and remainder, one step away from zero where the mode
// asks, then the product with an overflow check. Beyond 10^38 the quotient
// is 0 and every remainder lies below half a step.
{
    if (!digits) return value;
    bool wide = digits > maxShift;
    auto [quotient, remainder] = Int128Logic::divModPow10(value, digits);
    int step = 0;
    switch (rounding) {
        case DigitRounding::Ceil: step = (value > 0 && remainder != 0); break;
        case DigitRounding::Floor: step = -(value < 0 && remainder != 0); break;
        case DigitRounding::Round:
            if (!wide) {
                int128 half = powersOfTen128[digits] / 2;
                step = value >= 0 ? (remainder >= half) : -(-remainder >= half);
            }
            break;
        case DigitRounding::Trunc: break;
    }
    // |quotient| is at most 2^127 / 10, so the step cannot overflow
    quotient += step;
    if (!quotient) return 0;
    if (wide) RuntimeFunctions::throwOverflow();
    uint8_t overflow = 0;
    int128 result = Int128Logic::mulWithOverflow(quotient, powersOfTen128[digits], &overflow);
    if (overflow) RuntimeFunctions::throwOverflow();
    return result;
}
//---------------------------------------------------------------------------
/// Drops the decimal places beyond digits of a value at the scale
int128 roundToDigits(int128 value, int32_t digits, uint32_t scale, DigitRounding rounding)
// Shifts of more than 39 places behave as 39: the value is below half a step
{
    int64_t drop = int64_t(scale) - digits;
    if (drop <= 0) return value;
    return roundDigits(value, static_cast<uint32_t>(std::min<int64_t>(drop, maxShift + 1)), rounding);
}
//---------------------------------------------------------------------------
/// Writes the decimal text of a magnitude with scale fraction digits ending
/// before end; returns the first character
char* formatMagnitudeBackward(char* end, uint128 magnitude, unsigned scale)
// Groups of 18 digits until the rest fits 64 bits
{
    constexpr unsigned groupDigits = 18;
    constexpr uint128 wordLimit = uint128(1) << 64;
    char* writer = end;
    for (; scale && magnitude >= wordLimit; ) {
        unsigned count = std::min(scale, groupDigits);
        auto [quotient, remainder] = Int128Logic::divModPow10Unsigned(magnitude, count);
        writer = formatDecimalBackwardPadded(writer, static_cast<uint64_t>(remainder), count);
        magnitude = quotient;
        scale -= count;
        if (!scale) *--writer = '.';
    }
    while (magnitude >= wordLimit) {
        auto [quotient, remainder] = Int128Logic::divModPow10Unsigned(magnitude, groupDigits);
        writer = formatDecimalBackwardPadded(writer, static_cast<uint64_t>(remainder), groupDigits);
        magnitude = quotient;
    }
    return formatFixedPointBackward(writer, static_cast<uint64_t>(magnitude), scale);
}
//---------------------------------------------------------------------------
/// The outcome of the digit parser
enum class DigitStatus { Ok, NoCharacters, NoDigit, Overflow };
//---------------------------------------------------------------------------
/// Reads a run of decimal digits into 128 bits, sixteen digits per step,
/// and moves cursor behind them; the cursor stays on failure
DigitStatus parseDigits(const char*& cursor, const char* end, uint128& value)
// The 64-bit digit parser reads each step of at most sixteen digits, which cannot overflow it
{
    constexpr ptrdiff_t stepDigits = 16;
    if (cursor == end) return DigitStatus::NoCharacters;
    const char* position = cursor;
    uint128 result = 0;
    while (position < end) {
        const char* stepBegin = position;
        uint64_t digits = parseDecimalInteger(position, position + std::min(end - position, stepDigits), false);
        ptrdiff_t count = position - stepBegin;
        if (!count) break;
        if (__builtin_mul_overflow(result, static_cast<uint128>(powersOfTen128[count]), &result) || __builtin_add_overflow(result, uint128(digits), &result)) return DigitStatus::Overflow;
        if (count < stepDigits) break;
    }
    if (position == cursor) return DigitStatus::NoDigit;
    cursor = position;
    value = result;
    return DigitStatus::Ok;
}
//---------------------------------------------------------------------------
/// The message of a digit parser failure
const char* digitMessage(DigitStatus status)
// One message per failure
{
    switch (status) {
        case DigitStatus::NoCharacters: return noDigitsMessage;
        case DigitStatus::Overflow: return outsideRangeMessage;
        default: return invalidCharactersMessage;
    }
}
//---------------------------------------------------------------------------
/// Reads a number text at the scale into value
const char* parseNumber(const char* begin, const char* end, unsigned scale, int128& value)
// Integer digits, fraction, exponent, then rescaling and the sign
{
    auto [digits, textEnd, negative] = splitNumberSign(begin, end);
    end = textEnd;
    const char* cursor = digits;
    uint128 integer = 0;
    if (auto status = parseDigits(cursor, end, integer); status != DigitStatus::Ok) return digitMessage(status);

    uint128 fraction = 0;
    unsigned fractionDigits = 0;
    uint64_t exponent = 0;
    if (cursor < end && *cursor == '.') {
        ++cursor;
        const char* fractionBegin = cursor;
        parseDigits(cursor, cursor + std::min<ptrdiff_t>(end - cursor, maxShift), fraction);
        fractionDigits = static_cast<unsigned>(cursor - fractionBegin);
        for (; cursor < end && *cursor == '0'; ++cursor) {}
        if (cursor < end && *cursor >= '1' && *cursor <= '9') return lossOfPrecisionMessage;
    }
    if (cursor < end && (*cursor == 'e' || *cursor == 'E')) {
        const char* exponentBegin = ++cursor;
        exponent = parseDecimalInteger(cursor, end, false);
        if (cursor == exponentBegin) {
            DigitStatus status = cursor == end ? DigitStatus::NoCharacters : (*cursor >= '0' && *cursor <= '9') ? DigitStatus::Overflow : DigitStatus::NoDigit;
            return digitMessage(status);
        }
    }
    if (cursor < end) return invalidCharactersMessage;

    // The target number of fraction digits; beyond 2^64 it is out of range anyway
    uint64_t target = scale + std::min<uint64_t>(exponent, std::numeric_limits<uint32_t>::max());
    while (target < fractionDigits && fraction % 10 == 0) {
        fraction /= 10;
        --fractionDigits;
    }
    if (target < fractionDigits) return lossOfPrecisionMessage;
    uint128 magnitude;
    if (__builtin_mul_overflow(integer, static_cast<uint128>(powersOfTen128[fractionDigits]), &magnitude) || __builtin_add_overflow(magnitude, fraction, &magnitude)) return outsideRangeMessage;
    if (target > fractionDigits) {
        uint64_t shift = target - fractionDigits;
        if (shift > maxShift || __builtin_mul_overflow(magnitude, static_cast<uint128>(powersOfTen128[shift]), &magnitude)) return outsideRangeMessage;
    }
    constexpr uint128 signLimit = uint128(1) << 127;
    if (magnitude > signLimit - !negative) return outsideRangeMessage;
    value = static_cast<int128>(negative ? uint128(0) - magnitude : magnitude);
    return nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::fromIntShiftDown(int64_t value, uint32_t shift, bool* flag)
// Truncated quotient, flagging a remainder
{
    auto [quotient, remainder] = Int128Logic::divModPow10(value, shift);
    setFlag(flag, remainder != 0);
    return quotient;
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::fromIntShiftUp(int64_t value, uint32_t shift)
// Wrapping product
{
    return Int128Logic::mul(value, powersOfTen128[shift]);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::fromIntShiftUpTrap(int64_t value, uint32_t shift)
// Checked product
{
    return shiftUpTrap(value, shift);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::fromIntShiftUpOverflow(int64_t value, uint32_t shift, bool* flag)
// Checked product
{
    return shiftUpCheck(value, shift, flag);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::fromDouble(double value, uint32_t shift, bool /*check*/)
// The double's shortest digits, rounded to the scale. A value outside the
// range raises also without check.
{
    bool failed;
    int128 result = fromDoubleCheck(value, shift, &failed);
    if (failed) RuntimeFunctions::throwOverflow();
    return result;
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::fromDoubleCheck(double value, uint32_t shift, bool* flag)
// The range is [-2^127, 2^127); NaN and infinities fail
{
    int128 result = 0;
    *flag = !DoubleRuntime::toDecimal(value, shift, result);
    return result;
}
//---------------------------------------------------------------------------
int64_t BigNumericRuntime::toInt(int128 value, bool trap)
// The low word
{
    if (trap && !fitsInt64(value)) RuntimeFunctions::throwOverflow();
    return static_cast<int64_t>(value);
}
//---------------------------------------------------------------------------
int64_t BigNumericRuntime::toIntCheck(int128 value, bool* flag)
// The low word
{
    *flag = !fitsInt64(value);
    return static_cast<int64_t>(value);
}
//---------------------------------------------------------------------------
int64_t BigNumericRuntime::toIntShiftUp(int128 value, uint32_t shift, bool trap)
// Checked product, then the 64-bit range
{
    bool failed;
    int64_t result = toIntShiftUpCheck(value, shift, &failed);
    if (trap && failed) RuntimeFunctions::throwOverflow();
    return result;
}
//---------------------------------------------------------------------------
int64_t BigNumericRuntime::toIntShiftUpCheck(int128 value, uint32_t shift, bool* flag)
// Checked product, then the 64-bit range
{
    uint8_t overflow = 0;
    int128 product = shiftUpChecked(value, shift, &overflow);
    *flag = overflow || !fitsInt64(product);
    return static_cast<int64_t>(product);
}
//---------------------------------------------------------------------------
int64_t BigNumericRuntime::toIntShiftDown(int128 value, uint32_t shift, bool trap, bool round)
// Divide, then the 64-bit range
{
    int128 quotient = shiftDownRounded(value, shift, round);
    if (trap && !fitsInt64(quotient)) RuntimeFunctions::throwOverflow();
    return static_cast<int64_t>(quotient);
}
//---------------------------------------------------------------------------
int64_t BigNumericRuntime::toIntShiftDownRoundCheck(int128 value, uint32_t shift, bool round, bool* flag)
// Divide, then the 64-bit range
{
    int128 quotient = shiftDownRounded(value, shift, round);
    *flag = !fitsInt64(quotient);
    return static_cast<int64_t>(quotient);
}
//---------------------------------------------------------------------------
int64_t BigNumericRuntime::toIntShiftDownCheck(int128 value, uint32_t shift, bool* flag)
// Truncating division; a remainder fails as well
{
    auto [quotient, remainder] = Int128Logic::divModPow10(value, shift);
    *flag = !fitsInt64(quotient) || remainder != 0;
    return static_cast<int64_t>(quotient);
}
//---------------------------------------------------------------------------
double BigNumericRuntime::toDouble(int128 value, uint32_t shift)
// The double nearest to value / 10^shift: one division of two exact doubles
// where both are exact, else the parse of the decimal text, which rounds once
{
    constexpr int128 exactLimit = int128(1) << 53;
    if (!shift) return int128ToDouble(value);
    if (shift <= 22 && value >= -exactLimit && value <= exactLimit) return static_cast<double>(static_cast<int64_t>(value)) / doublePowersOfTen[shift];
    // Sign, 39 digits and the point fit
    char text[48];
    char* end = text + sizeof(text);
    char* begin = formatMagnitudeBackward(end, value < 0 ? uint128(0) - static_cast<uint128>(value) : static_cast<uint128>(value), shift);
    if (value < 0) *--begin = '-';
    double result = 0;
    std::from_chars(begin, end, result);
    return result;
}
//---------------------------------------------------------------------------
bool BigNumericRuntime::exceedsPrecision(int128 value, int64_t precision)
// 38 digits are bounded by the 128 bits only, as arithmetic results are
{
    return precision > 0 && precision < maxShift && (value <= -powersOfTen128[precision] || value >= powersOfTen128[precision]);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::shiftUp(int128 value, uint32_t shift)
// Wrapping product
{
    return Int128Logic::mul(value, powersOfTen128[shift]);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::shiftUpTrap(int128 value, uint32_t shift)
// Checked product
{
    uint8_t overflow = 0;
    int128 result = shiftUpChecked(value, shift, &overflow);
    if (overflow) RuntimeFunctions::throwOverflow();
    return result;
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::shiftUpCheck(int128 value, uint32_t shift, bool* flag)
// Checked product
{
    uint8_t overflow = 0;
    int128 result = shiftUpChecked(value, shift, &overflow);
    *flag = overflow;
    return result;
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::shiftDown(int128 value, uint32_t shift)
// Truncating division
{
    return Int128Logic::divModPow10(value, shift).quotient;
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::shiftDownCheck(int128 value, uint32_t shift, bool* flag)
// Truncating division, flagging a remainder
{
    auto [quotient, remainder] = Int128Logic::divModPow10(value, shift);
    *flag = remainder != 0;
    return quotient;
}
//---------------------------------------------------------------------------
int32_t BigNumericRuntime::compare(int128 left, int128 right)
// Signed order
{
    return order(left, right);
}
//---------------------------------------------------------------------------
int32_t BigNumericRuntime::compareShiftUp(int128 left, int128 right, uint32_t shift)
// The right side is scaled
{
    return compareAgainstShifted(left, right, shift);
}
//---------------------------------------------------------------------------
int32_t BigNumericRuntime::compareShiftDown(int128 left, int128 right, uint32_t shift)
// The left side is scaled
{
    return compareShiftedAgainst(left, right, shift);
}
//---------------------------------------------------------------------------
int32_t BigNumericRuntime::compareInt(int128 left, int64_t right)
// Signed order after sign extension
{
    return order<int128>(left, right);
}
//---------------------------------------------------------------------------
int32_t BigNumericRuntime::compareIntShiftUp(int128 left, int64_t right, uint32_t shift)
// The right side is scaled
{
    return compareAgainstShifted(left, right, shift);
}
//---------------------------------------------------------------------------
int32_t BigNumericRuntime::compareIntShiftDown(int128 left, int64_t right, uint32_t shift)
// The left side is scaled
{
    return compareShiftedAgainst(left, right, shift);
}
//---------------------------------------------------------------------------
int32_t BigNumericRuntime::compareDouble(int128 left, double right, uint32_t shift)
// Compared as doubles; NaN sorts last
{
    if (std::isnan(right)) return -1;
    double value = toDouble(left, shift);
    if (value == right) return 0;
    return right > value ? -1 : 1;
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::add(int128 left, int128 right)
// Unsigned arithmetic wraps
{
    return static_cast<int128>(static_cast<uint128>(left) + static_cast<uint128>(right));
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::addTrap(int128 left, int128 right)
// Checked sum
{
    int128 result;
    if (__builtin_add_overflow(left, right, &result)) RuntimeFunctions::throwOverflow();
    return result;
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::sub(int128 left, int128 right)
// Unsigned arithmetic wraps
{
    return static_cast<int128>(static_cast<uint128>(left) - static_cast<uint128>(right));
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::subTrap(int128 left, int128 right)
// Checked difference
{
    int128 result;
    if (__builtin_sub_overflow(left, right, &result)) RuntimeFunctions::throwOverflow();
    return result;
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::addShiftDown(int128 left, int128 right, uint32_t leftShift, uint32_t rightShift)
// Exact sum, wrapping
{
    return addShiftedDown(left, right, leftShift, rightShift, false, false);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::addShiftDownTrap(int128 left, int128 right, uint32_t leftShift, uint32_t rightShift)
// Exact sum, checked
{
    return addShiftedDown(left, right, leftShift, rightShift, false, true);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::subShiftDown(int128 left, int128 right, uint32_t leftShift, uint32_t rightShift)
// Exact difference, wrapping
{
    return addShiftedDown(left, right, leftShift, rightShift, true, false);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::subShiftDownTrap(int128 left, int128 right, uint32_t leftShift, uint32_t rightShift)
// Exact difference, checked
{
    return addShiftedDown(left, right, leftShift, rightShift, true, true);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::mul(int128 left, int128 right)
// The low half of the product
{
    return Int128Logic::mul(left, right);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::mulTrap(int128 left, int128 right)
// Checked product
{
    uint8_t overflow = 0;
    int128 result = Int128Logic::mulWithOverflow(left, right, &overflow);
    if (overflow) RuntimeFunctions::throwOverflow();
    return result;
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::mulShift(int128 left, int128 right, uint32_t shift)
// 256-bit product, then the shift
{
    uint8_t overflow = 0;
    return Int128Logic::mulShift10(left, right, shift, &overflow);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::mulShiftTrap(int128 left, int128 right, uint32_t shift)
// 256-bit product, then the shift
{
    uint8_t overflow = 0;
    int128 result = Int128Logic::mulShift10(left, right, shift, &overflow);
    if (overflow) RuntimeFunctions::throwOverflow();
    return result;
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::div(int128 left, int128 right, uint32_t shift)
// Truncated
{
    return dividePlain(left, right, shift, false);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::divTrap(int128 left, int128 right, uint32_t shift)
// Truncated
{
    return divideTrapping(left, right, shift, false);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::divRound(int128 left, int128 right, uint32_t shift)
// Rounded
{
    return dividePlain(left, right, shift, true);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::divRoundTrap(int128 left, int128 right, uint32_t shift)
// Rounded
{
    return divideTrapping(left, right, shift, true);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::rem(int128 left, int128 right)
// Divisors 0 and -1 leave no remainder and must not fault
{
    if (right == 0 || right == -1) return 0;
    return left % right;
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::remTrap(int128 left, int128 right)
// Zero divisor raises
{
    if (!right) RuntimeFunctions::throwDiv0();
    return rem(left, right);
}
//---------------------------------------------------------------------------
int64_t BigNumericRuntime::divInt(int64_t left, int64_t right, uint32_t shift)
// Truncated
{
    return divideIntPlain(left, right, shift, false);
}
//---------------------------------------------------------------------------
int64_t BigNumericRuntime::divIntTrap(int64_t left, int64_t right, uint32_t shift)
// Truncated
{
    return divideIntTrapping(left, right, shift, false);
}
//---------------------------------------------------------------------------
int64_t BigNumericRuntime::divIntRound(int64_t left, int64_t right, uint32_t shift)
// Rounded
{
    return divideIntPlain(left, right, shift, true);
}
//---------------------------------------------------------------------------
int64_t BigNumericRuntime::divIntRoundTrap(int64_t left, int64_t right, uint32_t shift)
// Rounded
{
    return divideIntTrapping(left, right, shift, true);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::abs(int128 value)
// Wrapping negation of negative values
{
    return value < 0 ? negateWrapping(value) : value;
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::absTrap(int128 value)
// The smallest value has no absolute value
{
    return value < 0 ? negTrap(value) : value;
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::neg(int128 value)
// Wrapping negation
{
    return negateWrapping(value);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::negTrap(int128 value)
// The smallest value has no negation
{
    if (value == minValue) RuntimeFunctions::throwOverflow();
    return -value;
}
//---------------------------------------------------------------------------
int32_t BigNumericRuntime::sign(int128 value)
// Order against zero
{
    return order<int128>(value, 0);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::ceil(int128 value, uint32_t scale)
// Up when a positive value has a fraction
{
    return roundDigits(value, scale, DigitRounding::Ceil);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::floor(int128 value, uint32_t scale)
// Down when a negative value has a fraction
{
    return roundDigits(value, scale, DigitRounding::Floor);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::round(int128 value, uint32_t scale)
// Halves away from zero
{
    return roundDigits(value, scale, DigitRounding::Round);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::trunc(int128 value, uint32_t scale)
// Toward zero
{
    return roundDigits(value, scale, DigitRounding::Trunc);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::round2(int128 value, int32_t digits, uint32_t scale)
// Halves away from zero
{
    return roundToDigits(value, digits, scale, DigitRounding::Round);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::trunc2(int128 value, int32_t digits, uint32_t scale)
// Toward zero
{
    return roundToDigits(value, digits, scale, DigitRounding::Trunc);
}
//---------------------------------------------------------------------------
void BigNumericRuntime::output(OutputTarget* target, TypeWord type, int128 value)
// The magnitude is taken unsigned, so the smallest value works
{
    unsigned scale = typeword::isArray(type) ? 0 : typeword::modifier2(type);
    // Sign, 39 digits, point and a leading zero, or the fraction digits of the largest scale
    char buffer[2 * maxShift + 8];
    char* end = buffer + sizeof(buffer);
    uint128 magnitude = static_cast<uint128>(value < 0 ? negateWrapping(value) : value);
    char* begin = formatMagnitudeBackward(end, magnitude, scale);
    if (value < 0) *--begin = '-';
    target->prepare(end - begin);
    target->write(begin, end - begin);
}
//---------------------------------------------------------------------------
int128 BigNumericRuntime::input(RuntimeString text, TypeWord type, bool* error)
// Parses, releases the text, then reports; with a flag every failure is flagged
{
    if (error) *error = false;
    unsigned scale = typeword::isArray(type) ? 0 : typeword::modifier2(type);
    int128 result = 0;
    const char* data = text.data();
    const char* message = parseNumber(data, data + text.length(), scale, result);
    RuntimeString::releaseTemporary(text);
    // A value of more digits than the precision is not of the type; 38 digits
    // are bounded by the 128 bits only, as arithmetic results are
    unsigned precision = typeword::isArray(type) ? 0 : typeword::modifier1(type);
    bool beyond = !message && exceedsPrecision(result, precision);
    if (!message && !beyond) return result;
    if (error) {
        *error = true;
        return 0;
    }
    if (beyond) throw RuntimeException(sqlstate::NumericValueOutOfRange, sourceMessage(bigNumericRuntimeSource, "numeric field overflow"));
    throw RuntimeException(sqlstate::InvalidTextRepresentation, message);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::fromIntShiftDown = RuntimeFunctionDescriptor::describe("fromIntShiftDown", &BigNumericRuntime::fromIntShiftDown, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::fromIntShiftUp = RuntimeFunctionDescriptor::describe("fromIntShiftUp", &BigNumericRuntime::fromIntShiftUp, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::fromIntShiftUpTrap = RuntimeFunctionDescriptor::describe("fromIntShiftUpTrap", &BigNumericRuntime::fromIntShiftUpTrap, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::fromIntShiftUpOverflow = RuntimeFunctionDescriptor::describe("fromIntShiftUpOverflow", &BigNumericRuntime::fromIntShiftUpOverflow, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::fromDouble = RuntimeFunctionDescriptor::describe("fromDouble", &BigNumericRuntime::fromDouble, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::fromDoubleCheck = RuntimeFunctionDescriptor::describe("fromDoubleCheck", &BigNumericRuntime::fromDoubleCheck, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::toInt = RuntimeFunctionDescriptor::describe("toInt", &BigNumericRuntime::toInt, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::toIntCheck = RuntimeFunctionDescriptor::describe("toIntCheck", &BigNumericRuntime::toIntCheck, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::toIntShiftUp = RuntimeFunctionDescriptor::describe("toIntShiftUp", &BigNumericRuntime::toIntShiftUp, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::toIntShiftUpCheck = RuntimeFunctionDescriptor::describe("toIntShiftUpCheck", &BigNumericRuntime::toIntShiftUpCheck, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::toIntShiftDown = RuntimeFunctionDescriptor::describe("toIntShiftDown", &BigNumericRuntime::toIntShiftDown, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::toIntShiftDownRoundCheck = RuntimeFunctionDescriptor::describe("toIntShiftDownRoundCheck", &BigNumericRuntime::toIntShiftDownRoundCheck, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::toIntShiftDownCheck = RuntimeFunctionDescriptor::describe("toIntShiftDownCheck", &BigNumericRuntime::toIntShiftDownCheck, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::toDouble = RuntimeFunctionDescriptor::describe("toDouble", &BigNumericRuntime::toDouble, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::exceedsPrecision = RuntimeFunctionDescriptor::describe("exceedsPrecision", &BigNumericRuntime::exceedsPrecision, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::shiftUp = RuntimeFunctionDescriptor::describe("shiftUp", &BigNumericRuntime::shiftUp, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::shiftUpTrap = RuntimeFunctionDescriptor::describe("shiftUpTrap", &BigNumericRuntime::shiftUpTrap, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::shiftUpCheck = RuntimeFunctionDescriptor::describe("shiftUpCheck", &BigNumericRuntime::shiftUpCheck, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::shiftDown = RuntimeFunctionDescriptor::describe("shiftDown", &BigNumericRuntime::shiftDown, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::shiftDownCheck = RuntimeFunctionDescriptor::describe("shiftDownCheck", &BigNumericRuntime::shiftDownCheck, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::compare = RuntimeFunctionDescriptor::describe("compare", &BigNumericRuntime::compare, RuntimeFunctionDescriptor::ReadOnly);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::compareShiftUp = RuntimeFunctionDescriptor::describe("compareShiftUp", &BigNumericRuntime::compareShiftUp, RuntimeFunctionDescriptor::ReadOnly);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::compareShiftDown = RuntimeFunctionDescriptor::describe("compareShiftDown", &BigNumericRuntime::compareShiftDown, RuntimeFunctionDescriptor::ReadOnly);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::compareInt = RuntimeFunctionDescriptor::describe("compareInt", &BigNumericRuntime::compareInt, RuntimeFunctionDescriptor::ReadOnly);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::compareIntShiftUp = RuntimeFunctionDescriptor::describe("compareIntShiftUp", &BigNumericRuntime::compareIntShiftUp, RuntimeFunctionDescriptor::ReadOnly);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::compareIntShiftDown = RuntimeFunctionDescriptor::describe("compareIntShiftDown", &BigNumericRuntime::compareIntShiftDown, RuntimeFunctionDescriptor::ReadOnly);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::compareDouble = RuntimeFunctionDescriptor::describe("compareDouble", &BigNumericRuntime::compareDouble, RuntimeFunctionDescriptor::ReadOnly);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::add = RuntimeFunctionDescriptor::describe("add", &BigNumericRuntime::add, RuntimeFunctionDescriptor::InlineCheap, &inlineBigNumericAdd);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::addTrap = RuntimeFunctionDescriptor::describe("addTrap", &BigNumericRuntime::addTrap, RuntimeFunctionDescriptor::InlineCheap, &inlineBigNumericAddTrap);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::sub = RuntimeFunctionDescriptor::describe("sub", &BigNumericRuntime::sub, RuntimeFunctionDescriptor::InlineCheap, &inlineBigNumericSub);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::subTrap = RuntimeFunctionDescriptor::describe("subTrap", &BigNumericRuntime::subTrap, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::addShiftDown = RuntimeFunctionDescriptor::describe("addShiftDown", &BigNumericRuntime::addShiftDown, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::addShiftDownTrap = RuntimeFunctionDescriptor::describe("addShiftDownTrap", &BigNumericRuntime::addShiftDownTrap, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::subShiftDown = RuntimeFunctionDescriptor::describe("subShiftDown", &BigNumericRuntime::subShiftDown, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::subShiftDownTrap = RuntimeFunctionDescriptor::describe("subShiftDownTrap", &BigNumericRuntime::subShiftDownTrap, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::mul = RuntimeFunctionDescriptor::describe("mul", &BigNumericRuntime::mul, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::mulTrap = RuntimeFunctionDescriptor::describe("mulTrap", &BigNumericRuntime::mulTrap, RuntimeFunctionDescriptor::InlineCheap, &inlineBigNumericMulTrap);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::mulShift = RuntimeFunctionDescriptor::describe("mulShift", &BigNumericRuntime::mulShift, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::mulShiftTrap = RuntimeFunctionDescriptor::describe("mulShiftTrap", &BigNumericRuntime::mulShiftTrap, RuntimeFunctionDescriptor::InlineCheap, &inlineBigNumericMulShiftTrap);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::div = RuntimeFunctionDescriptor::describe("div", &BigNumericRuntime::div, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::divTrap = RuntimeFunctionDescriptor::describe("divTrap", &BigNumericRuntime::divTrap, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::divRound = RuntimeFunctionDescriptor::describe("divRound", &BigNumericRuntime::divRound, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::divRoundTrap = RuntimeFunctionDescriptor::describe("divRoundTrap", &BigNumericRuntime::divRoundTrap, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::rem = RuntimeFunctionDescriptor::describe("rem", &BigNumericRuntime::rem, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::remTrap = RuntimeFunctionDescriptor::describe("remTrap", &BigNumericRuntime::remTrap, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::divInt = RuntimeFunctionDescriptor::describe("divInt", &BigNumericRuntime::divInt, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::divIntTrap = RuntimeFunctionDescriptor::describe("divIntTrap", &BigNumericRuntime::divIntTrap, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::divIntRound = RuntimeFunctionDescriptor::describe("divIntRound", &BigNumericRuntime::divIntRound, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::divIntRoundTrap = RuntimeFunctionDescriptor::describe("divIntRoundTrap", &BigNumericRuntime::divIntRoundTrap, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::abs = RuntimeFunctionDescriptor::describe("abs", &BigNumericRuntime::abs, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::absTrap = RuntimeFunctionDescriptor::describe("absTrap", &BigNumericRuntime::absTrap, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::neg = RuntimeFunctionDescriptor::describe("neg", &BigNumericRuntime::neg, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::negTrap = RuntimeFunctionDescriptor::describe("negTrap", &BigNumericRuntime::negTrap, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::sign = RuntimeFunctionDescriptor::describe("sign", &BigNumericRuntime::sign, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::ceil = RuntimeFunctionDescriptor::describe("ceil", &BigNumericRuntime::ceil, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::floor = RuntimeFunctionDescriptor::describe("floor", &BigNumericRuntime::floor, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::round = RuntimeFunctionDescriptor::describe("round", &BigNumericRuntime::round, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::trunc = RuntimeFunctionDescriptor::describe("trunc", &BigNumericRuntime::trunc, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::round2 = RuntimeFunctionDescriptor::describe("round2", &BigNumericRuntime::round2, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::trunc2 = RuntimeFunctionDescriptor::describe("trunc2", &BigNumericRuntime::trunc2, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &BigNumericRuntime::output, 0);
const RuntimeFunctionDescriptor BigNumericRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &BigNumericRuntime::input, 0);
const RuntimeFunctionDescriptor Int128Logic::Descriptors::mulShift10 = RuntimeFunctionDescriptor::describe("mulShift10", &Int128Logic::mulShift10, 0);
const RuntimeFunctionDescriptor Int128Logic::Descriptors::mulWithOverflow = RuntimeFunctionDescriptor::describe("mulWithOverflow", &Int128Logic::mulWithOverflow, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
