#include "cts/algebra/aggregation/Aggregate.hpp"
#include "cts/algebra/aggregation/AggregateFunction.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/TestOperators.hpp"
#include "cts/algebra/sort/Window.hpp"
#include "rts/database/BuiltinFunctionNames.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/FunctionArgument.hpp"
#include "cts/semana/GroupingContext.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisaggregatestest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::findNode;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A test case: a call text and its outcome
struct Case {
    /// The call
    const char* text;
    /// The expected outcome
    const char* expected;
};
//---------------------------------------------------------------------------
/// A query block over a table t (a select above a scan) with columns i
/// (integer), n (nullable integer), s (text collated de_DE) and c (nullable
/// bool), with a grouping context whose GroupBy goes below the select
class Aggregates : public semanatest::SemanaContextTest {
    protected:
    /// The column IUs
    IU i{typeword::make(SqlTypeId::Integer), "t.i"}, n{typeword::make(SqlTypeId::Integer, 0, 0, true), "t.n"}, s{typeword::make(SqlTypeId::Text), "t.s"}, c{typeword::make(SqlTypeId::Bool, 0, 0, true), "t.c"};
    /// The block's grouping context
    GroupingContext context;
    /// The block's scope
    Scope scope{nullptr, false};
    /// The block's top operator
    OperatorPtr top;
    /// The scan below the block
    Operator* scan = nullptr;
    /// The German collation
    Collation german = parseCollationName("de_DE");

