/*
 * Compares the exact bytes that the text functions return with tables of expected results.
 * Persistent texts go through apply, which calls the function and passes the result to take; take
 * copies the bytes out and releases the result. The release test builds temporary arguments itself
 * and asks isReleased whether the function gave their block back. That answer depends on no other
 * pool block being allocated between the argument and the check.
 */
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <cctype>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textruntimecasetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A text function
using TextFunction = RuntimeString (*)(RuntimeString);
//---------------------------------------------------------------------------
/// A current transaction whose pool holds the results
struct TextRuntimeCaseTest : typetest::TypeRuntimeTest {
    /// The result of a function on a persistent text, released afterwards
    string apply(TextFunction function, const string& text) { return take(function(persistent(text))); }
    /// The bytes of a result, which is released
    string take(RuntimeString result) {
        // The bytes are copied out before the release, because a result too long to be inline may
        // point into a pool block that the release gives back.
        string bytes(result.data(), result.length());
        release(result);
        return bytes;
    }
    /// The SQLSTATE and message raised by chr
    static pair<string, string> chrError(int32_t codePoint) {
        try {
            TextRuntime::chr(codePoint);
        } catch (const RuntimeException& error) {
            return {error.sqlState(), error.what()};
        }
        // Two empty strings mean that chr returned normally. They equal no row of the error table,
        // so a missing exception fails the comparison.
        return {"", ""};
    }
};
//---------------------------------------------------------------------------
/// A function, its argument and the expected result
struct TextCase {
    const char* name;
    TextFunction function;
    string text;
    string expected;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCaseTest, MapsCaseAndReverses)
