#include "cts/codegen/types/DecimalConstants.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include <cmath>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The largest double below 2^63
constexpr double largestDoubleBelow2To63 = 9223372036854774784.0;
/// -2^63
constexpr double minusTwoTo63 = -9223372036854775808.0;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool decimalOfConstant(const Value& value, DecimalConstant& out)
// By the type id; integers have scale 0
{
    if (typeword::isArray(value.type)) return false;
    switch (static_cast<SqlTypeId>(typeword::id(value.type))) {
        case SqlTypeId::SmallInt: out = {value.getInt16(), 0}; return true;
        case SqlTypeId::Integer: out = {value.getInt32(), 0}; return true;
        case SqlTypeId::BigInt: out = {value.getInt64(), 0}; return true;
        case SqlTypeId::Numeric: out = {value.getInt64(), scaleOfType(value.type)}; return true;
        case SqlTypeId::BigNumeric: out = {value.getInt128(), scaleOfType(value.type)}; return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
int64_t pow10Int64(uint32_t n)
// From the shared reciprocal table
{
    return static_cast<int64_t>(Int128Logic::pow10Table64[n].power);
}
//---------------------------------------------------------------------------
int128 pow10Int128(uint32_t n)
// From the shared reciprocal table
{
    const Pow10Reciprocal128& row = Int128Logic::pow10Table128[n];
    return static_cast<int128>((static_cast<uint128>(row.powerHigh) << 64) | row.powerLow);
}
//---------------------------------------------------------------------------
double pow10Double(uint32_t n)
// The rounded 128-bit power, or pow beyond it
{
    return n <= 38 ? int128ToDouble(pow10Int128(n)) : std::pow(10.0, n);
}
//---------------------------------------------------------------------------
bool raiseByPow10(int128 value, uint32_t n, int128& out)
// Beyond 10^38 only 0 fits
{
    if (n > 38) {
        out = 0;
        return value == 0;
    }
    uint8_t overflow = 0;
    out = Int128Logic::mulWithOverflow(value, pow10Int128(n), &overflow);
    return !overflow;
}
//---------------------------------------------------------------------------
int32_t compareDecimals(const DecimalConstant& a, const DecimalConstant& b)
// The operand of the smaller scale is raised; one that overflows lies beyond the other by its sign
{
    int128 left = a.value, right = b.value;
    if (a.scale < b.scale && !raiseByPow10(a.value, b.scale - a.scale, left)) return a.value < 0 ? -1 : 1;
    if (b.scale < a.scale && !raiseByPow10(b.value, a.scale - b.scale, right)) return b.value < 0 ? 1 : -1;
    return (left > right) - (left < right);
}
//---------------------------------------------------------------------------
int32_t compareNumberConstants(const Value& a, const Value& b)
// A double literal decides through the double logic, swapped and negated
{
    DecimalConstant left, right;
    if (!decimalOfConstant(a, left)) return -2;
    if (decimalOfConstant(b, right)) return compareDecimals(left, right);
    if (isTypeId(b.type, SqlTypeId::Double)) {
        int32_t swapped = logicForType(b.type).compareConstants(b, a, nullptr);
        return swapped == -2 ? -2 : -swapped;
    }
    return -2;
}
//---------------------------------------------------------------------------
int32_t outOfRangeCode(bool above, int32_t rounding)
// Rounding down above the range or up below it
{
    return (above ? rounding == 1 : rounding == 2) ? 4 : 5;
}
//---------------------------------------------------------------------------
bool doubleMergesNumbers(const Value& value, uint32_t scale)
// The scaled magnitude against the exact integers of a double
{
    if (!isTypeId(value.type, SqlTypeId::Double) || value.isNull) return false;
    double magnitude = std::fabs(value.getDouble());
    if (!std::isfinite(magnitude)) return false;
    return magnitude * std::pow(10.0, static_cast<double>(scale)) >= (scale ? 4503599627370496.0 : 9007199254740992.0);
}
//---------------------------------------------------------------------------
int32_t coerceToScaledInt64(Value& value, TypeWord target, int32_t rounding, uint32_t scale)
// Exact numbers are raised or divided; doubles scaled and truncated
{
    DecimalConstant source;
    if (decimalOfConstant(value, source)) {
        int128 candidate;
        int32_t sign = 0;
        if (source.scale <= scale) {
            if (!raiseByPow10(source.value, scale - source.scale, candidate)) return outOfRangeCode(source.value > 0, rounding);
        } else {
            Int128Logic::DivModResult division = Int128Logic::divModPow10(source.value, source.scale - scale);
            candidate = division.quotient;
            // The truncated quotient lies above a negative literal and below a positive one
            if (division.remainder != 0) sign = source.value < 0 ? 1 : -1;
        }
        if (candidate > std::numeric_limits<int64_t>::max() || candidate < std::numeric_limits<int64_t>::min()) return outOfRangeCode(candidate > 0, rounding);
        return storeRoundedInt64(value, target, rounding, static_cast<int64_t>(candidate), sign);
    }
    if (!isTypeId(value.type, SqlTypeId::Double)) return 0;
    // The digits the double's text shows, as a cast of it reads them
    double number = value.getDouble();
    int128 truncated = 0;
    int32_t dropped = 0;
    if (std::isnan(number) || !DoubleRuntime::toDecimal(number, scale, truncated, &dropped) || truncated > std::numeric_limits<int64_t>::max()) return outOfRangeCode(!(number < 0), rounding);
    if (truncated < std::numeric_limits<int64_t>::min()) return outOfRangeCode(false, rounding);
    return storeRoundedInt64(value, target, rounding, static_cast<int64_t>(truncated), -dropped);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
