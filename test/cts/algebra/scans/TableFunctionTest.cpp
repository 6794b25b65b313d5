/*
 * Runs the same four checks over every table function class: plan text round trip, produced IU,
 * unnesting and simplification. The functionCases table hides the differing constructors behind
 * one build call, which takes the input operator and a maker for the expressions. Each test loops
 * over that table, builds the function over an input, and reaches its expressions through
 * expressionsOf, whatever their number. The functions are only built and rewritten here, not
 * executed, so one kind of expression can fill every slot.
 */
#include "cts/algebra/scans/TableFunction.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "test/cts/algebra/TestOperators.hpp"
#include "test/cts/algebra/UnnestingTestSupport.hpp"
#include "cts/algebra/scans/ArrayUnnest.hpp"
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/scans/GenerateSeries.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/scans/JsonArrayElements.hpp"
#include "cts/algebra/plan/OptimizerOptions.hpp"
#include "cts/algebra/scans/RegexSplit.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tablefunctiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
//---------------------------------------------------------------------------
/// Makes one expression of a function
using ExpressionMaker = std::function<std::unique_ptr<Expression>()>;
//---------------------------------------------------------------------------
/// One table function class, built over an input with every expression made by make
struct FunctionCase {
    const char* name;
    // Takes over the input and calls make once for each expression slot, so no two slots share an
    // expression: one call for unnest and json, two for series, three for split and matches.
    std::function<std::unique_ptr<TableFunction>(OperatorPtr input, const ExpressionMaker& make)> build;
};
// A new table function class joins all tests of this file by getting a row here. The name only
// labels failures, and the two regex rows build the same class with different modes.
const FunctionCase functionCases[] = {
    {"unnest", [](OperatorPtr input, const ExpressionMaker& make) -> std::unique_ptr<TableFunction> { return std::make_unique<ArrayUnnest>(std::move(input), make(), integerType); }},
    {"series", [](OperatorPtr input, const ExpressionMaker& make) -> std::unique_ptr<TableFunction> { return std::make_unique<GenerateSeries>(std::move(input), make(), make()); }},
    {"json", [](OperatorPtr input, const ExpressionMaker& make) -> std::unique_ptr<TableFunction> { return std::make_unique<JsonArrayElements>(std::move(input), make()); }},
    {"split", [](OperatorPtr input, const ExpressionMaker& make) -> std::unique_ptr<TableFunction> { return std::make_unique<RegexSplit>(std::move(input), RegexFunction::Split, make(), make(), make()); }},
    {"matches", [](OperatorPtr input, const ExpressionMaker& make) -> std::unique_ptr<TableFunction> { return std::make_unique<RegexSplit>(std::move(input), RegexFunction::Matches, make(), make(), make()); }},
};
//---------------------------------------------------------------------------
/// The expression slots of an operator
std::vector<ExpressionPtr*> expressionsOf(Operator& op) {
    std::vector<ExpressionPtr*> expressions;
    // Collects pointers to the slots, not to the expressions in them. A caller that collects again
    // after a rewrite sees the replaced expressions, but the pointers hold only as long as the
    // operator does.
    op.collectExpressions(expressions);
    return expressions;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(TableFunction, PlanJsonRoundTrip) {
    TestScanScope scope;
    for (auto& c : functionCases) {
        SCOPED_TRACE(c.name);
        // The raw pointer is kept because the function takes over the scan, while the maker and
        // the checks still need its column. It is valid as long as function lives.
        auto* scan = new TestScan(0, namelessColumns(1, integerType));
        auto function = c.build(OperatorPtr(scan), [&] { return ref(scan->column(0)); });
        auto copy = expectRoundTrip(*function);
        auto& read = static_cast<TableFunction&>(*copy);
        // Stops this test before the next line reads through a null IU.
        ASSERT_NE(read.getIU(), nullptr);
        EXPECT_EQ(read.getIU()->type, function->getIU()->type);
        // Every expression reads the re-read input's column
        for (auto* expression : expressionsOf(read)) EXPECT_EQ(static_cast<IURefExpression&>(**expression).getIU(), static_cast<TestScan&>(*read.getInput(0)).column(0));
    }
}
//---------------------------------------------------------------------------
TEST(TableFunction, ProducedIUAndTheInputsPass) {
    for (auto& c : functionCases) {
        SCOPED_TRACE(c.name);
        auto* scan = new TestScan(0, namelessColumns(1, integerType));
        auto function = c.build(OperatorPtr(scan), [&] { return ref(scan->column(0)); });
        std::vector<std::unique_ptr<IU>*> all, used;
        // Only the function's own IU is appended; the column of its input is not, since each
        // operator reports just what it produces itself.
        EXPECT_EQ(function->collectProducedIUs(all, false), 1);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0]->get(), function->getIU());
        EXPECT_EQ(function->getIU()->producer, function.get());
        // Nothing refers to the produced IU, so asking for used ones appends nothing. The result
        // is 1 here too, which shows that it does not count the appended entries.
        EXPECT_EQ(function->collectProducedIUs(used, true), 1);
        EXPECT_TRUE(used.empty());
    }
}
//---------------------------------------------------------------------------
TEST(TableFunction, UnnestingIsTransparent) {
    for (auto& c : functionCases) {
        SCOPED_TRACE(c.name);
        OuterEqualityPlan plan;
        // All expressions are built on x. The rewrite must leave each of them reading a, however
        // many slots the function has, and must keep the function as the root whose expressions
        // are checked afterwards.
        OperatorPtr root(c.build(OperatorPtr(plan.select), [&] { return ref(plan.x); }).release());
        plan.rewrite(root);
        for (auto* expression : expressionsOf(*root)) EXPECT_EQ(static_cast<IURefExpression&>(**expression).getIU(), plan.a);
        EXPECT_EQ(plan.equivalence.substitute(plan.x), plan.a);
    }
}
//---------------------------------------------------------------------------
TEST(TableFunction, OptimizeSimplifiesTheExpressionsAndRestoresNullability) {
    OptimizerOptions options;
    for (auto& c : functionCases) {
        SCOPED_TRACE(c.name);
        // Every slot gets the constant sum 1 + 2, which simplification can fold. The maker uses
        // nothing of the input, so the scan needs no name here.
        auto function = c.build(OperatorPtr(new TestScan(0, namelessColumns(1, integerType))), [] {
            return std::make_unique<BinaryExpression>(operation::Add, std::make_unique<ConstExpression>(Value::makeInt32(integerType, 1)), std::make_unique<ConstExpression>(Value::makeInt32(integerType, 2)));
        });
        // The pointer to the produced IU is taken before function gives up its operator below, and
        // stays usable because root then owns the same object.
        IU* produced = function->getIU();
        // Remembers the nullability from construction before the bit is forced on, as it can
        // differ between the functions. The phase has to bring back exactly this state.
        bool nullable = typeword::isNullable(produced->type);
        produced->forceNullable();
        OperatorPtr root(function.release());
        Operator* op = root.get();
        Operator::optimizeGuarded(options, OptimizerPhase::Simplify, root);
        // The phase may replace what is in the slot, so this must hold before op is used again:
        // otherwise op could point to a destroyed operator.
        ASSERT_EQ(root.get(), op);
        for (auto* expression : expressionsOf(*op)) {
            EXPECT_EQ((*expression)->getKind(), ExpressionKind::Const);
            // Folding puts a new expression into the slot, and its parent link must lead to the
            // function again, as later rewrites walk upwards through it.
            EXPECT_EQ((*expression)->getParent().getOperator(), op);
        }
        // A forced nullable bit goes again; a type that was nullable keeps it
        EXPECT_EQ(typeword::isNullable(produced->type), nullable);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
