#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/semana/Scope.hpp"
#include "cts/semana/SubqueryTestSupport.hpp"
#include "cts/semana/TpchTestSupport.hpp"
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
/// The TPC-H fixture of the subquery tests
class TpchSubqueryTest : public semanatest::SemanaTpchTest {};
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
TEST_F(TpchSubqueryTest, CorrelatedSubqueriesAreUnnested)
// The subquery forms of TPC-H queries 2, 4, 17, 20, 21 and 22, without their
// grouping and ordering: the optimizer leaves no operator reading an IU
// from outside its subtree
{
    const char* queries[] = {
        // 2: a scalar subquery with an aggregate, correlated
        "select s_acctbal, s_name, n_name, p_partkey, p_mfgr, s_address, s_phone, s_comment from part, supplier, partsupp, nation, region where p_partkey = ps_partkey and s_suppkey = ps_suppkey and p_size = 15 and p_type like '%BRASS' and s_nationkey = n_nationkey and n_regionkey = r_regionkey and r_name = 'EUROPE' and ps_supplycost = (select min(ps_supplycost) from partsupp, supplier, nation, region where p_partkey = ps_partkey and s_suppkey = ps_suppkey and s_nationkey = n_nationkey and n_regionkey = r_regionkey and r_name = 'EUROPE')",
        // 4: a correlated EXISTS
        "select o_orderpriority from orders where o_orderdate >= date '1993-07-01' and o_orderdate < date '1993-07-01' + interval '3' month and exists (select * from lineitem where l_orderkey = o_orderkey and l_commitdate < l_receiptdate)",
        // 17: a correlated scalar subquery with an aggregate in a comparison
        "select sum(l_extendedprice) / 7.0 as avg_yearly from lineitem, part where p_partkey = l_partkey and p_brand = 'Brand#23' and p_container = 'MED BOX' and l_quantity < (select 0.2 * avg(l_quantity) from lineitem where l_partkey = p_partkey)",
        // 20: nested IN subqueries with a correlated scalar subquery inside
        "select s_name, s_address from supplier, nation where s_suppkey in (select ps_suppkey from partsupp where ps_partkey in (select p_partkey from part where p_name like 'forest%') and ps_availqty > (select 0.5 * sum(l_quantity) from lineitem where l_partkey = ps_partkey and l_suppkey = ps_suppkey and l_shipdate >= date '1994-01-01' and l_shipdate < date '1994-01-01' + interval '1' year)) and s_nationkey = n_nationkey and n_name = 'CANADA'",
        // 21: correlated EXISTS and NOT EXISTS with an inequality
        "select s_name from supplier, lineitem l1, orders, nation where s_suppkey = l1.l_suppkey and o_orderkey = l1.l_orderkey and o_orderstatus = 'F' and l1.l_receiptdate > l1.l_commitdate and exists (select * from lineitem l2 where l2.l_orderkey = l1.l_orderkey and l2.l_suppkey <> l1.l_suppkey) and not exists (select * from lineitem l3 where l3.l_orderkey = l1.l_orderkey and l3.l_suppkey <> l1.l_suppkey and l3.l_receiptdate > l3.l_commitdate) and s_nationkey = n_nationkey and n_name = 'SAUDI ARABIA'",
        // 22: an uncorrelated scalar subquery and a correlated NOT EXISTS in a derived table
        "select cntrycode, c_acctbal from (select substring(c_phone from 1 for 2) as cntrycode, c_acctbal from customer where substring(c_phone from 1 for 2) in ('13', '31', '23', '29', '30', '18', '17') and c_acctbal > (select avg(c_acctbal) from customer where c_acctbal > 0.00 and substring(c_phone from 1 for 2) in ('13', '31', '23', '29', '30', '18', '17')) and not exists (select * from orders where o_custkey = c_custkey)) as custsale",
        // Correlated IN and NOT IN
        "select o_orderkey from orders where o_custkey in (select c_custkey from customer where c_nationkey = o_shippriority)",
        "select o_orderkey from orders where o_custkey not in (select c_custkey from customer where c_nationkey = o_shippriority)",
        // Further forms: scalar subqueries in the select list (left outer and
        // leftsingle joins), ALL, UNIQUE, ANY over one aggregate row, nesting
        "select o_orderkey, (select max(c_acctbal) from customer where c_custkey = o_custkey) from orders",
        "select o_orderkey, (select c_acctbal from customer where c_custkey = o_custkey) from orders",
        "select o_orderkey from orders where o_totalprice > all (select c_acctbal from customer where c_custkey = o_custkey)",
        "select o_orderkey from orders where unique (select c_nationkey from customer where c_custkey = o_custkey)",
        "select o_orderkey from orders where o_custkey = any (select count(*) from customer where c_nationkey = o_shippriority)",
        "select o_orderkey from orders where exists (select * from customer where c_custkey = o_custkey and exists (select * from nation where n_nationkey = c_nationkey and n_regionkey = o_shippriority))",
        // An ON condition joins into the join's right side and may read its left side
        "select o_orderkey from orders join customer on c_custkey = o_custkey and c_acctbal > (select avg(l_quantity) from lineitem where l_orderkey = o_orderkey)",
        // A mark join under a disjunction; a correlation two blocks out
        "select o_orderkey from orders where o_shippriority = 1 or exists (select * from lineitem where l_orderkey = o_orderkey)",
        "select o_orderkey from orders where o_totalprice = (select max(o2.o_totalprice) from orders o2 where o2.o_custkey = orders.o_custkey and o2.o_orderdate > (select min(l_shipdate) from lineitem where l_orderkey = orders.o_orderkey))",
    };
    for (const char* query : queries) {
        // Before the optimizer the subquery reads the columns of the outer block
        options.enabled = false;
        std::string before = dependentRead(query);
        EXPECT_TRUE(before != "none" && before.substr(0, 6) != "error ") << before << ": " << query;
        options.enabled = true;
        EXPECT_EQ(dependentRead(query), "none") << query;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
