/*
 * Checks the pattern class on its own, without the SQL operators built on it. SIMILAR TO patterns
 * are first translated to anchored regular expressions, as plain text; the other tests compile
 * expressions and search, match or split with them. Positions are byte offsets into the whole
 * text, while wildcards and steps count UTF-8 characters.
 */
#include "rts/runtime/RegexPattern.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace regexpatterntest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
TEST(RegexPattern, TranslatesSimilarTo)
// '%' and '_' become wildcards, regular-expression specials stay, the escape makes the next character literal
{
    struct Case {
        const char* pattern;
        const char* escape;
        const char* expected;
    };
    // The outer (?:...) keeps an alternation between the anchors, and the pattern's own groups
    // become non-capturing. A backslash that is not the escape is doubled, inside brackets too,
    // and an escape at the very end is dropped. In the last case the two escape-quote separators
    // cut the pattern into three parts, of which the middle one alone captures.
    const Case cases[] = {
        {"a%", "\\", "^(?:a.*)$"},
        {"_b_", "\\", "^(?:.b.)$"},
        {"a.c$^", "\\", "^(?:a\\.c\\$\\^)$"},
        {"(ab)+|c*", "\\", "^(?:(?:ab)+|c*)$"},
        {"\\%\\_\\+", "\\", "^(?:\\%\\_\\+)$"},
        {"#%a\\b", "#", "^(?:\\%a\\\\b)$"},
        {"[%_\\]x", "#", "^(?:[%_\\\\]x)$"},
        {"a#", "#", "^(?:a)$"},
        {"a\xC3\xA9%b", "\xC3\xA9", "^(?:a\\%b)$"},
        {"a#\"b#\"c", "#", "^(?:a){1,1}?(b){1,1}(?:c)$"},
    };
    for (const Case& c : cases) EXPECT_EQ(RegexPattern::translateSimilar(c.pattern, c.escape), c.expected) << c.pattern;
    test::expectRuntimeError([] { RegexPattern::translateSimilar("a#\"b#\"c#\"", "#"); }, "2200C", "SQL regular expression may not contain more than two escape-double-quote separators");
}
//---------------------------------------------------------------------------
TEST(RegexPattern, SearchesFromAnOffsetWithTheTextBefore)
// Anchors and word boundaries look at the bytes before the start of the search
{
    RegexPattern start("^a", 0), boundary("\\ya", 0), behind("(?<=x)a", 0);
    vector<RegexSpan> groups;
    EXPECT_TRUE(start.search("aa", 0, groups));
    EXPECT_FALSE(start.search("aa", 1, groups));
    EXPECT_FALSE(boundary.search("ba", 1, groups));
    // ASSERT stops the test here on a failed search, since groups[0] is read next. Its offsets
    // count from the start of the text, not of the search: the match is byte 1 to 2.
    ASSERT_TRUE(behind.search("xa", 1, groups));
    EXPECT_EQ(groups[0].begin, 1u);
    EXPECT_EQ(groups[0].end, 2u);
}
//---------------------------------------------------------------------------
TEST(RegexPattern, WholeAndPartialMatches)
// A whole match covers the text; '.' is one character
{
    RegexPattern dots("..", 0);
    // Three bytes but two characters, so two dots cover it; the two bytes of the single character
    // below are not enough for them.
    EXPECT_TRUE(dots.matchesWhole("\xC3\xA9x"));
    EXPECT_FALSE(dots.matchesWhole("\xC3\xA9xy"));
    EXPECT_TRUE(dots.matchesSomewhere("\xC3\xA9xy"));
    EXPECT_FALSE(dots.matchesSomewhere("\xC3\xA9"));
    EXPECT_EQ(dots.groupCount(), 0u);
    EXPECT_EQ(RegexPattern("(a)(?:b)(c)?", 0).groupCount(), 2u);
}
//---------------------------------------------------------------------------
TEST(RegexPattern, SplitsAndSteps)
// Pieces between separating matches; characters by their lead bytes
{
    struct Case {
        const char* text;
        const char* pattern;
        vector<string> pieces;
    };
    // Empty pieces stay before or between real separators, but an empty match at the start or end
    // of the text adds none: "abc" split by "" gives three pieces, not five. An empty text is one
    // empty piece.
    const Case cases[] = {
        {"a,b,,c", ",", {"a", "b", "", "c"}},
        {",a", ",", {"", "a"}},
        {"abc", "", {"a", "b", "c"}},
        {"axxb", "x*", {"a", "b"}},
        {"", "x", {""}},
    };
    for (const Case& c : cases) {
        vector<string> pieces;
        string_view text = c.text;
        RegexPattern(c.pattern, 0).forEachPiece(text, [&](RegexSpan piece) { pieces.emplace_back(piece.of(text)); });
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
    EXPECT_EQ(RegexPattern::nextCharacter("a\xC3\xA9", 1), 3u);
    // A four-byte lead with two bytes left stops at the end of the text; a stray continuation
    // byte, as in the next line, counts as one character.
    EXPECT_EQ(RegexPattern::nextCharacter("\xF0\x9F", 0), 2u);
    EXPECT_EQ(RegexPattern::nextCharacter("\x80x", 0), 1u);
}
//---------------------------------------------------------------------------
TEST(RegexPattern, RejectsInvalidUtf8)
// The pattern and the text must be UTF-8
{
    test::expectRuntimeError([] { RegexPattern("a\xFF", 0); }, "22021", "invalid byte sequence for encoding \"UTF8\"");
    RegexPattern any("b", 0);
    test::expectRuntimeError([&] { any.matchesSomewhere("a\xC3"); }, "22021", "invalid byte sequence for encoding \"UTF8\"");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
