/*
 * Checks how RowSerializer arranges attributes and writes constant rows. build derives the
 * attribute order, the fixed size and the number of null bytes from the types, and the row
 * functions then depend on that result, so build comes first. The round trip checks single bytes
 * too, so that a mistake made alike by writer and reader still shows.
 */
#include "cts/ir/RowSerializer.hpp"
#include "rts/runtime/Value.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
TEST(RowSerializer, OrderAndSizes) {
    struct Case {
        const char* name;
        vector<TypeWord> types;
        vector<uint32_t> order;
        uint32_t fixedSize, nullBytes;
    };
    auto t = [](SqlTypeId id, bool nullable = false) { return typeword::make(id, 0, 0, nullable); };
    // Attributes that can't be NULL come first, larger before smaller, with ties in input order.
    // In the second row BigInt and Integer give 8 + 4 = 12, then come the nullable Text and Bool.
    // The fixed size leaves out nullable attributes, and each of these needs one bit, so nine take
    // two bytes.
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
    // Payloads from 0x100 upwards have two different bytes for attribute 0, which makes the byte
    // order visible below.
    for (uint32_t index = 0; index < 9; ++index) values.push_back(index % 3 == 2 ? Value::makeNull(nullableSmallInt) : Value::makePayload(nullableSmallInt, 0x100 + index));
    values[8] = Value::makeNull(nullableSmallInt);
    // Attributes 2, 5 and 8 are NULL: two null bytes and six values of two bytes
    ASSERT_EQ(serializer.constantRowSize(values.data()), 14u);
    vector<uint8_t> buffer(14);
    EXPECT_EQ(serializer.writeConstantRow(buffer.data(), values.data()), buffer.data() + 14);
    // Bits 2 and 5 are set, 0x04 + 0x20; a set bit means NULL.
    EXPECT_EQ(buffer[0], 0x24);
    // The ninth uses bit 0 of the second byte; the upper bits are 0
    EXPECT_EQ(buffer[1], 0x01);
    // The first value follows the null bytes directly, low byte first: 0x0100 is stored as 00 01.
    EXPECT_EQ(buffer[2], 0x00);
    EXPECT_EQ(buffer[3], 0x01);
    vector<Value> out;
    EXPECT_EQ(serializer.readConstantRow(buffer.data(), out), buffer.data() + 14);
    for (uint32_t index = 0; index < 9; ++index) {
        EXPECT_EQ(out[index].isNull, values[index].isNull) << index;
        EXPECT_EQ(out[index].payloadWord(), values[index].payloadWord()) << index;
    }
}
//---------------------------------------------------------------------------
