#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/setops/Temp.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "infra/osdep/LargeStack.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <gtest/gtest.h>
#include <pthread.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace operatorhashingtest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// map(select(scan table, c0), c1 as "v")
struct SelectMapTree {
    OperatorPtr root;
    TestScan* scan;
    Map* map;
    IU* value;

    explicit SelectMapTree(unsigned table, unsigned conditionColumn = 0) {
        scan = new TestScan(table, 2);
        auto* select = new Select(OperatorPtr(scan), ref(scan->column(conditionColumn)));
        map = new Map(OperatorPtr(select), {});
        value = addMapValue(*map, ref(scan->column(1)), "v");
        root = OperatorPtr(map);
    }
};
//---------------------------------------------------------------------------
TEST(OperatorHashing, LeavesHashByKindAndCompareByFields)
// Scans of different tables hash alike but differ
{
    TestScan a(1, 2), b(2, 2), c(1, 2);
    EXPECT_EQ(Operator::hashCached(&a, nullptr), Operator::hashCached(&b, nullptr));
    EXPECT_FALSE(compareOperatorTrees(&a, &b));
    auto mapping = compareOperatorTrees(&a, &c);
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping->map(c.column(0)), a.column(0));
    EXPECT_EQ(mapping->map(c.column(1)), a.column(1));
}
//---------------------------------------------------------------------------
TEST(OperatorHashing, RecordsEveryOperatorOnce)
// Hashing the root records each operator's subtree hash; a null map records nothing
{
    SelectMapTree tree(1);
    OperatorHashMap records;
    uint64_t rootHash = Operator::hashCached(tree.root.get(), &records);
    EXPECT_EQ(records.hashes.size(), 3u);
    EXPECT_EQ(records.find(tree.root.get()), rootHash);
    EXPECT_EQ(records.find(tree.scan), Operator::hashCached(tree.scan, nullptr));
    EXPECT_NE(records.find(tree.root.get()), records.find(tree.scan));
    EXPECT_EQ(records.find(nullptr), 0u);
}
//---------------------------------------------------------------------------
TEST(OperatorHashing, TreesUnderRenaming)
// Equal trees map the second tree's IUs onto the first's; any field difference breaks equality
{
    SelectMapTree first(1), same(1), otherTable(2), otherCondition(1, 1);
    EXPECT_EQ(Operator::hashCached(first.root.get(), nullptr), Operator::hashCached(same.root.get(), nullptr));

    auto mapping = compareOperatorTrees(first.root.get(), same.root.get());
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping->map(same.value), first.value);
    EXPECT_EQ(mapping->map(same.scan->column(0)), first.scan->column(0));
    EXPECT_EQ(mapping->size(), 3u);
    EXPECT_FALSE(compareOperatorTrees(first.root.get(), otherTable.root.get()));
    EXPECT_FALSE(compareOperatorTrees(first.root.get(), otherCondition.root.get()));

    // Compared with itself every IU maps to itself
    auto self = compareOperatorTrees(first.root.get(), first.root.get());
    ASSERT_TRUE(self);
    for (auto& [from, to] : self->getPairs()) EXPECT_EQ(from, to);

    // The mapping clones expressions of the second tree onto the first
    auto clone = same.map->values[0].expression->clone(&*mapping);
    EXPECT_EQ(static_cast<IURefExpression&>(*clone).getIU(), first.scan->column(1));
    EXPECT_TRUE(clone->equals(*first.map->values[0].expression));
}
//---------------------------------------------------------------------------
TEST(OperatorHashing, MergeConflicts)
// Merging keeps existing pairs and refuses a different image for one IU
{
    IU x(0, "x"), y(0, "y"), z(0, "z");
    IUMapping a, b, c;
    a.add(&x, &y);
    b.add(&x, &y);
    b.add(&y, &z);
    EXPECT_TRUE(a.merge(b));
    EXPECT_EQ(a.map(&y), &z);
    c.add(&x, &z);
    EXPECT_FALSE(a.merge(c));
    EXPECT_EQ(a.map(&z), &z);
}
//---------------------------------------------------------------------------
TEST(OperatorHashing, EqualsInputs)
// Joins compare both inputs; a failing right input or a conflicting pair makes them unequal
{
    auto scanJoin = [](unsigned leftTable, unsigned rightTable) {
        auto* left = new TestScan(leftTable, 1);
        return OperatorPtr(makeJoin(left, new TestScan(rightTable, 1), ref(left->column(0)), JoinType::Inner));
    };
    auto first = scanJoin(1, 2), same = scanJoin(1, 2), otherRight = scanJoin(1, 3);
    {
        TreeComparisonState state;
        std::optional<IUMapping> result;
        first->equals(result, *same, state);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->size(), 2u);
    }
    {
        TreeComparisonState state;
        std::optional<IUMapping> result;
        first->equals(result, *otherRight, state);
        EXPECT_FALSE(result);
    }

    // Two temp scans of one operator on the other side, of two operators on this side:
    // the same IU maps to two different IUs
    TestScan s1(5, 1), s2(5, 1), t(5, 1);
    auto column = [](TestScan& scan) {
        std::vector<OutputMapping> elements;
        elements.emplace_back(scan.column(0), std::make_unique<IU>(scan.columns[0]->type, "t"));
        return elements;
    };
    OperatorPtr mine(makeJoin(new TempScan(&s1, column(s1)), new TempScan(&s2, column(s2)), makeBoolConstant(true), JoinType::Inner));
    OperatorPtr theirs(makeJoin(new TempScan(&t, column(t)), new TempScan(&t, column(t)), makeBoolConstant(true), JoinType::Inner));
    TreeComparisonState state;
    std::optional<IUMapping> result;
    mine->equals(result, *theirs, state);
    EXPECT_FALSE(result);
}
//---------------------------------------------------------------------------
TEST(OperatorHashing, TempScansInsideTheTrees)
// Temp scans reading operators inside the compared trees must read matched operators
{
    auto makeTree = [](bool readLeft) {
        auto* scan = new TestScan(1, 1);
        auto* left = new Select(OperatorPtr(scan), makeBoolConstant(true));
        Operator* read = readLeft ? static_cast<Operator*>(left) : static_cast<Operator*>(scan);
        auto* right = new TempScan(read, {});
        return OperatorPtr(makeJoin(left, right, makeBoolConstant(true), JoinType::Inner));
    };
    auto first = makeTree(true), same = makeTree(true), other = makeTree(false);
    EXPECT_TRUE(compareOperatorTrees(first.get(), same.get()));
    EXPECT_FALSE(compareOperatorTrees(first.get(), other.get()));
}
//---------------------------------------------------------------------------
TEST(OperatorHashing, TempScansOutsideTheTrees)
// Temp scans reading operators outside make their trees compared too; their pairs join the result
{
    SelectMapTree sharedA(1), sharedB(1), sharedOther(2);
    auto read = [](SelectMapTree& tree) {
        std::vector<OutputMapping> elements;
        elements.emplace_back(tree.value, std::make_unique<IU>(tree.value->type, "out"));
        return std::make_unique<TempScan>(tree.root.get(), std::move(elements));
    };
    auto a = read(sharedA), b = read(sharedB), c = read(sharedOther);
    auto mapping = compareOperatorTrees(a.get(), b.get());
    ASSERT_TRUE(mapping);
    EXPECT_EQ(mapping->map(sharedB.value), sharedA.value);
    EXPECT_EQ(mapping->map(sharedB.scan->column(1)), sharedA.scan->column(1));
    EXPECT_EQ(mapping->map(b->getOutput()[0].iu.get()), a->getOutput()[0].iu.get());
    EXPECT_FALSE(compareOperatorTrees(a.get(), c.get()));

    // A source pair that contradicts the referenced trees' mapping: a column reading another IU
    std::vector<OutputMapping> elements;
    elements.emplace_back(sharedB.scan->column(0), std::make_unique<IU>(sharedB.value->type, "out"));
    TempScan wrongColumn(sharedB.root.get(), std::move(elements));
    EXPECT_FALSE(compareOperatorTrees(a.get(), &wrongColumn));
}
//---------------------------------------------------------------------------
TEST(OperatorHashing, DeepTrees)
// Trees far deeper than a small thread stack allows hash, compare, estimate and optimise through the guard
{
    auto body = [] {
        initStackLimit();
        auto makeChain = [](unsigned depth) {
            OperatorPtr chain(new TestScan(1, 1));
            for (unsigned level = 0; level < depth; ++level) chain = OperatorPtr(new Temp(std::move(chain)));
            return chain;
        };
        constexpr unsigned depth = 20000;
        OperatorPtr a = makeChain(depth), b = makeChain(depth);
        EXPECT_EQ(Operator::hashCached(a.get(), nullptr), Operator::hashCached(b.get(), nullptr));
        EXPECT_TRUE(compareOperatorTrees(a.get(), b.get()));
        OptimizerOptions options;
        Operator::optimizeGuarded(options, OptimizerPhase::Simplify, a);
        EXPECT_EQ(a->estimateCardinalityGuarded(options), 100.0);
        // Destruction recurses without guard: run it on a large stack
        callWithLargeStack([&] {
            a.reset();
            b.reset();
        });
    };
    // A thread with a 1 MiB stack, so that the recursion must leave it
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 1 << 20);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, [](void* data) -> void* {
        (*static_cast<decltype(body)*>(data))();
        return nullptr;
    }, &body), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
