/*
 * Checks LIKE and ILIKE for patterns and escape strings that are passed as values at run time. A
 * small recursive matcher defines the expected answer, and thousands of random texts are run
 * through it and through the runtime functions, with and without case folding. Tables with fixed
 * answers cover the segment searches and the full matchers, and further tests cover raised errors
 * and the release of temporary arguments. An empty escape string means no escape character, which
 * the reference and the segment searches express as -1.
 */
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include "infra/util/Utf8.hpp"
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textruntimepatterntest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A current transaction for temporary texts
struct TextRuntimePatternTest : typetest::TypeRuntimeTest {
    /// A temporary copy of text in the pool
    static RuntimeString temporary(const string& text) { return RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary); }
    /// The packed SQLSTATE and message raised by a call
    template <class Call>
    static pair<int32_t, string> raised(Call call) {
        try {
            call();
        } catch (const RuntimeException& error) {
            return {error.getCode(), error.what()};
        }
        // Code 0 tells that the call returned normally, so callers can test for any error with
        // first != 0. Exceptions of other types are not caught here and fail the test.
        return {0, "nothing raised"};
    }
};
//---------------------------------------------------------------------------
/// The byte length of the character at the start of text
size_t leadLength(string_view text) {
    return TextRuntime::utf8CharacterOffset(text.data(), static_cast<uint32_t>(text.size()), 1);
}
//---------------------------------------------------------------------------
/// The lower-cased code point at the start of text and its byte length
pair<uint32_t, size_t> foldedCharacter(string_view text) {
    uint32_t codePoint;
    const char* next = TextRuntime::utf8Decode(text.data(), text.data() + text.size(), codePoint);
    // The byte length is returned with the code point because text and pattern advance separately.
    // Text must not be empty; referenceLike checks that for both sides before it calls this.
    return {toLowerCodePoint(codePoint), static_cast<size_t>(next - text.data())};
}
//---------------------------------------------------------------------------
/// LIKE by backtracking over every split: the reference the matchers must agree with
bool referenceLike(string_view text, string_view pattern, int escape, bool folded) {
    if (pattern.empty()) return text.empty();
    char c = pattern[0];
    size_t literal = 0;
    // The escape is tested before the wildcards, so an escaped '%' or '_' skips their branches and
    // is compared as a literal. The cast keeps bytes from 0x80 on from turning negative where char
    // is signed. An escape with nothing behind it matches nothing.
    if (escape >= 0 && static_cast<unsigned char>(c) == escape) {
        if (pattern.size() == 1) return false;
        literal = 1;
    } else if (c == '%') {
        // start may reach the text's size, so '%' can also take everything. Steps of whole
        // characters keep a following '_' from starting inside one: for "x\xC3\xA9" and %_, start
        // 0 leaves two bytes over, while at start 1 '_' takes both. The size check runs before the
        // step, so leadLength is not called on an empty rest.
        for (size_t start = 0;; start += leadLength(text.substr(start))) {
            if (referenceLike(text.substr(start), pattern.substr(1), escape, folded)) return true;
            if (start >= text.size()) return false;
        }
    } else if (c == '_') {
        return !text.empty() && referenceLike(text.substr(leadLength(text)), pattern.substr(1), escape, folded);
    }
    if (text.empty()) return false;
    // Unfolded literals advance byte by byte. As the pattern holds whole characters, the text is
    // back at a character boundary once a literal character has matched, so a following '_'
    // measures correctly. Folding needs whole code points instead.
    if (!folded) return text[0] == pattern[literal] && referenceLike(text.substr(1), pattern.substr(literal + 1), escape, folded);
    auto [textCode, textLength] = foldedCharacter(text);
    auto [patternCode, patternLength] = foldedCharacter(pattern.substr(literal));
    return textCode == patternCode && referenceLike(text.substr(textLength), pattern.substr(literal + patternLength), escape, folded);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimePatternTest, AgreesWithBacktracking)
