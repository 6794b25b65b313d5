/*
 * Checks how DoubleRuntime writes and reads doubles as text, converts them to scaled decimals,
 * orders them and computes mathematical functions and histogram buckets. Many results are compared
 * through same, because == would neither accept NaN nor notice a wrong sign of zero. Expected
 * errors go through failureOf, which turns a raised RuntimeException into two strings. Output
 * depends on the current ValueContext, and OutputForms installs one with settings of its own. The
 * tests for input run in a fixture, as temporary texts need a current transaction, and they build
 * a new text for each call because input releases the temporary one it is given.
 */
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/ValueContext.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace doubleruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
const double infinity = numeric_limits<double>::infinity();
// Both constants have static storage, so the lambdas in DomainErrors can use them without a
// capture.
const double notANumber = numeric_limits<double>::quiet_NaN();
//---------------------------------------------------------------------------
/// The text that output writes for a value
string outputOf(double value) {
    // The result depends on the ValueContext current at the time of the call, as extraFloatDigits
    // there sets the number of digits.
    StringOutputTarget target;
    DoubleRuntime::output(&target, 0, value);
    return target.take();
}
//---------------------------------------------------------------------------
/// Runs a call that must raise; returns the SQLSTATE and the message
pair<string, string> failureOf(const function<void()>& call) {
    // Only RuntimeException is turned into a result; any other exception passes through to the
    // test framework.
    try {
        call();
    } catch (const RuntimeException& e) {
        // Copied into strings here, as the text behind what need not outlive the exception.
        return {e.sqlState(), e.what()};
    }
    // No test expects the state none, so a call that returns normally fails the comparison instead
    // of passing unnoticed.
    return {"none", ""};
}
//---------------------------------------------------------------------------
/// Are two doubles the same value, NaN equal to NaN and -0 apart from +0?
bool same(double a, double b) { return (isnan(a) && isnan(b)) || (a == b && signbit(a) == signbit(b)); }
//---------------------------------------------------------------------------
/// A current transaction for temporary texts
struct DoubleRuntimeInputTest : typetest::TypeRuntimeTest {};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DoubleRuntime, OutputForms) {
    // Without a session and with extra_float_digits 1 to 3 the fewest digits
    // that read back; with 0 and below 15 + n significant digits
    struct Case {
        double value;
        const char* shortest;
        const char* fifteen;
        const char* twelve;
    };
    // An exponent appears once a number has more digits before the point than are asked for:
    // 123456789012345 has 15 and stays plain at 15 digits, but becomes 1.23456789012e+14 at 12.
    // The shortest form switches at 1e15, and small values switch below 0.0001 in all columns.
    // Trailing zeros are dropped, so 0.1 + 0.2 rounded to 15 digits prints as 0.3. The smallest
    // double needs just one digit to read back, 5e-324, while the other columns spell out more of
    // its exact value.
    const Case cases[] = {
        {notANumber, "NaN", "NaN", "NaN"},
        {infinity, "Infinity", "Infinity", "Infinity"},
        {-infinity, "-Infinity", "-Infinity", "-Infinity"},
        {0.0, "0", "0", "0"},
        {-0.0, "-0", "-0", "-0"},
        {100, "100", "100", "100"},
        {0.1, "0.1", "0.1", "0.1"},
        {0.1 + 0.2, "0.30000000000000004", "0.3", "0.3"},
        {-1.5, "-1.5", "-1.5", "-1.5"},
        {1.0 / 3, "0.3333333333333333", "0.333333333333333", "0.333333333333"},
        {2.0 / 3, "0.6666666666666666", "0.666666666666667", "0.666666666667"},
        {123456789012345.0, "123456789012345", "123456789012345", "1.23456789012e+14"},
        {1234567890123456.0, "1.234567890123456e+15", "1.23456789012346e+15", "1.23456789012e+15"},
        {1e15, "1e+15", "1e+15", "1e+15"},
        {1.2345678901234567e17, "1.2345678901234566e+17", "1.23456789012346e+17", "1.23456789012e+17"},
        {0.0001, "0.0001", "0.0001", "0.0001"},
        {0.00001234, "1.234e-05", "1.234e-05", "1.234e-05"},
        {-1e-300, "-1e-300", "-1e-300", "-1e-300"},
        {1e100, "1e+100", "1e+100", "1e+100"},
        {numeric_limits<double>::max(), "1.7976931348623157e+308", "1.79769313486232e+308", "1.79769313486e+308"},
        {numeric_limits<double>::denorm_min(), "5e-324", "4.94065645841247e-324", "4.94065645841e-324"},
    };
    ValueSettings settings;
    ValueContext context;
    // The context holds a pointer, so the changes to extraFloatDigits below take effect without a
    // new scope. Settings and context are declared outside the loop and outlive every scope that
    // uses them.
    context.settings = &settings;
    for (auto& c : cases) {
        SCOPED_TRACE(c.shortest);
        // This check has to stay above the scope: it is the one that covers output without a
        // session, and below it would depend on extraFloatDigits.
        EXPECT_EQ(outputOf(c.value), c.shortest);
        ValueContextScope scope(&context);
        for (int8_t digits : {1, 3}) {
            settings.extraFloatDigits = digits;
            EXPECT_EQ(outputOf(c.value), c.shortest);
        }
        settings.extraFloatDigits = 0;
        EXPECT_EQ(outputOf(c.value), c.fifteen);
        settings.extraFloatDigits = -3;
        EXPECT_EQ(outputOf(c.value), c.twelve);
    }
}
//---------------------------------------------------------------------------
TEST(DoubleRuntime, OutputAnnouncesItsLengthOnce) {
    for (double value : {notANumber, -infinity, -0.0, 1.2345678901234567e17}) {
        // A new target in each round, as the list of calls would otherwise still hold those of the
        // value before.
        typetest::RecordingTarget target;
        DoubleRuntime::output(&target, 0, value);
        string text = outputOf(value);
        SCOPED_TRACE(text);
        // The whole list is compared, so a second announcement, a text written in pieces or a
        // wrong length fails. For -0 the list is "prepare 2", then "write -0".
        EXPECT_EQ(target.calls, (vector<string>{"prepare " + to_string(text.size()), "write " + text}));
    }
}
//---------------------------------------------------------------------------
TEST_F(DoubleRuntimeInputTest, ValidTexts) {
    struct Case {
        const char* text;
        double value;
    };
    // Digits may be missing on one side of the point, and leading zeros are allowed. The words for
    // infinity and NaN ignore case. NaN may also carry a minus or a suffix in parentheses; same
    // does not tell one NaN from another, so these rows check only that such texts are accepted as
    // NaN.
    const Case cases[] = {
        {"1.5", 1.5},
        {"-1.5", -1.5},
        {"1e3", 1000},
        {"1E-3", 0.001},
        {".5", 0.5},
        {"5.", 5},
        {"-0", -0.0},
        {"007", 7},
        {"0.1", 0.1},
        {"1.7976931348623157e308", numeric_limits<double>::max()},
        {"INF", infinity},
        {"inf", infinity},
        {"-Infinity", -infinity},
        {"iNfInItY", infinity},
        {"NaN", notANumber},
        {"nan", notANumber},
        {"-nan", notANumber},
        {"NAN(abc_1)", notANumber},
        // Longer than the inline limit, so the text refers to pool bytes
        {"3.14159265358979323846", 3.141592653589793},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (auto storageClass : {RuntimeString::Persistent, RuntimeString::Temporary}) {
            bool error = false;
            // Made inside the loop, one text for one call: after input has released a temporary
            // text it must not be read again.
            RuntimeString text = RuntimeString::createCopy(c.text, strlen(c.text), storageClass);
            // With EXPECT_EQ the NaN rows could never pass, and a result of +0 would pass for -0.
            EXPECT_TRUE(same(DoubleRuntime::input(text, 0, &error), c.value));
            EXPECT_FALSE(error);
            // A null error pointer selects the raising form, which has to return the same value
            // without an exception.
            EXPECT_TRUE(same(DoubleRuntime::input(RuntimeString::create(c.text, strlen(c.text), RuntimeString::Persistent), 0, nullptr), c.value));
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(DoubleRuntimeInputTest, InvalidTexts) {
    // The grammar is strict: no leading plus, no blanks, no hexadecimal digits, no part of a word
    // such as infin. The whole text must be used up, so one trailing x spoils a number. Overflow
    // is refused as well, and 1e400 does not turn into infinity. A plus is accepted in the
    // exponent, where output writes one itself, so the last row fails for its size and not for its
    // form.
    const char* cases[] = {
        "", "-", "+1.5", " 1.5", "1.5 ", "1.5x", "1e400", "-1e400", "--1", "-+1", "1e", "e5", "0x10", "abc", "in", "infin", "infinityx", "nanx", "nan(", "1,5", "1.2.3", ".", "-.",
        "12345678901234567890x",
        // The largest double printed with 15 digits rounds up past the range
        "1.79769313486232e+308",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        // A lambda, as both forms of the call need a text of their own.
        auto make = [&] { return RuntimeString::createCopy(c, strlen(c), RuntimeString::Temporary); };
        bool error = false;
        // With an error pointer nothing is raised and the value is 0, which is also what the valid
        // text 0 gives; a caller has to look at the flag.
        EXPECT_EQ(DoubleRuntime::input(make(), 0, &error), 0.0);
        EXPECT_TRUE(error);
        auto [state, message] = failureOf([&] { DoubleRuntime::input(make(), 0, nullptr); });
        EXPECT_EQ(state, "22P02");
        // Every row has the same message, numbers out of range included, so a caller cannot tell
        // overflow from bad characters by it.
        EXPECT_EQ(message, "invalid number format: invalid characters");
    }
}
//---------------------------------------------------------------------------
TEST_F(DoubleRuntimeInputTest, ReleasesTemporaryTextOnEveryPath) {
    // Both texts exceed the inline limit, as a short one would have no pool block to release. The
    // first is read successfully, the second fails because of its last character.
    for (const char* c : {"1.25000000000000000000", "1.25000000000000000000x"}) {
        SCOPED_TRACE(c);
        uint32_t length = strlen(c);
        RuntimeString text = RuntimeString::createCopy(c, length, RuntimeString::Temporary);
        // Taken before the call, since the text must not be used once input has released it.
        const void* block = text.data();
        // The result of failureOf is ignored; it is here to catch the exception of the second
        // text, so that the check below also runs after a failure.
        failureOf([&] { DoubleRuntime::input(text, 0, nullptr); });
        EXPECT_TRUE(isReleased(block, length));
    }
}
//---------------------------------------------------------------------------
TEST_F(DoubleRuntimeInputTest, OutputTextsReadBackExactly) {
    // The default text reads back to the same double
    for (double value : {0.1, 0.1 + 0.2, -2.5e-8, 1e22, 123.456, 1.0 / 3, 2.0 / 3 * 1e-310, numeric_limits<double>::max(), -0.0, infinity, -infinity, notANumber}) {
        // Written without a context of this test, so with the shortest digits that read back. The
        // largest double depends on this: cut to 15 digits it would round up past the range and
        // input would refuse it. The row 2.0 / 3 * 1e-310 covers the subnormal range, where a
        // double has fewer bits of precision.
        string text = outputOf(value);
        SCOPED_TRACE(text);
        double back = DoubleRuntime::input(RuntimeString::createCopy(text.data(), text.size(), RuntimeString::Temporary), 0, nullptr);
        EXPECT_TRUE(same(back, value));
    }
}
//---------------------------------------------------------------------------
TEST(DoubleRuntime, ToDecimalRoundsTheShortestDigits) {
    // Each row serves two calls: rounded is the result without the last argument, truncated the
    // one with it. The sign of the part cut off is given by dropped, as -1, 0 or 1.
    struct Case {
        double value;
        uint32_t scale;
        int64_t rounded;
        int64_t truncated;
        int32_t dropped;
    };
    // 4.35 is stored slightly below its text, so multiplying by 100 and truncating would give 434;
    // the shortest digits give 435 with nothing dropped. 0.15 is stored too low as well, yet
    // rounds up to 2 at one place. Halves go away from zero, so -2.5 becomes -3. At scale 2
    // nothing is left of 1e-300, but dropped is 1 and tells it from a true zero.
    const Case cases[] = {
        {4.35, 2, 435, 435, 0},
        {4.355, 2, 436, 435, 1},
        {-4.355, 2, -436, -435, -1},
        {0.15, 1, 2, 1, 1},
        {-2.5, 0, -3, -2, -1},
        {1e-300, 2, 0, 0, 1},
        {0.5e-17, 17, 1, 0, 1},
        {0.1 + 0.2, 2, 30, 30, 1},
        {123.0, 3, 123000, 123000, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(to_string(c.value) + " at " + to_string(c.scale));
        __int128 result = 0;
        ASSERT_TRUE(DoubleRuntime::toDecimal(c.value, c.scale, result));
        // The rows fit into 64 bits, and the cast gives the macro a type it can print.
        EXPECT_EQ(static_cast<int64_t>(result), c.rounded);
        // 7 is not a possible answer, so a call that leaves the variable alone is noticed.
        int32_t dropped = 7;
        // Passing the pointer switches from rounding to truncation: 4.355 at scale 2 gave 436
        // above and gives 435 here, with 1 in dropped.
        ASSERT_TRUE(DoubleRuntime::toDecimal(c.value, c.scale, result, &dropped));
        EXPECT_EQ(static_cast<int64_t>(result), c.truncated);
        EXPECT_EQ(dropped, c.dropped);
    }
    __int128 result = 0;
    ASSERT_TRUE(DoubleRuntime::toDecimal(1e20, 6, result));
    // 1e20 at scale 6 is 1e26, which no 64-bit literal can hold, hence the product of 1e17 and
    // 1e9.
    EXPECT_TRUE(result == static_cast<__int128>(100000000000000000) * 1000000000);
    // NaN and the infinities have no decimal value, and 1e39 is past the largest __int128, about
    // 1.7e38. The return value reports this; nothing is raised.
    for (double bad : {notANumber, infinity, -infinity, 1e39}) EXPECT_FALSE(DoubleRuntime::toDecimal(bad, 0, result)) << bad;
}
//---------------------------------------------------------------------------
TEST(DoubleRuntime, CompareIsATotalOrder) {
    struct Case {
        double a, b;
        int32_t result;
    };
    // NaN equals itself and stands above everything else, infinity included. The operators < and
    // == are false for any pair with NaN and would give a sort no usable order. The two zeros are
    // equal here, although output and same tell them apart.
    const Case cases[] = {
        {notANumber, notANumber, 0}, {notANumber, 1, 1}, {1, notANumber, -1}, {notANumber, infinity, 1}, {infinity, notANumber, -1}, {-infinity, notANumber, -1},
        {-0.0, 0.0, 0}, {1, 2, -1}, {2, 1, 1}, {-infinity, -1e308, -1}, {infinity, infinity, 0}, {1.5, 1.5, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(to_string(c.a) + " vs " + to_string(c.b));
        EXPECT_EQ(DoubleRuntime::compare(c.a, c.b), c.result);
    }
}
//---------------------------------------------------------------------------
TEST(DoubleRuntime, MathFunctions) {
    // The results are computed while the table is built, before the first row is checked, so a
    // call that raises would end the test without a row name.
    struct Case {
        const char* name;
        double result, expected;
    };
    // logBase takes the value first and the base second, and its results must be exact: the
    // quotient of the natural logarithms of 1000 and 10 is 2.9999999999999996 and would not pass
    // for 3. Base 1 is not an error; its logarithm is 0, and dividing by it gives NaN for 1,
    // infinity above and -infinity below. round2 sends halves away from zero and trunc2 cuts
    // towards it. Negative places count to the left of the point, so 1250 at -2 becomes 1300.
    const Case cases[] = {
        {"sqrt(4)", DoubleRuntime::sqrt(4), 2},
        {"sqrt(-0)", DoubleRuntime::sqrt(-0.0), -0.0},
        {"sqrt(NaN)", DoubleRuntime::sqrt(notANumber), notANumber},
        {"sqrt(inf)", DoubleRuntime::sqrt(infinity), infinity},
        {"log(e)", DoubleRuntime::log(M_E), 1},
        {"log(NaN)", DoubleRuntime::log(notANumber), notANumber},
        {"log10(1000)", DoubleRuntime::log10(1000), 3},
        {"logBase(8, 2)", DoubleRuntime::logBase(8, 2), 3},
        {"logBase(1000, 10)", DoubleRuntime::logBase(1000, 10), 3},
        {"logBase(1, 1)", DoubleRuntime::logBase(1, 1), notANumber},
        {"logBase(2, 1)", DoubleRuntime::logBase(2, 1), infinity},
        {"logBase(0.5, 1)", DoubleRuntime::logBase(0.5, 1), -infinity},
        {"round2(2.5, 0)", DoubleRuntime::round2(2.5, 0), 3},
        {"round2(-2.5, 0)", DoubleRuntime::round2(-2.5, 0), -3},
        {"round2(1234.5, -2)", DoubleRuntime::round2(1234.5, -2), 1200},
        {"round2(1250, -2)", DoubleRuntime::round2(1250, -2), 1300},
        {"round2(1.25, 1)", DoubleRuntime::round2(1.25, 1), 1.3},
        {"round2(-1.25, 1)", DoubleRuntime::round2(-1.25, 1), -1.3},
        {"trunc2(1.999, 2)", DoubleRuntime::trunc2(1.999, 2), 1.99},
        {"trunc2(-1.999, 2)", DoubleRuntime::trunc2(-1.999, 2), -1.99},
        {"trunc2(1299, -2)", DoubleRuntime::trunc2(1299, -2), 1200},
        {"trunc2(-1299, -2)", DoubleRuntime::trunc2(-1299, -2), -1200},
        // Scaled values beyond the double range: a value too large to have
        // the digits keeps them all, one too small for the places is zero
        {"round2(1e300, 10)", DoubleRuntime::round2(1e300, 10), 1e300},
        {"trunc2(-1e300, 10)", DoubleRuntime::trunc2(-1e300, 10), -1e300},
        {"round2(2.5, 400)", DoubleRuntime::round2(2.5, 400), 2.5},
        {"round2(0, 400)", DoubleRuntime::round2(0, 400), 0},
        {"round2(-0, 309)", DoubleRuntime::round2(-0.0, 309), -0.0},
        {"trunc2(-5.5, 2147483647)", DoubleRuntime::trunc2(-5.5, 2147483647), -5.5},
        {"round2(1234.5, -400)", DoubleRuntime::round2(1234.5, -400), 0},
        {"trunc2(-1234.5, -2147483648)", DoubleRuntime::trunc2(-1234.5, INT32_MIN), -0.0},
        {"round2(4503599627370497, 3)", DoubleRuntime::round2(4503599627370497.0, 3), 4503599627370497.0},
        {"round2(1.5e-320, 322)", DoubleRuntime::round2(1.5e-320, 322), 1.5e-320},
        {"round2(1.5e-320, 300)", DoubleRuntime::round2(1.5e-320, 300), 0},
        {"round2(inf, 5)", DoubleRuntime::round2(infinity, 5), infinity},
        {"round2(-inf, -500)", DoubleRuntime::round2(-infinity, -500), -infinity},
        {"round2(NaN, 2)", DoubleRuntime::round2(notANumber, 2), notANumber},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The sign of a zero result counts: trunc2 of -1234.5 at INT32_MIN places has to give -0.
        // That count also has no positive int32_t counterpart, so it cannot simply be negated. Nor
        // does a power of ten always fit a double as the factor: it is out of range from 309
        // places on, yet 1.5e-320 at 322 places must come back unchanged.
        EXPECT_TRUE(same(c.result, c.expected)) << c.result;
    }
    // The C library's cube root may be off by an ulp
    EXPECT_DOUBLE_EQ(DoubleRuntime::cbrt(-27), -3);
    // Compared through same, as EXPECT_DOUBLE_EQ takes -0 and 0 for equal.
    EXPECT_TRUE(same(DoubleRuntime::cbrt(-0.0), -0.0));
}
//---------------------------------------------------------------------------
TEST(DoubleRuntime, DomainErrors) {
    const char* zero = "cannot take logarithm of zero";
    const char* negative = "cannot take logarithm of a negative number";
    // The call is stored as a function, so nothing is raised until failureOf runs it inside its
    // try block.
    struct Case {
        const char* name;
        function<void()> call;
        const char* state;
        const char* message;
    };
    // Several rows fix which error wins. logBase reports a zero argument before a negative one,
    // wherever it stands, so logBase(-2, 0) complains about zero. widthBucket looks for NaN first,
    // then for infinite bounds, then for equal ones; two infinite bounds are thus not finite
    // rather than equal. -0 counts as zero, not as negative. The last row has valid arguments, but
    // 11 lies above the bounds and belongs into bucket count + 1, which an int32_t cannot hold for
    // INT32_MAX.
    const Case cases[] = {
        {"sqrt(-1)", [] { DoubleRuntime::sqrt(-1); }, "2201F", "cannot take square root of a negative number"},
        {"sqrt(-infinity)", [] { DoubleRuntime::sqrt(-infinity); }, "2201F", "cannot take square root of a negative number"},
        {"log(0)", [] { DoubleRuntime::log(0); }, "2201E", zero},
        {"log(-1)", [] { DoubleRuntime::log(-1); }, "2201E", negative},
        {"log10(-0)", [] { DoubleRuntime::log10(-0.0); }, "2201E", zero},
        {"log10(-infinity)", [] { DoubleRuntime::log10(-infinity); }, "2201E", negative},
        {"logBase(0, 2)", [] { DoubleRuntime::logBase(0, 2); }, "2201E", zero},
        {"logBase(2, 0)", [] { DoubleRuntime::logBase(2, 0); }, "2201E", zero},
        {"logBase(-2, 0)", [] { DoubleRuntime::logBase(-2, 0); }, "2201E", zero},
        {"logBase(-2, 2)", [] { DoubleRuntime::logBase(-2, 2); }, "2201E", negative},
        {"logBase(2, -2)", [] { DoubleRuntime::logBase(2, -2); }, "2201E", negative},
        {"widthBucket count 0", [] { DoubleRuntime::widthBucket(1, 0, 10, 0); }, "2201G", "count must be greater than zero"},
        {"widthBucket count -1", [] { DoubleRuntime::widthBucket(1, 0, 10, -1); }, "2201G", "count must be greater than zero"},
        {"widthBucket equal bounds", [] { DoubleRuntime::widthBucket(1, 5, 5, 3); }, "2201G", "lower bound cannot equal upper bound"},
        {"widthBucket NaN operand", [] { DoubleRuntime::widthBucket(notANumber, 0, 10, 5); }, "2201G", "operand, lower bound, and upper bound cannot be NaN"},
        {"widthBucket NaN low bound", [] { DoubleRuntime::widthBucket(1, notANumber, 10, 5); }, "2201G", "operand, lower bound, and upper bound cannot be NaN"},
        {"widthBucket NaN high bound", [] { DoubleRuntime::widthBucket(1, 10, notANumber, 5); }, "2201G", "operand, lower bound, and upper bound cannot be NaN"},
        {"widthBucket NaN before equal bounds", [] { DoubleRuntime::widthBucket(notANumber, 5, 5, 3); }, "2201G", "operand, lower bound, and upper bound cannot be NaN"},
        {"widthBucket infinite low bound", [] { DoubleRuntime::widthBucket(5, -infinity, 10, 5); }, "2201G", "lower and upper bounds must be finite"},
        {"widthBucket infinite high bound", [] { DoubleRuntime::widthBucket(5, 0, infinity, 5); }, "2201G", "lower and upper bounds must be finite"},
        {"widthBucket infinite equal bounds", [] { DoubleRuntime::widthBucket(5, infinity, infinity, 5); }, "2201G", "lower and upper bounds must be finite"},
        {"widthBucket NaN before infinite bounds", [] { DoubleRuntime::widthBucket(notANumber, -infinity, infinity, 5); }, "2201G", "operand, lower bound, and upper bound cannot be NaN"},
        {"widthBucket past the last of INT32_MAX", [] { DoubleRuntime::widthBucket(11, 0, 10, INT32_MAX); }, "22003", "numeric overflow"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [state, message] = failureOf(c.call);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(message, c.message);
    }
}
//---------------------------------------------------------------------------
TEST(DoubleRuntime, WidthBucket) {
    // Buckets are numbered from 1 to count; 0 and count + 1 take the operands before the first
    // bound and past the second.
    struct Case {
        double operand, low, high;
        int32_t count, bucket;
    };
    // For 5 in 0 to 10 with 5 buckets the width is 2, and 5 / 2 = 2.5 rounded down plus 1 is
    // bucket 3. The second bound still belongs to the last bucket, so 10 gives 5 and only 10.1
    // gives 6. Descending bounds measure downwards: 8.5 is 1.5 below 10 and stays in bucket 1.
    // With INT32_MAX buckets precision shows: 0.95 * 2147483647 is 2040109464.65, hence
    // 2040109465.
    const Case cases[] = {
        // Ascending bounds
        {5, 0, 10, 5, 3}, {0, 0, 10, 5, 1}, {1.999, 0, 10, 5, 1}, {2, 0, 10, 5, 2}, {10, 0, 10, 5, 5}, {10.1, 0, 10, 5, 6}, {-1, 0, 10, 5, 0},
        {-infinity, 0, 10, 5, 0}, {infinity, 0, 10, 5, 6}, {9.5, 0, 10, INT32_MAX, 2040109465},
        // Descending bounds
        {5, 10, 0, 5, 3}, {0, 10, 0, 5, 5}, {10, 10, 0, 5, 1}, {8.5, 10, 0, 5, 1}, {11, 10, 0, 5, 0}, {-1, 10, 0, 5, 6},
        // Spans and products beyond the double range
        {1, -1e308, 1e308, 10, 6}, {-1e308, -1e308, 1e308, 10, 1}, {1e308, -1e308, 1e308, 10, 10}, {0, -1e308, 1e308, INT32_MAX, 1073741824},
        {0x1p1021, -0x1p1023, 0x1p1023, 10, 7}, {0x1p1021, 0x1p1023, -0x1p1023, 10, 4}, {0x1.8p1023, 0, 0x1p1023 * 1.75, 8, 7},
        {1e308, 1e308, -1e308, 10, 1}, {-1e308, 1e308, -1e308, 10, 10},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(to_string(c.operand) + " in [" + to_string(c.low) + ", " + to_string(c.high) + "] of " + to_string(c.count));
        // From -1e308 to 1e308 the span is 2e308, more than a double holds, so a plain high - low
        // would become infinite. For 0x1p1021 between -0x1p1023 and 0x1p1023 the fraction is 5/8,
        // and 10 times that is 6.25, bucket 7; with the bounds swapped 3/8 gives 3.75, bucket 4.
        // In the row with 0x1.8p1023 the span fits, but the operand times 8 would not.
        EXPECT_EQ(DoubleRuntime::widthBucket(c.operand, c.low, c.high, c.count), c.bucket);
    }
}
//---------------------------------------------------------------------------
TEST(DoubleRuntimeDescriptors, RegisteredUnderTheirNames) {
    using D = DoubleRuntime::Descriptors;
    // The list is kept by hand, so a descriptor added to Descriptors is checked only once its
    // address stands here too.
    typetest::expectRegistered("DoubleRuntime", {&D::compare, &D::cbrt, &D::sqrt, &D::log, &D::log10, &D::logBase, &D::round2, &D::trunc2, &D::widthBucket, &D::output, &D::input});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
