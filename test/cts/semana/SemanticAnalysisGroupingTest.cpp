/*
 * Checks how GROUP BY clauses become GroupBy operators: which keys and grouping sets result, which
 * columns may still be read above them, and how the plan is stacked. Queries are analysed through
 * the fixture, and the tests either compare rendered columns, shapes and errors or search the plan
 * for its GroupBy and inspect keys, masks and IUs directly. A grouping set is a bit mask over the
 * keys, so the number of keys and the number of sets both have limits, which the first test probes
 * from both sides.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "rts/execution/Statement.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <utility>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysisgroupingtest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::SemanaQueryTest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The first GroupBy in a plan, depth first, or null
GroupBy* findGroupBy(Operator* op) {
    // A null op leaves here too, and the cast keeps it null. The kind is tested before the cast
    // because static_cast itself checks nothing.
    if (!op || op->getKind() == OperatorKind::GroupBy) return static_cast<GroupBy*>(op);
    // getInput returns null past the last input, which ends the loop. The operator itself is
    // tested before its inputs, so with DISTINCT over a grouped block, groupby(groupby(...)), the
    // outer one is found.
    for (unsigned i = 0; Operator* input = op->getInput(i); ++i)
        if (GroupBy* found = findGroupBy(input)) return found;
    return nullptr;
}
//---------------------------------------------------------------------------
/// Grouped queries over r(id, name, n nullable), q and x
class GroupingTest : public SemanaQueryTest {
    protected:
    /// The query's GroupBy as "keys=K sets=m1,m2,..." ("sets=-" without
    /// grouping sets), or the error
    std::string groupingOf(const std::string& text) {
        // The lambda lets an error raised during the analysis come back as a string like any other
        // result, so the limit cases fit in the same table.
        return semanatest::outcome([&] {
            // query owns the plan that groupBy points into, so it has to live until the string is
            // built.
            auto query = analyzeQuery(text.c_str());
            auto* groupBy = findGroupBy(query->planRoot.get());
            if (!groupBy) return std::string("no groupby");
            std::string sets;
            // Bit i of a mask stands for key i. ROLLUP(id, name) has the sets (), (id) and (id,
            // name), hence 0, 1 and 3.
            for (uint64_t mask : groupBy->groupingSets) sets += (sets.empty() ? "" : ",") + std::to_string(mask);
            // The grouping IU, not an empty list, decides between sets and "-": GROUP BY () has no
            // key but one set and prints "keys=0 sets=0", while a plain GROUP BY id prints
            // "sets=-".
            return "keys=" + std::to_string(groupBy->keys.size()) + " sets=" + (groupBy->groupingIU ? sets : "-");
        });
    }
    /// A list of count expressions "id + 0, id + 1, ..."
    static std::string expressions(uint32_t count) {
        // expressions(3) gives "id + 0, id + 1, id + 2". The constants differ so that no two
        // expressions are equal and merge into one key; the key count then equals count.
        std::string text;
        for (uint32_t i = 0; i < count; ++i) text += (i ? ", id + " : "id + ") + std::to_string(i);
        return text;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(GroupingTest, KeysAndGroupingSets)
// Keys are shared by equal expressions; sets combine as products,
// concatenations inside GROUPING SETS, sorted at the top; a set listed
// twice stays twice
{
    // For id, ROLLUP(name, n) the key bits are 1, 2 and 4, and {1} combined with {0, 2, 6} gives
    // 1, 3, 7. ROLLUP(id, name, id) reuses the bit of id, so its last two prefixes are both 3.
    // CUBE of 10 expressions has 1024 sets and passes; adding () inside GROUPING SETS makes 1025
    // and fails, as do the 2048 of CUBE(10), CUBE(name). A single set of 65 columns fails on the
    // column limit, yet 65 plain keys pass because they need no mask.
    const std::pair<std::string, const char*> cases[] = {
        {"SELECT id FROM r GROUP BY id", "keys=1 sets=-"},
        {"SELECT id FROM r GROUP BY id, id, r.id, (id)", "keys=1 sets=-"},
        {"SELECT 1 FROM r GROUP BY id, name", "keys=2 sets=-"},
        {"SELECT 1 FROM r GROUP BY (id, name)", "keys=2 sets=-"},
        {"SELECT 1 FROM r GROUP BY ROLLUP(id, name)", "keys=2 sets=0,1,3"},
        {"SELECT 1 FROM r GROUP BY CUBE(id, name)", "keys=2 sets=0,1,2,3"},
        {"SELECT 1 FROM r GROUP BY id, ROLLUP(name, n)", "keys=3 sets=1,3,7"},
        {"SELECT 1 FROM r GROUP BY GROUPING SETS ((id), (id))", "keys=1 sets=1,1"},
        {"SELECT 1 FROM r GROUP BY ROLLUP(id, name, id)", "keys=2 sets=0,1,3,3"},
        {"SELECT 1 FROM r GROUP BY CUBE(id, id)", "keys=1 sets=0,1,1,1"},
        {"SELECT 1 FROM r GROUP BY GROUPING SETS ((id, name), n)", "keys=3 sets=3,4"},
        {"SELECT 1 FROM r GROUP BY GROUPING SETS (id, ()), CUBE(name)", "keys=2 sets=0,1,2,3"},
        {"SELECT 1 FROM r GROUP BY ()", "keys=0 sets=0"},
        {"SELECT 1 FROM r GROUP BY CUBE(" + expressions(10) + ")", "keys=10 sets=*"},
        {"SELECT 1 FROM r GROUP BY ROLLUP(" + expressions(64) + ")", "keys=64 sets=*"},
        {"SELECT 1 FROM r GROUP BY CUBE(" + expressions(11) + ")", "error 54000 too many grouping sets"},
        {"SELECT 1 FROM r GROUP BY ROLLUP(" + expressions(65) + ")", "error 54000 too many grouping sets"},
        {"SELECT 1 FROM r GROUP BY CUBE(" + expressions(10) + "), CUBE(name)", "error 54000 too many grouping sets"},
        {"SELECT 1 FROM r GROUP BY GROUPING SETS (CUBE(" + expressions(10) + "), ())", "error 54000 too many grouping sets"},
        {"SELECT 1 FROM r GROUP BY GROUPING SETS ((" + expressions(65) + "))", "error 54000 too many grouping columns in grouping sets"},
        {"SELECT 1 FROM r GROUP BY " + expressions(65), "keys=65 sets=-"},
    };
    for (auto& [query, expected] : cases) {
        std::string result = groupingOf(query);
        // Long set lists are checked by their count
        if (std::string(expected).ends_with("sets=*")) {
            // The 5 skips "sets=", leaving the bare list. It has one comma fewer than sets, so
            // 1023 commas mean 1024 sets.
            auto sets = result.substr(result.find("sets=") + 5);
            uint64_t count = std::count(sets.begin(), sets.end(), ',') + 1;
            // The two starred cases differ in their key count: 10 keys under CUBE give 2 to the
            // power of 10 sets, 64 under ROLLUP give 64 prefixes plus the empty set.
            EXPECT_EQ(count, std::string(expected).starts_with("keys=10") ? 1024u : 65u) << query;
            // Only the list is replaced by the star, so the comparison below still checks the
            // number of keys.
            result = result.substr(0, result.find("sets=") + 5) + "*";
        }
        EXPECT_EQ(result, expected) << query;
    }
}
//---------------------------------------------------------------------------
TEST_F(GroupingTest, PositionsAndNames)
// Positions count select-list items; bare names are input columns first,
// output names second
{
    // In id AS name the bare name finds the input column name first, so the query groups by that
    // and id is left ungrouped. A star is not a countable item, so position 1 after SELECT * is
    // out of range. Only a bare unknown name is reported as missing from the select list;
    // r.nothing is looked up as a column only. Grouping by name with a collation makes a key that
    // differs from name itself.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT name, count(*) FROM r GROUP BY 1", "name:text,count:bigint"},
        {"SELECT id + 1 AS y FROM r GROUP BY y", "y:integer"},
        {"SELECT id + 1 AS y FROM r GROUP BY 1", "y:integer"},
        {"SELECT id AS name FROM r GROUP BY name", "error 42803 column \"id\" must appear in the GROUP BY clause or be used in an aggregate function"},
        {"SELECT id FROM r GROUP BY 0", "error 42P10 GROUP BY position 0 is not in select list"},
        {"SELECT id, name FROM r GROUP BY 3", "error 42P10 GROUP BY position 3 is not in select list"},
        {"SELECT * FROM r GROUP BY 1", "error 42P10 GROUP BY position 1 is not in select list"},
        {"SELECT id FROM r GROUP BY nothing", "error 42P10 GROUP BY column nothing is not in select list"},
        {"SELECT id FROM r GROUP BY r.nothing", "error 42703 column r.nothing does not exist"},
        {"SELECT 1 FROM r GROUP BY count(*)", "error 42803 aggregate functions are not allowed here"},
        {"SELECT name FROM r GROUP BY name COLLATE \"de_DE\"", "error 42803 column \"name\" must appear in the GROUP BY clause or be used in an aggregate function"},
    };
    for (auto& [query, expected] : cases) EXPECT_EQ(columns(query), expected) << query;
    // An output name and a position give the same plan as the expression itself
    std::string expression = planJson("SELECT id + 1 AS y FROM r GROUP BY id + 1");
    // The column list would read y:integer for any of the three spellings; comparing the whole
    // plan text also shows that the key and the output expression agree.
    EXPECT_EQ(planJson("SELECT id + 1 AS y FROM r GROUP BY y"), expression);
    EXPECT_EQ(planJson("SELECT id + 1 AS y FROM r GROUP BY 1"), expression);
}
//---------------------------------------------------------------------------
TEST_F(GroupingTest, GroupedReferences)
// Everything after GROUP BY reads keys and aggregates; other columns fail
{
    // The order of the select list decides the message. In count(*), id the aggregate comes first
    // and makes id an ungrouped column, while in id, count(*) the plain id comes first and the
    // aggregate is refused. A key that is an expression covers only that expression: id + 1 may be
    // selected under GROUP BY id + 1, id alone may not. Window functions run over the grouped
    // rows, so their ORDER BY follows the same rule.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT r.id, name, count(n) FROM r GROUP BY id, r.name HAVING sum(n) > 1 ORDER BY name", "id:integer,name:text,count:bigint"},
        {"SELECT id + 1, sum(n) FROM r GROUP BY id + 1", "?column?:integer,sum:integer?"},
        {"SELECT row_number() OVER (ORDER BY id) FROM r GROUP BY id", "row_number:bigint"},
        {"SELECT id + 1 FROM r GROUP BY id", "?column?:integer"},
        {"SELECT id FROM r GROUP BY id + 1", "error 42803 column \"id\" must appear in the GROUP BY clause or be used in an aggregate function"},
        {"SELECT r.name FROM r GROUP BY id", "error 42803 column \"r.name\" must appear in the GROUP BY clause or be used in an aggregate function"},
        {"SELECT id FROM r GROUP BY id HAVING n > 1", "error 42803 column \"n\" must appear in the GROUP BY clause or be used in an aggregate function"},
        {"SELECT sum(id) OVER (ORDER BY n) FROM r GROUP BY id", "error 42803 column \"n\" must appear in the GROUP BY clause or be used in an aggregate function"},
        {"SELECT count(*), id FROM r", "error 42803 column \"id\" must appear in the GROUP BY clause or be used in an aggregate function"},
        {"SELECT id, count(*) FROM r", "error 42803 aggregate functions are not allowed here"},
        {"SELECT id FROM r WHERE count(*) > 1", "error 42803 aggregate functions are not allowed in WHERE"},
        {"SELECT count(*) FROM r, (SELECT id FROM q) AS s GROUP BY s.id", "count:bigint"},
        // A grouped subquery on the null-supplying side yields nullable columns
        {"SELECT s.id, s.c FROM r LEFT JOIN (SELECT id, count(*) AS c FROM q GROUP BY id) AS s ON true", "id:integer?,c:bigint?"},
    };
    for (auto& [query, expected] : cases) EXPECT_EQ(columns(query), expected) << query;

    // Grouped columns read the key, not the input column
    auto query = analyzeQuery("SELECT id, r.id FROM r GROUP BY r.id");
    auto* groupBy = findGroupBy(query->planRoot.get());
    // The ASSERTs end the test before a null GroupBy is read or a missing output column is
    // indexed.
    ASSERT_TRUE(groupBy);
    ASSERT_EQ(query->output.size(), 2u);
    // Comparing IU pointers proves that id and r.id both resolve to the one key; the IU of the
    // scan would have the same type and go unnoticed in a column list.
    EXPECT_EQ(query->output[0].expression->getIU(), groupBy->keys[0].iu.get());
    EXPECT_EQ(query->output[1].expression->getIU(), groupBy->keys[0].iu.get());
    // Outputs that merely read a key need no map above the GroupBy.
    EXPECT_EQ(semanatest::describePlan(query->planRoot.get()), "groupby(tablescan)");
}
//---------------------------------------------------------------------------
TEST_F(GroupingTest, GroupingSetsAndGrouping)
// Keys under grouping sets are nullable; GROUPING reads the grouping IU,
// or is 0 without grouping sets
{
    // id is not null in r but becomes integer? under ROLLUP, since a row of a set without id
    // carries NULL there. The plain GROUP BY id, name keeps both not null. GROUPING accepts keys
    // only: name is a column of r but no key of CUBE(id), and without GROUP BY there is no key at
    // all.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT id, name, count(*) FROM r GROUP BY ROLLUP(id, name)", "id:integer?,name:text?,count:bigint"},
        {"SELECT id, name FROM r GROUP BY id, name", "id:integer,name:text"},
        {"SELECT GROUPING(id, name) AS g FROM r GROUP BY CUBE(id, name)", "g:integer"},
        {"SELECT GROUPING(id) AS g FROM r GROUP BY id", "g:integer"},
        {"SELECT GROUPING(name) FROM r GROUP BY CUBE(id)", "error 42803 arguments to GROUPING must be grouping expressions of the associated query level"},
        {"SELECT GROUPING(id) FROM r", "error 42803 arguments to GROUPING must be grouping expressions of the associated query level"},
        {"SELECT count(DISTINCT n) FROM r GROUP BY ROLLUP(id)", "count:bigint"},
    };
    for (auto& [query, expected] : cases) EXPECT_EQ(columns(query), expected) << query;

    // name is listed before id, the reverse of the table, so the test can tell clause order from
    // table order.
    auto query = analyzeQuery("SELECT 1 FROM r GROUP BY ROLLUP(name, id)");
    auto* groupBy = findGroupBy(query->planRoot.get());
    ASSERT_TRUE(groupBy);
    ASSERT_EQ(groupBy->keys.size(), 2u);
    // Each key holds its own mask bit, 1 for name and 2 for id, matching the masks in
    // groupingSets.
    EXPECT_EQ(groupBy->keys[0].grouping, 1u);
    EXPECT_EQ(groupBy->keys[1].grouping, 2u);
    ASSERT_TRUE(groupBy->groupingIU);
    // A BigInt has 64 bits, as many as a mask of the largest accepted set list with 64 keys.
    EXPECT_EQ(groupBy->groupingIU->type, typeword::make(SqlTypeId::BigInt));
    std::string json = planJson("SELECT id FROM r GROUP BY ROLLUP(id)");
    // The empty set 0 and the set 1 of id alone, in ascending order although ROLLUP names the
    // longest prefix first.
    EXPECT_NE(json.find(R"("groupingsets":[0, 1])"), std::string::npos) << json;
}
//---------------------------------------------------------------------------
TEST_F(GroupingTest, PlanShapes)
// The GroupBy takes the block's input; HAVING and the select list stack over it
{
    // WHERE filters below the GroupBy and HAVING above it. id + 1 is the key itself and is only
    // read, while id * 2 has to be computed from the key and adds a map. DISTINCT is a second
    // GroupBy over the first. WHERE false replaces the scan with an inline table, but the grouping
    // stays.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT id FROM r GROUP BY id", "groupby(tablescan)"},
        {"SELECT id FROM r WHERE n > 1 GROUP BY id", "groupby(select(tablescan))"},
        {"SELECT id, count(*) FROM r GROUP BY id HAVING count(*) > 1", "select(groupby(tablescan))"},
        {"SELECT id + 1 FROM r GROUP BY id + 1", "groupby(tablescan)"},
        {"SELECT id * 2 FROM r GROUP BY id", "map(groupby(tablescan))"},
        {"SELECT DISTINCT id FROM r GROUP BY id, name", "groupby(groupby(tablescan))"},
        {"SELECT id FROM r WHERE false GROUP BY id", "groupby(inlinetable)"},
    };
    for (auto& [query, expected] : cases) EXPECT_EQ(shape(query), expected) << query;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
