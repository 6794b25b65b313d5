/*
 * Exercises the recursive-query operator together with the leaf scan that feeds the operator's
 * columns back into its recursive step. The two refer to each other, so a fixture builds them in a
 * fixed order: the iteration with an empty right side, then the increment scan over its columns,
 * then the step that closes the cycle. The tests take this small plan through construction,
 * estimation, tree comparison, the rewrite for dependent joins and plan JSON. The fixture's root
 * owns the tree; its other members are raw pointers, good only while the tree holds those
 * operators.
 */
#include "cts/algebra/setops/Iteration.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/setops/IterationIncrementScan.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "test/cts/algebra/JoinTestSupport.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace iterationtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// References to the IUs of a list
vector<ExpressionPtr> referencesTo(const vector<IU*>& ius) {
    vector<ExpressionPtr> result;
    for (IU* iu : ius) result.emplace_back(nullptr, ref(iu));
    return result;
}
//---------------------------------------------------------------------------
/// An iteration over a seed scan and a recursive step that reads the
/// increment, optionally through a select; both sides deliver every column
struct RecursiveQuery {
    /// The seed
    TestScan* seed;
    /// The iteration
    Iteration* iteration;
    /// The increment scan
    IterationIncrementScan* increment;
    /// The select over the increment, if any
    Select* select = nullptr;
    /// The plan
    OperatorPtr root;