    /// Builds a fresh block without GroupBy
    void newBlock() {
        context.groupBy = nullptr;
        context.groupInput.reset();
        context.groupValueIndex = std::make_unique<GroupByInterningIndex>();
        scan = new test::TestScan(0, 1);
        top = OperatorPtr(new Select(OperatorPtr(scan), makeBoolConstant(true)));
        context.groupParent = top.get();
    }
    /// Fills the scope and builds the block
    void SetUp() override {
        newBlock();
        scope.grouping = &context;
        CollationInfo collated{german, CollationDerivation::Implicit};
        scope.addTableWithColumns("t", {ColumnBinding{"i", &i, {}, false}, ColumnBinding{"n", &n, {}, false}, ColumnBinding{"s", &s, collated, false}, ColumnBinding{"c", &c, {}, false}});
    }
    /// Analyses the first call of a text as a builtin call
    void analyzeCall(AnalyzedExpression& out, const std::string& text) {
        semanatest::analyzeFirstBuiltinCall(analysis, expression(text), out, scope, top);
    }
    /// An aggregate of the GroupBy as "function(values) flags : result type"
    std::string describeAggregate(const Aggregate& aggregate) {
        GroupBy& groupBy = *context.groupBy;
        std::string text = std::string(aggregateFunctionName(static_cast<uint32_t>(aggregate.op))) + "(";
        uint32_t arity = aggregateFunctionArity(aggregate.op);
        if (arity > 0) text += semanatest::describeExpression(*groupBy.values[aggregate.arg]);
        if (arity > 1) text += ", " + semanatest::describeExpression(*groupBy.values[aggregate.arg2]);
        text += ")";
        if (aggregate.distinct) text += " distinct";
        if (aggregate.collate == german) text += " collated";
        if (aggregate.order) text += " order " + std::to_string(aggregate.order);
        return text + " : " + semanatest::typeText(aggregate.iu->type);
    }
    /// The single aggregate a call adds, or the error
    std::string analyze(const std::string& text) {
        return outcome([&] {
            AnalyzedExpression out;
            analyzeCall(out, text);
            EXPECT_EQ(context.groupBy->aggregates.size(), 1u);
            const Aggregate& aggregate = context.groupBy->aggregates.back();
            EXPECT_EQ(static_cast<IURefExpression&>(*out.expression).getIU(), aggregate.iu.get());
            return describeAggregate(aggregate);
        });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(Aggregates, FirstAggregateCreatesAStaticGroupBy)
// The GroupBy takes the place of the tree below the block, which moves to
// the group input
{
    AnalyzedExpression out;
    analyzeCall(out, "count(*)");
    ASSERT_TRUE(context.groupBy);
    EXPECT_EQ(context.groupBy->groupingMode, GroupingMode::Static);
    EXPECT_EQ(top->getInputSlot(0)->get(), context.groupBy);
    EXPECT_EQ(context.groupInput.get(), scan);
    EXPECT_FALSE(context.inAggregate);
    // A later aggregate finds the GroupBy; an equal one shares its IU
    AnalyzedExpression again;
    analyzeCall(again, "count(*)");
    EXPECT_EQ(top->getInputSlot(0)->get(), context.groupBy);
    EXPECT_EQ(static_cast<IURefExpression&>(*again.expression).getIU(), static_cast<IURefExpression&>(*out.expression).getIU());
    EXPECT_EQ(context.groupBy->aggregates.size(), 1u);
}
//---------------------------------------------------------------------------
TEST_F(Aggregates, CallFormsArgumentsAndResultTypes)
// Each case in a fresh block
{
    Case cases[] = {
        {"count(*)", "countstar() : bigint"},
        {"count(i)", "countstar() : bigint"},
        {"count(n)", "count(t.n:integer?) : bigint"},
        {"count(DISTINCT i)", "count(t.i:integer) distinct : bigint"},
        {"sum(i)", "sum(t.i:integer) : integer?"},
        {"sum(DISTINCT i)", "sum(t.i:integer) distinct : integer?"},
        {"max(DISTINCT i)", "max(t.i:integer) : integer?"},
        {"max(s)", "max(t.s:text) collated : text?"},
        {"min(s)", "min(t.s:text) collated : text?"},
        {"count(DISTINCT s)", "count(t.s:text) distinct collated : bigint"},
        {"avg(i, n)", "error 42803 too many arguments in call to aggregate function avg"},
        {"sum(*)", "error 42803 aggregate function sum(*) not found"},
        {"sum(s)", "error 42803 unsupported argument types in call to aggregate function sum"},
        {"string_agg(s, ',' ORDER BY i)", "stringagg(t.s:text, ,:text) order 1 : text?"},
        {"sum(i ORDER BY n)", "sum(t.i:integer) : integer?"},
        {"count(*) FILTER (WHERE i)", "error 42804 argument of FILTER must be type boolean"},
    };
    for (auto& c : cases) {
        newBlock();
        EXPECT_EQ(analyze(c.text), c.expected) << c.text;
    }
}
//---------------------------------------------------------------------------
TEST_F(Aggregates, FilterRewritesTheArguments) {
    AnalyzedExpression counted, summed;
    analyzeCall(counted, "count(*) FILTER (WHERE c)");
    analyzeCall(summed, "sum(i) FILTER (WHERE c)");
    ASSERT_EQ(context.groupBy->aggregates.size(), 2u);
    const Aggregate& count = context.groupBy->aggregates[0];
    EXPECT_EQ(count.op, AggregateFunction::Count);
    EXPECT_EQ(context.groupBy->values[count.arg]->getKind(), ExpressionKind::NullIf);
    const Aggregate& sum = context.groupBy->aggregates[1];
    EXPECT_EQ(sum.op, AggregateFunction::Sum);
    EXPECT_EQ(context.groupBy->values[sum.arg]->getKind(), ExpressionKind::SearchedCase);
    EXPECT_TRUE(typeword::isNullable(context.groupBy->values[sum.arg]->getType()));
}
//---------------------------------------------------------------------------
TEST_F(Aggregates, PlacementAndWindowedAggregates) {
    Case cases[] = {
        {"string_agg(s, ',') OVER ()", "error 42P20 aggregate function string_agg not supported as window function"},
        {"sum(DISTINCT i) OVER ()", "error 42P20 distinct aggregate function sum not supported as window function"},
        {"sum(i) OVER ()", "integer"},
        {"count(i) OVER (ROWS BETWEEN 1 FOLLOWING AND 2 FOLLOWING)", "bigint"},
        {"sum(i) OVER (ROWS BETWEEN 1 FOLLOWING AND 2 FOLLOWING)", "integer?"},
    };
    for (auto& c : cases) {
        std::string result = outcome([&] {
            AnalyzedExpression out;
            analyzeCall(out, c.text);
            return semanatest::typeText(out.expression->getType());
        });
        EXPECT_EQ(result, c.expected) << c.text;
        EXPECT_FALSE(context.inWindowFunction) << c.text;
    }
    // Windowed aggregates leave the block without GroupBy; their arguments
    // read columns outside any aggregate
    EXPECT_FALSE(context.groupBy);
    EXPECT_TRUE(context.ungroupedColumnSeen);
    context.ungroupedColumnSeen = false;

    auto error = [&](const char* text) {
        return outcome([&] {
            AnalyzedExpression out;
            analyzeCall(out, text);
            return std::string("ok");
        });
    };
    context.inAggregate = true;
    EXPECT_EQ(error("sum(i)"), "error 42803 aggregate function calls cannot be nested");
    EXPECT_EQ(error("sum(i) OVER ()"), "error 42803 aggregate function calls cannot be nested");
    context.inAggregate = false;
    context.inWindowFunction = true;
    EXPECT_EQ(error("sum(i) OVER ()"), "error 42803 window function calls cannot be nested");
    // An aggregate inside a window call's arguments is fine
    EXPECT_EQ(error("sum(i)"), "ok");
    context.inWindowFunction = false;
    context.ungroupedColumnSeen = true;
    EXPECT_EQ(error("sum(i)"), "error 42803 aggregate functions are not allowed here");
    // A context with no GroupBy and no place for one (outside a query block)
    newBlock();
    context.ungroupedColumnSeen = false;
    context.groupParent = nullptr;
    EXPECT_EQ(error("sum(i)"), "error 42803 aggregate functions are not allowed here");
    EXPECT_FALSE(context.groupBy);
    scope.grouping = nullptr;
    EXPECT_EQ(error("sum(i) OVER ()"), "error 42803 aggregate functions are not allowed here");
}
//---------------------------------------------------------------------------
TEST_F(Aggregates, DistinctInGroupingSetsAndExplainNames) {
    AnalyzedExpression out;
    analysis.explaining = true;
    analyzeCall(out, "sum(i)");
    EXPECT_EQ(static_cast<IURefExpression&>(*out.expression).getIU()->name, "sum");
    context.groupBy->groupingSets = {1, 0};
    EXPECT_EQ(outcome([&] {
                  AnalyzedExpression distinct;
                  analyzeCall(distinct, "count(DISTINCT n)");
                  return std::string("ok");
              }),
              "ok");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
