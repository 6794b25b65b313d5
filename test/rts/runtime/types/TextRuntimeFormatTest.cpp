#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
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
/// An argument of format; nullopt is SQL NULL
using Argument = optional<string>;
//---------------------------------------------------------------------------
/// A current transaction whose pool holds the results
struct TextRuntimeFormatTest : typetest::TypeRuntimeTest {
    /// The arguments' texts; persistent values refer to them
    vector<string> texts;
    /// The argument values
    vector<RuntimeString> values;
    /// The NULL flags
    unique_ptr<bool[]> nulls;
    /// The type ids, all text
    vector<uint8_t> types;

    /// Runs format over the format string and the arguments; "<null>" for the null marker
    string format(const Argument& formatString, const vector<Argument>& arguments) {
        vector<Argument> all = {formatString};
        all.insert(all.end(), arguments.begin(), arguments.end());
        texts.assign(all.size(), "");
        values.assign(all.size(), RuntimeString{0, 0});
        nulls = make_unique<bool[]>(all.size());
        types.assign(all.size(), static_cast<uint8_t>(SqlTypeId::Text));
        for (size_t index = 0; index < all.size(); ++index) {
            nulls[index] = !all[index];
            texts[index] = all[index].value_or("");
            values[index] = persistent(texts[index]);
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
        {"|%*s|", {"10", "foo"}, "|       foo|"},
        {"|%*s|", {"-10", "foo"}, "|foo       |"},
        {"|%-*s|", {"10", "foo"}, "|foo       |"},
        {"|%-*s|", {"-10", "foo"}, "|foo       |"},
        {"Testing %3$s, %2$s, %1$s", {"one", "two", "three"}, "Testing three, two, one"},
        {"|%*2$s|", {"foo", "10", "bar"}, "|       bar|"},
        {"|%1$*2$s|", {"foo", "10", "bar"}, "|       foo|"},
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
        {"%*s", {nullopt, "x"}, "x"},
        {"%*s", {" 3 ", "x"}, "  x"},
        {"%I %I %I %I %I", {"abc", "Abc", "1a", "a\"b", ""}, "abc \"Abc\" \"1a\" \"a\"\"b\" \"\""},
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
    for (const Case& c : cases) EXPECT_EQ(format(c.formatString, c.arguments), c.expected) << c.formatString.value_or("NULL");
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeFormatTest, RejectsBadDirectivesAndMissingArguments) {
    struct Case {
        string formatString;
        vector<Argument> arguments;
        string sqlState;
        string message;
    };
    const vector<Case> cases = {
        {"%q", {"a"}, "22023", "unrecognized format() type specifier \"q\""},
        {"%5-s", {"a"}, "22023", "unrecognized format() type specifier \"-\""},
        {"%\xC3\xA9", {"a"}, "22023", "unrecognized format() type specifier \"\xC3\xA9\""},
        {"%-%", {"a"}, "22023", "unrecognized format() type specifier \"%\""},
        {"abc%", {}, "22023", "unterminated format() type specifier"},
        {"%5", {"a"}, "22023", "unterminated format() type specifier"},
        {"%1$", {"a"}, "22023", "unterminated format() type specifier"},
        {"%s %s", {"a"}, "22023", "too few arguments for format()"},
        {"%3$s", {"a", "b"}, "22023", "too few arguments for format()"},
        {"%*s", {"3"}, "22023", "too few arguments for format()"},
        {"%*3$s", {"3", "a"}, "22023", "too few arguments for format()"},
        {"%s", {}, "22023", "too few arguments for format()"},
        {"%0$s", {"a"}, "22023", "format specifies argument 0, but arguments are numbered from 1"},
        {"%*0$s", {"a"}, "22023", "format specifies argument 0, but arguments are numbered from 1"},
        {"%*1s", {"1", "a"}, "22023", "width argument position must be ended by \"$\""},
        {"%2147483648s", {"a"}, "22003", "number is out of range"},
        {"%*s", {"-2147483648", "a"}, "22003", "number is out of range"},
        {"%I", {nullopt}, "22004", "null values cannot be formatted as an SQL identifier"},
        {"%*s", {"wide", "a"}, "22P02", ""},
        {"%*s", {"2.5", "a"}, "22P02", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formatString);
        try {
            format(c.formatString, c.arguments);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), c.sqlState);
            if (!c.message.empty()) {
                EXPECT_EQ(string(e.what()), c.message);
            }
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
            EXPECT_EQ(e.sqlState(), "22023");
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
