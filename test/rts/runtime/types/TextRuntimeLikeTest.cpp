/*
 * Checks LIKE with constant patterns, which are compiled into a byte buffer before any text is
 * matched, along with the substring search and the prefix test. A pattern is cut into segments at
 * '%', a builder packs them, and the matcher of the same kind runs the buffer on a RuntimeString.
 * Layout, factorization and search are also tested directly, so a failure in the match table can
 * be narrowed down. A temporary string is given up to the call that receives it, so each serves
 * one call; persistent ones make up the match tables.
 */
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textruntimeliketest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A current transaction for temporary texts
struct TextRuntimeLikeTest : typetest::TypeRuntimeTest {
    /// A temporary copy of text in the pool
    static RuntimeString temporary(const string& text) { return RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary); }
};
//---------------------------------------------------------------------------
/// The pattern cut at every '%', runs of '%' giving no empty middle segments
vector<string_view> segmentsOf(string_view pattern)
// Always the prefix and the suffix
{
    // The views point into the bytes of pattern, which must outlive the result. Without any '%'
    // the loop stops at once and a single segment would have to be prefix and suffix together.
    vector<string_view> segments;
    size_t start = 0;
    while (true) {
        size_t cut = pattern.find('%', start);
        if (cut == string_view::npos) break;
        // The first cut is kept even when empty, because entry 0 is the prefix. For a%b%%c the
        // cuts at 1 and 3 give a and b, the cut at 4 equals start and is dropped, and c follows as
        // the suffix.
        if (segments.empty() || cut > start) segments.push_back(pattern.substr(start, cut - start));
        start = cut + 1;
    }
    segments.push_back(pattern.substr(start));
    return segments;
}
//---------------------------------------------------------------------------
/// Does text match a pattern holding '%', compiled as the code generator does?
bool likeCompiled(const string& text, string_view pattern, RuntimeString value)
// The program kind by the presence of '_'
{
    auto segments = segmentsOf(pattern);
    // A '_' in any segment, even in the prefix alone as in a_c%, selects the second kind for the
    // whole pattern. Builder and matcher must be of the same kind.
    if (pattern.find('_') == string_view::npos) return TextRuntime::likeProgram(value, TextRuntime::buildLikeProgram(segments).data());
    return TextRuntime::likeProgramWithUnderscore(value, TextRuntime::buildLikeProgramWithUnderscore(segments).data());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeLikeTest, ProgramsMatch)
