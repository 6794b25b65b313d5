#include "rts/runtime/selection/BatchedSelection.hpp"
#include "rts/runtime/selection/NullSelection.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace batchedselectiontest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
/// A nullable 32-bit column: value p % 7, NULL where p % 5 = 0 (its slot holding 3)
struct BatchedColumn {
    /// The values
    vector<int32_t> values;
    /// One indicator byte per position, bit 2
    vector<uint8_t> nulls;

    /// Constructor; rows positions
    explicit BatchedColumn(uint32_t rows) {
        for (uint32_t p = 0; p < rows; ++p) {
            bool isNull = p % 5 == 0;
            values.push_back(isNull ? 3 : static_cast<int32_t>(p % 7));
            nulls.push_back(isNull ? 0x04 : 0x00);
        }
    }
    /// IS DISTINCT FROM 3: differs or is NULL
    bool keeps(uint32_t p) const { return p % 5 == 0 || p % 7 != 3; }
    /// runSelectionBatched with ne 3
    vector<uint32_t> run(vector<uint32_t> positions) const {
        int32_t three = 3;
        NullIndicator indicator{1, 0, 0x04};
        const auto& table = selectionPrimitivesForType(typeword::make(SqlTypeId::Integer, 0, 0, true));
        positions.resize(runSelectionBatched(table, SelectionOp::ne, static_cast<uint32_t>(positions.size()), positions.data(), values.data(), &three, nullptr, 0, {}, nulls.data(), indicator));
        return positions;
    }
};
//---------------------------------------------------------------------------
TEST(BatchedSelectionTest, RangesAcrossBatches) {
    BatchedColumn column(5000);
    for (uint32_t count : {1u, 1023u, 1024u, 1025u, 2049u, 4000u}) {
        SCOPED_TRACE(count);
        uint32_t first = 7;
        // Only the ends are written: the middle is never read
        vector<uint32_t> positions(count, 0xFFFFFFFFu);
        positions[0] = first;
        positions[count - 1] = first + count - 1;
        vector<uint32_t> expected;
        for (uint32_t p = first; p < first + count; ++p)
            if (column.keeps(p)) expected.push_back(p);
        EXPECT_EQ(column.run(positions), expected);
    }
}
//---------------------------------------------------------------------------
TEST(BatchedSelectionTest, SparseListsAcrossBatches) {
    BatchedColumn column(9000);
    vector<uint32_t> positions, expected;
    for (uint32_t p = 1; p < 9000; p += 3) {
        positions.push_back(p);
        if (column.keeps(p)) expected.push_back(p);
    }
    ASSERT_GT(positions.size(), 2048u);
    EXPECT_EQ(column.run(positions), expected);
    // A NULL whose slot differs from the constant is kept once
    EXPECT_EQ(column.run({10, 12, 13}), (vector<uint32_t>{10, 12, 13}));
    EXPECT_EQ(column.run({}), vector<uint32_t>{});
}
//---------------------------------------------------------------------------
TEST(BatchedSelectionTest, AllNullKeepsTheInput) {
    BatchedColumn column(100);
    for (auto& byte : column.nulls) byte = 0xFF;
    vector<uint32_t> positions = {1, 2, 3, 50, 51, 99};
    EXPECT_EQ(column.run(positions), positions);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
