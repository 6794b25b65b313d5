/*
 * Tests the regular expression functions of TextRuntime: reading the flags, matching, replacing
 * and splitting. Most tests run a table of cases through one function, turn the result into text
 * with the fixture's helpers and compare that text, with arrays in their SQL text form. The others
 * cover what a table of results cannot show: growth of results under a memory limit, error codes
 * and messages, cancellation, and the release of temporary arguments when a call throws.
 */
#include "rts/operator/MemoryLimitTestSupport.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/ArrayRuntime.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textruntimeregextest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A current transaction whose pool holds the results
struct TextRuntimeRegexTest : typetest::TypeRuntimeTest {
    /// The bytes of a result, which is released
    static string take(RuntimeString result) {
        // The bytes are copied out before the release gives the block back.
        string bytes(result.view());
        release(result);
        return bytes;
    }
    /// The text form of a text-array result, which is released; "NULL" for the NULL marker
    static string takeArray(RuntimeString result) {
        // The marker stands for SQL NULL and is no array, so it has to be caught before anything
        // reads the result as one.
        if (result.isNullMarker()) return "NULL";
        string bytes = take(result);
        StringOutputTarget target;
        // The pool's block is already released here, so the array is read from the local copy,
        // which lives until the output is done. Persistent marks it as memory that the pool does
        // not own.
        ArrayRuntime::output(&target, typeword::arrayOf(typeword::make(SqlTypeId::Text)), RuntimeString::create(bytes.data(), static_cast<uint32_t>(bytes.size()), RuntimeString::Persistent));
        return target.take();
    }
    /// A temporary copy of text
    static RuntimeString temporary(const string& text) { return RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeRegexTest, AnalyzesFlags)
// g, i and c set and clear bits in order; the other option letters and
// unknown bytes raise 42601
{
    // g is bit 1 and i is bit 2. Letters apply from left to right and c clears the bit of i, so
    // "ic" gives 0 but "ci" gives 2, and "icg" leaves just 1.
    const pair<string, int32_t> cases[] = {
        {"", 0}, {"g", 1}, {"i", 2}, {"ic", 0}, {"ci", 2}, {"gi", 3}, {"icg", 1},
    };
    for (const auto& [flags, expected] : cases) EXPECT_EQ(TextRuntime::analyzeRegexFlags(persistent(flags)), expected) << flags;
    // These letters are known but refused, with a message other than that for unknown ones. The g
    // in front shows that the reader goes on past a valid letter.
    for (char letter : string("bemnpqstwx")) {
        string message = string("not supported flag ") + letter;
        test::expectRuntimeError([&] { TextRuntime::analyzeRegexFlags(persistent(string("g") + letter)); }, "42601", message.c_str());
    }
    test::expectRuntimeError([&] { TextRuntime::analyzeRegexFlags(persistent("gz")); }, "42601", "invalid flag z");
    // A byte outside ASCII is not repeated in the message; on its own it would be no valid UTF-8.
    test::expectRuntimeError([&] { TextRuntime::analyzeRegexFlags(persistent("\xC3\xA9")); }, "42601", "invalid regex flag");
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeRegexTest, MatchesFirstOccurrence)
// The groups of the first match, the empty text for a group without a match, the NULL marker without a match
{
    struct Case {
        const char* text;
        const char* pattern;
        const char* flags;
        const char* expected;
    };
    // A pattern without groups yields the whole match as the one element; with groups it yields
    // the groups alone. "(x)|(b)" on abc leaves the first group unmatched and gives {"",b}, and a
    // group that matched nothing, as in "a(x*)b", looks the same. A $ does not match before a
    // final newline, so "b$" fails on "ab\n". In "a\Bb" the \B stands for a backslash, which the
    // array output then quotes and doubles. After ***= the rest of the pattern is literal.
    const Case cases[] = {
        {"abc", "b", "", "{b}"},
        {"abc", "a(b)(x)?", "", "{b,\"\"}"},
        {"abc", "(x)|(b)", "", "{\"\",b}"},
        {"abc", "a(x*)b", "", "{\"\"}"},
        {"abc", "x", "", "NULL"},
        {"ABC", "b", "", "NULL"},
        {"ABC", "b", "i", "{B}"},
        {"ABC", "(?i)b", "", "{B}"},
        {"foobarbequebaz", "(bar)(beque)", "", "{bar,beque}"},
        // Characters, not bytes
        {"h\xC3\xA9llo", "h.l", "", "{h\xC3\xA9l}"},
        {"\xC3\xA9", "^..$", "", "NULL"},
        {"\xC3\xA9", "^.$", "", "{\xC3\xA9}"},
        {"\xC3\xA9t\xC3\xA9", "[^t]$", "", "{\xC3\xA9}"},
        // Anchors see the whole text unless newline-sensitive (an option
        // the pattern itself sets)
        {"a\nb", "a$", "", "NULL"},
        {"a\nb", "(?n)a$", "", "{a}"},
        {"a\nb", "(?w)^b", "", "{b}"},
        {"a\nb", "(?p)a.b", "", "NULL"},
        {"a\nb", "(?n)a[^x]b", "", "NULL"},
        {"ab\n", "b$", "", "NULL"},
        // Word boundaries, directors, expanded and literal patterns
        {"foo bar", "\\mbar", "", "{bar}"},
        {"foo bar", "o\\M", "", "{o}"},
        {"foobar bar", "\\ybar\\y", "", "{bar}"},
        {"foobar", "[[:<:]]bar", "", "NULL"},
        {"a\\b", "a\\Bb", "", "{\"a\\\\b\"}"},
        {"a.c", "***=a.c", "", "{a.c}"},
        {"abc", "***=a.c", "", "NULL"},
        {"abc", "(?x)a b # a comment\n c", "", "{abc}"},
        {"a.c abc", "(?q)a.c", "", "{a.c}"},
    };
    // "NULL" is compared as plain text, while a matched word NULL would come in braces, so the two
    // cannot be confused.
    for (const Case& c : cases) EXPECT_EQ(takeArray(TextRuntime::regexpMatch(persistent(c.text), persistent(c.pattern), persistent(c.flags))), c.expected) << c.text << " ~ " << c.pattern << " " << c.flags;
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeRegexTest, Replaces)
// The first or every match; \1 to \9, \& and \\ in the replacement, everything else literal
{
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* flags;
        const char* expected;
    };
    // The C++ literals halve the backslashes: "\\\\1" is the replacement \\1, an escaped backslash
    // and a literal 1. Group 2 of "(b)(x)?" took no part and group 7 does not exist; both insert
    // nothing. "x*" matches the empty text before each letter of abc and at its end, hence
    // "-a-b-c-". "^a" with g replaces one a of "aaa", because the search after the first match
    // still knows that it is not at the start of the text.
    const Case cases[] = {
        {"abcabc", "b", "X", "", "aXcabc"},
        {"abcabc", "b", "X", "g", "aXcaXc"},
        {"abcabc", "B", "X", "gi", "aXcaXc"},
        {"abc", "(b)", "[\\1]", "", "a[b]c"},
        {"abc", "b", "[\\&]", "", "a[b]c"},
        {"abc", "b", "\\\\1", "", "a\\1c"},
        {"abc", "b", "$1$&\\q", "", "a$1$&\\qc"},
        {"abc", "(b)(x)?", "<\\2\\7>", "", "a<>c"},
        {"abc", "x", "y", "", "abc"},
        {"abc", "x*", "-", "g", "-a-b-c-"},
        {"h\xC3\xA9llo", ".", "X", "g", "XXXXX"},
        {"the quick brown fox", "o", "0", "g", "the quick br0wn f0x"},
        {"aaa", "^a", "b", "g", "baa"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(take(TextRuntime::regexpReplace(persistent(c.text), persistent(c.pattern), persistent(c.replacement), persistent(c.flags))), c.expected) << c.text << " " << c.pattern << " " << c.flags;
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeRegexTest, SplitsToArray)
// The non-empty pieces between matches; none for the empty text
{
    struct Case {
        const char* text;
        const char* pattern;
        const char* expected;
    };
    // Empty pieces are dropped wherever they arise, so ",," gives an empty array and not one of
    // empty texts. An empty match cuts between characters and not between bytes: "h\xC3\xA9" gives
    // two pieces. In "axxb" the pattern "x*" matches nothing before the a, then both x, which
    // leaves a and b.
    const Case cases[] = {
        {"a,,b", ",", "{a,b}"},
        {",a", ",", "{a}"},
        {"a,b,", ",", "{a,b}"},
        {",,", ",", "{}"},
        {"abc", "", "{a,b,c}"},
        {"axxb", "x*", "{a,b}"},
        {"", ",", "{}"},
        {"h\xC3\xA9", "", "{h,\xC3\xA9}"},
        {"the quick  brown fox", "\\s+", "{the,quick,brown,fox}"},
    };
    for (const Case& c : cases) EXPECT_EQ(takeArray(TextRuntime::regexpSplitToArray(persistent(c.text), persistent(c.pattern), persistent(""))), c.expected) << c.text << " by " << c.pattern;
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeRegexTest, LongResultsGrowInThePool)
// Memory for pieces and replaced text that the system refuses raises 53200
{
    // The limit works on address space, which sanitizers reserve in bulk, so the test is skipped
    // there.
    if (!operatortest::memoryLimitTestable()) GTEST_SKIP() << "sanitizers reserve address space";
    // 8 Mi one-character pieces: 64 MiB of piece offsets and a 104 MiB array, under 48 MiB
    string letters(size_t(8) << 20, 'a');
    // The sizes come to 8 bytes of offset and 13 bytes of array per piece. The offsets alone pass
    // the limit, so the call runs out of memory before it could return.
    auto split = operatortest::runUnderMemoryLimit(uint64_t(48) << 20, [&] { TextRuntime::regexpSplitToArray(persistent(letters), persistent(""), persistent("")); });
    EXPECT_EQ(split, operatortest::LimitedOutcome::OutOfMemory);
    // 2 Mi matches replaced by 32 bytes each: 64 MiB of result, under 48 MiB
    string matches(size_t(2) << 20, 'a');
    // The input is 2 MiB; what breaks the limit is the result, which grows with each match.
    auto replaced = operatortest::runUnderMemoryLimit(uint64_t(48) << 20, [&] { TextRuntime::regexpReplace(persistent(matches), persistent("a"), persistent(string(32, 'b')), persistent("g")); });
    EXPECT_EQ(replaced, operatortest::LimitedOutcome::OutOfMemory);
    // Within the limit both succeed
    auto small = operatortest::runUnderMemoryLimit(uint64_t(48) << 20, [&] {
        TextRuntime::regexpSplitToArray(persistent(string(size_t(1) << 20, 'a')), persistent(""), persistent(""));
        TextRuntime::regexpReplace(persistent(string(size_t(1) << 18, 'a')), persistent("a"), persistent(string(32, 'b')), persistent("g"));
    });
    EXPECT_EQ(small, operatortest::LimitedOutcome::Returned);
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeRegexTest, Errors)
// Global flags where refused, invalid and too complex patterns, cancellation between matches
{
    // These two functions deal with one match or with all of them by definition, so g is an error
    // there, whereas regexpReplace accepts it.
    test::expectRuntimeError([&] { TextRuntime::regexpMatch(persistent("a"), persistent("a"), persistent("g")); }, "42601", "regexp_match does not support the \"global\" option");
    test::expectRuntimeError([&] { TextRuntime::regexpSplitToArray(persistent("a"), persistent("a"), persistent("g")); }, "42601", "regexp_split_to_array does not support the \"global\" option");
    test::expectRuntimeError([&] { TextRuntime::regexpMatch(persistent("a"), persistent("("), persistent("")); }, "2201B", "invalid regular expression: Unmatched marking parenthesis ( or \\(");
    test::expectRuntimeError([&] { TextRuntime::regexpMatch(persistent("a"), persistent("(?z)a"), persistent("")); }, "2201B", "invalid regular expression: invalid embedded option");
    // With no y in the text the match must fail, but (x+x+)+ can divide 40 letters in
    // exponentially many ways. The matcher has to give up with an error instead of trying them
    // all.
    test::expectRuntimeError([&] { TextRuntime::regexpMatch(persistent(string(40, 'x')), persistent("(x+x+)+y"), persistent("")); }, "2201B", "regular expression is too complex");
    // The text has two matches, so there is a point between them at which the cancellation can be
    // seen. The flag is cleared afterwards so that the rest of the fixture's work does not run in
    // a canceled transaction.
    transaction.canceled = true;
    test::expectRuntimeError([&] { TextRuntime::regexpReplace(persistent("abab"), persistent("a"), persistent("c"), persistent("g")); }, "57014", "canceled");
    transaction.canceled = false;
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeRegexTest, ReleasesTemporaries)
// Each temporary argument is released on every error (results would reuse the blocks of a success)
{
    const string text = "a text longer than twelve bytes";
    struct Case {
        const char* pattern;
        const char* flags;
        const char* replacement;
    };
    // The cases fail at different stages: a g that regexpMatch refuses, an unknown flag, and a
    // pattern that does not compile after its flags were accepted, as a repeated i is valid. The g
    // case has no twin with a replacement because regexpReplace allows it. Each argument is longer
    // than twelve bytes, like the text.
    const Case cases[] = {
        {"(longer) than (twelve)", "gggggggggggggggg", nullptr},
        {"(longer) than (twelve)", "zzzzzzzzzzzzzzzz", nullptr},
        {"(unbalanced longer pattern", "iiiiiiiiiiiiiiii", nullptr},
        {"(longer) than (twelve)", "zzzzzzzzzzzzzzzz", "replacement text of length"},
        {"(unbalanced longer pattern", "iiiiiiiiiiiiiiii", "replacement text of length"},
    };
    for (const Case& c : cases) {
        vector<string> arguments = {text, c.pattern, c.flags};
        // The replacement goes before the flags, which gives the parameter order of regexpReplace:
        // text, pattern, replacement, flags.
        if (c.replacement) arguments.insert(arguments.begin() + 2, c.replacement);
        // One argument is temporary in each round and the others are persistent, so a missing
        // release can be traced to its argument and the temporary is the one block that the
        // arguments take from the pool.
        for (size_t temporaryIndex = 0; temporaryIndex < arguments.size(); ++temporaryIndex) {
            SCOPED_TRACE(string(c.flags) + " argument " + to_string(temporaryIndex));
            vector<RuntimeString> values;
            for (size_t index = 0; index < arguments.size(); ++index) values.push_back(index == temporaryIndex ? temporary(arguments[index]) : persistent(arguments[index]));
            // The address is noted before the call, because the call gives the block back.
            const void* block = values[temporaryIndex].data();
            if (c.replacement)
                EXPECT_THROW(TextRuntime::regexpReplace(values[0], values[1], values[2], values[3]), RuntimeException);
            else
                EXPECT_THROW(TextRuntime::regexpMatch(values[0], values[1], values[2]), RuntimeException);
            // The size has to be that of the allocation, so it comes from the original string and
            // not from the value that was passed on.
            EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(arguments[temporaryIndex].size())));
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
