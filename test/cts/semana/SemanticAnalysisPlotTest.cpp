/*
 * Checks the analysis of talvo.plot, which takes a subquery as its first argument and turns it
 * into a single aggregated value. The subquery becomes a GroupBy that is joined to the input of
 * the calling block, and a map above the join computes the call. The tests compare plan shapes,
 * look into the GroupBy itself and list the errors.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/ExpressionTestSupport.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/expressions/Map.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisplottest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::describeExpression;
using talvo::semanatest::describePlan;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The first grouping of a plan in depth-first order, or null
GroupBy* firstGroupBy(Operator* op) {
    // Needed only for a plan without a root, as the recursion passes on inputs that exist.
    if (!op) return nullptr;
    if (op->getKind() == OperatorKind::GroupBy) return static_cast<GroupBy*>(op);
    // getInput returns null past the last input, which ends the loop. A node is tested before its
    // inputs, so the outermost grouping on a path is found first.
    for (unsigned index = 0; Operator* input = op->getInput(index); ++index)
        if (GroupBy* found = firstGroupBy(input)) return found;
    return nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The query catalog with plot calls
using PlotAnalysis = semanatest::SemanaQueryTest;
//---------------------------------------------------------------------------
TEST_F(PlotAnalysis, AggregatesTheSubqueryOnceForEveryRow)
{
    // The grouping is joined in once instead of being computed for each row of q. Without FROM, an
    // inline table takes the place of q's scan. A WHERE of the subquery stays below its groupby,
    // and EXISTS around the subquery gives the same plan. The subquery alone is not enough: a call
    // with no further argument fails with 42883.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT talvo.plot((SELECT id, name FROM r), 'bar') FROM q", "map(join(select(tablescan),groupby(tablescan)))"},
        {"SELECT talvo.plot((SELECT id FROM r), 'x')", "map(join(select(inlinetable),groupby(tablescan)))"},
        {"SELECT talvo.plot(EXISTS (SELECT id FROM r), 'x')", "map(join(select(inlinetable),groupby(tablescan)))"},
        {"SELECT q.id, talvo.plot((SELECT id FROM r WHERE n > 1), 'bar', name) FROM q", "map(join(select(tablescan),groupby(select(tablescan))))"},
        {"SELECT talvo.plot((SELECT id FROM r))", "error 42883 unsupported argument types in call to plot"},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(shape(text), expected) << text;
    EXPECT_EQ(columns("SELECT talvo.plot((SELECT id, name FROM r), 'bar') AS p FROM q"), "p:text?");
}
//---------------------------------------------------------------------------
TEST_F(PlotAnalysis, TupleOfVisibleColumnsInStaticGrouping)
{
    auto statement = analyzeQuery("SELECT talvo.plot((SELECT *, r.ctid FROM r), 'bar') FROM q");
    GroupBy* groupBy = firstGroupBy(statement->planRoot.get());
    ASSERT_TRUE(groupBy);
    // An empty subquery still gives the block its one data set
    EXPECT_EQ(groupBy->groupingMode, GroupingMode::Static);
    EXPECT_TRUE(groupBy->keys.empty());
    ASSERT_EQ(groupBy->aggregates.size(), 1u);
    ASSERT_EQ(groupBy->values.size(), 1u);
    // The tuple alternates column names, as text constants, with column values, so id gives
    // "id:text, :integer". The star brings in id, name and n; ctid is there because it is selected
    // explicitly, and its value is the scan's tid.
    EXPECT_EQ(describeExpression(*groupBy->values[0]), "op141(id:text, :integer, name:text, :text, n:text, :integer?, ctid:text, tid:bigint):text?");
}
//---------------------------------------------------------------------------
TEST_F(PlotAnalysis, Errors)
{
    // The subquery must itself be the first argument: subscripting it or passing it by name is
    // rejected. It also cannot see the calling block, so r.id inside it reports a missing FROM
    // entry although the outer query reads r.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT talvo.plot(1)", "error 42601 expected subquery as first argument in call to plot"},
        {"SELECT talvo.plot()", "error 42601 expected subquery as first argument in call to plot"},
        {"SELECT talvo.plot((SELECT ARRAY[id] FROM r)[1])", "error 42601 expected subquery as first argument in call to plot"},
        {"SELECT talvo.plot(d => (SELECT id FROM r))", "error 42601 expected subquery as first argument in call to plot"},
        {"SELECT talvo.plot((SELECT id FROM r), d => 1)", "error XX000 invalid AST node encountered"},
        {"SELECT talvo.plot((SELECT id FROM q AS x WHERE x.k = r.id)) FROM r", "error 42P01 missing FROM-clause entry for table \"r\""},
        {"SELECT talvo.plot((SELECT nothing FROM r))", "error 42703 column nothing does not exist"},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(error(text), expected) << text;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
