/*
 * Builds small columns and blocks and checks which storage form the builder picks and which bytes
 * it writes. The choice follows from the size of the result, from whether values fit a form
 * exactly, and from NULL, which needs a code of its own and so costs a form one of its values. The
 * tests probe the edges where one more value or a NULL tips the choice to the next form. Later
 * tests check the layout of a block, the width rule by itself and the 16-bit float form that the
 * double columns rely on.
 */
#include "BlockTestSupport.hpp"
#include <gtest/gtest.h>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo::blocktest::builder {
namespace {
//---------------------------------------------------------------------------
using namespace block;
using enum BlockCompression;
const TypeWord int32Type = typeword::make(SqlTypeId::Integer);
const TypeWord boolType = typeword::make(SqlTypeId::Bool);
const TypeWord doubleType = typeword::make(SqlTypeId::Double);
const TypeWord textType = typeword::make(SqlTypeId::Text);
//---------------------------------------------------------------------------
/// A short string value
RuntimeString shortString(const char* text) {
    // Zeroes the value, puts the length in the low bytes of word0 and copies the text in from byte
    // 4. The text may have at most 12 bytes; a longer one would run past the 16-byte value.
    RuntimeString value{};
    value.word0 = std::strlen(text);
    std::memcpy(reinterpret_cast<char*>(&value) + 4, text, std::strlen(text));
    return value;
}
//---------------------------------------------------------------------------
TEST(BlockBuilderTest, ChoosesTheSmallestKind) {
    struct Case {
        const char* name;
        std::vector<int32_t> values;
        std::vector<uint8_t> nulls;
        BlockCompression expected;
    };
    // The rows trace the size rule. Four rows of one byte tie with one four-byte Single value, and
    // Single wins. From -128 to 200 the distance is 328, too far for one-byte offsets, while
    // 100000 to 100200 is 200 and fits. In the fifth row the largest offset is 2147483648 + 21,
    // which four bytes hold with room left for NULL.
    const Case cases[] = {
        {"single value twice: 2 bytes beat 4", {5, 5}, {}, Truncated8},
        {"single value four times: a tie keeps Single", {5, 5, 5, 5}, {}, Single},
        {"-127 and 127 with a NULL", {-127, 127, 0}, {0, 0, 1}, Truncated8N},
        {"-128 needs two bytes", {-128, 200, 0, 1, 2, 3, 4, 5}, {}, Truncated16},
        {"minimum and 0: exact four-byte offsets", {std::numeric_limits<int32_t>::min(), 0, 7, 9, 11, 13, 15, 17, 19, 21, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, Offset32N},
        {"narrow range far from 0", {100000, 100003, 100200, 100100, 100001, 100002, 100005, 100007}, {}, Offset8},
    };
    for (const Case& c : cases) {
        TestBlock block = buildColumn(int32Type, c.values, c.nulls);
        EXPECT_EQ(block.column(0).kind(), c.expected) << c.name;
    }
    // The sentinel of the signed one-byte twin
    TestBlock block = buildColumn(int32Type, std::vector<int32_t>{-127, 127, 0}, {0, 0, 1});
    // The third row is the NULL. It is stored as 0x80, which is -128, so with a NULL present -127
    // is the lowest value this form can hold.
    EXPECT_EQ(block.data[2], 0x80);
}
//---------------------------------------------------------------------------
TEST(BlockBuilderTest, AllNullColumn) {
    TestBlock block = buildColumn(int32Type, std::vector<int32_t>{1, 2, 3}, {1, 1, 1});
    const BlockColumn& column = block.column(0);
    EXPECT_EQ(column.kind(), AllNull);
    // A minimum of 1 above a maximum of 0 describes an empty range, so no value can lie within it.
    EXPECT_EQ(loadSigned(column.minValue, 8), 1);
    EXPECT_EQ(loadSigned(column.maxValue, 8), 0);
    EXPECT_TRUE(block.data.empty());
}
//---------------------------------------------------------------------------
TEST(BlockBuilderTest, DictionaryCodeWidths) {
    // Values spread so that no offset or truncation beats the dictionary
    auto spread = [](uint32_t distinct, uint32_t rows) {
        // Steps of 10^12 push the values past 32 bits, so plain storage would take 8 bytes for
        // each of the 4000 rows, far more than one or two bytes of code plus a small dictionary.
        std::vector<int64_t> values(rows);
        for (uint32_t i = 0; i < rows; ++i) values[i] = static_cast<int64_t>(i % distinct) * 1000000000000LL;
        return values;
    };
    const TypeWord bigint = typeword::make(SqlTypeId::BigInt);
    struct Case {
        uint32_t distinct;
        bool withNull;
        BlockCompression expected;
    };
    // 255 distinct values still get one-byte codes and 256 do not. A NULL moves that edge down by
    // one, to 254 and 255.
    for (const Case& c : {Case{255, false, Dictionary8}, Case{256, false, Dictionary16}, Case{254, true, Dictionary8N}, Case{255, true, Dictionary16N}}) {
        std::vector<int64_t> values = spread(c.distinct, 4000);
        std::vector<uint8_t> nulls;
        if (c.withNull) {
            // The value under the NULL is 0, which the column already contains, so the number of
            // distinct values stays at c.distinct.
            values.push_back(0);
            nulls.assign(values.size(), 0);
            nulls.back() = 1;
        }
        EXPECT_EQ(buildColumn(bigint, values, nulls).column(0).kind(), c.expected) << c.distinct << (c.withNull ? " with NULL" : "");
    }
    // A request for one-byte codes is not honoured when the codes need two
    EXPECT_EQ(buildColumn(bigint, spread(300, 4000), {}, Dictionary8).column(0).kind(), Dictionary16);
}
//---------------------------------------------------------------------------
TEST(BlockBuilderTest, BoolAndDoubleColumns) {
    EXPECT_EQ(buildColumn(boolType, std::vector<uint8_t>{0, 1, 1, 0}).column(0).kind(), Uncompressed);
    TestBlock withNull = buildColumn(boolType, std::vector<uint8_t>{0, 1, 1, 0}, {0, 0, 1, 0});
    EXPECT_EQ(withNull.column(0).kind(), Truncated8N);
    // Byte 2 belongs to the NULL row. The marker is 0xFF here, not the 0x80 of the signed integer
    // column.
    EXPECT_EQ(withNull.data[2], 0xFF);
    struct Case {
        double a, b;
        BlockCompression expected;
    };
    // 0.5 and 1.5 fit the 16-bit form exactly. Zero does not, as that form reads bits 0x0000 as
    // 1/32768, so the second pair takes 32-bit floats. 0.1 is not exact even as a float, which
    // leaves the dictionary.
    for (const Case& c : {Case{0.5, 1.5, Truncated16}, Case{0.0, 0.5, Truncated32}, Case{0.1, 0.5, Dictionary8}})
        EXPECT_EQ(buildColumn(doubleType, std::vector<double>{c.a, c.b, c.a, c.b}).column(0).kind(), c.expected) << c.a << " " << c.b;
    // A value beyond the float range keeps the column out of the float forms;
    // the value of a NULL row is ignored, whatever it is
    EXPECT_EQ(buildColumn(doubleType, std::vector<double>{0.5, 1e300, 0.5, 1e300}).column(0).kind(), Dictionary8);
    TestBlock nullRow = buildColumn(doubleType, std::vector<double>{0.5, 1e300, 1.5, 0.5}, {0, 1, 0, 0});
    ASSERT_EQ(nullRow.column(0).kind(), Truncated16N);
    // Row 1 starts at byte 2 in a two-byte form, and its NULL is stored as 0xFFFF.
    EXPECT_EQ(loadUnsigned(nullRow.data.data() + 2, 2), 0xFFFFu);
}
//---------------------------------------------------------------------------
TEST(BlockBuilderTest, RegionLayout) {
    // A one-byte Single region first: the next region starts at 16
    std::vector<uint8_t> flags(6, 1);
    // Six rows with three distinct texts, given out of order so that the sorting of the dictionary
    // becomes visible.
    std::vector<RuntimeString> strings = {shortString("pear"), shortString("apple"), shortString("pear"), shortString("fig"), shortString("apple"), shortString("pear")};
    TestBlock block = buildBlock({boolType, textType}, {flags.data(), strings.data()}, nullptr, 6);
    EXPECT_EQ(block.column(0).kind(), Single);
    EXPECT_EQ(block.column(1).dataOffset, 16u);
    EXPECT_EQ(block.column(1).kind(), Dictionary8);
    // Count, offsets, the bytes back to back, then the codes right behind them
    const uint8_t* region = block.data.data() + 16;
    // After the four-byte count come four offsets, one more than there are strings. The last one,
    // at byte 16, is the total length 5 + 3 + 4 = 12, and the text starts at byte 20.
    EXPECT_EQ(loadUnsigned(region, 4), 3u);
    EXPECT_EQ(loadUnsigned(region + 16, 4), 12u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(region + 20), 12), "applefigpear");
    // Codes are positions in the sorted dictionary: apple is 0, fig 1 and pear 2. They begin at
    // byte 32, which is 20 + 12, without padding.
    const uint8_t expectedCodes[] = {2, 0, 2, 1, 0, 2};
    EXPECT_EQ(std::memcmp(region + 32, expectedCodes, 6), 0);

    // No tuples: only the types
    TestBlock empty = buildBlock({int32Type}, {nullptr}, nullptr, 0);
    // For one column and no tuples, the header holds 1 in its upper 32 bits and 0 in its lower
    // ones.
    EXPECT_EQ(empty.block().header, uint64_t(1) << 32);
    EXPECT_EQ(empty.column(0).type, int32Type);
    EXPECT_EQ(empty.column(0).compression, 0);
    EXPECT_TRUE(empty.data.empty());
}
//---------------------------------------------------------------------------
TEST(BlockBuilderTest, StorageWidthRule) {
    struct Case {
        uint64_t m;
        bool hasNull;
        std::optional<BlockCompression> requested;
        std::optional<BlockCompression> expected;
    };
    // The first number is the largest value to be stored. 255 fills one byte, so a NULL forces
    // two; 0xFFFFFFFF with a NULL has no offset form left. A request for a wider form is followed,
    // but one that is too narrow gives way to the smallest that fits: 70000 needs four bytes
    // although one was asked for.
    const Case cases[] = {
        {0, false, std::nullopt, Offset8},
        {255, false, std::nullopt, Offset8},
        {255, true, std::nullopt, Offset16N},
        {65535, false, std::nullopt, Offset16},
        {uint64_t(1) << 32, false, std::nullopt, std::nullopt},
        {0xFFFFFFFFu, true, std::nullopt, std::nullopt},
        {10, false, Offset32, Offset32},
        {70000, false, Offset8, Offset32},
    };
    for (const Case& c : cases) {
        auto choice = chooseStorageWidth(Offset8, Offset8N, c.m, 10, c.hasNull, c.requested);
        ASSERT_EQ(choice.has_value(), c.expected.has_value()) << c.m;
        // The assertion above has shown that both sides are present or both absent, so the
        // expected kind can be read here.
        if (choice) {
            EXPECT_EQ(choice->kind, *c.expected) << c.m;
        }
    }
    // The truncation family reaches eight bytes on request
    EXPECT_EQ(chooseStorageWidth(Truncated8, Truncated8N, 3, 10, false, Truncated64)->kind, Truncated64);
    // The size is rows times width, 10 * 8 = 80 bytes.
    EXPECT_EQ(chooseStorageWidth(Truncated8, Truncated8N, 3, 10, false, Truncated64)->size, 80u);
}
//---------------------------------------------------------------------------
TEST(BlockBuilderTest, HalfFloatForm) {
    struct Case {
        uint16_t bits;
        double value;
    };
    // This 16-bit form has no zero, infinity or NaN: 0x0000 is 2^-15, and the top exponent is an
    // ordinary one, so 0x7FFF is 65536 * (1 + 1023/1024) = 131008.
    for (const Case& c : {Case{0x3C00, 1.0}, Case{0x0000, 1.0 / 32768}, Case{0x7BFF, 65504.0}, Case{0x7FFF, 131008.0}, Case{0xC000, -2.0}}) EXPECT_EQ(halfFloatValue(c.bits), c.value) << c.bits;
    // The encoder takes the bits of a float rather than the float itself, hence the bit_cast.
    EXPECT_EQ(encodeHalfFloat(std::bit_cast<uint32_t>(1.0f)), 0x3C00);
}
//---------------------------------------------------------------------------
}
}
//---------------------------------------------------------------------------
