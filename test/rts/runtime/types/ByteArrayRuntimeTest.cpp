/*
 * Exercises the byte string functions directly and compares bytes, error codes and, where sharing
 * matters, addresses. Arguments come in two kinds: persistent strings refer to bytes that the test
 * keeps alive, temporary ones are pool copies that the called function has to give back, on errors
 * as well. A helper copies a result's bytes out and then releases it, so a result passed to it is
 * used up. Printing depends on a shared output mode, which another helper sets for one call and
 * then restores.
 */
#include "rts/runtime/types/ByteArrayRuntime.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace bytearrayruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
struct ByteArrayRuntimeTest : typetest::TypeRuntimeTest {
    /// A temporary pool copy of bytes, so that a missing release shows
    static RuntimeString temporary(const string& bytes) { return RuntimeString::createCopy(bytes.data(), static_cast<uint32_t>(bytes.size()), RuntimeString::Temporary); }
    /// The bytes of a result, given back to the pool
    static string take(RuntimeString value) {
        // The copy has to come first: after release the view would refer to a block the pool may
        // hand out again.
        string result(value.view());
        release(value);
        return result;
    }
    /// The text written by output in the given bytea_output mode
    static string print(const string& bytes, uint8_t mode) {
        uint8_t saved = byteaOutput.load();
        byteaOutput.store(mode);
        typetest::RecordingTarget target;
        ByteArrayRuntime::output(&target, 0, persistent(bytes));
        byteaOutput.store(saved);
        string text;
        for (size_t index = 1; index < target.calls.size(); ++index) text += target.calls[index].substr(6);
        EXPECT_EQ(target.calls.front(), "prepare " + to_string(text.size()));
        return text;
    }
    /// The bytes read from text, which must be valid
    static string read(const string& text) { return take(ByteArrayRuntime::input(persistent(text), 0, nullptr)); }
};
//---------------------------------------------------------------------------
/// Every byte value once, and the long values that leave the inline form
string allBytes() {
    string result;
    for (int value = 0; value < 256; ++value) result += static_cast<char>(value);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ByteArrayRuntimeTest, FunctionsAreRegistered) {
    auto expectEntry = [](const string& method, auto function) {
        string name = "talvo::ByteArrayRuntime::" + method;
        EXPECT_EQ(RuntimeFunctionRegistry::lookup(name.size(), name.data()), reinterpret_cast<void*>(function)) << name;
    };
    expectEntry("input", &ByteArrayRuntime::input);
    expectEntry("output", &ByteArrayRuntime::output);
    expectEntry("substring", &ByteArrayRuntime::substring);
    expectEntry("convertTo", &ByteArrayRuntime::convertTo);
}
//---------------------------------------------------------------------------
TEST_F(ByteArrayRuntimeTest, InputReadsHexAndEscapeForms) {
    struct Case {
        string text;
        string expected;
    };
    // A leading \x selects hex digits of either case; other text is taken as it stands, apart from
    // backslash escapes. C++ doubles each backslash, so "\\\\" is two characters that read as one,
    // and "\\101" is octal 101, which is 65 or "A".
    vector<Case> cases = {
        {"\\x414243", "ABC"},
        {"\\x4a4B", "JK"},
        {"\\x", ""},
        {"", ""},
        {"abc", "abc"},
        {"\\\\", "\\"},
        {"\\101", "A"},
        {"\\000\\377", string("\0\xFF", 2)},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"a long text beyond the inline size", "a long text beyond the inline size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool error = true;
        EXPECT_EQ(take(ByteArrayRuntime::input(persistent(c.text), 0, &error)), c.expected);
        EXPECT_FALSE(error);
    }
}
//---------------------------------------------------------------------------
TEST_F(ByteArrayRuntimeTest, InvalidInputFailsAndReleasesTheText) {
    // In order: an odd digit count, a capital X, a digit that is not hex, a blank between digits,
    // a lone backslash, octal 400 (256, too large for a byte), a digit that is not octal, two
    // octal digits instead of three, and a backslash at the end.
    for (const char* text : {"\\x4", "\\X41", "\\x4g", "\\x41 42", "\\", "\\400", "\\8", "\\12", "ab\\"}) {
        SCOPED_TRACE(text);
        bool error = false;
        EXPECT_EQ(ByteArrayRuntime::input(persistent(text), 0, &error).length(), 0u);
        EXPECT_TRUE(error);
        test::expectRuntimeError([&] { ByteArrayRuntime::input(persistent(text), 0, nullptr); }, "22P02", "invalid input syntax for type bytea");
    }
    // The 29 digits leave the last pair incomplete, and the text is long enough to occupy a pool
    // block, so a missing release shows in either error mode.
    typetest::expectInputReleasesText(transaction, &ByteArrayRuntime::input, "\\x0102030405060708090a0b0c0d0e0", false);
    typetest::expectInputReleasesText(transaction, &ByteArrayRuntime::input, "\\x0102030405060708090a0b0c0d0e0", true);
}
//---------------------------------------------------------------------------
TEST_F(ByteArrayRuntimeTest, OutputWritesHexOrEscapeForm) {
    EXPECT_EQ(print(string("\0\xFF", 2), 0), "\\x00ff");
    EXPECT_EQ(print("", 0), "\\x");
    EXPECT_EQ(print(string("\0A\\\n", 4), 1), "\\000A\\\\\n");
    EXPECT_EQ(print("", 1), "");
    // Hex digits go out in pieces of at most 128 characters
    typetest::RecordingTarget target;
    ByteArrayRuntime::output(&target, 0, persistent(string(100, '\x11')));
    // 100 bytes make 200 digits: the announcement, the prefix, 128 digits and the remaining 72.
    // The check is an ASSERT because the indexes below need four entries; the 6 added to the sizes
    // is the length of "write ".
    ASSERT_EQ(target.calls.size(), 4u);
    EXPECT_EQ(target.calls[1], "write \\x");
    EXPECT_EQ(target.calls[2].size(), 6u + 128);
    EXPECT_EQ(target.calls[3].size(), 6u + 72);
}
//---------------------------------------------------------------------------
TEST_F(ByteArrayRuntimeTest, TextRoundTripsInBothForms) {
    // Several values look like input syntax themselves. The four bytes \x41 must not come back as
    // "A", so the escape form has to double the backslash. 65 bytes give 130 hex digits, just over
    // one piece of 128, and 300 backslashes double to 600 characters.
    vector<string> values = {"", "a", string(1, '\0'), "\\", "\\\\x", "\\x41", allBytes(), "\t\n\r \x7F\x80", "\xC3\xA9\xE2\x82\xAC", string(300, '\\'), string(65, '\x01')};
    for (uint8_t mode : {0, 1}) {
        for (const string& value : values) {
            SCOPED_TRACE(to_string(mode) + ": " + value);
            string text = print(value, mode);
            EXPECT_EQ(read(text), value);
            EXPECT_EQ(print(read(text), mode), text);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(ByteArrayRuntimeTest, CompareOrdersUnsignedBytesAndPrefixes) {
    struct Case {
        string a, b;
        int32_t expected;
    };
    // The result is exactly -1, 0 or 1. 0x7F sorts before 0x80, which holds for unsigned bytes
    // alone; 0xFF beats the longer 01 01 because the first difference decides before the length
    // does.
    vector<Case> cases = {
        {"", "", 0}, {"", "a", -1}, {"abc", "ab", 1}, {"\x7F", "\x80", -1}, {"\xFF", "\x01\x01", 1}, {string(20, 'a'), string(20, 'a'), 0}, {string(20, 'a') + "b", string(20, 'a') + "c", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_EQ(ByteArrayRuntime::compare(temporary(c.a), temporary(c.b)), c.expected);
        EXPECT_EQ(ByteArrayRuntime::compare(persistent(c.b), persistent(c.a)), -c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(ByteArrayRuntimeTest, Lengths) {
    EXPECT_EQ(ByteArrayRuntime::octetLength(persistent("abc")), 3u);
    EXPECT_EQ(ByteArrayRuntime::bitLength(persistent("abc")), 24u);
    RuntimeString huge = RuntimeString::create("x", 1, RuntimeString::Persistent);
    // Forges a length in the low 32 bits of word0 and a data pointer in word1, since bitLength
    // goes by the length and not by the bytes. 268435456 bytes are 2147483648 bits, one more than
    // a signed 32-bit integer holds; one byte less gives 2147483640 and passes. Persistent storage
    // keeps the forged string away from the pool.
    huge.word0 = (huge.word0 & ~uint64_t(0xFFFFFFFF)) | 268435456u;
    huge.word1 = reinterpret_cast<uint64_t>("x");
    test::expectRuntimeError([&] { ByteArrayRuntime::bitLength(huge); }, "22003", "numeric overflow");
    huge.word0 -= 1;
    EXPECT_EQ(ByteArrayRuntime::bitLength(huge), 8u * 268435455u);
    RuntimeString utf8 = persistent("UTF8");
    EXPECT_EQ(ByteArrayRuntime::lengthWithEncoding(persistent("a\xC3\xA9\xE2\x82\xAC"), utf8), 3u);
    // The cut-off sequence at the end counts as one character: "a", "b" and the incomplete one
    // make 3.
    EXPECT_EQ(ByteArrayRuntime::lengthWithEncoding(persistent("ab\xE2\x82"), utf8), 3u);
    // A null byte, a continuation byte without a lead, a byte that never occurs in UTF-8, and an
    // overlong form of the null character.
    for (string bad : {string(1, '\0'), string("a\x80"), string("\xFF"), string("\xC0\x80")}) {
        SCOPED_TRACE(bad);
        test::expectRuntimeError([&] { ByteArrayRuntime::lengthWithEncoding(persistent(bad), utf8); }, "42601", "invalid byte sequence in UTF8");
    }
    test::expectRuntimeError([&] { ByteArrayRuntime::lengthWithEncoding(persistent("a"), persistent("latin1")); }, "0A000", "only UTF8 supported");
}
//---------------------------------------------------------------------------
TEST_F(ByteArrayRuntimeTest, SubstringCases) {
    struct Case {
        int32_t from, count;
        string expected;
    };
    // Positions before 1 count towards the length, as in SQL
    vector<Case> cases = {{0, 2, "a"}, {3, 10, "cdef"}, {10, 2, ""}, {1, 6, "abcdef"}, {-5, 7, "a"}, {-5, 12, "abcdef"}, {-5, 3, ""}, {6, 1, "f"}, {2147483647, 2147483647, ""}, {-2147483647, 2147483647, ""}, {-3, 2147483647, "abcdef"}};
    // The range starts at from and ends before from + count, cut to the bytes that exist: -5 for 7
    // ends before 2 and leaves position 1, "a"; -5 for 3 ends before -2 and leaves nothing. The
    // cases near 2147483647 need a sum wider than 32 bits, as 2147483647 + 2147483647 would
    // overflow.
    for (const Case& c : cases) {
        SCOPED_TRACE(to_string(c.from) + " for " + to_string(c.count));
        EXPECT_EQ(take(ByteArrayRuntime::substring(persistent("abcdef"), c.from, c.count)), c.expected);
    }
    // The whole argument is the result itself
    string text = "a text beyond the inline size";
    RuntimeString value = persistent(text);
    RuntimeString whole = ByteArrayRuntime::substring(value, 1, 100);
    // Equal addresses show that the result shares the caller's bytes, so those bytes must outlive
    // it.
    EXPECT_EQ(whole.data(), text.data());
    EXPECT_THROW(ByteArrayRuntime::substring(persistent("abcdef"), 2, -1), RuntimeException);
}
//---------------------------------------------------------------------------
TEST_F(ByteArrayRuntimeTest, SubstringOfATemporaryOutlivesIt) {
    string text = "0123456789abcdefghijklmnopqrstuvwxyz";
    RuntimeString value = temporary(text);
    // The address is noted before the call because substring uses up the temporary, and a result
    // that pointed into its old block would dangle.
    const char* block = value.data();
    RuntimeString part = ByteArrayRuntime::substring(value, 3, 20);
    EXPECT_TRUE(part.data() < block || part.data() >= block + text.size());
    EXPECT_EQ(take(part), text.substr(2, 20));
    // A persistent argument's bytes are shared without a copy
    RuntimeString view = ByteArrayRuntime::substring(persistent(text), 3, 20);
    EXPECT_EQ(view.data(), text.data() + 2);
}
//---------------------------------------------------------------------------
TEST_F(ByteArrayRuntimeTest, OverlayPositionTrimAndConcat) {
    // Three bytes from position 2, "bcd", make way for "XY". Position 0 is an error, a position
    // past the end appends, and a count past the end, such as 100, replaces the rest.
    EXPECT_EQ(take(ByteArrayRuntime::overlay(persistent("abcdef"), persistent("XY"), 2, 3)), "aXYef");
    EXPECT_THROW(ByteArrayRuntime::overlay(persistent("abcdef"), persistent("XY"), 0, 0), RuntimeException);
    EXPECT_EQ(take(ByteArrayRuntime::overlay(persistent("abc"), persistent("XY"), 9, 2)), "abcXY");
    EXPECT_EQ(take(ByteArrayRuntime::overlay(temporary(string(20, 'a')), temporary(string(20, 'b')), 5, 100)), string(4, 'a') + string(20, 'b'));
    // Positions count from 1 and 0 means not found; an empty pattern is found at 1. A null byte is
    // searched like any other.
    EXPECT_EQ(ByteArrayRuntime::position(persistent(""), persistent("abcd")), 1);
    EXPECT_EQ(ByteArrayRuntime::position(persistent("cd"), persistent("abcd")), 3);
    EXPECT_EQ(ByteArrayRuntime::position(persistent("x"), persistent("abcd")), 0);
    EXPECT_EQ(ByteArrayRuntime::position(persistent(string("\0b", 2)), persistent(string("a\0b", 3))), 2);
    // The second argument is a set of bytes, not a sequence: both "x" and "y" are stripped from
    // either end until another byte appears. An empty set strips nothing.
    EXPECT_EQ(take(ByteArrayRuntime::trim(persistent("xxabcxyx"), persistent("xy"))), "abc");
    EXPECT_EQ(take(ByteArrayRuntime::trim(persistent("xxabcx"), persistent("x"))), "abc");
    EXPECT_EQ(take(ByteArrayRuntime::trim(persistent("xyx"), persistent("xy"))), "");
    EXPECT_EQ(take(ByteArrayRuntime::trim(persistent("abc"), persistent(""))), "abc");
    vector<RuntimeString> parts = {persistent("ab"), temporary(string(20, 'c')), persistent("")};
    EXPECT_EQ(take(ByteArrayRuntime::concat(parts.data(), 3)), "ab" + string(20, 'c'));
    // concat empties the temporary entry in the caller's own array, so the array keeps no handle
    // to a used-up block. A null array is accepted with a count of 0.
    EXPECT_EQ(parts[1].length(), 0u);
    EXPECT_EQ(take(ByteArrayRuntime::concat(nullptr, 0)), "");
}
//---------------------------------------------------------------------------
TEST_F(ByteArrayRuntimeTest, BitAndByteAccess) {
    // Bits count from the least significant one in each byte: index 7 is 0x80. In a longer value,
    // index 9 is bit 1 of byte 1, so setting it below yields 0x02.
    EXPECT_EQ(ByteArrayRuntime::getBit(persistent("\x01"), 0), 1);
    EXPECT_EQ(ByteArrayRuntime::getBit(persistent("\x80"), 7), 1);
    EXPECT_EQ(ByteArrayRuntime::getBit(persistent("\x80"), 6), 0);
    test::expectRuntimeError([&] { ByteArrayRuntime::getBit(persistent("\x01"), 8); }, "42601", "invalid bit index in get_bit");
    test::expectRuntimeError([&] { ByteArrayRuntime::getBit(persistent("\x01"), -1); }, "42601", "invalid bit index in get_bit");
    EXPECT_EQ(ByteArrayRuntime::getByte(persistent("a\xFF"), 1), 255);
    test::expectRuntimeError([&] { ByteArrayRuntime::getByte(persistent("a"), -1); }, "42601", "invalid byte index in get_byte");
    test::expectRuntimeError([&] { ByteArrayRuntime::getByte(persistent("a"), 1); }, "42601", "invalid byte index in get_byte");
    // The bit value is checked before the index: both are wrong here, and the message names the
    // value.
    test::expectRuntimeError([&] { ByteArrayRuntime::setBit(persistent("a"), 100, 2); }, "42601", "invalid bit value in set_bit");
    test::expectRuntimeError([&] { ByteArrayRuntime::setBit(persistent("a"), 8, 1); }, "42601", "invalid bit index in set_bit");
    test::expectRuntimeError([&] { ByteArrayRuntime::setByte(persistent("a"), 1, 1); }, "42601", "invalid byte index in set_byte");
    EXPECT_EQ(take(ByteArrayRuntime::setBit(persistent(string("\x00\x00", 2)), 9, 1)), string("\x00\x02", 2));
    EXPECT_EQ(take(ByteArrayRuntime::setByte(persistent("abc"), 0, 0x141)), "Abc");
    // Shared bytes are never changed; the prefix follows the change
    string shared = "abcdefghijklmnopqrstuvwxyz";
    RuntimeString changed = ByteArrayRuntime::setByte(persistent(shared), 0, 'Z');
    EXPECT_EQ(shared[0], 'a');
    EXPECT_EQ(ByteArrayRuntime::compare(changed, persistent("Zbcdefghijklmnopqrstuvwxyz")), 0);
    EXPECT_EQ(RuntimeString::compare(changed, persistent("Zbcdefghijklmnopqrstuvwxyz")), 0);
    release(changed);
    RuntimeString bit = ByteArrayRuntime::setBit(temporary(shared), 0, 0);
    EXPECT_EQ(take(bit), "`" + shared.substr(1));
}
//---------------------------------------------------------------------------
TEST_F(ByteArrayRuntimeTest, EncodeAndDecode) {
    struct Case {
        string format;
        string bytes;
        string text;
    };
    vector<Case> cases = {
        {"base64", "abc", "YWJj"},
        {"base64", "a", "YQ=="},
        {"base64", "\xFF", "/w=="},
        {"base64", "", ""},
        {"base64", allBytes(), ""},
        {"HEX", "\x0A\xFF", "0aff"},
        {"hex", allBytes(), ""},
        {"Escape", string("\0A\\\n", 4), "\\000A\\\\\n"},
        {"escape", allBytes(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format + ": " + c.bytes);
        string text = take(ByteArrayRuntime::encode(persistent(c.bytes), persistent(c.format)));
        // An empty text marks a case with no expected literal, checked by the round trip below
        // alone.
        if (!c.text.empty()) {
            EXPECT_EQ(text, c.text);
        }
        EXPECT_EQ(take(ByteArrayRuntime::decode(persistent(text), persistent(c.format))), c.bytes);
    }
    EXPECT_EQ(take(ByteArrayRuntime::decode(persistent("0A0b"), persistent("hex"))), "\x0A\x0B");
    // Format names are matched in any case and reported in lower case, so "UU" appears as "uu".
    test::expectRuntimeError([&] { ByteArrayRuntime::encode(persistent("a"), persistent("UU")); }, "0A000", "format uu not supported");
    test::expectRuntimeError([&] { ByteArrayRuntime::decode(persistent("a"), persistent("uu")); }, "0A000", "format uu not supported");
    // Three hex digits leave half a byte, "QQ=" lacks its second padding sign, and 9 is no octal
    // digit.
    test::expectRuntimeError([&] { ByteArrayRuntime::decode(persistent("abc"), persistent("Hex")); }, "42601", "invalid hex input in decode");
    test::expectRuntimeError([&] { ByteArrayRuntime::decode(persistent("QQ="), persistent("base64")); }, "42601", "invalid base64 input in decode");
    test::expectRuntimeError([&] { ByteArrayRuntime::decode(persistent("\\9"), persistent("escape")); }, "42601", "invalid escape input in decode");
}
//---------------------------------------------------------------------------
TEST_F(ByteArrayRuntimeTest, Md5AndConvert) {
    EXPECT_EQ(take(ByteArrayRuntime::md5(persistent(""))), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(take(ByteArrayRuntime::md5(persistent("abc"))), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(take(ByteArrayRuntime::convert(persistent("\xC3\xA9"), persistent("UTF8"), persistent("utf8"))), "\xC3\xA9");
    EXPECT_EQ(take(ByteArrayRuntime::convertFrom(persistent("x"), persistent("utf8"))), "x");
    // Bytes that become text must be UTF-8
    test::expectRuntimeError([&] { ByteArrayRuntime::convert(persistent("\xFF"), persistent("UTF8"), persistent("utf8")); }, "22021",
                             "invalid byte sequence for encoding \"UTF8\": 0xff");
    // The valid "a" is left out of the message, which lists the bytes of the bad sequence alone.
    // F4 90 80 80 would stand for U+110000, just above the highest code point U+10FFFF.
    test::expectRuntimeError([&] { ByteArrayRuntime::convertFrom(persistent("a\xF4\x90\x80\x80"), persistent("utf8")); }, "22021",
                             "invalid byte sequence for encoding \"UTF8\": 0xf4 0x90 0x80 0x80");
    test::expectRuntimeError([&] { ByteArrayRuntime::convertFrom(persistent(string("a\0", 2)), persistent("utf8")); }, "22021",
                             "invalid byte sequence for encoding \"UTF8\": 0x00");
    EXPECT_EQ(take(ByteArrayRuntime::convertTo(persistent("x"), persistent("utf8"))), "x");
    test::expectRuntimeError([&] { ByteArrayRuntime::convertTo(persistent("x"), persistent("latin1")); }, "0A000", "only UTF8 supported");
    test::expectRuntimeError([&] { ByteArrayRuntime::convert(persistent("x"), persistent("latin1"), persistent("utf8")); }, "0A000", "only UTF8 supported");
}
//---------------------------------------------------------------------------
TEST_F(ByteArrayRuntimeTest, TemporaryArgumentsAreReleasedOnErrors) {
    string text(20, 'q');
    // Notes the block's address before the call, since the call uses up the handle. The exception
    // is swallowed because the release is what counts, and a call that succeeds, such as
    // octetLength, has to release as well.
    auto expectReleased = [&](auto call) {
        RuntimeString value = temporary(text);
        const char* block = value.data();
        try {
            call(value);
        } catch (const RuntimeException&) {
        }
        EXPECT_TRUE(isReleased(block, static_cast<uint32_t>(text.size())));
    };
    expectReleased([](RuntimeString v) { ByteArrayRuntime::getBit(v, 1000); });
    expectReleased([](RuntimeString v) { ByteArrayRuntime::setByte(v, 1000, 0); });
    expectReleased([](RuntimeString v) { ByteArrayRuntime::encode(v, persistent("uu")); });
    expectReleased([](RuntimeString v) { ByteArrayRuntime::convertTo(v, persistent("latin1")); });
    expectReleased([](RuntimeString v) { ByteArrayRuntime::lengthWithEncoding(persistent("x"), v); });
    expectReleased([](RuntimeString v) { ByteArrayRuntime::octetLength(v); });
    // A concatenation past the value limit fails before it copies a byte
    expectReleased([](RuntimeString v) {
        // The second part claims the maximum of 1073741823 bytes at an address that holds 20;
        // together they make the 1073741843 in the message. Copying would read far past the block,
        // so the limit has to be checked first. Being persistent, that part is not released.
        RuntimeString parts[] = {v, RuntimeString::create(v.data(), RuntimeString::maxLength, RuntimeString::Persistent)};
        test::expectRuntimeError([&] { ByteArrayRuntime::concat(parts, 2); }, "54000", "value of 1073741843 bytes exceeds the limit of 1073741823 bytes");
    });
    // expectReleased captures text by reference, so the change reaches the next call; 0xC0 is
    // never valid in UTF-8, which makes convertFrom fail.
    text[10] = '\xC0';
    expectReleased([](RuntimeString v) { ByteArrayRuntime::convertFrom(v, persistent("utf8")); });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
