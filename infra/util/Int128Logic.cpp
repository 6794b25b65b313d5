#include "infra/util/Int128Logic.hpp"
#include <bit>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The smallest signed 128-bit value, -2^127
constexpr int128 int128Min = static_cast<int128>(static_cast<uint128>(1) << 127);
//---------------------------------------------------------------------------
constexpr uint64_t low64(uint128 value)
// The low word
{
    return static_cast<uint64_t>(value);
}
//---------------------------------------------------------------------------
constexpr uint64_t high64(uint128 value)
// The high word
{
    return static_cast<uint64_t>(value >> 64);
}
//---------------------------------------------------------------------------
constexpr uint128 makeUint128(uint64_t high, uint64_t low)
// Joins two words
{
    return (static_cast<uint128>(high) << 64) | low;
}
//---------------------------------------------------------------------------
constexpr unsigned bitWidth(uint128 value)
// The number of bits up to the highest set bit
{
    return high64(value) ? 128 - std::countl_zero(high64(value)) : 64 - std::countl_zero(low64(value));
}
//---------------------------------------------------------------------------
constexpr uint128 magnitude(int128 value)
// The absolute value; -2^127 gives 2^127
{
    return value < 0 ? 0 - static_cast<uint128>(value) : static_cast<uint128>(value);
}
//---------------------------------------------------------------------------
constexpr int128 applySign(uint128 magnitude, bool negative)
// The magnitude negated when negative, modulo 2^128
{
    return static_cast<int128>(negative ? 0 - magnitude : magnitude);
}
//---------------------------------------------------------------------------
constexpr bool fitsInt64(int128 value)
// Whether the value fits in a signed 64-bit integer
{
    return value == static_cast<int64_t>(value);
}
//---------------------------------------------------------------------------
/// An unsigned integer of W 64-bit words, least significant first
template <unsigned W>
struct Wide {
    /// The words
    uint64_t words[W] = {};

