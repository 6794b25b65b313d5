/*
 * Checks the shared helpers for columns of values with optional null flags, and the mapping from
 * SQL types to kernels. The column tests build a chunk with makeColumn from plain row bytes and a
 * null pattern, run a helper on it and compare with the result expected row by row; the others
 * call their function directly. The tests share no state, so each can run alone.
 */
#include "rts/operator/ColumnKernel.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "infra/util/Collation.hpp"
#include "rts/operator/FixedWidthKernels.hpp"
#include "rts/operator/StringKernels.hpp"
#include "test/rts/operator/ColumnKernelTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace columnkerneltest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::kerneltestsupport;
//---------------------------------------------------------------------------
TEST(ColumnKernel, GatherKeepsTheNonNullRowsOfEveryWidthAndLayout) {
    const unsigned widths[] = {1, 2, 4, 8, 16};
    for (unsigned width : widths) {
        for (const NullLayout& layout : nullLayouts) {
            // 0 and 1 cover an empty column and one without a null row. With null flags present, 7
            // has nulls in rows 1 and 4, and 33 keeps 22 rows.
            for (uint32_t count : {0u, 1u, 7u, 33u}) {
                SCOPED_TRACE("width " + std::to_string(width) + ", stride " + std::to_string(layout.stride) + ", rows " + std::to_string(count));
                std::vector<uint8_t> rows(static_cast<size_t>(count) * width);
                // 7 is odd, so 256 successive bytes all differ, and a row copied from the wrong
                // place is noticed where a constant fill would hide it.
                for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7 + 1);
                std::vector<bool> isNull(count);
                for (uint32_t row = 0; row < count; ++row) isNull[row] = (row % 3) == 1;
                auto column = makeColumn(rows.data(), count, width, isNull, layout);
                std::vector<uint8_t> expected;
                bool expectedNull = false;
                for (uint32_t row = 0; row < count; ++row) {
                    // A layout without null flags cannot mark a row, so the column then keeps its
                    // rows and reports no null, even though isNull has entries set.
                    if (layout.present && isNull[row]) {
                        expectedNull = true;
                        continue;
                    }
                    expected.insert(expected.end(), rows.begin() + row * width, rows.begin() + (row + 1) * width);
                }
                // Room for the whole column, the upper bound of what can be gathered.
                std::vector<uint8_t> out(rows.size());
                // Starts as the opposite of the expected answer, so gatherNonNull has to write the
                // flag in both cases. Starting with false would hide a missing write where no row
                // is null.
                bool hasNull = !expectedNull;
                uint32_t gathered = columnkernel::gatherNonNull(column.chunk, width, out.data(), hasNull);
                EXPECT_EQ(hasNull, expectedNull);
                ASSERT_EQ(gathered * width, expected.size());
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST(ColumnKernel, EncodeRowsReadsNoValueOfANullRow) {
    std::vector<uint8_t> rows(5);
    auto column = makeColumn(rows.data(), 5, 1, {false, true, false, true, true}, {true, 3, 9});
    std::vector<uint32_t> codes(5);
    std::vector<uint32_t> read;
    // The callback gives the code of a row, and 99 is the code for a null row. The rows are
    // recorded because the codes alone would look right even if a null row's value were read and
    // then dropped.
    columnkernel::encodeRows(column.chunk, codes.data(), true, 99, [&](uint32_t row) {
        read.push_back(row);
        return row * 10;
    });
    EXPECT_EQ(codes, (std::vector<uint32_t>{0, 99, 20, 99, 99}));
    EXPECT_EQ(read, (std::vector<uint32_t>{0, 2}));
    // With false the null flags play no part: rows 1, 3 and 4 reach the callback too, and 99 does
    // not appear.
    columnkernel::encodeRows(column.chunk, codes.data(), false, 99, [](uint32_t row) { return row; });
    EXPECT_EQ(codes, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}
//---------------------------------------------------------------------------
TEST(ColumnKernel, GrowingNeverShrinks) {
    std::vector<uint8_t> values(10, 5);
    columnkernel::growValues(values, 4);
    EXPECT_EQ(values.size(), 10u);
    // Growing keeps the ten old values and fills the two new places with zeros.
    columnkernel::growValues(values, 12);
    EXPECT_EQ(values, (std::vector<uint8_t>{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 0, 0}));
}
//---------------------------------------------------------------------------
TEST(ColumnKernel, LowerBoundHalvesToTheFirstEntryNotBefore) {
    // The run of equal entries checks that the first of them is found: 3 gives 1, while 4 gives 4.
    // For 10 the result is 6, the count itself, so a caller must check it before using it as an
    // index.
    const int entries[] = {1, 3, 3, 3, 7, 9};
    for (int value = 0; value <= 10; ++value) {
        uint32_t expected = 0;
        while (expected < 6 && entries[expected] < value) ++expected;
        // The predicate must be true for a prefix of the indices and false behind it, as a halving
        // search drops part of the range on a single answer.
        EXPECT_EQ(columnkernel::lowerBound(6, [&](uint32_t i) { return entries[i] < value; }), expected) << value;
    }
    // Even a predicate that is always true yields 0 for an empty range.
    EXPECT_EQ(columnkernel::lowerBound(0, [](uint32_t) { return true; }), 0u);
}
//---------------------------------------------------------------------------
TEST(ColumnKernel, CollationWordsCarryEachForm) {
    Collation packed = parseCollationName("en_US_CI");
    // The packed, resolved and locale forms share one type, and each is read back here with the
    // accessor that matches its factory.
    EXPECT_EQ(KernelCollation::packed(packed).asPacked(), packed);
    ResolvedCollation resolved = resolveCollation(packed);
    KernelCollation words = KernelCollation::resolved(resolved);
    EXPECT_EQ(words.asResolved().locale, resolved.locale);
    EXPECT_EQ(words.asResolved().mask, resolved.mask);
    EXPECT_EQ(KernelCollation::locale(resolved.locale).asLocale(), resolved.locale);
    EXPECT_EQ(KernelCollation{}.first, 0u);
}
//---------------------------------------------------------------------------
TEST(ColumnKernel, EveryTypeNamesTheKernelOfItsRepresentation) {
    struct Case {
        SqlTypeId id;
        const ColumnKernel* kernel;
    };
    // Several types share a kernel: Numeric uses that of BigInt, Date that of Char1, and Time that
    // of both timestamp types. Addresses are compared, so a second kernel object with the same
    // behaviour would fail.
    const Case cases[] = {
        {SqlTypeId::Unknown, &emptyKernel}, {SqlTypeId::Void, &emptyKernel}, {SqlTypeId::Bool, &boolKernel}, {SqlTypeId::SmallInt, &smallIntKernel}, {SqlTypeId::Integer, &integerKernel}, {SqlTypeId::BigInt, &bigIntKernel},
        {SqlTypeId::Numeric, &bigIntKernel}, {SqlTypeId::BigNumeric, &bigNumericKernel}, {SqlTypeId::Double, &doubleKernel}, {SqlTypeId::Char1, &uInt32Kernel}, {SqlTypeId::Char, &textKernel}, {SqlTypeId::Text, &textKernel},
        {SqlTypeId::Bit, &bitKernel}, {SqlTypeId::BitVar, &bitVaryingKernel}, {SqlTypeId::Date, &uInt32Kernel}, {SqlTypeId::Time, &uInt64Kernel}, {SqlTypeId::Timestamp, &uInt64Kernel}, {SqlTypeId::TimestampTZ, &uInt64Kernel},
        {SqlTypeId::Interval, &intervalKernel}, {SqlTypeId::JSON, &byteStringKernel}, {SqlTypeId::JSONB, &byteStringKernel}, {SqlTypeId::Array, &byteStringKernel}, {SqlTypeId::ByteArray, &byteStringKernel},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.id));
        EXPECT_EQ(&logicForType(typeword::make(c.id)).columnKernel(), c.kernel);
    }
    // arrayOf carries an element type, unlike make above. The element does not choose the kernel:
    // an array of Integer gets byteStringKernel, not integerKernel.
    EXPECT_EQ(&logicForType(typeword::arrayOf(typeword::make(SqlTypeId::Integer))).columnKernel(), &byteStringKernel);
}
//---------------------------------------------------------------------------
}
