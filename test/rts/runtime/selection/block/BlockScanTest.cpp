/*
 * Checks how a comparison on a compressed column becomes a test on the stored codes, and how the
 * matching rows are then gathered. The preparation tests build a small block, pass one predicate
 * through prepareOne and compare the chosen primitive and constants with what the column's bounds,
 * dictionary or NULL sentinel call for. Where the choice alone proves too little, they walk a
 * PreparedSet with allMatches and compare row numbers. The last three tests skip preparation and
 * fill sets or records by hand, or call primitives directly. They share one convention: a position
 * list whose last entry equals the first plus count - 1 is a dense range, and its inner entries
 * may be unset.
 */
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/selection/block/BlockSelection.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include "BlockTestSupport.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo::blocktest::scan {
namespace {
//---------------------------------------------------------------------------
using namespace block;
using enum BlockComparison;
// Without the nullable bit; buildColumn adds that bit when a test passes NULL marks.
const TypeWord int32Type = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// The outcome of preparing one predicate
struct Prepared {
    /// No row can match
    bool empty;
    /// The number of records
    uint32_t count;
    /// The first record's primitive
    ListSelection primitive = nullptr;
    /// Its first two constants at the width
    uint64_t c1 = 0, c2 = 0;
};
/// Prepares one predicate and reads the first record's constants at a width
Prepared prepareOne(const TestBlock& block, BlockComparison comparison, BlockConstants constants, uint32_t width) {
    // The set lives in storage owned by this local, so everything the tests look at is copied into
    // the result before it goes away.
    PreparedSet prepared(block, {specOf(0, comparison)}, {constants});
    // A count of 0 has two meanings: with a row limit of 0 no row matches, otherwise no test is
    // needed and the rows all pass. The separate flag tells them apart.
    Prepared result{prepared.set().rowLimit == 0, prepared.set().predicateCount};
    if (result.count) {
        result.primitive = prepared.record(0).primitive;
        // The two constants lie back to back at the width of the comparison, so a wrong width
        // reads the wrong bytes for both. They come back zero-extended: -4 at width 1 reads as
        // 0xFC, not as a negative number.
        result.c1 = loadUnsigned(prepared.record(0).constants, width);
        result.c2 = loadUnsigned(prepared.record(0).constants + width, width);
    }
    return result;
}
//---------------------------------------------------------------------------
const SelectionPrimitiveTable& table(SelectionTableKind kind) { return selectionPrimitiveTable(kind); }
//---------------------------------------------------------------------------
TEST(BlockPredicateTest, BoundsDecideOrNarrow) {
    // Minimum 10, maximum 20, stored uncompressed so that constants stay plain
    TestBlock block = buildColumn(int32Type, std::vector<int32_t>{10, 12, 15, 18, 20}, {}, BlockCompression::Uncompressed);
    // The expected codes and the width of 4 below hold just for plain 32-bit values, so the test
    // stops if the builder stored something else.
    ASSERT_EQ(block.column(0).kind(), BlockCompression::Uncompressed);
    const SelectionPrimitiveTable& i32 = table(SelectionTableKind::Signed32);
    struct Case {
        const char* name;
        BlockComparison comparison;
        int32_t c1, c2;
        bool empty;
        uint32_t count;
        // Index into the primitive table. As the cases show, 3 is not equal, 5 is at most, 7 is at
        // least, 8 is the closed range and 10 the range open at its upper end.
        uint32_t code = 0;
        uint64_t first = 0, second = 0;
    };
    // A bound that the data already satisfies is dropped: between 5 and 15 over [10, 20] leaves x
    // <= 15, and between 5 and 20 leaves no record. An upper bound equal to the maximum does not
    // shorten the test when the lower bound still cuts: between 15 and 20 stays two-sided.
    const Case cases[] = {
        {"= 25", Equal, 25, 0, true, 0},
        {"<> 25", NotEqual, 25, 0, false, 0},
        {"< 10", Less, 10, 0, true, 0},
        {"<= 20", LessOrEqual, 20, 0, false, 0},
        {"> 20", Greater, 20, 0, true, 0},
        {"between 5 and 15", BetweenClosed, 5, 15, false, 1, 5, 15},
        {"between 5 and 20", BetweenClosed, 5, 20, false, 0},
        {"between 15 and 25", BetweenClosed, 15, 25, false, 1, 7, 15},
        {"between 15 and 20", BetweenClosed, 15, 20, false, 1, 8, 15, 20},
        {"[15, 20)", BetweenClosedOpen, 15, 20, false, 1, 10, 15, 20},
        {"between 16 and 12", BetweenClosed, 16, 12, true, 0},
        {"is distinct from 25", IsDistinctFrom, 25, 0, false, 0},
        {"is distinct from 12", IsDistinctFrom, 12, 0, false, 1, 3, 12},
        {"code above 13", static_cast<BlockComparison>(14), 12, 0, false, 0},
    };
    for (const Case& c : cases) {
        Prepared result = prepareOne(block, c.comparison, constantsOf<int32_t>(c.c1, c.c2), 4);
        EXPECT_EQ(result.empty, c.empty) << c.name;
        ASSERT_EQ(result.count, c.count) << c.name;
        // Without a record the primitive is null and the constants are still 0, so there is
        // nothing more to compare.
        if (!c.count) continue;
        EXPECT_EQ(result.primitive, i32.list[c.code]) << c.name;
        EXPECT_EQ(result.c1, c.first) << c.name;
        // Codes from 8 on are ranges with two constants; below that the second slot carries no
        // meaning and is left unchecked.
        if (c.code >= 8) {
            EXPECT_EQ(result.c2, c.second) << c.name;
        }
    }
    // NULL constants
    EXPECT_TRUE(prepareOne(block, Equal, constantsOf<int32_t>(0, 0, true), 4).empty);
    // This comparison would match NULL rows, but the column has none, so the block is empty for
    // it.
    EXPECT_TRUE(prepareOne(block, IsNotDistinctFrom, constantsOf<int32_t>(0, 0, true), 4).empty);
    // Each stored value differs from NULL, so the same constant now keeps the block.
    EXPECT_FALSE(prepareOne(block, IsDistinctFrom, constantsOf<int32_t>(0, 0, true), 4).empty);
    // One NULL bound is enough to rule out a range, even though 11 alone would match rows.
    EXPECT_TRUE(prepareOne(block, BetweenClosed, constantsOf<int32_t>(11, 0, false, true), 4).empty);
    // A block without tuples
    TestBlock none = buildColumn(int32Type, std::vector<int32_t>{});
    // Zero rows give a row limit of 0 before the constant matters, and no record is written.
    PreparedSet prepared(none, {specOf(0, Equal)}, {constantsOf<int32_t>(1)});
    EXPECT_EQ(prepared.set().rowLimit, 0u);
    EXPECT_EQ(prepared.set().predicateCount, 0u);
}
//---------------------------------------------------------------------------
TEST(BlockPredicateTest, NullTests) {
    // Both rows are marked NULL, so the values 1 and 2 must not influence any decision.
    TestBlock allNull = buildColumn(int32Type, std::vector<int32_t>{1, 2}, {1, 1});
    EXPECT_TRUE(prepareOne(allNull, IsNotNull, {}, 4).empty);
    // The mirror image of the test above: NULL matches NULL, so the block must survive.
    EXPECT_FALSE(prepareOne(allNull, IsNotDistinctFrom, constantsOf<int32_t>(0, 0, true), 4).empty);
    TestBlock noNull = buildColumn(int32Type, std::vector<int32_t>{1, 2});
    EXPECT_TRUE(prepareOne(noNull, IsNotDistinctFrom, constantsOf<int32_t>(0, 0, true), 4).empty);
    // Offset8N: NULL is the offset 0xFF
    TestBlock offsets = buildColumn(int32Type, std::vector<int32_t>{1000, 1010, 1003, 0}, {0, 0, 0, 1});
    // The minimum is 1000, giving offsets 0, 10 and 3. The 0 under the NULL mark must not count as
    // a value, or the minimum and with it the offsets would shift.
    ASSERT_EQ(offsets.column(0).kind(), BlockCompression::Offset8N);
    Prepared notNull = prepareOne(offsets, IsNotNull, {}, 1);
    // With NULL stored as a code of its own, IS NOT NULL is an ordinary not-equal test against
    // 0xFF.
    EXPECT_EQ(notNull.primitive, table(SelectionTableKind::Unsigned8).list[3]);
    EXPECT_EQ(notNull.c1, 0xFFu);
    // x > 1003 keeps the sentinel out: 3 < x < 0xFF
    Prepared greater = prepareOne(offsets, Greater, constantsOf<int32_t>(1003), 1);
    // A plain offset > 3 would accept 0xFF as a large value, hence the open range, which needs a
    // second constant.
    EXPECT_EQ(greater.primitive, table(SelectionTableKind::Unsigned8).list[11]);
    EXPECT_EQ(greater.c1, 3u);
    EXPECT_EQ(greater.c2, 0xFFu);
    // IS DISTINCT FROM keeps the NULL rows: plain not equal
    Prepared distinct = prepareOne(offsets, IsDistinctFrom, constantsOf<int32_t>(1003), 1);
    EXPECT_EQ(distinct.primitive, table(SelectionTableKind::Unsigned8).list[3]);
    // Rows 0, 1 and 3 hold 0, 10 and 0xFF, which differ from 3. The NULL in row 3 passes without a
    // special case. The temporary set lives until the whole expression ends, so the reference from
    // set() stays valid during the scan.
    EXPECT_EQ(allMatches(PreparedSet(offsets, {specOf(0, IsDistinctFrom)}, {constantsOf<int32_t>(1003)}).set(), 4, 8), (std::vector<uint32_t>{0, 1, 3}));
    // Truncated8N of a signed class: x < 5 becomes 0x80 < x < 5
    TestBlock narrow = buildColumn(int32Type, std::vector<int32_t>{-100, 100, 3, 0, -100, 100, 3, 0, 50, 60}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0}, BlockCompression::Truncated8N);
    // Read as a signed byte the sentinel 0x80 is -128, below every value stored here. That makes
    // less-than the direction which has to shut NULL out, where the offsets above needed it for
    // greater-than.
    ASSERT_EQ(narrow.column(0).kind(), BlockCompression::Truncated8N);
    Prepared less = prepareOne(narrow, Less, constantsOf<int32_t>(5), 1);
    EXPECT_EQ(less.primitive, table(SelectionTableKind::Signed8).list[11]);
    EXPECT_EQ(less.c1, 0x80u);
    EXPECT_EQ(less.c2, 5u);
}
//---------------------------------------------------------------------------
TEST(BlockPredicateTest, DictionaryCodeRanges) {
    // Five distinct values, each twice. Their codes follow the sort order, 10 is 0 and 50 is 4, so
    // a range of values is also a range of codes.
    std::vector<int32_t> values = {10, 20, 30, 40, 50, 10, 20, 30, 40, 50};
    const SelectionPrimitiveTable& u8 = table(SelectionTableKind::Unsigned8);
    struct Case {
        const char* name;
        BlockComparison comparison;
        int32_t c1, c2;
        bool nullable;
        bool empty;
        // Null both when no row can match and when no test is needed; the empty flag separates the
        // two.
        ListSelection primitive;
        uint64_t first = 0, second = 0;
    };
    // Constants are looked up among the values: > 25 starts at 30, so code >= 2, and < 35 ends at
    // 30, so code <= 2. A range such as 10 < x < 20 that falls between neighbouring codes is
    // empty. With NULLs the code 0xFF lies above the others, so open-ended tests need an upper
    // limit: = 50 is code >= 4 without NULLs but 4 to 4 with them.
    const Case cases[] = {
        {"= 25", Equal, 25, 0, false, true, nullptr},
        {"= 30", Equal, 30, 0, false, false, u8.list[8], 2, 2},
        {"= 50", Equal, 50, 0, false, false, u8.list[7], 4},
        {"<> 25", NotEqual, 25, 0, false, false, nullptr},
        {"<> 30", NotEqual, 30, 0, false, false, u8.list[3], 2},
        {"> 25", Greater, 25, 0, false, false, u8.list[7], 2},
        {"< 35", Less, 35, 0, false, false, u8.list[5], 2},
        {"between 15 and 45", BetweenClosed, 15, 45, false, false, u8.list[8], 1, 3},
        {"10 < x < 20", BetweenOpen, 10, 20, false, true, nullptr},
        {"= 50 with NULLs", Equal, 50, 0, true, false, u8.list[8], 4, 4},
        {"<> 25 with NULLs", NotEqual, 25, 0, true, false, u8.list[4], 5},
        {"<> 30 with NULLs", NotEqual, 30, 0, true, false, &selectNeitherOf8, 2, 0xFF},
        {"> 25 with NULLs", Greater, 25, 0, true, false, u8.list[10], 2, 0xFF},
        {">= 10 with NULLs: not NULL", GreaterOrEqual, 10, 0, true, false, u8.list[3], 0xFF},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> column = values;
        std::vector<uint8_t> nulls;
        if (c.nullable) {
            // The NULL row carries a placeholder of 0. It must stay out of the dictionary, since
            // as the smallest value it would move 30 from code 2 to 3.
            column.push_back(0);
            nulls.assign(column.size(), 0);
            nulls.back() = 1;
        }
        // The kind is requested rather than left to the builder, so the width of 1 and the
        // sentinel 0xFF are known.
        TestBlock block = buildColumn(int32Type, column, nulls, c.nullable ? BlockCompression::Dictionary8N : BlockCompression::Dictionary8);
        ASSERT_EQ(block.column(0).kind(), c.nullable ? BlockCompression::Dictionary8N : BlockCompression::Dictionary8) << c.name;
        Prepared result = prepareOne(block, c.comparison, constantsOf<int32_t>(c.c1, c.c2), 1);
        EXPECT_EQ(result.empty, c.empty) << c.name;
        EXPECT_EQ(result.primitive, c.primitive) << c.name;
        EXPECT_EQ(result.c1, c.first) << c.name;
        // A second constant of 0 in the table stands for none expected, so the slot is skipped.
        if (c.second) {
            EXPECT_EQ(result.c2, c.second) << c.name;
        }
    }
}
//---------------------------------------------------------------------------
TEST(BlockPredicateTest, ValueClasses) {
    const TypeWord doubleType = typeword::make(SqlTypeId::Double);
    // Single 5.0: > 7 empties the block, > 3 needs no record
    TestBlock single = buildColumn(doubleType, std::vector<double>{5.0, 5.0, 5.0, 5.0});
    // One value repeated means minimum and maximum are both 5.0, so a comparison is decided for
    // the whole block at once.
    ASSERT_EQ(single.column(0).kind(), BlockCompression::Single);
    EXPECT_TRUE(prepareOne(single, Greater, constantsOf<double>(7.0), 8).empty);
    Prepared kept = prepareOne(single, Greater, constantsOf<double>(3.0), 8);
    EXPECT_FALSE(kept.empty);
    EXPECT_EQ(kept.count, 0u);
    // NaN lies above a numeric maximum
    TestBlock numbers = buildColumn(doubleType, std::vector<double>{0.5, 1.5, 2.5, 0.5});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The maximum is 2.5 and NaN ranks above it, so NaN acts like a constant out of range: equal
    // and greater empty the block, while less needs no record. Under plain IEEE rules the less
    // case would match nothing.
    EXPECT_TRUE(prepareOne(numbers, Equal, constantsOf<double>(nan), 8).empty);
    EXPECT_TRUE(prepareOne(numbers, Greater, constantsOf<double>(nan), 8).empty);
    EXPECT_EQ(prepareOne(numbers, Less, constantsOf<double>(nan), 8).count, 0u);
    // Half floats with NULLs: IS DISTINCT FROM keeps them, <> drops them
    TestBlock halves = buildColumn(doubleType, std::vector<double>{0.5, 2.0, 1.5, 0}, {0, 0, 0, 1});
    ASSERT_EQ(halves.column(0).kind(), BlockCompression::Truncated16N);
    // The plain primitive lets the NULL row through because it differs from 2.0; the N form below
    // shuts it out. Choosing between them is what separates the two comparisons.
    EXPECT_EQ(prepareOne(halves, IsDistinctFrom, constantsOf<double>(2.0), 8).primitive, selectHalf.byCode[3]);
    EXPECT_EQ(prepareOne(halves, NotEqual, constantsOf<double>(2.0), 8).primitive, selectHalfN.byCode[3]);
    // BetweenOpen with the lower bound below the minimum stays two-sided;
    // BetweenClosedOpen becomes x < c2
    EXPECT_EQ(prepareOne(numbers, BetweenOpen, constantsOf<double>(0.0, 2.0), 8).primitive, selectHalf.byCode[11]);
    Prepared closedOpen = prepareOne(numbers, BetweenClosedOpen, constantsOf<double>(0.0, 2.0), 8);
    EXPECT_EQ(closedOpen.primitive, selectHalf.byCode[4]);
    // With the lower bound dropped, the upper one moves to the first slot. It stays a double
    // although the column may store halves.
    EXPECT_EQ(closedOpen.c1, std::bit_cast<uint64_t>(2.0));
    // A 128-bit Truncated8N column: x < 5 becomes 0x80 < x < 5 on i8
    const TypeWord wide = typeword::make(SqlTypeId::BigNumeric);
    TestBlock big = buildColumn(wide, std::vector<__int128>{-3, 9, 4, 0}, {0, 0, 0, 1});
    // The values -3, 9 and 4 fit a byte, so 128-bit constants have to be narrowed along with them.
    ASSERT_EQ(big.column(0).kind(), BlockCompression::Truncated8N);
    Prepared less = prepareOne(big, Less, constantsOf<__int128>(5), 1);
    EXPECT_EQ(less.primitive, table(SelectionTableKind::Signed8).list[11]);
    EXPECT_EQ(less.c1, 0x80u);
    EXPECT_EQ(less.c2, 5u);
    // -2^40 < x < 5 stays two-sided; the lower bound, whose low byte is 0,
    // narrows to the minimum less one
    const __int128 far = -(__int128(1) << 40);
    Prepared open = prepareOne(big, BetweenOpen, constantsOf<__int128>(far, 5), 1);
    EXPECT_EQ(open.primitive, table(SelectionTableKind::Signed8).list[11]);
    // The minimum is -3 and one less is -4, or 0xFC. It still admits -3 and lies above the
    // sentinel -128, so one bound does both jobs.
    EXPECT_EQ(open.c1, 0xFCu);
    EXPECT_EQ(allMatches(PreparedSet(big, {specOf(0, BetweenOpen)}, {constantsOf<__int128>(far, 5)}).set(), 4, 8), (std::vector<uint32_t>{0, 2}));
}
//---------------------------------------------------------------------------
TEST(BlockPredicateTest, LowerBoundsBelowTheSmallestStoredValue) {
    // A 128-bit column whose minimum is the smallest 64-bit value is stored in
    // 8 bytes with no spare value below it; a lower bound under the minimum
    // must still let every row above it through
    const TypeWord wide = typeword::make(SqlTypeId::BigNumeric);
    // Held in 128 bits so that minimum - 10 and minimum - 1 below are real values; in 64 bits they
    // would overflow.
    const __int128 minimum = std::numeric_limits<int64_t>::min();
    TestBlock full = buildColumn(wide, std::vector<__int128>{minimum, -7, 3, 0});
    ASSERT_EQ(full.column(0).kind(), BlockCompression::Truncated64);
    struct Case {
        const char* name;
        BlockComparison comparison;
        __int128 c1, c2;
        // Row 0 is the telling one. Using the minimum itself as a strict lower bound would drop
        // it, and one less does not fit in 64 bits. It may be missing just where the constant
        // equals the minimum.
        std::vector<uint32_t> rows;
    } cases[] = {
        {"open, far below", BetweenOpen, minimum - 10, 1, {0, 1, 3}},
        {"open, one below", BetweenOpen, minimum - 1, 0, {0, 1}},
        {"open-closed, far below", BetweenOpenClosed, minimum - 10, 0, {0, 1, 3}},
        {"open at the minimum", BetweenOpen, minimum, 1, {1, 3}},
        {"greater, far below", Greater, minimum - 10, 0, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        PreparedSet prepared(full, {specOf(0, c.comparison)}, {constantsOf<__int128>(c.c1, c.c2)});
        EXPECT_EQ(allMatches(prepared.set(), 4, 8), c.rows) << c.name;
    }
    // With a spare value the bound stays the minimum less one
    TestBlock spare = buildColumn(wide, std::vector<__int128>{minimum + 1, -7, 3, 0});
    // The smallest stored value is now one above the 64-bit limit, so the limit itself can serve
    // as the strict bound and row 0 passes.
    ASSERT_EQ(spare.column(0).kind(), BlockCompression::Truncated64);
    EXPECT_EQ(allMatches(PreparedSet(spare, {specOf(0, BetweenOpen)}, {constantsOf<__int128>(minimum - 10, 1)}).set(), 4, 8), (std::vector<uint32_t>{0, 1, 3}));
}
//---------------------------------------------------------------------------
TEST(BlockPredicateTest, IntervalsKeepTheirOwnOrder) {
    // Every value is a 64-bit integer sign-extended to 128 bits (-5, 3, -2,
    // 7), yet a narrowed integer order would misjudge constants whose parts
    // differ in sign: (-10 us, 5 days, -1 month) lies above the first and the
    // third row but holds -10 in its low bytes
    const TypeWord interval = typeword::make(SqlTypeId::Interval, 0, 0, true);
    std::vector<IntervalValue> values = {{-5, -1, -1}, {3, 0, 0}, {-2, -1, -1}, {7, 0, 0}, {0, 0, 0}};
    std::vector<uint8_t> nulls = {0, 0, 0, 0, 1};
    // Mixed and row 0 agree on -1 month, but 5 days is above -1 day, so row 0 is less. By the low
    // bytes alone -10 would be below -5 and the answer would flip.
    const IntervalValue mixed{-10, 5, -1}, three{3, 0, 0}, zero{0, 0, 0}, minusTwo{-2, -1, -1};
    struct Case {
        const char* name;
        BlockComparison comparison;
        IntervalValue c1, c2;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"< mixed", Less, mixed, {}, {0, 2}},
        {">= mixed", GreaterOrEqual, mixed, {}, {1, 3}},
        {"between -2 us and 0", BetweenClosed, minusTwo, zero, {2}},
        {"= 3 us", Equal, three, {}, {1}},
        {"is distinct from 3 us", IsDistinctFrom, three, {}, {0, 2, 3, 4}},
    };
    // First the builder chooses freely, then a truncated kind is requested outright. Intervals
    // must not be truncated in either run.
    for (std::optional<BlockCompression> requested : {std::optional<BlockCompression>{}, std::optional<BlockCompression>{BlockCompression::Truncated8N}}) {
        TestBlock block = buildBlock({interval}, {values.data()}, nulls.data(), 5, 0, requested);
        uint8_t kind = block.column(0).compression;
        EXPECT_FALSE(isTruncated(plainKind(kind))) << "kind " << int(kind);
        for (const Case& c : cases) {
            PreparedSet prepared(block, {specOf(0, c.comparison)}, {constantsOf<IntervalValue>(c.c1, c.c2)});
            // The kind goes into the message because both runs share the case names.
            EXPECT_EQ(allMatches(prepared.set(), 5, 8), c.expected) << c.name << " kind " << int(kind);
        }
    }
}
//---------------------------------------------------------------------------
/// Keeps the multiples of 5
uint32_t keepMultiplesOf5(uint32_t count, uint32_t* positions, const void*, const void*, const uint8_t*, TypeWord, ResolvedCollation) {
    // Needed before the density test, which reads positions[0] and positions[count - 1].
    if (!count) return 0;
    uint32_t first = positions[0];
    // Positions ascend without duplicates, so a span equal to the count means there are no gaps.
    bool dense = positions[count - 1] == first + count - 1;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // In a dense range just the two ends are sure to be written, so inner rows are computed
        // instead of read.
        uint32_t p = dense ? first + i : positions[i];
        // Written unconditionally, then kept by advancing the counter or overwritten by the next
        // row. As kept does not exceed i, no unread entry is lost.
        positions[kept] = p;
        kept += p % 5 == 0;
    }
    return kept;
}
/// Keeps the even rows
uint32_t keepEven(uint32_t count, uint32_t* positions, const void*, const void*, const uint8_t*, TypeWord, ResolvedCollation) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Reads the list directly, with no dense case. That works because this filter runs second,
        // after keepMultiplesOf5 has written out each survivor; on a raw dense range it would read
        // unset entries.
        uint32_t p = positions[i];
        positions[kept] = p;
        kept += p % 2 == 0;
    }
    return kept;
}
//---------------------------------------------------------------------------
TEST(BlockScanTest, MatchBatches) {
    std::vector<uint64_t> storage(BlockPredicateSet::byteSize(2) / 8, 0);
    // The set is laid over zeroed 64-bit words with room for two records, and the test fills in
    // what the scan needs.
    auto& set = *reinterpret_cast<BlockPredicateSet*>(storage.data());
    set.rowLimit = 100;
    std::vector<uint32_t> positions(16, 0xDEAD);
    // Without predicates: a dense range by its two ends
    uint64_t result = nextBlockMatches(set, positions.data(), 4, 3, 13);
    // The upper half is the row to continue from, the lower half the number of matches: rows 3 to
    // 6 give 4 matches and 7 as the next start.
    EXPECT_EQ(result, (uint64_t(7) << 32) | 4);
    EXPECT_EQ(positions[0], 3u);
    EXPECT_EQ(positions[3], 6u);
    // No room means no progress: the start comes back with a count of 0. A caller that loops on
    // this result has to stop by itself.
    EXPECT_EQ(nextBlockMatches(set, positions.data(), 0, 3, 13), uint64_t(3) << 32);
    // The worked example
    set.predicateCount = 2;
    // The records run in order, each on what the one before it kept, so together they leave the
    // multiples of 10.
    set.predicate(0).primitive = &keepMultiplesOf5;
    set.predicate(1).primitive = &keepEven;
    result = nextBlockMatches(set, positions.data(), 16, 0, 100);
    // Rows 0 to 78 hold sixteen multiples of 5, of which eight are even. A batch can thus come
    // back half full with rows still ahead, and only the returned start tells where to go on.
    ASSERT_EQ(result, (uint64_t(79) << 32) | 8);
    EXPECT_EQ(std::vector<uint32_t>(positions.begin(), positions.begin() + 8), (std::vector<uint32_t>{0, 10, 20, 30, 40, 50, 60, 70}));
    result = nextBlockMatches(set, positions.data(), 16, 79, 100);
    ASSERT_EQ(result, (uint64_t(100) << 32) | 2);
    EXPECT_EQ(positions[0], 80u);
    EXPECT_EQ(positions[1], 90u);
    // Beyond the row limit, and an empty set
    EXPECT_EQ(nextBlockMatches(set, positions.data(), 16, 90, 200) >> 32, 100u);
    set.rowLimit = 0;
    // An empty set reports the requested end instead of its limit of 0, so the caller is finished
    // after one call.
    EXPECT_EQ(nextBlockMatches(set, positions.data(), 16, 0, 50), uint64_t(50) << 32);
}
//---------------------------------------------------------------------------
TEST(BlockSelectionTest, SentinelAndFloatPrimitives) {
    const uint8_t bytes[] = {2, 5, 0xFF, 7};
    const uint8_t neither[] = {2, 0xFF};
    uint32_t positions[4] = {0, 1, 2, 3};
    // Rows 0 and 2 hold the two excluded bytes, 2 and 0xFF. The survivors 1 and 3 move to the
    // front of the same list.
    ASSERT_EQ(selectNeitherOf8(4, positions, bytes, neither, nullptr, 0, {}), 2u);
    EXPECT_EQ(positions[0], 1u);
    EXPECT_EQ(positions[1], 3u);
    // A dense range given by its ends gives the same
    uint32_t dense[4] = {0, 0xBAD, 0xBAD, 3};
    ASSERT_EQ(selectNeitherOf8(4, dense, bytes, neither, nullptr, 0, {}), 2u);
    EXPECT_EQ(dense[1], 3u);
    // With a count of 0 the null list must not be touched, so the density test cannot come first.
    EXPECT_EQ(selectNeitherOf8(0, nullptr, bytes, neither, nullptr, 0, {}), 0u);

    const float floats[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 2.0f, 0.5f};
    // Constants are doubles for float and half columns alike; the stored value is what gets
    // widened or matched to them.
    const double one[2] = {1.0, 0.0};
    auto run = [&](ListSelection primitive, const void* values, const double* constants, uint32_t count) {
        std::vector<uint32_t> list(count);
        for (uint32_t i = 0; i < count; ++i) list[i] = i;
        // The primitive runs on the full list first, and its result then trims the list to the
        // survivors.
        list.resize(primitive(count, list.data(), values, constants, nullptr, 0, {}));
        return list;
    };
    // NaN ranks above 1.0 and passes together with 2.0. The N form keeps it too, so an ordinary
    // NaN is not taken for NULL.
    EXPECT_EQ(run(selectFloatN.byCode[6], floats, one, 4), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(run(selectFloat.byCode[6], floats, one, 4), (std::vector<uint32_t>{0, 2}));
    const double nan[2] = {std::numeric_limits<double>::quiet_NaN(), 0.0};
    // Equality follows the same order: NaN equals NaN, which plain IEEE comparison would deny.
    EXPECT_EQ(run(selectFloat.byCode[2], floats, nan, 4), (std::vector<uint32_t>{0}));
    EXPECT_EQ(run(selectFloat.byCode[3], floats, nan, 4), (std::vector<uint32_t>{1, 2, 3}));
    const uint16_t halves[] = {0x3C00, 0x4000, 0x3E00, 0xFFFF};
    const double bounds[2] = {1.0, 2.0};
    // The rows are 1.0, 2.0 and 1.5. Code 9 leaves out the lower bound and code 10 the upper one,
    // so rows 0 and 1 change places in the results. The count of 3 keeps the sentinel in the last
    // row out of the plain primitives.
    EXPECT_EQ(run(selectHalf.byCode[9], halves, bounds, 3), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(run(selectHalf.byCode[10], halves, bounds, 3), (std::vector<uint32_t>{0, 2}));
    // Far below the lowest finite half, about -65504, so the constant has no finite counterpart in
    // the column's format. The three numbers must pass and the sentinel must not.
    const double low[2] = {-200000.0, 0.0};
    EXPECT_EQ(run(selectHalfN.byCode[6], halves, low, 4), (std::vector<uint32_t>{0, 1, 2}));
}
//---------------------------------------------------------------------------
TEST(BlockSelectionTest, DictionaryStrings) {
    const TypeWord text = typeword::make(SqlTypeId::Text, 0, 0, true);
    auto value = [](const char* s) {
        // Zeroed first, so that the unused bytes of a short string are equal in equal strings. The
        // characters start at byte 4 of the 16 copied below, which leaves room for 12.
        RuntimeString v{};
        v.word0 = std::strlen(s);
        std::memcpy(reinterpret_cast<char*>(&v) + 4, s, std::strlen(s));
        return v;
    };
    // NULL, b, NULL, a; kept rule with an evaluator keeping a
    std::vector<RuntimeString> values = {value(""), value("b"), value(""), value("a")};
    std::vector<uint8_t> nulls = {1, 0, 1, 0};
    TestBlock block = buildBlock({text}, {values.data()}, nulls.data(), 4, 0, BlockCompression::Dictionary8N);
    ASSERT_EQ(block.column(0).kind(), BlockCompression::Dictionary8N);
    BlockPredicate record{};
    record.data = block.data.data();
    // The comparison itself is the ordinary text primitive for equality; the dictionary primitive
    // calls on it and adds the handling of codes and NULLs.
    record.evaluator = selectionPrimitivesForType(text).list[2];
    RuntimeString a = value("a");
    std::memcpy(record.constants, &a, 16);
    uint32_t positions[4] = {0, 1, 2, 3};
    // The first argument is the width of a code in bytes: 1 for this block, 2 for the Dictionary16
    // one below.
    ListSelection kept = selectDictionaryStrings(1, false, DictionaryNullRule::Kept);
    // The record takes the place of the column values. Rows 0 and 2 pass as NULL and row 3 as a
    // match, while b in row 1 fails.
    ASSERT_EQ(kept(4, positions, &record, record.constants, nullptr, text, {}), 3u);
    EXPECT_EQ(positions[0], 0u);
    EXPECT_EQ(positions[1], 2u);
    EXPECT_EQ(positions[2], 3u);
    // A new list is needed because the call above has overwritten its own.
    uint32_t dropped[4] = {0, 1, 2, 3};
    ASSERT_EQ(selectDictionaryStrings(1, false, DictionaryNullRule::Dropped)(4, dropped, &record, record.constants, nullptr, text, {}), 1u);
    EXPECT_EQ(dropped[0], 3u);

    // 2500 positions in chunks of 1024, 1024 and 452, in row order
    std::vector<RuntimeString> many(5000);
    for (uint32_t i = 0; i < many.size(); ++i) many[i] = value(i % 2 ? "b" : "a");
    TestBlock large = buildBlock({typeword::make(SqlTypeId::Text)}, {many.data()}, nullptr, 5000, 0, BlockCompression::Dictionary16);
    ASSERT_EQ(large.column(0).kind(), BlockCompression::Dictionary16);
    // Only the data changes; the evaluator and the constant a still apply.
    record.data = large.data.data();
    std::vector<uint32_t> list;
    // Gives 1, 2, 5, 6, 9, 10 and so on: ascending with gaps, so the list cannot pass for a dense
    // range. Odd rows hold b and even rows a, so matches alternate with misses across the chunk
    // borders.
    for (uint32_t row = 0; row < 5000; row += 2) list.push_back(row + (row % 4 == 0));
    std::vector<uint32_t> expected;
    for (uint32_t p : list)
        if (p % 2 == 0) expected.push_back(p);
    list.resize(selectDictionaryStrings(2, false, DictionaryNullRule::None)(2500, list.data(), &record, record.constants, nullptr, text, {}));
    // Comparing the full list also catches a chunk whose survivors were written in the wrong place
    // or out of order.
    EXPECT_EQ(list, expected);
}
//---------------------------------------------------------------------------
}
}
//---------------------------------------------------------------------------
