#include "rts/runtime/Regex.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace regextest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A current transaction whose pool holds temporaries
struct RegexTest : ::testing::Test {
    Transaction transaction{nullptr};
    TransactionContextScope scope{&transaction};

    /// A value of text; long texts refer to the caller's bytes
    static RuntimeString persistent(const string& text) { return RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent); }
    /// A temporary copy of text
    static RuntimeString temporary(const string& text) { return RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary); }
    /// Plan-state memory for one Regex
    alignas(Regex) unsigned char memory[sizeof(Regex)];
    /// The Regex in memory, constructed by init or initSimilar
    Regex* regex() { return reinterpret_cast<Regex*>(memory); }
    /// Was the block of length bytes given back to the pool?
    bool isReleased(const void* block, uint32_t length) {
        void* again = transaction.memoryPool.allocate(length);
        transaction.memoryPool.deallocate(again, length);
        return again == block;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(RegexTest, SimilarToMatchesTheWholeText)
// Compiled once or per call, SIMILAR TO asks for a whole-text match
{
    struct Case {
        const char* text;
        const char* pattern;
        const char* escape;
        bool expected;
    };
    const Case cases[] = {
        {"abc", "a%", "", true},
        {"abc", "b%", "", false},
        {"abc", "_b_", "", true},
        {"abc", "a.c", "", false},
        {"a.c", "a.c", "", true},
        {"b", "a|b", "", true},
        {"abab", "(ab)+", "", true},
        {"ab", "a|b", "", false},
        {"%", "#%", "#", true},
        {"x", "#%", "#", false},
        {"%", "\\%", "\\", true},
        {"x", "\\%", "\\", false},
        {"a+", "a\\+", "\\", true},
        {"aa", "a\\+", "\\", false},
        {"%", "\\%", "", false},
        {"\\x", "\\%", "", true},
        {"", "%", "", true},
        {"\xC3\xA9", "_", "", true},
        {"\xC3\xA9", "__", "", false},
        {"a\nb", "a_b", "", true},
        {"a%b", "a\xC3\xA9%b", "\xC3\xA9", true},
        {"[x]", "[[]x]", "", true},
        {"x", "[xy]", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(string(c.text) + " SIMILAR TO " + c.pattern);
        EXPECT_EQ(Regex::similarExpensiveRaw(persistent(c.text), persistent(c.pattern), persistent(c.escape)), c.expected);
        Regex::initSimilar(regex(), persistent(c.pattern), persistent(c.escape));
        EXPECT_EQ(Regex::fullMatchRaw(regex(), persistent(c.text)), c.expected);
        Regex::destroy(regex());
    }
}
//---------------------------------------------------------------------------
TEST_F(RegexTest, MatchOperatorsSearch)
// ~ and ~* search the text; bit 0 of the flags ignores case
{
    struct Case {
        const char* text;
        const char* pattern;
        int32_t flags;
        bool expected;
    };
    const Case cases[] = {
        {"abc", "b", 0, true},
        {"abc", "^b", 0, false},
        {"ABC", "abc", 0, false},
        {"ABC", "abc", 1, true},
        {"ABC", "abc", 2, false},
        // Case folding covers letters outside ASCII (É and é, Ж and ж)
        {"\xC3\x89", "\xC3\xA9", 1, true},
        {"\xC3\x89", "\xC3\xA9", 0, false},
        {"x\xD0\x96y", "\xD0\xB6", 1, true},
        {"\xC3\xA9", "^.$", 0, true},
        {"\xC3\xA9", "^..$", 0, false},
        {"", "^$", 0, true},
        {"foo bar", "\\mbar\\M", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(string(c.text) + " ~ " + c.pattern);
        EXPECT_EQ(Regex::anyMatchExpensiveRaw(persistent(c.text), persistent(c.pattern), c.flags), c.expected);
        Regex::init(regex(), persistent(c.pattern), c.flags);
        EXPECT_EQ(Regex::anyMatchRaw(regex(), persistent(c.text)), c.expected);
        Regex::destroy(regex());
    }
}
//---------------------------------------------------------------------------
TEST_F(RegexTest, ErrorsReleaseTemporaries)
// Invalid patterns raise 2201B, escapes longer than one character 22019; temporaries go back to the pool
{
    const string longPattern = "(an unbalanced pattern";
    {
        RuntimeString pattern = temporary(longPattern);
        const void* block = pattern.data();
        EXPECT_THROW(Regex::init(regex(), pattern, 0), RuntimeException);
        EXPECT_TRUE(isReleased(block, pattern.length()));
    }
    {
        RuntimeString text = temporary("a text longer than twelve bytes");
        const void* block = text.data();
        EXPECT_THROW(Regex::anyMatchExpensiveRaw(text, persistent(longPattern), 0), RuntimeException);
        EXPECT_TRUE(isReleased(block, text.length()));
    }
    {
        RuntimeString escape = temporary("an escape of many characters");
        const void* block = escape.data();
        test::expectRuntimeError([&] { Regex::similarExpensiveRaw(persistent("a"), persistent("a"), escape); }, "22019", "invalid escape string");
        EXPECT_TRUE(isReleased(block, escape.length()));
    }
    test::expectRuntimeError([&] { Regex::initSimilar(regex(), persistent("a"), persistent("ab")); }, "22019", "invalid escape string");
    test::expectRuntimeError([&] { Regex::init(regex(), persistent("a{2,1}"), 0); }, "2201B", "invalid regular expression: Invalid content of repeat range");
    test::expectRuntimeError([&] { Regex::similarExpensiveRaw(persistent("a"), persistent("(a"), persistent("")); }, "2201B", "invalid regular expression: Unmatched marking parenthesis ( or \\(");
}
//---------------------------------------------------------------------------
TEST_F(RegexTest, TextsAreReleasedAfterMatching)
// A compiled pattern releases a temporary text after the match
{
    Regex::init(regex(), persistent("longer"), 0);
    for (bool whole : {false, true}) {
        RuntimeString text = temporary("a text longer than twelve bytes");
        const void* block = text.data();
        EXPECT_EQ(whole ? Regex::fullMatchRaw(regex(), text) : Regex::anyMatchRaw(regex(), text), !whole);
        EXPECT_TRUE(isReleased(block, text.length()));
    }
    Regex::destroy(regex());
}
//---------------------------------------------------------------------------
TEST_F(RegexTest, DestroyReleasesOnlyAConstructedPattern)
// The cleanup of a run whose set-up failed finds zero memory; a second destroy finds it zero again
{
    Setting* held = findSetting("regexpatterns");
    ASSERT_NE(held, nullptr);
    std::string before = held->valueText();
    std::memset(memory, 0, sizeof(memory));
    Regex::destroy(regex());
    EXPECT_THROW(Regex::init(regex(), persistent("(a"), 0), RuntimeException);
    Regex::destroy(regex());
    Regex::init(regex(), persistent("a+"), 0);
    EXPECT_EQ(held->valueText(), std::to_string(std::stoull(before) + 1));
    Regex::destroy(regex());
    EXPECT_EQ(held->valueText(), before);
    Regex::destroy(regex());
    EXPECT_EQ(held->valueText(), before);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
