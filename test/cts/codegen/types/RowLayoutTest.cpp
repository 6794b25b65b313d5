/*
 * Pins how RowLayout places attributes in a row of fixed size and which code it generates to write
 * and read one. setTypes gives the attributes byte offsets in the given order, without padding,
 * and puts the null bytes behind the data; storeRow and loadRow then work from these entries. The
 * first test checks the numbers alone, the others look at the text of the generated function,
 * mostly with its value ids, so a change in the order of emitted instructions shows up here.
 */
#include "cts/codegen/types/RowLayout.hpp"
#include "RowTestSupport.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace rowlayouttest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::irtest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
constexpr TypeWord textType = typeword::make(SqlTypeId::Text);
constexpr TypeWord nullableText = typeword::make(SqlTypeId::Text, 0, 0, true);
constexpr TypeWord nullableBool = typeword::make(SqlTypeId::Bool, 0, 0, true);
constexpr TypeWord bigintType = typeword::make(SqlTypeId::BigInt);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(RowLayout, Layouts) {
    struct Case {
        const char* name;
        vector<TypeWord> types;
        // One expected offset per type, and likewise for nullBits; a type that is not nullable
        // expects null bit 0, which does not mean that it uses that bit.
        vector<uint32_t> offsets;
        vector<uint32_t> nullBits;
        uint32_t dataSize, nullBytes, total;
        /// The attributes whose null bits lie in bytes of their own
        uint32_t separateBegin = 0, separateEnd = 0;
    };
    vector<TypeWord> nineNullable(9, nullableBool);
    // Texts take 16 bytes and offsets are not aligned: an integer, a text and a bool lie at 0, 4
    // and 20, which gives 21 data bytes and, with one null byte, 22. In "separate middle" the
    // range from 1 to before 4 gets its own null byte: attributes 1 and 3 have bits 8 and 9, while
    // 0 and 4 share the first byte with bits 0 and 1.
    const Case cases[] = {
        {"empty", {}, {}, {}, 0, 0, 0},
        {"int text bool", {nullableInteger, textType, nullableBool}, {0, 4, 20}, {0, 0, 1}, 21, 1, 22},
        {"no nullable", {bigintType, integerType, textType}, {0, 8, 12}, {0, 0, 0}, 28, 0, 28},
        {"bool then text unaligned", {typeword::make(SqlTypeId::Bool), nullableText}, {0, 1}, {0, 0}, 17, 1, 18},
        {"eight nullable", vector<TypeWord>(8, nullableBool), {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}, 8, 1, 9},
        {"nine nullable", nineNullable, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 9, 2, 11},
        {"every class", {typeword::make(SqlTypeId::Bool), typeword::make(SqlTypeId::SmallInt), integerType, bigintType, typeword::make(SqlTypeId::Date), typeword::make(SqlTypeId::Timestamp), typeword::make(SqlTypeId::Interval), typeword::make(SqlTypeId::Double), textType}, {0, 1, 3, 7, 15, 19, 27, 43, 51}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, 67, 0, 67},
        {"separate middle", {nullableBool, nullableBool, integerType, nullableBool, nullableBool}, {0, 1, 2, 6, 7}, {0, 8, 0, 9, 1}, 8, 2, 10, 1, 4},
        {"separate after a full byte", nineNullable, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 9, 2, 11, 8, 9},
        {"separate without nullable", {nullableBool, integerType}, {0, 1}, {0, 0}, 5, 1, 6, 1, 2},
        {"only separate", {nullableBool, nullableBool}, {0, 1}, {0, 1}, 2, 1, 3, 0, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowLayout layout;
        // A second call replaces everything
        TypeWord other[] = {nullableText, nullableText};
        layout.setTypes(other, 2);
        layout.setTypes(c.types.data(), static_cast<uint32_t>(c.types.size()), c.separateBegin, c.separateEnd);
        // The loop indexes the entries by the types of the case, so a wrong count must end the
        // test here.
        ASSERT_EQ(layout.getEntries().size(), c.types.size());
        for (size_t index = 0; index < c.types.size(); ++index) {
            EXPECT_EQ(layout.getEntries()[index].offset, c.offsets[index]) << index;
            EXPECT_EQ(layout.getEntries()[index].nullBit, c.nullBits[index]) << index;
        }
        EXPECT_EQ(layout.getDataSize(), c.dataSize);
        EXPECT_EQ(layout.getNullByteCount(), c.nullBytes);
        EXPECT_EQ(layout.getTotalSize(), c.total);
    }
}
//---------------------------------------------------------------------------
TEST(RowLayout, StoreRowWritesNullBitsOnceAndStringsThroughTheRuntime) {
    TwoArgumentFunction f(IRTypeKind::Int8, 1);
    RowLayout layout;
    TypeWord types[] = {nullableInteger, textType, nullableBool};
    layout.setTypes(types, 3);
    CodeGen& cg = f.codegen;
    // The null test of the pointer argument gives an indicator that is unknown while generating,
    // so its bit cannot fold to a constant.
    IRBool isNull = IRPtr(&cg, f.b.id).isNull();
    // One value for each way of handling: a constant with a run-time indicator, a text without
    // indicator, and a NULL known while generating.
    SQLValue values[] = {
        {&cg, IRInt32(cg, 7).id, isNull.id, nullableInteger, 0},
        {&cg, IRPtr(&cg, f.b.id).load(IRType(IRTypeKind::Data128)), SQLValue::noValue, textType, 2},
        nullValue(cg, nullableBool),
    };
    // The null byte lies at 21, right after the data. The bool's bit 1 is first cleared with the
    // mask -3 and then set with 2, and the byte is stored last, after the branches of the text
    // have met again in block 4.
    layout.storeRow(values, IRBytePtr(&cg, f.a.id, 0));
    // The integer starts its null byte from zero, the NULL bool's constant folds, one store of the byte;
    // the string is stored as it is when inline or persistent, else through the runtime
    EXPECT_EQ(body(f),
              "1:\n  %32 = isnull ptr %b\n  %52 = load data128 %b\n  %108 = getelementptr int8 %a, i64 21\n  %137 = zext i8 %32\n  store int32 i32 7, %a\n"
              "  %176 = extractdata128 i64 %52 0\n  %201 = and i64 %176, 4294967295\n  %229 = cmpule i64 %201, 12\n"
              "  %243 = extractdata128 i64 %52 1\n  %268 = lshr i64 %243, 62\n  %296 = isnull i64 %268\n  %306 = or bool %229, %296\n  condbr %306 %2 %3\n\n"
              "2:\n  %362 = getelementptr int8 %a, i64 4\n  store data128 %52, %362\n  br %4\n\n"
              "3:\n  %416 = getelementptr int8 %a, i64 4\n  call void storeOwningPersistent (%416, %52)\n  br %4\n\n"
              "4:\n  %519 = and i8 %137, -3\n  %533 = or i8 %519, 2\n  store bool bool false, %a, i32 20\n  store int8 %533, %108\n");
}
//---------------------------------------------------------------------------
TEST(RowLayout, OwningStoreOfAConstantStringNeedsNoCallWhenInline) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", "1:\n  store data128 d128 {27974191445704707,0}, %a\n"},
        {"a constant longer than twelve bytes", ""},
    };
    for (const Case& c : cases) {
        TwoArgumentFunction f(IRTypeKind::Int8, 1);
        RowLayout layout;
        TypeWord types[] = {textType};
        layout.setTypes(types, 1);
        CodeGen& cg = f.codegen;
        // The length passed is that of the characters without the terminating zero.
        SQLValue values[] = {{&cg, cg.stringValue(static_cast<uint32_t>(std::string(c.text).size()), c.text).id, SQLValue::noValue, textType, 1}};
        layout.storeRow(values, IRBytePtr(&cg, f.a.id, 0));
        // body ends the function, so its text is taken once and used by both checks.
        std::string text = body(f);
        // A case with expected text fixes the whole body; the other only needs some call whose
        // name starts with storeOwning, as its constant is too long to be stored inline.
        if (*c.expected)
            EXPECT_EQ(text, c.expected) << c.text;
        else
            EXPECT_NE(text.find("call void storeOwning"), std::string::npos) << c.text << "\n" << text;
    }
}
//---------------------------------------------------------------------------
TEST(RowLayout, LoadRowReadsEachNullByteOnce) {
    TwoArgumentFunction f(IRTypeKind::Int8, 1);
    RowLayout layout;
    TypeWord types[] = {nullableInteger, textType, nullableBool};
    layout.setTypes(types, 3);
    vector<SQLValue> out;
    // The base offset 8 is added to the entries: the integer is read at 8, the text at 12, the
    // bool at 28 and the null byte at 29. The second argument, 1, is found again as the lifetime
    // of the first value.
    layout.loadRow(out, 1, IRBytePtr(&f.codegen, f.a.id, 8));
    ASSERT_EQ(out.size(), 3u);
    // A type that is not nullable gets no indicator, so no bit is tested for the text.
    EXPECT_EQ(out[1].isNull, SQLValue::noValue);
    EXPECT_EQ(out[2].type, nullableBool);
    EXPECT_EQ(out[0].lifetime, 1);
    EXPECT_EQ(body(f),
              "1:\n  %56 = getelementptr int8 %a, i64 29\n  %78 = load int8 %56\n  %103 = and i8 %78, 1\n  %124 = isnotnull i8 %103\n"
              "  %144 = load int32 %a, i32 2\n  %190 = getelementptr int8 %a, i64 12\n  %212 = load data128 %190\n"
              "  %237 = and i8 %78, 2\n  %251 = isnotnull i8 %237\n  %271 = load bool %a, i32 28\n");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
