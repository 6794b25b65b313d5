#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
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
        {"a\\b", "'a\\\\b'"},
        {"plain text of some length", "'plain text of some length'"},
    };
    for (const auto& [text, expected] : literals) {
        EXPECT_EQ(take(TextRuntime::quoteLiteral(persistent(text))), expected) << text;
        EXPECT_EQ(take(TextRuntime::quoteNullable(persistent(text), false)), expected) << text;
    }
    EXPECT_EQ(take(TextRuntime::quoteNullable(persistent("x"), true)), "'NULL'");
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeQuoteTest, EscapedOutput)
// Backslash, carriage return, line feed and tab are escaped; other bytes stay
{
    const pair<string, vector<string>> cases[] = {
        {"plain\x01text", {"prepare 10", "write plain\x01text"}},
        {"a\tb", {"prepare 4", "write a\\tb"}},
        {"\\\r\n", {"prepare 6", "write \\\\\\r\\n"}},
        {"", {"prepare 0", "write "}},
    };
    for (const auto& [text, expected] : cases) {
        typetest::RecordingTarget target;
        TextRuntime::escapedOutput(&target, persistent(text));
        EXPECT_EQ(target.calls, expected) << text;
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeQuoteTest, ReleasesTemporaryArguments)
// A temporary argument is the pool's latest block when no result is allocated
{
    string text = "Some text that needs no quotes";
    for (bool isNull : {false, true}) {
        RuntimeString value = RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary);
        const char* block = value.data();
        if (isNull) {
            EXPECT_EQ(take(TextRuntime::quoteNullable(value, true)), "'NULL'");
        } else {
            typetest::RecordingTarget target;
            TextRuntime::escapedOutput(&target, value);
        }
        EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(text.size())));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
