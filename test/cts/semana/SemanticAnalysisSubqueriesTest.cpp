#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/IU.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SubqueryTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysissubqueriestest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::SemanaQueryTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A query and its expected plan or error
struct SubqueryCase {
    /// The query
    const char* query;
    /// The expected description or "error <SQLSTATE> <message>"
    const char* expected;
};
//---------------------------------------------------------------------------
/// The query fixture with a table keyed of s1: kt(id integer primary key, v integer nullable)
class SubqueryTest : public SemanaQueryTest {
    protected:
    /// Adds the keyed table
    void SetUp() override {
        SemanaQueryTest::SetUp();
        analysis->schema = SchemaAccess::Shared();
        {
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            Catalog& catalog = *guard.getCatalog();
            uint32_t id = addColumnsTable(catalog, "kt", {{"id", typeword::make(SqlTypeId::Integer)}, {"v", typeword::make(SqlTypeId::Integer, 0, 0, true)}});
            catalog.tables.at(id).primaryKey = {0};
            guard.commit(0);
        }
        analysis->schema = database.readSchema();
    }
    /// The plan with its joins, selects and groupings described, or the error
    std::string plan(const char* text) {
        return semanatest::outcome([&] { return semanatest::describeJoinPlan(analyzeQuery(text)->planRoot.get()); });
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(SubqueryTest, ExistsAndUnique)
// EXISTS is a mark join unless the subquery yields exactly one row; UNIQUE
// groups the rows and looks for a group of several
{
    const SubqueryCase cases[] = {
        {"SELECT id FROM r WHERE EXISTS (SELECT * FROM q WHERE q.k = r.id)", "select[marker](leftmark[true](tablescan,select[(k = id)](tablescan)))"},
        {"SELECT id FROM r WHERE NOT EXISTS (SELECT * FROM q WHERE q.k = r.id)", "select[op50(marker)](leftmark[true](tablescan,select[(k = id)](tablescan)))"},
        {"SELECT id FROM r WHERE EXISTS (SELECT count(*) FROM q)", "select[true](tablescan)"},
        // Computed columns are dropped from the joined plan
        {"SELECT id FROM r WHERE EXISTS (SELECT k + 1, 2 FROM q)", "select[marker](leftmark[true](tablescan,select[true](tablescan)))"},
        {"SELECT EXISTS (SELECT 1 FROM q) FROM r", "leftmark[true](select[true](tablescan),select[true](tablescan))"},
        {"SELECT UNIQUE (SELECT k FROM q) FROM r", "map(leftmark[(groupby > 1)](select[true](tablescan),groupby:regular(tablescan)))"},
        // Rows with a NULL are never equal to another row
        {"SELECT UNIQUE (SELECT id, n FROM r) FROM q", "map(leftmark[(groupby > 1)](select[true](tablescan),groupby:regular(select[op40(n?)](tablescan))))"},
        {"SELECT UNIQUE (SELECT id FROM kt) FROM r", "map(select[true](tablescan))"},
        {"SELECT UNIQUE (SELECT v FROM kt WHERE id = 1) FROM r", "map(select[true](tablescan))"},
        {"SELECT UNIQUE (SELECT max(k) FROM q) FROM r", "map(select[true](tablescan))"},
    };
    for (auto& c : cases) EXPECT_EQ(plan(c.query), c.expected) << c.query;
}
//---------------------------------------------------------------------------
TEST_F(SubqueryTest, ScalarSubqueryJoins)
// The join type follows the row count and the correlation of the subquery
{
    const SubqueryCase cases[] = {
        {"SELECT (SELECT max(k) FROM q) FROM r", "inner[true](select[true](tablescan),groupby:static(tablescan))"},
        {"SELECT (SELECT max(k) FROM q WHERE q.id = r.id) FROM r", "leftouter[true](select[true](tablescan),groupby:static(select[(id = id)](tablescan)))"},
        {"SELECT (SELECT 1) FROM r", "inner[true](select[true](tablescan),map(select[true](inlinetable)))"},
        {"SELECT (SELECT max(k) FROM q HAVING max(k) > 1) FROM r", "leftouter[true](select[true](tablescan),select[(groupby? > 1)](select[true](groupby:static(tablescan))))"},
        {"SELECT (SELECT k FROM q) FROM r", "leftouter[true](select[true](tablescan),assertsingle(tablescan))"},
        {"SELECT (SELECT k FROM q WHERE q.id = r.id) FROM r", "leftsingle[true](select[true](tablescan),select[(id = id)](tablescan))"},
        // A correlation with a block further out is no reference to the input:
        // the static grouping yields one row for every row of x
        {"SELECT (SELECT (SELECT max(k) FROM q WHERE q.id = r.id) FROM x) FROM r", "leftsingle[true](select[true](tablescan),inner[true](select[true](tablescan),groupby:static(select[(id = id)](tablescan))))"},
        {"SELECT id FROM r WHERE id < (SELECT max(k) FROM q)", "select[(id < groupby?)](inner[true](tablescan,groupby:static(tablescan)))"},
    };
    for (auto& c : cases) EXPECT_EQ(plan(c.query), c.expected) << c.query;
}
//---------------------------------------------------------------------------
TEST_F(SubqueryTest, ScalarSubqueryNullability)
// The column becomes nullable unless the subquery yields exactly one row
{
    EXPECT_EQ(columns("SELECT (SELECT max(k) FROM q WHERE q.id = r.id) AS m FROM r"), "m:integer?");
    EXPECT_EQ(columns("SELECT (SELECT count(*) FROM q WHERE q.id = r.id) AS c FROM r"), "c:bigint");
    EXPECT_EQ(columns("SELECT (SELECT 1) AS one FROM r"), "one:integer");
    EXPECT_EQ(columns("SELECT (SELECT k FROM q) AS k FROM r"), "k:integer?");
    EXPECT_EQ(columns("SELECT (SELECT name FROM q) AS n FROM r"), "n:text?");
    EXPECT_EQ(columns("SELECT EXISTS (SELECT 1 FROM q) AS e FROM r"), "e:boolean");
}
//---------------------------------------------------------------------------
TEST_F(SubqueryTest, SubqueryErrors)
// Errors of the subquery come first, then those of its form
{
    const SubqueryCase cases[] = {
        {"SELECT (SELECT id, k FROM q) FROM r", "error 42601 scalar subqueries must return a single column"},
        {"SELECT (SELECT * FROM q) FROM r", "error 42601 scalar subqueries must return a single column"},
        {"SELECT ARRAY (SELECT k FROM q) FROM r", "error 0A000 ARRAY subqueries not implemented yet"},
        {"SELECT (SELECT ARRAY[k] FROM q)[1] FROM r", "error 0A000 indirections not implemented yet"},
        {"SELECT ARRAY (SELECT nosuch FROM q) FROM r", "error 42703 column nosuch does not exist"},
        {"SELECT (SELECT nosuch, k FROM q) FROM r", "error 42703 column nosuch does not exist"},
        {"SELECT id FROM r WHERE EXISTS (SELECT * FROM nosuch)", "error 42P01 relation \"nosuch\" does not exist"},
        // VALUES rows see no columns and allow no subqueries
        {"VALUES ((SELECT 1))", "error 42601 subqueries are not supported in the current context"},
        {"VALUES (EXISTS (SELECT nosuch))", "error 42601 subqueries are not supported in the current context"},
    };
    for (auto& c : cases) EXPECT_EQ(plan(c.query), c.expected) << c.query;
}
//---------------------------------------------------------------------------
TEST_F(SubqueryTest, SubqueriesInOtherClauses)
// ON conditions join into their right side, aggregate arguments below the grouping
{
    const SubqueryCase cases[] = {
        {"SELECT r.id FROM r JOIN x ON EXISTS (SELECT * FROM q WHERE q.k = x.id)", "inner[marker](tablescan,leftmark[true](tablescan,select[(k = id)](tablescan)))"},
        {"SELECT sum((SELECT max(k) FROM q)) FROM r", "groupby:static(inner[true](tablescan,groupby:static(tablescan)))"},
        {"SELECT count(*) FROM r HAVING EXISTS (SELECT * FROM q)", "select[marker](leftmark[true](select[true](groupby:static(tablescan)),tablescan))"},
    };
    for (auto& c : cases) EXPECT_EQ(plan(c.query), c.expected) << c.query;
}
//---------------------------------------------------------------------------
TEST_F(SubqueryTest, NoInputOperator)
// Without an operator tree to join to, the subquery is refused before it is analysed
{
    Scope scope(nullptr);
    OperatorPtr input;
    // The IN subquery is analysed first; only its join needs the input
    ParseNode* list = parseStatements(arena, "SELECT (SELECT nosuch), EXISTS (SELECT nosuch), UNIQUE (SELECT nosuch), 1 IN (SELECT 2)");
    const ParseNode* targets = list->listElement()->child(1);
    for (const ParseNode* cell = parseListBegin(targets); cell; parseListNext(cell)) {
        AnalyzedExpression out;
        std::string result = semanatest::outcome([&] {
            analysis->analyzeExpression(out, *parseListValue(cell)->child(2), scope, input, false);
            return std::string("ok");
        });
        EXPECT_EQ(result, "error 42601 subqueries are not supported in the current context");
        EXPECT_FALSE(input);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
