/*
 * Checks how compressed column blocks are unpacked into plain element arrays plus a NULL bitmap,
 * by a contiguous row range and by a list of row positions. Blocks written by hand pin down how
 * stored items decode, while blocks from the builder cover string dictionaries, several columns at
 * once and the bitmap layout. Output buffers start with a known fill pattern, so bytes that must
 * stay untouched and bytes that must be written both show up in the comparison. The output pointer
 * list holds one pointer per requested column, in request order, with the bitmap last.
 */
#include "rts/runtime/selection/block/BlockUnpack.hpp"
#include "BlockTestSupport.hpp"
#include <gtest/gtest.h>
#include <bit>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo::blocktest::unpack {
namespace {
//---------------------------------------------------------------------------
using namespace block;
using enum BlockCompression;
//---------------------------------------------------------------------------
/// The bytes of a list of values
template <typename T>
std::vector<uint8_t> bytesOf(std::initializer_list<T> values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(T));
    // Copies the values in host byte order, so multi-byte items land in the region exactly as they
    // lie in memory.
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}
/// Byte vectors one after the other
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}
//---------------------------------------------------------------------------
/// A one-column block written byte by byte: the region at offset 0, padded
/// to 16 bytes as the builder pads it
TestBlock handBlock(TypeWord type, BlockCompression kind, int64_t minValue, std::vector<uint8_t> region, uint32_t rows) {
    TestBlock result;
    // The zero fill also sets the fields not assigned below, which leaves the column's data offset
    // at 0, where the region starts.
    result.header.assign(CompressedBlock::byteSize(1) / 8, 0);
    auto& block = *reinterpret_cast<CompressedBlock*>(result.header.data());
    // The row count sits in the low 32 bits and the column count in the high 32, so three rows in
    // one column give 0x100000003.
    block.header = rows | (uint64_t(1) << 32);
    BlockColumn& column = block.column(0);
    column.type = type;
    column.compression = kindByte(kind);
    // A negative base is kept as its two's complement: -5 is stored as 0xFFFFFFFFFFFFFFFB, and
    // adding an offset to it wraps to the right result.
    storeLow(column.minValue, static_cast<uint64_t>(minValue), 8);
    // Rounds up to the next multiple of 16: 3 bytes become 16, 16 stay 16, and the empty region of
    // an AllNull case stays empty.
    region.resize((region.size() + 15) & ~size_t(15), 0);
    result.data = std::move(region);
    return result;
}
//---------------------------------------------------------------------------
/// The elements and the NULL flags of every row of a one-column block
struct Unpacked {
    /// The elements, back to back
    std::vector<uint8_t> elements;
    /// Row j is NULL
    std::vector<bool> isNull;
};
/// Unpacks the rows of a one-column block into outputs prefilled with 0xCD
Unpacked unpackOne(const TestBlock& block, const std::vector<uint32_t>& rows, bool asRange, uint32_t width) {
    // The address of column serves as a request list with one entry, index 0.
    const uint32_t count = static_cast<uint32_t>(rows.size()), column = 0;
    Unpacked result{std::vector<uint8_t>(static_cast<size_t>(count) * width, 0xCD), {}};
    // One byte per row is enough, because a single requested column owns at most one NULL bit.
    std::vector<uint8_t> bitmap(count, 0xCD);
    void* outputs[2] = {result.elements.data(), bitmap.data()};
    // The range form uses just the first row and the count, so rows must be non-empty and
    // consecutive here.
    if (asRange)
        unpackRowRange(block.block(), block.data.data(), rows.front(), rows.front() + count, 1, &column, outputs);
    else
        unpackPositions(block.block(), block.data.data(), count, rows.data(), 1, &column, outputs);
    // Nullability comes from the column type and not from the compression kind, since the type
    // decides whether the column owns a bit in the bitmap.
    const bool nullable = typeword::isNullable(block.column(0).type);
    for (uint32_t j = 0; j < count; ++j) result.isNull.push_back(nullable ? (bitmap[j] & 1) != 0 : false);
    if (nullable) {
        // The fill 0xCD has some of bits 1 to 7 set, so this fails if the unpacker merges its bit
        // into the old byte instead of writing the whole byte.
        for (uint32_t j = 0; j < count; ++j) EXPECT_EQ(bitmap[j] & 0xFE, 0) << "row " << j;
    } else {
        for (uint32_t j = 0; j < count; ++j) EXPECT_EQ(bitmap[j], 0xCD) << "row " << j;
    }
    return result;
}
//---------------------------------------------------------------------------
TEST(BlockUnpackTest, ColumnDecoders) {
    const TypeWord int16Type = typeword::make(SqlTypeId::SmallInt), int32Type = typeword::make(SqlTypeId::Integer), bigint = typeword::make(SqlTypeId::BigInt);
    const TypeWord date = typeword::make(SqlTypeId::Date), time = typeword::make(SqlTypeId::Time), doubleType = typeword::make(SqlTypeId::Double);
    const TypeWord wide = typeword::make(SqlTypeId::BigNumeric), boolType = typeword::make(SqlTypeId::Bool), text = typeword::make(SqlTypeId::Text);
    auto nullable = [](TypeWord type) { return type | typeword::nullableBit; };
    const double negativeInfinity = -std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        TypeWord type;
        BlockCompression kind;
        int64_t minValue;
        std::vector<uint8_t> region;
        std::vector<uint8_t> expected;
        std::vector<bool> isNull;
    };
    // The expected bytes cover NULL rows too: a sentinel item still decodes like a value, so an
    // Offset16N item of 0xFFFF over base 5000 is flagged NULL and leaves 70535 in the element. For
    // smallint Offset32, 0x10005 plus -5 is 0x10000, whose low 16 bits are 0. Comparing bytes also
    // lets the NaN row match, which a comparison of doubles would reject.
    const Case cases[] = {
        {"int32 Truncated8 sign-extends 0xFE", int32Type, Truncated8, 0, {0xFE, 0x01, 0x7F}, bytesOf<int32_t>({-2, 1, 127}), {0, 0, 0}},
        {"date Truncated8 zero-extends 0xFE", date, Truncated8, 0, {0xFE, 0x01, 0x80}, bytesOf<uint32_t>({254, 1, 128}), {0, 0, 0}},
        {"int32 Truncated8N: 0x80 is NULL and -128", nullable(int32Type), Truncated8N, 0, {0x80, 0x05, 0xFF}, bytesOf<int32_t>({-128, 5, -1}), {1, 0, 0}},
        {"date Truncated8N: 0xFF is NULL and 255", nullable(date), Truncated8N, 0, {0xFF, 0x80, 0x00}, bytesOf<uint32_t>({255, 128, 0}), {1, 0, 0}},
        {"int32 Offset8 from 1000", int32Type, Offset8, 1000, {200, 0, 255}, bytesOf<int32_t>({1200, 1000, 1255}), {0, 0, 0}},
        {"time Offset16N: 0xFFFF is NULL, base + 65535", nullable(time), Offset16N, 5000, bytesOf<uint16_t>({0xFFFF, 1, 0xFFFE}), bytesOf<uint64_t>({5000 + 65535, 5001, 5000 + 65534}), {1, 0, 0}},
        {"smallint Offset32: the low 16 bits of base + offset", int16Type, Offset32, -5, bytesOf<uint32_t>({0x10005, 3, 0}), bytesOf<int16_t>({0, -2, -5}), {0, 0, 0}},
        {"bigint Truncated64N: the signed sentinel is NULL", nullable(bigint), Truncated64N, 0, bytesOf<uint64_t>({uint64_t(1) << 63, 7, ~uint64_t(0)}), bytesOf<int64_t>({std::numeric_limits<int64_t>::min(), 7, -1}), {1, 0, 0}},
        {"time Truncated64N: the same item is a value", nullable(time), Truncated64N, 0, bytesOf<uint64_t>({uint64_t(1) << 63, 7, ~uint64_t(0)}), bytesOf<uint64_t>({uint64_t(1) << 63, 7, ~uint64_t(0)}), {0, 0, 1}},
        {"int32 Truncated64 keeps the low 4 bytes", int32Type, Truncated64, 0, bytesOf<int64_t>({0x100000005, -1, 0x7FFFFFFF}), bytesOf<int32_t>({5, -1, 0x7FFFFFFF}), {0, 0, 0}},
        {"bigint Dictionary16N: codes >= n are NULL and zero", nullable(bigint), Dictionary16N, 0, concat({bytesOf<uint32_t>({3}), bytesOf<int64_t>({-5, 10, 99}), bytesOf<uint16_t>({0, 2, 3, 0xFFFF})}), bytesOf<int64_t>({-5, 99, 0, 0}), {0, 0, 1, 1}},
        {"date Dictionary8: entries by code", date, Dictionary8, 0, concat({bytesOf<uint32_t>({2}), bytesOf<uint32_t>({7, 4000000000u}), bytesOf<uint8_t>({1, 0, 1})}), bytesOf<uint32_t>({4000000000u, 7, 4000000000u}), {0, 0, 0}},
        {"double Truncated16: 0x3C00 is 1, 0xC000 is -2, 0 is 2^-15", doubleType, Truncated16, 0, bytesOf<uint16_t>({0x3C00, 0xC000, 0x0000}), bytesOf<double>({1.0, -2.0, 1.0 / 32768}), {0, 0, 0}},
        {"double Truncated16N: 0xFFFF is NULL and -131008", nullable(doubleType), Truncated16N, 0, bytesOf<uint16_t>({0xFFFF, 0x7FFF, 0x3C00}), bytesOf<double>({-131008.0, 131008.0, 1.0}), {1, 0, 0}},
        {"double Truncated32N: negative infinity is NULL, NaN is not", nullable(doubleType), Truncated32N, 0, bytesOf<float>({-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 2.5f}), bytesOf<double>({negativeInfinity, nan, 2.5}), {1, 0, 0}},
        {"bignumeric Truncated16 0xFFFE: -2, high half all ones", wide, Truncated16, 0, bytesOf<uint16_t>({0xFFFE, 0x0003, 0x8000}), bytesOf<__int128>({-2, 3, -32768}), {0, 0, 0}},
        {"bignumeric Truncated8N: 0x80 is NULL", nullable(wide), Truncated8N, 0, {0x7F, 0x80, 0x81}, bytesOf<__int128>({127, -128, -127}), {0, 1, 0}},
        {"smallint Single", int16Type, Single, 0, bytesOf<int16_t>({-7}), bytesOf<int16_t>({-7, -7, -7}), {0, 0, 0}},
        {"bool Single fills the bytes", boolType, Single, 0, {1}, {1, 1, 1}, {0, 0, 0}},
        {"int32 AllNull leaves the elements alone", nullable(int32Type), AllNull, 0, {}, std::vector<uint8_t>(12, 0xCD), {1, 1, 1}},
        {"text AllNull gives empty strings", nullable(text), AllNull, 0, {}, std::vector<uint8_t>(48, 0), {1, 1, 1}},
    };
    for (const Case& c : cases) {
        const uint32_t rows = static_cast<uint32_t>(c.isNull.size()), width = physicalClassSizes[static_cast<uint8_t>(physicalClassOf(c.type))];
        // Stops on a table entry whose expected bytes do not fit its row count, because the erase
        // of row 1 below relies on that size.
        ASSERT_EQ(c.expected.size(), static_cast<size_t>(rows) * width) << c.name;
        TestBlock block = handBlock(c.type, c.kind, c.minValue, c.region, rows);
        std::vector<uint32_t> all;
        for (uint32_t row = 0; row < rows; ++row) all.push_back(row);
        // Every row as a range, and the rows without row 1 as a gathered list
        Unpacked range = unpackOne(block, all, true, width);
        EXPECT_EQ(range.elements, c.expected) << c.name;
        EXPECT_EQ(range.isNull, c.isNull) << c.name;
        std::vector<uint32_t> gathered = all;
        // Dropping row 1 leaves rows 0 and 2 onwards, so the list has a gap and cannot be handled
        // as a dense run.
        gathered.erase(gathered.begin() + 1);
        Unpacked list = unpackOne(block, gathered, false, width);
        std::vector<uint8_t> expected = c.expected;
        // Cuts the bytes of row 1 out of the expectation; at width 4 these are bytes 4 to 7.
        expected.erase(expected.begin() + width, expected.begin() + 2 * width);
        std::vector<bool> isNull = c.isNull;
        isNull.erase(isNull.begin() + 1);
        EXPECT_EQ(list.elements, expected) << c.name;
        EXPECT_EQ(list.isNull, isNull) << c.name;
    }
}
//---------------------------------------------------------------------------
/// A text value; long ones point at the text itself
RuntimeString textOf(const std::string& text) { return RuntimeString::create(text.data(), static_cast<uint32_t>(text.size()), RuntimeString::Persistent); }
//---------------------------------------------------------------------------
TEST(BlockUnpackTest, StringDictionaries) {
    // The lengths sit on both sides of the inline limit: 12 bytes still fit into the string value,
    // 13 do not. Both strings must outlive buildBlock, as the long values point into them.
    const std::string longText = "thirteen byte", shortText = "twelve bytes";
    struct Case {
        const char* name;
        BlockCompression kind;
        uint32_t rows;
    };
    // One-byte codes build the entries once when 2n is below the rows, else per row
    const Case cases[] = {
        {"Dictionary8, 5 rows", Dictionary8, 5}, {"Dictionary8, 4 rows", Dictionary8, 4}, {"Dictionary8N, 5 rows", Dictionary8N, 5}, {"Dictionary8N, 4 rows", Dictionary8N, 4}, {"WideDictionary8, 5 rows", WideDictionary8, 5}, {"WideDictionary8N, 4 rows", WideDictionary8N, 4},
        {"Dictionary16N", Dictionary16N, 5}, {"WideDictionary16", WideDictionary16, 4}, {"Dictionary32", Dictionary32, 3}, {"WideDictionary32N", WideDictionary32N, 5},
    };
    for (const Case& c : cases) {
        // The twins hold a NULL in row 2
        const bool withNull = isNullTwin(kindByte(c.kind));
        // The column is nullable exactly when the kind has a NULL code, so the type and the forced
        // kind agree.
        const TypeWord text = typeword::make(SqlTypeId::Text, 0, 0, withNull);
        std::vector<RuntimeString> values;
        std::vector<uint8_t> nulls;
        for (uint32_t row = 0; row < c.rows; ++row) {
            // Row 2 gets the long text even in the twins; its NULL flag alone makes it NULL, and
            // rows 0 and 1 still supply both dictionary entries.
            values.push_back(textOf(row % 2 ? shortText : longText));
            nulls.push_back(withNull && row == 2);
        }
        // The string base is 0 because the values already carry absolute addresses. The last
        // argument asks for a kind instead of leaving the choice to the builder, and the assertion
        // below confirms it was used.
        TestBlock block = buildBlock({text}, {values.data()}, nulls.data(), c.rows, 0, c.kind);
        ASSERT_EQ(block.column(0).kind(), c.kind) << c.name;
        for (bool asRange : {true, false}) {
            std::vector<uint32_t> rows;
            for (uint32_t row = 0; row < c.rows; ++row)
                if (asRange || row != 1) rows.push_back(row);
            Unpacked unpacked = unpackOne(block, rows, asRange, 16);
            for (uint32_t j = 0; j < rows.size(); ++j) {
                RuntimeString element;
                // The elements lie in a plain byte vector, so the 16 bytes are copied into a
                // string value before its methods are used.
                std::memcpy(&element, unpacked.elements.data() + 16 * j, 16);
                SCOPED_TRACE(std::string(c.name) + (asRange ? " range" : " list") + " row " + std::to_string(rows[j]));
                EXPECT_EQ(unpacked.isNull[j], withNull && rows[j] == 2);
                if (withNull && rows[j] == 2) {
                    // The OR is zero only if both words are, so a NULL row must yield an empty
                    // string with no leftover pointer.
                    EXPECT_EQ(element.word0 | element.word1, 0u);
                    continue;
                }
                EXPECT_EQ(element.view(), rows[j] % 2 ? shortText : longText);
                if (rows[j] % 2) {
                    EXPECT_TRUE(element.isInline());
                    continue;
                }
                // The long string borrows the data area
                EXPECT_EQ(element.storageClass(), 0u);
                auto address = reinterpret_cast<const uint8_t*>(element.data());
                // The whole text has to lie inside the block's data area, which means unpacked
                // long strings stay valid only as long as that block does.
                EXPECT_TRUE(address >= block.data.data() && address + element.length() <= block.data.data() + block.data.size());
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST(BlockUnpackTest, RowsAndNullBitmap) {
    // Column 0 nullable int32 (NULL in rows 1 and 6), column 1 int32 without NULLs, column 2 nullable bool (NULL in row 3)
    const TypeWord nullableInt = typeword::make(SqlTypeId::Integer, 0, 0, true), plainInt = typeword::make(SqlTypeId::Integer), nullableBool = typeword::make(SqlTypeId::Bool, 0, 0, true);
    const uint32_t rows = 20;
    std::vector<int32_t> a(rows), b(rows);
    std::vector<uint8_t> flags(rows), nullArea(rows, 0);
    for (uint32_t row = 0; row < rows; ++row) {
        a[row] = static_cast<int32_t>(row * 1000);
        b[row] = -static_cast<int32_t>(row);
        // Sets the flag in rows 0, 3, 6 and so on, so the NULL bool in row 3 has a 1 stored
        // beneath it.
        flags[row] = row % 3 == 0;
    }
    // Each row has one byte here, and the bits are numbered over the nullable columns only: column
    // 0 takes bit 0, column 2 takes bit 1, and column 1 has none.
    nullArea[1] |= 1;
    nullArea[6] |= 1;
    nullArea[3] |= 2;
    TestBlock block = buildBlock({nullableInt, plainInt, nullableBool}, {a.data(), b.data(), flags.data()}, nullArea.data(), rows);
    ASSERT_TRUE(isNullTwin(block.column(0).compression));

    /// Unpacks requested columns at rows given as positions (or a range when
    /// range is set); the bitmap is prefilled with 0xCD
    struct Result {
        std::vector<std::vector<int32_t>> values;
        std::vector<uint8_t> bitmap;
    };
    auto unpack = [&](const std::vector<uint32_t>& positions, const std::vector<uint32_t>& columns, uint32_t stride, std::optional<RowRange> range = std::nullopt) {
        const uint32_t count = range ? range->end - range->begin : static_cast<uint32_t>(positions.size());
        // Each output has one entry more than needed. It acts as a guard against writing past the
        // end and leaves something to inspect when no rows are requested.
        Result result{std::vector<std::vector<int32_t>>(columns.size(), std::vector<int32_t>(count + 1, 0x5A5A5A5A)), std::vector<uint8_t>(count * stride + 1, 0xCD)};
        std::vector<void*> outputs;
        // The bool column also gets an int32 buffer; its one-byte elements are packed four to an
        // entry.
        for (auto& values : result.values) outputs.push_back(values.data());
        outputs.push_back(result.bitmap.data());
        if (range)
            unpackRowRange(block.block(), block.data.data(), range->begin, range->end, static_cast<uint32_t>(columns.size()), columns.data(), outputs.data());
        else
            unpackPositions(block.block(), block.data.data(), count, positions.data(), static_cast<uint32_t>(columns.size()), columns.data(), outputs.data());
        return result;
    };
    const std::vector<uint32_t> abc = {0, 1, 2};

    // No columns: the bitmap stays untouched; no rows: nothing is written
    Result none = unpack({4, 6}, {}, 1);
    // Two rows at stride 1 plus the guard make three bytes, which keep the fill because no column
    // was there to write them.
    EXPECT_EQ(none.bitmap, (std::vector<uint8_t>{0xCD, 0xCD, 0xCD}));
    Result empty = unpack({}, abc, 1);
    EXPECT_EQ(empty.bitmap, (std::vector<uint8_t>{0xCD}));
    EXPECT_EQ(empty.values[0][0], 0x5A5A5A5A);
    Result emptyRange = unpack({}, abc, 1, RowRange{7, 7});
    EXPECT_EQ(emptyRange.values[1][0], 0x5A5A5A5A);

    // (nullable A, plain B, nullable C): A owns bit 0, C bit 1, B none
    struct RowsCase {
        const char* name;
        std::vector<uint32_t> positions;
        std::vector<uint32_t> rows;
    };
    // A list counts as dense when last - first + 1 equals its length: {4, 5, 6} gives 3 for 3
    // entries, while {1, 3, 4} gives 4 for 3 and has to be gathered. The last case has ends 1 and
    // 5 with 5 entries, so it stands for rows 1 to 5.
    const RowsCase rowCases[] = {
        {"one position", {6}, {6}},
        {"consecutive positions", {4, 5, 6}, {4, 5, 6}},
        {"gathered positions", {1, 3, 4}, {1, 3, 4}},
        // The compact dense form: the entries between the ends are never read
        {"dense list by its ends", {1, 0xDEADBEEF, 0, 7, 5}, {1, 2, 3, 4, 5}},
    };
    for (const RowsCase& c : rowCases) {
        Result result = unpack(c.positions, abc, 1);
        for (uint32_t j = 0; j < c.rows.size(); ++j) {
            uint32_t row = c.rows[j];
            SCOPED_TRACE(std::string(c.name) + " row " + std::to_string(row));
            uint8_t expectedBits = (row == 1 || row == 6 ? 1 : 0) | (row == 3 ? 2 : 0);
            EXPECT_EQ(result.bitmap[j], expectedBits);
            // The element under a NULL is unspecified for this test, so it is compared only when
            // the row holds a value.
            if (!(expectedBits & 1)) {
                EXPECT_EQ(result.values[0][j], a[row]);
            }
            EXPECT_EQ(result.values[1][j], b[row]);
            if (!(expectedBits & 2)) {
                // Picks byte j out of the packed int32 buffer: j = 5 reads entry 1 shifted right
                // by 8, which is its second byte on a little-endian machine.
                EXPECT_EQ(static_cast<uint8_t>(result.values[2][j / 4] >> (8 * (j % 4))), flags[row]);
            }
        }
        EXPECT_EQ(result.bitmap[c.rows.size()], 0xCD) << c.name;
    }

    // Nine nullable occurrences (one column eight times, then another):
    // two bytes per row, the ninth owns bit 0 of the second byte
    const std::vector<uint32_t> nine = {0, 0, 0, 0, 0, 0, 0, 0, 2};
    for (bool asRange : {false, true}) {
        Result result = asRange ? unpack({}, nine, 2, RowRange{1, 5}) : unpack({1, 2, 3, 4}, nine, 2);
        SCOPED_TRACE(asRange ? "range" : "positions");
        // Two bytes per row for rows 1 to 4, then the guard. Row 1 is NULL in column 0, so its
        // eight occurrences give 0xFF; row 3 is NULL in column 2, so the ninth bit gives 0x01 in
        // the second byte.
        EXPECT_EQ(result.bitmap, (std::vector<uint8_t>{0xFF, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xCD}));
        // Index 1 is row 2, and each repeated request must fill its own buffer with 2000.
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(result.values[i][1], a[2]) << "occurrence " << i;
    }

    // A nullable column stored without a NULL kind leaves its bits clear
    std::vector<int32_t> full = {1, 2, 3};
    std::vector<uint8_t> noNulls(3, 0);
    TestBlock clean = buildBlock({nullableInt}, {full.data()}, noNulls.data(), 3);
    // The type is nullable but no row is NULL, so the builder must pick a kind without a NULL code
    // for the next check to mean anything.
    ASSERT_FALSE(isNullTwin(clean.column(0).compression));
    std::vector<int32_t> values(3);
    std::vector<uint8_t> bitmap(3, 0xCD);
    void* outputs[2] = {values.data(), bitmap.data()};
    const uint32_t column = 0;
    unpackRowRange(clean.block(), clean.data.data(), 0, 3, 1, &column, outputs);
    // The bytes must change from 0xCD to 0: a nullable column owns its bit even if its stored form
    // cannot express NULL.
    EXPECT_EQ(bitmap, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(values, full);
}
//---------------------------------------------------------------------------
}
}
//---------------------------------------------------------------------------
