/*
 * Checks the base64, hex and escape codecs with fixed cases and round trips, then the writer that
 * streams escaped bytes to an output target. The codecs run in two passes: a call with write false
 * only measures, and a call with write true fills a buffer of that size. decodeWith and encodeWith
 * make both calls and compare the lengths, so the table rows and round trips also test that
 * measuring and writing agree. The writer is tested on its own, since there the size of the single
 * writes matters as well as the joined text.
 */
#include "rts/runtime/types/ByteCodecs.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace bytecodecstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A decoder bound to its text: (output, write) gives the outcome
using Decoder = ByteCodecs::Decoded (*)(const char*, const char*, char*, bool);
//---------------------------------------------------------------------------
/// Runs a decoder twice; the bytes, or "error" when invalid. Both passes must agree.
string decodeWith(Decoder decoder, const string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    ByteCodecs::Decoded measured = decoder(begin, end, nullptr, false);
    // Invalid text must be found while measuring. The writing pass is not run for it, so the error
    // rows show nothing about that pass.
    if (measured.error) return "error";
    // The buffer has no spare room, so the second pass must not produce more than was measured.
    // The '?' filling makes a byte that was never written show up in the comparison.
    string out(measured.length, '?');
    ByteCodecs::Decoded written = decoder(begin, end, out.data(), true);
    EXPECT_EQ(written.length, measured.length);
    EXPECT_FALSE(written.error);
    return out;
}
//---------------------------------------------------------------------------
/// The hex decoder with the prefix skipped
ByteCodecs::Decoded decodeHexPrefixed(const char* begin, const char* end, char* out, bool write) { return ByteCodecs::decodeHex(begin, end, out, write, false); }
//---------------------------------------------------------------------------
/// The encoded text of bytes, counted and written
string encodeWith(ByteCodecs::Format format, const string& bytes) {
    // The string may point into bytes instead of copying them, so bytes has to stay alive until
    // both passes are done.
    RuntimeString value = RuntimeString::create(bytes.data(), static_cast<uint32_t>(bytes.size()), RuntimeString::Persistent);
    // With a null buffer and write false the call returns only the encoded length, which sizes out
    // for the second call.
    string out(ByteCodecs::encodeBytes(format, value, nullptr, false), '?');
    EXPECT_EQ(ByteCodecs::encodeBytes(format, value, out.data(), true), out.size());
    return out;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ByteCodecsTest, Decoders) {
    struct Case {
        // A plain function pointer lets the formats share one table. decodeHex has a fifth
        // parameter and goes in through decodeHexPrefixed.
        Decoder decoder;
        string text;
        string expected;
    };
    // Base64 needs whole groups of four: "QQ==" is one byte, while "QQ=" and a group with one
    // symbol fail, and spaces or line feeds are not skipped. Hex takes digits of both cases after
    // the prefix, but only in pairs. In the escape format a backslash must be followed by another
    // one or by three octal digits: \101 is 64 + 1 = 65, an 'A'. \377 is 255, the largest byte, so
    // \400 fails.
    vector<Case> cases = {
        {&ByteCodecs::decodeBase64, "QQ==", "A"},
        {&ByteCodecs::decodeBase64, "QUI=", "AB"},
        {&ByteCodecs::decodeBase64, "QUJD", "ABC"},
        {&ByteCodecs::decodeBase64, "", ""},
        {&ByteCodecs::decodeBase64, "QQ=", "error"},
        {&ByteCodecs::decodeBase64, "Q===A", "error"},
        {&ByteCodecs::decodeBase64, "QUJ", "error"},
        {&ByteCodecs::decodeBase64, "QU JD", "error"},
        {&ByteCodecs::decodeBase64, "QUJD\n", "error"},
        {&ByteCodecs::decodeBase64, "====", "error"},
        {&ByteCodecs::decodeBase64, "Q===", "error"},
        {&ByteCodecs::decodeBase64, "QUJDQ===", "error"},
        {&ByteCodecs::decodeBase64, "QQ======", "error"},
        {&decodeHexPrefixed, "\\x0aFf", "\x0A\xFF"},
        {&decodeHexPrefixed, "\\x", ""},
        {&decodeHexPrefixed, "\\xabc", "error"},
        {&decodeHexPrefixed, "\\x0g", "error"},
        {&ByteCodecs::decodeEscape, "a\\\\b", "a\\b"},
        {&ByteCodecs::decodeEscape, "\\101", "A"},
        {&ByteCodecs::decodeEscape, "\\377\\000", string("\xFF\0", 2)},
        {&ByteCodecs::decodeEscape, "\xE2\x82\xAC\\\\", "\xE2\x82\xAC\\"},
        {&ByteCodecs::decodeEscape, "\\400", "error"},
        {&ByteCodecs::decodeEscape, "\\8", "error"},
        {&ByteCodecs::decodeEscape, "a\\", "error"},
        {&ByteCodecs::decodeEscape, "\\10", "error"},
        {&ByteCodecs::decodeEscape, "\\1\\01", "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decodeWith(c.decoder, c.text), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(ByteCodecsTest, EncodersAndRoundTrips) {
    // The eight one bits split into 111111 = 63, a '/', and 11 filled up to 110000 = 48, a 'w'.
    // Two '=' complete the group.
    EXPECT_EQ(encodeWith(ByteCodecs::Format::Base64, "\xFF"), "/w==");
    EXPECT_EQ(encodeWith(ByteCodecs::Format::Base64, "AB"), "QUI=");
    // Hex digits come out in lower case and without the \x prefix, which is why the round trip
    // below adds it.
    EXPECT_EQ(encodeWith(ByteCodecs::Format::Hex, "\xFF"), "ff");
    // The explicit length keeps the leading zero byte, at which a plain literal would end. Zero
    // becomes \000 and the backslash is doubled, while the line feed stays as it is.
    EXPECT_EQ(encodeWith(ByteCodecs::Format::Escape, string("\0A\\\n", 4)), "\\000A\\\\\n");
    string all;
    for (int value = 0; value < 256; ++value) all += static_cast<char>(value);
    for (size_t length : {0, 1, 2, 3, 4, 256}) {
        // Takes the last bytes of all: length 4 gives FC to FF, and 0 gives the empty string. The
        // lengths 1, 2 and 3 go through the three ways a base64 text can end.
        string bytes = all.substr(all.size() - length);
        SCOPED_TRACE(length);
        EXPECT_EQ(decodeWith(&ByteCodecs::decodeBase64, encodeWith(ByteCodecs::Format::Base64, bytes)), bytes);
        EXPECT_EQ(decodeWith(&decodeHexPrefixed, "\\x" + encodeWith(ByteCodecs::Format::Hex, bytes)), bytes);
        EXPECT_EQ(decodeWith(&ByteCodecs::decodeEscape, encodeWith(ByteCodecs::Format::Escape, bytes)), bytes);
    }
}
//---------------------------------------------------------------------------
TEST(ByteCodecsTest, EscapedWriterFlushesFullBuffers) {
    // 100 escaped bytes of 4 characters: six writes of 64 and one of 16,
    // splitting escapes at the buffer boundaries
    string bytes(100, '\x01');
    RuntimeString value = RuntimeString::create(bytes.data(), 100, RuntimeString::Persistent);
    typetest::RecordingTarget target;
    EscapedByteWriter writer(&target, value);
    // The counting call returns 100 * 4 = 400 and must leave the target untouched.
    EXPECT_EQ(writer(false), 400u);
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(writer(true), 400u);
    ASSERT_EQ(target.calls.size(), 7u);
    string text;
    for (size_t index = 0; index < 7; ++index) {
        // A record is "write " and then the bytes, so six characters are added: 70 for a full
        // buffer and 22 for the last. No record is a prepare call.
        EXPECT_EQ(target.calls[index].size(), 6u + (index < 6 ? 64 : 16));
        text += target.calls[index].substr(6);
    }
    string expected;
    for (int index = 0; index < 100; ++index) expected += "\\001";
    EXPECT_EQ(text, expected);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