    /// The value of a 128-bit integer
    static constexpr Wide of(uint128 value) {
        Wide result;
        result.words[0] = low64(value);
        result.words[1] = high64(value);
        return result;
    }
    /// The low 128 bits
    constexpr uint128 low128() const { return makeUint128(words[1], words[0]); }
    /// Whether the value is below 2^(64 * count)
    constexpr bool fitsWords(unsigned count) const {
        for (unsigned index = count; index < W; ++index)
            if (words[index]) return false;
        return true;
    }
    /// The number of bits up to the highest set bit
    constexpr unsigned bitWidth() const {
        for (unsigned index = W; index > 0; --index)
            if (words[index - 1]) return index * 64 - std::countl_zero(words[index - 1]);
        return 0;
    }
    /// Whether bit index is set
    constexpr bool bit(unsigned index) const { return (words[index / 64] >> (index % 64)) & 1; }
    /// Sets bit index
    constexpr void setBit(unsigned index) { words[index / 64] |= static_cast<uint64_t>(1) << (index % 64); }
    /// Sets the lowest bit
    constexpr Wide& operator|=(uint64_t value) {
        words[0] |= value;
        return *this;
    }
    /// The value shifted right
    constexpr Wide operator>>(unsigned shift) const {
        Wide result;
        unsigned wordShift = shift / 64, bitShift = shift % 64;
        for (unsigned index = 0; index + wordShift < W; ++index) {
            uint64_t word = words[index + wordShift] >> bitShift;
            if (bitShift && index + wordShift + 1 < W) word |= words[index + wordShift + 1] << (64 - bitShift);
            result.words[index] = word;
        }
        return result;
    }
    /// The value shifted left, modulo 2^(64 * W)
    constexpr Wide operator<<(unsigned shift) const {
        Wide result;
        unsigned wordShift = shift / 64, bitShift = shift % 64;
        for (unsigned index = wordShift; index < W; ++index) {
            uint64_t word = words[index - wordShift] << bitShift;
            if (bitShift && index > wordShift) word |= words[index - wordShift - 1] >> (64 - bitShift);
            result.words[index] = word;
        }
        return result;
    }
    /// Comparison
    constexpr bool operator<(const Wide& other) const {
        for (unsigned index = W; index > 0; --index)
            if (words[index - 1] != other.words[index - 1]) return words[index - 1] < other.words[index - 1];
        return false;
    }
    /// Subtraction modulo 2^(64 * W)
    constexpr Wide& operator-=(const Wide& other) {
        uint64_t borrow = 0;
        for (unsigned index = 0; index < W; ++index) {
            uint64_t a = words[index], b = other.words[index];
            uint64_t difference = a - b - borrow;
            borrow = (a < b) || (a - b < borrow);
            words[index] = difference;
        }
        return *this;
    }
};
//---------------------------------------------------------------------------
constexpr unsigned bitWidth(const Wide<4>& value)
// The number of bits up to the highest set bit
{
    return value.bitWidth();
}
//---------------------------------------------------------------------------
template <unsigned W>
constexpr Wide<2 * W> multiplyFull(const Wide<W>& a, const Wide<W>& b)
// The full product
{
    Wide<2 * W> result;
    for (unsigned i = 0; i < W; ++i) {
        uint64_t carry = 0;
        for (unsigned j = 0; j < W; ++j) {
            uint128 term = static_cast<uint128>(a.words[i]) * b.words[j] + result.words[i + j] + carry;
            result.words[i + j] = low64(term);
            carry = high64(term);
        }
        result.words[i + W] = carry;
    }
    return result;
}
//---------------------------------------------------------------------------
template <unsigned W>
constexpr Wide<W> multiplyHigh(const Wide<W>& a, const Wide<W>& b)
// The high half of the product
{
    Wide<2 * W> product = multiplyFull(a, b);
    Wide<W> result;
    for (unsigned index = 0; index < W; ++index) result.words[index] = product.words[index + W];
    return result;
}
//---------------------------------------------------------------------------
template <typename T>
T divideAligned(T& remainder, const T& divisor)
// Shift-and-subtract division of a dividend (passed in remainder) by a non-zero divisor; leaves the remainder
{
    T quotient{};
    unsigned remainderWidth = bitWidth(remainder), divisorWidth = bitWidth(divisor);
    if (remainderWidth < divisorWidth) return quotient;
    unsigned shift = remainderWidth - divisorWidth;
    T aligned = divisor << shift;
    for (unsigned step = 0; step <= shift; ++step) {
        quotient = quotient << 1;
        if (!(remainder < aligned)) {
            remainder -= aligned;
            quotient |= 1;
        }
        aligned = aligned >> 1;
    }
    return quotient;
}
//---------------------------------------------------------------------------
uint64_t divide128By64(uint64_t high, uint64_t low, uint64_t divisor, uint64_t* remainder)
// (high:low) / divisor, with high below divisor so that the quotient fits in 64 bits
{
#if defined(__x86_64__)
    uint64_t quotient, rest;
    __asm__("divq %4" : "=a"(quotient), "=d"(rest) : "a"(low), "d"(high), "rm"(divisor));
    *remainder = rest;
    return quotient;
#else
    uint128 dividend = makeUint128(high, low);
    *remainder = low64(dividend % divisor);
    return low64(dividend / divisor);
#endif
}
//---------------------------------------------------------------------------
Int128Logic::UnsignedDivModResult divideUnsigned(uint128 x, uint128 y)
// x / y and x % y for y not zero
{
    if (!high64(y)) {
        uint64_t divisor = low64(y);
        if (!high64(x)) return {low64(x) / divisor, low64(x) % divisor};
        uint64_t quotientHigh = high64(x) / divisor;
        uint64_t rest = high64(x) % divisor;
        uint64_t quotientLow = divide128By64(rest, low64(x), divisor, &rest);
        return {makeUint128(quotientHigh, quotientLow), rest};
    }
    uint128 remainder = x;
    uint128 quotient = divideAligned(remainder, y);
    return {quotient, remainder};
}
//---------------------------------------------------------------------------
// Reciprocal tables, computed at compile time. For a divisor d and an input
// width N, the multiplier m = ceil(2^(N + s) / d) with the smallest s for which
// floor(x * m / 2^(N + s)) = floor(x / d) for every x below 2^precision. When m
// needs more than N bits, the input is first shifted right by the divisor's
// trailing zero bits, which lowers the precision needed and lets m fit.
//---------------------------------------------------------------------------
/// Wide enough for 2^(256 + 127) and its quotients
using GeneratorWide = Wide<8>;
//---------------------------------------------------------------------------
/// A multiplier and its shifts
struct Reciprocal {
    /// The multiplier
    GeneratorWide multiplier;
    /// Right shift of the input
    unsigned preShift;
    /// Right shift of the product's high half
    unsigned postShift;
};
//---------------------------------------------------------------------------
consteval GeneratorWide divideBySmall(const GeneratorWide& dividend, uint128 divisor)
// Bitwise long division by a divisor below 2^127
{
    GeneratorWide quotient;
    uint128 remainder = 0;
    for (unsigned index = dividend.bitWidth(); index > 0; --index) {
        remainder = (remainder << 1) | dividend.bit(index - 1);
        if (remainder >= divisor) {
            remainder -= divisor;
            quotient.setBit(index - 1);
        }
    }
    return quotient;
}
//---------------------------------------------------------------------------
consteval Reciprocal chooseMultiplier(uint128 divisor, unsigned width, unsigned precision)
// The smallest-shift multiplier for inputs below 2^precision; divisor above 1
{
    unsigned ceilLog2 = bitWidth(divisor - 1);
    GeneratorWide low, high;
    low.setBit(width + ceilLog2);
    high = low;
    high.setBit(width + ceilLog2 - precision);
    low = divideBySmall(low, divisor);
    high = divideBySmall(high, divisor);
    unsigned postShift = ceilLog2;
    while (postShift > 0 && (low >> 1) < (high >> 1)) {
        low = low >> 1;
        high = high >> 1;
        --postShift;
    }
    return {high, 0, postShift};
}
//---------------------------------------------------------------------------
consteval Reciprocal reciprocalOfPow10(unsigned n, unsigned width)
// The reciprocal of 10^n, n >= 1, for inputs of width bits
{
    uint128 power = 1;
    for (unsigned index = 0; index < n; ++index) power *= 10;
    Reciprocal result = chooseMultiplier(power, width, width);
    if (result.multiplier.bitWidth() > width) {
        // 10^n = 5^n * 2^n
        result = chooseMultiplier(power >> n, width, width - n);
        result.preShift = n;
    }
    if (result.multiplier.bitWidth() > width) throw "reciprocal multiplier does not fit";
    return result;
}
//---------------------------------------------------------------------------
consteval std::array<Pow10Reciprocal64, 20> buildPow10Table64()
// The 64-bit table
{
    std::array<Pow10Reciprocal64, 20> table{};
    table[0] = {1, 0, 0, 0};
    for (unsigned n = 1; n < table.size(); ++n) {
        Reciprocal reciprocal = reciprocalOfPow10(n, 64);
        table[n] = {table[n - 1].power * 10, reciprocal.multiplier.words[0], reciprocal.preShift, reciprocal.postShift};
    }
    return table;
}
//---------------------------------------------------------------------------
consteval std::array<Pow10Reciprocal128, 39> buildPow10Table128()
// The 128-bit table
{
    std::array<Pow10Reciprocal128, 39> table{};
    uint128 power = 1;
    table[0] = {0, 1, 0, 0, 0, 0};
    for (unsigned n = 1; n < table.size(); ++n) {
        power *= 10;
        Reciprocal reciprocal = reciprocalOfPow10(n, 128);
        table[n] = {high64(power), low64(power), reciprocal.multiplier.words[1], reciprocal.multiplier.words[0], reciprocal.preShift, reciprocal.postShift};
    }
    return table;
}
//---------------------------------------------------------------------------
consteval std::array<Pow10Reciprocal256, 38> buildPow10Table256()
// The 256-bit table
{
    std::array<Pow10Reciprocal256, 38> table{};
    for (unsigned n = 1; n <= table.size(); ++n) {
        Reciprocal reciprocal = reciprocalOfPow10(n, 256);
        auto& row = table[n - 1];
        for (unsigned index = 0; index < 4; ++index) row.multiplier[index] = reciprocal.multiplier.words[3 - index];
        row.preShift = reciprocal.preShift;
        row.postShift = reciprocal.postShift;
    }
    return table;
}
//---------------------------------------------------------------------------
static_assert(sizeof(Pow10Reciprocal64) == 24);
static_assert(sizeof(Pow10Reciprocal128) == 40);
static_assert(sizeof(Pow10Reciprocal256) == 40);
//---------------------------------------------------------------------------
Wide<4> divideWidePow10(const Wide<4>& value, unsigned n)
// value / 10^n for n = 1 to 38
{
    const Pow10Reciprocal256& row = Int128Logic::pow10Table256[n - 1];
    Wide<4> multiplier;
    for (unsigned index = 0; index < 4; ++index) multiplier.words[3 - index] = row.multiplier[index];
    return multiplyHigh(value >> row.preShift, multiplier) >> row.postShift;
}
//---------------------------------------------------------------------------
int128 finishQuotient(const Wide<4>& quotient, bool negative, uint8_t* overflow)
// Signs a quotient magnitude; flags it when it is outside the signed range
{
    uint128 low = quotient.low128();
    bool fits = quotient.fitsWords(2) && (!(low >> 127) || (negative && low == static_cast<uint128>(int128Min)));
    if (!fits) *overflow = 1;
    return applySign(low, negative);
}
//---------------------------------------------------------------------------
int128 roundAwayFromZero(int128 quotient, uint128 remainder, uint128 divisor, bool negative, uint8_t* overflow)
// One unit away from zero when the remainder is at least half the divisor (2r >= d without overflow)
{
    if (remainder < divisor - remainder) return quotient;
    int128 result;
    if (__builtin_add_overflow(quotient, negative ? -1 : 1, &result)) *overflow = 1;
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
constinit const std::array<Pow10Reciprocal64, 20> Int128Logic::pow10Table64 = buildPow10Table64();
constinit const std::array<Pow10Reciprocal128, 39> Int128Logic::pow10Table128 = buildPow10Table128();
constinit const std::array<Pow10Reciprocal256, 38> Int128Logic::pow10Table256 = buildPow10Table256();
//---------------------------------------------------------------------------
int128 Int128Logic::mul(int128 x, int128 y)
// x * y modulo 2^128
{
    return static_cast<int128>(static_cast<uint128>(x) * static_cast<uint128>(y));
}
//---------------------------------------------------------------------------
int128 Int128Logic::mulWithOverflow(int128 x, int128 y, uint8_t* overflow)
// x * y modulo 2^128, flagging products outside the signed range
{
    // -2^127 times anything is -2^127 or 0 modulo 2^128
    if (x == int128Min || y == int128Min) {
        int128 other = (x == int128Min) ? y : x;
        *overflow = (other != 0 && other != 1);
        return (other & 1) ? int128Min : 0;
    }
    bool negative = (x < 0) != (y < 0);
    uint128 a = magnitude(x), b = magnitude(y);
    uint64_t aHigh = high64(a), aLow = low64(a), bHigh = high64(b), bLow = low64(b);
    uint128 lowProduct = static_cast<uint128>(aLow) * bLow;
    bool tooLarge = aHigh && bHigh;
    // At most one cross product is non-zero unless tooLarge
    uint128 cross = static_cast<uint128>(aHigh) * bLow + static_cast<uint128>(aLow) * bHigh;
    uint64_t high = high64(lowProduct) + low64(cross);
    tooLarge |= high64(cross) != 0 || high < low64(cross);
    uint128 product = makeUint128(high, low64(lowProduct));
    if (product >> 127) tooLarge |= !negative || product != static_cast<uint128>(int128Min);
    *overflow = tooLarge;
    return applySign(product, negative);
}
//---------------------------------------------------------------------------
Int128Logic::DivModResult Int128Logic::divMod(int128 x, int128 y)
// Quotient truncated toward zero, remainder with the sign of x
{
    if (y == -1) return {applySign(static_cast<uint128>(x), true), 0};
    if (fitsInt64(x) && fitsInt64(y)) {
        auto a = static_cast<int64_t>(x), b = static_cast<int64_t>(y);
        return {a / b, a % b};
    }
    UnsignedDivModResult result = divideUnsigned(magnitude(x), magnitude(y));
    return {applySign(result.quotient, (x < 0) != (y < 0)), applySign(result.remainder, x < 0)};
}
//---------------------------------------------------------------------------
Int128Logic::DivModResult Int128Logic::divModPow10(int128 x, unsigned n)
// x / 10^n truncated toward zero and the remainder
{
    UnsignedDivModResult result = divModPow10Unsigned(magnitude(x), n);
    return {applySign(result.quotient, x < 0), applySign(result.remainder, x < 0)};
}
//---------------------------------------------------------------------------
Int128Logic::UnsignedDivModResult Int128Logic::divModPow10Unsigned(uint128 x, unsigned n)
// x / 10^n and the remainder by reciprocal multiplication
{
    if (n == 0) return {x, 0};
    if (n >= pow10Table128.size()) return {0, x};
    if (!high64(x) && n < pow10Table64.size()) {
        const Pow10Reciprocal64& row = pow10Table64[n];
        uint64_t value = low64(x);
        uint64_t quotient = high64(static_cast<uint128>(value >> row.preShift) * row.multiplier) >> row.postShift;
        return {quotient, value - quotient * row.power};
    }
    const Pow10Reciprocal128& row = pow10Table128[n];
    Wide<2> multiplier = Wide<2>::of(makeUint128(row.multiplierHigh, row.multiplierLow));
    uint128 quotient = multiplyHigh(Wide<2>::of(x >> row.preShift), multiplier).low128() >> row.postShift;
    return {quotient, x - quotient * makeUint128(row.powerHigh, row.powerLow)};
}
//---------------------------------------------------------------------------
int64_t Int128Logic::divPow10(int64_t x, unsigned n)
// x / 10^n truncated toward zero
{
    if (n == 0) return x;
    if (n >= pow10Table64.size()) return 0;
    const Pow10Reciprocal64& row = pow10Table64[n];
    uint64_t value = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
    uint64_t quotient = high64(static_cast<uint128>(value >> row.preShift) * row.multiplier) >> row.postShift;
    return static_cast<int64_t>(x < 0 ? 0 - quotient : quotient);
}
//---------------------------------------------------------------------------
int128 Int128Logic::mulDiv(int128 x, int128 y, int128 z, uint8_t* overflow)
// (x * y) / z truncated toward zero with a 256-bit product
{
    *overflow = 0;
    if (fitsInt64(x) && fitsInt64(y)) return divMod(x * y, z).quotient;
    bool productNegative = (x < 0) != (y < 0);
    Wide<4> product = multiplyFull(Wide<2>::of(magnitude(x)), Wide<2>::of(magnitude(y)));
    if (product.bitWidth() <= 127) return divMod(applySign(product.low128(), productNegative), z).quotient;
    Wide<4> quotient = divideAligned(product, Wide<4>::of(magnitude(z)));
    return finishQuotient(quotient, productNegative != (z < 0), overflow);
}
//---------------------------------------------------------------------------
int128 Int128Logic::mulDivRounded(int128 x, int128 y, int128 z, uint8_t* overflow)
// The truncated quotient of the magnitudes, signed, then moved by its remainder
{
    *overflow = 0;
    bool negative = ((x < 0) != (y < 0)) != (z < 0);
    uint128 divisor = magnitude(z);
    Wide<4> product = multiplyFull(Wide<2>::of(magnitude(x)), Wide<2>::of(magnitude(y)));
    Wide<4> quotient;
    uint128 remainder;
    if (product.fitsWords(2)) {
        UnsignedDivModResult result = divideUnsigned(product.low128(), divisor);
        quotient = Wide<4>::of(result.quotient);
        remainder = result.remainder;
    } else {
        quotient = divideAligned(product, Wide<4>::of(divisor));
        remainder = product.low128();
    }
    int128 truncated = finishQuotient(quotient, negative, overflow);
    return roundAwayFromZero(truncated, remainder, divisor, negative, overflow);
}
//---------------------------------------------------------------------------
int128 Int128Logic::mulShift10(int128 x, int128 y, uint32_t n, uint8_t* overflow)
// (x * y) / 10^n truncated toward zero with a 256-bit product
{
    *overflow = 0;
    if (fitsInt64(x) && fitsInt64(y)) return divModPow10(x * y, n).quotient;
    bool negative = (x < 0) != (y < 0);
    Wide<4> product = multiplyFull(Wide<2>::of(magnitude(x)), Wide<2>::of(magnitude(y)));
    if (product.bitWidth() <= 127) return divModPow10(applySign(product.low128(), negative), n).quotient;
    if (n > pow10Table256.size()) {
        *overflow = 1;
        return 0;
    }
    return finishQuotient(n ? divideWidePow10(product, n) : product, negative, overflow);
}
//---------------------------------------------------------------------------
uint128 Int128Logic::mulUnsigned(const uint128* x, const uint128* y)
// *x * *y modulo 2^128
{
    return *x * *y;
}
//---------------------------------------------------------------------------
bool Int128Logic::mulUnsignedWithOverflow(const uint128* x, const uint128* y, uint128* result)
// *x * *y modulo 2^128, reporting products of 2^128 and more
{
    Wide<4> product = multiplyFull(Wide<2>::of(*x), Wide<2>::of(*y));
    *result = product.low128();
    return !product.fitsWords(2);
}
//---------------------------------------------------------------------------
uint128 Int128Logic::divModUnsigned(const uint128* x, const uint128* y, uint128* remainder)
// *x / *y, writing the remainder
{
    UnsignedDivModResult result = divideUnsigned(*x, *y);
    *remainder = result.remainder;
    return result.quotient;
}
//---------------------------------------------------------------------------
int128 int128FromDouble(double value)
// The value truncated toward zero
{
    return static_cast<int128>(value);
}
//---------------------------------------------------------------------------
double int128ToDouble(int128 value)
// The nearest double
{
    return static_cast<double>(value);
}
//---------------------------------------------------------------------------
int32_t dayOfYear(const YearMonthDay& date)
// Days before the month plus the day, with February 29th in leap years
{
    static constexpr int32_t daysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    bool leap = (date.year % 4 == 0) && (date.year % 100 != 0 || date.year % 400 == 0);
    return daysBeforeMonth[date.month - 1] + date.day + (leap && date.month > 2);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
