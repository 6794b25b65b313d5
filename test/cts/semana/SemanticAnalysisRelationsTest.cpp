/*
 * Checks how names in FROM become scans of tables and views, which system columns a scan offers,
 * and who may read it. A view referenced several times in a query is computed by one Temp, which
 * the references read through tempscans. The tests pin down which reference holds that Temp and
 * under whose rights the view's own tables are read, by comparing shapes, column lists and errors.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/semana/ExpandedView.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "rts/execution/Statement.hpp"
#include <gtest/gtest.h>
#include <string>
#include <utility>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisrelationstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::SemanaQueryTest;
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, RelationNames)
// All forms of a name give the same scan; errors name the written parts
{
    // With two references to rv the last one holds the Temp and the other is a bare tempscan, so
    // the view is computed once. The schema is looked up before the relation, so nope.r reports
    // nope. A view that leads back to itself ends in an error instead of expanding without end.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT * FROM r", "tablescan"},
        {"SELECT * FROM ONLY r", "tablescan"},
        {"SELECT * FROM r *", "tablescan"},
        {"SELECT u.a FROM s2.u", "tablescan"},
        {"SELECT * FROM s1.nothing", "error 42P01 relation \"nothing\" does not exist"},
        {"SELECT * FROM nope.r", "error 3F000 schema \"nope\" does not exist"},
        {"SELECT * FROM a.b.c", "error 42601 improper qualified name (too many dotted names): a.b.c"},
        {"SELECT * FROM rv", "tempscan(temp(tablescan))"},
        {"SELECT * FROM rv, rv AS w", "join(tempscan,tempscan(temp(tablescan)))"},
        {"SELECT * FROM loop1", "error XX000 infinite recursion in view expansion"},
    };
    for (auto& [query, expected] : cases) EXPECT_EQ(shape(query), expected) << query;
    EXPECT_EQ(columns("SELECT * FROM rv"), "rid:integer,rname:text");
    EXPECT_EQ(columns("SELECT rv.rid FROM s1.rv"), "rid:integer");
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, ViewTempSurvivesDroppedReferences)
// The Temp of a view goes to a reference that stays in the plan, or dies with the query
{
    // WHERE false replaces the subquery's input and so drops the reference to rv inside it. Had
    // the Temp gone with it, the remaining tempscan would have nothing to read. In the second case
    // the later reference is the dropped one, so the Temp ends up with the first.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT * FROM (SELECT * FROM rv WHERE false) s, rv", "join(inlinetable,tempscan(temp(tablescan)))"},
        {"SELECT * FROM rv, (SELECT * FROM rv WHERE false) s", "join(tempscan(temp(tablescan)),inlinetable)"},
        {"SELECT * FROM (SELECT * FROM rv WHERE false) s, rv, rv AS w", "join(join(inlinetable,tempscan),tempscan(temp(tablescan)))"},
        {"SELECT * FROM (SELECT * FROM rv WHERE false) s", "inlinetable"},
    };
    for (auto& [query, expected] : cases) {
        EXPECT_EQ(shape(query), expected) << query;
        // The cache must end up empty even where the query's sole reference to the view was
        // dropped.
        EXPECT_TRUE(analysis->viewCache.empty()) << query;
    }
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, SystemColumns)
// Hidden, shadowed by user columns of the same name; four names share the row state
{
    auto query = analyzeQuery("SELECT xmin, cmin, cmax, xmax, ctid, tableoid FROM x");
    auto* scan = dynamic_cast<TableScan*>(query->planRoot.get());
    // Bare columns add no operator, so the root is the scan itself. The asserts guard the pointer
    // and the indexes used below.
    ASSERT_TRUE(scan);
    ASSERT_EQ(query->output.size(), 6u);
    // The table x has a column xmin of its own. It wins over the system column, so it is not the
    // row state, though the same scan produces it.
    EXPECT_NE(query->output[0].expression->getIU(), scan->getRowState());
    EXPECT_EQ(query->output[0].expression->getIU()->producer, scan);
    // Positions 1 to 3 are cmin, cmax and xmax, which no column of x shadows.
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(query->output[i].expression->getIU(), scan->getRowState()) << i;
    EXPECT_EQ(query->output[4].expression->getIU(), scan->getTid());
    EXPECT_EQ(query->output[5].expression->getIU(), scan->getTableOid());
    // The star leaves system columns out, so the xmin listed here is the table's own.
    EXPECT_EQ(columns("SELECT * FROM x"), "id:integer,xmin:integer");
}
//---------------------------------------------------------------------------
TEST_F(SemanaQueryTest, ReadingRequiresSelect)
// The session's role needs SELECT; a view reads beneath with its owner's rights
{
    settings.user = "alice";
    // Reading a view takes the right on the view alone: secretview can be read though secret
    // cannot, and rv is refused under its own name. A table inside a subquery or a join is checked
    // like one named directly.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT * FROM secret", "error 42501 permission denied for table \"secret\""},
        {"SELECT * FROM (SELECT a FROM secret) AS s", "error 42501 permission denied for table \"secret\""},
        {"SELECT * FROM shared JOIN secret ON true", "error 42501 permission denied for table \"secret\""},
        {"SELECT * FROM rv", "error 42501 permission denied for table \"rv\""},
        {"SELECT * FROM shared", "ok"},
        {"SELECT * FROM secretview", "ok"},
    };
    for (auto& [query, expected] : cases) EXPECT_EQ(error(query), expected) << query;
    // The session's rights are back after the expansion
    EXPECT_EQ(error("SELECT * FROM secretview, secret"), "error 42501 permission denied for table \"secret\"");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
