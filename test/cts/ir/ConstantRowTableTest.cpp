/*
 * Checks the byte layout of constant rows by writing them to a buffer, comparing each byte and
 * reading them back. A row starts with the serialised fixed part, in which a text is represented
 * by its length, and the string bytes follow it. setTypes comes first, since sizing, writing and
 * reading depend on the column types. rowSize then gives the buffer size, and writeRow and readRow
 * both return the end of the row.
 */
#include "cts/ir/ConstantRowTable.hpp"
#include "rts/runtime/Value.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord textType = typeword::make(SqlTypeId::Text);
constexpr TypeWord nullableText = typeword::make(SqlTypeId::Text, 0, 0, true);
// The last argument makes the type nullable, which adds null information to the row.
constexpr TypeWord nullableInteger = typeword::make(SqlTypeId::Integer, 0, 0, true);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ConstantRowTable, WritesStringsAsLengthsFollowedByTheirBytes) {
    ConstantRowTable table;
    TypeWord types[] = {textType, nullableInteger, nullableText};
    table.setTypes(types, 3);
    EXPECT_EQ(table.getSerializer().getOrder(), (vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(table.getSerializer().getFixedSize(), 4u);
    Value values[] = {Value::makeText(textType, "ab"), Value::makeNull(nullableInteger), Value::makeText(nullableText, "xyz")};
    // Four bytes for the length of "ab", one null byte for the two nullable columns, four for the
    // length of "xyz" and 2 + 3 string bytes make 14. The null integer takes no space of its own.
    ASSERT_EQ(table.rowSize(values, 3), 14u);
    // Two bytes more than the row, filled with a pattern, so that a write past the end shows up in
    // the comparison.
    vector<uint8_t> buffer(16, 0xEE);
    EXPECT_EQ(table.writeRow(buffer.data(), values, 3), buffer.data() + 14);
    const vector<uint8_t> expected = {2, 0, 0, 0, 1, 3, 0, 0, 0, 'a', 'b', 'x', 'y', 'z', 0xEE, 0xEE};
    EXPECT_EQ(buffer, expected);

    vector<Value> out;
    EXPECT_EQ(table.readRow(buffer.data(), out), buffer.data() + 14);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].type, textType);
    EXPECT_EQ(out[0].text(), "ab");
    EXPECT_TRUE(out[1].isNull);
    EXPECT_EQ(out[2].type, nullableText);
    EXPECT_EQ(out[2].text(), "xyz");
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
    // The length of "r" comes first, then the null byte and the length of "pq"; the strings follow
    // in column order.
    cases.push_back({"both", {Value::makeText(nullableText, "pq"), Value::makeText(textType, "r")}, {1, 0, 0, 0, 0, 2, 0, 0, 0, 'p', 'q', 'r'}});
    // Neither value has string bytes, so only the null byte, 1 here, tells the null from an empty
    // text.
    cases.push_back({"null and empty", {Value::makeNull(nullableText), Value::makeText(textType, "")}, {0, 0, 0, 0, 1}});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConstantRowTable table;
        TypeWord types[] = {nullableText, textType};
        table.setTypes(types, 2);
        ASSERT_EQ(table.rowSize(c.values.data(), 2), c.bytes.size());
        vector<uint8_t> buffer(c.bytes.size());
        EXPECT_EQ(table.writeRow(buffer.data(), c.values.data(), 2), buffer.data() + buffer.size());
        EXPECT_EQ(buffer, c.bytes);
        vector<Value> out;
        EXPECT_EQ(table.readRow(buffer.data(), out), buffer.data() + buffer.size());
        ASSERT_EQ(out.size(), 2u);
        for (size_t index = 0; index < 2; ++index) {
            EXPECT_EQ(out[index].isNull, c.values[index].isNull) << index;
            EXPECT_EQ(out[index].text(), c.values[index].text()) << index;
            EXPECT_EQ(out[index].type, c.values[index].type) << index;
        }
    }
}
//---------------------------------------------------------------------------
