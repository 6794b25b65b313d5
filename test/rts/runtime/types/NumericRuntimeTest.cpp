/*
 * Exercises decimals stored as 64-bit integers scaled by a power of ten: parsing text, printing,
 * rounding, changing the scale and registration. Most tests walk a table of cases, open a trace
 * per row and compare the stored integer, the printed text or the raised error with the row. One
 * table of input texts feeds both the raising and the flagging way of reporting bad text, so a new
 * row must hold for both. The closing test takes no expected numbers from a table but computes
 * them in unbounded integers around the 64-bit limits.
 */
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/interface/RegisterRuntimeFunctions.hpp"
#include "rts/runtime/types/ExactRounding.hpp"
#include "rts/runtime/types/NumericRuntime.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace numericruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const char* const noDigits = "invalid number format: no digits found";
// Covers values whose scaled integer leaves 64 bits: "1e17" at scale 2 would need 10^19, while
// "1e16" gives 10^18 and fits. "0e17" is rejected as well, so the exponent is limited whatever the
// digits before it are.
const char* const outsideRange = "invalid number format: value outside range";
// Besides stray letters this covers signed or missing exponent digits, a second sign, a leading
// point and a tab; only blanks may surround the number in the cases below.
const char* const invalidCharacters = "invalid number format: invalid characters";
// Raised for a nonzero digit beyond the scale, counted after the exponent is applied: "1.25e1" is
// 12.5 and fails at scale 0, while "1.20e1" is 12 and passes.
const char* const lossOfPrecision = "invalid number format: loss of precision";
//---------------------------------------------------------------------------
constexpr int64_t int64Max = numeric_limits<int64_t>::max();
// Its magnitude is one more than int64Max, so the tables use it to catch code that builds or
// negates a positive 64-bit value first.
constexpr int64_t int64Min = numeric_limits<int64_t>::min();
//---------------------------------------------------------------------------
/// The numeric type word of a scale
TypeWord numeric(uint16_t scale) { return typeword::make(SqlTypeId::Numeric, 19, scale); }
/// The array type word of numerics of a scale; arrays carry no scale
TypeWord numericArray(uint16_t scale) { return numeric(scale) | typeword::arrayBit; }
//---------------------------------------------------------------------------
struct NumericRuntimeTest : typetest::TypeRuntimeTest {};
//---------------------------------------------------------------------------
/// One input text at a type, and its value or the message it is rejected with
struct InputCase {
    // Handed over through persistent() in the tests that use this table; temporary texts have a
    // test of their own.
    const char* text;
    // Carries the scale that decides how many fraction digits are kept. With the array bit set the
    // scale counts as 0, so "12" at numericArray(2) stays 12 rather than becoming 1200.
    TypeWord type;
    // The scaled integer, so "12.3" at scale 2 is 1230. Rejected rows must hold 0 here, because
    // the flagging test compares this field for them too.
    int64_t value;
    // Null marks an accepted text. Both input tests branch on this, so a rejected row without a
    // message would be taken as valid with value 0.
    const char* message;
};
//---------------------------------------------------------------------------
const InputCase inputCases[] = {
    {"12.3", numeric(2), 1230, nullptr},
    {"12.340", numeric(2), 1234, nullptr},
    {"1.2e1", numeric(2), 1200, nullptr},
    {"1.2E1", numeric(2), 1200, nullptr},
    {"1e2", numeric(2), 10000, nullptr},
    {"12.e1", numeric(2), 12000, nullptr},
    {"  -0.05  ", numeric(2), -5, nullptr},
    {"+3", numeric(2), 300, nullptr},
    {"-0", numeric(2), 0, nullptr},
    {"0.000", numeric(0), 0, nullptr},
    {"12.0", numeric(0), 12, nullptr},
    {"12.", numeric(0), 12, nullptr},
    {"1.25e1", numeric(0), 0, lossOfPrecision},
    {"1.20e1", numeric(0), 12, nullptr},
    {"123.456", numeric(3), 123456, nullptr},
    {"0.123456789012345678", numeric(18), 123456789012345678, nullptr},
    {"0.1234567890123456780000", numeric(18), 123456789012345678, nullptr},
    {"-9.223372036854775808", numeric(18), int64Min, nullptr},
    {"9.223372036854775807", numeric(18), int64Max, nullptr},
    {"92233720368547758.07", numeric(2), int64Max, nullptr},
    {"-92233720368547758.08", numeric(2), int64Min, nullptr},
    {"9223372036854775807", numeric(0), int64Max, nullptr},
    {"-9223372036854775808", numeric(0), int64Min, nullptr},
    {"12.5", numericArray(2), 0, lossOfPrecision},
    {"12", numericArray(2), 12, nullptr},
    // Rejected texts
    {"", numeric(2), 0, noDigits},
    {"    ", numeric(2), 0, noDigits},
    {"-", numeric(2), 0, noDigits},
    {"+", numeric(2), 0, noDigits},
    {"12.345", numeric(2), 0, lossOfPrecision},
    {"12.5", numeric(0), 0, lossOfPrecision},
    {"0.0000000000000000001", numeric(18), 0, lossOfPrecision},
    {"0.1234567890123456789", numeric(18), 0, lossOfPrecision},
    {"1e-2", numeric(2), 0, invalidCharacters},
    {"1e+2", numeric(2), 0, invalidCharacters},
    {"1e", numeric(2), 0, invalidCharacters},
    {"1e2x", numeric(2), 0, invalidCharacters},
    {"1e2 5", numeric(2), 0, invalidCharacters},
    {"12.3x", numeric(2), 0, invalidCharacters},
    {"12.3.4", numeric(2), 0, invalidCharacters},
    {"12a", numeric(2), 0, invalidCharacters},
    {".5", numeric(2), 0, invalidCharacters},
    {"--1", numeric(2), 0, invalidCharacters},
    {"+-1", numeric(2), 0, invalidCharacters},
    {"\t1", numeric(2), 0, invalidCharacters},
    {"1e17", numeric(2), 0, outsideRange},
    {"0e17", numeric(2), 0, outsideRange},
    {"1e16", numeric(2), 1000000000000000000, nullptr},
    {"92233720368547758.08", numeric(2), 0, outsideRange},
    {"-92233720368547758.09", numeric(2), 0, outsideRange},
    {"9223372036854775808", numeric(0), 0, outsideRange},
    {"18446744073709551616", numeric(0), 0, outsideRange},
    {"184467440737095516.16", numeric(2), 0, outsideRange},
    {"10", numeric(18), 0, outsideRange},
    {"1e99999999999999999999", numeric(0), 0, outsideRange},
};
//---------------------------------------------------------------------------
/// The text of an input case for traces
string describe(const InputCase& c) { return "'" + string(c.text) + "' at scale " + to_string(typeword::modifier2(c.type)) + (typeword::isArray(c.type) ? " (array)" : ""); }
//---------------------------------------------------------------------------
TEST_F(NumericRuntimeTest, InputRaises)
// Without an error flag invalid text raises 22P02 with its message
{
    for (auto& c : inputCases) {
        SCOPED_TRACE(describe(c));
        // Accepted rows must return normally even though no flag is passed; the rest of the loop
        // body is for rejected rows only.
        if (!c.message) {
            EXPECT_EQ(NumericRuntime::input(persistent(c.text), c.type, nullptr), c.value);
            continue;
        }
        // Catching inside the loop lets the remaining rows run after a rejection.
        try {
            NumericRuntime::input(persistent(c.text), c.type, nullptr);
            // Reached only when the call returned, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            // All four messages share this one code, so the text comparison is what tells the
            // reasons for a rejection apart.
            EXPECT_EQ(e.getCode(), sqlstate::InvalidTextRepresentation);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(NumericRuntimeTest, InputSetsFlag)
// With an error flag invalid text sets it and gives 0; valid text clears it
{
    for (auto& c : inputCases) {
        SCOPED_TRACE(describe(c));
        // Starts as the opposite of the expected outcome, so input has to write the flag both
        // ways. For "12.3" it begins as true and must be cleared; for "12a" it begins as false and
        // must be set.
        bool error = !c.message;
        // One comparison serves both kinds of row, since rejected rows hold 0 as their value.
        EXPECT_EQ(NumericRuntime::input(persistent(c.text), c.type, &error), c.value);
        EXPECT_EQ(error, c.message != nullptr);
    }
}
//---------------------------------------------------------------------------
TEST_F(NumericRuntimeTest, InputChecksThePrecision)
// More digits than the precision overflow; 19 digits are never checked
{
    // Precision 5 with scale 2 leaves three digits before the point. The numeric() helper uses
    // precision 19, so the shared input table doesn't reach this check.
    TypeWord numeric52 = typeword::make(SqlTypeId::Numeric, 5, 2);
    // The largest value that fits: 99999 has exactly five digits.
    EXPECT_EQ(NumericRuntime::input(persistent("999.99"), numeric52, nullptr), 99999);
    EXPECT_EQ(NumericRuntime::input(persistent("-999.99"), numeric52, nullptr), -99999);
    // All three scale to a magnitude of 100000, six digits. "1e3" shows that the precision applies
    // to the value after the exponent, not to the digits written.
    for (const char* text : {"1000", "-1000.00", "1e3"}) {
        SCOPED_TRACE(text);
        try {
            NumericRuntime::input(persistent(text), numeric52, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            // Too many digits is a range error with its own code, unlike the malformed texts
            // above, which give InvalidTextRepresentation.
            EXPECT_EQ(e.getCode(), sqlstate::NumericValueOutOfRange);
        }
        // Begins false, so a flag left untouched fails the check below.
        bool error = false;
        EXPECT_EQ(NumericRuntime::input(persistent(text), numeric52, &error), 0);
        EXPECT_TRUE(error);
    }
}
//---------------------------------------------------------------------------
TEST_F(NumericRuntimeTest, InputReleasesTemporaryText)
// The consumer releases a temporary text, accepted or rejected, raising or flagging
{
    // At scale 3 the first text is accepted and the second is rejected for its nonzero fourth and
    // fifth fraction digits. Crossed with the flag, this gives four runs, of which one raises.
    for (const char* text : {"   123456789.125  ", "   123456789.12345  "})
        for (bool flagged : {false, true}) {
            SCOPED_TRACE(string(text) + (flagged ? " with flag" : " raising"));
            RuntimeString value = RuntimeString::createCopy(text, static_cast<uint32_t>(strlen(text)), RuntimeString::Temporary);
            // The address is noted before the call because input gives the block up, and
            // isReleased is asked about it afterwards.
            const void* block = value.data();
            bool error = false;
            // Only the release matters here, so the exception from the rejected text without a
            // flag is swallowed, and neither the result nor the flag is checked.
            try {
                NumericRuntime::input(value, numeric(3), flagged ? &error : nullptr);
            } catch (const RuntimeException&) {
            }
            EXPECT_TRUE(isReleased(block, value.length()));
        }
}
//---------------------------------------------------------------------------
TEST_F(NumericRuntimeTest, Output)
// Exactly the scale's fraction digits, a zero before the point, one prepare and one write
{
    struct Case {
        int64_t value;
        // An array word prints the plain integer: 1230 at numericArray(2) gives "1230", not
        // "12.30".
        TypeWord type;
        string text;
    };
    // Scales 20 and 60 exceed the 19 digits a 64-bit value can have, so the zeros after the point
    // must come from padding: 7 at scale 60 prints 59 zeros and then the 7. The int64Min rows need
    // a magnitude that int64_t can't hold.
    const Case cases[] = {
        {-5, numeric(2), "-0.05"},
        {0, numeric(2), "0.00"},
        {1230, numeric(2), "12.30"},
        {-1230, numeric(2), "-12.30"},
        {42, numeric(0), "42"},
        {-42, numeric(0), "-42"},
        {0, numeric(0), "0"},
        {1230, numericArray(2), "1230"},
        {int64Max, numeric(18), "9.223372036854775807"},
        {int64Min, numeric(18), "-9.223372036854775808"},
        {int64Min, numeric(0), "-9223372036854775808"},
        {1, numeric(18), "0.000000000000000001"},
        {-1, numeric(20), "-0.00000000000000000001"},
        {7, numeric(60), "0." + string(59, '0') + "7"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh target per row keeps the calls of earlier rows out of the comparison.
        typetest::RecordingTarget target;
        NumericRuntime::output(&target, c.type, c.value);
        // The announced size must equal the length written, sign and point included: -5 at scale 2
        // expects "prepare 5" and then "write -0.05". Comparing the whole list also fails on split
        // or additional writes.
        vector<string> expected = {"prepare " + to_string(c.text.size()), "write " + c.text};
        EXPECT_EQ(target.calls, expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(NumericRuntimeTest, OutputReadsBack)
// Printed text reads back as the same value at the same scale
{
    // Scale 18 still leaves one digit before the point for the limits, as in
    // "-9.223372036854775808". Small values at large scales cover the padding zeros: 1234567 at
    // scale 9 prints "0.001234567".
    for (uint16_t scale : {0, 1, 2, 9, 18})
        for (int64_t value : {int64_t(0), int64_t(1), int64_t(-1), int64_t(1234567), int64Max, int64Min}) {
            SCOPED_TRACE(to_string(value) + " at scale " + to_string(scale));
            StringOutputTarget target;
            NumericRuntime::output(&target, numeric(scale), value);
            // Relies on output and input agreeing on the scale; an error that both made alike
            // would go unseen here, which is why each has its own table as well.
            EXPECT_EQ(NumericRuntime::input(persistent(target.str()), numeric(scale), nullptr), value);
        }
}
//---------------------------------------------------------------------------
TEST_F(NumericRuntimeTest, RoundingFamily)
// Each direction on both signs, halves, exact values and the widest scale
{
    struct Case {
        int64_t value;
        uint32_t scale;
        // Results stay at the scale of the input: 25 at scale 1 is 2.5, and its ceiling 3.0 is
        // stored as 30, not 3.
        int64_t ceil, floor, round, trunc;
    };
    // Halves round away from zero, so -25 at scale 1 rounds to -30 while its ceiling is -20. Scale
    // 0 leaves nothing to drop and returns the value unchanged. At scale 18 the unit is 10^18:
    // -500000000000000000 is a half and rounds to -10^18, while one step closer to zero rounds to
    // 0.
    const Case cases[] = {
        {25, 1, 30, 20, 30, 20},
        {-25, 1, -20, -30, -30, -20},
        {24, 1, 30, 20, 20, 20},
        {-24, 1, -20, -30, -20, -20},
        {26, 1, 30, 20, 30, 20},
        {-26, 1, -20, -30, -30, -20},
        {30, 1, 30, 30, 30, 30},
        {-30, 1, -30, -30, -30, -30},
        {0, 1, 0, 0, 0, 0},
        {4, 1, 10, 0, 0, 0},
        {-4, 1, 0, -10, 0, 0},
        {12345, 0, 12345, 12345, 12345, 12345},
        {-12345, 0, -12345, -12345, -12345, -12345},
        {12345, 2, 12400, 12300, 12300, 12300},
        {-12350, 2, -12300, -12400, -12400, -12300},
        {int64Max, 0, int64Max, int64Max, int64Max, int64Max},
        {8500000000000000000, 18, 9000000000000000000, 8000000000000000000, 9000000000000000000, 8000000000000000000},
        {-8500000000000000000, 18, -8000000000000000000, -9000000000000000000, -9000000000000000000, -8000000000000000000},
        {500000000000000000, 18, 1000000000000000000, 0, 1000000000000000000, 0},
        {-500000000000000000, 18, 0, -1000000000000000000, -1000000000000000000, 0},
        {-499999999999999999, 18, 0, -1000000000000000000, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(to_string(c.value) + " at scale " + to_string(c.scale));
        EXPECT_EQ(NumericRuntime::ceil(c.value, c.scale), c.ceil);
        EXPECT_EQ(NumericRuntime::floor(c.value, c.scale), c.floor);
        EXPECT_EQ(NumericRuntime::round(c.value, c.scale), c.round);
        EXPECT_EQ(NumericRuntime::trunc(c.value, c.scale), c.trunc);
    }
}
//---------------------------------------------------------------------------
TEST_F(NumericRuntimeTest, RoundAndTruncateToDigits)
// Places right and left of the point, at and beyond the scale, and the cut-offs to 0
{
    struct Case {
        int64_t value;
        // Places to keep right of the point; negative counts go left of it. The number of decimal
        // digits cleared is scale minus digits, and nothing is cleared once that is zero or less.
        int32_t digits;
        uint32_t scale;
        int64_t rounded, truncated;
    };
    // 12345 at scale 2 is 123.45; with digits -1 three digits are cleared, giving 120.00, stored
    // as 12000. Clearing 19 digits of 4999999999999999999 gives 0, as it lies just below half of
    // 10^19. Clearing 20 gives 0 for any 64-bit value, as half of 10^20 is out of reach.
    const Case cases[] = {
        {12345, -1, 2, 12000, 12000},
        {12345, 1, 2, 12350, 12340},
        {12344, 1, 2, 12340, 12340},
        {-12345, 1, 2, -12350, -12340},
        {-12344, 1, 2, -12340, -12340},
        {12345, 0, 2, 12300, 12300},
        {12350, 0, 2, 12400, 12300},
        {-12350, 0, 2, -12400, -12300},
        {12345, 2, 2, 12345, 12345},
        {12345, 5, 2, 12345, 12345},
        {15000, -2, 2, 20000, 10000},
        {14999, -2, 2, 10000, 10000},
        {500, -1, 2, 1000, 0},
        {-500, -1, 2, -1000, 0},
        {4999999999999999999, -19, 0, 0, 0},
        {int64Max, -20, 0, 0, 0},
        {123456789, -15, 2, 0, 0},
        {1254567890123456789, -15, 2, 1300000000000000000, 1200000000000000000},
        {1234567890123456789, -15, 0, 1235000000000000000, 1234000000000000000},
        {1234567890123456789, -17, 0, 1200000000000000000, 1200000000000000000},
        {1234567890123456789, -18, 0, 1000000000000000000, 1000000000000000000},
        {1234567890123456789, -17, 1, 1000000000000000000, 1000000000000000000},
        {-4999999999999999999, -17, 1, -5000000000000000000, -4000000000000000000},
        {int64Min, 0, 18, -9000000000000000000, -9000000000000000000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(to_string(c.value) + " to " + to_string(c.digits) + " places at scale " + to_string(c.scale));
        EXPECT_EQ(NumericRuntime::round2(c.value, c.digits, c.scale), c.rounded);
        EXPECT_EQ(NumericRuntime::trunc2(c.value, c.digits, c.scale), c.truncated);
    }
}
//---------------------------------------------------------------------------
TEST_F(NumericRuntimeTest, Rescale)
// Up multiplies, down truncates toward zero, arrays count as scale 0
{
    struct Case {
        int64_t value;
        // An array word is a numeric word with the array bit added, so rescale has to look at that
        // bit before it uses the scale.
        TypeWord from, to;
        int64_t result;
    };
    // 15099 from scale 2 to 0 is 150.99 and becomes 150, not 151. The rows with scale 30 involve
    // 10^30, which no 64-bit integer holds: dividing by it leaves 0, and a zero scaled up by it
    // must stay 0 instead of raising.
    const Case cases[] = {
        {150, numeric(2), numeric(4), 15000},
        {15099, numeric(2), numeric(0), 150},
        {-15099, numeric(2), numeric(0), -150},
        {-15099, numeric(2), numeric(1), -1509},
        {15099, numeric(2), numeric(2), 15099},
        {15099, numeric(2), numericArray(4), 150},
        {15099, numericArray(2), numeric(2), 1509900},
        {int64Min, numeric(18), numeric(0), -9},
        {int64Max, numeric(18), numeric(0), 9},
        {int64Max, numeric(30), numeric(0), 0},
        {-922337203685477580, numeric(0), numeric(1), -9223372036854775800},
        {0, numeric(0), numeric(30), 0},
        {1, numeric(0), numeric(18), 1000000000000000000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(to_string(c.value) + " from scale " + to_string(typeword::modifier2(c.from)) + " to " + to_string(typeword::modifier2(c.to)));
        EXPECT_EQ(NumericRuntime::rescale(c.value, c.from, c.to), c.result);
    }
}
//---------------------------------------------------------------------------
TEST_F(NumericRuntimeTest, RescaleOverflowRaises)
// An up-scale beyond 64 bits raises 22003, whichever the sign
{
    struct Case {
        int64_t value;
        uint16_t from, to;
    };
    // The first row is the smallest positive value that fails when multiplied by 10: it gives
    // 9223372036854775810, three above int64Max. 10 to scale 18 and 1 to scale 19 both need 10^19.
    const Case cases[] = {
        {922337203685477581, 0, 1},
        {-922337203685477581, 0, 1},
        {10, 0, 18},
        {1, 0, 19},
        {int64Min, 2, 3},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(to_string(c.value) + " from scale " + to_string(c.from) + " to " + to_string(c.to));
        try {
            NumericRuntime::rescale(c.value, numeric(c.from), numeric(c.to));
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.getCode(), sqlstate::NumericValueOutOfRange);
            EXPECT_STREQ(e.what(), "numeric overflow");
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(NumericRuntimeTest, RoundingBeyond64BitsRaises)
// A result that rounds away from zero past the 64-bit range raises 22003 instead of wrapping
{
    struct Case {
        const char* label;
        // A plain function pointer lets one loop run the different rounding functions, which share
        // this signature.
        int64_t (*round)(int64_t, uint32_t);
        int64_t value;
        uint32_t scale;
    };
    // int64Max at scale 18 is about 9.22, so its ceiling 10 would need 10^19. At scale 1 the
    // limits end in 7 and 8, and moving either away from zero to the next ten ends in 810, past
    // both limits.
    const Case cases[] = {
        {"ceil of the largest", NumericRuntime::ceil, int64Max, 18},
        {"floor of the smallest", NumericRuntime::floor, int64Min, 1},
        {"round of the largest", NumericRuntime::round, int64Max, 1},
        {"round of the smallest", NumericRuntime::round, int64Min, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            // The result is dropped because returning at all is the failure.
            c.round(c.value, c.scale);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.getCode(), sqlstate::NumericValueOutOfRange);
        }
    }
    // Rounding toward zero never leaves the range
    EXPECT_EQ(NumericRuntime::trunc(int64Min, 1), int64Min + 8);
    // For a positive value floor moves toward zero, so about 9.22 becomes 9 and fits, while ceil
    // of the same value raises above.
    EXPECT_EQ(NumericRuntime::floor(int64Max, 18), 9000000000000000000);
}
//---------------------------------------------------------------------------
TEST(NumericRuntimeDescriptors, Registered)
// Every function is found under its key
{
    // Registration has to run before the lookup, which searches what it registered.
    registerRuntimeFunctions();
    using D = NumericRuntime::Descriptors;
    // The list is kept by hand, so a newly added descriptor is checked only once it is named here.
    typetest::expectRegistered("NumericRuntime", {&D::output, &D::input, &D::ceil, &D::floor, &D::round, &D::trunc, &D::round2, &D::trunc2, &D::rescale});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(NumericRuntimeTest, RoundingNearTheLimits)
// Every result equals exact rounding, or raises 22003 where that leaves 64 bits
{
    using boost::multiprecision::cpp_int;
    using typetest::ExactRounding;
    // The limits and their neighbours, plus both sides of half of 10^19. With 19 digits dropped,
    // 4999999999999999999 rounds to 0, but 5000000000000000000 rounds to 10^19, which must raise.
    const int64_t values[] = {int64Min, int64Min + 1, -5000000000000000000, -4999999999999999999, -1, 0, 1, 4999999999999999999, 5000000000000000000, int64Max - 1, int64Max};
    const cpp_int lowest(int64Min), highest(int64Max);
    // The call arrives as a function so that it runs inside the helper, where a raised error can
    // be weighed against the exact result.
    auto check = [&](const char* name, cpp_int expected, const function<int64_t()>& run) {
        SCOPED_TRACE(name);
        // The result is widened to cpp_int to be compared with an expected value that may itself
        // lie outside 64 bits.
        typetest::expectExactOrOutOfRange(expected, lowest, highest, [&] { return cpp_int(run()); });
    };
    for (int64_t value : values) {
        // 10^18 is the largest power of ten in a signed 64-bit integer, 10^19 fits only an
        // unsigned one and 10^20 neither, so scales 18 to 20 cross each of these borders.
        for (uint32_t scale : {0u, 1u, 2u, 17u, 18u, 19u, 20u}) {
            SCOPED_TRACE(to_string(value) + " at scale " + to_string(scale));
            check("ceil", typetest::roundExactly(cpp_int(value), scale, ExactRounding::Ceiling), [&] { return NumericRuntime::ceil(value, scale); });
            check("floor", typetest::roundExactly(cpp_int(value), scale, ExactRounding::Floor), [&] { return NumericRuntime::floor(value, scale); });
            check("round", typetest::roundExactly(cpp_int(value), scale, ExactRounding::HalfAwayFromZero), [&] { return NumericRuntime::round(value, scale); });
            check("trunc", typetest::roundExactly(cpp_int(value), scale, ExactRounding::TowardZero), [&] { return NumericRuntime::trunc(value, scale); });
            // Together with the scales this drops up to 41 digits (scale 20, digits -21) and also
            // asks for more places than the scale has.
            for (int32_t digits = -21; digits <= 19; ++digits) {
                SCOPED_TRACE(to_string(digits) + " places");
                // Widened before subtracting, since uint32_t minus int32_t is computed unsigned:
                // scale 0 with digits 1 would give 4294967295 instead of -1.
                int64_t dropped = int64_t(scale) - digits;
                // Keeping at least as many places as the scale has drops nothing, so the exact
                // side then returns the value unchanged.
                unsigned places = dropped > 0 ? static_cast<unsigned>(dropped) : 0;
                check("round2", typetest::roundExactly(cpp_int(value), places, ExactRounding::HalfAwayFromZero), [&] { return NumericRuntime::round2(value, digits, scale); });
                check("trunc2", typetest::roundExactly(cpp_int(value), places, ExactRounding::TowardZero), [&] { return NumericRuntime::trunc2(value, digits, scale); });
            }
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
