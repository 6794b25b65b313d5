/*
 * Records outer references for two operators in one OptimizerOptions, then takes the record of the
 * first and checks what comes out. Recording keeps entries in order of arrival, while taking sorts
 * them, drops repeats and removes the record from the options.
 */
#include "cts/optimizer/OuterReferences.hpp"
#include "cts/algebra/IU.hpp"
#include "cts/optimizer/OptimizerOptions.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <algorithm>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace outerreferencestest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
/// Sorted by address
std::vector<Operator*> sorted(std::vector<Operator*> operators) {
    // Addresses differ between runs, so expected lists must be sorted the same way before
    // comparing.
    std::sort(operators.begin(), operators.end());
    return operators;
}
}
//---------------------------------------------------------------------------
TEST(OuterReferences, RecordsAreTakenSortedAndWithoutRepeats) {
    TestScan lca(1, 0), lca2(2, 0), op1(3, 0), op2(4, 0), root1(5, 0), root2(6, 0);
    IU x(0, "x"), y(0, "y");
    OptimizerOptions context;
    // The storage is absent until something is recorded, and the query below has to accept that.
    EXPECT_FALSE(context.outerReferences);
    EXPECT_FALSE(hasDependentJoinInfo(context, &lca));

    recordOuterReference(&context, &lca, &x, &op2);
    recordOuterReference(&context, &lca, &y, &op2);
    recordOuterReference(&context, &lca, &x, &op1);
    recordOuterReference(&context, &lca2, &y, &op1);
    // Across trees: op1 in the tree of root1, which a temp scan in the tree of root2 reads
    Operator* chain1[] = {&op1, &root1, &root2};
    // The chain starts at the referencing operator and climbs from tree root to tree root; its
    // last entry, root2, is what gets listed as referencing.
    recordOuterReferenceAcrossTrees(&context, &lca, &y, chain1, 3);
    Operator* chain2[] = {&op2, &root1, &root2};
    recordOuterReferenceAcrossTrees(&context, &lca, &x, chain2, 3);

    auto& record = context.outerReferences->records[&lca];
    EXPECT_EQ(record.referencing, (std::vector<Operator*>{&op2, &op1, &root2}));
    // Each chain of three gives two links. The link from root1 to root2 is therefore held twice
    // and merges only on taking.
    EXPECT_EQ(record.links.size(), 4u);
    EXPECT_EQ(record.ius.size(), 2u);

    DependentJoinInfo info = takeDependentJoinInfo(context, &lca);
    EXPECT_FALSE(hasDependentJoinInfo(context, &lca));
    EXPECT_TRUE(hasDependentJoinInfo(context, &lca2));
    EXPECT_EQ(info.pinned, sorted({&op1, &op2, &root2}));
    EXPECT_TRUE(info.outerIUs.contains(&x));
    EXPECT_TRUE(info.outerIUs.contains(&y));
    ASSERT_EQ(info.sharedAccessors.size(), 2u);
    // Links are grouped by their upper end: op1 and op2 are reached through root1, and root1
    // through root2.
    EXPECT_EQ(info.sharedAccessors[&root1], sorted({&op1, &op2}));
    EXPECT_EQ(info.sharedAccessors[&root2], std::vector<Operator*>{&root1});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