// Cases across the 8-byte words, non-ASCII characters and length changes
{
    // Some mappings change the byte count: U+023A grows from two bytes to three in lower case, and
    // U+0131 shrinks from two bytes to the single I. For initCap a digit belongs to the word (2nd
    // keeps its small n), while a hyphen or an apostrophe starts a new one (O'Neil). reverse moves
    // whole characters, so the bytes within a character keep their order.
    const TextCase cases[] = {
        {"lower", &TextRuntime::lower, "ABC-xyz", "abc-xyz"},
        {"lower", &TextRuntime::lower, "@AZ[`az{ ABCDEFGHIJKLMNOPQRSTUVWXYZ", "@az[`az{ abcdefghijklmnopqrstuvwxyz"},
        {"lower", &TextRuntime::lower, "ABCDE\xC3\x89" "FGHIJKLMNOP", "abcde\xC3\xA9" "fghijklmnop"},
        {"lower", &TextRuntime::lower, "\xC3\x89" "COLE", "\xC3\xA9" "cole"},
        {"lower", &TextRuntime::lower, "A\xC8\xBA" "B", "a\xE2\xB1\xA5" "b"},
        {"lower", &TextRuntime::lower, "", ""},
        {"upper", &TextRuntime::upper, "abc-xyz \xC3\xA9t\xC3\xA9", "ABC-XYZ \xC3\x89T\xC3\x89"},
        {"upper", &TextRuntime::upper, "@AZ[`az{ abcdefghijklmnopqrstuvwxyz", "@AZ[`AZ{ ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"upper", &TextRuntime::upper, "x\xC4\xB1y", "XIY"},
        {"initCap", &TextRuntime::initCap, "hello wORLD 2nd", "Hello World 2nd"},
        {"initCap", &TextRuntime::initCap, "\xC3\xA9lan VITAL-x o'neil", "\xC3\x89lan Vital-X O'Neil"},
        {"initCap", &TextRuntime::initCap, "", ""},
        {"reverse", &TextRuntime::reverse, "a\xC3\xA9" "b", "b\xC3\xA9" "a"},
        {"reverse", &TextRuntime::reverse, "x", "x"},
        {"reverse", &TextRuntime::reverse, "", ""},
        {"reverse", &TextRuntime::reverse, "abcdefghijklmn\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80nmlkjihgfedcba"},
    };
    for (const auto& c : cases) EXPECT_EQ(apply(c.function, c.text), c.expected) << c.name << " '" << c.text << "'";
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCaseTest, WordConversionMatchesByteConversion)
// Every ASCII byte, at every offset within a word
{
    string all;
    // Bytes 1 to 127 in order include the neighbours of the letter ranges, @ [ ` and {, where a
    // range check that is off by one would show.
    for (int byte = 1; byte < 128; ++byte) all.push_back(static_cast<char>(byte));
    // Each leading dot shifts the bytes by one place. The letter A, byte 65, is at index 64 and
    // opens a word at offset 0, but is the fourth byte of its word at offset 3.
    for (size_t offset = 0; offset < 8; ++offset) {
        string text = string(offset, '.') + all;
        string lowered = text, uppered = text;
        for (auto& c : lowered) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        for (auto& c : uppered) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(apply(&TextRuntime::lower, text), lowered) << offset;
        EXPECT_EQ(apply(&TextRuntime::upper, text), uppered) << offset;
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCaseTest, ReleasesTemporaryArguments)
// Arguments whose results fit inline, so that the argument is the pool's latest block
{
    // Seven two-byte characters make 14 bytes, past the 12 that fit inline, and map to seven
    // one-byte letters. The leading zeros of the toHex input serve the same end: 20 bytes of text
    // for the two-byte result ff.
    const TextCase cases[] = {
        {"lower", &TextRuntime::lower, "\xC4\xB0\xC4\xB0\xC4\xB0\xC4\xB0\xC4\xB0\xC4\xB0\xC4\xB0", "iiiiiii"},
        {"upper", &TextRuntime::upper, "\xC4\xB1\xC4\xB1\xC4\xB1\xC4\xB1\xC4\xB1\xC4\xB1\xC4\xB1", "IIIIIII"},
        {"initCap", &TextRuntime::initCap, "\xC4\xB1\xC4\xB0\xC4\xB0\xC4\xB0\xC4\xB0\xC4\xB0\xC4\xB0", "Iiiiiii"},
        {"toHex", &TextRuntime::toHex, "00000000000000000255", "ff"},
    };
    for (const auto& c : cases) {
        auto length = static_cast<uint32_t>(c.text.size());
        RuntimeString value = RuntimeString::createCopy(c.text.data(), length, RuntimeString::Temporary);
        // The address is kept for the check alone; the call below consumes the value, so its bytes
        // must not be read afterwards.
        const char* block = value.data();
        EXPECT_EQ(take(c.function(value)), c.expected) << c.name;
        EXPECT_TRUE(isReleased(block, length)) << c.name;
    }
    string text = "Twenty Bytes Of Text";
    RuntimeString value = RuntimeString::createCopy(text.data(), 20, RuntimeString::Temporary);
    const char* block = value.data();
    EXPECT_EQ(TextRuntime::ascii(value), 'T');
    EXPECT_TRUE(isReleased(block, 20));
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCaseTest, ChrEmitsValidUtf8Only)
// Scalar values encode; other values raise
{
    // The accepted values need one, two, four and three bytes. 0x10FFFF is the largest scalar
    // value and 0xD7FF the last one before the surrogates.
    EXPECT_EQ(take(TextRuntime::chr(65)), "A");
    EXPECT_EQ(take(TextRuntime::chr(233)), "\xC3\xA9");
    EXPECT_EQ(take(TextRuntime::chr(0x10FFFF)), "\xF4\x8F\xBF\xBF");
    EXPECT_EQ(take(TextRuntime::chr(0xD7FF)), "\xED\x9F\xBF");
    // Zero, negative numbers, surrogates (0xD800 to 0xDFFF) and numbers above 0x10FFFF each have a
    // message of their own. The last two name the number in decimal: 0x110000 is 1114112.
    struct {
        int32_t codePoint;
        const char* sqlState;
        const char* message;
    } errors[] = {
        {0, "54000", "null character not permitted"},
        {-5, "22023", "character number must be positive"},
        {0x110000, "54000", "requested character too large for encoding: 1114112"},
        {0x7FFFFFFF, "54000", "requested character too large for encoding: 2147483647"},
        {0xD800, "54000", "requested character not valid for encoding: 55296"},
        {0xDFFF, "54000", "requested character not valid for encoding: 57343"},
    };
    for (const auto& e : errors) EXPECT_EQ(chrError(e.codePoint), make_pair(string(e.sqlState), string(e.message))) << e.codePoint;
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCaseTest, AsciiDigestsAndHex)
// Code point of the first character, MD5 in hex, hexadecimal integers
{
    EXPECT_EQ(TextRuntime::ascii(persistent("\xC3\xA9t\xC3\xA9")), 233);
    EXPECT_EQ(TextRuntime::ascii(persistent("A")), 65);
    try {
        TextRuntime::ascii(persistent(""));
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& error) {
        EXPECT_EQ(error.sqlState(), "42601");
        EXPECT_STREQ(error.what(), "empty string in ascii function");
    }
    EXPECT_EQ(apply(&TextRuntime::md5, ""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(apply(&TextRuntime::md5, "abc"), "900150983cd24fb0d6963f7d28e17f72");
    // toHex reads the decimal text as a signed 64-bit integer and prints its two's complement
    // without leading zeros. So -2147483648 fills 16 digits, ffffffff80000000, while 2147483648
    // gives just 80000000.
    const pair<const char*, const char*> hexCases[] = {
        {"255", "ff"},
        {"0", "0"},
        {"-1", "ffffffffffffffff"},
        {"4294967295", "ffffffff"},
        {"2147483647", "7fffffff"},
        {"2147483648", "80000000"},
        {"-2147483648", "ffffffff80000000"},
        {"-2147483649", "ffffffff7fffffff"},
        {"-4294967296", "ffffffff00000000"},
        {"9223372036854775807", "7fffffffffffffff"},
        {"-9223372036854775808", "8000000000000000"},
    };
    for (const auto& [text, expected] : hexCases) EXPECT_EQ(apply(&TextRuntime::toHex, text), expected) << text;
    EXPECT_EQ(take(TextRuntime::pgClientEncoding()), "UTF8");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
