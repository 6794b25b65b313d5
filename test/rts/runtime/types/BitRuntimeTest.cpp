/*
 * Checks how BitRuntime parses, prints, casts and compares bit strings, with expected results
 * written out as raw bytes. Two layouts run through the cases: bare bytes whose bit count comes
 * from the type or an argument, and a four-byte count followed by the bytes. In both, the first
 * digit of the text is the lowest bit of the first byte. The text tests share a fixture whose
 * helpers copy a pooled result into a std::string and collect what output sends to a recording
 * target. Failures are checked both through an error flag and, with a null flag pointer, as a
 * raised error.
 */
#include "rts/runtime/types/BitRuntime.hpp"
#include "rts/runtime/RuntimeErrorTestSupport.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace bitruntimetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
/// A persistent value over bytes that outlive it
RuntimeString bitValue(const string& bytes) {
    return RuntimeString::create(bytes.data(), static_cast<uint32_t>(bytes.size()), RuntimeString::Persistent);
}
//---------------------------------------------------------------------------
TEST(BitRuntimeTest, Compare) {
    struct Case {
        const char* name;
        string a, b;
        // With -1 as bit count, compare takes the count from the first four bytes of the value;
        // otherwise the value is bare bytes and the argument gives its length.
        int32_t aBits, bBits, expected;
    };
    // Builds the same layout as the counted function, which is declared only after this test, so a
    // change of layout has to be made in both places.
    auto counted = [](uint32_t count, string data) { return string(reinterpret_cast<const char*>(&count), 4) + data; };
    // The lowest bit is the first digit, so byte order by number does not apply: 0x02 is
    // "01000000" and sorts before 0x01, "10000000". The count 0x80000000 would be negative if read
    // as signed and sort before 1. A byte string with a zero inside needs an explicit length,
    // since conversion from a plain literal ends at the first zero.
    const Case cases[] = {
        {"equal", "\x0F", "\x0F", 8, 8, 0},
        {"fewer bits first", "\xFF", "\x00\x00", 8, 16, -1},
        {"lowest differing bit decides", "\x02", "\x01", 8, 8, -1},
        {"lowest differing bit set in a", "\x03", "\x02", 8, 8, 1},
        {"first differing byte decides", string("\x01\x00", 2), string("\x00\xFF", 2), 16, 16, 1},
        {"counts read from the values", counted(3, "\x07"), counted(5, "\x00"), -1, -1, -1},
        {"counts compared unsigned", counted(0x80000000u, ""), counted(1, "\x01"), -1, -1, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BitRuntime::compare(bitValue(c.a), bitValue(c.b), c.aBits, c.bBits), c.expected);
        // Swapping the operands along with their counts has to flip the sign exactly; equal values
        // stay at 0.
        EXPECT_EQ(BitRuntime::compare(bitValue(c.b), bitValue(c.a), c.bBits, c.aBits), -c.expected);
    }
}
//---------------------------------------------------------------------------
/// The tests of the text forms and casts run inside a transaction, whose pool holds results
struct BitRuntimeTextTest : typetest::TypeRuntimeTest {
    /// The bytes of a result, given back to the pool
    static string take(RuntimeString value) {
        // The bytes are copied before release, as the view refers to memory that the value owns.
        string result(value.view());
        release(value);
        return result;
    }
    /// The text written by output
    static string print(TypeWord type, const string& bytes) {
        typetest::RecordingTarget target;
        BitRuntime::output(&target, type, bitValue(bytes));
        string text;
        // The first call is the prepare entry, so pieces start at index 1, and substr(6) drops the
        // leading "write ".
        for (size_t index = 1; index < target.calls.size(); ++index) text += target.calls[index].substr(6);
        // The length announced up front has to equal the total over all pieces.
        EXPECT_EQ(target.calls.front(), "prepare " + to_string(text.size()));
        return text;
    }
};
//---------------------------------------------------------------------------
/// A bit varying layout: the count, then the bytes
string counted(uint32_t count, const string& data) {
    // The count is copied in the byte order of the host, so counted(4, "\x0F") is 04 00 00 00 0F
    // on a little-endian machine.
    return string(reinterpret_cast<const char*>(&count), 4) + data;
}
//---------------------------------------------------------------------------
TEST_F(BitRuntimeTextTest, InputLayoutsAndRoundTrips) {
    struct Case {
        TypeWord type;
        string text;
        string bytes;
        string printed;
    };
    TypeWord varying = typeword::make(SqlTypeId::BitVar);
    // "101" sets bits 0 and 2, giving 0x05, while "00000001" sets bit 7, giving 0x80. A ninth
    // digit opens a second byte at its bit 0. A hundred ones fill twelve bytes and leave four
    // bits, 0x0F, with the unused high bits zero. bit(n) stores no count; bit varying does, even
    // when empty.
    vector<Case> cases = {
        {typeword::make(SqlTypeId::Bit, 8), "10100000", "\x05", "10100000"},
        {typeword::make(SqlTypeId::Bit, 3), "101", "\x05", "101"},
        {typeword::make(SqlTypeId::BitVar, 4), "1111", counted(4, "\x0F"), "1111"},
        {typeword::make(SqlTypeId::BitVar, 4), "11", counted(2, "\x03"), "11"},
        {varying, "", counted(0, ""), ""},
        {varying, "1", counted(1, "\x01"), "1"},
        {varying, "00000001", counted(8, "\x80"), "00000001"},
        {varying, "000000001", counted(9, string("\x00\x01", 2)), "000000001"},
        {varying, string(100, '1'), counted(100, string(12, '\xFF') + "\x0F"), string(100, '1')},
        {typeword::make(SqlTypeId::Bit, 20), "1" + string(19, '0'), string("\x01\x00\x00", 3), "1" + string(19, '0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as true so that the check below proves that input clears the flag on success.
        bool error = true;
        string bytes = take(BitRuntime::input(persistent(c.text), c.type, &error));
        EXPECT_FALSE(error);
        EXPECT_EQ(bytes, c.bytes);
        string text = print(c.type, bytes);
        EXPECT_EQ(text, c.printed);
        // Parsing the printed text again must give identical bytes, this time with no error flag
        // passed.
        EXPECT_EQ(take(BitRuntime::input(persistent(text), c.type, nullptr)), bytes);
    }
}
//---------------------------------------------------------------------------
TEST_F(BitRuntimeTextTest, InputLengthMustFitTheType) {
    // bit(n) takes exactly n digits and bit varying(m) at most m; neither pads nor cuts
    struct Case {
        TypeWord type;
        string text;
        const char* state;
        const char* message;
    };
    vector<Case> cases = {
        {typeword::make(SqlTypeId::Bit, 4), "101", "22026", "bit string length 3 does not match type bit(4)"},
        {typeword::make(SqlTypeId::Bit, 4), "10101", "22026", "bit string length 5 does not match type bit(4)"},
        {typeword::make(SqlTypeId::Bit, 1), "", "22026", "bit string length 0 does not match type bit(1)"},
        {typeword::make(SqlTypeId::Bit, 20), "1", "22026", "bit string length 1 does not match type bit(20)"},
        {typeword::make(SqlTypeId::BitVar, 4), "1111111111", "22001", "bit string too long for type bit varying(4)"},
        {typeword::make(SqlTypeId::BitVar, 3), "1010", "22001", "bit string too long for type bit varying(3)"},
        // An invalid digit is reported before the length
        {typeword::make(SqlTypeId::Bit, 4), "10a", "22P02", "not a valid binary digit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool error = false;
        // With a flag passed, a failure sets it and yields an empty value instead of raising an
        // error.
        EXPECT_EQ(BitRuntime::input(persistent(c.text), c.type, &error).length(), 0u);
        EXPECT_TRUE(error);
        test::expectRuntimeError([&] { BitRuntime::input(persistent(c.text), c.type, nullptr); }, c.state, c.message);
    }
    // Without a maximum bit varying takes any length
    EXPECT_EQ(print(typeword::make(SqlTypeId::BitVar), take(BitRuntime::input(persistent("10101"), typeword::make(SqlTypeId::BitVar), nullptr))), "10101");
}
//---------------------------------------------------------------------------
TEST_F(BitRuntimeTextTest, InvalidDigits) {
    // None of these texts has four digits, yet the digit error is expected for bit(4) and not the
    // length mismatch. The last one has its bad character beyond the limit of four, so the whole
    // text has to be scanned before the length is judged. Leading blanks are not skipped.
    for (const char* text : {"10a", "2", " 1", "1111111111x"}) {
        SCOPED_TRACE(text);
        bool error = false;
        EXPECT_EQ(BitRuntime::input(persistent(text), typeword::make(SqlTypeId::BitVar, 4), &error).length(), 0u);
        EXPECT_TRUE(error);
        test::expectRuntimeError([&] { BitRuntime::input(persistent(text), typeword::make(SqlTypeId::Bit, 4), nullptr); }, "22P02", "not a valid binary digit");
    }
    // Twenty valid digits come before the invalid character, so the failure occurs only at the end
    // of the text.
    typetest::expectInputReleasesText(transaction, &BitRuntime::input, "10101010101010101010x", false);
    typetest::expectInputReleasesText(transaction, &BitRuntime::input, "10101010101010101010x", true);
}
//---------------------------------------------------------------------------
TEST_F(BitRuntimeTextTest, OutputPieces) {
    typetest::RecordingTarget target;
    // A hundred bits take thirteen bytes and print as one piece of 64 digits and one of 36.
    BitRuntime::output(&target, typeword::make(SqlTypeId::BitVar), bitValue(counted(100, string(13, '\0'))));
    // An assertion that ends the test, because the lines below index into the calls.
    ASSERT_EQ(target.calls.size(), 3u);
    EXPECT_EQ(target.calls[0], "prepare 100");
    EXPECT_EQ(target.calls[1].size(), 6u + 64);
    EXPECT_EQ(target.calls[2].size(), 6u + 36);
    typetest::RecordingTarget empty;
    BitRuntime::output(&empty, typeword::make(SqlTypeId::BitVar), bitValue(counted(0, "")));
    // An empty bit string still produces one write, with no text after the prefix.
    EXPECT_EQ(empty.calls, (vector<string>{"prepare 0", "write "}));
    // An array element's count is in the value even for bit(n)
    EXPECT_EQ(print(typeword::arrayOf(typeword::make(SqlTypeId::Bit, 8)), counted(2, "\x01")), "10");
}
//---------------------------------------------------------------------------
TEST_F(BitRuntimeTextTest, CastsAndLengths) {
    using F = BitRuntime::CastFlags;
    // 0x0D holds the digits "1011". Cutting to two bits keeps the first digits, "10", which is
    // 0x01; widening to six appends zero digits and leaves the byte unchanged.
    EXPECT_EQ(take(BitRuntime::cast(bitValue("\x0D"), 4, 2, 0)), "\x01");
    EXPECT_EQ(take(BitRuntime::cast(bitValue("\x0D"), 4, 6, 0)), "\x0D");
    // With SourceCounted the length comes from the value and the source argument is 0. A target
    // length of 0 with TargetVarying sets no maximum.
    EXPECT_EQ(take(BitRuntime::cast(bitValue(counted(4, "\x0D")), 0, 0, F::SourceCounted | F::TargetVarying)), counted(4, "\x0D"));
    EXPECT_EQ(take(BitRuntime::cast(bitValue(counted(12, "\xFF\x0F")), 0, 3, F::SourceCounted | F::TargetVarying)), counted(3, "\x07"));
    // A fixed target drops the count and is filled with zero bytes up to the three that 20 bits
    // need.
    EXPECT_EQ(take(BitRuntime::cast(bitValue(counted(4, "\x0D")), 0, 20, F::SourceCounted)), string("\x0D\x00\x00", 3));
    bool noMatch = false;
    // Unlike cast, castForEq neither pads nor cuts: four bits cannot equal a bit(5) value, so it
    // reports no match and returns an empty value.
    EXPECT_EQ(BitRuntime::castForEq(bitValue("\x0D"), &noMatch, 4, 5, 0).length(), 0u);
    EXPECT_TRUE(noMatch);
    // Four bits fit a varying target of at most eight and keep their own length. The flag is still
    // true from the call before, so this also proves that it is reset.
    EXPECT_EQ(take(BitRuntime::castForEq(bitValue("\x0D"), &noMatch, 4, 8, F::TargetVarying)), counted(4, "\x0D"));
    EXPECT_FALSE(noMatch);
    // Nine bits exceed the maximum of eight, even though cast would cut them.
    BitRuntime::castForEq(bitValue(counted(9, "\xFF\x01")), &noMatch, 0, 8, F::SourceCounted | F::TargetVarying);
    EXPECT_TRUE(noMatch);
    EXPECT_EQ(take(BitRuntime::castForEq(bitValue(counted(4, "\x0D")), &noMatch, 0, 4, F::SourceCounted)), "\x0D");
    EXPECT_FALSE(noMatch);
    EXPECT_EQ(BitRuntime::bitLengthVar(bitValue(counted(77, string(10, '\0')))), 77u);
}
//---------------------------------------------------------------------------
TEST_F(BitRuntimeTextTest, ComparePrefixAgainstAKey) {
    uint8_t key[16] = {};
    string keyBytes = counted(12, "\x05\x01");
    // Fills the first six bytes, four of count and two of data; the rest of the key stays zero.
    memcpy(key, keyBytes.data(), keyBytes.size());
    EXPECT_EQ(BitRuntime::compareBitPrefix(bitValue(counted(12, "\x05\x01")), key, 0xFFFFFFFFu), 0);
    // The data bytes are equal here, so the smaller count, 11 against 12, decides. In the next
    // check the counts agree and bit 0, set only in the key, decides.
    EXPECT_EQ(BitRuntime::compareBitPrefix(bitValue(counted(11, "\x05\x01")), key, 0xFFFFFFFFu), -1);
    EXPECT_EQ(BitRuntime::compareBitPrefix(bitValue(counted(12, "\x04\x01")), key, 0xFFFFFFFFu), -1);
    uint8_t fixedKey[16] = {0x02};
    // The key is bare bytes here and the last argument gives the bit count. Bit 0 is set only in
    // the value, so it sorts after the key although 0x01 is the smaller number.
    EXPECT_EQ(BitRuntime::compareBitPrefix(bitValue("\x01"), fixedKey, 8), 1);
    EXPECT_EQ(BitRuntime::compareBitPrefix(bitValue(string(20, '\0')), fixedKey, 160), -1);
    // Only the 16 bytes the key holds take part
    uint8_t zeroKey[16] = {};
    // 136 bits are 17 bytes and the only set bit lies in the last one, so a result of 0 means
    // equal within the prefix, not equal as a whole.
    EXPECT_EQ(BitRuntime::compareBitPrefix(bitValue(string(16, '\0') + "\x01"), zeroKey, 136), 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
