#include "cts/algebra/plan/Operator.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/writes/Delete.hpp"
#include "cts/algebra/rewrites/FunctionalDependencies.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace operatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The table of the deletes
const TableObjectId deletedTable(TableObjectKind::Table, 1);
//---------------------------------------------------------------------------
/// A select that passes every tuple
Select* selectAll(Operator* input) {
    return new Select(OperatorPtr(input), makeBoolConstant(true));
}
/// A cross product of the type
Join* crossJoin(Operator* left, Operator* right, JoinType type = JoinType::Inner) {
    return makeJoin(left, right, makeBoolConstant(true), type);
}
//---------------------------------------------------------------------------
/// select s1 -> left outer join j -> (scan a, select s2 -> scan b)
class OperatorLinks : public ::testing::Test {
    protected:
    OperatorPtr root;
    Select* s1;
    Join* j;
    TestScan* a;
    Select* s2;
    TestScan* b;

    void SetUp() override {
        auto* scanA = new TestScan(1, 2);
        auto* scanB = new TestScan(2, 2);
        auto* select2 = new Select(OperatorPtr(scanB), ref(scanB->column(0)));
        auto* join = makeJoin(scanA, select2, ref(scanA->column(0)), JoinType::LeftOuter);
        root = OperatorPtr(new Select(OperatorPtr(join), ref(scanA->column(1))));
        s1 = static_cast<Select*>(root.get());
        j = join;
        a = scanA;
        s2 = select2;
        b = scanB;
    }
};
//---------------------------------------------------------------------------
TEST(Operator, NewOperatorState)
// A new operator has no estimate, no level, no references; the base shape is n-ary
{
    TempScan scan(nullptr, {});
    EXPECT_EQ(scan.getCardinality(), -1.0);
    EXPECT_EQ(scan.getShape(), OperatorShape::Nary);
    EXPECT_EQ(scan.modificationLevel(), 0u);
    EXPECT_EQ(scan.firstReference(), nullptr);
    EXPECT_EQ(scan.getParent(), nullptr);
    EXPECT_FALSE(scan.isNullSupplied());
    EXPECT_EQ(scan.getBarrier(), nullptr);
    EXPECT_EQ(scan.getInput(0), nullptr);
}
//---------------------------------------------------------------------------
TEST(Operator, KindNames)
// Names by kind, null past the last one
{
    EXPECT_STREQ(operatorKindName(0), "analyzeplan");
    EXPECT_STREQ(operatorKindName(static_cast<unsigned>(OperatorKind::GroupJoin)), "groupjoin");
    EXPECT_STREQ(operatorKindName(static_cast<unsigned>(OperatorKind::TempScan)), "tempscan");
    EXPECT_STREQ(operatorKindName(33), "window");
    EXPECT_EQ(operatorKindName(34), nullptr);
}
//---------------------------------------------------------------------------
TEST(Operator, ModificationLevel)
// A delete is level 2 only above 10000 stored input rows; levels pass up through unary and binary bases
{
    struct Case {
        const char* name;
        double inputCardinality;
        bool nested;
        uint32_t level;
    };
    const Case cases[] = {
        {"exactly 10000", 10000.0, false, 1},
        {"above 10000", 10000.5, false, 2},
        {"no estimate", -1.0, false, 1},
        {"input of level 2", 5.0, true, 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* scan = new TestScan(1, 1);
        OperatorPtr input(scan);
        if (c.nested) {
            scan->setCardinality(20000.0);
            input = OperatorPtr(new Delete(std::move(input), ref(scan->column(0)), deletedTable));
        }
        input->setCardinality(c.inputCardinality);
        Delete del(std::move(input), ref(scan->column(0)), deletedTable);
        EXPECT_EQ(del.modificationLevel(), c.level);
    }

    // A join takes the larger level of its inputs
    auto* big = new TestScan(1, 1);
    big->setCardinality(20000.0);
    auto* left = new Map(OperatorPtr(new Delete(OperatorPtr(big), ref(big->column(0)), deletedTable)), {});
    OperatorPtr join(crossJoin(left, new TestScan(2, 1)));
    EXPECT_EQ(join->modificationLevel(), 2u);
    OperatorPtr plain(crossJoin(new TestScan(1, 1), new TestScan(2, 1)));
    EXPECT_EQ(plain->modificationLevel(), 0u);
}
//---------------------------------------------------------------------------
TEST(Operator, InputSlots)
// Input walks stop past the last input of each shape
{
    OperatorPtr holder(crossJoin(new TestScan(1, 1), new TestScan(2, 1)));
    auto& join = static_cast<Join&>(*holder);
    EXPECT_EQ(join.getShape(), OperatorShape::Binary);
    EXPECT_NE(join.BinaryOperator::getInputSlot(1), nullptr);
    EXPECT_EQ(join.BinaryOperator::getInputSlot(2), nullptr);
    // The join's own third slot, the magic input, is empty: walks over the inputs stop there
    EXPECT_EQ(join.getInput(2), nullptr);
    EXPECT_EQ(join.getInput(0)->getParent(), &join);
    EXPECT_EQ(join.getInput(1)->getParent(), &join);
    Select select(OperatorPtr(new TestScan(1, 1)), makeBoolConstant(true));
    EXPECT_EQ(select.getShape(), OperatorShape::Unary);
    EXPECT_EQ(select.getInputSlot(1), nullptr);
    EXPECT_EQ(select.findInputSlot(select.getInput(0)), select.getInputSlot(0));
    EXPECT_EQ(select.findInputSlot(&join), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(OperatorLinks, TreeQueries)
// Root, common ancestors and the child towards a descendant
{
    EXPECT_EQ(b->findRoot(), s1);
    EXPECT_EQ(s1->findRoot(), s1);
    EXPECT_EQ(a->lowestCommonAncestor(b), j);
    EXPECT_EQ(b->lowestCommonAncestor(s2), s2);
    EXPECT_EQ(s1->lowestCommonAncestor(a), s1);
    EXPECT_EQ(s1->childTowards(b), j);
    EXPECT_EQ(j->childTowards(b), s2);
    EXPECT_EQ(j->childTowards(s2), s2);
    EXPECT_EQ(j->childTowards(a), a);
}
//---------------------------------------------------------------------------
TEST_F(OperatorLinks, OuterJoinAndBarrierMarks)
// The left outer join NULL-extends and guards its right input only
{
    EXPECT_TRUE(j->isOuterJoin());
    EXPECT_TRUE(j->isBarrier());
    EXPECT_TRUE(s2->isNullSupplied());
    EXPECT_EQ(s2->getBarrier(), j);
    EXPECT_FALSE(a->isNullSupplied());
    EXPECT_EQ(a->getBarrier(), nullptr);

    EXPECT_TRUE(j->isNullSuppliedBetween(b));
    EXPECT_TRUE(s1->isNullSuppliedBetween(s2));
    EXPECT_FALSE(s2->isNullSuppliedBetween(b));
    EXPECT_FALSE(j->isNullSuppliedBetween(a));
    EXPECT_EQ(j->findBarrierBetween(b), j);
    EXPECT_EQ(s2->findBarrierBetween(b), nullptr);
    EXPECT_EQ(s1->findBarrierBetween(a), nullptr);

    // The queries cut and relink the upper end; its marks are as before
    EXPECT_TRUE(s2->isNullSupplied());
    EXPECT_EQ(s2->getBarrier(), j);
    EXPECT_EQ(b->findRoot(), s1);

    // A new right input is marked as soon as it is linked
    j->getInputSlot(1)->assign(j, new TestScan(3, 1));
    Operator* newRight = j->getInput(1);
    EXPECT_TRUE(newRight->isNullSupplied());
    EXPECT_EQ(newRight->getBarrier(), j);
    EXPECT_TRUE(s1->isNullSuppliedBetween(newRight));

    j->clearOuterJoin();
    j->clearBarrier();
    EXPECT_FALSE(newRight->isNullSupplied());
    EXPECT_EQ(newRight->getBarrier(), nullptr);
    EXPECT_FALSE(s1->isNullSuppliedBetween(newRight));
    EXPECT_EQ(s1->findBarrierBetween(newRight), nullptr);
}
//---------------------------------------------------------------------------
TEST(Operator, UnaryBarrierMarksNewInput)
// A unary barrier guards whatever input is linked below it
{
    Select select(OperatorPtr(new TestScan(1, 1)), makeBoolConstant(true));
    select.markBarrier();
    EXPECT_EQ(select.getInput(0)->getBarrier(), &select);
    select.getInputSlot(0)->assign(&select, new TestScan(2, 1));
    EXPECT_EQ(select.getInput(0)->getBarrier(), &select);
}
//---------------------------------------------------------------------------
TEST(Operator, OuterJoinWithoutPropagation)
// Marking a kind without propagation as outer join is an internal error
{
    Select select(OperatorPtr(new TestScan(1, 1)), makeBoolConstant(true));
    try {
        select.markOuterJoin();
        FAIL() << "no exception";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.getCode(), sqlstate::InternalError);
        EXPECT_STREQ(e.what(), "operator marked as outer-join, but does not implement propagation");
    }
}
//---------------------------------------------------------------------------
TEST_F(OperatorLinks, MinCardinalityBetween)
// The minimum over the path, the upper end standing in with the descendant's value when it has none
{
    j->setCardinality(50);
    s2->setCardinality(30);
    b->setCardinality(100);
    a->setCardinality(7);
    EXPECT_EQ(s1->minCardinalityBetween(b), 30);
    EXPECT_EQ(s1->getCardinality(), -1.0);
    EXPECT_EQ(s1->minCardinalityBetween(s1), -1.0);
    EXPECT_EQ(j->minCardinalityBetween(a), 7);
    s1->setCardinality(20);
    EXPECT_EQ(s1->minCardinalityBetween(b), 20);
    EXPECT_EQ(s2->minCardinalityBetween(b), 30);
    // Another missing estimate on the path wins
    s1->setCardinality(-1.0);
    j->setCardinality(-1.0);
    EXPECT_EQ(s1->minCardinalityBetween(b), -1.0);
}
//---------------------------------------------------------------------------
TEST_F(OperatorLinks, CutAndLinkAgain)
// A cut operator is a root with cleared marks until linked again
{
    s2->cutLink();
    EXPECT_EQ(b->findRoot(), s2);
    EXPECT_EQ(s2->getParent(), j);
    EXPECT_FALSE(s2->isNullSupplied());
    EXPECT_EQ(s2->getBarrier(), nullptr);
    // Path queries on a cut operator leave it cut
    EXPECT_FALSE(s2->isNullSuppliedBetween(b));
    EXPECT_EQ(b->findRoot(), s2);
    s2->linkToParent(j);
    EXPECT_EQ(b->findRoot(), s1);
    EXPECT_TRUE(s2->isNullSupplied());
    EXPECT_EQ(s2->getBarrier(), j);
}
//---------------------------------------------------------------------------
TEST_F(OperatorLinks, ReleaseAndSetParent)
// Releasing detaches an operator; setParent moves it below another parent
{
    Operator* released = j->getInputSlot(1)->release();
    EXPECT_EQ(released, s2);
    EXPECT_EQ(s2->getParent(), nullptr);
    EXPECT_EQ(b->findRoot(), s2);
    EXPECT_FALSE(s2->isNullSupplied());
    OperatorPtr holder(released);
    Select other(OperatorPtr(new TestScan(5, 1)), makeBoolConstant(true));
    holder.setParent(&other);
    EXPECT_EQ(b->findRoot(), &other);
    EXPECT_EQ(s2->getParent(), &other);
    holder.setParent(nullptr);
    EXPECT_EQ(b->findRoot(), s2);
}
//---------------------------------------------------------------------------
TEST_F(OperatorLinks, InvalidateEstimates)
// Invalidation climbs parents and referencing operators, stopping where estimates are already gone
{
    OptimizerOptions options;
    root->estimateCardinality(options);
    TempScan reader(s2, {});
    reader.setCardinality(4);
    for (Operator* op : {static_cast<Operator*>(s1), static_cast<Operator*>(j), static_cast<Operator*>(s2), static_cast<Operator*>(b)}) EXPECT_GE(op->getCardinality(), 0.0);
    b->invalidateEstimates();
    for (Operator* op : {static_cast<Operator*>(s1), static_cast<Operator*>(j), static_cast<Operator*>(s2), static_cast<Operator*>(b), static_cast<Operator*>(&reader)}) EXPECT_EQ(op->getCardinality(), -1.0);
    EXPECT_EQ(a->getCardinality(), 100.0);

    s1->setCardinality(1);
    b->setCardinality(2);
    s2->setCardinality(3);
    b->invalidateEstimates();
    EXPECT_EQ(s2->getCardinality(), -1.0);
    EXPECT_EQ(s1->getCardinality(), 1.0);
}
//---------------------------------------------------------------------------
TEST_F(OperatorLinks, InvalidationDropsDependenciesCachedWithoutEstimate)
// Dependencies are computed top-down like estimates: the walk goes on while either is cached
{
    for (Operator* op : {static_cast<Operator*>(b), static_cast<Operator*>(s2), static_cast<Operator*>(j)}) op->cacheFunctionalDependencies(std::make_unique<FunctionalDependencies>());
    s1->setCardinality(5);
    b->invalidateEstimates();
    for (Operator* op : {static_cast<Operator*>(b), static_cast<Operator*>(s2), static_cast<Operator*>(j)}) EXPECT_EQ(op->getCachedFunctionalDependencies(), nullptr);
    EXPECT_EQ(s1->getCardinality(), -1.0);

    // Nothing cached: nothing above is touched
    s1->setCardinality(5);
    b->invalidateEstimates();
    EXPECT_EQ(s1->getCardinality(), 5.0);
}
//---------------------------------------------------------------------------
TEST(Operator, References)
// References follow their target's list; dying targets clear them
{
    auto* target = new TestScan(1, 1);
    OperatorPtr holder(target);
    TestScan owner(2, 1);
    OperatorRef first(&owner), second(&owner);
    first.set(target);
    second.set(target);
    EXPECT_EQ(target->firstReference(), &second);
    EXPECT_EQ(Operator::nextReference(&second), &first);
    first.reset();
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(Operator::nextReference(&second), nullptr);
    first.set(target);

    // Taking over moves the records in reverse order ahead of the own ones
    TestScan other(3, 1);
    OperatorRef own(&owner);
    own.set(&other);
    other.takeOverReferences(target);
    EXPECT_EQ(target->firstReference(), nullptr);
    EXPECT_EQ(other.firstReference(), &second);
    EXPECT_EQ(Operator::nextReference(&second), &first);
    EXPECT_EQ(Operator::nextReference(&first), &own);
    other.takeOverReferences(&other);
    EXPECT_EQ(other.firstReference(), &second);

    // Moving a record keeps its place in the list; a vector of them may grow
    std::vector<OperatorRef> moved;
    moved.emplace_back(&owner);
    moved[0].set(&other);
    moved.emplace_back(std::move(first));
    moved.resize(10);
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(moved[1].get(), &other);
    EXPECT_EQ(moved[1].getOwner(), &owner);
    std::vector<const OperatorRef*> order;
    for (auto* r = other.firstReference(); r; r = Operator::nextReference(r)) order.push_back(r);
    EXPECT_EQ(order, (std::vector<const OperatorRef*>{&moved[0], &second, &moved[1], &own}));

    // A temp scan's reference is cleared when its target dies
    auto* temp = new TestScan(4, 1);
    OperatorPtr tempHolder(temp);
    TempScan scan(temp, {});
    EXPECT_EQ(scan.getScannedOperator(), temp);
    tempHolder.reset();
    EXPECT_EQ(scan.getScannedOperator(), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(OperatorLinks, ReplaceOperator)
// Replacing keeps the slot's parent, moves references and invalidates estimates
{
    OptimizerOptions options;
    root->estimateCardinality(options);
    double joinEstimate = j->getCardinality();
    ASSERT_GE(joinEstimate, 0.0);
    OperatorPtr& slot = *j->getInputSlot(1);
    TempScan reader(s2, {});

    // The operator already in the slot: nothing changes
    replaceOperator(slot, OperatorPtr(s2));
    EXPECT_EQ(slot.get(), s2);
    EXPECT_EQ(reader.getScannedOperator(), s2);
    EXPECT_EQ(j->getCardinality(), joinEstimate);

    // The select is replaced by its own input
    OperatorPtr* inner = s2->getInputSlot(0);
    replaceOperator(slot, std::move(*inner));
    EXPECT_EQ(slot.get(), b);
    EXPECT_EQ(b->getParent(), j);
    EXPECT_EQ(reader.getScannedOperator(), b);
    EXPECT_EQ(b->findRoot(), s1);
    EXPECT_TRUE(b->isNullSupplied());
    EXPECT_EQ(j->getCardinality(), -1.0);
    EXPECT_EQ(s1->getCardinality(), -1.0);
}
//---------------------------------------------------------------------------
TEST_F(OperatorLinks, FirstTempScanAndDump)
// The first temp scan reading a tree; the dump writes the plan JSON of the subtree
{
    EXPECT_EQ(Operator::firstTempScan(root.get()), nullptr);
    auto* rightScan = new TempScan(b, {});
    auto* leftScan = new TempScan(a, {});
    OperatorPtr join(crossJoin(selectAll(leftScan), rightScan));
    EXPECT_EQ(Operator::firstTempScan(a), leftScan);
    EXPECT_EQ(Operator::firstTempScan(b), rightScan);
    EXPECT_EQ(Operator::firstTempScan(join.get()), nullptr);
    // Later readers and references held by other operators do not change the answer
    TempScan later(b, {});
    OperatorRef other(join.get());
    other.set(b);
    EXPECT_EQ(Operator::firstTempScan(b), rightScan);
    EXPECT_EQ(Operator::firstTempScan(nullptr), nullptr);

    StringOutputStream out;
    s2->dump(out);
    EXPECT_NE(out.str().find("\"operator\":\"select\""), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("\"operator\":\"tablescan\""), std::string::npos) << out.str();
    EXPECT_EQ(out.str().back(), '\n');
    StringOutputStream joinText;
    j->dump(joinText);
    EXPECT_LT(joinText.str().find("\"left\":"), joinText.str().find("\"right\":")) << joinText.str();
    EXPECT_NE(joinText.str().find("\"right\":"), std::string::npos) << joinText.str();
}
//---------------------------------------------------------------------------
TEST(Operator, ExpressionSides)
// Which inputs produce the IUs an expression references
{
    auto* left = new TestScan(1, 2);
    auto* rightScan = new TestScan(2, 2);
    auto* right = selectAll(rightScan);
    OperatorPtr holder(crossJoin(left, right));
    auto& join = static_cast<Join&>(*holder);
    IU own(TypeWord(2) << 56, "own");
    own.producer = &join;
    TestScan outside(3, 1);
    IU unproduced(TypeWord(2) << 56, "unproduced");

    struct Case {
        const char* name;
        std::unique_ptr<Expression> expression;
        uint32_t sides;
    };
    Case cases[] = {
        {"left", ref(left->column(1)), BinaryOperator::LeftSide},
        {"right below a select", ref(rightScan->column(0)), BinaryOperator::RightSide},
        {"own", ref(&own), BinaryOperator::ThisSide},
        {"constant", makeBoolConstant(true), 0},
        {"produced outside the tree", ref(outside.column(0)), BinaryOperator::ThisSide},
        {"without producer", ref(&unproduced), BinaryOperator::ThisSide},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(join.getExpressionSides(*c.expression, false), c.sides);
    }
    // Located through the roots of cut relations, an IU from outside is still in neither input
    EXPECT_EQ(join.getExpressionSides(*cases[4].expression, true), BinaryOperator::ThisSide);
    EXPECT_EQ(join.getExpressionSides(*cases[5].expression, true), BinaryOperator::ThisSide);

    // Both inputs; a reference computed by the join itself stops the walk
    Map twoRefs(OperatorPtr(new TestScan(9, 1)), {});
    addMapValue(twoRefs, ref(left->column(0)), "l");
    addMapValue(twoRefs, ref(rightScan->column(0)), "r");
    uint32_t mask = 0;
    for (auto& value : twoRefs.values) mask |= join.getExpressionSides(*value.expression, false);
    EXPECT_EQ(mask, 6u);

    // With the right input cut below the join
    right->getInputSlot(0)->get()->cutLink();
    EXPECT_EQ(join.getExpressionSides(*cases[1].expression, true), BinaryOperator::RightSide);
    right->getInputSlot(0)->get()->linkToParent(right);
    right->cutLink();
    EXPECT_EQ(join.getExpressionSides(*cases[1].expression, true), BinaryOperator::RightSide);
    right->linkToParent(&join);
}
//---------------------------------------------------------------------------
/// The naive answers of the path queries, by walking parent pointers
struct NaivePaths {
    static double minCardinality(Operator* top, Operator* descendant) {
        double stand = (top->getCardinality() < 0) ? descendant->getCardinality() : top->getCardinality();
        double result = stand;
        for (Operator* op = descendant; op != top; op = op->getParent())
            if (op->getCardinality() < result) result = op->getCardinality();
        return result;
    }
    static bool nullSupplied(Operator* top, Operator* descendant) {
        for (Operator* op = descendant; op != top; op = op->getParent())
            if (op->isNullSupplied()) return true;
        return false;
    }
    static std::vector<Operator*> barriers(Operator* top, Operator* descendant) {
        std::vector<Operator*> result;
        for (Operator* op = descendant; op != top; op = op->getParent())
            if (op->getBarrier()) result.push_back(op->getBarrier());
        return result;
    }
    static bool isAncestor(Operator* top, Operator* op) {
        for (; op; op = op->getParent())
            if (op == top) return true;
        return false;
    }
};
//---------------------------------------------------------------------------
TEST(Operator, PathQueriesMatchParentWalks)
// Random trees and cardinalities: the link-cut answers equal the naive walks
{
    std::mt19937 random(42);
    std::vector<Operator*> all;
    unsigned table = 0;
    auto build = [&](auto& self, unsigned depth) -> Operator* {
        Operator* op;
        unsigned shape = (depth > 9) ? 0 : random() % 4;
        if (shape == 0) {
            op = new TestScan(table++, 1);
        } else if (shape == 1) {
            op = selectAll(self(self, depth + 1));
        } else {
            const JoinType types[] = {JoinType::Inner, JoinType::LeftOuter, JoinType::LeftSemi, JoinType::Inner};
            auto type = types[random() % 4];
            Operator* left = self(self, depth + 1);
            op = crossJoin(left, self(self, depth + 1), type);
        }
        all.push_back(op);
        return op;
    };
    OperatorPtr root(build(build, 0));
    ASSERT_GT(all.size(), 20u);
    for (unsigned round = 0; round < 2000; ++round) {
        Operator* x = all[random() % all.size()];
        switch (random() % 4) {
            case 0: x->setCardinality((random() % 8 == 0) ? -1.0 : static_cast<double>(random() % 1000)); break;
            case 1: {
                Operator* top = x;
                for (unsigned up = random() % 5; up && top->getParent(); --up) top = top->getParent();
                SCOPED_TRACE(round);
                ASSERT_EQ(top->minCardinalityBetween(x), NaivePaths::minCardinality(top, x));
                ASSERT_EQ(top->isNullSuppliedBetween(x), NaivePaths::nullSupplied(top, x));
                auto barriers = NaivePaths::barriers(top, x);
                Operator* barrier = top->findBarrierBetween(x);
                if (barriers.empty())
                    ASSERT_EQ(barrier, nullptr);
                else
                    ASSERT_NE(std::find(barriers.begin(), barriers.end(), barrier), barriers.end());
                if (top != x) {
                    Operator* child = top->childTowards(x);
                    ASSERT_EQ(child->getParent(), top);
                    ASSERT_TRUE(NaivePaths::isAncestor(child, x));
                }
                break;
            }
            case 2: {
                Operator* y = all[random() % all.size()];
                Operator* lca = x->lowestCommonAncestor(y);
                ASSERT_TRUE(NaivePaths::isAncestor(lca, x));
                ASSERT_TRUE(NaivePaths::isAncestor(lca, y));
                for (unsigned index = 0; Operator* input = lca->getInput(index); ++index) ASSERT_FALSE(NaivePaths::isAncestor(input, x) && NaivePaths::isAncestor(input, y));
                break;
            }
            case 3: ASSERT_EQ(x->findRoot(), root.get()); break;
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
