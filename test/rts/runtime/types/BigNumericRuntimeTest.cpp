/*
 * Checks the 128-bit decimal runtime, in which a number is an unscaled integer and its scale comes
 * from the type word or an argument. Literals too wide for C++ are written as decimal text and
 * converted by two small helpers, which also make failures readable. Tables of fixed cases cover
 * text input and output and the arithmetic in its raising, flag-reporting and wrapping forms. The
 * last two tests recompute rounding and shifted sums with unbounded integers and require the same
 * result, or an error where it does not fit.
 */
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
#include "rts/runtime/types/ExactRounding.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace bignumericruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using typetest::RecordingTarget;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const char* const noDigits = "invalid number format: no digits found";
const char* const outsideRange = "invalid number format: value outside range";
const char* const invalidCharacters = "invalid number format: invalid characters";
const char* const lossOfPrecision = "invalid number format: loss of precision";
//---------------------------------------------------------------------------
/// The value of an optionally signed decimal literal, wrapping beyond 128 bits
int128 big(const char* text) {
    // The flag doubles as an offset, so the loop starts behind a minus sign. The remaining
    // characters are taken as digits without a check.
    bool negative = *text == '-';
    // The sum is built unsigned, where overflow is defined to wrap. This also yields the smallest
    // value: its magnitude 2^127 fits uint128, and 0 - 2^127 converts to -2^127.
    uint128 value = 0;
    for (const char* c = text + negative; *c; ++c) value = value * 10 + uint128(*c - '0');
    return static_cast<int128>(negative ? uint128(0) - value : value);
}
/// The decimal text of a value, for failure messages
string text(int128 value) {
    // Negation happens after the conversion to unsigned, because -value would overflow for the
    // smallest value.
    uint128 magnitude = value < 0 ? uint128(0) - uint128(value) : uint128(value);
    string digits;
    // The body runs at least once, so 0 becomes "0" and not an empty string.
    do {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude);
    return value < 0 ? "-" + digits : digits;
}
//---------------------------------------------------------------------------
const int128 minValue = static_cast<int128>(uint128(1) << 127);
const int128 maxValue = static_cast<int128>((uint128(1) << 127) - 1);
const int64_t minInt = numeric_limits<int64_t>::min();
const int64_t maxInt = numeric_limits<int64_t>::max();
/// Values v whose truncated quotient v * 10 / 9 is the largest value, with remainder 7
const int128 roundsPastMax = (maxValue / 10) * 9 + (maxValue % 10 * 9 + 7) / 10;
// Splitting off the last digit keeps the product with 9 inside 64 bits. Here 922337203685477580 *
// 9 + (7 * 9 + 7) / 10 gives 8301034833169298227. Ten times that is 9 * maxInt + 7, so truncation
// gives maxInt, while the remainder 7 is more than half of 9 and rounding goes one past it.
const int64_t intRoundsPastMax = (maxInt / 10) * 9 + (maxInt % 10 * 9 + 7) / 10;
//---------------------------------------------------------------------------
/// A bignumeric type word of the scale
TypeWord typeOf(uint16_t scale) { return typeword::make(SqlTypeId::BigNumeric, 38, scale); }
//---------------------------------------------------------------------------
struct BigNumericRuntimeTest : typetest::TypeRuntimeTest {};
//---------------------------------------------------------------------------
/// One input text at a scale, its value, or its message
struct InputCase {
    const char* text;
    // The number of decimals kept in the unscaled result: "12.3" at scale 3 becomes 12300.
    uint16_t scale;
    // The unscaled result as text, since an integer literal cannot express the larger values.
    const char* value;
    const char* message;
};
//---------------------------------------------------------------------------
const InputCase inputCases[] = {
    {"0", 0, "0", nullptr},
    {"  -42  ", 0, "-42", nullptr},
    {"+7", 2, "700", nullptr},
    {"12.34", 2, "1234", nullptr},
    {"12.3", 3, "12300", nullptr},
    {"-0.005", 3, "-5", nullptr},
    {"12.", 1, "120", nullptr},
    {"1.50", 1, "15", nullptr},
    {"1.5000000", 0, "0", lossOfPrecision},
    {"1.5e2", 0, "150", nullptr},
    {"1.55E1", 0, "0", lossOfPrecision},
    {"1.55e1", 1, "155", nullptr},
    {"3e2", 1, "3000", nullptr},
    {"1.55", 1, "0", lossOfPrecision},
    {"0.00000000000000000000000000000000000001", 38, "1", nullptr},
    {"1.000000000000000000000000000000000000000000", 0, "1", nullptr},
    {"0.000000000000000000000000000000000000001", 38, "0", lossOfPrecision},
    {"0.000000000000000000000000000000000000009", 38, "0", lossOfPrecision},
    {"1.00000000000000000000000000000000000000x", 0, "0", invalidCharacters},
    {"12345678901234567890123456789012345678", 0, "12345678901234567890123456789012345678", nullptr},
    {"170141183460469231731687303715884105727", 0, "170141183460469231731687303715884105727", nullptr},
    {"-170141183460469231731687303715884105728", 0, "-170141183460469231731687303715884105728", nullptr},
    {"170141183460469231731687303715884105728", 0, "0", outsideRange},
    {"17014118346046923173168730371588410572.8", 1, "0", outsideRange},
    {"-17014118346046923173168730371588410572.8", 1, "-170141183460469231731687303715884105728", nullptr},
    {"2e40", 0, "0", outsideRange},
    {"0e39", 0, "0", outsideRange},
    {"1e38", 0, "100000000000000000000000000000000000000", nullptr},
    {"12e", 0, "0", noDigits},
    {"1e-2", 0, "0", invalidCharacters},
    {"1e99999999999999999999", 0, "0", outsideRange},
    {"1e2x", 0, "0", invalidCharacters},
    {"1.5x", 1, "0", invalidCharacters},
    {"12a", 0, "0", invalidCharacters},
    {"1 2", 0, "0", invalidCharacters},
    {"", 0, "0", noDigits},
    {"  -  ", 0, "0", noDigits},
    {".5", 1, "0", invalidCharacters},
    {"abc", 0, "0", invalidCharacters},
    {"340282366920938463463374607431768211456", 0, "0", outsideRange},
    {"340282366920938463463374607431768211455", 0, "0", outsideRange},
};
//---------------------------------------------------------------------------
TEST_F(BigNumericRuntimeTest, InputRaises)
// Without an error flag invalid text raises 22P02 with its message
{
    // An exponent moves the point before the scale is applied: "1.55e1" is 15.5, which scale 1
    // stores as 155 and scale 0 refuses. Surplus digits are accepted if they are zeros, so "1.50"
    // fits scale 1 but "1.55" does not. The size of the exponent counts even for zero: "0e39" is
    // outside the range.
    for (auto& c : inputCases) {
        SCOPED_TRACE(string("'") + c.text + "' at scale " + to_string(c.scale));
        if (!c.message) {
            // One side is a std::string, so the comparison is by characters and a failure prints
            // the decimal digits.
            EXPECT_EQ(text(BigNumericRuntime::input(persistent(c.text), typeOf(c.scale), nullptr)), c.value);
            continue;
        }
        try {
            BigNumericRuntime::input(persistent(c.text), typeOf(c.scale), nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.getCode(), sqlstate::InvalidTextRepresentation);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(BigNumericRuntimeTest, InputSetsFlag)
// With a flag every failure, the digit parser's too, sets it and gives 0
{
    for (auto& c : inputCases) {
        SCOPED_TRACE(string("'") + c.text + "' at scale " + to_string(c.scale));
        // The flag starts as the opposite of what is expected, so input has to write it in both
        // directions.
        bool error = !c.message;
        EXPECT_EQ(text(BigNumericRuntime::input(persistent(c.text), typeOf(c.scale), &error)), c.message ? "0" : c.value);
        EXPECT_EQ(error, c.message != nullptr);
    }
}
//---------------------------------------------------------------------------
TEST_F(BigNumericRuntimeTest, InputChecksPrecisionBelow38)
// More digits than the precision raise 22003 or set the flag; 38 digits are bounded by the 128 bits only
{
    struct Case {
        const char* text;
        uint32_t precision, scale;
        // Null marks a text that must be rejected.
        const char* value;
    };
    // The precision limits the digits of the unscaled number. At scale 2 the text
    // "1000000000000000000" becomes 10^20, which has 21 digits and fails precision 20, while
    // "999999999999999999.99" becomes twenty nines and fits. The last row has 39 digits and is
    // still accepted at precision 38.
    const Case cases[] = {
        {"99999999999999999999", 20, 0, "99999999999999999999"},
        {"-99999999999999999999", 20, 0, "-99999999999999999999"},
        {"100000000000000000000", 20, 0, nullptr},
        {"-100000000000000000000", 20, 0, nullptr},
        {"999999999999999999.99", 20, 2, "99999999999999999999"},
        {"1000000000000000000", 20, 2, nullptr},
        {"1e20", 20, 0, nullptr},
        {"170141183460469231731687303715884105727", 38, 0, "170141183460469231731687303715884105727"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(string(c.text) + " into precision " + to_string(c.precision));
        TypeWord type = typeword::make(SqlTypeId::BigNumeric, c.precision, c.scale);
        bool error = false;
        // The same text is read in both modes: with the flag first, then without it, where a
        // rejected text must raise.
        int128 flagged = BigNumericRuntime::input(persistent(c.text), type, &error);
        EXPECT_EQ(error, !c.value);
        if (c.value) {
            EXPECT_EQ(text(flagged), c.value);
            EXPECT_EQ(text(BigNumericRuntime::input(persistent(c.text), type, nullptr)), c.value);
            continue;
        }
        EXPECT_EQ(flagged, 0);
        // Exceeding the precision has its own SQLSTATE and message, unlike the format errors of
        // the previous tests.
        test::expectRuntimeError([&] { BigNumericRuntime::input(persistent(c.text), type, nullptr); }, "22003", "numeric field overflow");
    }
}
//---------------------------------------------------------------------------
TEST_F(BigNumericRuntimeTest, InputOfArrayElementsIgnoresScale)
// An array type word reads at scale 0
{
    // With the scale of 2 applied, the result would be 4200.
    EXPECT_EQ(BigNumericRuntime::input(persistent("42"), typeword::arrayOf(typeOf(2)), nullptr), 42);
    // At scale 0 the fraction cannot be kept, so reading fails, although scale 2 would have
    // accepted it.
    EXPECT_THROW(BigNumericRuntime::input(persistent("4.2"), typeword::arrayOf(typeOf(2)), nullptr), RuntimeException);
}
//---------------------------------------------------------------------------
TEST_F(BigNumericRuntimeTest, InputReleasesTemporaryText)
// The consumer releases a temporary text on success, on a flagged failure and when raising
{
    // Its content is not checked here. It merely selects the mode in which input reports by flag.
    bool flag = false;
    for (bool withFlag : {false, true})
        for (const char* source : {"   12345678901234.5  ", "   1234567890123.55  ", "   abcdefghijklmnop  "}) {
            SCOPED_TRACE(string(source) + (withFlag ? " with flag" : ""));
            RuntimeString value = RuntimeString::createCopy(source, static_cast<uint32_t>(strlen(source)), RuntimeString::Temporary);
            // The address is noted before input consumes the text, so that it can be compared with
            // what the pool hands out next.
            const void* block = value.data();
            // At scale 1 the first text is valid, the second loses a digit and the third has no
            // digits at all. Without a flag the latter two raise, and the empty handler lets the
            // release check run after that as well.
            try {
                BigNumericRuntime::input(value, typeOf(1), withFlag ? &flag : nullptr);
            } catch (const RuntimeException&) {
            }
            EXPECT_TRUE(isReleased(block, value.length()));
        }
}
//---------------------------------------------------------------------------
TEST_F(BigNumericRuntimeTest, Output)
// Scale zeros, 18-digit groups across both halves, and the most negative value
{
    const struct {
        const char* value;
        // Sets where the point goes: 12345 at scale 2 is written 123.45. If the scale reaches the
        // number of digits, zeros fill up the front, so -5 at scale 3 becomes -0.005.
        uint16_t scale;
        const char* text;
    } cases[] = {
        {"0", 0, "0"},
        {"0", 3, "0.000"},
        {"12345", 2, "123.45"},
        {"-5", 3, "-0.005"},
        {"5", 38, "0.00000000000000000000000000000000000005"},
        {"1000000000000000000000000000000", 0, "1000000000000000000000000000000"},
        {"1000000000000000000000000000000", 5, "10000000000000000000000000.00000"},
        {"1000000000000000000000000000000", 30, "1.000000000000000000000000000000"},
        {"-1000000000000000000000000000001", 20, "-10000000000.00000000000000000001"},
        {"18446744073709551616", 0, "18446744073709551616"},
        {"18446744073709551616", 20, "0.18446744073709551616"},
        {"18446744073709551616", 19, "1.8446744073709551616"},
        {"-18446744073709551615", 1, "-1844674407370955161.5"},
        {"170141183460469231731687303715884105727", 0, "170141183460469231731687303715884105727"},
        {"-170141183460469231731687303715884105728", 0, "-170141183460469231731687303715884105728"},
        {"-170141183460469231731687303715884105728", 38, "-1.70141183460469231731687303715884105728"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.value) + " at scale " + to_string(c.scale));
        RecordingTarget target;
        BigNumericRuntime::output(&target, typeOf(c.scale), big(c.value));
        // Fatal, because the next two lines index the recorded calls.
        ASSERT_EQ(target.calls.size(), 2u);
        // The announced size has to be exact, with sign, point and filled-in zeros counted:
        // "-0.005" must announce 6.
        EXPECT_EQ(target.calls[0], "prepare " + to_string(strlen(c.text)));
        // The complete text arrives in a single write, so the digit groups must have been joined
        // beforehand.
        EXPECT_EQ(target.calls[1], string("write ") + c.text);
    }
    // An array type word is written at scale 0, matching how input reads it; with the scale of 2
    // this would be 123.45.
    StringOutputTarget target;
    BigNumericRuntime::output(&target, typeword::arrayOf(typeOf(2)), 12345);
    EXPECT_EQ(target.str(), "12345");
}
//---------------------------------------------------------------------------
TEST_F(BigNumericRuntimeTest, OutputReadsBack)
// Every text that output writes is read back to the same value
{
    // The scales lie around the borders of the 18-digit groups and at the upper end. At scale 38
    // the value 1 is written with 37 zeros after the point, and the smallest value still has one
    // digit before it.
    for (const char* value : {"1", "-99999999999999999999999999999999999999", "123456789012345678901234567890", "-170141183460469231731687303715884105728"})
        for (uint16_t scale : {0, 1, 18, 19, 37, 38}) {
            SCOPED_TRACE(string(value) + " at scale " + to_string(scale));
            StringOutputTarget target;
            BigNumericRuntime::output(&target, typeOf(scale), big(value));
            EXPECT_EQ(text(BigNumericRuntime::input(persistent(target.str()), typeOf(scale), nullptr)), value);
        }
}
//---------------------------------------------------------------------------
/// A call of a raising variant and what it gives: a value, or the SQLSTATE it raises
struct TrapCase {
    const char* name;
    // The call is stored and not run while the table is built, so that an exception arises inside
    // the loop, under the trace of its own case.
    function<int128()> call;
    // Not looked at when an error is expected; such rows hold 0 as a filler.
    int128 value;
    // An SQLSTATE in its integer form, or 0 when the call must return a value.
    int32_t code;
};
//---------------------------------------------------------------------------
TEST_F(BigNumericRuntimeTest, TrapVariants)
// Overflow raises 22003 and a zero divisor 22012; the limits themselves pass
{
    using R = BigNumericRuntime;
    // Raised where the exact result does not fit. Shifting 17014118346046923173168730371588410573
    // up by one place ends in 5730 and exceeds the largest value, which ends in 5727, while the
    // number one smaller ends in 5720 and passes. The smallest value divided by -1 belongs here as
    // well, since 2^127 has no positive counterpart in the type.
    const int32_t overflow = sqlstate::NumericValueOutOfRange;
    // A zero divisor has its own code, and it is expected with and without a scale shift.
    const int32_t divisionByZero = sqlstate::DivisionByZero;
    // Division scales the dividend first: divTrap(1, 3, 5) is 100000 / 3 = 33333, and
    // divRoundTrap(1, 8, 2) is 12.5 and gives 13. The scaled dividend may be wider than the
    // operands: maxInt * 10^18 needs more than 64 bits although the quotient by maxInt is 10^18.
    // Rounding comes before the range check, so the two rows with roundsPastMax differ: truncation
    // returns maxValue, rounding raises.
    const TrapCase cases[] = {
        {"fromIntShiftUpTrap", [] { return R::fromIntShiftUpTrap(-12, 3); }, -12000, 0},
        {"fromIntShiftUpTrap max", [] { return R::fromIntShiftUpTrap(maxInt, 19); }, big("92233720368547758070000000000000000000"), 0},
        {"fromIntShiftUpTrap overflow", [] { return R::fromIntShiftUpTrap(maxInt, 21); }, 0, overflow},
        {"fromDouble", [] { return R::fromDouble(-1.2345, 2, true); }, -123, 0},
        {"fromDouble NaN", [] { return R::fromDouble(NAN, 0, true); }, 0, overflow},
        // The shortest digits of 2^127 lie below it
        {"fromDouble 2^127", [] { return R::fromDouble(0x1p127, 0, true); }, static_cast<int128>(17014118346046923) * 10000000000 * 1000000000000, 0},
        {"fromDouble -2^127", [] { return R::fromDouble(-0x1p127, 0, true); }, -static_cast<int128>(17014118346046923) * 10000000000 * 1000000000000, 0},
        {"fromDouble 2^128", [] { return R::fromDouble(0x1p128, 0, true); }, 0, overflow},
        {"fromDouble rounds", [] { return R::fromDouble(4.355, 2, true); }, 436, 0},
        {"fromDouble 1e30 scaled", [] { return R::fromDouble(1e30, 10, true); }, 0, overflow},
        {"fromDouble unchecked", [] { return R::fromDouble(-1.2345, 2, false); }, -123, 0},
        {"fromDouble unchecked NaN", [] { return R::fromDouble(NAN, 0, false); }, 0, overflow},
        {"fromDouble unchecked infinity", [] { return R::fromDouble(INFINITY, 0, false); }, 0, overflow},
        {"fromDouble unchecked 2^128", [] { return R::fromDouble(0x1p128, 0, false); }, 0, overflow},
        {"toInt", [] { return R::toInt(int128(minInt), true); }, minInt, 0},
        {"toInt overflow", [] { return R::toInt(int128(maxInt) + 1, true); }, 0, overflow},
        {"toIntShiftUp", [] { return R::toIntShiftUp(-92, 17, true); }, -9200000000000000000ll, 0},
        {"toIntShiftUp 64-bit overflow", [] { return R::toIntShiftUp(93, 17, true); }, 0, overflow},
        {"toIntShiftUp 128-bit overflow", [] { return R::toIntShiftUp(maxValue / 10, 2, true); }, 0, overflow},
        {"toIntShiftDown truncates", [] { return R::toIntShiftDown(-25, 1, true, false); }, -2, 0},
        {"toIntShiftDown rounds", [] { return R::toIntShiftDown(-25, 1, true, true); }, -3, 0},
        {"toIntShiftDown rounds below half", [] { return R::toIntShiftDown(249, 2, true, true); }, 2, 0},
        {"toIntShiftDown rounds at the limit", [] { return R::toIntShiftDown(maxValue, 0, false, true); }, -1, 0},
        {"toIntShiftDown keeps a value whose half overflows", [] { return R::toIntShiftDown(maxValue, 38, true, true); }, 1, 0},
        {"toIntShiftDown overflow", [] { return R::toIntShiftDown(big("92233720368547758075"), 1, true, true); }, 0, overflow},
        {"shiftUpTrap", [] { return R::shiftUpTrap(big("-17014118346046923173168730371588410572"), 1); }, big("-170141183460469231731687303715884105720"), 0},
        {"shiftUpTrap overflow", [] { return R::shiftUpTrap(big("17014118346046923173168730371588410573"), 1); }, 0, overflow},
        {"addTrap", [] { return R::addTrap(maxValue, -1); }, maxValue - 1, 0},
        {"addTrap overflow", [] { return R::addTrap(maxValue, 1); }, 0, overflow},
        {"subTrap overflow", [] { return R::subTrap(minValue, 1); }, 0, overflow},
        {"mulTrap", [] { return R::mulTrap(big("-10000000000000000000"), big("10000000000000000000")); }, big("-100000000000000000000000000000000000000"), 0},
        {"mulTrap overflow", [] { return R::mulTrap(big("100000000000000000000"), big("10000000000000000000")); }, 0, overflow},
        {"mulShiftTrap", [] { return R::mulShiftTrap(big("1000000000000000000000000000000"), -250, 30); }, -250, 0},
        {"mulShiftTrap overflow", [] { return R::mulShiftTrap(maxValue, 11, 1); }, 0, overflow},
        {"divTrap scaled", [] { return R::divTrap(1, 3, 5); }, 33333, 0},
        {"divTrap scaled wide", [] { return R::divTrap(maxValue, maxValue, 38); }, big("100000000000000000000000000000000000000"), 0},
        {"divTrap scaled overflow", [] { return R::divTrap(maxValue, 1, 1); }, 0, overflow},
        {"divTrap zero", [] { return R::divTrap(5, 0, 2); }, 0, divisionByZero},
        {"divTrap zero unscaled", [] { return R::divTrap(5, 0, 0); }, 0, divisionByZero},
        {"divTrap truncates", [] { return R::divTrap(-7, 2, 0); }, -3, 0},
        {"divTrap minus one", [] { return R::divTrap(maxValue, -1, 0); }, -maxValue, 0},
        {"divTrap smallest by minus one", [] { return R::divTrap(minValue, -1, 0); }, 0, overflow},
        {"divRoundTrap rounds 2/3", [] { return R::divRoundTrap(2, 3, 6); }, 666667, 0},
        {"divRoundTrap rounds -2/3", [] { return R::divRoundTrap(-2, 3, 6); }, -666667, 0},
        {"divRoundTrap rounds 2/-3", [] { return R::divRoundTrap(2, -3, 6); }, -666667, 0},
        {"divRoundTrap rounds 1/3 down", [] { return R::divRoundTrap(1, 3, 6); }, 333333, 0},
        {"divRoundTrap rounds a half away from zero", [] { return R::divRoundTrap(1, 8, 2); }, 13, 0},
        {"divRoundTrap rounds a negative half away from zero", [] { return R::divRoundTrap(-1, 8, 2); }, -13, 0},
        {"divRoundTrap rounds unscaled", [] { return R::divRoundTrap(-7, 2, 0); }, -4, 0},
        {"divRoundTrap rounds a 128-bit dividend", [] { return R::divRoundTrap(maxValue, 2, 0); }, big("85070591730234615865843651857942052864"), 0},
        {"divRoundTrap rounding overflows", [] { return R::divRoundTrap(roundsPastMax, 9, 1); }, 0, overflow},
        {"divTrap truncation fits", [] { return R::divTrap(roundsPastMax, 9, 1); }, maxValue, 0},
        {"divRoundTrap rounding by zero", [] { return R::divRoundTrap(5, 0, 2); }, 0, divisionByZero},
        {"remTrap", [] { return R::remTrap(-7, 2); }, -1, 0},
        {"remTrap zero", [] { return R::remTrap(7, 0); }, 0, divisionByZero},
        {"divIntTrap", [] { return R::divIntTrap(1, 8, 3); }, 125, 0},
        {"divIntTrap wide product", [] { return R::divIntTrap(maxInt, maxInt, 18); }, 1000000000000000000ll, 0},
        {"divIntTrap zero", [] { return R::divIntTrap(1, 0, 0); }, 0, divisionByZero},
        {"divIntTrap smallest by minus one", [] { return R::divIntTrap(minInt, -1, 0); }, 0, overflow},
        {"divIntTrap outside 64 bits", [] { return R::divIntTrap(maxInt, 1, 1); }, 0, overflow},
        {"divIntRoundTrap rounds", [] { return R::divIntRoundTrap(-2, 3, 6); }, -666667, 0},
        {"divIntRoundTrap rounds a half", [] { return R::divIntRoundTrap(1, 8, 2); }, 13, 0},
        {"divIntRoundTrap rounding leaves 64 bits", [] { return R::divIntRoundTrap(intRoundsPastMax, 9, 1); }, 0, overflow},
        {"divIntTrap truncation fits", [] { return R::divIntTrap(intRoundsPastMax, 9, 1); }, maxInt, 0},
        {"absTrap", [] { return R::absTrap(minValue + 1); }, maxValue, 0},
        {"absTrap smallest", [] { return R::absTrap(minValue); }, 0, overflow},
        {"negTrap smallest", [] { return R::negTrap(minValue); }, 0, overflow},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows without a code must return normally; an exception there is not caught and ends the
        // test.
        if (!c.code) {
            // Both sides are turned into decimal text, so a mismatch prints readable numbers.
            EXPECT_EQ(text(c.call()), text(c.value));
            continue;
        }
        try {
            c.call();
            // Reached when the call returns although an error was expected. It records the failure
            // and lets the remaining rows run.
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.getCode(), c.code);
        }
    }
}
//---------------------------------------------------------------------------
/// A call of a flag-reporting variant, its value and its flag
struct CheckCase {
    const char* name;
    function<int128(bool*)> call;
    // Checked for failing calls too, so the value returned beside a set flag is part of what
    // callers may see.
    int128 value;
    // Set for lost remainders as well as for overflow: -1250 shifted down by 2 gives -12 with the
    // flag set, while -1200 gives -12 with the flag cleared.
    bool flag;
};
//---------------------------------------------------------------------------
TEST_F(BigNumericRuntimeTest, CheckVariants)
// The flag is set on failure and cleared on success
{
    using R = BigNumericRuntime;
    // Where a result is too wide, several rows expect the wrapped low bits: 10 shifted up by 18
    // places is 10^19, which as int64_t is 10^19 - 2^64 = -8446744073709551616. The rows that call
    // fromIntShiftUp or shiftUp for their expectation tie the checked variant to the plain one in
    // the same way.
    const CheckCase cases[] = {
        {"fromIntShiftDown exact", [](bool* f) { return R::fromIntShiftDown(-1200, 2, f); }, -12, false},
        {"fromIntShiftDown remainder", [](bool* f) { return R::fromIntShiftDown(-1250, 2, f); }, -12, true},
        {"fromIntShiftDown by 38", [](bool* f) { return R::fromIntShiftDown(minInt, 38, f); }, 0, true},
        {"fromIntShiftUpOverflow", [](bool* f) { return R::fromIntShiftUpOverflow(minInt, 19, f); }, big("-92233720368547758080000000000000000000"), false},
        {"fromIntShiftUpOverflow overflow", [](bool* f) { return R::fromIntShiftUpOverflow(minInt, 21, f); }, R::fromIntShiftUp(minInt, 21), true},
        {"fromDoubleCheck", [](bool* f) { return R::fromDoubleCheck(2.5, 3, f); }, 2500, false},
        {"fromDoubleCheck NaN", [](bool* f) { return R::fromDoubleCheck(NAN, 0, f); }, 0, true},
        {"fromDoubleCheck infinity", [](bool* f) { return R::fromDoubleCheck(-INFINITY, 0, f); }, 0, true},
        {"toIntCheck", [](bool* f) { return R::toIntCheck(maxInt, f); }, maxInt, false},
        {"toIntCheck outside", [](bool* f) { return R::toIntCheck(int128(minInt) - 1, f); }, maxInt, true},
        {"toIntShiftUpCheck", [](bool* f) { return R::toIntShiftUpCheck(-3, 18, f); }, -3000000000000000000ll, false},
        {"toIntShiftUpCheck outside", [](bool* f) { return R::toIntShiftUpCheck(10, 18, f); }, static_cast<int64_t>(int128(10000000000000000000ull)), true},
        {"toIntShiftUpCheck product overflow", [](bool* f) { return R::toIntShiftUpCheck(minValue, 1, f); }, 0, true},
        {"toIntShiftDownRoundCheck", [](bool* f) { return R::toIntShiftDownRoundCheck(15, 1, true, f); }, 2, false},
        {"toIntShiftDownRoundCheck truncating", [](bool* f) { return R::toIntShiftDownRoundCheck(15, 1, false, f); }, 1, false},
        {"toIntShiftDownRoundCheck outside", [](bool* f) { return R::toIntShiftDownRoundCheck(big("-92233720368547758085"), 1, true, f); }, static_cast<int64_t>(big("-9223372036854775809")), true},
        {"toIntShiftDownCheck remainder", [](bool* f) { return R::toIntShiftDownCheck(-15, 1, f); }, -1, true},
        {"toIntShiftDownCheck exact", [](bool* f) { return R::toIntShiftDownCheck(-10, 1, f); }, -1, false},
        {"shiftUpCheck", [](bool* f) { return R::shiftUpCheck(-1, 38, f); }, big("-100000000000000000000000000000000000000"), false},
        {"shiftUpCheck overflow", [](bool* f) { return R::shiftUpCheck(2, 38, f); }, R::shiftUp(2, 38), true},
        {"shiftDownCheck", [](bool* f) { return R::shiftDownCheck(-700, 2, f); }, -7, false},
        {"shiftDownCheck remainder", [](bool* f) { return R::shiftDownCheck(minValue, 38, f); }, -1, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to the wrong answer, so a call that forgets to clear the flag on success fails as
        // surely as one that forgets to set it.
        bool flag = !c.flag;
        EXPECT_EQ(text(c.call(&flag)), text(c.value));
        EXPECT_EQ(flag, c.flag);
    }
    // This function also takes a null flag and then drops the remainder without a report.
    EXPECT_EQ(R::fromIntShiftDown(-1250, 2, nullptr), -12);
}
//---------------------------------------------------------------------------
TEST_F(BigNumericRuntimeTest, PlainVariantsWrapWithoutFaulting)
// The plain variants wrap, and the divisors that trap in hardware give defined results
{
    using R = BigNumericRuntime;
    EXPECT_EQ(R::add(maxValue, 1), minValue);
    EXPECT_EQ(R::sub(minValue, 1), maxValue);
    // The negation of -2^127 is 2^127, which wraps back to the value itself; abs meets the same
    // case on the next line.
    EXPECT_EQ(R::neg(minValue), minValue);
    EXPECT_EQ(R::abs(minValue), minValue);
    EXPECT_EQ(R::abs(-5), 5);
    // The product is 2^128, whose low 128 bits are zero.
    EXPECT_EQ(R::mul(static_cast<int128>(uint128(1) << 64), static_cast<int128>(uint128(1) << 64)), 0);
    // The shifted number ends in 5730 and lies just above the largest value; subtracting 2^128
    // gives the expected negative number.
    EXPECT_EQ(R::shiftUp(big("17014118346046923173168730371588410573"), 1), big("-170141183460469231731687303715884105726"));
    EXPECT_EQ(R::fromIntShiftUp(-3, 20), big("-300000000000000000000"));
    EXPECT_EQ(R::shiftDown(-199, 2), -1);
    // The product -225 is shifted down by one place to -22.5 and truncated towards zero, not
    // rounded to -23.
    EXPECT_EQ(R::mulShift(-15, 15, 1), -22);
    EXPECT_EQ(R::div(-10, 4, 0), -2);
    // The dividend is scaled before dividing: 1000 / -3 is -333 after truncation.
    EXPECT_EQ(R::div(1, -3, 3), -333);
    EXPECT_EQ(R::div(minValue, -1, 0), minValue);
    // A zero divisor must neither raise nor fault in the plain form. The remainder is defined as
    // 0.
    EXPECT_EQ(R::rem(17, 0), 0);
    // The matching quotient would overflow, which some processors answer with a fault, although
    // the remainder itself is plainly 0.
    EXPECT_EQ(R::rem(minValue, -1), 0);
    EXPECT_EQ(R::rem(-17, 5), -2);
    EXPECT_EQ(R::divInt(1, 8, 3), 125);
    EXPECT_EQ(R::divInt(-7, 2, 0), -3);
    // For a zero divisor the 64-bit form returns the negated dividend, unlike the 128-bit div,
    // which returns 0. The next line fits the same pattern, as negating minInt wraps to minInt.
    EXPECT_EQ(R::divInt(7, 0, 0), -7);
    EXPECT_EQ(R::divInt(minInt, -1, 0), minInt);
    EXPECT_EQ(R::div(5, 0, 2), 0);
    // 2000000 / 3 is 666666.67, and rounding goes away from zero for negative results too.
    EXPECT_EQ(R::divRound(-2, 3, 6), -666667);
    EXPECT_EQ(R::divRound(5, 0, 2), 0);
    EXPECT_EQ(R::divRound(minValue, -1, 0), minValue);
    EXPECT_EQ(R::divIntRound(2, -3, 6), -666667);
    EXPECT_EQ(R::divIntRound(1, 8, 2), 13);
    EXPECT_EQ(R::divIntRound(7, 0, 0), -7);
    // Unchecked conversion keeps the low 64 bits: 2^63 becomes minInt.
    EXPECT_EQ(R::toInt(int128(maxInt) + 1, false), minInt);
    // Compared without tolerance, so the result has to be the very double that the literal
    // denotes.
    EXPECT_EQ(R::toDouble(-12345, 2), -123.45);
    // A power of two is exact as a double, so the smallest value converts without rounding.
    EXPECT_EQ(R::toDouble(minValue, 0), -0x1p127);
    EXPECT_EQ(R::sign(minValue), -1);
    EXPECT_EQ(R::sign(0), 0);
    EXPECT_EQ(R::sign(maxValue), 1);
}
//---------------------------------------------------------------------------
TEST_F(BigNumericRuntimeTest, Compare)
// Products beyond 128 bits order by the sign of the scaled side
{
    using R = BigNumericRuntime;
    const struct {
        const char* name;
        // The sign of the comparison, computed while the table is built. The up variants scale the
        // second operand and the down variants the first: compareShiftUp(1500, 15, 2) compares
        // 1500 with 15 * 100 and gives 0, and compareShiftDown(-15, -1499, 2) compares -1500 with
        // -1499 and gives -1.
        int32_t result;
        // When the scaled side leaves 128 bits, its sign alone decides: 2 * 10^38 is above the
        // largest value, -2 * 10^38 below the smallest. NaN counts as greater than the numbers
        // tested, so both extremes give -1 against it, and the smallest value is still above minus
        // infinity.
        int32_t expected;
    } cases[] = {
        {"less", R::compare(minValue, maxValue), -1},
        {"equal", R::compare(-3, -3), 0},
        {"greater", R::compare(0, -1), 1},
        {"shift up", R::compareShiftUp(1500, 15, 2), 0},
        {"shift up less", R::compareShiftUp(1499, 15, 2), -1},
        {"shift up positive overflow", R::compareShiftUp(maxValue, big("1000000000000"), 38), -1},
        {"shift up negative overflow", R::compareShiftUp(minValue, big("-1000000000000"), 38), 1},
        {"shift down", R::compareShiftDown(-15, -1499, 2), -1},
        {"shift down positive overflow", R::compareShiftDown(2, maxValue, 38), 1},
        {"shift down negative overflow", R::compareShiftDown(-2, minValue, 38), -1},
        {"int", R::compareInt(int128(maxInt) + 1, maxInt), 1},
        {"int smallest", R::compareInt(minInt, minInt), 0},
        {"int shift up", R::compareIntShiftUp(-250, -25, 1), 0},
        {"int shift up overflow", R::compareIntShiftUp(maxValue, maxInt, 38), -1},
        {"int shift up negative overflow", R::compareIntShiftUp(minValue, minInt, 38), 1},
        {"int shift down", R::compareIntShiftDown(3, 299, 2), 1},
        {"int shift down overflow", R::compareIntShiftDown(-2, minInt, 38), -1},
        {"double", R::compareDouble(125, 1.25, 2), 0},
        {"double greater", R::compareDouble(125, 1.5, 2), -1},
        {"double less", R::compareDouble(-125, -1.5, 2), 1},
        {"double NaN", R::compareDouble(maxValue, NAN, 0), -1},
        {"double NaN small", R::compareDouble(minValue, NAN, 0), -1},
        {"double infinity", R::compareDouble(minValue, -INFINITY, 0), 1},
    };
    // The calls have already run by now, so a trace names a wrong result but not a call that
    // raised.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(BigNumericRuntimeTest, Rounding)
// Integer rounding keeps the scale; decimal rounding beyond 38 places leaves 0
{
    using R = BigNumericRuntime;
    const struct {
        const char* name;
        // One-argument-scale rounding returns a whole number at the old scale: 25 at scale 1 is
        // 2.5 and rounds to 3.0, stored as 30. With a digit count the dropped places are the scale
        // minus that count: 12345 at scale 2 is 123.45, and -1 drops three digits and leaves
        // 12000, that is 120.00.
        int128 result;
        // At 39 dropped places the result is 0 for both extremes, because half of 10^39 is larger
        // than a 128-bit value can be. At 38 dropped places 1.2 * 10^38 still rounds to one unit
        // of 10^38.
        int128 expected;
    } cases[] = {
        {"round 2.5", R::round(25, 1), 30},
        {"round -2.5", R::round(-25, 1), -30},
        {"round 2.49", R::round(249, 2), 200},
        {"round -2.49", R::round(-249, 2), -200},
        {"trunc -2.5", R::trunc(-25, 1), -20},
        {"ceil -2.5", R::ceil(-25, 1), -20},
        {"ceil 2.5", R::ceil(25, 1), 30},
        {"ceil 2.0", R::ceil(20, 1), 20},
        {"floor -2.5", R::floor(-25, 1), -30},
        {"floor 2.5", R::floor(25, 1), 20},
        {"floor -2.0", R::floor(-20, 1), -20},
        {"scale 0", R::round(-7, 0), -7},
        {"round at scale 38", R::round(big("50000000000000000000000000000000000000"), 38), big("100000000000000000000000000000000000000")},
        {"floor at scale 38", R::floor(-1, 38), big("-100000000000000000000000000000000000000")},
        {"round2 to tens", R::round2(12345, -1, 2), 12000}, {"round2 to tens up", R::round2(-12500, -1, 2), -13000},
        {"round2 to one place", R::round2(-12345, 1, 2), -12350},
        {"round2 below half", R::round2(12344, 1, 2), 12340},
        {"round2 unchanged", R::round2(12345, 2, 2), 12345},
        {"round2 beyond the scale", R::round2(12345, 5, 2), 12345},
        {"round2 -39", R::round2(maxValue, -39, 0), 0},
        {"round2 36 places left", R::round2(big("5000000000000000000000000000000000000"), -36, 1), big("10000000000000000000000000000000000000")},
        {"round2 38 places dropped", R::round2(big("120000000000000000000000000000000000000"), -36, 2), big("100000000000000000000000000000000000000")},
        {"trunc2 to tens", R::trunc2(-12999, -1, 2), -12000},
        {"trunc2 to one place", R::trunc2(12399, 1, 2), 12390},
        {"trunc2 -39", R::trunc2(minValue, -39, 0), 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(c.result), text(c.expected));
    }
}
//---------------------------------------------------------------------------
TEST_F(BigNumericRuntimeTest, Registered)
// Every function is registered under its class
{
    using D = BigNumericRuntime::Descriptors;
    typetest::expectRegistered("BigNumericRuntime", {&D::fromIntShiftDown, &D::fromIntShiftUp, &D::fromIntShiftUpTrap, &D::fromIntShiftUpOverflow, &D::fromDouble, &D::fromDoubleCheck, &D::toInt, &D::toIntCheck, &D::toIntShiftUp, &D::toIntShiftUpCheck, &D::toIntShiftDown, &D::toIntShiftDownRoundCheck, &D::toIntShiftDownCheck, &D::toDouble, &D::exceedsPrecision, &D::shiftUp, &D::shiftUpTrap, &D::shiftUpCheck, &D::shiftDown, &D::shiftDownCheck, &D::compare, &D::compareShiftUp, &D::compareShiftDown, &D::compareInt, &D::compareIntShiftUp, &D::compareIntShiftDown, &D::compareDouble, &D::add, &D::addTrap, &D::sub, &D::subTrap, &D::addShiftDown, &D::addShiftDownTrap, &D::subShiftDown, &D::subShiftDownTrap, &D::mul, &D::mulTrap, &D::mulShift, &D::mulShiftTrap, &D::div, &D::divTrap, &D::rem, &D::remTrap, &D::divInt, &D::divIntTrap, &D::abs, &D::absTrap, &D::neg, &D::negTrap, &D::sign, &D::ceil, &D::floor, &D::round, &D::trunc, &D::round2, &D::trunc2, &D::output, &D::input});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(BigNumericRuntimeTest, RoundingNearTheLimits)
// Every result equals exact rounding, or raises 22003 where that leaves 128 bits
{
    using boost::multiprecision::cpp_int;
    using typetest::ExactRounding;
    using R = BigNumericRuntime;
    // 5 * 10^37 is half of 10^38 and the value just below it is the closest that still rounds
    // down. 1.5 * 10^38 is also a half: rounded at 38 places it would be 2 * 10^38, which does not
    // fit and must raise, while truncation gives 10^38.
    const int128 values[] = {minValue, minValue + 1, -big("50000000000000000000000000000000000000"), -1, 0, 1, big("49999999999999999999999999999999999999"), big("150000000000000000000000000000000000000"), maxValue - 1, maxValue};
    const cpp_int lowest(text(minValue)), highest(text(maxValue));
    // Joins the exact result and the call under test. The call is passed as a function, so that
    // the helper can catch the error that is due when the expectation lies outside the limits.
    auto check = [&](const char* name, cpp_int expected, const function<int128()>& run) {
        SCOPED_TRACE(name);
        typetest::expectExactOrOutOfRange(expected, lowest, highest, [&] { return cpp_int(text(run())); });
    };
    for (int128 value : values) {
        cpp_int exact(text(value));
        // 10^38 is the largest power of ten in 128 bits, so scale 39 needs a unit that cannot be
        // represented. There ceil of 1 would be 10^39 and must raise, while trunc of 1 is simply
        // 0.
        for (uint32_t scale : {0u, 1u, 2u, 37u, 38u, 39u}) {
            SCOPED_TRACE(text(value) + " at scale " + to_string(scale));
            check("ceil", typetest::roundExactly(exact, scale, ExactRounding::Ceiling), [&] { return R::ceil(value, scale); });
            check("floor", typetest::roundExactly(exact, scale, ExactRounding::Floor), [&] { return R::floor(value, scale); });
            check("round", typetest::roundExactly(exact, scale, ExactRounding::HalfAwayFromZero), [&] { return R::round(value, scale); });
            check("trunc", typetest::roundExactly(exact, scale, ExactRounding::TowardZero), [&] { return R::trunc(value, scale); });
            for (int32_t digits = -41; digits <= 39; ++digits) {
                SCOPED_TRACE(to_string(digits) + " places");
                // Widened to 64 bits first, since subtracting in uint32_t would turn a negative
                // difference into a huge count. Scale 2 with -41 digits drops 43 places; scale 1
                // with 5 digits gives -4.
                int64_t dropped = int64_t(scale) - digits;
                // A negative difference asks for more decimals than the value has, so nothing is
                // dropped and the value must come back unchanged.
                unsigned places = dropped > 0 ? static_cast<unsigned>(dropped) : 0;
                check("round2", typetest::roundExactly(exact, places, ExactRounding::HalfAwayFromZero), [&] { return R::round2(value, digits, scale); });
                check("trunc2", typetest::roundExactly(exact, places, ExactRounding::TowardZero), [&] { return R::trunc2(value, digits, scale); });
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(BigNumericRuntimeTest, ShiftedSumsTruncateTheExactResult)
// a / 10^m + b / 10^n and a / 10^m - b / 10^n against exact arithmetic: the
// fractions of both operands may pass a unit together, or differ in sign
// from the units' sum; results beyond 128 bits raise 22003 or wrap
{
    using boost::multiprecision::cpp_int;
    using R = BigNumericRuntime;
    // The small values expose sums that truncate each operand by itself. With both shifts at 1, 6
    // and 6 are 0.6 + 0.6 = 1.2 and must give 1, not 0. Likewise 15 and -6 are 1.5 - 0.6 = 0.9 and
    // must give 0, although the whole parts add up to 1. The values near 10^38 do the same for the
    // shift of 38.
    const int128 values[] = {minValue, minValue + 1, -big("99999999999999999999999999999999999999"), -big("60000000000000000000000000000000000000"), -15, -6, -1, 0, 1, 4, 6, 15, big("40000000000000000000000000000000000000"), big("60000000000000000000000000000000000000"), big("99999999999999999999999999999999999999"), big("100000000000000000000000000000000000000"), maxValue - 1, maxValue};
    const uint32_t shifts[] = {0, 1, 2, 37, 38};
    // The distance between two numbers that share the same 128 bits, used below to predict the
    // result of the plain variants.
    const cpp_int lowest(text(minValue)), highest(text(maxValue)), wrap = cpp_int(1) << 128;
    for (int128 left : values)
        for (int128 right : values)
            for (uint32_t leftShift : shifts)
                for (uint32_t rightShift : shifts)
                    for (bool subtract : {false, true}) {
                        SCOPED_TRACE(text(left) + (subtract ? " - " : " + ") + text(right) + " shifted by " + to_string(leftShift) + ", " + to_string(rightShift));
                        cpp_int a(text(left)), b(text(right));
                        // Each operand is multiplied by the power of the other one's shift, which
                        // brings both to the denominator 10^(leftShift + rightShift). For 6
                        // shifted by 1 and 15 shifted by 2 that is 600 + 150 over 1000, or 0.75,
                        // which truncates to 0. The sum is divided once, so no fraction is lost
                        // earlier.
                        a *= boost::multiprecision::pow(cpp_int(10), rightShift);
                        b *= boost::multiprecision::pow(cpp_int(10), leftShift);
                        // Division truncates toward zero
                        cpp_int expected = (subtract ? cpp_int(a - b) : cpp_int(a + b)) / boost::multiprecision::pow(cpp_int(10), leftShift + rightShift);
                        // The raising variants must return the exact result if it lies within the
                        // limits and raise if it does not.
                        typetest::expectExactOrOutOfRange(expected, lowest, highest, [&] { return cpp_int(text(subtract ? R::subShiftDownTrap(left, right, leftShift, rightShift) : R::addShiftDownTrap(left, right, leftShift, rightShift))); });
                        // Maps the exact result into the 128-bit range: take the distance from the
                        // lowest value modulo 2^128, then add the lowest value again. The
                        // remainder of a negative number is negative, hence the added wrap and the
                        // second remainder. One above the highest value gives distance 2^128, then
                        // 0, and so the lowest value; results in range stay as they are.
                        cpp_int wrapped = ((expected - lowest) % wrap + wrap) % wrap + lowest;
                        EXPECT_EQ(cpp_int(text(subtract ? R::subShiftDown(left, right, leftShift, rightShift) : R::addShiftDown(left, right, leftShift, rightShift))), wrapped);
                    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