// Prefix, suffix and middle segments, with and without '_'
{
    struct Case {
        string text;
        string_view pattern;
        bool matches;
    };
    // '_' takes one character of any byte length: a, \xC3\xA9 and c are four bytes, yet a_c%
    // matches and a__c% does not. The literals are split before c because a hex escape swallows
    // every hex digit after it. The text a fails a%a since prefix and suffix may not share a byte.
    const Case cases[] = {
        {"xxabcyydefzz", "%abc%def%", true},
        {"abdef", "%abc%def%", false},
        {"xxdefyyabc", "%abc%def%", false},
        {"ab", "a%b%", true},
        {"abc", "%b", false},
        {"abc", "a%c", true},
        {"ac", "a%c", true},
        {"a", "a%a", false},
        {"", "%", true},
        {"anything", "%%", true},
        {"aXbXXc", "a%b%%c", true},
        {"a\xC3\xA9" "c", "a_c%", true},
        {"a\xC3\xA9" "c", "a__c%", false},
        {"xyz\xC3\xA9", "%_", true},
        {"x\xC3\xA9", "%__", true},
        {"\xC3\xA9", "%__", false},
        {"abc", "%___%", true},
        {"ab", "%___%", false},
        {"a\xE2\x82\xAC" "bc", "a%___%", true},
        {"aa\xE2\x82\xAC" "bcd", "%b_d", true},
        {"xaxxbxcx", "%a_b_c%", false},
        {"xaxbyaybyc", "%a_b_c%", true},
        {"zab\xC3\xA9" "cab", "%ab_c%", true},
        {"zabxxcab", "%ab_c%", false},
        {"long text around the needle_in_it here", "%needle_in%here", true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaab", "%aaab%", true},
        {"abababababababababababababac", "%abababac", true},
        {"abababababababababababababac", "%abababad%", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text + " LIKE " + string(c.pattern));
        EXPECT_EQ(likeCompiled(c.text, c.pattern, persistent(c.text)), c.matches);
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeLikeTest, ProgramLayout)
// Header words, records and bytes as the matchers read them
{
    auto program = TextRuntime::buildLikeProgramWithUnderscore(segmentsOf("p%__ab_c%___%s"));
    // The program has 14 words and 11 segment bytes, 67 in all, so 16 words are copied and the
    // last two hold segment text; only the first 14 are compared. memcpy avoids reading char data
    // through a uint32_t pointer.
    vector<uint32_t> words(program.size() / 4);
    memcpy(words.data(), program.data(), words.size() * 4);
    vector<uint32_t> expected = {2, 1, 1, 6, 3, 11, 2, 2, 0, 2, 3, 0, 0, 0};
    ASSERT_GE(words.size(), expected.size());
    EXPECT_EQ(vector<uint32_t>(words.begin(), words.begin() + expected.size()), expected);
    EXPECT_EQ(string(program.data() + 4 * expected.size(), program.size() - 4 * expected.size()), "ps__ab_c___");
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeLikeTest, CriticalFactorization)
// The special short cases and a periodic and a non-periodic needle
{
    using Result = pair<uint32_t, uint32_t>;
    // Except for the one-byte needle, the first number plus one is where the lexicographically
    // greatest suffix starts: c at 2 gives 1 for abc, bab at 1 gives 0 for abab. For aa and aaa
    // that suffix is the whole needle, so the position before byte 0 wraps to UINT32_MAX.
    EXPECT_EQ(TextRuntime::criticalFactorization("a", 1), Result(0, 0));
    EXPECT_EQ(TextRuntime::criticalFactorization("aa", 2), Result(UINT32_MAX, 7));
    EXPECT_EQ(TextRuntime::criticalFactorization("ab", 2), Result(0, 2));
    EXPECT_EQ(TextRuntime::criticalFactorization("aaa", 3), Result(UINT32_MAX, 3));
    EXPECT_EQ(TextRuntime::criticalFactorization("abc", 3), Result(1, 6));
    EXPECT_EQ(TextRuntime::criticalFactorization("abab", 4), Result(0, 5));
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeLikeTest, FindSubstringKeepsRoom)
// Only starts that leave room for the remaining fixed length count
{
    string haystack = "xxabxxab";
    auto [critical, shift] = TextRuntime::criticalFactorization("ab", 2);
    const char *begin = haystack.data(), *end = begin + haystack.size();
    // The fifth argument counts the bytes needed from the start of the match to the end, the
    // needle included. With 2, ab at 6 reaches exactly 8, the haystack's size; with 3 it would
    // need 9, so the result is null.
    EXPECT_EQ(TextRuntime::findSubstring(begin, end, "ab", 2, 2, critical, shift), begin + 2);
    EXPECT_EQ(TextRuntime::findSubstring(begin + 3, end, "ab", 2, 2, critical, shift), begin + 6);
    EXPECT_EQ(TextRuntime::findSubstring(begin + 3, end, "ab", 2, 3, critical, shift), nullptr);
    EXPECT_EQ(TextRuntime::findSubstring(begin, end, "b", 1, 5, 0, 0), begin + 3);
    EXPECT_EQ(TextRuntime::findSubstring(begin, end, "b", 1, 6, 0, 0), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeLikeTest, FindSubstringAgreesWithPlainSearch)
// Every haystack length up to beyond two blocks, needles placed at every
// start, near misses (first and last bytes alike), every room; the haystack
// ends at an unreadable page, so any read behind its end faults
{
    long pageSize = sysconf(_SC_PAGESIZE);
    auto* pages = static_cast<char*>(mmap(nullptr, 2 * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages + pageSize, pageSize, PROT_NONE), 0);
    char* pageEnd = pages + pageSize;
    const string needles[] = {"ab", "aab", "special", "requests", "abcdefghijklmnopq", "xyzzyxyzzyxyzzyxyzzyx"};
    for (const string& needle : needles) {
        string nearMiss = needle;
        // Spoils only the middle byte, so special becomes spe#ial and comparing the first and last
        // byte is not enough. A two-byte needle has no middle and stays a real match.
        if (needle.size() > 2) nearMiss[needle.size() / 2] = '#';
        for (size_t length = 0; length <= 2 * 16 + needle.size() + 3; ++length) {
            for (size_t start = 0; start <= length; ++start) {
                string haystack(length, 'a');
                // For start 0 the filler cycles through a, q, . and b, so it never spells ab by
                // itself. Pieces placed below can still form a match with their neighbours, hence
                // expected is searched for.
                for (size_t index = 0; index < length; ++index) haystack[index] = "ab.q"[(index * 7 + start) % 4];
                if (start + nearMiss.size() <= length) haystack.replace(start, nearMiss.size(), nearMiss);
                if (2 * start + needle.size() <= length) haystack.replace(2 * start, needle.size(), needle);
                char* begin = pageEnd - length;
                memcpy(begin, haystack.data(), length);
                for (size_t remaining = 0; remaining <= length + 1; remaining += (remaining < needle.size() + 2) ? 1 : 5) {
                    const char* expected = nullptr;
                    if (length >= remaining && length >= needle.size()) {
                        // The last allowed start is length - max(remaining, needle size); adding
                        // the needle size gives the bytes to search. For length 20, room 10 and
                        // aab that is 13 bytes, so the last start is 10. The condition above keeps
                        // the unsigned subtraction from wrapping.
                        size_t found = string_view(haystack).substr(0, length - max(remaining, needle.size()) + needle.size()).find(needle);
                        if (found != string_view::npos) expected = begin + found;
                    }
                    // Zeros stand in for the factorization with every needle, so at these lengths
                    // the result must be right without a real one.
                    const char* found = TextRuntime::findSubstring(begin, pageEnd, needle.data(), static_cast<uint32_t>(needle.size()), static_cast<uint32_t>(remaining), 0, 0);
                    EXPECT_EQ(found, expected) << "needle " << needle << " in " << haystack << " with room " << remaining;
                }
            }
        }
    }
    munmap(pages, 2 * pageSize);
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeLikeTest, StartsWith)
// Empty and longer prefixes, multi-byte characters
{
    struct Case {
        string text, prefix;
        bool matches;
    };
    // MEDI shares its first four bytes with MEDIUM but is shorter than the prefix, so equal
    // leading bytes must not be enough. With the prefix ab, the differing third byte of abd must
    // not count.
    const Case cases[] = {
        {"", "", true}, {"abc", "", true}, {"ab", "abc", false}, {"abcdefghijklmnop", "abcdefghij", true}, {"abcdefghijklmnop", "abcdefghiJ", false}, {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t", true}, {"\xC3\xA9t\xC3\xA9", "\xC3\xA8", false},
        // Mismatches in the first four bytes, which word 0 holds, and behind them
        {"MEDIUM POLISHED TIN", "MEDIUM POLISHED", true}, {"LARGE POLISHED TIN", "MEDIUM POLISHED", false}, {"MEDIUM BURNISHED TIN", "MEDIUM POLISHED", false}, {"MEDI", "MEDIUM", false},
        {"abxd", "abc", false}, {"abc", "abc", true}, {"abd", "ab", true}, {"xbcd", "a", false}, {"abcdX", "abcd", true}, {"abcXe", "abcd", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text + " startswith " + c.prefix);
        EXPECT_EQ(TextRuntime::startsWith(persistent(c.text), persistent(c.prefix)), c.matches);
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeLikeTest, TemporariesAreReleased)
// Also when the length alone decides
{
    string text = "a temporary text of some length";
    // The outcome is dropped, as only the release matters. The first pattern's segments would fit
    // into the 31 bytes but are not found, the next two match, and the run of z is longer than the
    // text.
    for (string_view pattern : {"%abc%def%ghi%jkl%mno%pqr%stu%vwx%yz0123%", "%tempo%", "a%_text%", "_%zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz%"}) {
        SCOPED_TRACE(pattern);
        RuntimeString value = temporary(text);
        const void* block = value.data();
        likeCompiled(text, pattern, value);
        EXPECT_TRUE(isReleased(block, value.length()));
    }
    string longer = text + text;
    RuntimeString value = temporary(text);
    // A prefix of 62 bytes cannot start a text of 31, so no byte needs comparing, yet the
    // temporary must still be given back. The second call checks the same with the prefix as the
    // temporary.
    EXPECT_FALSE(TextRuntime::startsWith(value, persistent(longer)));
    EXPECT_TRUE(isReleased(value.data(), value.length()));
    RuntimeString prefix = temporary(longer);
    EXPECT_FALSE(TextRuntime::startsWith(persistent(text), prefix));
    EXPECT_TRUE(isReleased(prefix.data(), prefix.length()));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
