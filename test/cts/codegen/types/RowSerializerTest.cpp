/*
 * Pins the packed row format of RowSerializer, both for constant rows in memory and for the code
 * it generates. build orders the attributes that are not nullable first, then the nullable ones,
 * larger sizes first in each group. A row holds the first group, then the null bytes, then the
 * nullable values, where a NULL takes no space. The end of a row therefore depends on its content,
 * and serialize, deserialize and rowEnd return it as a pointer, which the tests check by its id or
 * its constant offset.
 */
#include "cts/codegen/types/RowSerializer.hpp"
#include "RowTestSupport.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/Value.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace rowserializertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
TEST(RowSerializer, OrderAndSizes) {
    struct Case {
        const char* name;
        vector<TypeWord> types;
        vector<uint32_t> order;
        uint32_t fixedSize, nullBytes;
    };
    auto t = [](SqlTypeId id, bool nullable = false) { return typeword::make(id, 0, 0, nullable); };
    // In the second case bigint and integer give the fixed size 8 + 4 = 12, then come the nullable
    // text of 16 bytes and the bool of one. Integer and date are equally large, so within their
    // groups the attributes keep the order in which they were given: 0, 2, then 1, 3.
    const Case cases[] = {
        {"empty", {}, {}, 0, 0},
        {"nullable last, larger first", {t(SqlTypeId::Bool, true), t(SqlTypeId::BigInt), t(SqlTypeId::Text, true), t(SqlTypeId::Integer)}, {1, 3, 2, 0}, 12, 1},
        {"equal sizes keep order", {t(SqlTypeId::Integer), t(SqlTypeId::Date, true), t(SqlTypeId::Date), t(SqlTypeId::Integer, true)}, {0, 2, 1, 3}, 8, 1},
        {"nine nullable", vector<TypeWord>(9, t(SqlTypeId::Bool, true)), {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowSerializer serializer;
        serializer.build(c.types.data(), static_cast<uint32_t>(c.types.size()));
        EXPECT_EQ(serializer.getOrder(), c.order);
        EXPECT_EQ(serializer.getFixedSize(), c.fixedSize);
        EXPECT_EQ(serializer.getNullByteCount(), c.nullBytes);
    }
}
//---------------------------------------------------------------------------
TEST(RowSerializer, ConstantRowsRoundTripWithNineNullables) {
    constexpr TypeWord nullableSmallInt = typeword::make(SqlTypeId::SmallInt, 0, 0, true);
    vector<TypeWord> types(9, nullableSmallInt);
    RowSerializer serializer;
    serializer.build(types.data(), 9);
    vector<Value> values;
    // Every third value is NULL; the others all differ, so a value read back from the wrong place
    // shows.
    for (uint32_t index = 0; index < 9; ++index) values.push_back(index % 3 == 2 ? Value::makeNull(nullableSmallInt) : Value::makePayload(nullableSmallInt, 0x100 + index));
    values[8] = Value::makeNull(nullableSmallInt);
    // Attributes 2, 5 and 8 are NULL: two null bytes and six values of two bytes
    ASSERT_EQ(serializer.constantRowSize(values.data()), 14u);
    // The buffer has just the 14 bytes that the size asserted above allows for, so writer and
    // reader must both stop at its end.
    vector<uint8_t> buffer(14);
    EXPECT_EQ(serializer.writeConstantRow(buffer.data(), values.data()), buffer.data() + 14);
    // Bits 2 and 5 mark the NULLs, so 4 + 32 = 0x24; a set bit means NULL.
    EXPECT_EQ(buffer[0], 0x24);
    // The ninth uses bit 0 of the second byte; the upper bits are 0
    EXPECT_EQ(buffer[1], 0x01);
    // The first value, 0x100, follows the null bytes at once, its low byte first.
    EXPECT_EQ(buffer[2], 0x00);
    EXPECT_EQ(buffer[3], 0x01);
    vector<Value> out;
    EXPECT_EQ(serializer.readConstantRow(buffer.data(), out), buffer.data() + 14);
    for (uint32_t index = 0; index < 9; ++index) {
        EXPECT_EQ(out[index].isNull, values[index].isNull) << index;
        // The payload words must match for NULLs too, not just for the values stored in the row.
        EXPECT_EQ(out[index].payloadWord(), values[index].payloadWord()) << index;
    }
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord bigintType = typeword::make(SqlTypeId::BigInt);
constexpr TypeWord nullableText = typeword::make(SqlTypeId::Text, 0, 0, true);
constexpr TypeWord nullableBool = typeword::make(SqlTypeId::Bool, 0, 0, true);
constexpr TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
//---------------------------------------------------------------------------
/// The constant byte offset from %a of the pointer id, following the
/// getelementptr chain in the dump; -1 when it is not such a chain
int64_t offsetFromA(const string& text, uint32_t id) {
    // The walk goes backwards from the pointer to %a: for %230 defined as %184 plus 1, and %184 as
    // %a plus 12, the loop adds 1 and 12 and returns 13.
    string name = "%" + to_string(id);
    int64_t offset = 0;
    while (name != "%a") {
        // The two blanks before the name and the equals sign after it find the definition and not
        // a use, and keep %44 from matching %444.
        size_t position = text.find("  " + name + " = getelementptr int8 ");
        // A pointer made by a phi has no such line, so a row end behind a branch gives -1.
        if (position == string::npos) return -1;
        string line = text.substr(position, text.find('\n', position) - position);
        size_t base = line.find("int8 ") + 5, index = line.find(", i64 ", base);
        if (index == string::npos) return -1;
        name = line.substr(base, index - base);
        offset += stoll(line.substr(index + 6));
    }
    return offset;
}
//---------------------------------------------------------------------------
/// (nullable bool, bigint, nullable text, integer): bigint, integer, text, bool
RowSerializer mixedSerializer() {
    // The row has the bigint at 0, the integer at 8, the null byte at 12, and from 13 on the text
    // with bit 0 and the bool with bit 1. Ids and offsets in the tests below rest on this order of
    // types.
    TypeWord types[] = {nullableBool, bigintType, nullableText, integerType};
    RowSerializer serializer;
    serializer.build(types, 4);
    return serializer;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RowSerializer, SerializeWritesEachNullByteWholeByItsFirstAttribute) {
    TwoArgumentFunction f(IRTypeKind::Int8, 1);
    CodeGen& cg = f.codegen;
    RowSerializer serializer = mixedSerializer();
    IRBool isNull = IRPtr(&cg, f.b.id).isNull();
    // The values are given in the order of the types passed to build; serialize itself brings them
    // into row order.
    SQLValue values[] = {
        nullValue(cg, nullableBool),
        {&cg, IRInt64(cg, 5).id, SQLValue::noValue, bigintType, 0},
        {&cg, cg.stringValue(3, "abc").id, isNull.id, nullableText, 0},
        {&cg, IRInt32(cg, 7).id, SQLValue::noValue, integerType, 0},
    };
    IRPtr end = serializer.serialize(values, 4, IRBytePtr(&cg, f.a.id, 0));
    // The NULL bool adds no bytes, so the end is the phi that joins the two possible lengths of
    // the text.
    EXPECT_EQ(end.id, 444u);
    // The text at bit 0 branches and writes the byte whole; the constant NULL bool ors bit 1 in
    EXPECT_EQ(body(f),
              "1:\n  %32 = isnull ptr %b\n  store int64 i64 5, %a\n  store int32 i32 7, %a, i32 2\n  %184 = getelementptr int8 %a, i64 12\n"
              "  %230 = getelementptr int8 %184, i64 1\n  condbr %32 %2 %3\n\n"
              "2:\n  store int8 i8 1, %184\n  br %4\n\n"
              "3:\n  store int8 i8 0, %184\n  call void storeOwning (%230, d128 {27974191445704707,0})\n  %412 = getelementptr int8 %230, i64 16\n  br %4\n\n"
              "4:\n  %444 = phi ptr [%230, %2 %412, %3]\n  %470 = load int8 %184\n  %495 = or i8 %470, 2\n  store int8 %495, %184\n");
}
//---------------------------------------------------------------------------
TEST(RowSerializer, RowEndLoadsEachNullByteOnce) {
    TwoArgumentFunction f(IRTypeKind::Int8, 1);
    RowSerializer serializer = mixedSerializer();
    // Starting from 4, the null byte is at 4 + 12 = 16. It is loaded before the first branch, so
    // that the later block can test the same loaded value %124 for bit 1.
    IRPtr end = serializer.rowEnd(IRBytePtr(&f.codegen, f.a.id, 4));
    EXPECT_EQ(end.id, 337u);
    EXPECT_EQ(body(f),
              "1:\n  %56 = getelementptr int8 %a, i64 16\n  %102 = getelementptr int8 %56, i64 1\n  %124 = load int8 %56\n  %149 = and i8 %124, 1\n"
              "  %170 = isnotnull i8 %149\n  condbr %170 %3 %2\n\n"
              "2:\n  %198 = getelementptr int8 %102, i64 16\n  br %3\n\n"
              "3:\n  %230 = phi ptr [%102, %1 %198, %2]\n  %263 = and i8 %124, 2\n  %277 = isnotnull i8 %263\n  condbr %277 %5 %4\n\n"
              "4:\n  %305 = getelementptr int8 %230, i64 1\n  br %5\n\n"
              "5:\n  %337 = phi ptr [%230, %3 %305, %4]\n");
}
//---------------------------------------------------------------------------
TEST(RowSerializer, DeserializeMergesNullValuesFromTheBlockBeforeTheBranch) {
    TwoArgumentFunction f(IRTypeKind::Int8, 1);
    RowSerializer serializer = mixedSerializer();
    // The element already in the vector must not stay: the size is 4 afterwards, not 5.
    vector<SQLValue> out{SQLValue{}};
    // A set null bit jumps past the load, so nothing is read for a NULL; the phi then takes a zero
    // constant on the edge from the block that branched, and the row pointer stays where it was.
    IRPtr end = serializer.deserialize(out, 1, IRBytePtr(&f.codegen, f.a.id, 0));
    EXPECT_EQ(end.id, 535u);
    ASSERT_EQ(out.size(), 4u);
    // In attribute order: bool, bigint, text, integer
    EXPECT_EQ(out[0].value, 509u);
    EXPECT_EQ(out[0].isNull, 431u);
    EXPECT_EQ(out[0].type, nullableBool);
    EXPECT_EQ(out[1].value, 32u);
    EXPECT_EQ(out[1].isNull, SQLValue::noValue);
    EXPECT_EQ(out[1].lifetime, 1);
    EXPECT_EQ(out[2].value, 351u);
    EXPECT_EQ(out[2].isNull, 220u);
    EXPECT_EQ(out[2].lifetime, 1);
    EXPECT_EQ(out[3].value, 60u);
    EXPECT_EQ(body(f),
              "1:\n  %32 = load int64 %a\n  %60 = load int32 %a, i32 2\n  %106 = getelementptr int8 %a, i64 12\n  %152 = getelementptr int8 %106, i64 1\n"
              "  %174 = load int8 %106\n  %199 = and i8 %174, 1\n  %220 = isnotnull i8 %199\n  condbr %220 %3 %2\n\n"
              "2:\n  %277 = load data128 %152\n  %319 = getelementptr int8 %152, i64 16\n  br %3\n\n"
              "3:\n  %351 = phi d128 [d128 {0,0}, %1 %277, %2]\n  %384 = phi ptr [%152, %1 %319, %2]\n  %417 = and i8 %174, 2\n  %431 = isnotnull i8 %417\n"
              "  condbr %431 %5 %4\n\n"
              "4:\n  %459 = load bool %384\n  %477 = getelementptr int8 %384, i64 1\n  br %5\n\n"
              "5:\n  %509 = phi bool [bool false, %3 %459, %4]\n  %535 = phi ptr [%384, %3 %477, %4]\n");
}
//---------------------------------------------------------------------------
TEST(RowSerializer, SizeAndSerializeAgreeOnConstantNullIndicators) {
    // Indicator per attribute: 0 none, 1 constant true, 2 constant false
    struct Case {
        const char* name;
        vector<TypeWord> types;
        vector<uint8_t> indicators;
        uint64_t size;
    };
    constexpr TypeWord nullableSmallInt = typeword::make(SqlTypeId::SmallInt, 0, 0, true);
    vector<TypeWord> nine(9, nullableSmallInt);
    // The mixed row takes 12 fixed bytes and one null byte, then 16 for the text and 1 for the
    // bool: 30 without NULLs, 13 when both are NULL, 29 when just the bool is. Nine smallints with
    // three NULLs take 2 + 6 * 2 = 14.
    const Case cases[] = {
        {"no indicators", {nullableBool, bigintType, nullableText, integerType}, {0, 0, 0, 0}, 30},
        {"all NULL", {nullableBool, bigintType, nullableText, integerType}, {1, 0, 1, 0}, 13},
        {"false and true", {nullableBool, bigintType, nullableText, integerType}, {1, 0, 2, 0}, 29},
        {"nine, three NULL", nine, {2, 2, 1, 0, 2, 1, 0, 2, 1}, 14},
        {"no nullable", {bigintType, integerType}, {0, 0}, 12},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoArgumentFunction f(IRTypeKind::Int8, 1);
        CodeGen& cg = f.codegen;
        RowSerializer serializer;
        serializer.build(c.types.data(), static_cast<uint32_t>(c.types.size()));
        vector<SQLValue> values;
        for (size_t index = 0; index < c.types.size(); ++index) {
            // nullValue supplies a constant of the type; the next line replaces its indicator,
            // which gives a constant marked as not NULL as well.
            SQLValue value = nullValue(cg, c.types[index]);
            value.isNull = c.indicators[index] ? f.program().constBool(c.indicators[index] == 1) : SQLValue::noValue;
            values.push_back(value);
        }
        IRUInt64 size = serializer.serializedSize(cg, values.data());
        // Comparing ids shows that the size was folded to one constant while generating; this
        // relies on equal constants sharing an id.
        EXPECT_EQ(size.id, f.program().constInt64(static_cast<int64_t>(c.size)));
        IRPtr end = serializer.serialize(values.data(), static_cast<uint32_t>(values.size()), IRBytePtr(&cg, f.a.id, 0));
        // Without null bytes the row end needs no load
        IRPtr rowEnd = serializer.getNullByteCount() ? IRPtr() : serializer.rowEnd(IRBytePtr(&cg, f.a.id, 0));
        // Taking the text ends the function, so both row ends must be generated before.
        string text = f.text();
        // The offset can be followed only if the constant indicators caused no branch.
        EXPECT_EQ(offsetFromA(text, end.id), static_cast<int64_t>(c.size)) << text;
        if (rowEnd.isPresent()) {
            EXPECT_EQ(offsetFromA(text, rowEnd.id), static_cast<int64_t>(c.size));
            EXPECT_EQ(text.find("load"), string::npos);
        }
    }
}
//---------------------------------------------------------------------------
TEST(RowSerializer, SerializedSizeMasksRunTimeIndicatorsWithoutBranching) {
    TwoArgumentFunction f(IRTypeKind::Int8, 1);
    CodeGen& cg = f.codegen;
    RowSerializer serializer = mixedSerializer();
    IRBool isNull = IRPtr(&cg, f.b.id).isNull();
    SQLValue values[] = {
        {&cg, IRBool(cg, true).id, SQLValue::noValue, nullableBool, 0},
        {&cg, IRInt64(cg, 5).id, SQLValue::noValue, bigintType, 0},
        {&cg, cg.stringValue(3, "abc").id, isNull.id, nullableText, 0},
        {&cg, IRInt32(cg, 7).id, SQLValue::noValue, integerType, 0},
    };
    uint32_t asked[4] = {};
    // The source is a function here, so values can be produced on demand. For the text, an
    // indicator of false gives a mask of all ones and 14 + 16 = 30, one of true gives 0 and 14;
    // the 14 is made of 12 fixed bytes, the null byte and the bool.
    serializer.serializedSize(cg, [&](uint32_t index) {
        ++asked[index];
        return values[index];
    });
    // The source is asked twice per nullable attribute, never for the others
    EXPECT_EQ(asked[0], 2u);
    EXPECT_EQ(asked[1], 0u);
    EXPECT_EQ(asked[2], 2u);
    EXPECT_EQ(asked[3], 0u);
    // The bool without indicator is in the constant 14; the text adds 16 masked by its sign-extended negation
    EXPECT_EQ(body(f), "1:\n  %32 = isnull ptr %b\n  %109 = not bool %32\n  %119 = SExt i64 %109\n  %143 = and i64 %119, 16\n  %157 = add i64 14, %143\n");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
