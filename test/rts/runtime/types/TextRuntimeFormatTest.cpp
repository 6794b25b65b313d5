#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textruntimeformattest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An argument of format: its text (nullopt is SQL NULL) and its SQL type
struct Argument {
    /// The text
    optional<string> text;
    /// The type id
    SqlTypeId type = SqlTypeId::Text;

    /// A text argument
    Argument(const char* text) : text(text) {}
    /// SQL NULL of type text
    Argument(nullopt_t) {}
    /// An argument of a given type
    Argument(optional<string> text, SqlTypeId type) : text(std::move(text)), type(type) {}
};
/// An integer argument, as a width argument must be
Argument integer(optional<string> text) { return Argument(std::move(text), SqlTypeId::Integer); }
//---------------------------------------------------------------------------
/// A current transaction whose pool holds the results
struct TextRuntimeFormatTest : typetest::TypeRuntimeTest {
    /// The arguments' texts; persistent values refer to them
    vector<string> texts;
    /// The argument values
    vector<RuntimeString> values;
    /// The NULL flags
    unique_ptr<bool[]> nulls;
    /// The type ids
    vector<uint8_t> types;

    /// Runs format over the format string and the arguments; "<null>" for the null marker
    string format(const Argument& formatString, const vector<Argument>& arguments) {
        vector<Argument> all = {formatString};
        all.insert(all.end(), arguments.begin(), arguments.end());
        texts.assign(all.size(), "");
        values.assign(all.size(), RuntimeString{0, 0});
        nulls = make_unique<bool[]>(all.size());
        types.assign(all.size(), 0);
        for (size_t index = 0; index < all.size(); ++index) {
            nulls[index] = !all[index].text;
            texts[index] = all[index].text.value_or("");
            values[index] = persistent(texts[index]);
            types[index] = static_cast<uint8_t>(all[index].type);
        }
        RuntimeString result = TextRuntime::format(values.data(), types.data(), nulls.get(), static_cast<uint32_t>(all.size()));
        if (result.isNullMarker()) return "<null>";
        string bytes(result.data(), result.length());
        release(result);
        return bytes;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeFormatTest, FormatsAsDocumented) {
    struct Case {
        Argument formatString;
        vector<Argument> arguments;
        string expected;
    };
    const vector<Case> cases = {
        // The examples of the documented format function
        {"Hello %s", {"World"}, "Hello World"},
        {"Testing %s, %s, %s, %%", {"one", "two", "three"}, "Testing one, two, three, %"},
        {"INSERT INTO %I VALUES(%L)", {"Foo bar", "O'Reilly"}, "INSERT INTO \"Foo bar\" VALUES('O''Reilly')"},
        {"INSERT INTO %I VALUES(%L)", {"locations", "C:\\Program Files"}, "INSERT INTO locations VALUES(E'C:\\\\Program Files')"},
        {"|%10s|", {"foo"}, "|       foo|"},
        {"|%-10s|", {"foo"}, "|foo       |"},
        {"|%*s|", {integer("10"), "foo"}, "|       foo|"},
        {"|%*s|", {integer("-10"), "foo"}, "|foo       |"},
        {"|%-*s|", {integer("10"), "foo"}, "|foo       |"},
        {"|%-*s|", {integer("-10"), "foo"}, "|foo       |"},
        {"Testing %3$s, %2$s, %1$s", {"one", "two", "three"}, "Testing three, two, one"},
        // A width by position leaves the value to the next argument
        {"|%*2$s|", {"foo", integer("10"), "bar"}, "|       foo|"},
        {"|%1$*2$s|", {"foo", integer("10"), "bar"}, "|       foo|"},
        {"|%3$*2$s|%1$s|", {"foo", integer("4"), "bar"}, "| bar|foo|"},
        // A position makes its argument the current one
        {"%2$s %s", {"a", "b", "c"}, "b c"},
        // A plain '*' takes the next argument, the value the one after it
        {"%s|%*s|%s", {"a", integer("3"), "b", "c"}, "a|  b|c"},
        {"Testing %3$s, %2$s, %s", {"one", "two", "three"}, "Testing three, two, three"},
        // Positions, widths and conversions
        {"%s-%s", {"a", "b"}, "a-b"},
        {"%2$s %1$s", {"a", "b"}, "b a"},
        {"%1$s %s", {"a", "b"}, "a b"},
        {"%1$s %1$s", {"a"}, "a a"},
        {"%5s%3s", {"a", "b"}, "    a  b"},
        {"%1$-4s|%1$4s", {"ab"}, "ab  |  ab"},
        {"%2s", {"longer"}, "longer"},
        {"[%4s]", {"\xC3\xA9t\xC3\xA9"}, "[ \xC3\xA9t\xC3\xA9]"},
        {"%*s", {integer(nullopt), "x"}, "x"},
        {"%*s", {Argument("-4", SqlTypeId::BigInt), "x"}, "x   "},
        {"%*s", {Argument("3", SqlTypeId::SmallInt), "x"}, "  x"},
        // A fractional width is cut to its whole part
        {"%*s", {Argument("2.5", SqlTypeId::Numeric), "x"}, " x"},
        // Digits before a '-' are the width, the '-' still left-justifies
        {"%5-s|", {"a"}, "a    |"},
        {"%I %I %I %I %I|", {"abc", "Abc", "1a", "a\"b", ""}, "abc \"Abc\" \"1a\" \"a\"\"b\" |"},
        {"%6I|%-6I", {"Ab", "Ab"}, "  \"Ab\"|\"Ab\"  "},
        {"%L %L", {"it's", "plain"}, "'it''s' 'plain'"},
        // NULL arguments
        {"[%s]", {nullopt}, "[]"},
        {"[%3s]", {nullopt}, "[   ]"},
        {"%L", {nullopt}, "NULL"},
        {"%-6L|", {nullopt}, "NULL  |"},
        // No directives
        {"", {}, ""},
        {"plain \xE2\x82\xAC text", {"unused"}, "plain \xE2\x82\xAC text"},
        {"100%%", {}, "100%"},
        {nullopt, {"a"}, "<null>"},
    };
    for (const Case& c : cases) EXPECT_EQ(format(c.formatString, c.arguments), c.expected) << c.formatString.text.value_or("NULL");
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeFormatTest, RejectsBadDirectivesAndMissingArguments) {
    struct Case {
        string formatString;
        vector<Argument> arguments;
        string message;
    };
    const vector<Case> cases = {
        // The directive's grammar
        {"%q", {"a"}, "invalid pattern in format function"},
        {"%\xC3\xA9", {"a"}, "invalid pattern in format function"},
        {"%-%", {"a"}, "invalid pattern in format function"},
        {"%$s", {"a"}, "invalid pattern in format function"},
        {"%1$$s", {"a"}, "invalid pattern in format function"},
        {"%**s", {integer("1"), "a"}, "invalid pattern in format function"},
        {"%*-s", {integer("1"), "a"}, "invalid pattern in format function"},
        {"%*2$-s", {"a", integer("1")}, "invalid pattern in format function"},
        {"%*1s", {integer("1"), "a"}, "invalid pattern in format function"},
        {"%0$s", {"a"}, "invalid pattern in format function"},
        {"%*0$s", {"a"}, "invalid pattern in format function"},
        // The format string ends inside a directive
        {"abc%", {}, "invalid syntax for format string function"},
        {"%5", {"a"}, "invalid syntax for format string function"},
        {"%1$", {"a"}, "invalid syntax for format string function"},
        // Argument selection
        {"%s %s", {"a"}, "too few arguments for format string function"},
        {"%3$s", {"a", "b"}, "too few arguments for format string function"},
        {"%*s", {integer("3")}, "too few arguments for format string function"},
        {"%*3$s", {integer("3"), "a"}, "too few arguments for format string function"},
        {"%s", {}, "too few arguments for format string function"},
        {"%-1$s", {"a"}, "too few arguments for format string function"},
        // Widths
        {"%2147483648s", {"a"}, "value of of range for format string function"},
        {"%*s", {Argument("-2147483648", SqlTypeId::BigInt), "a"}, "value of of range for format string function"},
        {"%*s", {"3", "a"}, "invalid input syntax for format string function"},
        {"%*s", {Argument("2.5", SqlTypeId::Double), "a"}, "invalid input syntax for format string function"},
        {"%*s", {nullopt, "a"}, "invalid input syntax for format string function"},
        // Conversions
        {"%I", {nullopt}, "invalid input syntax in format string function: identifier is null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formatString);
        try {
            format(c.formatString.c_str(), c.arguments);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "42601");
            EXPECT_EQ(string(e.what()), c.message);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeFormatTest, ReleasesTemporaryArguments)
// The pool hands out the last released block again, so the only temporary
// is an argument that the short, inline result does not use
{
    for (const char* formatString : {"%s!", "%q %s"}) {
        SCOPED_TRACE(formatString);
        string unused = "an unused argument of some length";
        vector<RuntimeString> arguments = {persistent(formatString), persistent("ab"), RuntimeString::createCopy(unused.data(), static_cast<uint32_t>(unused.size()), RuntimeString::Temporary)};
        const char* block = arguments[2].data();
        bool argumentNulls[3] = {false, false, false};
        uint8_t argumentTypes[3] = {11, 11, 11};
        try {
            RuntimeString result = TextRuntime::format(arguments.data(), argumentTypes, argumentNulls, 3);
            EXPECT_EQ(string(result.data(), result.length()), "ab!");
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "42601");
        }
        EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(unused.size())));
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeFormatTest, DescriptorIsRegistered) {
    typetest::expectRegistered("TextRuntime", {&TextRuntime::Descriptors::format});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
