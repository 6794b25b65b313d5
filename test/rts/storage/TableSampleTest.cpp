/*
 * Feeds tuples through table statistics, computes samples from them and checks the column-wise
 * buffer, the value dictionary and the per-column statistics. Most tests take the same path: a
 * fixture builds the layout, tuples go in through a local state, the state is handed back, and
 * computeSample fills a TableSample. Further tests load a sample into fresh statistics and compute
 * it again, or damage a computed sample and ask whether it still fits its layout. Several
 * expectations depend on the packed layout of makeLayout and on the exact values that feedMixed
 * generates.
 */
#include "StorageTestSupport.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include "rts/storage/TableSample.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tablesampletest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::storagetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The members of a set
vector<uint32_t> membersOf(const DynamicBitSet& set) {
    vector<uint32_t> result;
    // The members come in the iterator's order, and the expected lists of the dictionary test are
    // ascending.
    for (auto it = set.begin(); !it.atEnd(); ++it) result.push_back(*it);
    return result;
}
//---------------------------------------------------------------------------
/// A value of width w of row i of the column at a tuple offset
template <typename T>
T sampleValue(const TableSample& sample, uint32_t offset, uint32_t row) {
    T value;
    // The values of one column lie next to each other, so the row is scaled by the value's width
    // and not by the tuple size. The copy avoids any demand on alignment, which packed columns do
    // not guarantee.
    memcpy(&value, sample.columnDataAt(offset) + row * sizeof(T), sizeof(T));
    return value;
}
//---------------------------------------------------------------------------
TEST(TableSampleTest, DictionaryEncodesOneColumnAtATime) {
    struct Case {
        const char* name;
        vector<uint64_t> hashes;
        vector<uint16_t> ids;
        vector<uint32_t> singletons;
        uint16_t distinct;
        uint32_t idBits;
    };
    // Values that occur more than once get ids from 0 in order of first appearance. A value that
    // occurs once gets id 0 and a singleton bit instead, so an id means something only where that
    // bit is clear. The distinct count covers both kinds, while the id bits depend on the repeated
    // values alone: 7, 7, 9, 9, 9, 5 has three distinct values, but only two need ids, so one bit
    // is enough. Three repeated values need 2 bits and five need 3.
    const Case cases[] = {
        {"repeats and a singleton", {7, 7, 9, 9, 9, 5}, {0, 0, 1, 1, 1, 0}, {5}, 3, 1},
        {"all different", {4, 3, 2, 1}, {0, 0, 0, 0}, {0, 1, 2, 3}, 4, 0},
        {"all the same", {8, 8, 8}, {0, 0, 0}, {}, 1, 0},
        {"three repeated values", {1, 2, 3, 3, 2, 1, 9}, {0, 1, 2, 2, 1, 0, 0}, {6}, 4, 2},
        {"five repeated values", {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, {}, 5, 3},
        {"no rows", {}, {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleDictionary dictionary;
        uint16_t rows = static_cast<uint16_t>(c.hashes.size());
        // There are two columns and only the second is encoded, so a result written to the wrong
        // column shows up in the checks of column 0.
        dictionary.reset(rows, 2);
        dictionary.encodeColumn(1, c.hashes.data());
        EXPECT_EQ(vector<uint16_t>(dictionary.columnIds(1), dictionary.columnIds(1) + rows), c.ids);
        EXPECT_EQ(membersOf(dictionary.singletons[1]), c.singletons);
        // The set is sized by the number of rows and not by its highest member: 6 rows take one
        // word, and no rows take none.
        EXPECT_EQ(dictionary.singletons[1].wordCount(), (rows + 63u) / 64);
        EXPECT_EQ(dictionary.distinctCounts[1], c.distinct);
        EXPECT_EQ(dictionary.idBits(1), c.idBits);
        // The other column stays empty
        EXPECT_EQ(dictionary.distinctCounts[0], 0);
        EXPECT_EQ(vector<uint16_t>(dictionary.columnIds(0), dictionary.columnIds(0) + rows), vector<uint16_t>(rows, 0));
    }
}
//---------------------------------------------------------------------------
TEST(TableSampleTest, ComputedSampleHoldsTheRowsColumnWise) {
    // The columns are packed at tuple offsets 0, 8, 12 and 28, and one null byte follows at 30,
    // which gives a tuple size of 31.
    StatisticsFixture fixture({typeword::make(SqlTypeId::BigInt), typeword::make(SqlTypeId::Integer, 0, 0, true), typeword::make(SqlTypeId::Text, 0, 0, true), typeword::make(SqlTypeId::SmallInt)});
    const RelationLayout& layout = fixture.layout;
    StatisticsLocalState state = fixture.newState();
    uint64_t longBytes = 0;
    auto textOf = [](uint32_t row) { return (row % 2) ? "long string of row " + to_string(row) : "row " + to_string(row); };
    for (uint32_t row = 0; row < 10; ++row) {
        TupleBuilder builder(layout);
        // The setters clear the null bit of their column, so the setNull calls have to come after
        // them.
        builder.setInt(0, row * 1000).setInt(1, row).setString(2, textOf(row)).setInt(3, -int64_t(row));
        // A NULL's bytes are whatever the tuple held
        if (row % 3 == 0) builder.setNull(1);
        if (row % 4 == 0) builder.setNull(2);
        // Only strings too long to be stored inline take space behind the rows. These are the odd
        // rows, with 20 bytes each, or 100 bytes in all.
        if ((row % 4) && (row % 2)) longBytes += textOf(row).size();
        fixture.statistics->addTuple(builder.tuple.data(), state);
    }
    fixture.destroy(state);

    TableSample sample;
    fixture.statistics->computeSample(sample);
    EXPECT_EQ(sample.rowCount(), 10u);
    EXPECT_EQ(sample.cardinality, 10u);
    // The buffer is a 16-byte header, the column areas and then the long strings. The column areas
    // have room for 16 rows although only 10 are present, so the strings start at 16 + 16 * 31 =
    // 512 and the buffer ends at 612.
    ASSERT_EQ(sample.buffer.size(), 16 + 16 * layout.tupleSize + longBytes);
    // The row count takes the first 4 bytes of the header, and the rest must be zero.
    for (uint32_t byte = 4; byte < 16; ++byte) EXPECT_EQ(sample.buffer[byte], 0);

    for (uint32_t row = 0; row < 10; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(sampleValue<int64_t>(sample, tupleOffset(layout, 0), row), row * 1000);
        // The builder left the row number in the bytes of a NULL, but the sample has to hold zero
        // there. Otherwise equal rows could differ in their bytes, and the NULLs would not count
        // as one value in the dictionary.
        EXPECT_EQ(sampleValue<int32_t>(sample, tupleOffset(layout, 1), row), (row % 3 == 0) ? 0 : int32_t(row));
        EXPECT_EQ(sampleValue<int16_t>(sample, tupleOffset(layout, 3), row), -int16_t(row));
        uint8_t nullByte = *(sample.columnDataAt(layout.nullOffset) + row * layout.nullBytes);
        // Null bits are numbered over the nullable columns only: column 1 has bit 0 and column 2
        // has bit 1. Row 0 is NULL in both, so its byte is 3.
        EXPECT_EQ(nullByte, ((row % 3 == 0) ? 1 : 0) | ((row % 4 == 0) ? 2 : 0));

        RuntimeString text = sampleValue<RuntimeString>(sample, tupleOffset(layout, 2), row);
        if (row % 4 == 0) {
            EXPECT_EQ(text.word0, 0u);
            EXPECT_EQ(text.word1, 0u);
        } else if (text.isInline()) {
            EXPECT_EQ(text.view(), textOf(row));
        } else {
            // In a sample the second word of a long string is an offset from the start of the
            // buffer and not a pointer. The range is asserted first because the bytes are read
            // through it below.
            ASSERT_LE(text.word1 + text.length(), sample.buffer.size());
            EXPECT_GE(text.word1, 16 + 16 * layout.tupleSize);
            EXPECT_EQ(string(reinterpret_cast<const char*>(sample.buffer.data() + text.word1), text.length()), textOf(row));
            // Bytes 4 to 7 of a long string value repeat its first four characters, and they must
            // survive the move of the text into the buffer.
            EXPECT_EQ(memcmp(reinterpret_cast<const char*>(&text) + 4, textOf(row).data(), 4), 0);
        }
    }

    // The accessors over the row layout of the same types land on the same areas
    vector<TypeWord> types;
    for (auto& column : layout.columns) types.push_back(column.type);
    RowLayout rowLayout;
    rowLayout.setTypes(types.data(), static_cast<uint32_t>(types.size()));
    // This holds only while RowLayout places the columns at the same offsets as makeLayout does.
    for (uint32_t column = 0; column < types.size(); ++column) EXPECT_EQ(sample.columnData(rowLayout, column), sample.columnDataAt(tupleOffset(layout, column)));
    EXPECT_EQ(sample.nullIndicators(rowLayout), sample.columnDataAt(layout.nullOffset));

    // Column 0 is all different, column 3 too; the dictionary marks every row a singleton
    EXPECT_EQ(sample.dictionary.rowsPerColumn, 10);
    EXPECT_EQ(sample.dictionary.distinctCounts[0], 10);
    EXPECT_EQ(sample.dictionary.singletons[0].count(), 10u);
    // The NULLs of column 1 (rows 0, 3, 6, 9) share one value
    EXPECT_EQ(sample.dictionary.distinctCounts[1], 7);
    // The six values that are not NULL occur once each, and together with the NULL they make
    // seven. The NULL is the only repeated value, so its id needs no bits.
    EXPECT_EQ(sample.dictionary.idBits(1), 0u);
}
//---------------------------------------------------------------------------
TEST(TableSampleTest, StatisticsWithoutRowsGiveAnEmptySample) {
    StatisticsFixture fixture(mixedTypes());
    TableSample sample;
    // Without rows there is still a header of 16 bytes, and each column still has default
    // statistics and a sketch.
    fixture.statistics->computeSample(sample);
    EXPECT_EQ(sample.cardinality, 0u);
    EXPECT_EQ(sample.rowCount(), 0u);
    EXPECT_EQ(sample.buffer.size(), 16u);
    ASSERT_EQ(sample.columnStatistics.size(), mixedTypes().size());
    for (const ColumnStatistics& statistics : sample.columnStatistics) EXPECT_EQ(statistics, ColumnStatistics{});
    EXPECT_EQ(sample.dictionary.rowsPerColumn, 0);
    EXPECT_EQ(sample.sketches.size(), mixedTypes().size());
}
//---------------------------------------------------------------------------
TEST(TableSampleTest, DistinctCountStaysWithinTheCardinality) {
    struct Case {
        const char* name;
        uint64_t cardinality;
        int64_t fed;
        double low, high;
    };
    // The distinct count is checked against a range, as it need not be exact: three equal tuples
    // may give anything from 1 to the cardinality of 3. Where the bounds meet, the result is
    // fixed. A cardinality of 5 without a single tuple fed has to give 1, not 0.
    const Case cases[] = {
        {"three equal tuples", 0, 3, 1, 3},
        {"counted but never fed", 5, 0, 1, 1},
        {"one tuple", 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatisticsFixture fixture({typeword::make(SqlTypeId::BigInt)}, c.cardinality);
        StatisticsLocalState state = fixture.newState();
        TupleBuilder builder(fixture.layout);
        for (int64_t index = 0; index < c.fed; ++index) fixture.statistics->addTuple(builder.setInt(0, 42).tuple.data(), state);
        fixture.destroy(state);
        TableSample sample;
        fixture.statistics->computeSample(sample);
        EXPECT_GE(sample.columnStatistics[0].distinctCount, c.low);
        EXPECT_LE(sample.columnStatistics[0].distinctCount, c.high);
    }
}
//---------------------------------------------------------------------------
TEST(TableSampleTest, MomentsOfNumericColumns) {
    struct Case {
        const char* name;
        TypeWord type;
        vector<double> values;
        bool withNull;
        double mean, deviation, skewness;
    };
    // The values 1, 2 and 6 have mean 3 and deviations -2, -1 and 3. Their squares sum to 14 and
    // their cubes to 18, so over three values the variance is 14/3 and the third moment 6. Both
    // divide by the number of values, not by one less.
    const double skewOf126 = 6 / pow(14.0 / 3, 1.5);
    // The values are given as they are stored, while the expected moments are in the column's own
    // scale: 100, 200 and 600 with two decimal places count as 1, 2 and 6. Equal values have a
    // deviation of 0, by which the skewness cannot be divided, so it stays 0. A sum of zero and a
    // date column leave all three at 0.
    const Case cases[] = {
        {"numeric scaled by 10^-2", typeword::make(SqlTypeId::Numeric, 10, 2), {100, 200, 600}, false, 3, sqrt(14.0 / 3), skewOf126},
        {"double", typeword::make(SqlTypeId::Double), {1, 2, 6}, false, 3, sqrt(14.0 / 3), skewOf126},
        {"bignumeric as 128-bit integers", typeword::make(SqlTypeId::BigNumeric, 30, 1), {10, 20, 60}, false, 3, sqrt(14.0 / 3), skewOf126},
        {"smallint, NULL not counted", typeword::make(SqlTypeId::SmallInt, 0, 0, true), {4, 8}, true, 6, 2, 0},
        {"sum zero keeps zeros", typeword::make(SqlTypeId::Integer), {-5, 5}, false, 0, 0, 0},
        {"constant: no skewness", typeword::make(SqlTypeId::BigInt), {7, 7, 7}, false, 7, 0, 0},
        {"date has none", typeword::make(SqlTypeId::Date), {1, 2, 6}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatisticsFixture fixture({c.type});
        StatisticsLocalState state = fixture.newState();
        for (double value : c.values) {
            TupleBuilder builder(fixture.layout);
            // The setter has to match the stored form. An integer setter would give a double the
            // wrong bit pattern, and setInt writes at most 8 bytes, so a 16-byte value needs
            // setWide for its sign to reach the upper half.
            if (typeword::id(c.type) == static_cast<uint8_t>(SqlTypeId::Double))
                builder.setDouble(0, value);
            else if (columnWidth(c.type) == 16)
                builder.setWide(0, static_cast<__int128>(value));
            else
                builder.setInt(0, static_cast<int64_t>(value));
            fixture.statistics->addTuple(builder.tuple.data(), state);
        }
        if (c.withNull) {
            TupleBuilder builder(fixture.layout);
            // The NULL keeps the 1000 in its bytes. If it were counted, the mean of 4 and 8 would
            // come out above 300 instead of 6.
            fixture.statistics->addTuple(builder.setInt(0, 1000).setNull(0).tuple.data(), state);
        }
        fixture.destroy(state);
        TableSample sample;
        fixture.statistics->computeSample(sample);
        const ColumnStatistics& statistics = sample.columnStatistics[0];
        EXPECT_NEAR(statistics.mean, c.mean, 1e-9);
        EXPECT_NEAR(statistics.standardDeviation, c.deviation, 1e-9);
        EXPECT_NEAR(statistics.skewness, c.skewness, 1e-9);
    }
}
//---------------------------------------------------------------------------
TEST(TableSampleTest, LoadedStatisticsGiveTheSameSampleBack) {
    // 5000 tuples: the reservoir went through replacements, strings and NULLs included
    for (int64_t count : {int64_t(0), int64_t(10), int64_t(5000)}) {
        SCOPED_TRACE(count);
        StatisticsFixture source(mixedTypes());
        feedMixed(source, count);
        TableSample first;
        source.statistics->computeSample(first);

        // The target starts with a cardinality of 0, so the tuple count checked below can only
        // come from the loaded sample.
        StatisticsFixture target(mixedTypes(), 0);
        target.statistics->loadSample(first);
        EXPECT_EQ(target.statistics->getTupleCount(), uint64_t(count));
        // The filled slots follow the rows of the sample and not its cardinality. For 5000 tuples
        // the two numbers differ.
        EXPECT_EQ(target.statistics->getFilledSlots(), first.rowCount());
        TableSample second;
        target.statistics->computeSample(second);
        expectSameSample(first, second);

        // The loaded slots own their strings: the first sample can go
        first = TableSample();
        TableSample third;
        target.statistics->computeSample(third);
        expectSameSample(second, third);
    }
}
//---------------------------------------------------------------------------
TEST(TableSampleTest, SamplesThatDoNotFitTheLayoutAreRecognised) {
    StatisticsFixture fixture(mixedTypes());
    feedMixed(fixture, 40);
    TableSample good;
    fixture.statistics->computeSample(good);
    const RelationLayout& layout = fixture.layout;
    // The row of the first long string of the nullable text column
    uint32_t textOffset = tupleOffset(layout, 2), longRow = 1;
    ASSERT_FALSE(sampleValue<RuntimeString>(good, textOffset, longRow).isInline());
    uint64_t rounded = TableSample::roundedRows(good.rowCount());
    // This is the position of the 16-byte string value of that row: behind the header, behind the
    // areas of the columns before it, and one value into its own area. The cases below overwrite
    // its second word, at valueAt + 8, which holds the string's offset in the buffer.
    uint64_t valueAt = 16 + rounded * textOffset + longRow * 16;

    struct Case {
        const char* name;
        function<void(TableSample&)> damage;
        bool fits;
    };
    // An empty buffer fits, but one shorter than its header does not. The offset of 2^64 - 3 wraps
    // when the 19 bytes of the string are added and gives 16, so a check of the end alone would
    // accept it. The last case sets bit 1 of the null byte, which belongs to the text column, and
    // the equally impossible offset then no longer matters.
    const Case cases[] = {
        {"unchanged", [](TableSample&) {}, true},
        {"no buffer", [](TableSample& s) { s.buffer.clear(); }, true},
        {"header cut", [](TableSample& s) { s.buffer.resize(10); }, false},
        {"rows cut off", [&](TableSample& s) { s.buffer.resize(16 + rounded * layout.tupleSize - 1); }, false},
        {"more than 1024 rows", [](TableSample& s) { uint32_t rows = 1025; memcpy(s.buffer.data(), &rows, 4); }, false},
        {"long string past the end", [&](TableSample& s) { uint64_t offset = s.buffer.size() - 3; memcpy(s.buffer.data() + valueAt + 8, &offset, 8); }, false},
        {"long string offset beyond", [&](TableSample& s) { uint64_t offset = ~uint64_t(0) - 2; memcpy(s.buffer.data() + valueAt + 8, &offset, 8); }, false},
        {"long string bytes lost", [](TableSample& s) { s.buffer.resize(s.buffer.size() - 1); }, false},
        {"a NULL's value is not read", [&](TableSample& s) { s.buffer[16 + rounded * layout.nullOffset + longRow * layout.nullBytes] |= 2; uint64_t offset = ~uint64_t(0); memcpy(s.buffer.data() + valueAt + 8, &offset, 8); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy, so the offsets computed from the good sample stay valid
        // for all of them.
        TableSample sample = good;
        c.damage(sample);
        EXPECT_EQ(sample.fitsLayout(layout), c.fits);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
