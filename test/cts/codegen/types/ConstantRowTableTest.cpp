/*
 * Pins down the layout of constant rows in two ways: values written to and read from a byte
 * buffer, and the intermediate code that loads, sizes and writes such a row. A row starts with the
 * serialised attributes, where a string contributes its length, followed by the bytes of the
 * strings. setTypes fixes the layout before any row is handled; rowSize then gives the space that
 * writeRow fills, and readRow restores the values. The tests of generated code compare exact text
 * and value numbers, so a change in the order of emission shows up as a failure.
 */
#include "cts/codegen/types/ConstantRowTable.hpp"
#include "RowTestSupport.hpp"
#include "rts/runtime/Value.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace constantrowtabletest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord textType = typeword::make(SqlTypeId::Text);
// The fourth argument makes a type nullable. Such an attribute gets a bit in a flag byte that
// follows the non-nullable part, and takes no further space when it is NULL.
constexpr TypeWord nullableText = typeword::make(SqlTypeId::Text, 0, 0, true);
constexpr TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
//---------------------------------------------------------------------------
/// The table of (text, nullable integer, nullable text)
ConstantRowTable exampleTable() {
    ConstantRowTable table;
    TypeWord types[] = {textType, nullableInteger, nullableText};
    table.setTypes(types, 3);
    return table;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ConstantRowTable, WritesStringsAsLengthsFollowedByTheirBytes) {
    ConstantRowTable table;
    TypeWord types[] = {textType, nullableInteger, nullableText};
    table.setTypes(types, 3);
    // The order is unchanged because the non-nullable text already comes first. The fixed size of
    // 4 covers just the length of that text, without the flag byte and the nullable attributes.
    EXPECT_EQ(table.getSerializer().getOrder(), (vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(table.getSerializer().getFixedSize(), 4u);
    Value values[] = {Value::makeText(textType, "ab"), Value::makeNull(nullableInteger), Value::makeText(nullableText, "xyz")};
    // 4 bytes of length, 1 flag byte, nothing for the NULL integer and 4 bytes of length make 9;
    // the characters add 2 + 3, giving 14. The assertion stops the test before a larger row could
    // overrun the 16-byte buffer.
    ASSERT_EQ(table.rowSize(values, 3), 14u);
    // The fill value makes stray writes visible: the last two bytes must still be 0xEE after a row
    // of 14 bytes.
    vector<uint8_t> buffer(16, 0xEE);
    EXPECT_EQ(table.writeRow(buffer.data(), values, 3), buffer.data() + 14);
    const vector<uint8_t> expected = {2, 0, 0, 0, 1, 3, 0, 0, 0, 'a', 'b', 'x', 'y', 'z', 0xEE, 0xEE};
    EXPECT_EQ(buffer, expected);

    vector<Value> out;
    // Reading returns the position behind the string bytes, the same end that writing returned.
    EXPECT_EQ(table.readRow(buffer.data(), out), buffer.data() + 14);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].type, textType);
    EXPECT_EQ(out[0].text, "ab");
    EXPECT_TRUE(out[1].isNull);
    EXPECT_EQ(out[2].type, nullableText);
    EXPECT_EQ(out[2].text, "xyz");
}
//---------------------------------------------------------------------------
TEST(ConstantRowTable, StringBytesFollowAttributeOrderAndNullsTakeNoBytes) {
    struct Case {
        const char* name;
        vector<Value> values;
        vector<uint8_t> bytes;
    };
    // The nullable text serialises after the non-nullable one, its bytes come first
    vector<Case> cases;
    // The length of "r" comes first, then the flag byte and the length of "pq", yet the characters
    // follow in attribute order as p, q, r: 4 + 1 + 4 + 3 = 12 bytes.
    cases.push_back({"both", {Value::makeText(nullableText, "pq"), Value::makeText(textType, "r")}, {1, 0, 0, 0, 0, 2, 0, 0, 0, 'p', 'q', 'r'}});
    // The empty text still stores a length of 0, whereas the NULL sets bit 1 of the flags and
    // stores no length, so 5 bytes suffice.
    cases.push_back({"null and empty", {Value::makeNull(nullableText), Value::makeText(textType, "")}, {0, 0, 0, 0, 1}});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConstantRowTable table;
        TypeWord types[] = {nullableText, textType};
        table.setTypes(types, 2);
        // The buffer below is sized from the expected bytes, so a differing row size must end the
        // test before writeRow runs.
        ASSERT_EQ(table.rowSize(c.values.data(), 2), c.bytes.size());
        vector<uint8_t> buffer(c.bytes.size());
        EXPECT_EQ(table.writeRow(buffer.data(), c.values.data(), 2), buffer.data() + buffer.size());
        EXPECT_EQ(buffer, c.bytes);
        vector<Value> out;
        EXPECT_EQ(table.readRow(buffer.data(), out), buffer.data() + buffer.size());
        ASSERT_EQ(out.size(), 2u);
        for (size_t index = 0; index < 2; ++index) {
            EXPECT_EQ(out[index].isNull, c.values[index].isNull) << index;
            EXPECT_EQ(out[index].text, c.values[index].text) << index;
            EXPECT_EQ(out[index].type, c.values[index].type) << index;
        }
    }
}
//---------------------------------------------------------------------------
TEST(ConstantRowTable, LoadRowReadsStringsBehindTheSerialisedRow) {
    TwoArgumentFunction f(IRTypeKind::Int8, 1);
    ConstantRowTable table = exampleTable();
    vector<SQLValue> out;
    // The 2 is the lifetime given to the loaded strings. The returned pointer is the position
    // behind the last string.
    IRPtr end = table.loadRow(IRPtr(&f.codegen, f.a.id), out, 2);
    EXPECT_EQ(end.id, 641u);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].value, 521u);
    // A non-nullable attribute has no indicator at all.
    EXPECT_EQ(out[0].isNull, SQLValue::noValue);
    EXPECT_EQ(out[0].type, textType);
    EXPECT_EQ(out[0].lifetime, 2);
    // The integer keeps the flag of the serialised row
    EXPECT_EQ(out[1].value, 283u);
    // Value 188 tests the masked flag bit for being non-zero, so its isnotnull means that the
    // integer is NULL.
    EXPECT_EQ(out[1].isNull, 188u);
    EXPECT_EQ(out[1].lifetime, 1);
    // A NULL string reads length 0 and keeps its indicator
    EXPECT_EQ(out[2].value, 609u);
    EXPECT_EQ(out[2].isNull, 363u);
    EXPECT_EQ(out[2].type, nullableText);
    EXPECT_EQ(out[2].lifetime, 2);
    // With the 14-byte row of the first test, the flag byte 1 skips the integer and leaves the
    // pointer at offset 5; the second length, 3, is loaded there and the characters start at 9.
    // The strings then lie at 9 and 11, and the end is 14. The mask from %575 to %595 forces the
    // length to 0 for a NULL string, so the end pointer does not move for it.
    EXPECT_EQ(body(f),
              "1:\n  %32 = load int32 %a\n  %74 = getelementptr int8 %a, i64 4\n  %120 = getelementptr int8 %74, i64 1\n  %142 = load int8 %74\n"
              "  %167 = and i8 %142, 1\n  %188 = isnotnull i8 %167\n  condbr %188 %3 %2\n\n"
              "2:\n  %233 = load int32 %120\n  %251 = getelementptr int8 %120, i64 4\n  br %3\n\n"
              "3:\n  %283 = phi i32 [i32 0, %1 %233, %2]\n  %316 = phi ptr [%120, %1 %251, %2]\n  %349 = and i8 %142, 2\n  %363 = isnotnull i8 %349\n"
              "  condbr %363 %5 %4\n\n"
              "4:\n  %391 = load int32 %316\n  %409 = getelementptr int8 %316, i64 4\n  br %5\n\n"
              "5:\n  %441 = phi i32 [i32 0, %3 %391, %4]\n  %467 = phi ptr [%316, %3 %409, %4]\n  %521 = call d128 deserializeString (%467, %32)\n"
              "  %543 = zext i64 %32\n  %553 = getelementptr int8 %467, %543\n  %575 = not bool %363\n  %585 = SExt i32 %575\n  %595 = and i32 %441, %585\n"
              "  %609 = call d128 deserializeString (%553, %595)\n  %631 = zext i64 %595\n  %641 = getelementptr int8 %553, %631\n");
}
//---------------------------------------------------------------------------
TEST(ConstantRowTable, LoadRowWithoutStringsCallsNothing) {
    TwoArgumentFunction f(IRTypeKind::Int8, 1);
    ConstantRowTable table;
    TypeWord types[] = {nullableInteger, typeword::make(SqlTypeId::BigInt)};
    table.setTypes(types, 2);
    vector<SQLValue> out;
    table.loadRow(IRPtr(&f.codegen, f.a.id), out, 2);
    ASSERT_EQ(out.size(), 2u);
    string text = f.text();
    // Deserialising strings is what needs a call, so a row of numbers must load with plain
    // instructions.
    EXPECT_EQ(text.find("call"), string::npos) << text;
    EXPECT_EQ(out[0].type, nullableInteger);
}
//---------------------------------------------------------------------------
TEST(ConstantRowTable, EmitsSizeAndWriteOfGeneratedValues) {
    TwoArgumentFunction f(IRTypeKind::Int8, 1);
    CodeGen& cg = f.codegen;
    ConstantRowTable table = exampleTable();
    // The NULL state of the third value depends on argument b at run time, which forces the
    // emitted code to handle both cases.
    IRBool isNull = IRPtr(&cg, f.b.id).isNull();
    // The integer is of a nullable type but has no indicator, so it needs no branch: its bit
    // simply stays clear from the initial store of 0 to the flag byte.
    SQLValue values[] = {
        {&cg, cg.stringValue(2, "ab").id, SQLValue::noValue, textType, 2},
        {&cg, IRInt32(cg, 7).id, SQLValue::noValue, nullableInteger, 0},
        {&cg, cg.stringValue(3, "xyz").id, isNull.id, nullableText, 2},
    };
    // Size and write are emitted into the same function, so their order determines the value
    // numbers checked below.
    IRUInt64 size = table.emitRowSize(cg, values, 3);
    IRPtr end = table.emitWriteRow(IRPtr(&cg, f.a.id), values, 3);
    EXPECT_EQ(size.id, 292u);
    // The end is the result of the second serializeString call. Each call returns the position for
    // the next string, and the second one also receives the NULL indicator.
    EXPECT_EQ(end.id, 723u);
    // Size: 9 + (4 if present) for the serialised row, 2 + (3 if present) for the strings: 18 or 11.
    // The lengths are written in the row, the bytes by serializeString in attribute order
    EXPECT_EQ(body(f),
              "1:\n  %32 = isnull ptr %b\n  %144 = not bool %32\n  %154 = SExt i32 %144\n  %164 = and i32 3, %154\n  %192 = zext i64 %164\n"
              "  %202 = add i64 2, %192\n  %230 = not bool %32\n  %240 = SExt i64 %230\n  %264 = and i64 %240, 4\n  %278 = add i64 9, %264\n"
              "  %292 = add i64 %278, %202\n  store int32 i32 2, %a\n  %338 = getelementptr int8 %a, i64 4\n  %384 = getelementptr int8 %338, i64 1\n"
              "  store int8 i8 0, %338\n  store int32 i32 7, %384\n  %457 = getelementptr int8 %384, i64 4\n  condbr %32 %2 %3\n\n"
              "2:\n  %497 = load int8 %338\n  %522 = or i8 %497, 2\n  store int8 %522, %338\n  br %4\n\n"
              "3:\n  store int32 i32 3, %457\n  %590 = getelementptr int8 %457, i64 4\n  br %4\n\n"
              "4:\n  %622 = phi ptr [%457, %2 %590, %3]\n  %697 = call ptr serializeString (%622, d128 {108168751349762,0}, bool false)\n"
              "  %723 = call ptr serializeString (%697, d128 {34473503461736451,0}, %32)\n");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
