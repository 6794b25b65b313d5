/*
 * Pins down the 64-bit type word: how it is packed, how it is spelled and classified, and how it
 * travels through JSON. Most tests walk a table of cases and use SCOPED_TRACE to name the failing
 * row. The JSON tests share two helpers, one that writes a word to text and one that parses text
 * and reads a word back, so a round trip goes word, text, document, word. Targets of successful
 * reads are often filled with all ones first, which exposes any bits that the reader fails to
 * overwrite.
 */
#include "rts/runtime/TypeWord.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONSerializer.hpp"
#include "infra/util/JSONTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace typewordtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
TEST(TypeWord, PackingAndUnpacking) {
    // Expected fields of one packed word. The id sits in the top 8 bits, modifier1 in the next 32,
    // modifier2 in the next 16, and the low byte holds flags: bit 0 for nullable, bit 1 for array.
    // For example 0x060000000A000201 splits into 06, 0000000A, 0002 and 01, which is id 6,
    // modifiers 10 and 2, nullable.
    struct Case {
        const char* name;
        TypeWord word;
        uint8_t id;
        uint32_t modifier1;
        uint16_t modifier2;
        bool nullable;
        bool array;
    };
    // The words are raw literals rather than results of make, so a change of the layout fails here
    // even if packing and unpacking still agree with each other. The row with the largest
    // modifiers shows that neither modifier spills into the id, the other modifier or the flags.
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
        // The reverse direction: the expected fields must pack to the same literal. make takes no
        // array flag, so for an array row arrayOf adds it afterwards; for the integer array, make
        // yields flag 1 and arrayOf turns it into 3.
        TypeWord packed = typeword::make(static_cast<SqlTypeId>(c.id), c.modifier1, c.modifier2, c.nullable);
        EXPECT_EQ(c.array ? typeword::arrayOf(packed) : packed, c.word);
    }
}
//---------------------------------------------------------------------------
TEST(TypeWord, ArrayAndElementWords) {
    TypeWord numeric = typeword::make(SqlTypeId::Numeric, 10, 2);
    TypeWord array = typeword::arrayOf(numeric);
    // arrayOf sets bit 1 and nothing else, so the array itself stays non-nullable here.
    EXPECT_EQ(array, numeric | 2);
    // Elements are always nullable and keep id and modifiers
    EXPECT_EQ(typeword::elementOf(array), numeric | 1);
    // The nullability of the array does not matter to the element: flags 3 and flags 2 both become
    // 1.
    EXPECT_EQ(typeword::elementOf(typeword::withNullable(array, true)), numeric | 1);
    EXPECT_EQ(typeword::withNullable(numeric, true), numeric | 1);
    // withNullable also clears the bit, so it assigns the flag instead of merely adding it.
    EXPECT_EQ(typeword::withNullable(numeric | 1, false), numeric);
}
//---------------------------------------------------------------------------
TEST(TypeWord, SpellingsAndPhysicalClasses) {
    using enum SqlTypeId;
    using P = PhysicalClass;
    // One word with the three things derived from it: the SQL spelling, which depends on modifiers
    // and the array bit; the name, which depends on the id alone; and the physical class. A null
    // name marks an id that names no type.
    struct Case {
        TypeWord word;
        const char* spelling;
        const char* name;
        P physicalClass;
    };
    // Shortens the rows that need no nullable flag; rows that do call typeword::make directly.
    auto make = [](SqlTypeId id, uint32_t m1 = 0, uint16_t m2 = 0) { return typeword::make(id, m1, m2); };
    // A modifier of 0 is treated differently by type: Text and BitVar drop the parentheses and
    // become "text" and "bit varying", while Char keeps them as "char(0)". The nullable bit never
    // shows in a spelling, as the numeric(10,2) row has it set. For an array the spelling is that
    // of the element plus "[]", and the class becomes String whatever the element's class is. Ids
    // 23 and 255 give an empty spelling and class Bool, so an array of id 23 is just "[]".
    Case cases[] = {
        {make(Unknown), "unknown", "Unknown", P::Bool},
        {make(Void), "void", "Void", P::Bool},
        {make(Bool), "boolean", "Bool", P::Bool},
        {make(SmallInt), "smallint", "SmallInt", P::Int16},
        {make(Integer), "integer", "Integer", P::Int32},
        {make(BigInt), "bigint", "BigInt", P::Int64},
        {typeword::make(Numeric, 10, 2, true), "numeric(10,2)", "Numeric", P::Int64},
        {make(BigNumeric, 38, 6), "bignumeric(38,6)", "BigNumeric", P::Data128},
        {make(SqlTypeId::Double), "double precision", "Double", P::Double},
        {make(Char1), "char(1)", "Char1", P::UInt32},
        {make(Char, 5), "char(5)", "Char", P::String},
        {make(Char), "char(0)", "Char", P::String},
        {make(Text, 10), "varchar(10)", "Text", P::String},
        {make(Text), "text", "Text", P::String},
        {make(Bit, 3), "bit(3)", "Bit", P::String},
        {make(BitVar, 20), "bit varying(20)", "BitVar", P::String},
        {make(BitVar), "bit varying", "BitVar", P::String},
        {make(Date), "date", "Date", P::UInt32},
        {make(Time), "time", "Time", P::UInt64},
        {make(Timestamp), "timestamp", "Timestamp", P::UInt64},
        {make(TimestampTZ), "timestamptz", "TimestampTZ", P::UInt64},
        {make(Interval), "interval", "Interval", P::Data128},
        {make(JSON), "json", "JSON", P::String},
        {make(JSONB), "jsonb", "JSONB", P::String},
        {make(ByteArray), "bytea", "ByteArray", P::String},
        // Precision is a signed 32-bit number in the spelling
        {make(Numeric, 0xFFFFFFFFu, 65535), "numeric(-1,65535)", "Numeric", P::Int64},
        {make(Integer) | 3, "integer[]", "Integer", P::String},
        {typeword::arrayOf(make(Numeric, 10, 2)), "numeric(10,2)[]", "Numeric", P::String},
        {typeword::arrayOf(make(Text, 4)), "varchar(4)[]", "Text", P::String},
        {TypeWord(23) << 56, "", nullptr, P::Bool},
        {TypeWord(255) << 56, "", nullptr, P::Bool},
        {typeword::arrayOf(TypeWord(23) << 56), "[]", nullptr, P::String},
    };
    for (auto& c : cases) {
        string spelling = sqlTypeSpelling(c.word);
        SCOPED_TRACE(c.spelling);
        EXPECT_EQ(spelling, c.spelling);
        // Only the id is passed, so an array word gets the name of its element type: integer[] is
        // still "Integer".
        const char* name = sqlTypeIdName(typeword::id(c.word));
        if (c.name)
            EXPECT_STREQ(name, c.name);
        else
            EXPECT_EQ(name, nullptr);
        EXPECT_EQ(physicalClassOf(c.word), c.physicalClass);
        // The predicate must agree with the physical class on every row, arrays included.
        EXPECT_EQ(isStringRepresentation(c.word), c.physicalClass == P::String);
    }
}
//---------------------------------------------------------------------------
TEST(TypeWord, ArrayIdWithoutArrayBitTerminates) {
    // Being an array is decided by the array bit, not by the id. The Array id without the bit has
    // no element to spell and yields an empty text; with the bit set it gets one "[]" and the
    // spelling stops there.
    TypeWord word = typeword::make(SqlTypeId::Array);
    EXPECT_EQ(sqlTypeSpelling(word), "");
    EXPECT_EQ(sqlTypeSpelling(typeword::arrayOf(word)), "[]");
    EXPECT_STREQ(sqlTypeIdName(21), "Array");
}
//---------------------------------------------------------------------------
TEST(TypeWord, TextAndFractionalPredicates) {
    using enum SqlTypeId;
    // Expected answers of the two predicates for one word; no row is both text and fractional.
    struct Case {
        const char* name;
        TypeWord word;
        bool text;
        bool fractional;
    };
    // The char and varchar types count as text with or without the nullable bit, but json does
    // not, although its physical class is String as well. Numeric types are fractional only with a
    // scale above 0, so numeric(10,0) is not and numeric(10,2) is. Double is fractional without
    // any modifier. A scale on a type that does not use one, such as interval, is ignored, and an
    // array is neither, whatever its element.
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
namespace {
//---------------------------------------------------------------------------
/// The JSON text of a type word
string typeJson(TypeWord type) {
    // writeJson supplies the writer, hands it to the lambda and returns the text. The lambda
    // captures by reference, which is fine as it runs within this call.
    return writeJson([&](JSONWriter& writer) { writeTypeJson(writer, type); });
}
//---------------------------------------------------------------------------
/// Read a type word from a JSON text into target
void readTypeText(const string& text, TypeWord& target) {
    // The result goes through a parameter because ASSERT_TRUE returns from the function it stands
    // in and so needs a void one. If parsing fails, only this helper ends: the caller continues
    // with its target unchanged. The document lives just for this call, long enough since a type
    // word is a plain number that refers to nothing in it.
    JSONDocument document;
    ASSERT_TRUE(parseJson(document, text)) << text;
    readTypeJson(document.root(), target);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TypeWordJson, RoundTripOfEveryId) {
    // Modifiers and flags to combine with an id, whether or not the combination makes sense for
    // that type. Text and flags must survive for an interval with a precision just as for a
    // numeric.
    struct Variant {
        const char* name;
        uint32_t modifier1;
        uint16_t modifier2;
        bool nullable;
        bool array;
    };
    Variant variants[] = {
        {"plain", 0, 0, false, false},
        {"modifiers", 10, 2, false, false},
        {"largest modifiers, nullable", 0xFFFFFFFFu, 0xFFFF, true, false},
        {"scale only", 0, 7, false, false},
        {"array", 0, 0, false, true},
        {"nullable array with modifiers", 10, 2, true, true},
    };
    // Covers the ids from 0 up to and including maxSqlTypeId. Each needs a name, since the trace
    // below builds a string from it and a string cannot be built from a null pointer.
    for (unsigned id = 0; id <= maxSqlTypeId; ++id) {
        for (auto& v : variants) {
            TypeWord word = typeword::make(static_cast<SqlTypeId>(id), v.modifier1, v.modifier2, v.nullable);
            // The array bit is added last, on top of the modifiers and the nullable flag: the last
            // variant ends with precision 10, scale 2 and flags 3.
            if (v.array) word = typeword::arrayOf(word);
            SCOPED_TRACE(string(sqlTypeIdName(id)) + ", " + v.name);
            string text = typeJson(word);
            // Starts with all bits set. The writer omits members that are 0 or false, so for the
            // plain variant the reader has to clear both modifiers and both flags by itself;
            // starting from 0 would hide a reader that skips them.
            TypeWord back = ~TypeWord(0);
            readTypeText(text, back);
            // Arrays keep their element modifiers
            EXPECT_EQ(back, word) << text;
        }
    }
}
//---------------------------------------------------------------------------
TEST(TypeWordJson, WrittenText) {
    using enum SqlTypeId;
    struct Case {
        TypeWord word;
        const char* text;
    };
    // The members come in a fixed order: type, precision, scale, nullable, array. Those that are 0
    // or false are left out, so a plain double has only its type. The type is the id name, such as
    // "Double", not the SQL spelling "double precision". Modifiers are written unsigned:
    // 0xFFFFFFFF appears as 4294967295 here, where the spelling shows -1.
    Case cases[] = {
        {typeword::make(Numeric, 10, 2, true), R"({"type":"Numeric", "precision":10, "scale":2, "nullable":true})"},
        {typeword::make(Integer) | 3, R"({"type":"Integer", "nullable":true, "array":true})"},
        {typeword::arrayOf(typeword::make(Numeric, 10, 2)), R"({"type":"Numeric", "precision":10, "scale":2, "array":true})"},
        {typeword::make(SqlTypeId::Double), R"({"type":"Double"})"},
        {typeword::make(Text, 20), R"({"type":"Text", "precision":20})"},
        {typeword::make(Interval, 0, 3), R"({"type":"Interval", "scale":3})"},
        {typeword::make(BigNumeric, 0xFFFFFFFFu, 0xFFFF), R"({"type":"BigNumeric", "precision":4294967295, "scale":65535})"},
        {typeword::make(TimestampTZ), R"({"type":"TimestampTZ"})"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(typeJson(c.word), c.text);
    }
    // A word whose id names no type is refused instead of writing a missing name
    EXPECT_THROW(typeJson(TypeWord(200) << 56), RuntimeException);
}
//---------------------------------------------------------------------------
TEST(TypeWordJson, Reading) {
    using enum SqlTypeId;
    struct Case {
        const char* text;
        TypeWord word;
    };
    // The reader accepts more than the writer produces: members in another order, explicit zero
    // and false values, and a member it does not know, such as "length", which has no effect on
    // the word. The first row compares with a raw word to fix the number behind the name: Double
    // has id 8.
    Case cases[] = {
        {R"({"type":"Double"})", TypeWord(8) << 56},
        {R"({"nullable":true, "scale":2, "type":"Numeric", "precision":10})", typeword::make(Numeric, 10, 2, true)},
        {R"({"type":"Bool", "precision":0, "scale":0, "nullable":false, "array":false})", typeword::make(Bool)},
        {R"({"type":"Integer", "array":true})", typeword::arrayOf(typeword::make(Integer))},
        // Modifiers written by hand beside the array bit are kept
        {R"({"type":"Numeric", "precision":5, "scale":1, "array":true})", typeword::arrayOf(typeword::make(Numeric, 5, 1))},
        {R"({"type":"Array"})", typeword::make(Array)},
        {R"({"type":"Text", "length":4, "precision":9})", typeword::make(Text, 9)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Absent members read as 0 or false whatever the target held
        TypeWord back = ~TypeWord(0);
        readTypeText(c.text, back);
        EXPECT_EQ(back, c.word);
    }
}
//---------------------------------------------------------------------------
TEST(TypeWordJson, ReadingErrors) {
    struct Case {
        const char* text;
        const char* error;
    };
    // All texts are well-formed JSON, so the parse in readTypeText succeeds and the error stems
    // from reading the type. Names are matched exactly, so "numeric" in lower case is refused. A
    // missing type is an error, unlike the other members, which may be absent. Flags must be real
    // booleans: neither 1 nor null is taken for one.
    Case cases[] = {
        {R"({"type":"Float"})", "unknown enum value"},
        {R"({"type":"numeric"})", "unknown enum value"},
        {R"({"type":""})", "unknown enum value"},
        {R"({"precision":10, "nullable":true})", "unknown entry"},
        {R"({"type":8})", "string expected"},
        {R"({"type":"Numeric", "precision":"10"})", "number expected"},
        {R"({"type":"Integer", "nullable":1})", "boolean expected"},
        {R"({"type":"Integer", "array":null})", "boolean expected"},
        {R"(["Integer"])", "object expected"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A valid word that no row describes, so any partial store would show. In the row with
        // precision "10" in quotes the type is fine and only a later member fails, and still the
        // target may not have changed.
        TypeWord target = typeword::make(SqlTypeId::Date);
        EXPECT_EQ(internalErrorOf([&] { readTypeText(c.text, target); }), c.error);
        EXPECT_EQ(target, typeword::make(SqlTypeId::Date)) << "a failed read leaves the target alone";
    }
}
//---------------------------------------------------------------------------
TEST(TypeWordJson, VisitedAsMembersOfARecord) {
    // A record that stores its type word beside other members, as catalog entries do
    struct Column {
        string name;
        TypeWord type = 0;
        // One method serves both directions; the serializer decides which by the pointer it
        // carries. visitTypeJson adds the members of the type directly beside name, without a
        // nested object, so a record visited this way cannot use their names for members of its
        // own.
        void visit(const JSONSerializer& serializer) {
            JSONSerializer::member(serializer, "name", &name, readJsonString, writeJsonString, JSONSerializer::Required);
            visitTypeJson(serializer, type);
        }
    };
    Column column{"price", typeword::make(SqlTypeId::Numeric, 12, 4, true)};
    string text = writeJson([&](JSONWriter& writer) {
        JSONWriter::Object object(writer);
        // With only the third pointer set the visit writes into the object. The object is opened
        // in the lambda and is destroyed at its end, after the members have been written.
        column.visit({nullptr, nullptr, &object});
    });
    EXPECT_EQ(text, R"({"name":"price", "type":"Numeric", "precision":12, "scale":4, "nullable":true})");
    JSONDocument document;
    ASSERT_TRUE(parseJson(document, text));
    Column back;
    // With only the second pointer set the same visit reads. The type is read from an object that
    // also has the member name, which must not disturb it. back.type starts at 0, so the match
    // below can come only from the text.
    back.visit({nullptr, &document.root().asObject(), nullptr});
    EXPECT_EQ(back.name, "price");
    EXPECT_EQ(back.type, column.type);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
