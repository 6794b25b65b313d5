/*
 * Checks that C++ fields survive the trip to JSON text and back, and what happens when keys are
 * absent or values do not fit. Record lists its fields once in visit, and the same list serves
 * both directions: writeRecord passes it an open JSON object, readRecord a parsed one. The later
 * tests call single read and write functions through writeField and readField, without a record
 * around them. Two name functions, one with a repeated name, supply the enumeration tests.
 */
#include "infra/util/JSONSerializer.hpp"
#include "infra/util/JSONDocument.hpp"
#include "infra/util/JSONTestSupport.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace jsonserializertest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
enum class Color : uint8_t { Red, Green, Blue };
//---------------------------------------------------------------------------
const char* colorName(Color color) {
    switch (color) {
        case Color::Red: return "red";
        case Color::Green: return "green";
        case Color::Blue: return "blue";
    }
    // Reached for values without an enumerator: Color has a fixed underlying type, so it can hold
    // 3, for instance. Null means that the value has no name.
    return nullptr;
}
//---------------------------------------------------------------------------
/// A name function over plain values that names two values alike
const char* shapeName(uint32_t value) {
    // Values 0 and 2 share a name, so only 1 is sure to come back as itself after writing and
    // reading.
    static const char* const names[] = {"round", "square", "round"};
    return value < 3 ? names[value] : nullptr;
}
//---------------------------------------------------------------------------
/// A record with one field of every built-in kind
struct Record {
    char c = 'c';
    bool b = false;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    double d = 0;
    string s;
    vector<bool> bits;
    Color color = Color::Red;
    uint32_t shape = 0;

    // Compares all fields, so a field added to the record takes part in the round-trip check
    // without further work.
    bool operator==(const Record&) const = default;

