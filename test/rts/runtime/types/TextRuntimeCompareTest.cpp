/*
 * Checks comparison, hashing, lengths, UTF-8 coding and length limits of texts. Many tables run
 * over several storage classes and over lengths on both sides of the inline limit, since one text
 * can arrive in several forms and must give the same answer in each. The fixture's make builds
 * these values: it keeps the bytes behind persistent and borrowed ones and records transient ones
 * for its destructor. Functions that consume their arguments release temporaries, so a temporary
 * is not passed to a second such call. raised turns an exception into a pair that can be compared.
 */
#include "cts/ir/RuntimeFunctionRegistry.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace textruntimecomparetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The lengths around the inline limit
const uint32_t lengths[] = {0, 4, 12, 13, 100};
/// The storage classes
const unsigned classes[] = {RuntimeString::Persistent, RuntimeString::Borrowed, RuntimeString::Transient, RuntimeString::Temporary};
//---------------------------------------------------------------------------
/// A current transaction whose pool holds the transient and temporary bytes
struct TextRuntimeCompareTest : typetest::TypeRuntimeTest {
    /// The bytes that persistent and borrowed values refer to
    list<string> texts;
    /// Transient values made by the fixture, released at the end
    list<RuntimeString> transients;

    ~TextRuntimeCompareTest() override {
        // The functions under test leave transient values unreleased, so the blocks recorded by
        // make are given back here.
        for (auto& value : transients) release(value);
    }

