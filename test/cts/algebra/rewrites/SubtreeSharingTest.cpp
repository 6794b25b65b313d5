/*
 * Builds a small join over two scans, once per join type, and checks which columns
 * computeAvailableIUs reports at the join's output.
 */
#include "cts/algebra/rewrites/SubtreeSharing.hpp"
#include "cts/algebra/plan/IUSet.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace subtreesharingtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(SubtreeSharing, AvailableIUs)
// Only used IUs visible at the output count; a semi join hides its right input
{
    struct Case {
        JoinType type;
        bool rightVisible;
    };
    const Case cases[] = {{JoinType::LeftSemi, false}, {JoinType::Inner, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(joinTypeName(static_cast<uint32_t>(c.type)));
        auto* left = new TestScan(1, 2);
        auto* right = new TestScan(2, 1);
        // The condition reads the right column, so that column counts as used in both cases and
        // only the join type decides whether it is reported.
        OperatorPtr join(makeJoin(left, right, ref(right->column(0)), c.type));
        Map user(OperatorPtr(new TestScan(3, 1)), {});
        // The join itself never reads this left column; its one use is in a Map outside the join's
        // tree, so it has to be set up before the call below.
        addMapValue(user, ref(left->column(1)), "u");
        IUSet available = computeAvailableIUs(join.get());
        // Left column 0 has no use and is left out: the inner join yields left column 1 plus right
        // column 0, the semi join just the former.
        EXPECT_EQ(available.size(), c.rightVisible ? 2u : 1u);
        EXPECT_TRUE(available.contains(left->column(1)));
        EXPECT_EQ(available.contains(right->column(0)), c.rightVisible);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
