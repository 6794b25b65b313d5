/*
 * Checks 128-bit multiplication, division, decimal scaling, the reciprocal tables behind division
 * by powers of ten, conversions to and from double, and the day of the year. Fixed cases pin down
 * boundaries such as -2^127, while seeded random operands are compared with a second way of
 * computing the same result. That second way is the compiler's own 128-bit arithmetic where it is
 * wide enough, and otherwise the simple 256-bit helpers around U256. Scaled products run through
 * shared checkers that take the operation as a function pointer. Sign handling is kept apart from
 * magnitude: the reference works on unsigned magnitudes and applies the sign at the end.
 */
#include "infra/util/Int128Logic.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace int128logictest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr uint128 one = 1;
// The shift is done on the unsigned type and then cast, because 2^127 is not a value of int128.
constexpr int128 int128Min = static_cast<int128>(one << 127);
constexpr int128 int128Max = static_cast<int128>((one << 127) - 1);
// 2^128 - 1, the largest unsigned value.
constexpr uint128 allOnes = ~static_cast<uint128>(0);
//---------------------------------------------------------------------------
constexpr uint128 pow10(unsigned n)
// 10^n for n up to 38
{
    // 10^38 is the last power below 2^128, about 3.4 * 10^38; a larger n would wrap around without
    // notice.
    uint128 result = 1;
    for (unsigned index = 0; index < n; ++index) result *= 10;
    return result;
}
//---------------------------------------------------------------------------
constexpr int128 operator""_i128(const char* text)
// A decimal 128-bit literal
{
    // The language has no 128-bit literals, so the digits arrive as text and are added up one by
    // one. A minus sign is applied to the finished value, so 2^127 itself cannot be written here
    // even with a minus in front; the cases use int128Min for that.
    int128 result = 0;
    for (; *text; ++text) result = result * 10 + (*text - '0');
    return result;
}
//---------------------------------------------------------------------------
/// A 256-bit reference value
struct U256 {
    // The value is high * 2^128 + low, and bits are numbered from 0 at the low end to 255.
    uint128 high = 0;
    uint128 low = 0;