    /// A text of length bytes
    static string textOf(uint32_t length) {
        string text;
        for (uint32_t index = 0; index < length; ++index) text.push_back(static_cast<char>('a' + index % 26));
        return text;
    }
    /// A value of a class holding text: persistent and borrowed values refer
    /// to bytes of the fixture, transient and temporary ones to a pool copy
    RuntimeString make(const string& text, unsigned storageClass) {
        // A list keeps its elements in place as it grows, so pointers held by earlier values stay
        // valid. A vector would move its strings, and a short string can hold its bytes inside the
        // moved object.
        const string& kept = texts.emplace_back(text);
        uint32_t length = static_cast<uint32_t>(kept.size());
        // The comparison relies on Persistent and Borrowed being numbered below Transient. Values
        // of these two classes point at the kept text and take no pool block.
        if (storageClass < RuntimeString::Transient) return RuntimeString::create(kept.data(), length, storageClass);
        RuntimeString value = RuntimeString::createCopy(kept.data(), length, storageClass);
        // Temporaries are not recorded, because the consuming function releases them; a second
        // release at the end would hit a block already given back.
        if (storageClass == RuntimeString::Transient) transients.push_back(value);
        return value;
    }
    /// The packed SQLSTATE and message raised by a call
    static pair<int32_t, string> raised(const function<void()>& call) {
        try {
            call();
        } catch (const RuntimeException& error) {
            return {error.getCode(), error.what()};
        }
        // Code 0 with this text marks a call that returned normally, so a missing error shows up
        // as a mismatch with a readable message.
        return {0, "nothing raised"};
    }
};
//---------------------------------------------------------------------------
/// A text as hexadecimal bytes, for naming cases with bytes above 0x7F
string hexOf(const string& text) {
    static const char digits[] = "0123456789abcdef";
    string result;
    // The unsigned type matters: 0xC3 must split into 12 and 3, giving c3, while a negative char
    // would index in front of the table.
    for (unsigned char c : text) {
        result.push_back(digits[c >> 4]);
        result.push_back(digits[c & 15]);
    }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCompareTest, EqualAcrossClassesAndForms) {
    for (uint32_t length : lengths) {
        string text = textOf(length);
        // The same length, the last byte changed; for the empty text a one-byte text
        string other = length ? text.substr(0, length - 1) + "#" : "#";
        for (unsigned classA : classes) {
            // The reference hash is taken from a persistent value. Equal texts must hash alike in
            // all the classes, or a lookup by hash would miss an equal key held in another form.
            RuntimeString reference = make(text, RuntimeString::Persistent);
            uint64_t referenceHash = TextRuntime::hash(reference, 7);
            for (unsigned classB : classes) {
                SCOPED_TRACE("length " + to_string(length) + ", classes " + to_string(classA) + "/" + to_string(classB));
                // Values are made anew for each call, because a temporary is gone once a consuming
                // function has read it. For a text that is not empty, the other text differs in
                // its last byte alone, so comparing lengths or a prefix is not enough to tell them
                // apart.
                EXPECT_TRUE(TextRuntime::compareEq(make(text, classA), make(text, classB)));
                EXPECT_TRUE(TextRuntime::compareEqNonOwning(make(text, classA), make(text, RuntimeString::Persistent)));
                EXPECT_EQ(TextRuntime::compare(make(text, classA), make(text, classB)), 0);
                EXPECT_FALSE(TextRuntime::compareEq(make(text, classA), make(other, classB)));
                EXPECT_NE(TextRuntime::compare(make(text, classA), make(other, classB)), 0);
                EXPECT_EQ(TextRuntime::hash(make(text, classB), 7), referenceHash);
            }
            EXPECT_NE(TextRuntime::hash(make(other, classA), 7), referenceHash);
            // The second argument takes part in the result: the same text must hash differently
            // under 7 and 8.
            EXPECT_NE(TextRuntime::hash(make(text, classA), 8), referenceHash);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCompareTest, LongHashIsTheByteHash) {
    // The byte hash fixes bucket and partition placement of long texts
    for (uint32_t length : {13u, 100u}) {
        string text = textOf(length);
        SCOPED_TRACE(length);
        // The temporary copy is consumed by hash, while the local string keeps the bytes for
        // hashBytes. A length of 13 is the shortest that is not inline, so both lengths here take
        // the path for long texts.
        EXPECT_EQ(TextRuntime::hash(make(text, RuntimeString::Temporary), 99), hashBytes(text.data(), length, 99));
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCompareTest, Ordering) {
    struct Case {
        string a;
        string b;
        int32_t expected;
    };
    // Bytes compare as unsigned values: \x80 sorts behind \x7F, which a signed char would reverse.
    // The first differing byte decides before the length does, so "b" is greater than a text of 30
    // bytes starting with a. If one text is a prefix of the other, the longer is greater, and a
    // zero byte counts like any other: "abcd" is less than the five bytes "abcd\0".
    const Case cases[] = {
        {"ab", "abc", -1},
        {"", "a", -1},
        {"abcd", string("abcd\0", 5), -1},
        {textOf(13), textOf(12), 1},
        {textOf(100), textOf(100), 0},
        {textOf(100), textOf(99) + "#", 1},
        {"a\x80", "a\x7F", 1},
        {"\xFF", "z", 1},
        {"abcdefg\xC3", "abcdefgz", 1},
        {textOf(20) + "\x01", textOf(20) + "\xF0", -1},
        {textOf(12), textOf(11) + "\xE2\x82\xAC", -1},
        {"b", textOf(30), 1},
    };
    for (const Case& c : cases) {
        for (unsigned storageClass : {RuntimeString::Persistent, RuntimeString::Temporary}) {
            SCOPED_TRACE(hexOf(c.a) + " vs " + hexOf(c.b) + ", class " + to_string(storageClass));
            EXPECT_EQ(TextRuntime::compare(make(c.a, storageClass), make(c.b, storageClass)), c.expected);
            // With the arguments swapped, the result must be the exact negation, since callers of
            // a sort order need both directions to agree; equal texts stay at 0.
            EXPECT_EQ(TextRuntime::compare(make(c.b, storageClass), make(c.a, storageClass)), -c.expected);
            EXPECT_EQ(TextRuntime::compareEq(make(c.a, storageClass), make(c.b, storageClass)), c.expected == 0);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCompareTest, CharacterCountAndOffset) {
    struct Case {
        const char* name;
        string text;
        uint32_t count;
        /// The offset behind the first n characters, for n = 0, 1, 2, ...
        vector<uint32_t> offsets;
    };
    // A step is taken from the lead byte and stopped at the end of the text. In "ab\xE2\x82" the
    // third character would span three bytes from offset 2, but the text ends at 4, so the offset
    // is 4 and the cut-off character still counts. Rows with more than eight bytes of ASCII, or
    // with a long character next to them, check the change between stepping by words and by
    // characters.
    const Case cases[] = {
        {"empty", "", 0, {0, 0}},
        {"ascii", "abc", 3, {0, 1, 2, 3, 3}},
        {"two-byte", "\xC3\xBC\xC3\xBC", 2, {0, 2, 4, 4}},
        {"eight ascii, then three bytes", "abcdefgh\xE2\x82\xAC", 9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 11}},
        {"four-byte among ascii", "abcdefghijk\xF0\x9F\x98\x80lmnopqrs", 20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16}},
        {"mixed", "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80z", 5, {0, 1, 3, 6, 10, 11, 11}},
        {"seventeen ascii", textOf(17), 17, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 17}},
        {"cut-off lead counts once", "ab\xE2\x82", 3, {0, 1, 2, 4}},
        {"continuation bytes step one", "\x80\x80", 2, {0, 1, 2}},
        {"0xFF spans seven", "\xFF\x80\x80\x80\x80\x80\x80z", 2, {0, 7, 8}},
        {"cut-off after eight ascii", "abcdefgh\xF0", 9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"two-byte inside the first word", "ab\xC3\xBC" "cdefgh", 9, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t length = static_cast<uint32_t>(c.text.size());
        EXPECT_EQ(TextRuntime::utf8CharacterCount(c.text.data(), length), c.count);
        EXPECT_EQ(TextRuntime::charLength(make(c.text, RuntimeString::Temporary)), c.count);
        // In most rows n runs past the character count, and the offset then stays at the text's
        // length: "abc" gives 3 for both n = 3 and n = 4.
        for (uint32_t n = 0; n < c.offsets.size(); ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(TextRuntime::utf8CharacterOffset(c.text.data(), length, n), c.offsets[n]);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCompareTest, EncodeAndDecode) {
    struct Case {
        uint32_t codePoint;
        string bytes;
    };
    // The rows sit on both sides of each change in encoded length, such as 0x7FF with two bytes
    // and 0x800 with three, up to six bytes for 0x7FFFFFFF. For 0x20AC the parts are 2, 2 and
    // 0x2C, which give E2 82 AC. Code point 0 needs string(1, '\0'), because a plain literal would
    // convert to an empty string.
    const Case cases[] = {
        {0, string(1, '\0')},
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xFC, "\xC3\xBC"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
        {0x200000, "\xF8\x88\x80\x80\x80"},
        {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
        {0x4000000, "\xFC\x84\x80\x80\x80\x80"},
        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePoint);
        char buffer[8] = {};
        char* end = TextRuntime::utf8Encode(buffer, c.codePoint);
        EXPECT_EQ(string(buffer, end), c.bytes);
        EXPECT_EQ(TextRuntime::utf8EncodedLength(c.codePoint), c.bytes.size());
        // Followed by a byte that must not be consumed
        string text = c.bytes + "z";
        // The starting value 12345 is not among the expected code points, so a decoder that leaves
        // the output unset fails the check below.
        uint32_t codePoint = 12345;
        EXPECT_EQ(TextRuntime::utf8Decode(text.data(), text.data() + text.size(), codePoint), text.data() + c.bytes.size());
        EXPECT_EQ(codePoint, c.codePoint);
    }
    // Values from 0x80000000 on do not fit into six bytes. utf8Encode then returns the start of
    // the buffer and writes nothing, which the unchanged # characters prove, and the encoded
    // length is 0 to match.
    char buffer[8] = "#######";
    EXPECT_EQ(TextRuntime::utf8Encode(buffer, 0x80000000), buffer);
    EXPECT_EQ(TextRuntime::utf8Encode(buffer, 0xFFFFFFFF), buffer);
    EXPECT_EQ(string(buffer), "#######");
    EXPECT_EQ(TextRuntime::utf8EncodedLength(0x80000000), 0u);
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCompareTest, ValidEncodingRefusesNonScalarValues) {
    struct Case {
        uint32_t codePoint;
        const char* bytes; // null: refused
        const char* message;
    };
    // utf8EncodeValid is stricter than utf8Encode: it refuses 0, the surrogates and everything
    // above 0x10FFFF. The message prints the number as a signed 32-bit value, so 0xFFFFFFFF
    // appears as -1.
    const Case cases[] = {
        {0x41, "A", nullptr},
        {0xE9, "\xC3\xA9", nullptr},
        {0xD7FF, "\xED\x9F\xBF", nullptr},
        {0x10FFFF, "\xF4\x8F\xBF\xBF", nullptr},
        {0, nullptr, "invalid code point 0"},
        {0xD800, nullptr, "invalid code point 55296"},
        {0xDFFF, nullptr, "invalid code point 57343"},
        {0x110000, nullptr, "invalid code point 1114112"},
        {0xFFFFFFFF, nullptr, "invalid code point -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePoint);
        char buffer[8] = {};
        try {
            char* end = TextRuntime::utf8EncodeValid(buffer, c.codePoint);
            // A refused row has null bytes. The assertion leaves the test if the call returned for
            // such a row, before the null pointer could be compared with a string.
            ASSERT_NE(c.bytes, nullptr);
            EXPECT_EQ(string(buffer, end), c.bytes);
        } catch (const RuntimeException& e) {
            ASSERT_EQ(c.bytes, nullptr);
            EXPECT_EQ(e.sqlState(), "42601");
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCompareTest, DecodeUnusualBytes) {
    struct Case {
        const char* name;
        string text;
        uint32_t codePoint;
        /// The bytes consumed
        uint32_t step;
    };
    // Malformed input does not raise. A stray continuation byte and the leads 0xFE and 0xFF decode
    // to 0, and a character cut off by the end decodes to '?' with the end as the new position.
    // Bytes behind a lead are masked without a check: \xC3 and z (0x7A) give (3 << 6) | 0x3A =
    // 250, and the z is consumed.
    const Case cases[] = {
        {"continuation byte", "\x80z", 0, 1},
        {"0xFE spans seven", "\xFE\x80\x80\x80\x80\x80\x80z", 0, 7},
        {"0xFF spans seven", "\xFF\x80\x80\x80\x80\x80\x80", 0, 7},
        {"cut off by the end", "\xE2\x82", '?', 2},
        {"lead byte at the end", "\xC3", '?', 1},
        {"following bytes not examined", "\xC3z", (3u << 6) | ('z' & 0x3F), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t codePoint = 12345;
        EXPECT_EQ(TextRuntime::utf8Decode(c.text.data(), c.text.data() + c.text.size(), codePoint), c.text.data() + c.step);
        EXPECT_EQ(codePoint, c.codePoint);
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCompareTest, CompareWithUnderscore) {
    struct Case {
        string text;
        string pattern;
        bool matches;
    };
    // An underscore stands for one whole character, not one byte: the three bytes of \xE2\x82\xAC
    // match one underscore and not three. The pattern must cover the whole text, so "abcd" does
    // not match "a_c". A cut-off character matches no underscore, although utf8CharacterCount
    // counts it as one.
    const Case cases[] = {
        {"n\xC3\xB1", "n_", true},
        {"n", "n_", false},
        {"", "", true},
        {"a", "", false},
        {"", "_", false},
        {"abc", "a_c", true},
        {"abc", "a_d", false},
        {"abcd", "a_c", false},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80x", "__x", true},
        {"\xE2\x82\xAC", "___", false},
        {"a_c", "a_c", true},
        {textOf(20), "a__d" + textOf(20).substr(4), true},
        {"ab\xE2", "ab_", false},
    };
    for (const Case& c : cases) {
        for (unsigned storageClass : {RuntimeString::Persistent, RuntimeString::Temporary}) {
            SCOPED_TRACE(hexOf(c.text) + " like " + c.pattern + ", class " + to_string(storageClass));
            EXPECT_EQ(TextRuntime::compareEqWithUnderscore(make(c.text, storageClass), make(c.pattern, storageClass)), c.matches);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCompareTest, Lengths) {
    struct Case {
        string text;
        uint32_t characters;
    };
    // The last text has 95 + 4 + 2 = 101 bytes, but 95 + 1 + 1 = 97 characters, and so 808 bits.
    // It is long and ends in multi-byte characters, so a byte count passed off as a character
    // count would show.
    const Case cases[] = {{"", 0}, {"abcd", 4}, {"\xC3\xBC\xC3\xBC\xE2\x82\xAC", 3}, {textOf(13), 13}, {textOf(95) + "\xF0\x9F\x98\x80\xC3\xBC", 97}};
    for (const Case& c : cases) {
        for (unsigned storageClass : classes) {
            SCOPED_TRACE(hexOf(c.text) + ", class " + to_string(storageClass));
            EXPECT_EQ(TextRuntime::charLength(make(c.text, storageClass)), c.characters);
            EXPECT_EQ(TextRuntime::byteLength(make(c.text, storageClass)), c.text.size());
            EXPECT_EQ(TextRuntime::bitLength(make(c.text, storageClass)), static_cast<int32_t>(8 * c.text.size()));
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCompareTest, BitLengthLimit) {
    // bitLength reads only the length word, so the value may claim more bytes than there are
    char byte = 'x';
    // The value is put together from its two words, the length and the address of a single byte.
    // It must not go to a function that reads the text.
    auto persistentOf = [&](uint32_t length) { return RuntimeString{length, reinterpret_cast<uintptr_t>(&byte)}; };
    // 268435455 bytes are 2147483640 bits, the last multiple of 8 that an int32_t can hold; one
    // byte more gives 2147483648 and raises.
    EXPECT_EQ(TextRuntime::bitLength(persistentOf(268435455)), 2147483640);
    EXPECT_EQ(raised([&] { TextRuntime::bitLength(persistentOf(268435456)); }), make_pair(sqlstate::NumericValueOutOfRange, string("numeric overflow")));
    // Eight times 0xFFFFFFFF does not fit into 32 bits; a product cut to 32 bits would come out as
    // -8 instead of raising.
    EXPECT_EQ(raised([&] { TextRuntime::bitLength(persistentOf(0xFFFFFFFF)); }).first, sqlstate::NumericValueOutOfRange);
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCompareTest, BoundCheckAndTrap) {
    struct Case {
        const char* name;
        string text;
        uint32_t n;
        /// The bytes kept; all of them when the text fits
        uint32_t kept;
    };
    const string twoByte = "\xC3\xBC\xC3\xB6\xC3\xA4";
    const string longMixed = textOf(10) + "\xE2\x82\xAC" + textOf(10);
    // The limit n counts characters, while kept counts bytes. The mixed text has 10 + 3 + 10 = 23
    // bytes in 21 characters, so n = 11 keeps 13 bytes, n = 10 stops in front of the three-byte
    // character, and n = 21 keeps all.
    const Case cases[] = {
        {"2-byte characters cut to 2", twoByte, 2, 4},
        {"2-byte characters fit 5", twoByte, 5, 6},
        {"2-byte characters fit exactly", twoByte, 3, 6},
        {"more characters than bytes allowed", "abc", 3, 3},
        {"cut to nothing", "abc", 0, 0},
        {"long cut to inline", textOf(30), 12, 12},
        {"long cut to long", textOf(30), 20, 20},
        {"long cut behind a 3-byte character", longMixed, 11, 13},
        {"long cut before a 3-byte character", longMixed, 10, 10},
        {"long fits", longMixed, 21, 23},
        {"empty", "", 0, 0},
    };
    for (const Case& c : cases) {
        for (unsigned storageClass : classes) {
            SCOPED_TRACE(string(c.name) + ", class " + to_string(storageClass));
            bool cut = c.kept < c.text.size();
            RuntimeString value = make(c.text, storageClass);
            // The flag starts at 7 so that both outcomes, 0 and 1, show that boundCheck wrote it.
            uint8_t flag = 7;
            RuntimeString result = TextRuntime::boundCheck(value, c.n, &flag);
            EXPECT_EQ(flag, cut ? 1 : 0);
            EXPECT_EQ(result.view(), c.text.substr(0, c.kept));
            if (!cut) {
                // A text that fits comes back as the same two words, so the block of a temporary
                // passes to the result and is released once, through the result.
                EXPECT_TRUE(result.word0 == value.word0 && result.word1 == value.word1);
            } else if (!result.isInline()) {
                // A temporary is copied, any other class viewed in place
                EXPECT_EQ(result.storageClass(), storageClass);
                EXPECT_EQ(result.data() == value.data(), storageClass != RuntimeString::Temporary);
            }
            // A cut transient result is a view into the block of the original value, which the
            // fixture's destructor releases, so it must not be given back here.
            RuntimeString::releaseTemporary(result);
            // The flag pointer may be null when the caller needs just the text. The persistent
            // argument leaves no temporary to release.
            EXPECT_EQ(TextRuntime::boundCheck(make(c.text, RuntimeString::Persistent), c.n, nullptr).view(), c.text.substr(0, c.kept));

            // A new value is needed, because boundCheck has consumed the first one if it was a
            // temporary.
            RuntimeString trapped = make(c.text, storageClass);
            if (cut) {
                EXPECT_EQ(raised([&] { TextRuntime::boundTrap(trapped, c.n); }), make_pair(sqlstate::InvalidTextRepresentation, string("invalid text format: text longer than specified")));
            } else {
                RuntimeString kept = TextRuntime::boundTrap(trapped, c.n);
                EXPECT_TRUE(kept.word0 == trapped.word0 && kept.word1 == trapped.word1);
                RuntimeString::releaseTemporary(kept);
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCompareTest, ToAsciiRaises) {
    // The message names the encoding, so toAscii has to read its second argument before raising.
    RuntimeString encoding = make("LATIN1", RuntimeString::Persistent);
    EXPECT_EQ(raised([&] { TextRuntime::toAscii(make("abc", RuntimeString::Persistent), encoding); }), make_pair(sqlstate::FeatureNotSupported, string("encoding conversion from LATIN1 not supported")));
}
//---------------------------------------------------------------------------
TEST_F(TextRuntimeCompareTest, ConsumersReleaseTemporaries) {
    // Only the block allocated last is found again by the next request of its size,
    // so each argument is checked on its own, beside a persistent partner
    const uint32_t length = 100;
    struct Case {
        const char* name;
        /// Calls the function with the two values (the second may be unused)
        function<void(RuntimeString, RuntimeString)> call;
        bool usesSecond;
        // States whether a temporary argument is given back; a transient one must survive the call
        // in each row.
        bool releases;
    };
    // The boundCheck row cuts to 12 bytes so that the result is inline; a longer result would take
    // a pool block of its own after the argument and spoil the check. The raising functions must
    // release their arguments before the exception leaves them, as no caller would do it
    // afterwards.
    const Case cases[] = {
        {"compareEq", [](RuntimeString a, RuntimeString b) { TextRuntime::compareEq(a, b); }, true, true},
        {"compareEqNonOwning", [](RuntimeString a, RuntimeString b) { TextRuntime::compareEqNonOwning(a, b); }, true, false},
        {"compareEqWithUnderscore", [](RuntimeString a, RuntimeString b) { TextRuntime::compareEqWithUnderscore(a, b); }, true, true},
        {"compare", [](RuntimeString a, RuntimeString b) { TextRuntime::compare(a, b); }, true, true},
        {"hash", [](RuntimeString a, RuntimeString) { TextRuntime::hash(a, 1); }, false, true},
        {"charLength", [](RuntimeString a, RuntimeString) { TextRuntime::charLength(a); }, false, true},
        {"byteLength", [](RuntimeString a, RuntimeString) { TextRuntime::byteLength(a); }, false, true},
        {"bitLength", [](RuntimeString a, RuntimeString) { TextRuntime::bitLength(a); }, false, true},
        {"boundCheck, cut to inline", [](RuntimeString a, RuntimeString) { TextRuntime::boundCheck(a, 12, nullptr); }, false, true},
        {"boundTrap, raising", [](RuntimeString a, RuntimeString) { EXPECT_THROW(TextRuntime::boundTrap(a, 20), RuntimeException); }, false, true},
        {"toAscii", [](RuntimeString a, RuntimeString b) { EXPECT_THROW(TextRuntime::toAscii(a, b), RuntimeException); }, true, true},
    };
    for (const Case& c : cases) {
        for (unsigned storageClass : {RuntimeString::Transient, RuntimeString::Temporary}) {
            for (unsigned position = 0; position < (c.usesSecond ? 2u : 1u); ++position) {
                SCOPED_TRACE(string(c.name) + ", class " + to_string(storageClass) + ", argument " + to_string(position));
                RuntimeString partner = make(textOf(length), RuntimeString::Persistent);
                // The copy is made directly rather than with make, which would record a transient
                // value for a second release at the end. The persistent partner takes no pool
                // block, so the subject is the latest one.
                RuntimeString subject = RuntimeString::createCopy(textOf(length).data(), length, storageClass);
                if (position == 0) c.call(subject, partner);
                else c.call(partner, subject);
                // The check comes straight after the call, before another allocation can take the
                // place of the latest block.
                bool released = isReleased(subject.data(), length);
                EXPECT_EQ(released, c.releases && storageClass == RuntimeString::Temporary);
                // A block the function left alone is given back here, so that the next round
                // starts without it.
                if (!released) release(subject);
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST(TextRuntimeCompareDescriptors, RegisteredUnderTheirNames) {
    // The list holds one descriptor for each function that the consumer table above calls,
    // boundCheck and boundTrap included; a function added there needs its descriptor here as well.
    typetest::expectRegistered("TextRuntime", {
        &TextRuntime::Descriptors::compareEq,
        &TextRuntime::Descriptors::compareEqNonOwning,
        &TextRuntime::Descriptors::compareEqWithUnderscore,
        &TextRuntime::Descriptors::compare,
        &TextRuntime::Descriptors::hash,
        &TextRuntime::Descriptors::charLength,
        &TextRuntime::Descriptors::byteLength,
        &TextRuntime::Descriptors::bitLength,
        &TextRuntime::Descriptors::boundCheck,
        &TextRuntime::Descriptors::boundTrap,
        &TextRuntime::Descriptors::toAscii,
    });
    // It always raises, but is declared with a text result so that every backend can call it
    EXPECT_EQ(TextRuntime::Descriptors::toAscii.signature.front(), TextRuntime::Descriptors::toAscii.signature[1]);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
