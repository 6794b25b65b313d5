/*
 * Checks text formatting from the placeholder parser down to the digit writers. Most tests build a
 * table of inputs with expected texts and walk it, with the row's label, spec or text shown on a
 * mismatch. formatText is tested for how it finds, pads and drops placeholders, while
 * formatUnsigned and formatDouble get bare specs, the part after the colon, and append to a
 * string. The backward writers fill a buffer from its end, so small lambdas turn their result into
 * a string. The last tests cover message texts, enums and argument arrays.
 */
#include "infra/util/FormatText.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace formattexttest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(FormatText, Placeholders) {
    // Three kinds of string argument, an owned one, a view and a C string, have to print alike
    // when they fill the same placeholder.
    string name = "t1";
    string_view view = "view";
    const char* cstr = "cstr";
    struct Case {
        const char* label;
        // Holds the finished text, not the format: each formatText call runs while the table is
        // built, so the loop only compares.
        string result;
        string expected;
    };
    // Width and spec are separate parts: {0,5} pads the text to five characters, {0:d3} asks for
    // three digits. The sign doesn't count as a digit, so -7 with d3 becomes -007. With zero fill
    // and left alignment the zeros go to the right, so 7 in {0,0-4} becomes 7000. An empty index
    // means argument 0 each time and doesn't advance, which is why "{} {:x}" prints 255 twice, as
    // 255 and ff.
    Case cases[] = {
        {"no arguments", formatText("a{0}b"), "ab"},
        {"index beyond count", formatText("a{5}b", 1, 2), "ab"},
        {"positional", formatText("{1} {0}", "x", "y"), "y x"},
        {"empty index is 0", formatText("{} {:x}", 255), "255 ff"},
        {"comma right after brace is 0", formatText("[{,4}]", 7), "[   7]"},
        {"invalid index yields nothing", formatText("a{x}b{0}", 1), "ab1"},
        {"unclosed placeholder ends the text", formatText("ab{0", 1), "ab"},
        {"lone opening brace at the end", formatText("ab{", 1), "ab"},
        {"lone closing brace copied", formatText("a}b", 1), "a}b"},
        {"doubled braces", formatText("{{0}} }}", 1), "{0} }"},
        {"right aligned", formatText("[{0,5}]", "ab"), "[   ab]"},
        {"left aligned", formatText("[{0,-5}]", "ab"), "[ab   ]"},
        {"zero fill", formatText("[{0,05}]", 42), "[00042]"},
        {"zero fill left aligned", formatText("[{0,0-4}]", 7), "[7000]"},
        {"never cut", formatText("[{0,2}]", "abcdef"), "[abcdef]"},
        {"invalid width", formatText("[{0,5x}]", "ab"), "[ab]"},
        {"owned string", formatText("<{0}>", name), "<t1>"},
        {"string view", formatText("<{0}>", view), "<view>"},
        {"C string", formatText("<{0}>", cstr), "<cstr>"},
        {"character", formatText("<{0}>", 'c'), "<c>"},
        {"bool", formatText("{0} {1}", true, false), "true false"},
        {"signed negative", formatText("{0:d3}", -7), "-007"},
        {"int8 is a number", formatText("{0}", static_cast<int8_t>(-5)), "-5"},
        {"most negative 64-bit", formatText("{0}", numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {"largest unsigned", formatText("{0}", numeric_limits<uint64_t>::max()), "18446744073709551615"},
        {"double", formatText("{0}", 0.1), "0.1"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.result, c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(FormatText, IntegerSpecs) {
    // The spec is a C string here, but formatUnsigned takes a pointer and a length, so the loop
    // measures it with strlen.
    struct Case {
        const char* spec;
        uint64_t value;
        const char* expected;
    };
    // For n the digit count is filled up before grouping: 5 with n4 becomes 0005 and then 0,005,
    // while n3 gives 005 without a separator. A bare number pads only with a leading zero, so 05
    // turns 42 into 00042 but 5 leaves it alone. The malformed x4z falls back to plain decimal,
    // and p ignores its digits and appends a percent sign without scaling the value.
    Case cases[] = {
        {"", 0, "0"},
        {"", 1234, "1234"},
        {"x", 255, "ff"},
        {"X4", 255, "00FF"},
        {"x", 0, "0"},
        {"X", 0xDEADBEEFCAFEull, "DEADBEEFCAFE"},
        {"n", 1234567, "1,234,567"},
        {"n", 123, "123"},
        {"n4", 5, "0,005"},
        {"n3", 5, "005"},
        {"N", 1000, "1,000"},
        {"p", 50, "50%"},
        {"P9", 5, "5%"},
        {"d3", 7, "007"},
        {"d", 7, "7"},
        {"05", 42, "00042"},
        {"5", 42, "42"},
        {"x4z", 255, "255"},
        {"n", 18446744073709551615ull, "18,446,744,073,709,551,615"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.spec);
        // The text starts with a marker, so a formatter that replaced the string instead of
        // appending to it would fail each row.
        string out = "<";
        formatUnsigned(out, c.spec, static_cast<uint32_t>(strlen(c.spec)), c.value);
        EXPECT_EQ(out, string("<") + c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(FormatText, DoubleSpecs) {
    double inf = numeric_limits<double>::infinity();
    struct Case {
        const char* spec;
        double value;
        const char* expected;
    };
    // An empty spec gives at most 15 significant digits, so a third ends after 15 threes. The r
    // spec keeps 0.1 short but spends 18 digits on 0.1 + 0.2, which is a different double than
    // 0.3. Unlike the integer p, this one multiplies by 100: 0.125 with p1 is 12.5%. Without a
    // precision, f, n, p and e use six decimals, and the unreadable precision in fx counts as 0.
    // Infinity gets no separators.
    Case cases[] = {
        {"", 0.1, "0.1"},
        {"", 1.0 / 3, "0.333333333333333"},
        {"f2", 3.14159, "3.14"},
        {"f", 1.5, "1.500000"},
        {"n", 1234.5, "1,234.500000"},
        {"n0", 1234567.0, "1,234,567"},
        {"n2", -1234.5, "-1,234.50"},
        {"n2", 123.5, "123.50"},
        {"n", inf, "inf"},
        {"p1", 0.125, "12.5%"},
        {"p", 0.5, "50.000000%"},
        {"r", 0.1, "0.1"},
        {"r", 123456789.0, "123456789"},
        {"r", 0.1 + 0.2, "0.300000000000000044"},
        {"e", 12345.678, "1.234568e+04"},
        {"E2", 12345.678, "1.23e+04"},
        {"g3", 3.14159, "3.14"},
        {"g", 3.14159, "3.14159"},
        {"fx", 3.14159, "3"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.spec);
        string out;
        // The value goes in by address, unlike in formatUnsigned, which takes it directly.
        formatDouble(out, c.spec, static_cast<uint32_t>(strlen(c.spec)), &c.value);
        EXPECT_EQ(out, c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(FormatText, DoubleTextIsBoundedByPrecision) {
    // A fixed-point text longer than precision + 29 bytes is cut
    double big = 1e300;
    string out;
    // In fixed notation 1e300 has 301 digits before the point. With precision 0 the limit is 0 +
    // 29, so 29 characters remain.
    formatDouble(out, "f0", 2, &big);
    EXPECT_EQ(out.size(), 29u);
    // The precision is capped
    out.clear();
    // The precision counts as 1024 here. The full text would need 301 digits, the point and 1024
    // decimals, 1326 characters in all, so the limit of 1024 + 29 = 1053 still cuts it.
    formatDouble(out, "f99999", 6, &big);
    EXPECT_EQ(out.size(), 1024u + 29u);
}
//---------------------------------------------------------------------------
TEST(FormatText, BackwardWriters) {
    struct Case {
        const char* label;
        string result;
        const char* expected;
    };
    // The writer gets the position one past the buffer's end and returns where the text begins, so
    // the string is the range from there to the end. It must be copied before the lambda returns,
    // as the buffer is local. The largest value has 20 digits and fits well into 32 bytes.
    auto decimal = [](uint64_t v) {
        char buffer[32];
        return string(formatDecimalBackward(buffer + 32, v), buffer + 32);
    };
    // The digit count is a minimum: 5 with 3 digits gives 005, but 12345 with 3 digits stays
    // whole.
    auto padded = [](uint64_t v, unsigned digits) {
        char buffer[64];
        return string(formatDecimalBackwardPadded(buffer + 64, v, digits), buffer + 64);
    };
    // The scale is the number of digits after the point, so 12345 with scale 2 is 123.45. Missing
    // digits become zeros, with one zero before the point: 5 with scale 3 is 0.005. Scale 0 leaves
    // out the point. The longest row, 20 digits at scale 22, takes 24 characters.
    auto fixed = [](uint64_t v, unsigned scale) {
        char buffer[64];
        return string(formatFixedPointBackward(buffer + 64, v, scale), buffer + 64);
    };
    Case cases[] = {
        {"zero", decimal(0), "0"},
        {"one digit", decimal(7), "7"},
        {"two digits", decimal(42), "42"},
        {"odd digit count", decimal(12345), "12345"},
        {"max", decimal(numeric_limits<uint64_t>::max()), "18446744073709551615"},
        {"padded", padded(5, 3), "005"},
        {"padded shorter than value", padded(12345, 3), "12345"},
        {"padded zero", padded(0, 2), "00"},
        {"fixed small", fixed(5, 3), "0.005"},
        {"fixed", fixed(12345, 2), "123.45"},
        {"fixed zero", fixed(0, 1), "0.0"},
        {"fixed scale 0", fixed(12345, 0), "12345"},
        {"fixed max", fixed(numeric_limits<uint64_t>::max(), 19), "1.8446744073709551615"},
        {"fixed more scale than digits", fixed(18446744073709551615ull, 22), "0.0018446744073709551615"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.result, c.expected);
    }
}
//---------------------------------------------------------------------------
enum class Color : uint8_t { Red = 3 };
//---------------------------------------------------------------------------
TEST(FormatText, MessagesWithoutAndWithOneString)
// Plain texts stay as written, doubled braces come out single, placeholders
// vanish; a string fills {0} and braces in it are not read as placeholders
{
    struct Case {
        const char* text;
        string expected;
    };
    const Case cases[] = {{"not an array", "not an array"}, {"a {{b}} c", "a {b} c"}, {"{{", "{"}, {"x{0}y", "xy"}, {"", ""}};
    // The output of sourceMessage serves as the format here. No argument follows, so {0} is beyond
    // the count and yields nothing.
    for (const Case& c : cases) EXPECT_EQ(formatText(sourceMessage("cts/semana/Test", c.text)), c.expected) << c.text;
    string out;
    // The argument itself contains {0}. It must arrive unchanged, which shows that inserted text
    // isn't parsed again.
    EXPECT_EQ(formatMessage(out, "cts/semana/Test", "function {0} does not exist", string("f{0}")), "function f{0} does not exist");
    EXPECT_EQ(out, "function f{0} does not exist");
    // The string still holds the previous message, so a result of just {x} shows that
    // formatMessage replaces the old content. The braces are read from the left: two make a
    // literal brace, then {0} is the placeholder, and the last two close as one literal brace.
    EXPECT_EQ(formatMessage(out, "cts/semana/Test", "{{{0}}}", string("x")), "{x}");
}
//---------------------------------------------------------------------------
TEST(FormatText, EnumsAndArgumentArrays) {
    // The enum's underlying type is uint8_t, a character type in C++, yet it has to print as the
    // number 3 and not as the character with that code.
    EXPECT_EQ(formatText("{0}", Color::Red), "3");
    int a = 1;
    FormatArgument arguments[] = {makeFormatArgument(a)};
    EXPECT_EQ(formatText("[{0}]", arguments, 1), "[1]");
    // The same array with a count of 0: the count decides which indices are valid, so {0} yields
    // nothing although an element is there.
    EXPECT_EQ(formatText("[{0}]", arguments, 0), "[]");
    EXPECT_EQ(sourceMessage("infra/util/FormatTextTest", "msg {0}"), string("msg {0}"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
