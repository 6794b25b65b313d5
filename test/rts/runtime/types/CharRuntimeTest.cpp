/*
 * Tests char(n) strings, which are held without their trailing spaces: input trims them and checks
 * the bound, output pads them again. Bounds and padding count characters, while octetLength and
 * the announced output size count bytes, so many rows use two-byte characters to tell the counts
 * apart. The functions consume their string arguments. Results are therefore checked for which
 * bytes they point to and who has to release them, and temporary arguments for having gone back to
 * the pool. Output goes to a recording target that keeps its calls as "prepare n" and "write
 * bytes".
 */
#include "rts/runtime/types/CharRuntime.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace charruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord char5 = typeword::make(SqlTypeId::Char, 5);
constexpr TypeWord char4 = typeword::make(SqlTypeId::Char, 4);
// Without a modifier there is no bound, so input accepts any length and output adds no padding.
constexpr TypeWord unboundedChar = typeword::make(SqlTypeId::Char);
//---------------------------------------------------------------------------
/// Repeats a string
string repeat(const string& piece, unsigned count) {
    string result;
    for (unsigned index = 0; index < count; ++index) result += piece;
    return result;
}
//---------------------------------------------------------------------------
/// A char(n) value as the text format of COPY writes it with the default
/// delimiter: escaped, then padded by its unescaped characters
void copyTextOutput(OutputTarget* target, TypeWord type, RuntimeString value) {
    // The padding is computed from the raw bytes, so escapes do not use it up: a line feed in
    // char(4) gives \n and three spaces. writeEscaped gets only a pointer and a length and cannot
    // release the value, so a temporary must not be passed here.
    CharRuntime::writeEscaped(target, value.data(), value.length(), CharRuntime::paddingOf(type, value.data(), value.length()), '\t');
}
//---------------------------------------------------------------------------
struct CharRuntimeTest : typetest::TypeRuntimeTest {
    /// A temporary pool copy of text, so that a missing release shows
    static RuntimeString temporary(const string& text) { return RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary); }
    /// A value of text with the storage class
    static RuntimeString ofClass(const string& text, unsigned storageClass) {
        // A temporary needs a pool block of its own, hence the copy. The other classes point into
        // text, which must outlive the result.
        return storageClass == RuntimeString::Temporary ? temporary(text) : RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), storageClass);
    }
    /// The calls made by output or copyTextOutput
    static vector<string> calls(void (*function)(OutputTarget*, TypeWord, RuntimeString), TypeWord type, const string& value) {
        typetest::RecordingTarget target;
        function(&target, type, persistent(value));
        return target.calls;
    }
    /// The text written by output or copyTextOutput; checks that prepare announced its length
    static string print(void (*function)(OutputTarget*, TypeWord, RuntimeString), TypeWord type, const string& value) {
        vector<string> made = calls(function, type, value);
        string text;
        for (size_t index = 1; index < made.size(); ++index) text += made[index].substr(6);
        // The announced length counts bytes with padding and escapes included, and it has to come
        // first, before the writes.
        EXPECT_EQ(made.front(), "prepare " + to_string(text.size()));
        return text;
    }
};
//---------------------------------------------------------------------------
/// A case of a function from a value of a type to a text
struct TypedCase {
    const char* name;
    TypeWord type;
    // The text handed to the function, before it is trimmed, padded or escaped.
    string value;
    string expected;
};
//---------------------------------------------------------------------------
/// An output target whose prepare raises
struct FailingTarget : OutputTarget {
    void prepare(uint64_t) override { throw runtime_error("target full"); }
    // Once prepare has raised, output must stop, so a write that still arrives is a test failure.
    void write(const char*, uint64_t) override { ADD_FAILURE() << "write after a failed prepare"; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CharRuntimeTest, InputTrimsAndChecksTheBound) {
    // One character of two bytes, which shows whether a bound counts characters or bytes.
    string accented = "\xC3\xA9";
    // Trimming comes before the check, so "abcde" with five spaces fits char(5) although it has
    // ten bytes. Five accented characters fit as well, again with ten bytes. Only spaces are
    // padding: a tab stays and counts. For an array type the bound of the element type is not
    // applied.
    vector<TypedCase> cases = {
        {"padded", char5, "ab   ", "ab"},
        {"exactly n characters", char5, "abcde", "abcde"},
        {"n characters and padding", char5, "abcde     ", "abcde"},
        {"empty", char5, "", ""},
        {"only spaces", char5, "     ", ""},
        {"inner spaces stay", char5, " a b ", " a b"},
        {"five two-byte characters", char5, repeat(accented, 5), repeat(accented, 5)},
        {"five two-byte characters padded", char5, repeat(accented, 5) + "  ", repeat(accented, 5)},
        {"tab is no padding", char5, "ab\t", "ab\t"},
        {"no bound", unboundedChar, repeat("x", 40) + "   ", repeat("x", 40)},
        {"array elements are unbounded", typeword::arrayOf(char5), "abcdefgh  ", "abcdefgh"},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to true, so that success has to clear it.
        bool error = true;
        RuntimeString result = CharRuntime::input(persistent(c.value), c.type, &error);
        EXPECT_EQ(result.view(), c.expected);
        EXPECT_FALSE(error);
        EXPECT_EQ(CharRuntime::input(persistent(c.value), c.type, nullptr).view(), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(CharRuntimeTest, InputLongerThanTheBoundFails) {
    string accented = "\xC3\xA9";
    // Trailing spaces do not help a text whose rest is too long. Spaces inside count: "a    b" has
    // six characters. Six accented characters fail because of their number and not their twelve
    // bytes.
    for (string text : {string("abcdef"), string("abcdef  "), repeat(accented, 6), string("a    b")}) {
        SCOPED_TRACE(text);
        bool error = false;
        RuntimeString result = CharRuntime::input(persistent(text), char5, &error);
        EXPECT_TRUE(error);
        // The flagged failure gives an empty string, not one cut to the bound.
        EXPECT_EQ(result.length(), 0u);
        test::expectRuntimeError([&] { CharRuntime::input(persistent(text), char5, nullptr); }, "22P02", "invalid text format: text longer than specified");
    }
}
//---------------------------------------------------------------------------
TEST_F(CharRuntimeTest, InputWithoutPaddingKeepsTheValue) {
    // Within the bound and without trailing spaces: the same value, no copy
    // The bytes outlive the strings that point into them
    string value = repeat("abc", 10);
    for (unsigned storageClass : {RuntimeString::Persistent, RuntimeString::Transient, RuntimeString::Temporary}) {
        SCOPED_TRACE(storageClass);
        RuntimeString text = ofClass(value, storageClass);
        RuntimeString result = CharRuntime::input(text, unboundedChar, nullptr);
        // The two words are the whole value, so equal words mean the same bytes, length and
        // storage class.
        EXPECT_EQ(result.word0, text.word0);
        EXPECT_EQ(result.word1, text.word1);
        // The result is the argument itself, so its block now belongs to the caller. text and
        // result share that block, and only one of them may be released.
        if (storageClass == RuntimeString::Temporary) release(result);
    }
}
//---------------------------------------------------------------------------
TEST_F(CharRuntimeTest, TrimmedResultsKeepOrCopyTheBytes) {
    // Thirty bytes are left after trimming, too many to be held inline, so the result still has an
    // address that can be compared.
    string padded = repeat("abc", 10) + "    ";
    for (unsigned storageClass : {RuntimeString::Persistent, RuntimeString::Borrowed, RuntimeString::Transient, RuntimeString::Temporary}) {
        SCOPED_TRACE(storageClass);
        RuntimeString text = ofClass(padded, storageClass);
        // Noted before the call, since trim consumes a temporary.
        const char* bytes = text.data();
        RuntimeString result = CharRuntime::trim(text);
        EXPECT_EQ(result.view(), repeat("abc", 10));
        // The class stays the same even where the bytes were copied, so the caller releases a
        // trimmed temporary like any other.
        EXPECT_EQ(result.storageClass(), storageClass);
        if (storageClass == RuntimeString::Temporary) {
            // A temporary is copied (the pool block cannot shrink in place)
            EXPECT_NE(result.data(), bytes);
            release(result);
        } else {
            // For the other classes trimming only shortens the length and keeps pointing to the
            // same bytes. These must therefore live as long as the result.
            EXPECT_EQ(result.data(), bytes);
        }
    }
    // A short result is inline whatever the class
    RuntimeString text = temporary("ab" + string(20, ' '));
    const char* bytes = text.data();
    RuntimeString result = CharRuntime::input(text, char5, nullptr);
    EXPECT_EQ(result.view(), "ab");
    EXPECT_TRUE(result.isInline());
    // An inline result must equal a freshly built "ab" in both words, with nothing of the former
    // value left in them.
    EXPECT_EQ(result.word0, persistent("ab").word0);
    EXPECT_EQ(result.word1, persistent("ab").word1);
    // The block was made for the untrimmed text of 2 + 20 = 22 bytes, so that is the length to
    // check and not the trimmed one.
    EXPECT_TRUE(isReleased(bytes, 22));
}
//---------------------------------------------------------------------------
TEST_F(CharRuntimeTest, TemporaryArgumentsAreReleased) {
    // Seventeen characters before the padding: too long for char(5) even when trimmed, which
    // drives input into its failing paths.
    string longText = "a long char value" + string(10, ' ');
    auto expectReleased = [&](auto call) {
        // Makes a new temporary for each call, because the call consumes it.
        RuntimeString text = temporary(longText);
        const char* block = text.data();
        call(text);
        EXPECT_TRUE(isReleased(block, text.length()));
    };
    typetest::RecordingTarget target;
    FailingTarget failing;
    bool flag;
    expectReleased([&](RuntimeString s) { EXPECT_THROW(CharRuntime::input(s, char5, nullptr), RuntimeException); });
    expectReleased([&](RuntimeString s) { CharRuntime::input(s, char5, &flag); });
    expectReleased([&](RuntimeString s) { CharRuntime::output(&target, char5, s); });
    // The exception comes from the target and not from CharRuntime, and the value must still be
    // released on the way out.
    expectReleased([&](RuntimeString s) { EXPECT_THROW(CharRuntime::output(&failing, char5, s), runtime_error); });
    expectReleased([&](RuntimeString s) { CharRuntime::octetLength(s, 40); });
    // The comparisons take two strings, so a temporary is tried on each side with a persistent one
    // on the other.
    expectReleased([&](RuntimeString s) { CharRuntime::compare(s, persistent("x")); });
    expectReleased([&](RuntimeString s) { CharRuntime::compare(persistent("x"), s); });
    expectReleased([&](RuntimeString s) { CharRuntime::compareText(persistent("x"), s); });
    expectReleased([&](RuntimeString s) { CharRuntime::compareText(s, persistent("x")); });
}
//---------------------------------------------------------------------------
TEST_F(CharRuntimeTest, OutputPadsToTheDeclaredLength) {
    string accented = "\xC3\xA9";
    // Output fills up to the bound but never cuts: seven characters in char(5) are printed as they
    // are. Two accented characters get three spaces, as the padding is 5 - 2 and not 5 - 4. Types
    // without a bound and array elements get none.
    vector<TypedCase> cases = {
        {"padded", char5, "ab", "ab   "},
        {"empty", char5, "", "     "},
        {"full", char5, "abcde", "abcde"},
        {"longer is neither padded nor cut", char5, "abcdefg", "abcdefg"},
        {"padding counts characters", char5, accented + accented, accented + accented + "   "},
        {"no bound", unboundedChar, "ab", "ab"},
        {"array element", typeword::arrayOf(char5), "ab", "ab"},
        {"padding beyond one piece", typeword::make(SqlTypeId::Char, 70), "x", "x" + string(69, ' ')},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(print(&CharRuntime::output, c.type, c.value), c.expected);
        EXPECT_EQ(print(&copyTextOutput, c.type, c.value), c.expected);
        // octet_length counts the bytes as printed
        uint32_t bound = typeword::isArray(c.type) ? 0 : typeword::modifier1(c.type);
        // Gives the printed size without printing: two accented characters in char(5) take 4 bytes
        // and 3 spaces, so 7. A bound of 0 stands for no bound.
        EXPECT_EQ(CharRuntime::octetLength(persistent(c.value), bound), c.expected.size());
        RuntimeString padded = CharRuntime::padded(persistent(c.value), bound);
        EXPECT_EQ(padded.view(), c.expected);
        // The result may own a block of its own, so it is released once its text has been
        // compared.
        RuntimeString::releaseTemporary(padded);
        // paddingOf gives the number of spaces, which are one byte each, so added to the bytes of
        // the value it gives the printed size again.
        EXPECT_EQ(c.value.size() + CharRuntime::paddingOf(c.type, c.value.data(), static_cast<uint32_t>(c.value.size())), c.expected.size());
    }
    // The padding is written in pieces of at most 32 spaces
    vector<string> made = calls(&CharRuntime::output, typeword::make(SqlTypeId::Char, 70), "x");
    // One character in char(70) leaves 69 spaces, written as 32, 32 and 5. The full length is
    // announced once, ahead of the pieces.
    EXPECT_EQ(made, (vector<string>{"prepare 70", "write x", "write " + string(32, ' '), "write " + string(32, ' '), "write " + string(5, ' ')}));
}
//---------------------------------------------------------------------------
TEST_F(CharRuntimeTest, EscapedOutputEscapesAndPadsByUnescapedCharacters) {
    // Padding follows the raw characters: four control characters in char(6) print as eight and
    // still get two spaces. Values longer than the bound get none. Of the control bytes 07, 08, 0D
    // and 0E only the middle two are escaped, which pins the edges of the range. Some rows put the
    // escape after eight or more plain bytes, others right at the start.
    vector<TypedCase> cases = {
        {"line feed", char4, "\n", "\\n   "},
        {"all four", typeword::make(SqlTypeId::Char, 6), "\t\n\r\\", "\\t\\n\\r\\\\  "},
        {"escape in a long value", unboundedChar, "abcdefgh\\ijklmnop", "abcdefgh\\\\ijklmnop"},
        {"escape at the end after full words", char4, "abcdefgh\r", "abcdefgh\\r"},
        {"escape within the first word", char5, "a\tb", "a\\tb  "},
        {"backspace, vertical tab and form feed", char4, "\x08\x0B\x0C[]", "\\b\\v\\f[]"},
        {"other control bytes stay", char4, "\x01\x07\x0E\x1F\x7F", "\x01\x07\x0E\x1F\x7F"},
        {"control bytes beside escaped ones", unboundedChar, "\x07\x08\x0D\x0E", "\x07\\b\\r\x0E"},
        {"UTF-8 is not escaped", char4, "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC  "},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(print(&copyTextOutput, c.type, c.value), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(CharRuntimeTest, WriteEscapedEscapesTheDelimiterToo) {
    struct Case {
        const char* name;
        string value;
        // The number of spaces to add, given directly because writeEscaped knows no type.
        uint32_t padding;
        char delimiter;
        string expected;
    };
    // Control characters are escaped whatever the delimiter is, so the comma row escapes its tab
    // too. A tab that is also the delimiter gets one escape, \t. With a space as delimiter the
    // padding has to be escaped as well, or it would read as delimiters: two spaces of padding
    // become four bytes.
    const Case cases[] = {
        {"comma", "a,b\tc", 0, ',', "a\\,b\\tc"},
        {"bar in a long value", "abcdefgh|ijklmnop|", 0, '|', "abcdefgh\\|ijklmnop\\|"},
        {"tab as delimiter is escaped once", "a\tb", 0, '\t', "a\\tb"},
        {"space as delimiter escapes the padding", "a b", 2, ' ', "a\\ b\\ \\ "},
        {"padding of an unescaped value", "ab", 3, ',', "ab   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        typetest::RecordingTarget target;
        CharRuntime::writeEscaped(&target, c.value.data(), static_cast<uint32_t>(c.value.size()), c.padding, c.delimiter);
        string text;
        for (size_t index = 1; index < target.calls.size(); ++index) text += target.calls[index].substr(6);
        // The announced length must include the escapes: "a,b\tc" has five bytes but is announced
        // as 7.
        EXPECT_EQ(target.calls.front(), "prepare " + to_string(text.size()));
        EXPECT_EQ(text, c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(CharRuntimeTest, TrimAndBoundCutsByCharacters) {
    struct Case {
        const char* name;
        string value;
        // The bound in characters, not bytes.
        uint32_t n;
        string expected;
        // Whether something other than trailing spaces was lost.
        bool truncated;
    };
    string accented = "\xC3\xA9";
    // The value is cut to n characters and then trimmed: "a  x" becomes "a  " and then "a", and
    // counts as truncated because the x is lost. "ab  " loses only spaces and does not. Four
    // accented characters are cut to three, that is six bytes, and never within a character. A
    // bound of 0 leaves the empty string.
    vector<Case> cases = {
        {"cut", "abcdef", 3, "abc", true},
        {"padding is no excess", "ab  ", 3, "ab", false},
        {"cut prefix loses its trailing spaces", "a  x", 3, "a", true},
        {"exactly n", "abc", 3, "abc", false},
        {"exactly n and padding", "abc      ", 3, "abc", false},
        {"multi-byte within n", repeat(accented, 3), 3, repeat(accented, 3), false},
        {"multi-byte cut", repeat(accented, 4), 3, repeat(accented, 3), true},
        {"zero keeps nothing", "ab", 0, "", true},
        {"empty", "", 3, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to the opposite, so that both outcomes have to be written.
        bool truncated = !c.truncated;
        EXPECT_EQ(CharRuntime::trimAndBound(persistent(c.value), c.n, &truncated).view(), c.expected);
        EXPECT_EQ(truncated, c.truncated);
    }
    // A long cut keeps the bytes of a persistent value
    string longValue = repeat("abcd", 10);
    RuntimeString value = persistent(longValue);
    bool truncated = false;
    RuntimeString cut = CharRuntime::trimAndBound(value, 20, &truncated);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(cut.view(), longValue.substr(0, 20));
    // Cutting only reduces the length and copies nothing, so the result depends on longValue
    // staying alive.
    EXPECT_EQ(cut.data(), value.data());
    // The leading bytes are the same after the cut, so the stored prefix has to be the same too.
    EXPECT_EQ(cut.prefix(), value.prefix());
}
//---------------------------------------------------------------------------
TEST_F(CharRuntimeTest, TrimRemovesOnlyTrailingSpaces) {
    EXPECT_EQ(CharRuntime::trim(persistent("  a b  ")).view(), "  a b");
    // The tab is not a space and ends the trimming, so only the space behind it goes.
    EXPECT_EQ(CharRuntime::trim(persistent("a\t ")).view(), "a\t");
    EXPECT_EQ(CharRuntime::trim(persistent("    ")).view(), "");
    EXPECT_EQ(CharRuntime::trim(persistent("")).view(), "");
}
//---------------------------------------------------------------------------
TEST_F(CharRuntimeTest, Comparisons) {
    struct Case {
        string a;
        // Takes the part of the text in compareText, where its trailing spaces do not count.
        string b;
        int compare;
        int compareText;
    };
    // The two differ only at byte 21, so a look at their first bytes cannot decide the order.
    string longA = repeat("x", 20) + "a";
    string longB = repeat("x", 20) + "b";
    // compare takes both strings byte by byte, so "ab" is less than "ab  ", while compareText
    // calls them equal. The spaces in "ab  c" are not trailing and count in both. Nothing is
    // trimmed from the first argument: longB with a space stays greater than longB, even in
    // compareText.
    vector<Case> cases = {
        {"ab", "abc", -1, -1},
        {"abc", "ab", 1, 1},
        {"ab", "ab", 0, 0},
        {"ab", "ab  ", -1, 0},
        {"ab", "ab\t", -1, -1},
        {"ab", "ab  c", -1, -1},
        {"", "   ", -1, 0},
        {"", "", 0, 0},
        {"b", "a", 1, 1},
        // Unsigned bytes: UTF-8 sorts after ASCII
        {"\xC3\xA9", "z", 1, 1},
        {longA, longB, -1, -1},
        {longB + " ", longB, 1, 1},
    };
    // Where bytes differ only the sign of the result is fixed, not its size, so the results are
    // reduced to -1, 0 or 1 first.
    auto sign = [](int32_t value) { return (value > 0) - (value < 0); };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.a + "' vs '" + c.b + "'");
        EXPECT_EQ(sign(CharRuntime::compare(persistent(c.a), persistent(c.b))), c.compare);
        EXPECT_EQ(sign(CharRuntime::compareText(persistent(c.a), persistent(c.b))), c.compareText);
    }
    // Equal prefixes give exactly -1 or 1
    EXPECT_EQ(CharRuntime::compare(persistent("ab"), persistent("abc")), -1);
    EXPECT_EQ(CharRuntime::compare(persistent("abc"), persistent("ab")), 1);
    EXPECT_EQ(CharRuntime::compareText(persistent("abc"), persistent("ab")), 1);
    EXPECT_EQ(CharRuntime::compareText(persistent("ab"), persistent("abc")), -1);
}
//---------------------------------------------------------------------------
TEST_F(CharRuntimeTest, CompareTextCollateIgnoresTrailingSpacesOfTheText) {
    struct Case {
        string value;
        string text;
        const char* collation;
        int expected;
    };
    string longText = repeat("abc", 6);
    // The collation decides the order, not the bytes: "a" sorts before "B" although 97 is greater
    // than 66. "ab" and "AB" are equal only under the _CI name, and otherwise the lower case comes
    // first. Trailing spaces of the text are ignored under both names, but a tab is not.
    vector<Case> cases = {
        {"ab", "ab  ", "en_US", 0},
        {"ab", "AB   ", "en_US_CI", 0},
        {"ab", "AB   ", "en_US", -1},
        {"a", "B ", "en_US", -1},
        {"ab", "ab\t", "en_US", -1},
        {longText, longText + "    ", "en_US", 0},
    };
    auto sign = [](int32_t value) { return (value > 0) - (value < 0); };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.value + "' vs '" + c.text + "' " + c.collation);
        ResolvedCollation collation = resolveCollation(parseCollationName(c.collation));
        EXPECT_EQ(sign(CharRuntime::compareTextCollate(persistent(c.value), persistent(c.text), &collation)), c.expected);
    }
    // Both temporaries go back to the pool
    ResolvedCollation collation = resolveCollation(parseCollationName("en_US"));
    // The padded text equals the value only after its four spaces are ignored, so this covers the
    // release on the path that trims.
    RuntimeString text = temporary(longText + "    ");
    const char* block = text.data();
    EXPECT_EQ(CharRuntime::compareTextCollate(persistent(longText), text, &collation), 0);
    // Checked before the next temporary is made, since that one could get the same block from the
    // pool. The length is the untrimmed one.
    EXPECT_TRUE(isReleased(block, text.length()));
    RuntimeString value = temporary(longText);
    block = value.data();
    // Now the value is the temporary, so both argument positions are covered.
    EXPECT_EQ(CharRuntime::compareTextCollate(value, persistent(longText + " "), &collation), 0);
    EXPECT_TRUE(isReleased(block, value.length()));
}
//---------------------------------------------------------------------------
TEST(CharRuntimeDescriptors, RegisteredUnderTheirNames) {
    typetest::expectRegistered("CharRuntime", {
        &CharRuntime::Descriptors::input,
        &CharRuntime::Descriptors::output,
        &CharRuntime::Descriptors::octetLength,
        &CharRuntime::Descriptors::padded,
        &CharRuntime::Descriptors::trim,
        &CharRuntime::Descriptors::trimAndBound,
        &CharRuntime::Descriptors::compare,
        &CharRuntime::Descriptors::compareText,
        &CharRuntime::Descriptors::compareTextCollate,
    });
    // The comparisons are marked ReadOnly. trimAndBound, which reports through its truncated
    // pointer, has no flags.
    EXPECT_EQ(CharRuntime::Descriptors::compareTextCollate.flags, RuntimeFunctionDescriptor::ReadOnly);
    EXPECT_EQ(CharRuntime::Descriptors::compare.flags, RuntimeFunctionDescriptor::ReadOnly);
    EXPECT_EQ(CharRuntime::Descriptors::compareText.flags, RuntimeFunctionDescriptor::ReadOnly);
    EXPECT_EQ(CharRuntime::Descriptors::trimAndBound.flags, 0u);
    // Four places: the result, the string, the bound and the truncated pointer. The d marks the
    // string at index 1.
    EXPECT_EQ(string(CharRuntime::Descriptors::trimAndBound.extraText), " d  ");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