    bool operator==(const U256&) const = default;
    bool bit(unsigned index) const { return ((index >= 128 ? high >> (index - 128) : low >> index) & 1) != 0; }
    // The remainder by 128 keeps the shift below the width of the half that was picked. Bits are
    // only ever set, so the value has to start at zero.
    void setBit(unsigned index) { (index >= 128 ? high : low) |= one << (index % 128); }
};
//---------------------------------------------------------------------------
U256 multiply(uint128 a, uint128 b)
// The full product, from four 64-bit partial products
{
    // Splitting into 64-bit halves keeps each partial product below 2^128. For a = b = 2^64 both
    // upper halves are 1, so only p11 is set and the result is high = 1, low = 0.
    uint128 a0 = static_cast<uint64_t>(a), a1 = a >> 64, b0 = static_cast<uint64_t>(b), b1 = b >> 64;
    uint128 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Collects what lands on bits 64 to 127. The three terms are each below 2^64, so the sum
    // cannot overflow, and what exceeds 64 bits is carried into the high half below.
    uint128 middle = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
    return {p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64), (middle << 64) | static_cast<uint64_t>(p00)};
}
//---------------------------------------------------------------------------
U256 divide(const U256& value, uint128 divisor, uint128* remainder = nullptr)
// Bitwise long division by a divisor of at most 2^127
{
    // Starts at zero because the loop only sets the quotient bits that are 1. The divisor must not
    // be zero: callers pass powers of ten or magnitudes already checked for zero.
    U256 quotient;
    uint128 rest = 0;
    for (unsigned index = 256; index > 0; --index) {
        // Brings down the next bit, highest first. Before this step rest is below the divisor, so
        // at most 2^127 - 1, and doubling it plus one still fits in 128 bits. A larger divisor
        // would lose the top bit here.
        rest = (rest << 1) | value.bit(index - 1);
        if (rest >= divisor) {
            rest -= divisor;
            quotient.setBit(index - 1);
        }
    }
    if (remainder) *remainder = rest;
    return quotient;
}
//---------------------------------------------------------------------------
U256 shiftRight(const U256& value, unsigned shift)
// value >> shift
{
    // Without this exit the last line would shift by 128 - 0 = 128 bits, which is undefined for a
    // 128-bit type.
    if (shift == 0) return value;
    // The table test relies on this for a shift of exactly 256, which has to give zero.
    if (shift >= 256) return {};
    if (shift >= 128) return {0, value.high >> (shift - 128)};
    // The shift is 1 to 127 here, so both shift counts are valid and the low bits of high move
    // into the top of low.
    return {value.high >> shift, (value.low >> shift) | (value.high << (128 - shift))};
}
//---------------------------------------------------------------------------
U256 subtract(const U256& a, uint128 b)
// a - b for b not above a
{
    // The comparison is the borrow: for a = 2^128 and b = 1, low is 0 < 1, so high drops from 1 to
    // 0 and low wraps to all ones.
    return {a.high - (a.low < b), a.low - b};
}
//---------------------------------------------------------------------------
U256 multiplyHigh256(const U256& a, const U256& b)
// The high 256 bits of the 512-bit product, by 32-bit limbs
{
    // Cuts the value into eight 32-bit limbs, lowest first. They are kept in 64-bit elements so
    // that the product of two limbs does not wrap.
    auto limbs = [](const U256& v) {
        std::vector<uint64_t> result(8);
        for (unsigned index = 0; index < 8; ++index)
            result[index] = static_cast<uint32_t>((index >= 4 ? v.high : v.low) >> (32 * (index % 4)));
        return result;
    };
    std::vector<uint64_t> x = limbs(a), y = limbs(b), product(16);
    for (unsigned i = 0; i < 8; ++i) {
        uint64_t carry = 0;
        for (unsigned j = 0; j < 8; ++j) {
            // This cannot overflow: with all three 32-bit quantities at their maximum, (2^32 -
            // 1)^2 + 2 * (2^32 - 1) is exactly 2^64 - 1.
            uint64_t term = x[i] * y[j] + product[i + j] + carry;
            product[i + j] = static_cast<uint32_t>(term);
            carry = term >> 32;
        }
        // A plain assignment is enough, since the earlier rows have written no further than index
        // i + 7.
        product[i + 8] = carry;
    }
    U256 result;
    // Limbs 8 to 15 of the product form the high 256 bits; the lower eight were needed only for
    // their carries.
    for (unsigned index = 0; index < 8; ++index)
        (index >= 4 ? result.high : result.low) |= static_cast<uint128>(product[index + 8]) << (32 * (index % 4));
    return result;
}
//---------------------------------------------------------------------------
uint128 multiplyHigh128(uint128 a, uint128 b)
// The high 128 bits of the 256-bit product
{
    return multiply(a, b).high;
}
//---------------------------------------------------------------------------
/// The expected result of a scaled product: the value modulo 2^128 and whether it overflows
struct ExpectedQuotient {
    // Meaningful even when overflow is set, as it then holds the wrapped result that the operation
    // is also expected to return.
    int128 value;
    bool overflow;
};
//---------------------------------------------------------------------------
ExpectedQuotient expectQuotient(const U256& quotient, bool negative)
// Signs a quotient magnitude and decides whether it fits
{
    // The signed range is lopsided: a magnitude of 2^127 fits only as the negative value -2^127.
    // Anything larger, or any bit in the high half, overflows.
    bool fits = quotient.high == 0 && (!(quotient.low >> 127) || (negative && quotient.low == (one << 127)));
    // The negation is done unsigned, where wrapping is defined. A magnitude of 2^127 comes out as
    // -2^127 with either sign, and only the flag tells the two apart.
    return {static_cast<int128>(negative ? 0 - quotient.low : quotient.low), !fits};
}
//---------------------------------------------------------------------------
template <typename... T>
std::string show(const T&... values)
// The values for a failure message
{
    std::string text;
    ((text += testing::PrintToString(values) + " "), ...);
    return text;
}
//---------------------------------------------------------------------------
uint128 magnitude(int128 value)
// |value|
{
    // Negating after the cast makes -2^127 yield 2^127; negating the signed value would overflow.
    return value < 0 ? 0 - static_cast<uint128>(value) : static_cast<uint128>(value);
}
//---------------------------------------------------------------------------
/// Random operands of every width and sign, with the boundary values mixed in
class RandomOperands {
    // The seed is fixed and each test creates its own object, so a failing operand comes back on
    // the next run whichever tests run before it.
    std::mt19937_64 generator{20240611};