    /// Constructor; the seed has columnCount columns; the recursive step's
    /// columns read the increment's IUs in the given order (default: in order)
    RecursiveQuery(bool unionAll, unsigned columnCount, bool withSelect, vector<unsigned> incrementOrder = {}) {
        seed = new TestScan(1, columnCount);
        vector<OutputColumn> columns;
        vector<IU*> seedIUs;
        for (auto& column : seed->columns) {
            columns.emplace_back(nullptr, make_unique<IU>(column->type, "r"), Collation{});
            seedIUs.push_back(column.get());
        }
        // The step is left empty for now: the increment scan needs an iteration to read from, and
        // the step needs the increment scan, so the cycle can only be closed afterwards.
        iteration = new Iteration(std::move(columns), OperatorPtr(seed), referencesTo(seedIUs), OperatorPtr(), {}, unionAll);
        root = OperatorPtr(iteration);
        if (incrementOrder.empty())
            for (unsigned index = 0; index < columnCount; ++index) incrementOrder.push_back(index);
        vector<OutputMapping> output;
        for (unsigned index : incrementOrder) {
            // With the order {1, 0} the first increment IU reads column 1 and the second reads
            // column 0. The step still delivers the increment IUs as they stand, so the feedback
            // crosses the columns.
            IU* column = iteration->getColumns()[index].iu.get();
            output.emplace_back(column, make_unique<IU>(column->type, "i"));
        }
        increment = new IterationIncrementScan(iteration, std::move(output));
        vector<IU*> incrementIUs;
        for (auto& mapping : increment->getOutput()) incrementIUs.push_back(mapping.iu.get());
        Operator* step = increment;
        // The select takes over the increment scan and its condition lets every row through;
        // without a select the member stays null and the scan itself is the step.
        if (withSelect) step = select = new Select(OperatorPtr(increment), makeBoolConstant(true));
        iteration->setRecursiveStep(OperatorPtr(step), referencesTo(incrementIUs));
    }
};
//---------------------------------------------------------------------------
/// The IU a reference expression reads
IU* iuOf(const ExpressionPtr& expression) {
    EXPECT_EQ(expression->getKind(), ExpressionKind::IURef);
    return static_cast<IURefExpression&>(*expression).getIU();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(Iteration, ConstructionAndRecursiveStep) {
    RecursiveQuery query(true, 2, true);
    Iteration& iteration = *query.iteration;
    EXPECT_EQ(iteration.getShape(), OperatorShape::Binary);
    EXPECT_EQ(iteration.getLeft(), query.seed);
    EXPECT_EQ(iteration.getRight(), query.select);
    EXPECT_TRUE(iteration.isBarrier());
    // Construction and setRecursiveStep have already set the barrier of both inputs; no
    // propagation call comes before this check.
    EXPECT_EQ(query.seed->getBarrier(), &iteration);
    EXPECT_EQ(query.select->getBarrier(), &iteration);
    for (auto& column : iteration.getColumns()) EXPECT_EQ(column.iu->producer, &iteration);
    vector<ExpressionPtr*> expressions;
    iteration.collectExpressions(expressions);
    // Two columns on two sides give four expressions, the seed's first: index 1 is the seed's
    // second column and index 2 the step's first.
    ASSERT_EQ(expressions.size(), 4u);
    EXPECT_EQ(iuOf(*expressions[1]), query.seed->column(1));
    EXPECT_EQ(iuOf(*expressions[2]), query.increment->getOutput()[0].iu.get());
    for (auto* expression : expressions) EXPECT_EQ((*expression)->getOperator(), &iteration);
    vector<unique_ptr<IU>*> produced;
    EXPECT_EQ(iteration.collectProducedIUs(produced, false), 0);
    EXPECT_EQ(produced.size(), 2u);

    // The increment scan: a leaf reading the iteration's columns
    IterationIncrementScan& increment = *query.increment;
    EXPECT_EQ(increment.getIteration(), &iteration);
    EXPECT_EQ(increment.getInputSlot(0), nullptr);
    EXPECT_EQ(increment.getOutput()[1].getOriginal(), iteration.getColumns()[1].iu.get());
    EXPECT_EQ(increment.getOutput()[1].originalIU->getOperator(), &increment);
    EXPECT_EQ(increment.getOutput()[1].iu->producer, &increment);
    // The list still holds the iteration's four entries. The scan adds none to it, although its
    // output mappings hold references that name the scan as their operator.
    expressions.clear();
    increment.collectExpressions(expressions);
    EXPECT_TRUE(expressions.empty());

    // A new step replaces the previous one with its expressions
    TestScan watcher(9, 0);
    // This reference clears itself when its target is destroyed, so the end of the old select can
    // be seen without touching query.select. The watcher is declared first and therefore outlives
    // it.
    OperatorRef watch(&watcher);
    watch.set(query.select);
    auto* step = new TestScan(5, 2);
    iteration.setRecursiveStep(OperatorPtr(step), referencesTo({step->column(1), step->column(0)}));
    EXPECT_EQ(watch.get(), nullptr);
    EXPECT_EQ(iteration.getRight(), step);
    EXPECT_EQ(step->getBarrier(), &iteration);
    EXPECT_EQ(iuOf(iteration.getRightColumns()[0]), step->column(1));
    EXPECT_EQ(iteration.getRightColumns()[0]->getOperator(), &iteration);
}
//---------------------------------------------------------------------------
TEST(Iteration, Estimates) {
    // A seed of 100 rows and a step of 20 rows: the seed and ten passes
    auto* seed = new TestScan(1, 1, 100);
    vector<OutputColumn> columns;
    columns.emplace_back(nullptr, make_unique<IU>(seed->columns[0]->type, "r"), Collation{});
    // Taken before the vector is moved: the IU stays where it is on the heap, so the pointer
    // remains good inside the iteration.
    IU* column = columns[0].iu.get();
    column->estimate = makeDistinctEstimate(17);
    auto* step = new TestScan(2, 1, 20);
    auto* iteration = new Iteration(std::move(columns), OperatorPtr(seed), referencesTo({seed->column(0)}), OperatorPtr(step), referencesTo({step->column(0)}), false);
    OperatorPtr root(iteration);
    OptimizerOptions options;
    // 100 + 10 x 20 = 300. The last constructor argument asks for a union that removes duplicates,
    // yet the estimate takes nothing off for them.
    EXPECT_EQ(iteration->estimateCardinality(options), 300.0);
    EXPECT_FALSE(iteration->producesSingleTuple(false));

    // The increment is estimated like the seed and shares the columns' estimates
    vector<OutputMapping> output;
    output.emplace_back(column, make_unique<IU>(column->type, "i"));
    // The scan lives on the stack, outside the tree, so it can outlast the iteration when root is
    // reset further down.
    IterationIncrementScan increment(iteration, std::move(output));
    IU* delivered = increment.getOutput()[0].iu.get();
    OperatorPtr unusedSlot;
    // A cardinality of -1 marks an operator without an estimate; these three phases must leave it
    // so.
    for (OptimizerPhase phase : {OptimizerPhase::Simplify, OptimizerPhase::UnnestDependentJoins, OptimizerPhase::PushDownPredicates}) {
        increment.optimize(options, phase, unusedSlot);
        EXPECT_EQ(increment.getCardinality(), -1.0) << optimizerPhaseName(phase);
    }
    increment.optimize(options, OptimizerPhase::OrderJoins, unusedSlot);
    EXPECT_EQ(increment.getCardinality(), 100.0);
    // Pointers are compared here, so the scan must share the estimate object itself; an equal copy
    // would fail. The cardinality above is the seed's 100 rows, not the 300 of the whole
    // iteration.
    EXPECT_EQ(delivered->estimate, column->estimate);
    EXPECT_FALSE(increment.producesSingleTuple(false));

    // Without its iteration: one row, the estimates stay
    auto kept = delivered->estimate;
    // Destroys the iteration with its seed and step; the scan's link to it must turn null by
    // itself. The stored 100 rows are then invalidated, so the next figure is worked out without
    // an iteration.
    root.reset();
    EXPECT_EQ(increment.getIteration(), nullptr);
    increment.invalidateEstimates();
    EXPECT_EQ(increment.estimateCardinality(options), 1.0);
    EXPECT_EQ(delivered->estimate, kept);
}
//---------------------------------------------------------------------------
TEST(Iteration, NeverASingleTuple) {
    // Both inputs deliver one row, but the iteration puts the step's rows on top of the seed's, so
    // it can promise one row neither as a maximum nor exactly.
    auto* seed = new TestScan(1, 1, 1);
    auto* step = new TestScan(2, 1, 1);
    vector<OutputColumn> columns;
    columns.emplace_back(nullptr, make_unique<IU>(seed->columns[0]->type, "r"), Collation{});
    Iteration iteration(std::move(columns), OperatorPtr(seed), referencesTo({seed->column(0)}), OperatorPtr(step), referencesTo({step->column(0)}), true);
    EXPECT_TRUE(seed->producesSingleTuple(true));
    EXPECT_FALSE(iteration.producesSingleTuple(false));
    EXPECT_FALSE(iteration.producesSingleTuple(true));
}
//---------------------------------------------------------------------------
TEST(Iteration, Equality) {
    struct Case {
        const char* name;
        bool unionAll;
        vector<unsigned> incrementOrder;
        function<void(RecursiveQuery&)> change;
        bool equal;
    };
    // The cases after the first change one thing each. The order {1, 0} alters only which column
    // each increment IU reads while the output columns stay alike, so the difference has to be
    // found in the mappings. The columns are exposed as const, hence the casts.
    const Case cases[] = {
        {"an equal query", false, {}, [](RecursiveQuery&) {}, true},
        {"another union flag", true, {}, [](RecursiveQuery&) {}, false},
        {"an increment read in another order", false, {1, 0}, [](RecursiveQuery&) {}, false},
        {"a nullable output column", false, {}, [](RecursiveQuery& q) { const_cast<OutputColumn&>(q.iteration->getColumns()[1]).iu->type |= typeword::nullableBit; }, false},
        {"a collation", false, {}, [](RecursiveQuery& q) { const_cast<OutputColumn&>(q.iteration->getColumns()[0]).collation[1] = 'x'; }, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecursiveQuery mine(false, 2, false);
        RecursiveQuery theirs(c.unionAll, 2, false, c.incrementOrder);
        c.change(theirs);
        // The mapping leads from the second tree's IUs to the first's and is empty for unequal
        // trees, which is why those cases stop after the next check.
        auto mapping = compareOperatorTrees(mine.root.get(), theirs.root.get());
        ASSERT_EQ(mapping.has_value(), c.equal);
        if (!c.equal) continue;
        EXPECT_EQ(mapping->map(theirs.iteration->getColumns()[1].iu.get()), mine.iteration->getColumns()[1].iu.get());
        EXPECT_EQ(mapping->map(theirs.increment->getOutput()[1].iu.get()), mine.increment->getOutput()[1].iu.get());
    }

    // Increment scans are equal only when their iterations are paired with each other
    RecursiveQuery a(false, 1, false), b(false, 1, false), c(false, 1, false);
    // One state serves both calls. The first accepts a and b and ties their iterations together;
    // the second finds a's iteration taken and refuses c, although c is built like b.
    TreeComparisonState state;
    std::optional<IUMapping> result;
    a.increment->equals(result, *b.increment, state);
    EXPECT_TRUE(result);
    a.increment->equals(result, *c.increment, state);
    EXPECT_FALSE(result);
}
//---------------------------------------------------------------------------
TEST(Iteration, RewriteAddsColumnsThatTheIncrementDelivers) {
    // join(outer (x, y), iteration(seed, select(increment: i0 = x))); x and y are required
    RecursiveQuery query(false, 3, true);
    auto* outer = new TestScan(9, 2);
    IU* x = outer->column(0);
    IU* y = outer->column(1);
    IU* i0 = query.increment->getOutput()[0].iu.get();
    // x comes from the join's other side, so the select reads an IU that its own input doesn't
    // deliver. y is read nowhere below and still gets a column, because it is required.
    query.select->condition = ExpressionPtr(query.select, make_unique<ComparisonExpression>(ref(i0), ref(x), ComparisonMode::Equal));
    // The join takes the iteration over and leaves query.root empty; the other members of query
    // still point into the tree.
    OperatorPtr root(makeJoin(outer, query.root.release(), makeBoolConstant(true), JoinType::Inner));
    IUSet required(&x, 1);
    required.insert(y);
    UnnestingContext context(root.get(), nullptr, required);
    IUEquivalence equivalence(&context);
    vector<Operator*> pinned{query.select};
    Operator::rewriteIUsGuarded(equivalence, *root->getInputSlot(1), pinned);
    EXPECT_TRUE(pinned.empty());

    Iteration& iteration = *query.iteration;
    // Three old columns and one each for x and y make five. Both sides have to grow alike, since
    // left and right expressions belong to columns by position.
    ASSERT_EQ(iteration.getColumns().size(), 5u);
    ASSERT_EQ(iteration.getLeftColumns().size(), 5u);
    ASSERT_EQ(iteration.getRightColumns().size(), 5u);
    auto& output = query.increment->getOutput();
    ASSERT_EQ(output.size(), 5u);
    IU* outerIUs[] = {x, y};
    for (unsigned index = 3; index < 5; ++index) {
        SCOPED_TRACE(index);
        IU* column = iteration.getColumns()[index].iu.get();
        IU* outerIU = outerIUs[index - 3];
        EXPECT_EQ(column->type, outerIU->type);
        EXPECT_EQ(column->producer, &iteration);
        EXPECT_EQ(equivalence.substitute(outerIU), column);
        // The increment delivers the new column, and the step feeds it back
        EXPECT_EQ(output[index].getOriginal(), column);
        EXPECT_EQ(output[index].iu->producer, query.increment);
        EXPECT_EQ(output[index].iu->type, column->type);
        EXPECT_EQ(iuOf(iteration.getRightColumns()[index]), output[index].iu.get());
        // The seed side joined the domain and feeds its columns
        IU* seedSide = iuOf(iteration.getLeftColumns()[index]);
        // The seed holds nothing known to equal x or y, so the values come from a temporary scan,
        // brought in by the join that takes the seed's place as left input.
        EXPECT_EQ(seedSide->producer->getKind(), OperatorKind::TempScan);
        EXPECT_EQ(iteration.getLeftColumns()[index]->getOperator(), &iteration);
    }
    // The select reads x from the increment now
    auto& condition = static_cast<ComparisonExpression&>(*query.select->condition);
    // The condition was i0 = x; its right operand now reads the increment's fourth IU, so the
    // select no longer depends on the outer side here.
    EXPECT_EQ(static_cast<IURefExpression&>(*condition.getRight()).getIU(), output[3].iu.get());
    EXPECT_EQ(iteration.getLeft()->getKind(), OperatorKind::Join);
}
//---------------------------------------------------------------------------
TEST(Iteration, PlanJsonRoundTrip) {
    TestScanScope readable;
    for (bool unionAll : {false, true}) {
        SCOPED_TRACE(unionAll ? "union all" : "union");
        RecursiveQuery query(unionAll, 2, false);
        string text = writePlan(*query.root);
        EXPECT_EQ(text.find("\"unionAll\":true") != string::npos, unionAll) << text;
        // The flag is written only when set: the text of a plain union must not contain the key at
        // all.
        EXPECT_EQ(text.find("\"unionAll\"") != string::npos, unionAll) << text;
        // The scan names its iteration by number; writing the iteration itself out below its own
        // step would never end.
        EXPECT_NE(text.find("\"iteration\":1"), string::npos) << text;

        OperatorPtr copy = readPlanText(text);
        auto& iteration = static_cast<Iteration&>(*copy);
        EXPECT_EQ(iteration.isUnionAll(), unionAll);
        EXPECT_TRUE(iteration.isBarrier());
        EXPECT_EQ(iteration.getLeft()->getBarrier(), &iteration);
        ASSERT_EQ(iteration.getRight()->getKind(), OperatorKind::IterationIncrementScan);
        auto& increment = static_cast<IterationIncrementScan&>(*iteration.getRight());
        // The link must lead to the copy's iteration, not to the one the text was written from.
        EXPECT_EQ(increment.getIteration(), &iteration);
        for (unsigned index = 0; index < 2; ++index) {
            EXPECT_EQ(iteration.getColumns()[index].iu->producer, &iteration);
            EXPECT_EQ(increment.getOutput()[index].getOriginal(), iteration.getColumns()[index].iu.get());
            EXPECT_EQ(increment.getOutput()[index].iu->producer, &increment);
            EXPECT_EQ(iuOf(iteration.getRightColumns()[index]), increment.getOutput()[index].iu.get());
            EXPECT_EQ(iteration.getLeftColumns()[index]->getOperator(), &iteration);
        }
        auto mapping = compareOperatorTrees(query.root.get(), copy.get());
        ASSERT_TRUE(mapping);
        EXPECT_EQ(mapping->map(increment.getOutput()[1].iu.get()), query.increment->getOutput()[1].iu.get());
        expectStableRoundTrip(*copy);
    }
}
//---------------------------------------------------------------------------
TEST(Iteration, PlanJsonRequiredMembers) {
    TestScanScope readable;
    RecursiveQuery query(true, 1, false);
    string text = writePlan(*query.root);
    // One member name is spoilt per round. The longer pattern for the column list makes the search
    // hit the iteration's columns, whose IUs the fixture names "r", and the closing quote keeps
    // "left" apart from "leftColumns".
    for (const char* key : {"\"iteration\"", "\"output\"", "\"columns\":[{\"iu\":\"r\"", "\"leftColumns\"", "\"rightColumns\"", "\"left\"", "\"right\""}) {
        SCOPED_TRACE(key);
        string broken = text;
        size_t position = broken.find(key);
        ASSERT_NE(position, string::npos) << text;
        // Swaps the opening quote and two letters for as many characters, so "left" becomes
        // "xxft": the text stays valid JSON and just lacks the member.
        broken.replace(position, 3, "\"xx");
        EXPECT_NE(errorOf([&] { readPlanText(broken); }), "");
    }
    // Without "unionAll" the flag is false
    string withoutFlag = text;
    // The query was built with the flag set, so the false below can only come from the default.
    // Key and replacement are both 10 characters long, quotes included.
    withoutFlag.replace(withoutFlag.find("\"unionAll\""), 10, "\"xxxxxxxx\"");
    EXPECT_FALSE(static_cast<Iteration&>(*readPlanText(withoutFlag)).isUnionAll());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
