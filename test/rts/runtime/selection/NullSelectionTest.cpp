/*
 * Checks the null tests against hand-written indicator bytes. A position p counts as null when the
 * byte at p times the stride plus the offset has the mask bit set; NullIndicator carries the three
 * numbers in that order. Two helpers wrap the selections: nullRange scans [begin, end) into a
 * fresh vector, while nullList filters a list of positions in place. Both shrink their vector to
 * the returned count, so the tests compare plain position lists.
 */
#include "rts/runtime/selection/NullSelection.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace nullselectiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
/// The range form of a null test
vector<uint32_t> nullRange(bool wantNull, const uint8_t* base, const NullIndicator& indicator, uint32_t begin, uint32_t end) {
    // One slot more than the range has positions, so that an empty range such as [3, 3) still
    // passes a real output address.
    vector<uint32_t> out(end - begin + 1);
    // The casts pick the range overload of each function. Shrinking to the returned count drops
    // the slots that were not filled.
    out.resize((wantNull ? static_cast<RangeSelection>(&selectNull) : static_cast<RangeSelection>(&selectNotNull))(out.data(), base, &indicator, nullptr, 0, begin, {}, end));
    return out;
}
/// The list form of a null test
vector<uint32_t> nullList(bool wantNull, const uint8_t* base, const NullIndicator& indicator, vector<uint32_t> list) {
    // The list is a by-value copy that serves as input and output, so the caller's positions stay
    // as they were.
    list.resize((wantNull ? static_cast<ListSelection>(&selectNull) : static_cast<ListSelection>(&selectNotNull))(static_cast<uint32_t>(list.size()), list.data(), base, &indicator, nullptr, 0, {}));
    return list;
}
//---------------------------------------------------------------------------
TEST(NullSelectionTest, PackedIndicators) {
    // Only bit 0 counts under mask 0x01: 0xFE at position 4 has the seven other bits set and is
    // still not null.
    uint8_t bytes[] = {0x01, 0x00, 0x01, 0x00, 0xFE};
    NullIndicator indicator{1, 0, 0x01};
    EXPECT_EQ(nullRange(true, bytes, indicator, 0, 4), (vector<uint32_t>{0, 2}));
    EXPECT_EQ(nullRange(false, bytes, indicator, 0, 4), (vector<uint32_t>{1, 3}));
    // The other bits of the byte belong to other columns
    EXPECT_EQ(nullRange(false, bytes, indicator, 4, 5), vector<uint32_t>{4});
    EXPECT_EQ(nullRange(true, bytes, indicator, 3, 3), vector<uint32_t>{});
}
//---------------------------------------------------------------------------
TEST(NullSelectionTest, StridedIndicatorsSplitTheInput) {
    // 24 indicator bytes per position, the column's byte at offset 3
    vector<uint8_t> bytes(24 * 40, 0xFF);
    NullIndicator indicator{24, 3, 0x10};
    vector<uint32_t> nulls;
    for (uint32_t p = 0; p < 40; ++p) {
        // Position 10 breaks the pattern of every third position, so a result that merely follows
        // the pattern fails.
        bool isNull = (p % 3 == 0) || p == 10;
        // The two bytes are complements: a null has only the mask bit, a non-null has the seven
        // others. Testing a wrong bit therefore swaps the results.
        bytes[3 + 24 * p] = isNull ? 0x10 : 0xEF;
        if (isNull) nulls.push_back(p);
    }
    EXPECT_EQ(nullRange(true, bytes.data(), indicator, 0, 40), nulls);
    EXPECT_EQ(nullRange(true, bytes.data(), indicator, 0, 40).size() + nullRange(false, bytes.data(), indicator, 0, 40).size(), 40u);
    // Position 10's byte lies at base + 243
    EXPECT_EQ(&bytes[3 + 24 * 10], bytes.data() + 243);
    // Four positions spanning 3 to 11 are not consecutive, so the list is read entry by entry.
    EXPECT_EQ(nullList(true, bytes.data(), indicator, {3, 9, 10, 11}), (vector<uint32_t>{3, 9, 10}));
    EXPECT_EQ(nullList(false, bytes.data(), indicator, {3, 9, 10, 11}), (vector<uint32_t>{11}));
}
//---------------------------------------------------------------------------
TEST(NullSelectionTest, ListForms) {
    // The set bytes are at 3, 5, 6, 9 and 12, which the lists below pick from.
    uint8_t bytes[] = {0, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1};
    NullIndicator indicator{1, 0, 0x01};
    EXPECT_EQ(nullList(true, bytes, indicator, {3, 9, 12}), (vector<uint32_t>{3, 9, 12}));
    // 4, 5, 6 given by its ends is the range [4, 7)
    EXPECT_EQ(nullList(true, bytes, indicator, {4, 12345, 6}), (vector<uint32_t>{5, 6}));
    EXPECT_EQ(nullList(true, bytes, indicator, {7}), vector<uint32_t>{});
    // The null base shows that an empty list must return before an indicator byte is read.
    EXPECT_EQ(nullList(false, nullptr, indicator, {}), vector<uint32_t>{});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
