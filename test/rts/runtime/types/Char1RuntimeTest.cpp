/*
 * Tests a type whose value is a single character, kept as a 32-bit code point with 0 for the
 * blank. The tests follow it from text to value, back to text or strings, and through comparison
 * and case mapping. Where a text may hold too many characters, there are two ways to fail: with a
 * flag the function sets it and returns a value, without one it raises 22P02. String arguments are
 * consumed, so one test passes temporary strings and checks that their blocks went back to the
 * pool. Printed text is read from a recording target, whose first call is prepare and whose later
 * calls are writes.
 */
#include "rts/runtime/types/Char1Runtime.hpp"
#include "rts/runtime/types/CharRuntime.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace char1runtimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord char1Type = typeword::make(SqlTypeId::Char1);
//---------------------------------------------------------------------------
struct Char1RuntimeTest : typetest::TypeRuntimeTest {
    /// A temporary pool copy of text, so that a missing release shows
    static RuntimeString temporary(const string& text) { return RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary); }
    /// The text written by output
    static string print(void (*function)(OutputTarget*, TypeWord, uint32_t), uint32_t value) {
        typetest::RecordingTarget target;
        function(&target, char1Type, value);
        string text;
        // Starts at 1 because the first record is the prepare call. The others begin with "write
        // ", and dropping these six characters leaves the bytes.
        for (size_t index = 1; index < target.calls.size(); ++index) text += target.calls[index].substr(6);
        // The length is announced in bytes before anything is written and must match the sum of
        // the writes. Even an empty output has to make this call, as front needs a record.
        EXPECT_EQ(target.calls.front(), "prepare " + to_string(text.size()));
        return text;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(Char1RuntimeTest, InputDecodesTheOneCharacter) {
    struct Case {
        const char* name;
        string text;
        // The code point, where 0 stands for the blank and '?' for a character cut off by the end
        // of the text.
        uint32_t expected;
    };
    // The first byte alone tells how long the character is. C3 A9 gives 3 * 64 + 0x29 = 0xE9, and
    // six bytes reach up to 31 bits. If the text ends before that length the result is '?', as for
    // a lone C3 or FF. A stray continuation byte and the seven bytes after FE give 0. None of
    // these malformed texts counts as an error.
    vector<Case> cases = {
        {"ASCII", "a", 97},
        {"space is the blank", " ", 0},
        {"empty is the blank", "", 0},
        {"two bytes", "\xC3\xA9", 0xE9},
        {"three bytes", "\xE2\x82\xAC", 0x20AC},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600},
        {"six bytes", "\xFD\xBF\xBF\xBF\xBF\xBF", 0x7FFFFFFF},
        {"truncated two-byte character", "\xC3", '?'},
        {"truncated four-byte character", "\xF0\x9F\x98", '?'},
        {"stray continuation byte", "\x80", 0},
        {"byte 0xFF alone runs past the end", "\xFF", '?'},
        {"byte 0xFE spanning seven bytes", "\xFE\x80\x80\x80\x80\x80\x80", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to true, so the check below proves that input clears the flag on success and does
        // not just leave it alone.
        bool error = true;
        EXPECT_EQ(Char1Runtime::input(persistent(c.text), char1Type, &error), c.expected);
        EXPECT_FALSE(error);
        // A null flag selects the raising behaviour, which must not change the result of a valid
        // text.
        EXPECT_EQ(Char1Runtime::input(persistent(c.text), char1Type, nullptr), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(Char1RuntimeTest, InputOfMoreThanOneCharacterFails) {
    // Trailing spaces count as characters here, so "a " fails although the conversion from char
    // accepts it. The accented row has three bytes but only two characters.
    for (string text : vector<string>{"ab", "a ", "  ", "\xC3\xA9x", "a" + string(20, ' ')}) {
        SCOPED_TRACE(text);
        bool error = false;
        // With a flag the failing call still returns, and its value is 0 and not the first
        // character.
        EXPECT_EQ(Char1Runtime::input(persistent(text), char1Type, &error), 0u);
        EXPECT_TRUE(error);
        test::expectRuntimeError([&] { Char1Runtime::input(persistent(text), char1Type, nullptr); }, "22P02", "invalid text format: too many characters");
    }
}
//---------------------------------------------------------------------------
TEST_F(Char1RuntimeTest, TemporaryArgumentsAreReleased) {
    // One letter and its padding: too long for input, but a valid single character for the
    // conversions and the comparison. The same text therefore reaches both failing and succeeding
    // paths.
    string longText = "x" + string(20, ' ');
    auto expectReleased = [&](auto call) {
        RuntimeString text = temporary(longText);
        // The address is noted before the call, because the callee gives the block back.
        const char* block = text.data();
        call(text);
        EXPECT_TRUE(isReleased(block, text.length()));
    };
    bool flag;
    expectReleased([&](RuntimeString s) { Char1Runtime::input(s, char1Type, &flag); });
    // The block must be released even when the function leaves by an exception.
    expectReleased([&](RuntimeString s) { EXPECT_THROW(Char1Runtime::input(s, char1Type, nullptr), RuntimeException); });
    expectReleased([&](RuntimeString s) { EXPECT_EQ(Char1Runtime::convertCharToChar1(s), 'x'); });
    // Only the release matters here, so the value left in flag is not looked at.
    expectReleased([&](RuntimeString s) { Char1Runtime::convertCharToChar1Check(s, &flag); });
    expectReleased([&](RuntimeString s) { EXPECT_EQ(Char1Runtime::compareChar('x', s), 0); });
}
//---------------------------------------------------------------------------
TEST_F(Char1RuntimeTest, OutputWritesUtf8AndTheBlankAsSpace) {
    struct Case {
        uint32_t value;
        string text;
        string escaped;
    };
    // The blank prints as a space and not as nothing. 0x80000000 needs more than the 31 bits six
    // bytes can carry and prints no bytes at all. Control characters and the backslash leave
    // output unchanged, and only the escaping step gives them a backslash.
    vector<Case> cases = {
        {0, " ", " "},
        {'a', "a", "a"},
        {0xE9, "\xC3\xA9", "\xC3\xA9"},
        {0x20AC, "\xE2\x82\xAC", "\xE2\x82\xAC"},
        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF", "\xFD\xBF\xBF\xBF\xBF\xBF"},
        {0x80000000, "", ""},
        {'\b', "\b", "\\b"},
        {'\t', "\t", "\\t"},
        {'\n', "\n", "\\n"},
        {'\r', "\r", "\\r"},
        {'\\', "\\", "\\\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(print(&Char1Runtime::output, c.value), c.text);
        // COPY's text format prints the value, then escapes the text
        string printed = print(&Char1Runtime::output, c.value);
        typetest::RecordingTarget target;
        // The padding is 0 as the type has one character at most. Tab is the delimiter and also a
        // control character, yet it is escaped once, as \t.
        CharRuntime::writeEscaped(&target, printed.data(), static_cast<uint32_t>(printed.size()), 0, '\t');
        string escaped;
        for (size_t index = 1; index < target.calls.size(); ++index) escaped += target.calls[index].substr(6);
        EXPECT_EQ(escaped, c.escaped);
    }
}
//---------------------------------------------------------------------------
TEST_F(Char1RuntimeTest, ConversionsToStrings) {
    struct Case {
        uint32_t value;
        string asChar;
        string asText;
    };
    // Only the blank tells the two conversions apart: empty as char, one space as text. 0x4000000
    // is the first code point that needs six bytes, since five carry 26 bits.
    vector<Case> cases = {
        {0, "", " "},
        {'a', "a", "a"},
        {0xE9, "\xC3\xA9", "\xC3\xA9"},
        {0x4000000, "\xFC\x84\x80\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        RuntimeString asChar = Char1Runtime::convertChar1ToChar(c.value);
        RuntimeString asText = Char1Runtime::convertChar1ToText(c.value);
        EXPECT_EQ(asChar.view(), c.asChar);
        EXPECT_EQ(asText.view(), c.asText);
        // Up to six bytes fit into the value itself, so these results hold no block that would
        // have to be released.
        EXPECT_TRUE(asChar.isInline());
        // The prefix word must match the bytes for byte comparisons to hold
        EXPECT_TRUE(RuntimeString::equals(asChar, persistent(c.asChar)));
        // Equality of the text is not enough: both words must match those of a string built
        // directly from the same bytes, which leaves no room for stray bits in unused bytes.
        EXPECT_EQ(asChar.word0, persistent(c.asChar).word0);
        EXPECT_EQ(asChar.word1, persistent(c.asChar).word1);
    }
}
//---------------------------------------------------------------------------
TEST_F(Char1RuntimeTest, ConversionFromCharAllowsOnlyPadding) {
    struct Case {
        const char* name;
        string value;
        uint32_t expected;
        bool tooMany;
    };
    // Only spaces may follow the first character. "a b" fails because a letter comes after the
    // space. In " a" the leading space is the one character, the blank, and the letter is one too
    // many.
    vector<Case> cases = {
        {"padded", "a   ", 97, false},
        {"empty", "", 0, false},
        {"only spaces", "   ", 0, false},
        {"two bytes padded", "\xC3\xA9 ", 0xE9, false},
        {"truncated", "\xC3", '?', false},
        {"two characters", "ab", 97, true},
        {"space between", "a b", 97, true},
        {"leading space then letter", " a", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to the opposite of what is expected, so the function has to write the flag in
        // both outcomes.
        bool flag = !c.tooMany;
        // Unlike input, the checking variant returns the first character even when it reports too
        // many.
        EXPECT_EQ(Char1Runtime::convertCharToChar1Check(persistent(c.value), &flag), c.expected);
        EXPECT_EQ(flag, c.tooMany);
        // The variant without a flag has to raise for exactly the rows that the checking variant
        // marks.
        if (c.tooMany)
            test::expectRuntimeError([&] { Char1Runtime::convertCharToChar1(persistent(c.value)); }, "22P02", "invalid text format: too many characters");
        else
            EXPECT_EQ(Char1Runtime::convertCharToChar1(persistent(c.value)), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(Char1RuntimeTest, CompareCharIgnoresTrailingSpaces) {
    struct Case {
        uint32_t value;
        string text;
        int32_t expected;
    };
    // The first characters are compared as code points, and the rest matters only if they are
    // equal: 98 against "ab" gives 1, while 97 gives -1 because a 'b' is left over. An empty or
    // blank text counts as 0. A truncated character counts as '?', as it does in input.
    vector<Case> cases = {
        {0, "   ", 0},
        {0, "", 0},
        {97, "", 1},
        {97, "a  ", 0},
        {97, "ab", -1},
        {98, "ab", 1},
        {96, "a", -1},
        {0xE9, "\xC3\xA9", 0},
        {0xE9, "z", 1},
        {'z', "\xC3\xA9", -1},
        {'?', "\xC3  ", 0},
        // Unsigned order: the largest code points are greatest
        {0x7FFFFFFF, "a", 1},
        {0, "a", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_string(c.value) + " vs '" + c.text + "'");
        // Compared without reducing to a sign, so the results have to be exactly -1, 0 or 1.
        EXPECT_EQ(Char1Runtime::compareChar(c.value, persistent(c.text)), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(Char1RuntimeTest, CaseMapping) {
    EXPECT_EQ(Char1Runtime::lower('A'), uint32_t('a'));
    EXPECT_EQ(Char1Runtime::upper('a'), uint32_t('A'));
    // The mapping reaches beyond ASCII: 0xC9 and 0xE9 are the two cases of one accented letter.
    // The blank and digits have no case and come back unchanged.
    EXPECT_EQ(Char1Runtime::lower(0xC9), 0xE9u);
    EXPECT_EQ(Char1Runtime::upper(0xE9), 0xC9u);
    EXPECT_EQ(Char1Runtime::upper(0), 0u);
    EXPECT_EQ(Char1Runtime::lower('1'), uint32_t('1'));
}
//---------------------------------------------------------------------------
TEST(Char1RuntimeDescriptors, RegisteredUnderTheirNames) {
    typetest::expectRegistered("Char1Runtime", {
        &Char1Runtime::Descriptors::input,
        &Char1Runtime::Descriptors::output,
        &Char1Runtime::Descriptors::convertChar1ToChar,
        &Char1Runtime::Descriptors::convertChar1ToText,
        &Char1Runtime::Descriptors::convertCharToChar1,
        &Char1Runtime::Descriptors::convertCharToChar1Check,
        &Char1Runtime::Descriptors::compareChar,
        &Char1Runtime::Descriptors::lower,
        &Char1Runtime::Descriptors::upper,
    });
    // The value travels as int32, strings as data128
    EXPECT_EQ(Char1Runtime::Descriptors::compareChar.signature[1].kind(), IRTypeKind::Int32);
    // The d stands at the place of the string argument, counted with the result at index 0: index
    // 2 for compareChar and index 1 for the checking conversion.
    EXPECT_EQ(string(Char1Runtime::Descriptors::compareChar.extraText), "  d");
    EXPECT_EQ(string(Char1Runtime::Descriptors::convertCharToChar1Check.extraText), " d ");
    EXPECT_EQ(Char1Runtime::Descriptors::compareChar.flags, 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
