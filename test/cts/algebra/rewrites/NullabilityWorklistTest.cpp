#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/rewrites/NullabilityWorklist.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include "cts/algebra/rewrites/TypePropagation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/OperationTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace nullabilityworklisttest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A nullable integer
const TypeWord nullableInteger = operationtest::typeOf(SqlTypeId::Integer, true);
//---------------------------------------------------------------------------
/// top = map(w := v + 1) over map(v := b.x) over join(a, map(s := b.x + 1) over b)
/// on a.x = b.y, with a and b nullable integer scans of columns x and y
struct Plan {
    TestScan* a = new TestScan(1, std::vector<std::pair<std::string, TypeWord>>{{"x", nullableInteger}, {"y", nullableInteger}});
    TestScan* b = new TestScan(2, std::vector<std::pair<std::string, TypeWord>>{{"x", nullableInteger}, {"y", nullableInteger}});
    Map* below;
    Join* join;
    Map* middle;
    Map* top;
    IU *s, *v, *w;
    OperatorPtr root;

    explicit Plan(JoinType type) {
        below = new Map(OperatorPtr(b), {});
        s = addMapValue(*below, std::make_unique<BinaryExpression>(operation::Add, ref(b->column("x")), operationtest::intConst(1)), "s");
        join = makeJoin(a, below, compareIUs(a->column("x"), b->column("y")), type);
        middle = new Map(OperatorPtr(join), {});
        v = addMapValue(*middle, ref(b->column("x")), "v");
        top = new Map(OperatorPtr(middle), {});
        w = addMapValue(*top, std::make_unique<BinaryExpression>(operation::Add, ref(v), operationtest::intConst(1)), "w");
        root = OperatorPtr(top);
    }
};
//---------------------------------------------------------------------------
TEST(NullabilityWorklist, NarrowsThroughTheMapsAboveAnInnerJoin) {
    Plan plan(JoinType::Inner);
    IU* x = plan.b->column("x");
    {
        NullabilityWorklist worklist;
        refineIUNullability(worklist, *x);
        EXPECT_FALSE(typeword::isNullable(x->type));
        for (IURefExpression* use : x->uses()) EXPECT_FALSE(typeword::isNullable(use->getType()));
        // The value expressions changed at once; their IUs wait for the queue
        EXPECT_FALSE(typeword::isNullable(plan.middle->values[0].expression->getType()));
        EXPECT_TRUE(typeword::isNullable(plan.v->type));
        processNullabilityWorklist(worklist);
    }
    for (IU* iu : {plan.s, plan.v, plan.w}) {
        EXPECT_FALSE(typeword::isNullable(iu->type)) << iu->name;
        EXPECT_FALSE(iu->nullabilityForced) << iu->name;
    }
    EXPECT_FALSE(typeword::isNullable(plan.top->values[0].expression->getType()));
}
//---------------------------------------------------------------------------
TEST(NullabilityWorklist, ReadAboveTheNullSuppliedSideStaysNullable) {
    // b.x is read above the left outer join that NULL-extends b: it becomes forced, nothing moves
    Plan plan(JoinType::LeftOuter);
    IU* x = plan.b->column("x");
    {
        NullabilityWorklist worklist;
        refineIUNullability(worklist, *x);
    }
    EXPECT_TRUE(typeword::isNullable(x->type));
    EXPECT_TRUE(x->nullabilityForced);
    for (IU* iu : {plan.s, plan.v, plan.w}) EXPECT_TRUE(typeword::isNullable(iu->type)) << iu->name;

    // b.y, read only by the join's own condition, and a.x on the preserved side
    Plan other(JoinType::LeftOuter);
    NullabilityWorklist worklist;
    refineIUNullability(worklist, *other.b->column("y"));
    refineIUNullability(worklist, *other.a->column("x"));
    EXPECT_TRUE(other.b->column("y")->nullabilityForced);
    EXPECT_TRUE(typeword::isNullable(other.b->column("y")->type));
    EXPECT_FALSE(typeword::isNullable(other.a->column("x")->type));
}
//---------------------------------------------------------------------------
TEST(NullabilityWorklist, UsesBelowTheOuterJoinDoNotExpose) {
    // s is computed and read below the outer join only; the map over b narrows it
    Plan plan(JoinType::LeftOuter);
    plan.middle->values.clear(); // v no longer reads b.x above the join
    plan.top->values.clear();
    IU* x = plan.b->column("x");
    {
        NullabilityWorklist worklist;
        refineIUNullability(worklist, *x);
    } // the destructor drains the queue
    EXPECT_FALSE(typeword::isNullable(x->type));
    EXPECT_FALSE(typeword::isNullable(plan.s->type));
}
//---------------------------------------------------------------------------
TEST(NullabilityWorklist, UnchangedParentStopsThePropagation) {
    // flag := (v IS 1) keeps its type; a nullable IU over it shows whether the map was queued
    Plan plan(JoinType::Inner);
    IU* flag = addMapValue(*plan.top, operationtest::compare(ref(plan.v), ComparisonMode::Is, operationtest::intConst(1)), "flag");
    ASSERT_FALSE(typeword::isNullable(flag->type));
    flag->type = typeword::withNullable(flag->type, true);
    plan.top->values.erase(plan.top->values.begin()); // w would queue the map
    {
        NullabilityWorklist worklist;
        refineIUNullability(worklist, *plan.b->column("x"));
    }
    EXPECT_FALSE(typeword::isNullable(plan.v->type));
    EXPECT_TRUE(typeword::isNullable(flag->type)) << "the map above was queued";
}
//---------------------------------------------------------------------------
TEST(NullabilityWorklist, PropagatingAChangedReference) {
    // A reference narrowed on its own passes the change up to its map, which refines w
    Plan plan(JoinType::Inner);
    plan.v->type = typeword::withNullable(plan.v->type, false);
    IURefExpression* use = *plan.v->uses().begin();
    ASSERT_TRUE(use->updateType());
    {
        NullabilityWorklist worklist;
        propagateTypeChange(worklist, use->getParent());
        EXPECT_FALSE(typeword::isNullable(plan.top->values[0].expression->getType()));
        EXPECT_TRUE(typeword::isNullable(plan.w->type)) << "the map waits in the worklist";
        EXPECT_FALSE(worklist.empty());
    }
    EXPECT_FALSE(typeword::isNullable(plan.top->values[0].expression->getType()));
    EXPECT_FALSE(typeword::isNullable(plan.w->type));
    EXPECT_TRUE(typeword::isNullable(plan.b->column("x")->type)) << "nothing below changes";
}
//---------------------------------------------------------------------------
TEST(NullabilityWorklist, UsesOutsideTheTreeCountFromTheRoot) {
    // A reference without operator, or a temp scan reading the join's result, exposes
    // b.x exactly when the producer lies on a null-supplied side
    struct Case {
        const char* name;
        JoinType type;
        bool throughTempScan;
        bool exposed;
    };
    const Case cases[] = {
        {"detached, inner", JoinType::Inner, false, false},
        {"detached, left outer", JoinType::LeftOuter, false, true},
        {"temp scan, inner", JoinType::Inner, true, false},
        {"temp scan, left outer", JoinType::LeftOuter, true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Plan plan(c.type);
        plan.middle->values.clear();
        plan.top->values.clear();
        IU* x = plan.b->column("x");
        std::unique_ptr<IURefExpression> detached;
        std::unique_ptr<TempScan> scan;
        if (c.throughTempScan) {
            std::vector<OutputMapping> columns;
            columns.emplace_back(x, std::make_unique<IU>(nullableInteger, "t"));
            scan = std::make_unique<TempScan>(plan.join, std::move(columns));
        } else {
            detached = std::make_unique<IURefExpression>(x);
        }
        {
            NullabilityWorklist worklist;
            refineIUNullability(worklist, *x);
        }
        EXPECT_EQ(typeword::isNullable(x->type), c.exposed);
        EXPECT_EQ(x->nullabilityForced, c.exposed);
        TypeWord reader = c.throughTempScan ? scan->getOutput()[0].iu->type : detached->getType();
        EXPECT_EQ(typeword::isNullable(reader), c.exposed);
    }
}
//---------------------------------------------------------------------------
TEST(NullabilityWorklist, GroupingKeysFollowTheirValuesWithoutGroupingSets) {
    // Under grouping sets a key is NULL in the rows that leave it out, whatever its value
    for (bool withSets : {false, true}) {
        SCOPED_TRACE(withSets ? "grouping sets" : "plain grouping");
        auto* scan = new TestScan(1, std::vector<std::pair<std::string, TypeWord>>{{"x", nullableInteger}});
        auto* groupBy = new GroupBy(OperatorPtr(scan), GroupingMode::Regular);
        OperatorPtr root(groupBy);
        groupBy->values.emplace_back(groupBy, std::make_unique<IURefExpression>(scan->column("x")));
        GroupByKey key;
        key.iu = std::make_unique<IU>(nullableInteger, "k");
        key.iu->producer = groupBy;
        groupBy->keys.push_back(std::move(key));
        if (withSets) {
            groupBy->keys[0].grouping = 1;
            groupBy->groupingSets = {1, 0};
        }
        {
            NullabilityWorklist worklist;
            refineIUNullability(worklist, *scan->column("x"));
        }
        EXPECT_FALSE(typeword::isNullable(groupBy->values[0]->getType()));
        EXPECT_EQ(typeword::isNullable(groupBy->keys[0].iu->type), withSets);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
