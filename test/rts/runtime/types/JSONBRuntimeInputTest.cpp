/*
 * Feeds JSON text to JSONBRuntime::input and compares the binary result byte by byte, or the
 * SQLSTATE and message where the text is refused. The tables go through the fixture's encode and
 * failure, which use the raising mode; the flag mode, where a bool reports the failure, is called
 * directly. Encodings are compared as hex strings, so a mismatch prints readable bytes. Ownership
 * tests need a fixed order: make a temporary value, note its block, call input, then ask whether
 * that block was released. The last test runs the same encoding through the text codec of Value.
 */
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/JSONBTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace jsonbruntimeinputtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using typetest::jsonbBytes;
using typetest::jsonbHex;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The parser of JSON text into the binary encoding
using JSONBRuntimeInputTest = typetest::JSONBRuntimeTestBase;
//---------------------------------------------------------------------------
/// The bytes of a double
string doubleBytes(double d) {
    // The copy takes the double's bytes in memory order, so this expectation follows the host,
    // while the other multi-byte numbers in the tables are spelled out low byte first.
    string result(8, '\0');
    memcpy(result.data(), &d, 8);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeInputTest, EncodesScalars) {
    // The expected bytes are a string with its own length and not a C string, since encodings
    // contain zero bytes: null is the single byte 0x00.
    struct Case {
        const char* text;
        string bytes;
    };
    // Equal numbers share one encoding however they are written: 1.0 gives the integer 1 and 1e2
    // the integer 100, while -0, -0.0 and the underflowing 1E-400 all end as 0. Integers up to 22
    // sit in the head byte (0x40 + 22 = 0x56); from 23 on the value follows, low byte first, so
    // 300 is 2C 01. Negative integers store their magnitude less one: -24 carries 0x17, which is
    // 23. Empty text encodes to no bytes.
    const Case cases[] = {
        {"", ""},
        {"null", jsonbBytes({0x00})},
        {" true ", jsonbBytes({0x01})},
        {"\tfalse\r\n", jsonbBytes({0x02})},
        {"0", jsonbBytes({0x40})},
        {"-0", jsonbBytes({0x40})},
        {"22", jsonbBytes({0x56})},
        {"23", jsonbBytes({0x57, 0x17})},
        {"300", jsonbBytes({0x58, 0x2C, 0x01})},
        {"-1", jsonbBytes({0x60})},
        {"-24", jsonbBytes({0x77, 0x17})},
        {"9223372036854775807", jsonbBytes({0x5E, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})},
        // 2^63 needs binary64, which holds it exactly as binary32
        {"-9223372036854775808", jsonbBytes({0x04, 0x00, 0x00, 0x00, 0xDF})},
        {"1.5", jsonbBytes({0x03, 0x00, 0x3E})},
        {"-1.0", jsonbBytes({0x60})},
        {"-2.5e1", jsonbBytes({0x77, 0x18})},
        {"-1.5", jsonbBytes({0x03, 0x00, 0xBE})},
        {"0.1", jsonbBytes({0x05}) + doubleBytes(0.1)},
        {"1.0", jsonbBytes({0x41})},
        {"1e2", jsonbBytes({0x57, 0x64})},
        {"-0.0", jsonbBytes({0x40})},
        {"1E-400", jsonbBytes({0x40})},
        {"100000.5", jsonbBytes({0x04, 0x40, 0x50, 0xC3, 0x47})},
        {"\"a\"", jsonbBytes({0x09, 0x61})},
        {"\"ab\"", jsonbBytes({0x22, 0x61, 0x62})},
        {"\"\"", jsonbBytes({0x20})},
        {"\"abcdefghijklmnopqrstuvw\"", jsonbBytes({0x37, 0x17}) + "abcdefghijklmnopqrstuvw"},
        {"\"\\n\"", jsonbBytes({0x09, 0x0A})},
        {"\"\\u0061\"", jsonbBytes({0x09, 0x61})},
        {"\"\\/\"", jsonbBytes({0x09, 0x2F})},
        {"\"\\u00e9\"", jsonbBytes({0x22, 0xC3, 0xA9})},
        {"\"\\uD83D\\uDE00\"", jsonbBytes({0x24, 0xF0, 0x9F, 0x98, 0x80})},
        {"\"a\tb\"", jsonbBytes({0x23, 0x61, 0x09, 0x62})},
        {"\"12.50\"", jsonbBytes({0x06, 0x12, 0xE2, 0x04})},
        {"\"-7\"", jsonbBytes({0x07, 0x00, 0x07})},
        {"\"0.05\"", jsonbBytes({0x06, 0x02, 0x05})},
        {"\"7\"", jsonbBytes({0x06, 0x00, 0x07})},
        {"\"1234567890123456\"", jsonbBytes({0x06, 0x60, 0xC0, 0xBA, 0x8A, 0x3C, 0xD5, 0x62, 0x04})},
        // Escapes decode first: \u0031\u0032 is the numeric string 12
        {"\"\\u0031\\u0032\"", jsonbBytes({0x06, 0x00, 0x0C})},
        // Not numeric strings: leading zero, point without digits, negative zero, too long
        {"\"012\"", jsonbBytes({0x23, 0x30, 0x31, 0x32})},
        {"\"1.\"", jsonbBytes({0x22, 0x31, 0x2E})},
        {"\".5\"", jsonbBytes({0x22, 0x2E, 0x35})},
        {"\"-0\"", jsonbBytes({0x22, 0x2D, 0x30})},
        {"\"12345678901234567\"", jsonbBytes({0x31}) + "12345678901234567"},
        {"\"1.2.3\"", jsonbBytes({0x25}) + "1.2.3"},
    };
    // encode runs the raising mode, so a text refused by mistake ends the test with an exception,
    // and the cases after it are not reached.
    for (auto& c : cases) EXPECT_EQ(jsonbHex(encode(c.text)), jsonbHex(c.bytes)) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeInputTest, EncodesContainers) {
    struct Case {
        const char* text;
        string bytes;
    };
    // After the head byte comes one offset per element, the end of that element counted from the
    // first element's start: [1, 2] has the ends 01 02 and then the elements 41 42. In an object
    // the value stands before its key, and the key has no head byte. The first object thus holds
    // 42 61 for a and 43 62 for b, with the ends 2 and 4.
    const Case cases[] = {
        {"[]", jsonbBytes({0xA0})},
        {"{ }", jsonbBytes({0x80})},
        {"[1, 2]", jsonbBytes({0xA4, 0x01, 0x02, 0x41, 0x42})},
        // The last of equal keys stays; members ordered by key
        {R"({"b": 1, "a": 2, "b": 3})", jsonbBytes({0x84, 0x02, 0x04, 0x42, 0x61, 0x43, 0x62})},
        // A shorter key first
        {R"({"aa": 1, "b": 2})", jsonbBytes({0x84, 0x02, 0x05, 0x42, 0x62, 0x41, 0x61, 0x61})},
        {"[[]]", jsonbBytes({0xA2, 0x01, 0xA0})},
        {R"({"":{}})", jsonbBytes({0x82, 0x01, 0x80})},
        // Eleven elements take the long form with a one-byte count
        {"[0,1,2,3,4,5,6,7,8,9,10]", jsonbBytes({0xB7, 0x0B, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A})},
    };
    for (auto& c : cases) EXPECT_EQ(jsonbHex(encode(c.text)), jsonbHex(c.bytes)) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeInputTest, ChoosesOffsetWidthByPayload) {
    // 300 payload bytes: two-byte offsets in the short form
    string medium(297, 'x');
    // The string adds three bytes of its own in front of the 297 characters, which makes 300. One
    // byte holds at most 255, so the offset needs two: 2C 01, low byte first.
    string encoded = encode("[\"" + medium + "\"]");
    EXPECT_EQ(jsonbHex(encoded.substr(0, 5)), "A3 2C 01 38 29");
    // 70000 payload bytes: the long form with three-byte count and offsets
    string large(69996, 'y');
    // Here the string needs four bytes in front: 4 + 69996 = 70000, or 0x011170, which no longer
    // fits into two bytes.
    encoded = encode("[\"" + large + "\"]");
    EXPECT_EQ(jsonbHex(encoded.substr(0, 8)), "B9 01 00 00 70 11 01 39");
    // One head byte, three bytes of count, three of offset, then the payload. The count is as wide
    // as the offset although it is just 1.
    EXPECT_EQ(encoded.size(), 1 + 3 + 3 + 70000u);
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeInputTest, RejectsMalformedText) {
    struct Case {
        string text;
        const char* failure;
    };
    const char* syntax = "22P02 invalid input syntax for type json";
    // The whole message is compared, so the table also fixes which failure is reported. Blanks
    // alone are a syntax error, unlike empty text. 1e400 is out of range, while EncodesScalars
    // takes 1E-400 as 0. An escaped zero character has an SQLSTATE of its own, 22P05.
    vector<Case> cases = {
        {"   ", syntax},
        {"01", syntax},
        {"1.", syntax},
        {".5", syntax},
        {"-", syntax},
        {"+1", syntax},
        {"1e", syntax},
        {"tru", syntax},
        {"nulls", syntax},
        {"[1,]", syntax},
        {"[,1]", syntax},
        {"[1 2]", syntax},
        {"[1]]", syntax},
        {"[1] x", syntax},
        {"[", syntax},
        {"{\"a\" 1}", syntax},
        {"{1: 2}", syntax},
        {"{\"a\": 1,}", syntax},
        {"{\"a\"}", syntax},
        {"\"open", syntax},
        {"\"bad \\q escape\"", syntax},
        {"\"\\u12g4\"", syntax},
        {"\"\\u12\"", syntax},
        {"'single'", syntax},
        {"1 2", syntax},
        {"1e400", "22P02 invalid input syntax for type json: number out of range"},
        {"\"\\u0000\"", "22P05 unsupported Unicode escape sequence: \\u0000 cannot be converted to text"},
        {"\"\\udc00\"", "22P02 invalid input syntax for type json: Unicode low surrogate must follow a high surrogate"},
        {"\"\\ud800x\"", "22P02 invalid input syntax for type json: Unicode high surrogate must not be followed by a non-surrogate"},
        {"\"\\ud800\\u0041\"", "22P02 invalid input syntax for type json: Unicode high surrogate must not be followed by a non-surrogate"},
    };
    for (auto& c : cases) EXPECT_EQ(failure(c.text), c.failure) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeInputTest, BoundsNestingDepth) {
    const char* tooDeep = "54001 jsonb nesting depth exceeds the maximum allowed depth of 1024";
    // The limit is inclusive: 1024 open containers pass, one more fails.
    EXPECT_EQ(failure(string(1024, '[') + string(1024, ']')), "ok");
    EXPECT_EQ(failure(string(1025, '[') + string(1025, ']')), tooDeep);
    // Objects and arrays share one limit, so an empty object inside 1024 arrays is level 1025.
    EXPECT_EQ(failure(string(1024, '[') + "{}" + string(1024, ']')), tooDeep);
    // Far deeper than any machine stack would take by recursion
    EXPECT_EQ(failure(string(1000000, '[')), tooDeep);
    string objects;
    for (unsigned level = 0; level < 1024; ++level) objects += "{\"k\":";
    EXPECT_EQ(failure(objects + "1" + string(1024, '}')), "ok");
    // Printing puts a blank after the colon, so a level takes six characters to open and one to
    // close: 7 times 1024, plus 1 for the innermost number, is 7169.
    EXPECT_EQ(print(encode(objects + "1" + string(1024, '}'))).size(), 1024 * 7 + 1u);
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeInputTest, FlagModeReportsAndReleases) {
    for (const char* text : {"[1,", "\"\\u0000\"", "01"}) {
        SCOPED_TRACE(text);
        // A fresh false for each text, so a flag left set by the text before cannot pass for a
        // report.
        bool error = false;
        RuntimeString value = JSONBRuntime::input(persistent(text), 0, &error);
        EXPECT_TRUE(error);
        EXPECT_EQ(value.length(), 0u);
    }
    string deep(1025, '[');
    bool error = false;
    // Excess depth is reported through the flag like a syntax error. JSONRuntime::input differs
    // here and raises even when it is given a flag.
    EXPECT_EQ(JSONBRuntime::input(persistent(deep), 0, &error).length(), 0u);
    EXPECT_TRUE(error);
    // A valid text clears the flag
    error = true;
    RuntimeString value = JSONBRuntime::input(persistent("[true]"), 0, &error);
    EXPECT_FALSE(error);
    EXPECT_EQ(jsonbHex(string(value.view())), "A2 01 01");
    // Failure has two ways out, a return with the flag set and an exception, and the text must be
    // released on both. The first text fails at its last bracket, after a complete element, the
    // second at an escape right at the start.
    for (bool flagged : {false, true}) {
        typetest::expectInputReleasesText(transaction, JSONBRuntime::input, "[\"invalid text of some length\",]", flagged);
        typetest::expectInputReleasesText(transaction, JSONBRuntime::input, "\"\\u0000 with a tail that is long\"", flagged);
    }
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeInputTest, ReleasesTextAndReturnsTemporary) {
    // A short encoding stays inline, so the pool sees only the release
    string text = "[true,  false]";
    // The text has 14 bytes, more than the twelve that fit inline, so this value has a pool block
    // to release.
    RuntimeString value = RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary);
    // Noted before the call, because input takes the value over.
    const char* block = value.data();
    RuntimeString encoded = JSONBRuntime::input(value, 0, nullptr);
    EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(text.size())));
    EXPECT_EQ(jsonbHex(string(encoded.view())), "A4 01 02 01 02");
    // A long encoding is a temporary
    text = "{\"key\": \"a long value of some length\"}";
    // The argument is built inside the call since input consumes it. What remains for the test to
    // release is the result.
    encoded = JSONBRuntime::input(RuntimeString::createCopy(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Temporary), 0, nullptr);
    EXPECT_TRUE(encoded.isTemporary());
    EXPECT_EQ(print(string(encoded.view())), "{\"key\": \"a long value of some length\"}");
    RuntimeString::releaseTemporary(encoded);
}
//---------------------------------------------------------------------------
TEST_F(JSONBRuntimeInputTest, ValueTextCodecRoundTrips) {
    TypeWord jsonbType = typeword::make(SqlTypeId::JSONB);
    string text = " {\"b\": [1, \"x\"], \"a\": null} ";
    Value value = Value::fromText(text.data(), text.size(), jsonbType);
    // The value holds the same bytes that JSONBRuntime::input gives. Spacing and member order of
    // the source text leave no trace in them.
    EXPECT_EQ(jsonbHex(value.text), jsonbHex(encode("{\"a\": null, \"b\": [1, \"x\"]}")));
    EXPECT_EQ(value.toText(), "{\"a\": null, \"b\": [1, \"x\"]}");
    // Empty text stays empty in both directions and is no error.
    EXPECT_EQ(Value::fromText("", 0, jsonbType).toText(), "");
    try {
        Value::fromText("{", 1, jsonbType);
        // Without this line the test would pass if nothing were raised.
        ADD_FAILURE() << "no error";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "22P02");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
