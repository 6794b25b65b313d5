/*
 * Checks how a Value stores one SQL value and how it converts between that form and text. Makers
 * fill the payload bytes or the text field and accessors read them back; the round-trip tests send
 * text through fromText, compare the result field by field, print it with toText and read the
 * print once more. Tables of cases drive most tests, with SCOPED_TRACE naming the row that failed.
 * Failing conversions run inside raised, which turns the exception into a pair of strings to
 * compare. The type words are shared constants, while byteaOutput is process-wide state that one
 * test switches and sets back.
 */
#include "rts/runtime/Value.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace valuetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord boolType = typeword::make(SqlTypeId::Bool);
constexpr TypeWord smallIntType = typeword::make(SqlTypeId::SmallInt);
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
// The fourth argument marks the type as nullable. The storage stays that of a plain integer: the
// text 7 is still stored as a 32-bit 7.
constexpr TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
constexpr TypeWord bigIntType = typeword::make(SqlTypeId::BigInt);
// Ten digits, two of them after the point. The stored integer is scaled by 100, so -1.5 is held as
// -150 and prints as -1.50.
constexpr TypeWord numericType = typeword::make(SqlTypeId::Numeric, 10, 2);
// Thirty-eight digits do not fit 64 bits, so these values take the whole 16-byte payload as an
// int128, scaled by 1000.
constexpr TypeWord bigNumericType = typeword::make(SqlTypeId::BigNumeric, 38, 3);
constexpr TypeWord doubleType = typeword::make(SqlTypeId::Double);
constexpr TypeWord textType = typeword::make(SqlTypeId::Text);
constexpr TypeWord timeType = typeword::make(SqlTypeId::Time);
constexpr TypeWord timestampType = typeword::make(SqlTypeId::Timestamp);
constexpr TypeWord jsonType = typeword::make(SqlTypeId::JSON);
// The length counts characters and not bytes: a five-letter word with one two-byte letter takes
// six bytes and is still accepted, while six ASCII letters raise an error.
constexpr TypeWord varchar5 = typeword::make(SqlTypeId::Text, 5);
// This is also the type of a default-constructed Value, see DefaultIsEmptyUnknown.
constexpr TypeWord unknownType = typeword::make(SqlTypeId::Unknown);
constexpr TypeWord voidType = typeword::make(SqlTypeId::Void);
constexpr TypeWord dateType = typeword::make(SqlTypeId::Date);
// Stored as the code point of its character in an int32, so a letter of two UTF-8 bytes is the
// single number 0xE9. A blank is stored as 0.
constexpr TypeWord char1Type = typeword::make(SqlTypeId::Char1);
// Trailing blanks are not stored. Both "ab" and "ab   " are held as "ab", and toText pads back to
// five characters.
constexpr TypeWord char5 = typeword::make(SqlTypeId::Char, 5);
constexpr TypeWord byteaType = typeword::make(SqlTypeId::ByteArray);
// Without a length the value carries its own bit count: four bytes, low byte first, then the bits.
// The 13 bits 1011001110001 give the count 0x0d; the first eight bits, lowest bit first, are
// 1+4+8+64+128 = 0xcd, and the last five are 1+16 = 0x11.
constexpr TypeWord varbitType = typeword::make(SqlTypeId::BitVar);
//---------------------------------------------------------------------------
/// Runs f and returns the SQLSTATE and message it raised; "none" when it returns
template <typename F>
pair<string, string> raised(F f) {
    // Only RuntimeException is turned into a result. An exception of another type leaves the
    // helper and fails the test that called it.
    try {
        f();
    } catch (const RuntimeException& e) {
        // The pair owns its strings, so they outlast the exception object.
        return {e.sqlState(), e.what()};
    }
    // A SQLSTATE has five characters, so this word cannot be mistaken for one, and a case that
    // expects an error fails when the call returns.
    return {"none", ""};
}
//---------------------------------------------------------------------------
/// Are the fields of two values the same, payload bytes included?
void expectSameValue(const Value& actual, const Value& expected) {
    // Comparing all bytes also covers those the type does not use, so a maker that left them unset
    // would be noticed. It is stricter than comparing numbers: 0.0 and -0.0 differ here.
    EXPECT_EQ(memcmp(actual.payload, expected.payload, sizeof(actual.payload)), 0);
    EXPECT_EQ(actual.text, expected.text);
    // The whole type word has to match, including length, precision and scale, not just the type
    // id.
    EXPECT_EQ(actual.type, expected.type);
    EXPECT_EQ(actual.isNull, expected.isNull);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ValueTest, FieldLayout) {
    Value value;
    // Measured on a live object through char pointers, so that the subtraction counts bytes.
    auto offset = [&](const void* field) { return static_cast<const char*>(field) - reinterpret_cast<const char*>(&value); };
    EXPECT_EQ(offset(value.payload), 0);
    // The text follows directly on the 16 payload bytes and has 32 bytes up to the type word at
    // 48. Moving a field or changing its size breaks these numbers.
    EXPECT_EQ(offset(&value.text), 16);
    EXPECT_EQ(offset(&value.type), 48);
    // The type word is 64 bits wide, so it fills bytes 48 to 55 and the null flag comes right
    // behind it.
    EXPECT_EQ(offset(&value.isNull), 56);
}
//---------------------------------------------------------------------------
TEST(ValueTest, DefaultIsEmptyUnknown) {
    Value value;
    // The type argument is the bare word 0. As the next check expects unknownType for the same
    // field, the word of the unknown type has to be 0.
    expectSameValue(value, Value::makePayload(0, 0, 0));
    EXPECT_EQ(value.type, unknownType);
    EXPECT_EQ(value.isNull, 0);
    // The value is not null, so it prints as an empty text and not as NULL.
    EXPECT_EQ(value.toText(), "");
}
//---------------------------------------------------------------------------
TEST(ValueTest, MakersStoreByPhysicalClass) {
    struct Case {
        const char* name;
        Value value;
        // Payload bytes 0-15, low word first
        uint64_t low;
        // Bytes 8 to 15. They are nonzero just for the 128-bit number and the raw payload.
        uint64_t high;
    };
    // Narrow integers are not sign-extended beyond their own width: -2 as a smallint fills two
    // bytes and gives the low word 0xFFFE. The 128-bit -5 does reach the high word, which becomes
    // all ones.
    vector<Case> cases = {
        {"bool", Value::makeBool(boolType, true), 1, 0},
        {"smallint -2 keeps bytes 2-15 zero", Value::makeInt16(smallIntType, -2), 0xFFFE, 0},
        {"integer -1 keeps bytes 4-15 zero", Value::makeInt32(integerType, -1), 0xFFFFFFFF, 0},
        {"date bits", Value::makeInt32(dateType, 2451545), 2451545, 0},
        {"bigint", Value::makeInt64(bigIntType, -3), uint64_t(-3), 0},
        {"bignumeric, low word first", Value::makeInt128(bigNumericType, -int128(5)), uint64_t(-5), ~uint64_t(0)},
        {"double", Value::makeDouble(doubleType, 1.5), 0x3FF8000000000000, 0},
        {"raw", Value::makePayload(integerType, 7, 9), 7, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t words[2];
        // Reading the bytes as two 64-bit words gives the expected numbers on a little-endian
        // machine, where the lowest byte comes first.
        memcpy(words, c.value.payload, sizeof(words));
        EXPECT_EQ(words[0], c.low);
        EXPECT_EQ(words[1], c.high);
        // Values held in the payload leave the text field empty, just as the text value below
        // leaves the payload zero.
        EXPECT_TRUE(c.value.text.empty());
        EXPECT_EQ(c.value.isNull, 0);
    }
    Value text = Value::makeText(textType, "abc");
    EXPECT_EQ(text.text, "abc");
    EXPECT_EQ(text.payloadWord(), 0u);
}
//---------------------------------------------------------------------------
TEST(ValueTest, AccessorsReadWhatMakersStore) {
    EXPECT_TRUE(Value::makeBool(boolType, true).getBool());
    EXPECT_FALSE(Value::makeBool(boolType, false).getBool());
    // The lowest value of each width shows that the sign survives the zeroed bytes above it.
    EXPECT_EQ(Value::makeInt16(smallIntType, -32768).getInt16(), -32768);
    EXPECT_EQ(Value::makeInt32(integerType, numeric_limits<int32_t>::min()).getInt32(), numeric_limits<int32_t>::min());
    EXPECT_EQ(Value::makeInt64(bigIntType, numeric_limits<int64_t>::min()).getInt64(), numeric_limits<int64_t>::min());
    // This number needs both payload words: the low one holds 12345 and the high one 2^36, so
    // swapped or dropped words would show.
    int128 big = (int128(1) << 100) + 12345;
    EXPECT_TRUE(Value::makeInt128(bigNumericType, big).getInt128() == big);
    // A quarter is exact in binary, so plain equality is enough.
    EXPECT_EQ(Value::makeDouble(doubleType, -0.25).getDouble(), -0.25);
}
//---------------------------------------------------------------------------
TEST(ValueTest, TextRoundTrips) {
    // One row checks three things: what input is stored as, what the stored value prints as, and
    // that the print is stable when it is read again.
    struct Case {
        const char* name;
        TypeWord type;
        string input;
        // The stored value that the text reads as
        Value expected;
        // The text the value prints as
        string output;
    };
    // The text ends in a two-byte character, so a size counted in characters would cut it.
    string longText = "a text of more than twelve bytes, with UTF-8: \xC3\xA9";
    // The time 12:34:56.5 is stored as microseconds since midnight: 45296 seconds give
    // 45296500000. A timestamp is the day number times 86400000000 plus the microseconds of the
    // day, with 2000-01-01 as day 2451545. The bignumeric is put together from pieces because no
    // integer literal is that wide: the first 18 digits, times 10^9 plus the next nine, times 1000
    // plus the decimals 125. Unknown and void drop their input and print nothing, and an empty
    // JSON text is accepted.
    vector<Case> cases = {
        {"bool true", boolType, "yes", Value::makeBool(boolType, true), "t"},
        {"bool false", boolType, " OFF ", Value::makeBool(boolType, false), "f"},
        {"smallint negative", smallIntType, "-32768", Value::makeInt16(smallIntType, -32768), "-32768"},
        {"integer 12", integerType, "12", Value::makeInt32(integerType, 12), "12"},
        {"integer negative", integerType, "-2147483648", Value::makeInt32(integerType, numeric_limits<int32_t>::min()), "-2147483648"},
        {"nullable integer", nullableInteger, "7", Value::makeInt32(nullableInteger, 7), "7"},
        {"bigint", bigIntType, "-9223372036854775808", Value::makeInt64(bigIntType, numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {"numeric fills the scale", numericType, "-1.5", Value::makeInt64(numericType, -150), "-1.50"},
        {"numeric integer", numericType, "42", Value::makeInt64(numericType, 4200), "42.00"},
        {"bignumeric", bigNumericType, "-123456789012345678901234567.125", Value::makeInt128(bigNumericType, -(int128(123456789012345678LL) * 1000000000 + 901234567) * 1000 - 125), "-123456789012345678901234567.125"},
        {"double", doubleType, "2.5", Value::makeDouble(doubleType, 2.5), "2.5"},
        {"double NaN", doubleType, "NaN", Value::makeDouble(doubleType, numeric_limits<double>::quiet_NaN()), "NaN"},
        {"double infinity", doubleType, "Infinity", Value::makeDouble(doubleType, numeric_limits<double>::infinity()), "Infinity"},
        {"double minus infinity", doubleType, "-Infinity", Value::makeDouble(doubleType, -numeric_limits<double>::infinity()), "-Infinity"},
        {"text 12", textType, "12", Value::makeText(textType, "12"), "12"},
        {"empty text", textType, "", Value::makeText(textType, ""), ""},
        {"long text", textType, longText, Value::makeText(textType, longText), longText},
        {"the word NULL is a text", textType, "NULL", Value::makeText(textType, "NULL"), "NULL"},
        {"varchar within its length", varchar5, "h\xC3\xA9llo", Value::makeText(varchar5, "h\xC3\xA9llo"), "h\xC3\xA9llo"},
        {"char pads to its length", char5, "ab   ", Value::makeText(char5, "ab"), "ab   "},
        {"char1 of two bytes", char1Type, "\xC3\xA9", Value::makeInt32(char1Type, 0xE9), "\xC3\xA9"},
        {"char1 blank", char1Type, " ", Value::makeInt32(char1Type, 0), " "},
        {"date", dateType, "2000-01-01", Value::makeInt32(dateType, 2451545), "2000-01-01"},
        {"date BC", dateType, "0044-03-15 BC", Value::makeInt32(dateType, 1705428), "0044-03-15 BC"},
        {"time", timeType, "12:34:56.5", Value::makeInt64(timeType, (12 * 3600 + 34 * 60 + 56) * 1000000ll + 500000), "12:34:56.5"},
        {"timestamp", timestampType, "2000-01-01 12:00:00", Value::makeInt64(timestampType, 2451545ll * 86400000000 + 12 * 3600000000ll), "2000-01-01 12:00:00"},
        {"json keeps its text", jsonType, " {\"a\": [1, 2.5e3, null]} ", Value::makeText(jsonType, " {\"a\": [1, 2.5e3, null]} "), " {\"a\": [1, 2.5e3, null]} "},
        {"json duplicate keys stay", jsonType, "{\"k\":1,\"k\":2}", Value::makeText(jsonType, "{\"k\":1,\"k\":2}"), "{\"k\":1,\"k\":2}"},
        {"json string with escapes", jsonType, "\"\\u00e9\\n\"", Value::makeText(jsonType, "\"\\u00e9\\n\""), "\"\\u00e9\\n\""},
        {"json empty text", jsonType, "", Value::makeText(jsonType, ""), ""},
        {"unknown", unknownType, "anything", Value::makePayload(unknownType, 0), ""},
        {"void", voidType, "anything", Value::makePayload(voidType, 0), ""},
        // bytea: hex and escape forms read, hex written; bytes are stored as they are
        {"bytea empty", byteaType, "", Value::makeText(byteaType, ""), "\\x"},
        {"bytea empty hex", byteaType, "\\x", Value::makeText(byteaType, ""), "\\x"},
        {"bytea hex of either case", byteaType, "\\xDEADbeef", Value::makeText(byteaType, "\xDE\xAD\xBE\xEF"), "\\xdeadbeef"},
        {"bytea escapes", byteaType, "abc\\000\\\\'", Value::makeText(byteaType, string("abc\0\\'", 6)), "\\x616263005c27"},
        {"bytea octal escapes", byteaType, "\\101\\377", Value::makeText(byteaType, "A\xFF"), "\\x41ff"},
        {"bytea long", byteaType, "\\x000102030405060708090a0b0c0d0e0f10", Value::makeText(byteaType, string("\0\1\2\3\4\5\6\7\10\11\12\13\14\15\16\17\20", 17)), "\\x000102030405060708090a0b0c0d0e0f10"},
        // bit strings: bit i is bit i % 8 of byte i / 8; bit varying stores its count first
        {"bit(1)", typeword::make(SqlTypeId::Bit, 1), "1", Value::makeText(typeword::make(SqlTypeId::Bit, 1), "\x01"), "1"},
        {"bit(3)", typeword::make(SqlTypeId::Bit, 3), "101", Value::makeText(typeword::make(SqlTypeId::Bit, 3), "\x05"), "101"},
        {"bit(8)", typeword::make(SqlTypeId::Bit, 8), "10100001", Value::makeText(typeword::make(SqlTypeId::Bit, 8), "\x85"), "10100001"},
        {"bit(100)", typeword::make(SqlTypeId::Bit, 100), string(96, '0') + "1001", Value::makeText(typeword::make(SqlTypeId::Bit, 100), string(12, '\0') + "\x09"), string(96, '0') + "1001"},
        {"varbit empty", varbitType, "", Value::makeText(varbitType, string(4, '\0')), ""},
        {"varbit of 13 bits", varbitType, "1011001110001", Value::makeText(varbitType, string("\x0d\0\0\0\xcd\x11", 6)), "1011001110001"},
        {"varbit(20) shorter", typeword::make(SqlTypeId::BitVar, 20), "01", Value::makeText(typeword::make(SqlTypeId::BitVar, 20), string("\x02\0\0\0\x02", 5)), "01"},
        {"varbit of 130 bits", varbitType, string(64, '1') + string(65, '0') + "1", Value::makeText(varbitType, string("\x82\0\0\0", 4) + string(8, '\xff') + string(8, '\0') + "\x02"), string(64, '1') + string(65, '0') + "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pointer and size are passed separately, so the size decides where the input ends.
        Value value = Value::fromText(c.input.data(), c.input.size(), c.type);
        // A NaN has many bit patterns, so the payload bytes are not compared for it. The type is
        // tested first because getDouble reads the payload as a double whatever it holds.
        if (c.type == doubleType && std::isnan(c.expected.getDouble()))
            EXPECT_TRUE(std::isnan(value.getDouble()));
        else
            expectSameValue(value, c.expected);
        string text = value.toText();
        EXPECT_EQ(text, c.output);
        // The print has to be valid input for the same type and print the same again. For " OFF "
        // the chain is false, "f", false, "f".
        Value again = Value::fromText(text.data(), text.size(), c.type);
        EXPECT_EQ(again.toText(), c.output);
        // Printing the value built by the maker checks toText without relying on what fromText
        // stored.
        EXPECT_EQ(c.expected.toText(), c.output);
    }
}
//---------------------------------------------------------------------------
TEST(ValueTest, ArrayTextRoundTrips) {
    // No transaction: the conversions build array values without the string pool
    struct Case {
        // The element type alone; the loop wraps it with arrayOf.
        TypeWord element;
        string input;
        // The text the value prints as
        string output;
    };
    // The blanks matter: the input gives this element without quotes and the output has to add
    // them.
    string longElement = "more than twelve bytes \xE2\x82\xAC";
    // Output puts quotes around an element that is empty, holds white space, a comma, a brace, a
    // quote or a backslash, or spells NULL in upper or lower case; NULLs stays bare. Blanks around
    // an unquoted element are dropped, those inside quotes are kept. Elements print as their own
    // type does, so "ab" as char(5) is padded first and then needs quotes. The prefix [0:1][-1:0]
    // gives the bounds of two dimensions with two elements each, and it is printed again.
    vector<Case> cases = {
        {integerType, " { 1 , -2 ,NULL } ", "{1,-2,NULL}"},
        {integerType, "[0:1][-1:0]={{1,2},{3,4}}", "[0:1][-1:0]={{1,2},{3,4}}"},
        {integerType, "{{{1},{2}},{{3},{4}}}", "{{{1},{2}},{{3},{4}}}"},
        {integerType, "{}", "{}"},
        {smallIntType, "{-32768,32767}", "{-32768,32767}"},
        {bigIntType, "{-9223372036854775808}", "{-9223372036854775808}"},
        {boolType, "{yes,OFF,NULL}", "{t,f,NULL}"},
        {numericType, "{1.5,-2}", "{1.50,-2.00}"},
        {bigNumericType, "{-123456789012345678901234567.125}", "{-123456789012345678901234567.125}"},
        {doubleType, "{2.5,NaN,-Infinity,-0}", "{2.5,NaN,-Infinity,-0}"},
        {dateType, "{2000-01-01,\"0044-03-15 BC\"}", "{2000-01-01,\"0044-03-15 BC\"}"},
        {timeType, "{12:34:56.5}", "{12:34:56.5}"},
        {timestampType, "{\"2000-01-01 12:00:00\"}", "{\"2000-01-01 12:00:00\"}"},
        {char1Type, "{a,\" \",\xC3\xA9}", "{a,\" \",\xC3\xA9}"},
        {char5, "{ab,\"abcde\"}", "{\"ab   \",abcde}"},
        {varchar5, "{h\xC3\xA9llo}", "{h\xC3\xA9llo}"},
        {textType, R"({"say \"hi\"","back\\slash",\,,a\\b})", R"({"say \"hi\"","back\\slash",",","a\\b"})"},
        {textType, R"({"",NULL,"NULL","null",NULLs, "  padded  " , two words })", R"({"",NULL,"NULL","null",NULLs,"  padded  ","two words"})"},
        {textType, "{{a,\"{b}\"},{\"c,d\",\"}\"}}", "{{a,\"{b}\"},{\"c,d\",\"}\"}}"},
        {textType, "{\xE6\x97\xA5\xE6\x9C\xAC,\"\xC3\xA9 \xC3\xA9\"," + longElement + "}", "{\xE6\x97\xA5\xE6\x9C\xAC,\"\xC3\xA9 \xC3\xA9\",\"" + longElement + "\"}"},
        {textType, "{\"tab\there\",\"line\nbreak\"}", "{\"tab\there\",\"line\nbreak\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TypeWord type = typeword::arrayOf(c.element);
        Value value = Value::fromText(c.input.data(), c.input.size(), type);
        EXPECT_EQ(value.type, type);
        string text = value.toText();
        EXPECT_EQ(text, c.output);
        Value again = Value::fromText(text.data(), text.size(), type);
        // Reading the normalized print must give the same stored text, not only the same output.
        // Spacing and needless escapes of the first input therefore leave no trace in the value.
        EXPECT_EQ(again.text, value.text);
        EXPECT_EQ(again.toText(), text);
    }
    // Elements keep their types' checks; syntax errors are 22P02
    EXPECT_EQ(raised([&] { Value::fromText("{abcdef}", 8, typeword::arrayOf(varchar5)); }).first, "22P02");
    // The size is counted by hand and has to match the literal: five characters here, seven in the
    // next line.
    EXPECT_EQ(raised([&] { Value::fromText("{1,x}", 5, typeword::arrayOf(integerType)); }).first, "22P02");
    // A number and a nested array side by side at one level are an error, as the dimensions would
    // not be regular.
    EXPECT_EQ(raised([&] { Value::fromText("{1,{2}}", 7, typeword::arrayOf(integerType)); }).first, "22P02");
    // A null array prints as the bare word, unlike an empty array, which prints as {}.
    EXPECT_EQ(Value::makeNull(typeword::arrayOf(integerType)).toText(), "NULL");
}
//---------------------------------------------------------------------------
TEST(ValueTest, ByteArrayPrintsInTheEscapeFormWhenSet) {
    // Printable ASCII, tab, line feed and carriage return as they are, a
    // backslash doubled, every other byte as three octal digits
    struct Case {
        string bytes;
        string escaped;
    };
    // The last row passes its length of 8 because a string built from the bare literal would end
    // at the zero byte after "a". Byte 0x7f is 127, octal 177, and 0xff is 255, octal 377; the
    // blank and the tilde are printable and stay.
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {string("a\0\\\n\x7f\xff ~", 8), "a\\000\\\\\n\\177\\377 ~"},
    };
    // The value 1 selects the escape form. toText takes no argument for it, so the setting acts on
    // every bytea print until it is changed.
    byteaOutput.store(1);
    for (auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        Value value = Value::makeText(byteaType, c.bytes);
        string text = value.toText();
        EXPECT_EQ(text, c.escaped);
        // The escape form reads back as the same bytes
        EXPECT_EQ(Value::fromText(text.data(), text.size(), byteaType).text, c.bytes);
    }
    // TextRoundTrips expects the hex form in the same process, so the setting must go back to 0.
    // The checks in the loop are EXPECT and not ASSERT, since a failed ASSERT would leave the test
    // before this line.
    byteaOutput.store(0);
}
//---------------------------------------------------------------------------
TEST(ValueTest, NullPrintsAsNullForEveryType) {
    vector<TypeWord> types;
    // The upper bound is included, so a type id added below a raised maxSqlTypeId is covered
    // without a change here.
    for (unsigned id = 0; id <= maxSqlTypeId; ++id) types.push_back(typeword::make(static_cast<SqlTypeId>(id), 0, 0, true));
    // The array word itself is not marked nullable; makeNull sets the null flag of the value all
    // the same.
    types.push_back(typeword::arrayOf(nullableInteger));
    for (TypeWord type : types) {
        SCOPED_TRACE(sqlTypeSpelling(type));
        Value value = Value::makeNull(type);
        EXPECT_EQ(value.isNull, 1);
        EXPECT_EQ(value.toText(), "NULL");
    }
}
//---------------------------------------------------------------------------
TEST(ValueTest, ConversionErrors) {
    struct Case {
        const char* name;
        TypeWord type;
        string input;
        string sqlState;
        // A part of the message
        string message;
    };
    // The numbers lie just past their limits: 2147483648 is 2^31 and 32768 is 2^15. 1.005 has
    // three decimals for a scale of 2 and raises instead of being rounded. A shift by 56 puts 200
    // into the top byte of the type word, where the type id sits. Two blanks are no valid JSON,
    // although the empty text is. Where the message part is empty, only the SQLSTATE is pinned
    // down.
    vector<Case> cases = {
        {"exponent in bigint", bigIntType, "1e3", "22P02", "invalid number format: invalid characters"},
        {"letters in integer", integerType, "12a", "22P02", ""},
        {"integer beyond 32 bits", integerType, "2147483648", "22P02", ""},
        {"smallint beyond 16 bits", smallIntType, "32768", "22P02", ""},
        {"numeric digits lost to the scale", numericType, "1.005", "22P02", ""},
        {"not a boolean", boolType, "maybe", "22P02", ""},
        {"not a double", doubleType, "x1", "22P02", ""},
        {"not a date", dateType, "not a date at all", "22007", "invalid date literal"},
        {"malformed json", jsonType, "{\"a\":", "22P02", "invalid input syntax for type json"},
        {"not a binary digit", typeword::make(SqlTypeId::Bit, 3), "102", "22P02", "not a valid binary digit"},
        {"not a binary digit in bit varying", varbitType, "1 0", "22P02", "not a valid binary digit"},
        {"odd number of hex digits", byteaType, "\\x123", "22P02", ""},
        {"not a hex digit", byteaType, "\\x0g", "22P02", ""},
        {"backslash not followed by an escape", byteaType, "a\\9", "22P02", "invalid input syntax for type bytea"},
        {"lone backslash at the end", byteaType, "a\\", "22P02", "invalid input syntax for type bytea"},
        {"char longer than its length", char5, "abcdef", "22P02", "invalid text format: text longer than specified"},
        {"char1 of two characters", char1Type, "ab", "22P02", "invalid text format: too many characters"},
        {"array of a type without text conversion", typeword::arrayOf(TypeWord(200) << 56), "{1}", "0A000", "not supported"},
        {"type id beyond the known ones", TypeWord(200) << 56, "1", "0A000", "type id 200"},
        {"json malformed", jsonType, "{\"a\" 1}", "22P02", "invalid input syntax for type json"},
        {"json whitespace only", jsonType, "  ", "22P02", "invalid input syntax for type json"},
        {"json nested too deeply", jsonType, string(1025, '[') + string(1025, ']'), "54001", "stack depth limit exceeded"},
        {"varchar longer than its length", varchar5, "abcdef", "22P02", "invalid text format: text longer than specified"},
        {"varchar longer than its length in characters", varchar5, "h\xC3\xA9llo!", "22P02", "text longer than specified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [state, message] = raised([&] { Value::fromText(c.input.data(), c.input.size(), c.type); });
        EXPECT_EQ(state, c.sqlState);
        // An empty part is found at position 0 of whatever message came, so such rows pass this
        // check and rest on the SQLSTATE.
        EXPECT_NE(message.find(c.message), string::npos) << message;
    }
}
//---------------------------------------------------------------------------
TEST(ValueTest, OutputOfTypeWithoutConversionRaises) {
    // The text itself is harmless; the unknown id in the top byte of the type word is what the
    // error has to name.
    auto [state, message] = raised([] { Value::makeText(TypeWord(200) << 56, "{}").toText(); });
    EXPECT_EQ(state, "0A000");
    EXPECT_NE(message.find("type id 200"), string::npos) << message;
}
//---------------------------------------------------------------------------
TEST(ValueTest, CopiesAndMovesKeepTheText) {
    // Strings of 5 and 100 characters are used because string implementations commonly keep short
    // texts inside the object and long ones on the heap, which makes copies and moves take
    // different paths.
    string longText(100, 'x');
    for (const string& text : {string("short"), longText}) {
        SCOPED_TRACE(text.size());
        Value original = Value::makeText(textType, text);
        Value copy = original;
        // Writing to the copy and then checking the original shows that the two do not share a
        // buffer.
        copy.text[0] = 'y';
        EXPECT_EQ(original.text, text);
        Value assigned;
        assigned = original;
        expectSameValue(assigned, original);

        // The moved-from copy is not read again, as its content is unspecified.
        Value moved = std::move(copy);
        EXPECT_EQ(moved.text[0], 'y');
        EXPECT_EQ(moved.text.size(), text.size());
        // The target starts with another type and a nonzero payload, so the checks below show that
        // move assignment replaces these fields too: the 5 must be gone.
        Value moveAssigned = Value::makeInt32(integerType, 5);
        moveAssigned = std::move(moved);
        EXPECT_EQ(moveAssigned.type, textType);
        // The first character was overwritten with y in the copy, so only the rest can equal the
        // original text.
        EXPECT_EQ(moveAssigned.text.substr(1), text.substr(1));
        EXPECT_EQ(moveAssigned.payloadWord(), 0u);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
