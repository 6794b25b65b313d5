#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/types/ArrayRuntime.hpp"
#include "rts/runtime/types/CharRuntime.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textruntimequotetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A current transaction whose pool holds the results
struct TextRuntimeQuoteTest : typetest::TypeRuntimeTest {
    /// The bytes of a result, which is released
    static string take(RuntimeString result) {
        string bytes(result.data(), result.length());
        release(result);
        return bytes;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeQuoteTest, QuotesIdentifiersAndLiterals)
// Quotes only where needed, doubling the quote bytes
{
    const pair<string, string> identifiers[] = {
        {"abc_1", "abc_1"},
        {"_x", "_x"},
        // The empty text stays empty
        {"", ""},
        {"Abc", "\"Abc\""},
        {"1abc", "\"1abc\""},
        {"a\"b", "\"a\"\"b\""},
        {"a b", "\"a b\""},
        {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
        // Keywords other than unreserved ones are quoted
        {"select", "\"select\""},
        {"table", "\"table\""},
        {"between", "\"between\""},
        {"left", "\"left\""},
        {"abort", "abort"},
        {"name", "name"},
        {"selects", "selects"},
    };
    for (const auto& [text, expected] : identifiers) EXPECT_EQ(take(TextRuntime::quoteIdentifier(persistent(text))), expected) << text;
    const pair<string, string> literals[] = {
        {"", "''"},
        {"it's", "'it''s'"},
        {"a\\b", "E'a\\\\b'"},
        {"C:\\Program Files\\it's", "E'C:\\\\Program Files\\\\it''s'"},
        {"plain text of some length", "'plain text of some length'"},
    };
    for (const auto& [text, expected] : literals) {
        EXPECT_EQ(take(TextRuntime::quoteLiteral(persistent(text))), expected) << text;
        EXPECT_EQ(take(TextRuntime::quoteNullable(persistent(text), false)), expected) << text;
    }
    // The keyword, not the string 'NULL': the text must read back as SQL NULL
    EXPECT_EQ(take(TextRuntime::quoteNullable(persistent("x"), true)), "NULL");
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeQuoteTest, ParsesQualifiedNames)
// Unquoted parts fold to lower case; quoted parts keep their case and lose
// their quotes unless they hold a double quote, a comma or a backslash
{
    const TypeWord textArray = typeword::arrayOf(typeword::make(SqlTypeId::Text));
    auto parse = [&](const string& text, bool strict) {
        RuntimeString array = TextRuntime::parseIdentifier(persistent(text), strict);
        typetest::RecordingTarget target;
        ArrayRuntime::output(&target, textArray, array);
        string written;
        for (const string& call : target.calls)
            if (call.starts_with("write ")) written += call.substr(6);
        return written;
    };
    const tuple<string, bool, string> cases[] = {
        {"a.B.c", true, "{a,b,c}"},
        {"\"SomeSchema\".someTable", true, "{SomeSchema,sometable}"},
        {"\"MyTab\".col", true, "{MyTab,col}"},
        {"first.\"  second  \".x", true, "{first,\"  second  \",x}"},
        {"x$1._y.z*", true, "{x$1,_y,z*}"},
        {"\"a,b\"", true, "{\"\\\"a,b\\\"\"}"},
        {"\"a\"\"b\"", true, "{\"\\\"a\\\"\\\"b\\\"\"}"},
        {"\"a\\b\"", true, "{\"\\\"a\\\\b\\\"\"}"},
        {"\"a.b\".c", true, "{a.b,c}"},
        {"\xC3\xA9T\xC3\xA9", true, "{\xC3\xA9t\xC3\xA9}"},
        {"ab\"c", false, "{ab}"},
        {"\"a\"b", false, "{a}"},
    };
    for (const auto& [text, strict, expected] : cases) EXPECT_EQ(parse(text, strict), expected) << text;

    const tuple<string, bool, const char*> errors[] = {
        {"", false, "string is not a valid identifier"},
        {"   ", false, "string is not a valid identifier"},
        // Blanks and other bytes no identifier holds, also when not strict
        {" a", false, "string is not a valid identifier"},
        {"a .b", false, "string is not a valid identifier"},
        {"a b", false, "string is not a valid identifier"},
        {"fn(int)", false, "string is not a valid identifier"},
        {"a..b", true, "string contains empty identifier"},
        {".a", false, "string contains empty identifier"},
        {"a.", false, "string is not a valid identifier"},
        {"\"\"", true, "string contains empty quoted identifier"},
        {"a.\"\"", false, "string contains empty quoted identifier"},
        {"\"abc", false, "string is not a valid identifier"},
        {"ab\"c", true, "string is not a valid identifier"},
        {"\"a\"b", true, "string is not a valid identifier"},
        {"a b", true, "string is not a valid identifier"},
        {"1a", false, "string is not a valid identifier"},
        {"a.1", false, "string is not a valid identifier"},
    };
    for (const auto& [text, strict, message] : errors) {
        SCOPED_TRACE(text);
        test::expectRuntimeError([&] { TextRuntime::parseIdentifier(persistent(text), strict); }, "42601", message);
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeQuoteTest, EscapedOutput)
// Backslash and the control bytes from backspace to carriage return are
// escaped as COPY's text format writes them; other bytes stay
{
    const pair<string, string> cases[] = {
        {"plain\x01text\x1F", "plain\x01text\x1F"},
        {"a\tb", "a\\tb"},
        {"\\\r\n", "\\\\\\r\\n"},
        {"\b\v\f", "\\b\\v\\f"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        typetest::RecordingTarget target;
        CharRuntime::writeEscaped(&target, text.data(), static_cast<uint32_t>(text.size()), 0, '\t');
        string written;
        for (size_t index = 1; index < target.calls.size(); ++index) written += target.calls[index].substr(6);
        EXPECT_EQ(target.calls.front(), "prepare " + to_string(expected.size())) << text;
        EXPECT_EQ(written, expected) << text;
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeQuoteTest, ReleasesTemporaryArguments)
// A temporary argument is the pool's latest block when no result is allocated
{
    string text = "Some text that needs no quotes";
    RuntimeString value = RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary);
    const char* block = value.data();
    EXPECT_EQ(take(TextRuntime::quoteNullable(value, true)), "NULL");
    EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(text.size())));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