    public:
    /// A random 64-bit word
    uint64_t word() { return generator(); }
    /// A random value below bound
    unsigned below(unsigned bound) { return static_cast<unsigned>(generator() % bound); }
    /// A signed value
    int128 next() {
        // These values sit where the sign or the number of 64-bit words in use changes. Uniform
        // random bits would practically never hit them, so one draw in sixteen takes one from this
        // list.
        static const int128 specials[] = {0, 1, -1, int128Min, int128Max, int128Min + 1, static_cast<int128>(one << 64), -static_cast<int128>(one << 64), static_cast<int128>(one << 63), -static_cast<int128>(one << 63), static_cast<int128>((one << 64) - 1)};
        if (below(16) == 0) return specials[below(std::size(specials))];
        uint128 bits = (static_cast<uint128>(word()) << 64) | word();
        // Draws the bit width first, 0 to 128, so that short operands are as common as long ones.
        // With plain random bits nearly all values would need both words, and the short paths
        // would go untested.
        unsigned width = below(129);
        // Width 0 is handled apart because it would need a shift by 128. Width 5, for example,
        // shifts by 123 and leaves a value below 32.
        bits = width ? bits >> (128 - width) : 0;
        // The sign is flipped on the unsigned bits, since at width 128 the pattern may be one
        // whose signed negation overflows.
        return static_cast<int128>(below(2) ? 0 - bits : bits);
    }
};
//---------------------------------------------------------------------------
constexpr unsigned randomRounds = 50000;
//---------------------------------------------------------------------------
/// A division by 10^n, signed or unsigned
template <typename T>
struct DivModPow10Case {
    const char* name;
    T x;
    unsigned n;
    // Truncated toward zero, so the remainder has the sign of x: -12345 with n = 2 gives -123 and
    // -45.
    T quotient;
    T remainder;
};
//---------------------------------------------------------------------------
template <typename T, typename Operation>
void checkDivModPow10(std::span<const DivModPow10Case<T>> cases, Operation operation)
// Runs the cases through divModPow10 or divModPow10Unsigned
{
    // Callers have to name T themselves, because it cannot be deduced through the conversion from
    // an array to a span.
    for (const DivModPow10Case<T>& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = operation(c.x, c.n);
        EXPECT_EQ(result.quotient, c.quotient);
        EXPECT_EQ(result.remainder, c.remainder);
    }
}
//---------------------------------------------------------------------------
/// A product scaled down: divided by 10^divisor (mulShift10) or by divisor (mulDiv)
struct ScaledProductCase {
    const char* name;
    int128 x;
    int128 y;
    // Holds the exponent for mulShift10 but the divisor itself for mulDiv and mulDivRounded; the
    // function the cases are run with decides which.
    int128 divisor;
    // Not compared in rows that overflow, which therefore just hold 0.
    int128 result;
    bool overflow;
};
/// mulShift10 or mulDiv
using ScaledProduct = int128 (*)(int128 x, int128 y, int128 divisor, uint8_t* overflow);
//---------------------------------------------------------------------------
int128 mulShift10ByDivisor(int128 x, int128 y, int128 n, uint8_t* overflow)
// mulShift10 with the scale passed as the divisor
{
    // Adapts the parameter type so that mulShift10 matches the ScaledProduct pointer and can use
    // the same checkers as mulDiv. The cast expects a small exponent that is not negative; callers
    // pass 0 to 38.
    return Int128Logic::mulShift10(x, y, static_cast<uint32_t>(n), overflow);
}
//---------------------------------------------------------------------------
void checkScaledProducts(std::span<const ScaledProductCase> cases, ScaledProduct operation)
// Runs the cases; the result is checked only where it fits
{
    for (const ScaledProductCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 2, which equals neither false nor true, so an operation that leaves the flag
        // unwritten fails the check.
        uint8_t overflow = 2;
        int128 result = operation(c.x, c.y, c.divisor, &overflow);
        EXPECT_EQ(overflow, c.overflow);
        if (!c.overflow) {
            EXPECT_EQ(result, c.result);
        }
    }
}
//---------------------------------------------------------------------------
void checkScaledProductsAgainstReference(ScaledProduct operation, bool byPow10, bool rounded = false)
// Compares random operands with the 256-bit reference, values modulo 2^128 included;
// a rounded quotient moves away from zero where the remainder is at least half the divisor
{
    RandomOperands random;
    for (unsigned round = 0; round < randomRounds; ++round) {
        int128 x = random.next(), y = random.next();
        // An exponent of 0 to 38 covers the powers of ten that fit; otherwise the divisor may have
        // any width and either sign.
        int128 divisor = byPow10 ? random.below(39) : random.next();
        // Zero is a valid exponent, meaning division by 1, but not a valid divisor.
        if (divisor == 0 && !byPow10) continue;
        uint128 divisorMagnitude = byPow10 ? pow10(static_cast<unsigned>(divisor)) : magnitude(divisor);
        // The result is negative when an odd number of the three operands is negative. A zero
        // product may be marked negative too, which does no harm since 0 - 0 is still 0.
        bool negative = ((x < 0) != (y < 0)) != (divisor < 0);
        uint128 remainder = 0;
        // Magnitudes are at most 2^127, so the product fits easily in 256 bits and the divisor
        // stays within the limit of divide.
        U256 quotient = divide(multiply(magnitude(x), magnitude(y)), divisorMagnitude, &remainder);
        // The comparison means twice the remainder reaches the divisor. For 5 / 2 the remainder 1
        // is >= 2 - 1 and the quotient goes from 2 to 3; for 1 / 3 it is 1 against 2 and stays 0.
        // Since this works on the magnitude, negative results also move away from zero. The last
        // part carries into the high half when low wraps.
        if (rounded && remainder >= divisorMagnitude - remainder && ++quotient.low == 0) ++quotient.high;
        ExpectedQuotient expected = expectQuotient(quotient, negative);
        uint8_t overflow = 2;
        int128 result = operation(x, y, divisor, &overflow);
        ASSERT_EQ(overflow, expected.overflow) << show(x, y, divisor);
        // Compared even after an overflow, so the operations are held to the wrapped value here,
        // unlike in the fixed cases.
        ASSERT_EQ(result, expected.value) << show(x, y, divisor);
    }
}
//---------------------------------------------------------------------------
template <typename T>
std::vector<T> tableInputs(T power, T top, RandomOperands& random, unsigned width)
// Boundary inputs for a division by power: powers of two and their
// predecessors, multiples and their predecessors, all ones, random values
{
    // A multiplier that is slightly off shows first at the edges: one that is too small fails on
    // an exact multiple, one that is too large on the value just before a multiple.
    std::vector<T> inputs{top, 0, 1};
    for (unsigned shift = 0; shift < width; ++shift) {
        T bit = static_cast<T>(1) << shift;
        inputs.push_back(bit);
        inputs.push_back(bit - 1);
    }
    for (T k = 1; k <= 25; ++k) {
        // Stops before power * k would wrap. For 10^19 in 64 bits, top / 2 is about 9.2 * 10^18,
        // so only k = 1 is used.
        if (power > top / k) break;
        inputs.push_back(power * k);
        inputs.push_back(power * k - 1);
    }
    // The rounding error of a reciprocal grows with the input, so the last multiple below top is
    // among the hardest inputs.
    T largestMultiple = top - top % power;
    inputs.push_back(largestMultiple);
    inputs.push_back(largestMultiple - 1);
    for (unsigned round = 0; round < 500; ++round) {
        // For a 64-bit T the cast keeps just the low word. The shift then varies the magnitude, so
        // small inputs are covered as well.
        T value = static_cast<T>((static_cast<uint128>(random.word()) << 64) | random.word()) >> random.below(width);
        inputs.push_back(value);
        // Below power the multiple would be 0, and subtracting 1 from it would wrap to the top
        // value.
        if (value >= power) {
            inputs.push_back(value - value % power);
            inputs.push_back(value - value % power - 1);
        }
    }
    return inputs;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, Pow10Table64IsExact) {
    const auto& table = Int128Logic::pow10Table64;
    // The row for 10 can be checked by hand: ten times this multiplier is 2^67 + 2, so taking the
    // upper 64 bits and shifting by 3 more divides by 10 with an error too small to reach the next
    // integer.
    EXPECT_EQ(table[1].multiplier, 0xcccccccccccccccdull);
    EXPECT_EQ(table[1].preShift, 0u);
    EXPECT_EQ(table[1].postShift, 3u);
    RandomOperands random;
    // The index is the exponent, and row 0, which would divide by 1, is left out of the check.
    for (unsigned n = 1; n < table.size(); ++n) {
        SCOPED_TRACE(n);
        const Pow10Reciprocal64& row = table[n];
        ASSERT_EQ(row.power, static_cast<uint64_t>(pow10(n)));
        for (uint64_t x : tableInputs<uint64_t>(row.power, ~uint64_t(0), random, 64)) {
            // Spells out the reciprocal division here: shift down, keep the upper half of the
            // product, shift again. This tests the constants on their own, apart from the library
            // code that uses them.
            uint64_t quotient = static_cast<uint64_t>((static_cast<uint128>(x >> row.preShift) * row.multiplier) >> 64) >> row.postShift;
            ASSERT_EQ(quotient, x / row.power) << show(x);
        }
    }
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, Pow10Table128IsExact) {
    const auto& table = Int128Logic::pow10Table128;
    RandomOperands random;
    for (unsigned n = 1; n < table.size(); ++n) {
        SCOPED_TRACE(n);
        const Pow10Reciprocal128& row = table[n];
        uint128 power = (static_cast<uint128>(row.powerHigh) << 64) | row.powerLow;
        ASSERT_EQ(power, pow10(n));
        uint128 multiplier = (static_cast<uint128>(row.multiplierHigh) << 64) | row.multiplierLow;
        for (uint128 x : tableInputs<uint128>(power, allOnes, random, 128)) {
            // The same steps as for 64 bits, but the product needs 256 bits, so its upper half
            // comes from the reference multiplication.
            uint128 quotient = multiplyHigh128(x >> row.preShift, multiplier) >> row.postShift;
            ASSERT_EQ(quotient, x / power) << show(x);
        }
    }
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, Pow10Table256IsExact) {
    const auto& table = Int128Logic::pow10Table256;
    RandomOperands random;
    const U256 top{allOnes, allOnes};
    for (unsigned n = 1; n <= table.size(); ++n) {
        SCOPED_TRACE(n);
        // This table starts at 10^1, so the row for n is at n - 1, unlike in the two smaller
        // tables. It may hold at most 38 rows, as pow10 goes no further.
        const Pow10Reciprocal256& row = table[n - 1];
        // The four words are stored with the most significant first.
        U256 multiplier{(static_cast<uint128>(row.multiplier[0]) << 64) | row.multiplier[1], (static_cast<uint128>(row.multiplier[2]) << 64) | row.multiplier[3]};
        uint128 power = pow10(n);
        std::vector<U256> inputs{top, U256{}};
        for (unsigned shift = 0; shift < 256; ++shift) {
            U256 bit;
            bit.setBit(shift);
            inputs.push_back(bit);
            // Gives 2^shift - 1, the predecessor of the power just added; for shift 0 the full
            // shift by 256 yields zero.
            inputs.push_back(shiftRight(top, 256 - shift));
        }
        for (unsigned k = 1; k <= 25; ++k) {
            // The 256-bit product matters here, since 25 * 10^38 no longer fits in 128 bits.
            inputs.push_back(multiply(power, k));
            inputs.push_back(subtract(multiply(power, k), 1));
        }
        uint128 remainder;
        // Called only for the remainder, which leads to the largest multiple of power that 256
        // bits can hold.
        divide(top, power, &remainder);
        inputs.push_back(subtract(top, remainder));
        inputs.push_back(subtract(subtract(top, remainder), 1));
        for (unsigned round = 0; round < 300; ++round) {
            U256 value = shiftRight({(static_cast<uint128>(random.word()) << 64) | random.word(), (static_cast<uint128>(random.word()) << 64) | random.word()}, random.below(256));
            inputs.push_back(value);
            divide(value, power, &remainder);
            U256 multiple = subtract(value, remainder);
            // A zero multiple has no predecessor, and subtract requires that b is not above a.
            if (!(multiple == U256{})) {
                inputs.push_back(multiple);
                inputs.push_back(subtract(multiple, 1));
            }
        }
        for (const U256& x : inputs) {
            U256 quotient = shiftRight(multiplyHigh256(shiftRight(x, row.preShift), multiplier), row.postShift);
            // There is no native 256-bit division to compare with, so the bitwise long division
            // serves as the reference.
            ASSERT_TRUE(quotient == divide(x, power)) << show(x.high, x.low);
        }
    }
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, MulWithOverflowCases) {
    struct Case {
        const char* name;
        int128 x;
        int128 y;
        int128 product;
        bool overflow;
    };
    const int128 two64 = static_cast<int128>(one << 64), two63 = static_cast<int128>(one << 63);
    // Kept unsigned because its square, 2^128 - 2^65 + 1, would overflow as a signed product.
    const uint128 uword = (one << 64) - 1;
    const int128 word = static_cast<int128>(uword);
    // On overflow the product is the true one modulo 2^128: max * 2 is 2^128 - 2 and comes out as
    // -2. The rows for 2^64 * 2^63 differ only in sign, yet 2^127 overflows while -2^127 fits.
    const Case cases[] = {
        {"2^64 * 2^63", two64, two63, int128Min, true},
        {"-2^64 * 2^63", -two64, two63, int128Min, false},
        {"2^64 * -2^63", two64, -two63, int128Min, false},
        {"-2^127 * 1", int128Min, 1, int128Min, false},
        {"1 * -2^127", 1, int128Min, int128Min, false},
        {"-2^127 * -1", int128Min, -1, int128Min, true},
        {"-2^127 * 0", int128Min, 0, 0, false},
        {"-2^127 * 2", int128Min, 2, 0, true},
        {"3 * -2^127", 3, int128Min, int128Min, true},
        {"-2^127 * -2^127", int128Min, int128Min, 0, true},
        {"max * -1", int128Max, -1, -int128Max, false},
        {"max * 2", int128Max, 2, -2, true},
        {"2^64 * 2^64", two64, two64, 0, true},
        {"(2^64 - 1)^2", word, word, static_cast<int128>(uword * uword), true},
        {"(2^64 - 1) * -(2^64 - 1)", word, -word, static_cast<int128>(0 - uword * uword), true},
        {"3 * 2^63 * 2^63", 3 * two63, two63, static_cast<int128>(3 * (one << 126)), true},
        {"2^62 * -2^64 + small", two63 / 2, -two64 - 1, -(two63 / 2) * two64 - two63 / 2, false},
        {"small", 123456789, -987654321, -121932631112635269_i128, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t overflow = 2;
        EXPECT_EQ(Int128Logic::mulWithOverflow(c.x, c.y, &overflow), c.product);
        EXPECT_EQ(overflow, c.overflow);
        // The variant without a flag must wrap in just the same way, so it is checked on the
        // overflowing rows too.
        EXPECT_EQ(Int128Logic::mul(c.x, c.y), c.product);
    }
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, MulWithOverflowMatchesBuiltin) {
    RandomOperands random;
    for (unsigned round = 0; round < 4 * randomRounds; ++round) {
        int128 x = random.next(), y = random.next();
        int128 expected;
        // The builtin stores the wrapped product even when it reports overflow, so both outputs
        // can be compared in each round.
        bool expectedOverflow = __builtin_mul_overflow(x, y, &expected);
        uint8_t overflow = 2;
        int128 product = Int128Logic::mulWithOverflow(x, y, &overflow);
        ASSERT_EQ(product, expected) << show(x, y);
        ASSERT_EQ(overflow, expectedOverflow) << show(x, y);
        ASSERT_EQ(Int128Logic::mul(x, y), expected) << show(x, y);
    }
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, DivModCases) {
    struct Case {
        const char* name;
        int128 x;
        int128 y;
        int128 quotient;
        int128 remainder;
    };
    const int128 e19 = static_cast<int128>(pow10(19)), e30 = static_cast<int128>(pow10(30)), e38 = static_cast<int128>(pow10(38));
    // Quotients are cut toward zero and remainders follow the sign of x. -2^127 / -1 has no int128
    // result and is expected to wrap back to -2^127 with remainder 0. In the wide row,
    // 333333333333333333 * 3 * 10^20 is 10^38 - 10^20, which leaves a remainder of -10^20.
    const Case cases[] = {
        {"-7 / 2", -7, 2, -3, -1},
        {"7 / -2", 7, -2, -3, 1},
        {"-7 / -2", -7, -2, 3, -1},
        {"-2^127 / -1", int128Min, -1, int128Min, 0},
        {"max / -1", int128Max, -1, -int128Max, 0},
        {"-2^127 / 1", int128Min, 1, int128Min, 0},
        {"-2^127 / -2^127", int128Min, int128Min, 1, 0},
        {"max / -2^127", int128Max, int128Min, 0, int128Max},
        {"-2^127 / max", int128Min, int128Max, -1, -1},
        {"int64 min / -1", INT64_MIN, -1, -static_cast<int128>(INT64_MIN), 0},
        {"by a word divisor", e30 + 7, -e19, -100000000000, 7},
        {"by a wide divisor", -e38, static_cast<int128>(3 * pow10(20)), -333333333333333333, -static_cast<int128>(pow10(20))},
        {"small by wide", 5, e30, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Int128Logic::DivModResult result = Int128Logic::divMod(c.x, c.y);
        EXPECT_EQ(result.quotient, c.quotient);
        EXPECT_EQ(result.remainder, c.remainder);
    }
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, DivModMatchesNativeDivision) {
    RandomOperands random;
    for (unsigned round = 0; round < randomRounds; ++round) {
        int128 x = random.next(), y = random.next();
        // The native operators are undefined for both of these pairs; the second one is covered by
        // the fixed cases instead.
        if (y == 0 || (x == int128Min && y == -1)) continue;
        Int128Logic::DivModResult result = Int128Logic::divMod(x, y);
        ASSERT_EQ(result.quotient, x / y) << show(x, y);
        ASSERT_EQ(result.remainder, x % y) << show(x, y);
        // The same bits read as unsigned turn negative operands into values of 2^127 and above,
        // which the signed half of the loop cannot reach.
        uint128 ux = static_cast<uint128>(x), uy = static_cast<uint128>(y), remainder = 7;
        ASSERT_EQ(Int128Logic::divModUnsigned(&ux, &uy, &remainder), ux / uy) << show(ux, uy);
        ASSERT_EQ(remainder, ux % uy) << show(ux, uy);
    }
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, DivModPow10Cases) {
    // From n = 39 on the power exceeds any 128-bit value, so the quotient is 0 and x comes back
    // whole as the remainder.
    const DivModPow10Case<int128> cases[] = {
        {"-12345 n = 2", -12345, 2, -123, -45},
        {"-12345 n = 39", -12345, 39, 0, -12345},
        {"-12345 n = 0", -12345, 0, -12345, 0},
        {"12345 n = 5", 12345, 5, 0, 12345},
        {"-2^127 n = 38", int128Min, 38, -1, -70141183460469231731687303715884105728_i128},
        {"max n = 19", int128Max, 19, 17014118346046923173_i128, 1687303715884105727},
        {"max n = 38", int128Max, 38, 1, 70141183460469231731687303715884105727_i128},
        {"int64 max n = 18", INT64_MAX, 18, 9, 223372036854775807},
        {"2^64 n = 1", static_cast<int128>(one << 64), 1, 1844674407370955161, 6},
    };
    checkDivModPow10<int128>(cases, Int128Logic::divModPow10);
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, DivModPow10UnsignedCases) {
    // The all ones value is about 3.4 * 10^38, so n = 38 gives 3, a quotient that no signed
    // operand can produce.
    const DivModPow10Case<uint128> cases[] = {
        {"all ones n = 38", allOnes, 38, 3, static_cast<uint128>(40282366920938463463374607431768211455_i128)},
        {"all ones n = 39", allOnes, 39, 0, allOnes},
        {"all ones n = 0", allOnes, 0, allOnes, 0},
        {"2^64 - 1 n = 19", (one << 64) - 1, 19, 1, 8446744073709551615u},
        {"10^20 n = 20", pow10(20), 20, 1, 0},
    };
    checkDivModPow10<uint128>(cases, Int128Logic::divModPow10Unsigned);
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, DivPow10Cases) {
    struct Case {
        const char* name;
        int64_t x;
        unsigned n;
        int64_t quotient;
    };
    // 10^18 is the last power that fits in int64_t. With n = 19 the quotient is already 0 even for
    // the smallest value, about -9.2 * 10^18, and n = 20 goes past the unsigned 64-bit range as
    // well.
    const Case cases[] = {
        {"-12345 n = 2", -12345, 2, -123},
        {"-1 n = 1", -1, 1, 0},
        {"int64 min n = 18", INT64_MIN, 18, -9},
        {"int64 min n = 19", INT64_MIN, 19, 0},
        {"int64 max n = 0", INT64_MAX, 0, INT64_MAX},
        {"int64 max n = 20", INT64_MAX, 20, 0},
        {"int64 max n = 3", INT64_MAX, 3, 9223372036854775},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Int128Logic::divPow10(c.x, c.n), c.quotient);
    }
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, DivisionsByPow10MatchNativeDivision) {
    RandomOperands random;
    for (unsigned round = 0; round < randomRounds; ++round) {
        int128 x = random.next();
        unsigned n = random.below(41);
        // n runs to 40, past the reach of pow10, and a power of 0 marks those rounds: the checks
        // below then expect quotient 0 and an unchanged remainder instead of dividing.
        int128 power = n <= 38 ? static_cast<int128>(pow10(n)) : 0;
        Int128Logic::DivModResult result = Int128Logic::divModPow10(x, n);
        ASSERT_EQ(result.quotient, power ? x / power : 0) << show(x, n);
        ASSERT_EQ(result.remainder, power ? x % power : x) << show(x, n);
        uint128 ux = static_cast<uint128>(x);
        Int128Logic::UnsignedDivModResult unsignedResult = Int128Logic::divModPow10Unsigned(ux, n);
        ASSERT_EQ(unsignedResult.quotient, power ? ux / pow10(n) : 0) << show(ux, n);
        ASSERT_EQ(unsignedResult.remainder, power ? ux % pow10(n) : ux) << show(ux, n);
        auto x64 = static_cast<int64_t>(x);
        unsigned n64 = n % 22;
        // The reference divides in 128 bits because 10^19 does not fit in int64_t. Exponents 20
        // and 21 are expected to give 0.
        ASSERT_EQ(Int128Logic::divPow10(x64, n64), n64 <= 19 ? static_cast<int64_t>(x64 / static_cast<int128>(pow10(n64))) : 0) << show(x64, n64);
    }
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, MulShift10Cases) {
    const int128 e20 = static_cast<int128>(pow10(20)), e30 = static_cast<int128>(pow10(30)), e38 = static_cast<int128>(pow10(38));
    // Several products need far more than 128 bits although the scaled result fits. (10^38 - 1)^2
    // is 10^76 - 2 * 10^38 + 1, which divided by 10^38 and cut off gives 10^38 - 2.
    const ScaledProductCase cases[] = {
        {"10^20 * 10^20 n = 20", e20, e20, 20, e20, false},
        {"-10^20 * 10^20 n = 20", -e20, e20, 20, -e20, false},
        {"10^30 * 10^30 n = 10", e30, e30, 10, 0, true},
        {"10^38 * 10^38 n = 38", e38, e38, 38, e38, false},
        {"(10^38 - 1)^2 n = 38", e38 - 1, e38 - 1, 38, e38 - 2, false},
        {"-(10^38 - 1) * (10^38 - 1) n = 38", -(e38 - 1), e38 - 1, 38, -(e38 - 2), false},
        {"-2^127 * 1 n = 0", int128Min, 1, 0, int128Min, false},
        {"-2^127 * -1 n = 0", int128Min, -1, 0, 0, true},
        {"-2^127 * 10 n = 1", int128Min, 10, 1, int128Min, false},
        {"-2^127 * -10 n = 1", int128Min, -10, 1, 0, true},
        {"2^126 * 4 n = 1", static_cast<int128>(one << 126), 4, 1, 34028236692093846346337460743176821145_i128, false},
        {"small n = 3", -123456, 7, 3, -864, false},
    };
    checkScaledProducts(cases, mulShift10ByDivisor);
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, MulShift10MatchesWideReference) {
    checkScaledProductsAgainstReference(mulShift10ByDivisor, true);
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, MulDivCases) {
    const int128 e30 = static_cast<int128>(pow10(30)), two64 = static_cast<int128>(one << 64), two63 = static_cast<int128>(one << 63);
    // Overflow is judged on the final quotient, not on the product. max * max / -2^127 has the
    // magnitude 2^127 - 2 plus a tiny fraction, so it is cut to -2^127 + 2.
    const ScaledProductCase cases[] = {
        {"-7 * 3 / 2", -7, 3, 2, -10, false},
        {"7 * 3 / -2", 7, 3, -2, -10, false},
        {"10^30 * 10^30 / 10^30", e30, e30, e30, e30, false},
        {"10^30 * -10^30 / 7", e30, -e30, 7, 0, true},
        {"max * max / max", int128Max, int128Max, int128Max, int128Max, false},
        {"max * max / -2^127", int128Max, int128Max, int128Min, int128Min + 2, false},
        {"-2^127 * 1 / 1", int128Min, 1, 1, int128Min, false},
        {"-2^127 * -1 / 1", int128Min, -1, 1, 0, true},
        {"-2^127 * 1 / -1", int128Min, 1, -1, 0, true},
        {"-2^127 * 3 / 3", int128Min, 3, 3, int128Min, false},
        {"-2^127 * 3 / -3", int128Min, 3, -3, 0, true},
        {"-2^64 * 2^63 / 1", -two64, two63, 1, int128Min, false},
        // The true quotient -2^127 fits although the product alone does not
        {"2^64 * 2^63 / -1", two64, two63, -1, int128Min, false},
        {"max * 2 / -1", int128Max, 2, -1, 0, true},
        {"max * -1 / -1", int128Max, -1, -1, int128Max, false},
    };
    checkScaledProducts(cases, Int128Logic::mulDiv);
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, MulDivMatchesWideReference) {
    checkScaledProductsAgainstReference(Int128Logic::mulDiv, false);
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, MulDivRoundedCases) {
    const int128 e30 = static_cast<int128>(pow10(30));
    // (max * 9 + 7) / 10: times 10 / 9 its truncated quotient is max with remainder 7 of 9
    const int128 roundsPastMax = (int128Max / 10) * 9 + (int128Max % 10 * 9 + 7) / 10;
    // Ten times roundsPastMax is max * 9 + 7, and the remainder 7 of 9 rounds up to 2^127: too
    // large when positive, but exactly the minimum when negative. One less gives (max - 1) * 9 +
    // 6, which rounds up to max and still fits.
    const ScaledProductCase cases[] = {
        {"2 * 1 / 3", 2, 1, 3, 1, false},
        {"-2 * 1 / 3", -2, 1, 3, -1, false},
        {"2 * 1 / -3", 2, 1, -3, -1, false},
        {"1 * 1 / 3", 1, 1, 3, 0, false},
        {"-1 * 1 / 3", -1, 1, 3, 0, false},
        {"5 * 1 / 2", 5, 1, 2, 3, false},
        {"-5 * 1 / 2", -5, 1, 2, -3, false},
        {"1 * 125 / 1000", 1, 125, 1000, 0, false},
        {"1 * 1250 / 100", 1, 1250, 100, 13, false},
        {"-1 * 1250 / 100", -1, 1250, 100, -13, false},
        {"-7 * 3 / 2", -7, 3, 2, -11, false},
        {"exact", e30, e30, e30, e30, false},
        {"max * max / -2^127", int128Max, int128Max, int128Min, int128Min + 2, false},
        {"-2^127 * 3 / 3", int128Min, 3, 3, int128Min, false},
        {"-2^127 * 1 / -1", int128Min, 1, -1, 0, true},
        {"wide product rounds past max", roundsPastMax, 10, 9, 0, true},
        {"wide product rounds down to min", -roundsPastMax, 10, 9, int128Min, false},
        {"wide product rounds up to max", roundsPastMax - 1, 10, 9, int128Max, false},
    };
    checkScaledProducts(cases, Int128Logic::mulDivRounded);
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, MulDivRoundedMatchesWideReference) {
    checkScaledProductsAgainstReference(Int128Logic::mulDivRounded, false, true);
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, UnsignedMultiplication) {
    struct Case {
        const char* name;
        uint128 x;
        uint128 y;
        uint128 product;
        bool overflow;
    };
    // (2^64 - 1) * (2^64 + 1) is 2^128 - 1, the largest product that fits, although one operand
    // needs two words. All ones squared is (-1)^2 modulo 2^128, hence 1.
    const Case cases[] = {
        {"2^64 * 2^64", one << 64, one << 64, 0, true},
        {"(2^64 - 1) * (2^64 + 1)", (one << 64) - 1, (one << 64) + 1, allOnes, false},
        {"2^127 * 2", one << 127, 2, 0, true},
        {"all ones * 1", allOnes, 1, allOnes, false},
        {"all ones * 0", allOnes, 0, 0, false},
        {"all ones * all ones", allOnes, allOnes, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 7 is not the product of any row, so a call that fails to write its output is noticed.
        uint128 product = 7;
        EXPECT_EQ(Int128Logic::mulUnsignedWithOverflow(&c.x, &c.y, &product), c.overflow);
        EXPECT_EQ(product, c.product);
        EXPECT_EQ(Int128Logic::mulUnsigned(&c.x, &c.y), c.product);
    }
    RandomOperands random;
    for (unsigned round = 0; round < randomRounds; ++round) {
        uint128 x = static_cast<uint128>(random.next()), y = static_cast<uint128>(random.next()), expected, product;
        bool expectedOverflow = __builtin_mul_overflow(x, y, &expected);
        ASSERT_EQ(Int128Logic::mulUnsignedWithOverflow(&x, &y, &product), expectedOverflow) << show(x, y);
        ASSERT_EQ(product, expected) << show(x, y);
    }
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, DoubleConversions) {
    struct FromCase {
        double value;
        int128 expected;
    };
    // Fractions are cut toward zero. The last row is the largest double below 2^127: 53 one bits
    // moved up by 74 places, so that they end at bit 126.
    const FromCase fromCases[] = {
        {1.9, 1},
        {-1.9, -1},
        {0x1p100, static_cast<int128>(one << 100)},
        {-0x1p127, int128Min},
        {0x1.fffffffffffffp126, static_cast<int128>(((one << 53) - 1) << 74)},
    };
    for (const FromCase& c : fromCases) {
        SCOPED_TRACE(show(c.value));
        EXPECT_EQ(int128FromDouble(c.value), c.expected);
    }
    struct ToCase {
        int128 value;
        double expected;
    };
    // Values that need more than 53 bits round to the nearest double, ties to the even one: 2^53 +
    // 1 goes down to 2^53 and 2^53 + 3 up to 2^53 + 4. In the last row doubles are 2^48 apart, so
    // 2^47 alone would be a tie; the extra 1 in the lowest bit has to push it to the larger
    // magnitude.
    const ToCase toCases[] = {
        {-3, -3.0},
        {int128Max, 0x1p127},
        {int128Min, -0x1p127},
        {static_cast<int128>((one << 53) + 1), 0x1p53},
        {static_cast<int128>((one << 53) + 3), 0x1p53 + 4},
        {-static_cast<int128>((one << 100) + (one << 47) + 1), -(0x1p100 + 0x1p48)},
    };
    for (const ToCase& c : toCases) {
        SCOPED_TRACE(show(c.value));
        EXPECT_EQ(int128ToDouble(c.value), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(Int128LogicTest, DayOfYear) {
    struct Case {
        YearMonthDay date;
        int32_t expected;
    };
    // 1 March shows whether February had 29 days: 31 + 29 + 1 = 61 in a leap year, otherwise 60.
    // Years divisible by 100 are leap years only if 400 divides them too, and the negative years
    // follow the same rule with no offset.
    const Case cases[] = {
        {{2000, 3, 1}, 61},
        {{1900, 3, 1}, 60},
        {{2024, 12, 31}, 366},
        {{2023, 12, 31}, 365},
        {{2024, 2, 29}, 60},
        {{2024, 1, 1}, 1},
        {{-4, 3, 1}, 61},
        {{-100, 3, 1}, 60},
        {{-400, 3, 1}, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date.year << "-" << c.date.month << "-" << c.date.day);
        EXPECT_EQ(dayOfYear(c.date), c.expected);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
