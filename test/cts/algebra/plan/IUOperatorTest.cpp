/*
 * Builds small operator trees by hand and checks how references to IUs react when uses are moved,
 * forced nullability is narrowed, correlated uses are recorded or an expression is cloned. Trees
 * grow from the scans upwards: release() hands a node to its parent, so a test keeps raw pointers
 * to the nodes and IUs it reads later, and the topmost OperatorPtr owns the whole tree. Where
 * simplification is tested, simplify is called directly on one expression slot, so the chosen
 * slot, phase and operator decide the outcome.
 */
#include "cts/algebra/plan/IU.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/estimation/CorrelationMap.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/setops/TempScan.hpp"
#include <algorithm>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace iuoperatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
constexpr TypeWord boolType = typeword::make(SqlTypeId::Bool);
}
//---------------------------------------------------------------------------
TEST(IU, ReplaceUsesOutsideKeepsReferencesInTheSubtree) {
    // map(select(scan)): the select's reference stays, the map's moves
    auto scan = std::make_unique<TestScan>(1, 1);
    IU* column = scan->column(0);
    auto select = std::make_unique<Select>(OperatorPtr(scan.release()), ref(column));
    Select* selectOp = select.get();
    auto map = std::make_unique<Map>(OperatorPtr(select.release()), std::vector<ComputedIU>{});
    addMapValue(*map, ref(column), "v");
    OperatorPtr root(map.release());

    IU other(boolType, "other");
    // This reference sits in no operator, so it has to count as outside the select's subtree.
    IURefExpression detached(column);
    // The select is the root of the subtree to spare, and its own condition belongs to that
    // subtree. Of the three uses of column, one stays and two move to other.
    column->replaceUsesOutside(&other, selectOp);
    EXPECT_EQ(static_cast<IURefExpression&>(*selectOp->condition).getIU(), column);
    EXPECT_EQ(column->countUses(10), 1u);
    // The map's reference and the reference without operator moved
    EXPECT_EQ(other.countUses(10), 2u);
    EXPECT_EQ(detached.getIU(), &other);
    // With both outside uses gone, replacing column by itself must leave the one remaining use in
    // place, neither lost nor counted twice.
    column->replaceUsesOutside(column, selectOp);
    EXPECT_EQ(column->countUses(10), 1u);
}
//---------------------------------------------------------------------------
TEST(IURefExpression, ForcedNullabilityNarrowsUnlessAnOuterJoinIntervenes) {
    struct Case {
        const char* name;
        JoinType joinType;
        // Expected nullability after the Simplify phase only; after OrderJoins the reference is
        // still nullable for both join types.
        bool staysNullable;
    };
    // A left outer join fills the right side's columns with nulls for left rows without a match,
    // so a reference above it cannot be narrowed. An inner join adds no such rows.
    const Case cases[] = {{"inner join", JoinType::Inner, false}, {"left outer join", JoinType::LeftOuter, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // select(join(scan, scan2)) reading a forced-nullable column of the right input
        auto left = std::make_unique<TestScan>(1, 1);
        auto right = std::make_unique<TestScan>(2, 1);
        IU* column = right->column(0);
        column->forceNullable();
        OperatorPtr join(makeJoin(left.release(), right.release(), makeBoolConstant(true), c.joinType));
        auto select = std::make_unique<Select>(std::move(join), ref(column));
        Select* selectOp = select.get();
        OperatorPtr root(select.release());

        // OrderJoins has to run first: it must leave the type alone, which could no longer be seen
        // once Simplify has narrowed the reference.
        for (OptimizerPhase phase : {OptimizerPhase::OrderJoins, OptimizerPhase::Simplify}) {
            // Bound to the expression object rather than to the slot, so the check after simplify
            // relies on the reference staying in place.
            auto& reference = *selectOp->condition;
            selectOp->condition->simplify(nullptr, phase, selectOp, selectOp->condition, 0);
            // Inner join: nullable after OrderJoins, not nullable after Simplify. Left outer join:
            // nullable after both.
            bool expectNullable = phase == OptimizerPhase::OrderJoins || c.staysNullable;
            EXPECT_EQ(typeword::isNullable(reference.getType()), expectNullable) << "phase " << optimizerPhaseName(phase);
        }
        // The producer's own type must end up agreeing with its reference: not nullable below the
        // inner join, still nullable below the left outer join.
        column->restoreNullability();
        EXPECT_EQ(typeword::isNullable(column->type), c.staysNullable);
    }
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
TEST(IURefExpression, NarrowedTypePropagatesThroughMapsAndTempScans) {
    // scan -> map (v = c) -> map (w = v) -> temp scan (t reads w); c forced nullable
    auto scan = std::make_unique<TestScan>(1, 1);
    IU* column = scan->column(0);
    // Forced before the maps are built, so that v and w start out nullable and t is created from
    // w's nullable type.
    column->forceNullable();
    auto lower = std::make_unique<Map>(OperatorPtr(scan.release()), std::vector<ComputedIU>{});
    Map* lowerOp = lower.get();
    IU* v = addMapValue(*lower, ref(column), "v");
    auto upper = std::make_unique<Map>(OperatorPtr(lower.release()), std::vector<ComputedIU>{});
    IU* w = addMapValue(*upper, ref(v), "w");
    std::vector<OutputMapping> elements;
    elements.emplace_back(w, std::make_unique<IU>(w->type, "t"));
    OperatorPtr root(new TempScan(OperatorPtr(upper.release()), std::move(elements)));
    // The temp scan now owns t through its output mapping, so the pointer is fetched from there.
    IU* t = static_cast<TempScan&>(*root).getOutput()[0].iu.get();
    // Asserted as a precondition: if one of the three were not nullable already, the narrowing
    // checks below would prove nothing.
    for (IU* iu : {v, w, t}) ASSERT_TRUE(typeword::isNullable(iu->type)) << iu->name;

    // Only the lowest map's expression is simplified. The change has to travel on its own from v
    // to the reference in the upper map, then to w, and through the temp scan's mapping to t.
    auto& value = lowerOp->values[0].expression;
    value->simplify(nullptr, OptimizerPhase::Simplify, lowerOp, value, 0);
    EXPECT_FALSE(typeword::isNullable(value->getType()));
    for (IU* iu : {v, w, t}) EXPECT_FALSE(typeword::isNullable(iu->type)) << iu->name;
    // The use of w is the temp scan's input reference. It must carry the narrowed type too, not
    // just the IUs on either side of it.
    EXPECT_EQ(w->firstUse()->getType(), w->type);
    // The producer's own IU stays forced nullable
    EXPECT_TRUE(typeword::isNullable(column->type));
}
//---------------------------------------------------------------------------
TEST(IURefExpression, RecordsCorrelatedUsesInPhaseOne) {
    // join(select(outer scan), select(map(inner scan))); the right side refers to x
    auto outer = std::make_unique<TestScan>(1, 1);
    IU* x = outer->column(0);
    auto outerSelect = std::make_unique<Select>(OperatorPtr(outer.release()), ref(x));
    Select* outerSelectOp = outerSelect.get();
    auto inner = std::make_unique<TestScan>(2, 1);
    auto map = std::make_unique<Map>(OperatorPtr(inner.release()), std::vector<ComputedIU>{});
    Map* mapOp = map.get();
    addMapValue(*mapOp, ref(x), "mx");
    auto innerSelect = std::make_unique<Select>(OperatorPtr(map.release()), ref(x));
    Select* innerSelectOp = innerSelect.get();
    Join* joinOp = makeJoin(outerSelect.release(), innerSelect.release(), ref(x), JoinType::Inner);
    OperatorPtr root(joinOp);

    struct Case {
        const char* name;
        // Points to the slot that owns the expression, because simplify receives the slot as well
        // as the expression.
        ExpressionPtr* slot;
        Operator* op;
        OptimizerPhase phase;
        // The complete list expected for the join after this case, not just what the case adds.
        std::vector<Operator*> users;
    };
    // The cases depend on their order, since each one continues from the record left by those
    // before it. Only a repeat directly after the same operator is dropped, so the list grows from
    // select to select, map and then to select, map, select. The last two cases add nothing: the
    // join is not below its own right input, and the outer select is on the producer's side.
    const Case cases[] = {
        {"phase 0 records nothing", &innerSelectOp->condition, innerSelectOp, OptimizerPhase::Simplify, {}},
        {"the select refers from below the join", &innerSelectOp->condition, innerSelectOp, OptimizerPhase::UnnestDependentJoins, {innerSelectOp}},
        {"the same operator is not appended twice in a row", &innerSelectOp->condition, innerSelectOp, OptimizerPhase::UnnestDependentJoins, {innerSelectOp}},
        {"the map below", &mapOp->values[0].expression, mapOp, OptimizerPhase::UnnestDependentJoins, {innerSelectOp, mapOp}},
        {"the select again after the map", &innerSelectOp->condition, innerSelectOp, OptimizerPhase::UnnestDependentJoins, {innerSelectOp, mapOp, innerSelectOp}},
        {"the join is an ancestor of the producer", &joinOp->getConditionSlot(), joinOp, OptimizerPhase::UnnestDependentJoins, {innerSelectOp, mapOp, innerSelectOp}},
        {"the producer's parent", &outerSelectOp->condition, outerSelectOp, OptimizerPhase::UnnestDependentJoins, {innerSelectOp, mapOp, innerSelectOp}},
    };
    // Shared by all cases, so that the recorded users accumulate.
    OptimizerOptions context;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        (*c.slot)->simplify(&context, c.phase, c.op, *c.slot, 0);
        // An empty list means that the join must have no record at all, so there is nothing
        // further to compare.
        if (c.users.empty()) {
            EXPECT_FALSE(context.hasCorrelations(joinOp));
            continue;
        }
        ASSERT_TRUE(context.hasCorrelations(joinOp));
        auto& record = (*context.correlations)[joinOp];
        EXPECT_EQ(record.users, c.users);
        EXPECT_TRUE(record.ius.contains(x));
        // Several operators refer to x, but it is kept as one element, and the join stays the only
        // one with a record.
        EXPECT_EQ(record.ius.size(), 1u);
        EXPECT_EQ(context.correlations->size(), 1u);
    }
    // Taking the record removes it from the context and leaves its users sorted and free of
    // duplicates: select, map, select becomes two entries.
    CorrelationInfo info = takeCorrelations(context, joinOp);
    EXPECT_FALSE(context.hasCorrelations(joinOp));
    // The order is that of the pointer values, which differs between runs, so the expected list is
    // sorted the same way.
    std::vector<Operator*> sorted{innerSelectOp, mapOp};
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(info.users, sorted);
    EXPECT_TRUE(info.ius.contains(x));
    // No temp scan lies between the users and the join, so no user is grouped under the root of a
    // shared tree.
    EXPECT_TRUE(info.usersByRoot.empty());
}
//---------------------------------------------------------------------------
TEST(IURefExpression, RecordsCorrelatedUsesThroughTemps) {
    // The dependent join reads a shared tree map(select(inner scan)) through a
    // temp scan; the select in that tree refers to x of the join's left input
    auto outer = std::make_unique<TestScan>(1, 1);
    IU* x = outer->column(0);
    auto inner = std::make_unique<TestScan>(2, 1);
    IU* a = inner->column(0);
    auto select = std::make_unique<Select>(OperatorPtr(inner.release()), ref(x));
    Select* selectOp = select.get();
    auto shared = std::make_unique<Map>(OperatorPtr(select.release()), std::vector<ComputedIU>{});
    Map* sharedOp = shared.get();
    std::vector<OutputMapping> elements;
    // The temp scan exposes a under a new IU t. The correlated x is not part of its output; it is
    // used only inside the tree.
    elements.emplace_back(a, std::make_unique<IU>(a->type, "t"));
    auto* scan = new TempScan(OperatorPtr(shared.release()), std::move(elements));
    Join* joinOp = makeJoin(outer.release(), scan, makeBoolConstant(true), JoinType::Inner);
    OperatorPtr root(joinOp);

    OptimizerOptions context;
    // From the select, the way up to the join leads through the map, which is the root of the
    // shared tree, and then through the temp scan that reads it.
    selectOp->condition->simplify(&context, OptimizerPhase::UnnestDependentJoins, selectOp, selectOp->condition, 0);
    ASSERT_TRUE(context.hasCorrelations(joinOp));
    auto& record = (*context.correlations)[joinOp];
    // The join's list holds the root of the shared tree; its users below it are the select
    EXPECT_EQ(record.users, std::vector<Operator*>{sharedOp});
    ASSERT_EQ(record.usersByRoot.size(), 1u);
    EXPECT_EQ(record.usersByRoot[sharedOp], std::vector<Operator*>{selectOp});

    // Taking the record must preserve both levels, the shared root in the join's list and the
    // select filed under that root.
    CorrelationInfo info = takeCorrelations(context, joinOp);
    EXPECT_EQ(info.users, std::vector<Operator*>{sharedOp});
    ASSERT_EQ(info.usersByRoot.size(), 1u);
    EXPECT_EQ(info.usersByRoot[sharedOp], std::vector<Operator*>{selectOp});
}
//---------------------------------------------------------------------------
TEST(Expression, CloneIfIUsAvailableChecksTheProducersTree) {
    auto scan = std::make_unique<TestScan>(1, 1);
    IU* column = scan->column(0);
    OperatorPtr root(scan.release());
    // A separate tree with a column of its own, which does not produce the IU that the expression
    // reads.
    OperatorPtr otherRoot(new TestScan(2, 1));
    auto expression = ref(column);
    // The scan that produces the column is itself the root passed in, so the root counts as part
    // of the searched tree.
    auto copy = expression->cloneIfIUsAvailable(root.get());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->equals(*expression));
    // A null result reports that an IU is not available, so callers have to test the pointer
    // before they use it.
    EXPECT_FALSE(expression->cloneIfIUsAvailable(otherRoot.get()));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