    // The order of the calls is the order of the keys in the written text, and also the order in
    // which a read meets a missing key. The read and write functions take the field as an untyped
    // pointer, so the compiler does not notice a function of the wrong width; each line must pair
    // a field with functions of its own type.
    void visit(const JSONSerializer& serializer, JSONSerializer::Mode mode) {
        JSONSerializer::member(serializer, "c", &c, readJsonChar, writeJsonChar, mode);
        JSONSerializer::member(serializer, "b", &b, readJsonBool, writeJsonBool, mode);
        JSONSerializer::member(serializer, "i16", &i16, readJsonInt16, writeJsonInt16, mode);
        JSONSerializer::member(serializer, "u16", &u16, readJsonUInt16, writeJsonUInt16, mode);
        JSONSerializer::member(serializer, "i32", &i32, readJsonInt32, writeJsonInt32, mode);
        JSONSerializer::member(serializer, "u32", &u32, readJsonUInt32, writeJsonUInt32, mode);
        JSONSerializer::member(serializer, "i64", &i64, readJsonInt64, writeJsonInt64, mode);
        JSONSerializer::member(serializer, "u64", &u64, readJsonUInt64, writeJsonUInt64, mode);
        JSONSerializer::member(serializer, "d", &d, readJsonDouble, writeJsonDouble, mode);
        JSONSerializer::member(serializer, "s", &s, readJsonString, writeJsonString, mode);
        JSONSerializer::member(serializer, "bits", &bits, readJsonBoolVector, writeJsonBoolVector, mode);
        JSONSerializer::member(serializer, "color", &color, readJsonEnum<Color, colorName>, writeJsonEnum<Color, colorName>, mode);
        JSONSerializer::member(serializer, "shape", &shape, readJsonEnum<uint32_t, shapeName>, writeJsonEnum<uint32_t, shapeName>, mode);
    }
};
//---------------------------------------------------------------------------
/// A non-null read context for the read functions that ignore it
int readContext;
//---------------------------------------------------------------------------
/// The text of a record visited in one mode
string writeRecord(Record& record, JSONSerializer::Mode mode) {
    return writeJson([&](JSONWriter& writer) {
        // The closing brace is written when this object goes out of scope at the end of the
        // lambda, and so before writeJson takes the text.
        JSONWriter::Object object(writer);
        record.visit({nullptr, nullptr, &object}, mode);
    });
}
//---------------------------------------------------------------------------
/// Read a record from a text in one mode
void readRecord(Record& record, const string& text, JSONSerializer::Mode mode) {
    JSONDocument document;
    // ASSERT_TRUE leaves only this helper, which must return void for it. The calling test goes on
    // with the record as it was.
    ASSERT_TRUE(parseJson(document, text)) << text;
    record.visit({&readContext, &document.root().asObject(), nullptr}, mode);
}
//---------------------------------------------------------------------------
TEST(JsonSerializer, RoundTrip) {
    Record record;
    // Each field gets a value that differs from its default, so a field that the read misses makes
    // the comparison fail. Several sit at the limits of their type, where a wrong width or sign
    // would show.
    record.c = 'x';
    record.b = true;
    record.i16 = -2;
    record.u16 = 65535;
    record.i32 = numeric_limits<int32_t>::min();
    record.u32 = numeric_limits<uint32_t>::max();
    record.i64 = numeric_limits<int64_t>::min();
    record.u64 = numeric_limits<uint64_t>::max();
    record.d = 0.1 + 0.2;
    // The length is given because the string has a zero byte in the middle, which must appear in
    // the text as an escape and not cut the string short.
    record.s = string("a\"\0b", 4);
    record.bits = {true, false, true};
    record.color = Color::Blue;
    // 1 is the one shape with a unique name. The default 0 is written as "round" and would come
    // back as 2.
    record.shape = 1;
    string text = writeRecord(record, JSONSerializer::Required);
    EXPECT_EQ(text, R"({"c":"x", "b":true, "i16":-2, "u16":65535, "i32":-2147483648, "u32":4294967295, "i64":-9223372036854775808, )"
                    R"("u64":18446744073709551615, "d":0.300000000000000044, "s":"a\"\u0000b", "bits":[true, false, true], )"
                    R"("color":"blue", "shape":"square"})");

    Record back;
    readRecord(back, text, JSONSerializer::Required);
    EXPECT_TRUE(back == record) << writeRecord(back, JSONSerializer::Required);
}
//---------------------------------------------------------------------------
TEST(JsonSerializer, Modes) {
    Record record;
    record.i32 = 5;
    record.s = "set";
    // Omit writes no key at all
    EXPECT_EQ(writeRecord(record, JSONSerializer::Omit), "{}");
    // Optional still writes the field; it is lenient only about missing keys on reading. A search
    // is enough here, as the other fields are written too.
    EXPECT_NE(writeRecord(record, JSONSerializer::Optional).find(R"("i32":5)"), string::npos);

    for (auto mode : {JSONSerializer::Optional, JSONSerializer::Omit}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Record defaults;
        // 9 is neither the default nor in the text, so it survives only if the missing key leaves
        // the field untouched.
        defaults.i32 = 9;
        readRecord(defaults, R"({"s":"read"})", mode);
        EXPECT_EQ(defaults.i32, 9);
        EXPECT_EQ(defaults.c, 'c');
        EXPECT_EQ(defaults.s, "read");
    }

    Record required;
    // visit reads "c" first and then fails at "b", the next key and the first one missing. A
    // failed read is therefore not undone, and the record is left partly filled.
    EXPECT_EQ(internalErrorOf([&] { readRecord(required, R"({"c":"q"})", JSONSerializer::Required); }), "unknown entry");
    // Fields read before the error keep their new values
    EXPECT_EQ(required.c, 'q');
}
//---------------------------------------------------------------------------
TEST(JsonSerializer, ReadContextIsPassedOn) {
    struct Seen {
        void* context = nullptr;
        string text;
    } seen;
    // Captures nothing and reaches its target only through the field pointer, the way the built-in
    // read functions do.
    auto read = [](void* context, const JSONValue& value, void* field) {
        auto& target = *static_cast<Seen*>(field);
        target.context = context;
        target.text = value.asString();
    };
    JSONDocument document;
    ASSERT_TRUE(parseJson(document, R"({"k":"v"})"));
    // Only the address matters, so the variable needs no value.
    int context;
    // The third part is null because nothing is written, and for the same reason no write function
    // is needed.
    JSONSerializer::member({&context, &document.root(), nullptr}, "k", &seen, read, nullptr, JSONSerializer::Required);
    EXPECT_EQ(seen.context, &context);
    EXPECT_EQ(seen.text, "v");
}
//---------------------------------------------------------------------------
/// The text of one field written by a write function
string writeField(JSONSerializer::WriteFunction write, const void* field) {
    return writeJson([&](JSONWriter& writer) { write(writer, field); });
}
//---------------------------------------------------------------------------
/// Read one field from a JSON text by a read function
void readField(JSONSerializer::ReadFunction read, const string& text, void* field) {
    JSONDocument document;
    ASSERT_TRUE(parseJson(document, text)) << text;
    // The context is null here, which suits only read functions that do not use it.
    read(nullptr, document.root(), field);
}
//---------------------------------------------------------------------------
TEST(JsonSerializer, Characters) {
    struct Case {
        const char* label;
        string text;
        char expected;
    };
    // Only a string of exactly one byte gives its character; an empty or longer one gives zero
    // instead of an error. The length is taken after decoding, so the two characters of the line
    // feed escape count as one byte.
    Case cases[] = {
        {"one byte", R"("x")", 'x'},
        {"empty string", R"("")", 0},
        {"two bytes", R"("ab")", 0},
        {"escaped byte", R"("\n")", '\n'},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A start value that no row expects shows that zero is really stored and not just left
        // over.
        char field = '?';
        readField(readJsonChar, c.text, &field);
        EXPECT_EQ(field, c.expected);
    }
    char zero = 0, x = 'x';
    // The zero character becomes an empty string, which reads back as zero, so the two functions
    // agree.
    EXPECT_EQ(writeField(writeJsonChar, &zero), R"("")");
    EXPECT_EQ(writeField(writeJsonChar, &x), R"("x")");
    char field;
    EXPECT_EQ(internalErrorOf([&] { readField(readJsonChar, "1", &field); }), "string expected");
}
//---------------------------------------------------------------------------
TEST(JsonSerializer, NarrowIntegersKeepLowBits) {
    int16_t i16;
    // The value is read with 64 bits and then cut to the field's width: 70000 - 65536 = 4464. In
    // the same way -32769 + 65536 = 32767, and 4294967301 - 2^32 = 5. No range error is raised.
    readField(readJsonInt16, "70000", &i16);
    EXPECT_EQ(i16, 4464);
    readField(readJsonInt16, "-32769", &i16);
    EXPECT_EQ(i16, 32767);
    uint16_t u16;
    readField(readJsonUInt16, "70000", &u16);
    EXPECT_EQ(u16, 4464);
    int32_t i32;
    readField(readJsonInt32, "4294967301", &i32);
    EXPECT_EQ(i32, 5);
    uint32_t u32;
    readField(readJsonUInt32, "-1", &u32);
    EXPECT_EQ(u32, numeric_limits<uint32_t>::max());

    int16_t negative = -1;
    // The sign must survive the widening before output; treated as unsigned, the same bits would
    // print as 65535.
    EXPECT_EQ(writeField(writeJsonInt16, &negative), "-1");
    EXPECT_EQ(internalErrorOf([&] { readField(readJsonInt32, "1.5", &i32); }), "invalid unsigned integer");
}
//---------------------------------------------------------------------------
TEST(JsonSerializer, NonFiniteDoubles) {
    for (double value : {numeric_limits<double>::infinity(), -numeric_limits<double>::infinity(), numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(value);
        double back = 0;
        readField(readJsonDouble, writeField(writeJsonDouble, &value), &back);
        // NaN is not equal even to itself, so an equality check would fail here on a correct
        // result.
        if (isnan(value))
            EXPECT_TRUE(isnan(back));
        else
            EXPECT_EQ(back, value);
    }
    double field;
    // The spelling must match what the writer produces, "Infinity", including its case.
    EXPECT_EQ(internalErrorOf([&] { readField(readJsonDouble, R"("infinity")", &field); }), "number expected");
}
//---------------------------------------------------------------------------
TEST(JsonSerializer, BoolVectors) {
    // 70 elements do not fit into one 64-bit word, which matters because vector<bool> usually
    // packs its bits.
    vector<bool> bits(70);
    for (size_t index = 0; index < bits.size(); ++index) bits[index] = (index % 3 == 0);
    string text = writeField(writeJsonBoolVector, &bits);
    // "[true," has 6 characters and each " false," has 7, so the first three elements take exactly
    // 20.
    EXPECT_EQ(text.substr(0, 20), "[true, false, false,");

    for (size_t previous : {0, 3, 100}) {
        SCOPED_TRACE(previous);
        // The target starts empty, shorter or longer than the 70 elements read, and filled with
        // true. Old elements that stay in place, or reading that appends, would change the size or
        // the pattern.
        vector<bool> back(previous, true);
        readField(readJsonBoolVector, text, &back);
        EXPECT_EQ(back, bits);
    }
    vector<bool> empty;
    EXPECT_EQ(writeField(writeJsonBoolVector, &empty), "[]");
    EXPECT_EQ(internalErrorOf([&] { readField(readJsonBoolVector, "{}", &empty); }), "array expected");
    EXPECT_EQ(internalErrorOf([&] { readField(readJsonBoolVector, "[true, 1]", &empty); }), "boolean expected");
}
//---------------------------------------------------------------------------
TEST(JsonSerializer, Enumerations) {
    // 7 has no name, so the value checked below can come only from the read.
    uint32_t shape = 7;
    readField(readJsonEnum<uint32_t, shapeName>, R"("round")", &shape);
    EXPECT_EQ(shape, 2u) << "a repeated name reads as the later value";

    Color color = Color::Red;
    readField(readJsonEnum<Color, colorName>, R"("green")", &color);
    EXPECT_EQ(color, Color::Green);
    EXPECT_EQ(writeField(writeJsonEnum<Color, colorName>, &color), R"("green")");

    EXPECT_EQ(internalErrorOf([&] { readField(readJsonEnum<Color, colorName>, R"("GREEN")", &color); }), "unknown enum value");
    EXPECT_EQ(internalErrorOf([&] { readField(readJsonEnum<Color, colorName>, R"("")", &color); }), "unknown enum value");
    EXPECT_EQ(internalErrorOf([&] { readField(readJsonEnum<Color, colorName>, "1", &color); }), "string expected");
    // The three failed reads above must not have touched the field: it is assigned only after the
    // name is found.
    EXPECT_EQ(color, Color::Green);
}
//---------------------------------------------------------------------------
TEST(JsonSerializer, EnumNameMap) {
    EnumNameMap map(shapeName);
    EXPECT_EQ(map.lookup("square"), 1u);
    // Only the first 5 bytes count, so this looks up "round" and ignores the rest. The longer
    // "squares" below shows the opposite case: a known name as a mere prefix is no match.
    EXPECT_EQ(map.lookup(5, "roundabout"), 2u);
    EXPECT_EQ(internalErrorOf([&] { map.lookup("squares"); }), "unknown enum value");
    // Rebuilding replaces the names
    map.build([](uint32_t value) -> const char* { return value ? nullptr : "only"; });
    EXPECT_EQ(map.lookup("only"), 0u);
    // A name from the first build must be gone; merging the old names with the new would still
    // find it.
    EXPECT_EQ(internalErrorOf([&] { map.lookup("square"); }), "unknown enum value");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