// Random texts and patterns over a small alphabet with repeats, multi-byte characters and escapes
{
    const string alphabet[] = {"a", "b", "a", "A", "\xC3\xA9", "\xC3\x89", "\xE2\x82\xAC"};
    const string patternExtras[] = {"%", "_", "_", "!", "!%", "!_"};
    // The fixed seed makes every run draw the same cases. An added or removed draw changes all
    // cases after it.
    mt19937_64 random{20261217};
    auto pick = [&](auto& choices) -> const string& { return choices[random() % size(choices)]; };
    for (int round = 0; round < 20000; ++round) {
        // The round number picks the shape: round 4 has a leading '%' since 4 % 3 is 1, a trailing
        // one since 4 / 3 is odd, and no escape since 4 is even. At most 12 characters of text and
        // 7 drawn pattern pieces keep the exponential backtracking short.
        string text, pattern = (round % 3) ? "%" : "";
        for (auto n = random() % 13; n; --n) text += pick(alphabet);
        for (auto n = random() % 8; n; --n) pattern += (random() % 3) ? pick(alphabet) : pick(patternExtras);
        if ((round / 3) % 2) pattern += "%";
        string escape = (round % 2) ? "!" : "";
        for (bool folded : {false, true}) {
            bool expected = referenceLike(text, pattern, escape.empty() ? -1 : '!', folded);
            bool matched = folded ? TextRuntime::ilike(persistent(text), persistent(pattern), persistent(escape)) : TextRuntime::like(persistent(text), persistent(pattern), persistent(escape));
            ASSERT_EQ(matched, expected) << text << (folded ? " ILIKE " : " LIKE ") << pattern << " ESCAPE '" << escape << "'";
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimePatternTest, SegmentSearches)
// The leftmost match's end; skips after a mismatch never pass a match
{
    struct Case {
        string text, segment;
        int escape;
        int byteEnd, foldedEnd;
    };
    const string e = "\xC3\xA9", E = "\xC3\x89";
    // The last two numbers are byte offsets just behind the match, -1 for none, first by bytes and
    // then folded. In "aab\xC3\xA9" "c" the segment ab_c starts at 1, '_' takes bytes 3 and 4, and
    // c ends at 6. ABABAB with ab_b_ matches only when folded: '_' takes the second A and then the
    // third, ending at 5 with one byte left over.
    const Case cases[] = {
        {"xxab_c", "ab_c", -1, 6, 6},
        {"abxabyc", "ab_c", -1, 7, 7},
        {"aab" + e + "c", "ab_c", -1, 6, 6},
        {"abc", "ab_c", -1, -1, -1},
        {"a_ca_c", "a!_c", '!', 3, 3},
        {"abca_c", "a!_c", '!', 6, 6},
        {"abab", "a!", '!', -1, -1},
        // the mismatching 'c' occurs early; the match starts behind it
        {"ab" + e + "xcab" + e + "c", "ab_c", -1, 11, 11},
        {"aaaaaab_", "aab!_", '!', 8, 8},
        {"x" + e + "yz", "_yz", -1, 5, 5},
        {"AB" + E + "C", "ab_c", -1, -1, 5},
        {"xx" + E + "Ab", e + "a_", -1, -1, 6},
        {"abababac", "abac", -1, 8, 8},
        {"ABABABAC", "abac", -1, -1, 8},
        {"ABABAB", "ab_b_", -1, -1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.segment);
        const char *begin = c.text.data(), *end = begin + c.text.size(), *segment = c.segment.data(), *segmentEnd = segment + c.segment.size();
        const char* bytes = TextRuntime::findLikeSegment(begin, end, segment, segmentEnd, c.escape);
        const char* folded = TextRuntime::findLikeSegmentFolded(begin, end, segment, segmentEnd, c.escape);
        EXPECT_EQ(bytes ? bytes - begin : -1, c.byteEnd);
        EXPECT_EQ(folded ? folded - begin : -1, c.foldedEnd);
    }
    // The literal prefix searched at once is capped; the rest is compared
    string segment = string(1100, 'a') + "_";
    string text = "b" + string(1100, 'a') + "cd";
    EXPECT_EQ(TextRuntime::findLikeSegment(text.data(), text.data() + text.size(), segment.data(), segment.data() + segment.size(), -1), text.data() + 1102);
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimePatternTest, LikeAndIlike)
// Wildcards, escapes, anchoring, characters and case folding
{
    struct Case {
        string text, pattern, escape;
        bool like, ilike;
    };
    const string e = "\xC3\xA9", E = "\xC3\x89";
    // With the escape set, a\%b wants a literal '%' and so matches a%b but not axb. With an empty
    // escape the backslash is an ordinary character and '%' a wildcard, so the same pattern
    // matches a\xb and rejects a%b. For mississippi and %issip%, the iss at 1 goes on with the
    // wrong letters, and the search must go on to the one at 4.
    const Case cases[] = {
        {"", "", "", true, true},
        {"a", "", "", false, false},
        {"", "%", "", true, true},
        {"anything at all", "%", "", true, true},
        {"", "_", "", false, false},
        {"abc", "abc", "", true, true},
        {"abc", "ABC", "", false, true},
        {"abc", "ab", "", false, false},
        {"abc", "a%c", "", true, true},
        {"abc", "%b%", "", true, true},
        {"abc", "%b", "", false, false},
        {"ab", "a%b%", "", true, true},
        {"ab", "a%%b", "", true, true},
        {"abc", "a_c", "", true, true},
        {"abbc", "a_c", "", false, false},
        {e, "_", "", true, true},
        {e, "__", "", false, false},
        {"a" + e + "c", "a_c", "", true, true},
        {"x" + e, "%_", "", true, true},
        {"x" + e, "%x_", "", true, true},
        {"x" + e + "y", "%_y", "", true, true},
        {"x" + e + "y", "%__y", "", true, true},
        {"x" + e + "y", "%___y", "", false, false},
        {"xaxbyaybyc", "%a_b_c%", "", true, true},
        {"xaxxbxcx", "%a_b_c%", "", false, false},
        {"a%b", "a\\%b", "\\", true, true},
        {"axb", "a\\%b", "\\", false, false},
        {"a_", "%\\_", "\\", true, true},
        {"ab", "%\\_", "\\", false, false},
        {"a\\", "a\\\\", "\\", true, true},
        {"a", "a\\", "\\", false, false},
        {"abc", "%\\", "\\", false, false},
        {"x%y_z", "%!%y!_%", "!", true, true},
        {"x%yzz", "%!%y!_%", "!", false, false},
        {"a%b", "a\\%b", "", false, false},
        {"a\\xb", "a\\%b", "", true, true},
        {"\xC3\x84" "BC", "\xC3\xA4" "b%", "", false, true},
        {"caf" + E, "%" + e, "", false, true},
        {"x" + E + "x", "%" + e + "%", "", false, true},
        {"AbCdE", "a%c%e", "", false, true},
        {"mississippi", "%iss%ppi", "", true, true},
        {"mississippi", "%issip%", "", true, true},
        {"mississippi", "%isp%", "", false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text + " LIKE " + c.pattern + " ESCAPE " + c.escape);
        EXPECT_EQ(TextRuntime::like(persistent(c.text), persistent(c.pattern), persistent(c.escape)), c.like);
        EXPECT_EQ(TextRuntime::ilike(persistent(c.text), persistent(c.pattern), persistent(c.escape)), c.ilike);
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimePatternTest, Errors)
// A long escape string always fails; a long ILIKE middle segment fails
{
    pair<int32_t, string> invalidEscape = {sqlstate::InvalidEscapeCharacter, "invalid escape string"};
    // Text and pattern are equal and hold no escape, so the error must come from the escape string
    // alone, before a match could be reported.
    EXPECT_EQ(raised([&] { TextRuntime::like(persistent("abc"), persistent("abc"), persistent("\\\\")); }), invalidEscape);
    EXPECT_EQ(raised([&] { TextRuntime::ilike(persistent("abc"), persistent("abc"), persistent("ab")); }), invalidEscape);
    string segment(1025, 'a');
    pair<int32_t, string> tooLong = {sqlstate::ProgramLimitExceeded, "limit pattern too long"};
    // The text has 3 bytes and could never hold the segment, yet the error is expected and not
    // false. The next call passes with 1024 bytes, so 1024 is the longest middle segment ILIKE
    // accepts here, while LIKE takes the 1025 bytes below.
    EXPECT_EQ(raised([&] { TextRuntime::ilike(persistent("abc"), persistent("%" + segment + "%"), persistent("")); }), tooLong);
    EXPECT_TRUE(TextRuntime::ilike(persistent(segment), persistent("%" + segment.substr(1) + "%"), persistent("")));
    EXPECT_TRUE(TextRuntime::like(persistent("x" + segment), persistent("%" + segment + "%"), persistent("")));
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimePatternTest, TemporariesAreReleased)
// On a match, a mismatch and an error
{
    string text = "a temporary text of some length", pattern = "%temporary text of some%";
    for (bool folded : {false, true}) {
        auto call = [&](RuntimeString value, RuntimeString pattern, RuntimeString escape) { return folded ? TextRuntime::ilike(value, pattern, escape) : TextRuntime::like(value, pattern, escape); };
        // The call uses up its temporary arguments, so value gets a new copy before the error case
        // below. The handle is still used afterwards, but only for the address and length that
        // isReleased checks.
        RuntimeString value = temporary(text);
        EXPECT_TRUE(call(value, persistent(pattern), persistent("")));
        EXPECT_TRUE(isReleased(value.data(), value.length()));
        RuntimeString patternValue = temporary(pattern);
        EXPECT_FALSE(call(persistent("short"), patternValue, persistent("")));
        EXPECT_TRUE(isReleased(patternValue.data(), patternValue.length()));
        value = temporary(text);
        // The two-character escape makes the call raise, so the text has to be released on the way
        // out through the exception. The last case does the same with the escape string itself as
        // the temporary.
        EXPECT_NE(raised([&] { call(value, persistent(pattern), persistent("!!")); }).first, 0);
        EXPECT_TRUE(isReleased(value.data(), value.length()));
        RuntimeString escape = temporary(text);
        EXPECT_NE(raised([&] { call(persistent(text), persistent(pattern), escape); }).first, 0);
        EXPECT_TRUE(isReleased(escape.data(), escape.length()));
    }
}
//---------------------------------------------------------------------------
TEST(TextRuntimePatternDescriptors, Registered)
// The matchers of this file and of the constant-pattern programs
{
    // Works on descriptors alone, so it needs no transaction and uses TEST without the fixture.
    // The list is kept by hand, and its last entry comes from TextCollation although all are
    // checked under the name TextRuntime.
    typetest::expectRegistered("TextRuntime", {&TextRuntime::Descriptors::like, &TextRuntime::Descriptors::ilike, &TextRuntime::Descriptors::likeProgram, &TextRuntime::Descriptors::likeProgramWithUnderscore, &TextRuntime::Descriptors::startsWith, &TextCollation::Descriptors::startsWithCollate});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
