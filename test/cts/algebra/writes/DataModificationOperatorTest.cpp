/*
 * Checks the behaviour that insert, update and delete share as sinks that modify a table. A table
 * of builders creates each sink over a given input, with its expressions supplied by the test, so
 * one test body runs for all three. The shared rules are that a sink is a barrier for
 * equivalences, takes its estimates from its input, derives a modification level from the input's
 * stored cardinality and equals no other operator, not even itself. The sinks differ in what they
 * pass up: delete hands on the IUs and dependencies of its input, insert and update do not.
 */
#include "cts/algebra/writes/DataModificationOperator.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "test/cts/algebra/UnnestingTestSupport.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/writes/Delete.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/writes/Insert.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/writes/Update.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace datamodificationoperatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
// The sinks all write to the same table, so a difference between two of them cannot come from the
// target.
constexpr TableObjectId target(TableObjectKind::Table, 4);
//---------------------------------------------------------------------------
/// Makes one expression of a sink
using ExpressionMaker = std::function<std::unique_ptr<Expression>()>;
//---------------------------------------------------------------------------
/// One sink class: builds it over an input with every expression made by make
struct SinkCase {
    const char* name;
    // Takes ownership of the input and calls make once for each expression, because each slot
    // needs an object of its own: twice for the insert, three times for the update, once for the
    // delete.
    std::function<std::unique_ptr<Operator>(OperatorPtr input, const ExpressionMaker& make)> build;
};
//---------------------------------------------------------------------------
/// An insert with two values, an update with a tuple id and two values (one
/// without IU), a delete with its tuple id
const SinkCase sinkCases[] = {
    {"insert", [](OperatorPtr input, const ExpressionMaker& make) -> std::unique_ptr<Operator> {
         std::vector<ComputedIU> values;
         // Each value gets a new unnamed IU of its own, which the insert then owns.
         for (unsigned index = 0; index < 2; ++index) values.emplace_back(nullptr, std::make_unique<IU>(integerType, ""), make());
         return std::make_unique<Insert>(std::move(input), std::move(values), target);
     }},
    {"update", [](OperatorPtr input, const ExpressionMaker& make) -> std::unique_ptr<Operator> {
         std::vector<UpdateValue> values(2);
         // The columns 1 and 3 are not adjacent, so a value's position in the list differs from
         // its column number.
         values[0].column = 1;
         values[0].iu = std::make_unique<IU>(integerType, "");
         values[0].value = ExpressionPtr(nullptr, make());
         values[1].column = 3;
         // The IU of this value stays null, which covers an update whose new value is not offered
         // as an IU.
         values[1].value = ExpressionPtr(nullptr, make());
         // The tuple id comes from make as well, so the tests see it among the sink's expressions
         // just like the values.
         return std::make_unique<Update>(std::move(input), make(), std::move(values), target);
     }},
    {"delete", [](OperatorPtr input, const ExpressionMaker& make) -> std::unique_ptr<Operator> { return std::make_unique<Delete>(std::move(input), make(), target); }},
};
//---------------------------------------------------------------------------
/// The IU a reference expression reads
IU* iuOf(const ExpressionPtr& expression) {
    EXPECT_EQ(expression->getKind(), ExpressionKind::IURef);
    return static_cast<const IURefExpression&>(*expression).getIU();
}
//---------------------------------------------------------------------------
/// The expression slots of an operator
std::vector<ExpressionPtr*> expressionsOf(Operator& op) {
    // The result points into the operator's own slots, so it may be used only as long as the
    // operator lives. Writing through a pointer changes the operator.
    std::vector<ExpressionPtr*> expressions;
    op.collectExpressions(expressions);
    return expressions;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DataModificationOperator, BothConstructorsMarkABarrierOverTheInput) {
    for (auto& c : sinkCases) {
        SCOPED_TRACE(c.name);
        // The raw pointer stays usable after the sink has taken ownership, as long as the sink
        // lives. The lambda below needs it to reach the column.
        auto* scan = new TestScan(0, namelessColumns(1, integerType));
        auto sink = c.build(OperatorPtr(scan), [&] { return ref(scan->column(0)); });
        EXPECT_TRUE(sink->isBarrier());
        EXPECT_EQ(scan->getBarrier(), sink.get());
        // The reading constructor marks it too
        TestScanScope scope;
        auto copy = readPlanText(writePlan(*sink));
        EXPECT_TRUE(copy->isBarrier());
        // The copy has its own input, whose barrier has to be the copy and not the original sink.
        EXPECT_EQ(copy->getInput(0)->getBarrier(), copy.get());
    }
}
//---------------------------------------------------------------------------
TEST(DataModificationOperator, BarrierKeepsTheEquivalencesFoundBelow) {
    // The outer IU x is required; below the sink, select(a = x) over a scan of a
    // teaches the rewrite x = a. The sink's own expressions read x.
    for (auto& c : sinkCases) {
        SCOPED_TRACE(c.name);
        OuterEqualityPlan plan;
        // The rewrite takes the root by reference as an OperatorPtr, hence the change from
        // unique_ptr.
        OperatorPtr root(c.build(OperatorPtr(plan.select), [&] { return ref(plan.x); }).release());
        plan.rewrite(root);
        // The sink's expressions read the substitute found below ...
        for (auto* expression : expressionsOf(*root)) EXPECT_EQ(iuOf(*expression), plan.a);
        // x has no reader left: each reference in the sink was moved over to a, and the list of
        // uses was kept up to date.
        EXPECT_EQ(plan.x->firstUse(), nullptr);
        // ... but nothing of it reaches the plan above
        EXPECT_EQ(plan.equivalence.substitute(plan.x), plan.x);
        // That substitute returns x unchanged shows just that nothing replaces it. This second
        // lookup also shows that no equivalence was recorded for x above the sink.
        EXPECT_EQ(plan.equivalence.findRepresentative(plan.x, false), nullptr);
    }
}
//---------------------------------------------------------------------------
TEST(DataModificationOperator, ModificationLevelFollowsTheStoredInputCardinality) {
    struct Case {
        const char* name;
        double inputCardinality;
        bool nested;
        uint32_t level;
    };
    // The step lies above 10000: an input of 10000 rows stays at level 1, and 10001 gives level 2.
    // An input that was never estimated holds -1 and counts as small. In the last case 5 rows
    // alone would give level 1, so the 2 has to come from the modification below.
    const Case cases[] = {
        {"10000 rows", 10000.0, false, 1},
        {"10001 rows", 10001.0, false, 2},
        {"never estimated", -1.0, false, 1},
        {"over a modification of level 2", 5.0, true, 2},
    };
    for (auto& sink : sinkCases) {
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(sink.name) + ", " + c.name);
            auto* scan = new TestScan(0, namelessColumns(1, integerType));
            OperatorPtr input(scan);
            if (c.nested) {
                // More than 10000 rows, so the Delete put on top of the scan has level 2.
                scan->setCardinality(20000.0);
                // From here on input is the Delete, which owns the scan. The scan pointer stays
                // valid because the scan object itself is not moved.
                input = OperatorPtr(new Delete(std::move(input), ref(scan->column(0)), target));
            }
            // Applies to the sink's direct input: the scan in the plain cases, and the Delete in
            // the nested one, where the scan below keeps its 20000.
            input->setCardinality(c.inputCardinality);
            // The expressions read the scan's column even in the nested case. That works because a
            // delete passes on the IUs of its input.
            auto op = sink.build(std::move(input), [&] { return ref(scan->column(0)); });
            EXPECT_EQ(op->modificationLevel(), c.level);
            // Reading the level estimates nothing
            EXPECT_EQ(op->getCardinality(), -1.0);
        }
    }
    // Without input: level 1
    Delete alone(OperatorPtr(), makeBoolConstant(true), target);
    // Without an input there is no cardinality to look at, and the lowest level is the answer.
    EXPECT_EQ(alone.modificationLevel(), 1u);
}
//---------------------------------------------------------------------------
TEST(DataModificationOperator, NeverEqualNotEvenToAnIdenticalCopy) {
    TestScanScope scope;
    for (auto& c : sinkCases) {
        SCOPED_TRACE(c.name);
        auto* scan = new TestScan(0, namelessColumns(1, integerType));
        auto sink = c.build(OperatorPtr(scan), [&] { return ref(scan->column(0)); });
        // Writing and reading gives a copy with the same target, expressions and input, so nothing
        // in the content can explain the inequality below.
        auto copy = readPlanText(writePlan(*sink));
        EXPECT_FALSE(compareOperatorTrees(sink.get(), copy.get()));
        // Comparing a sink with itself shows that the same address is no shortcut to equality
        // either.
        EXPECT_FALSE(compareOperatorTrees(sink.get(), sink.get()));
        // The inputs themselves are equal
        EXPECT_TRUE(compareOperatorTrees(sink->getInput(0), copy->getInput(0)));
    }
}
//---------------------------------------------------------------------------
TEST(DataModificationOperator, EstimatesAndSingleTuplesAreTheInputs) {
    OptimizerOptions options;
    for (auto& c : sinkCases) {
        SCOPED_TRACE(c.name);
        // One row and many rows, because a scan of exactly one row is what makes
        // producesSingleTuple true.
        for (double rows : {1.0, 250.0}) {
            auto* scan = new TestScan(0, namelessColumns(1, integerType), rows);
            auto sink = c.build(OperatorPtr(scan), [&] { return ref(scan->column(0)); });
            // Comes first because it also stores the result, which getCardinality returns on the
            // next line.
            EXPECT_EQ(sink->estimateCardinality(options), rows);
            EXPECT_EQ(sink->getCardinality(), rows);
            EXPECT_EQ(sink->producesSingleTuple(true), rows == 1);
            EXPECT_EQ(sink->producesSingleTuple(false), rows == 1);
        }
    }
}
//---------------------------------------------------------------------------
TEST(DataModificationOperator, OptimizeSimplifiesEveryExpression) {
    OptimizerOptions options;
    for (auto& c : sinkCases) {
        SCOPED_TRACE(c.name);
        // The lambda ignores the scan and builds a new 1 + 2 on each call, so every slot has
        // something to fold and no two slots share an object.
        auto sink = c.build(OperatorPtr(new TestScan(0, namelessColumns(1, integerType))), [] {
            return std::make_unique<BinaryExpression>(operation::Add, std::make_unique<ConstExpression>(Value::makeInt32(integerType, 1)), std::make_unique<ConstExpression>(Value::makeInt32(integerType, 2)));
        });
        OperatorPtr root(sink.release());
        // Remembered before the call, since optimising may exchange the operator behind root. The
        // comparison below proves that it did not.
        Operator* op = root.get();
        Operator::optimizeGuarded(options, OptimizerPhase::Simplify, root);
        // The sink stays and every expression was folded in its slot
        ASSERT_EQ(root.get(), op);
        for (auto* expression : expressionsOf(*op)) {
            ASSERT_EQ((*expression)->getKind(), ExpressionKind::Const);
            EXPECT_EQ(static_cast<ConstExpression&>(**expression).getValue().getInt32(), 3);
            // The constant is a new object in the old slot, so its parent has to be set again to
            // the sink.
            EXPECT_EQ((*expression)->getParent().getOperator(), op);
        }
    }
}
//---------------------------------------------------------------------------
TEST(DataModificationOperator, OnlyDeletePassesTheInputsIUsAndDependencies) {
    struct Case {
        const char* name;
        // The number that collectProducedIUs has to return: 1 if the sink passes on the IUs of its
        // input, otherwise 0.
        int passes;
        bool keepsDependencies;
    };
    // Must stay in the order of sinkCases, because the loop pairs the two tables by index.
    const Case cases[] = {{"insert", 0, false}, {"update", 0, false}, {"delete", 1, true}};
    for (unsigned index = 0; index < 3; ++index) {
        auto& c = cases[index];
        SCOPED_TRACE(c.name);
        // Two columns, so that the first can determine the second in the dependency set up below.
        auto* scan = new TestScan(0, namelessColumns(2, integerType));
        scan->dependencies = std::make_unique<FunctionalDependencies>();
        scan->dependencies->addDependency(scan->column(0), scan->column(1));
        // Kept in a variable because IUSet is built from an address and a count.
        IU* key = scan->column(0);
        scan->dependencies->setKey(IUSet(&key, 1));
        auto sink = sinkCases[index].build(OperatorPtr(scan), [&] { return ref(scan->column(0)); });

        std::vector<std::unique_ptr<IU>*> ius;
        EXPECT_EQ(sink->collectProducedIUs(ius, false), c.passes);
        auto* dependencies = sink->getFunctionalDependencies();
        // Insert and update answer with an empty object rather than null, so a caller need not
        // distinguish the sinks.
        ASSERT_NE(dependencies, nullptr);
        // The sink has its own object even where the content is taken over, so the delete does not
        // hand out the one that belongs to the scan.
        EXPECT_NE(dependencies, scan->dependencies.get());
        EXPECT_EQ(dependencies->hasKey, c.keepsDependencies);
        // For the delete this is the one dependency from column 0 to column 1; for the other two
        // the list is empty.
        EXPECT_EQ(dependencies->dependencies.size(), c.keepsDependencies ? 1u : 0u);
        // Cached
        EXPECT_EQ(sink->getFunctionalDependencies(), dependencies);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
