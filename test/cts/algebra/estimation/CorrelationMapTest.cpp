/*
 * Checks the records of correlated uses that OptimizerOptions keeps under an ancestor operator:
 * the IUs used, the operators using them and, for uses that cross trees, the users by root.
 * Recording appends and skips only a direct repeat, while takeCorrelations sorts, drops the
 * remaining repeats, replaces temps by the scans that read them and removes the record. The middle
 * tests change the operators while records exist, by replacing or destroying them. The last test
 * does not record by hand, but lets the simplification of a reference do it.
 */
#include "cts/algebra/estimation/CorrelationMap.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <algorithm>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace correlationmaptest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
/// Sorted by address
std::vector<Operator*> sorted(std::vector<Operator*> operators) {
    // Addresses differ from run to run, so an expected list cannot be written down in order and is
    // sorted here in the same way as the result.
    std::sort(operators.begin(), operators.end());
    return operators;
}
}
//---------------------------------------------------------------------------
TEST(CorrelationMap, RecordsAreTakenSortedAndWithoutRepeats) {
    // The operators stand alone, without a tree, since recording uses just their addresses.
    TestScan lca(1, 0), lca2(2, 0), op1(3, 0), op2(4, 0), root1(5, 0), root2(6, 0);
    IU x(0, "x"), y(0, "y");
    OptimizerOptions context;
    // The map is created by the first recorded use. Until then the pointer is null, and
    // hasCorrelations must cope with that.
    EXPECT_FALSE(context.correlations);
    EXPECT_FALSE(context.hasCorrelations(&lca));

    // Two uses by op2 in a row, with different IUs, leave one user entry but two IUs.
    recordCorrelatedUse(&context, &lca, &x, &op2);
    recordCorrelatedUse(&context, &lca, &y, &op2);
    recordCorrelatedUse(&context, &lca, &x, &op1);
    // A second ancestor, to show that taking the first record leaves others alone.
    recordCorrelatedUse(&context, &lca2, &y, &op1);
    // Across trees: op1 in the tree of root1, which a temp scan in the tree of root2 reads
    Operator* chain1[] = {&op1, &root1, &root2};
    // A chain leads from the user up through the roots. Here op1 is filed under root1 and root1
    // under root2, while the last element, root2, joins the plain users.
    recordCorrelatedUseThroughTemps(&context, &lca, &y, chain1, 3);
    Operator* chain2[] = {&op2, &root1, &root2};
    // Files root1 under root2 once more. The lists by root keep such a repeat until the record is
    // taken, whereas root2 is not repeated among the plain users.
    recordCorrelatedUseThroughTemps(&context, &lca, &x, chain2, 3);

    // Refers into the map, so it must not be used after takeCorrelations has removed the entry.
    auto& record = (*context.correlations)[&lca];
    EXPECT_EQ(record.users, (std::vector<Operator*>{&op2, &op1, &root2}));
    EXPECT_EQ(record.usersByRoot.size(), 2u);
    EXPECT_EQ(record.usersByRoot[&root1], (std::vector<Operator*>{&op1, &op2}));
    EXPECT_EQ(record.usersByRoot[&root2], (std::vector<Operator*>{&root1, &root1}));
    EXPECT_EQ(record.ius.size(), 2u);

    // The result is a separate object that no longer depends on the map.
    CorrelationInfo info = takeCorrelations(context, &lca);
    EXPECT_FALSE(context.hasCorrelations(&lca));
    EXPECT_TRUE(context.hasCorrelations(&lca2));
    EXPECT_EQ(info.users, sorted({&op1, &op2, &root2}));
    EXPECT_TRUE(info.ius.contains(&x));
    EXPECT_TRUE(info.ius.contains(&y));
    ASSERT_EQ(info.usersByRoot.size(), 2u);
    EXPECT_EQ(info.usersByRoot[&root1], sorted({&op1, &op2}));
    EXPECT_EQ(info.usersByRoot[&root2], std::vector<Operator*>{&root1});
}
//---------------------------------------------------------------------------
TEST(CorrelationMap, RepeatsAndFreshRecords) {
    TestScan lca(1, 0), op1(2, 0), op2(3, 0), other(4, 0);
    IU x(0, "x");
    OptimizerOptions context;
    // Recording op1, op1, op2, op1 leaves op1, op2, op1: a new user is compared with the last
    // entry alone, which keeps recording cheap.
    recordCorrelatedUse(&context, &lca, &x, &op1);
    recordCorrelatedUse(&context, &lca, &x, &op1);
    recordCorrelatedUse(&context, &lca, &x, &op2);
    recordCorrelatedUse(&context, &lca, &x, &op1);
    EXPECT_EQ((*context.correlations)[&lca].users, (std::vector<Operator*>{&op1, &op2, &op1}));

    // Replacing an operator that occurs nowhere changes nothing; usersByRoot stays as it is
    Operator* chain[] = {&op2, &other};
    recordCorrelatedUseThroughTemps(&context, &lca, &x, chain, 2);
    // The operator lca is the key of the record but not one of its users, so there is nothing to
    // replace.
    context.replaceCorrelatedUser(&lca, &other);
    EXPECT_EQ((*context.correlations)[&lca].users, (std::vector<Operator*>{&op1, &op2, &op1, &other}));
    // Replacing op2 makes three neighbours equal, and they stay until the record is taken. The
    // list under other still names op2.
    context.replaceCorrelatedUser(&op2, &op1);
    auto& record = (*context.correlations)[&lca];
    EXPECT_EQ(record.users, (std::vector<Operator*>{&op1, &op1, &op1, &other}));
    EXPECT_EQ(record.usersByRoot[&other], std::vector<Operator*>{&op2});

    CorrelationInfo info = takeCorrelations(context, &lca);
    EXPECT_EQ(info.users, sorted({&op1, &other}));
    EXPECT_EQ(info.usersByRoot[&other], std::vector<Operator*>{&op2});
    EXPECT_FALSE(context.hasCorrelations(&lca));
    // Using the same ancestor again starts an empty record, without users or roots left from the
    // one just taken.
    recordCorrelatedUse(&context, &lca, &x, &op2);
    info = takeCorrelations(context, &lca);
    EXPECT_EQ(info.users, std::vector<Operator*>{&op2});
    EXPECT_TRUE(info.usersByRoot.empty());
}
//---------------------------------------------------------------------------
TEST(CorrelationMap, DestroyedOperatorsLeaveTheRecords) {
    // A destroyed user leaves the user lists and usersByRoot, a destroyed
    // ancestor takes its entry along; an operator outliving the map is untouched
    TestScan lca(1, 0), kept(2, 0), root(3, 0);
    IU x(0, "x");
    // Declared outside the block so that it is destroyed after the map that mentions it.
    auto survivor = std::make_unique<TestScan>(4, 0);
    {
        OptimizerOptions context;
        auto dissolved = std::make_unique<TestScan>(5, 0);
        auto lostAncestor = std::make_unique<TestScan>(6, 0);
        recordCorrelatedUse(&context, &lca, &x, dissolved.get());
        recordCorrelatedUse(&context, &lca, &x, &kept);
        // The use by kept in between prevents the repeat from being skipped, so the destruction
        // has two entries to remove.
        recordCorrelatedUse(&context, &lca, &x, dissolved.get());
        Operator* chain[] = {dissolved.get(), &root};
        recordCorrelatedUseThroughTemps(&context, &lca, &x, chain, 2);
        // Here the operator to be destroyed is the last in the chain, which makes it a key of
        // usersByRoot as well as a plain user.
        Operator* chain2[] = {survivor.get(), dissolved.get()};
        recordCorrelatedUseThroughTemps(&context, &lca, &x, chain2, 2);
        recordCorrelatedUse(&context, lostAncestor.get(), &x, &kept);
        // From here on its address is dangling, so a leftover entry would be dereferenced or
        // matched to a new operator at the same place.
        dissolved.reset();
        lostAncestor.reset();
        EXPECT_EQ(context.correlations->size(), 1u);
        CorrelationInfo info = takeCorrelations(context, &lca);
        EXPECT_EQ(info.users, sorted({&kept, &root}));
        ASSERT_EQ(info.usersByRoot.size(), 1u);
        // The root is still alive and keeps its key, even though its only user is gone.
        EXPECT_TRUE(info.usersByRoot[&root].empty());
    }
    // The map that listed this operator no longer exists, so its destructor must not reach for it.
    survivor.reset();
}
//---------------------------------------------------------------------------
TEST(CorrelationMap, ReadTempsBecomeTheirScansBelowTheTaker) {
    // outer = join(taker, outside) with taker = join(temp, select(inside)); inside, outside and
    // elsewhere (a tree of its own) read temp; unread is a temp that nothing reads
    auto* temp = new Temp(OperatorPtr(new TestScan(1, 1)));
    // The scans refer to the temp by plain pointer, which is how one temp can have readers in
    // several places.
    auto* inside = new TempScan(temp, {});
    auto* outside = new TempScan(temp, {});
    TempScan elsewhere(temp, {});
    Temp unread(OperatorPtr(new TestScan(2, 1)));
    TestScan plain(3, 0);
    Join* taker = makeJoin(temp, new Select(OperatorPtr(inside), makeBoolConstant(true)), makeBoolConstant(true), JoinType::Inner);
    OperatorPtr outer(makeJoin(taker, outside, makeBoolConstant(true), JoinType::Inner));

    // The repeats of temp and plain check that the list also becomes free of duplicates.
    std::vector<Operator*> operators{temp, &plain, temp, &unread, &plain};
    // Only scans below the taker count: outside lies beside it in outer, and elsewhere is in
    // another tree. A temp without readers has no scan to stand for it and stays itself.
    normalizeCorrelatedUsers(taker, operators);
    EXPECT_EQ(operators, sorted({&plain, &unread, inside}));

    // Taken through the records, for the taker and for the root of a tree reached across trees
    OptimizerOptions context;
    IU x(0, "x");
    recordCorrelatedUse(&context, taker, &x, temp);
    // The users filed under a root are resolved against that root and not against the taker. Below
    // outer both inside and outside read the temp, so both are expected there, but only inside
    // among the plain users.
    Operator* chain[] = {temp, outer.get()};
    recordCorrelatedUseThroughTemps(&context, taker, &x, chain, 2);
    CorrelationInfo info = takeCorrelations(context, taker);
    EXPECT_EQ(info.users, sorted({inside, outer.get()}));
    EXPECT_EQ(info.usersByRoot[outer.get()], sorted({inside, outside}));
}
//---------------------------------------------------------------------------
TEST(CorrelationMap, SimplifiedReferencesRecordCorrelatedUses) {
    // top = map over outer = join(inner, tempscan(side)) with inner = join(a, map(b));
    // side = map(c) is a tree of its own that the temp scan reads
    auto* a = new TestScan(1, 1);
    auto* b = new TestScan(2, 1);
    auto* overB = new Map(OperatorPtr(b), {});
    Join* inner = makeJoin(a, overB, makeBoolConstant(true), JoinType::Inner);
    OperatorPtr side(new Map(OperatorPtr(new TestScan(3, 1)), {}));
    // Takes side by plain pointer. As side is declared before root, it is destroyed after the tree
    // that reads it.
    auto* read = new TempScan(side.get(), {});
    Join* outer = makeJoin(inner, read, makeBoolConstant(true), JoinType::Inner);
    auto* top = new Map(OperatorPtr(outer), {});
    OperatorPtr root(top);
    struct Case {
        const char* name;
        IU* iu;
        // The operator that holds the reference to the IU.
        Operator* owner;
        // The operator at which the paths from the producer and from the owner meet, under which
        // the use is recorded.
        Operator* ancestor; // null: nothing recorded
        Operator* user;
        bool acrossTrees;
    };
    // In the first three cases the producer is the owner or lies below it, so the value arrives in
    // the normal way and is not correlated. In the fourth, a and overB are the two sides of inner.
    // In the last, the path from side leads through its temp scan and meets that of a at outer.
    const Case cases[] = {
        {"owned by the producer", b->column(0), b, nullptr, nullptr, false},
        {"owned by the producer's parent", b->column(0), overB, nullptr, nullptr, false},
        {"owned by a further ancestor", b->column(0), top, nullptr, nullptr, false},
        {"from the other side of a join", a->column(0), overB, inner, overB, false},
        {"from a tree read by a temp scan", a->column(0), side.get(), outer, side.get(), true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptimizerOptions context;
        ExpressionPtr slot(c.owner, std::make_unique<IURefExpression>(c.iu));
        slot->simplify(&context, OptimizerPhase::UnnestDependentJoins, c.owner, slot, 0);
        if (!c.ancestor) {
            // Accepts a map that was never created as well as an empty one.
            EXPECT_FALSE(context.correlations && !context.correlations->empty());
            continue;
        }
        // Must stop the test on failure, as the subscript below would otherwise create the missing
        // record.
        ASSERT_TRUE(context.hasCorrelations(c.ancestor));
        EXPECT_EQ(context.correlations->size(), 1u);
        auto& record = (*context.correlations)[c.ancestor];
        EXPECT_TRUE(record.ius.contains(c.iu));
        EXPECT_EQ(record.users, std::vector<Operator*>{c.user});
        EXPECT_EQ(record.usersByRoot.size(), c.acrossTrees ? 1u : 0u);
        // Outside phase 1 nothing is recorded
        OptimizerOptions later;
        // Simplifies the same reference in another phase with fresh options, where not even the
        // map may be created.
        slot->simplify(&later, OptimizerPhase::PushDownPredicates, c.owner, slot, 0);
        EXPECT_FALSE(later.correlations);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
