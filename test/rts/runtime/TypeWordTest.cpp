#include "rts/runtime/TypeWord.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
TEST(TypeWord, PackingAndUnpacking) {
    struct Case {
        const char* name;
        TypeWord word;
        uint8_t id;
        uint32_t modifier1;
        uint16_t modifier2;
        bool nullable;
        bool array;
    };
    Case cases[] = {
        {"plain integer", 0x0400000000000000ull, 4, 0, 0, false, false},
        {"nullable numeric(10,2)", 0x060000000A000201ull, 6, 10, 2, true, false},
        {"largest modifiers", 0x07FFFFFFFFFFFF00ull, 7, 0xFFFFFFFFu, 0xFFFF, false, false},
        {"integer array", 0x0400000000000003ull, 4, 0, 0, true, true},
        {"id 255", 0xFF00000000000000ull, 255, 0, 0, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(typeword::id(c.word), c.id);
        EXPECT_EQ(typeword::modifier1(c.word), c.modifier1);
        EXPECT_EQ(typeword::modifier2(c.word), c.modifier2);
        EXPECT_EQ(typeword::isNullable(c.word), c.nullable);
        EXPECT_EQ(typeword::isArray(c.word), c.array);
        TypeWord packed = typeword::make(static_cast<SqlTypeId>(c.id), c.modifier1, c.modifier2, c.nullable);
        EXPECT_EQ(c.array ? typeword::arrayOf(packed) : packed, c.word);
    }
}
//---------------------------------------------------------------------------
TEST(TypeWord, ArrayAndElementWords) {
    TypeWord numeric = typeword::make(SqlTypeId::Numeric, 10, 2);
    TypeWord array = typeword::arrayOf(numeric);
    EXPECT_EQ(array, numeric | 2);
    // Elements are always nullable and keep id and modifiers
    EXPECT_EQ(typeword::elementOf(array), numeric | 1);
    EXPECT_EQ(typeword::elementOf(typeword::withNullable(array, true)), numeric | 1);
    EXPECT_EQ(typeword::withNullable(numeric, true), numeric | 1);
    EXPECT_EQ(typeword::withNullable(numeric | 1, false), numeric);
}
//---------------------------------------------------------------------------
TEST(TypeWord, SpellingsAndPhysicalClasses) {
    using enum SqlTypeId;
    using P = PhysicalClass;
    struct Case {
        TypeWord word;
        const char* spelling;
        const char* name;
        P physicalClass;
    };
    auto make = [](SqlTypeId id, uint32_t m1 = 0, uint16_t m2 = 0) { return typeword::make(id, m1, m2); };
    Case cases[] = {
        {make(Unknown), "unknown", "Unknown", P::Byte},
        {make(Void), "void", "Void", P::Byte},
        {make(Bool), "boolean", "Bool", P::Byte},
        {make(SmallInt), "smallint", "SmallInt", P::Int16},
        {make(Integer), "integer", "Integer", P::Int32},
        {make(BigInt), "bigint", "BigInt", P::Int64},
        {typeword::make(Numeric, 10, 2, true), "numeric(10,2)", "Numeric", P::Int64},
        {make(BigNumeric, 38, 6), "bignumeric(38,6)", "BigNumeric", P::Bits128},
        {make(SqlTypeId::Double), "double precision", "Double", P::Double},
        {make(Char1), "char(1)", "Char1", P::Bits32},
        {make(Char, 5), "char(5)", "Char", P::String},
        {make(Char), "char(0)", "Char", P::String},
        {make(Text, 10), "varchar(10)", "Text", P::String},
        {make(Text), "text", "Text", P::String},
        {make(Bit, 3), "bit(3)", "Bit", P::String},
        {make(BitVar, 20), "bit varying(20)", "BitVar", P::String},
        {make(BitVar), "bit varying", "BitVar", P::String},
        {make(Date), "date", "Date", P::Bits32},
        {make(Time), "time", "Time", P::Bits64},
        {make(Timestamp), "timestamp", "Timestamp", P::Bits64},
        {make(TimestampTZ), "timestamptz", "TimestampTZ", P::Bits64},
        {make(Interval), "interval", "Interval", P::Bits128},
        {make(JSON), "json", "JSON", P::String},
        {make(JSONB), "jsonb", "JSONB", P::String},
        {make(ByteArray), "bytea", "ByteArray", P::String},
        // Precision is a signed 32-bit number in the spelling
        {make(Numeric, 0xFFFFFFFFu, 65535), "numeric(-1,65535)", "Numeric", P::Int64},
        {make(Integer) | 3, "integer[]", "Integer", P::String},
        {typeword::arrayOf(make(Numeric, 10, 2)), "numeric(10,2)[]", "Numeric", P::String},
        {typeword::arrayOf(make(Text, 4)), "varchar(4)[]", "Text", P::String},
        {TypeWord(23) << 56, "", nullptr, P::Byte},
        {TypeWord(255) << 56, "", nullptr, P::Byte},
        {typeword::arrayOf(TypeWord(23) << 56), "[]", nullptr, P::String},
    };
    for (auto& c : cases) {
        string spelling = sqlTypeSpelling(c.word);
        SCOPED_TRACE(c.spelling);
        EXPECT_EQ(spelling, c.spelling);
        const char* name = sqlTypeIdName(typeword::id(c.word));
        if (c.name)
            EXPECT_STREQ(name, c.name);
        else
            EXPECT_EQ(name, nullptr);
        EXPECT_EQ(physicalClassOf(c.word), c.physicalClass);
        EXPECT_EQ(isStringRepresentation(c.word), c.physicalClass == P::String);
    }
}
//---------------------------------------------------------------------------
TEST(TypeWord, ArrayIdWithoutArrayBitTerminates) {
    TypeWord word = typeword::make(SqlTypeId::Array);
    EXPECT_EQ(sqlTypeSpelling(word), "");
    EXPECT_EQ(sqlTypeSpelling(typeword::arrayOf(word)), "[]");
    EXPECT_STREQ(sqlTypeIdName(21), "Array");
}
//---------------------------------------------------------------------------
TEST(TypeWord, TextAndFractionalPredicates) {
    using enum SqlTypeId;
    struct Case {
        const char* name;
        TypeWord word;
        bool text;
        bool fractional;
    };
    Case cases[] = {
        {"char1", typeword::make(Char1), true, false},
        {"char(3)", typeword::make(Char, 3), true, false},
        {"varchar(3)", typeword::make(Text, 3, 0, true), true, false},
        {"text array", typeword::arrayOf(typeword::make(Text)), false, false},
        {"json", typeword::make(JSON), false, false},
        {"numeric(10,0)", typeword::make(Numeric, 10, 0), false, false},
        {"numeric(10,2)", typeword::make(Numeric, 10, 2), false, true},
        {"bignumeric(38,1)", typeword::make(BigNumeric, 38, 1), false, true},
        {"double", typeword::make(SqlTypeId::Double), false, true},
        {"double array", typeword::arrayOf(typeword::make(SqlTypeId::Double)), false, false},
        {"integer", typeword::make(Integer), false, false},
        {"interval with a stray scale", typeword::make(Interval, 0, 3), false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isTextType(c.word), c.text);
        EXPECT_EQ(isFractionalType(c.word), c.fractional);
    }
}
//---------------------------------------------------------------------------
