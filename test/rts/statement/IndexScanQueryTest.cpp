#include "rts/statement/QueryRunnerTestSupport.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "rts/statement/TextResultAcceptor.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace indexscanquerytest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::queryrunnertestsupport;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A key column of a test index: its name and order
struct KeyColumn {
    /// The column's name
    const char* name;
    /// Ascending?
    bool ascending = true;
    /// NULLs first?
    bool nullsFirst = false;
};
//---------------------------------------------------------------------------
/// The row count of a query whose count is not checked
constexpr size_t anyCount = ~size_t(0);
/// A query and whether the optimizer must take the index for it
struct IndexQuery {
    /// The query; "x" stands for the table
    const char* query;
    /// Must t's plan scan an index?
    bool indexed;
    /// The number of rows; anyCount for a count not checked
    size_t count;
};
//---------------------------------------------------------------------------
/// Two tables with the same rows: "t" with indexes, "u" without. A query on
/// t through an index must return what the same query returns on u.
/// a: 0..1999 (NOT NULL); b: a % 400, NULL every 13th row; c: 'v' || a % 300,
/// NULL every 11th row; d: 3a; e: a, NULL when a % 500 = 3; f: a few
/// outliers (1000 + a when a % 400 = 0, -1000 - a when a % 400 = 200),
/// else NULL every 7th row and a % 10 otherwise.
class IndexScanQueryTest : public RunnerTest {
    protected:
    void SetUp() override {
        RunnerTest::SetUp();
        for (const char* name : {"t", "u"}) {
            string table = name;
            runner.query("CREATE TABLE " + table + " (a bigint NOT NULL, b integer, c text, d bigint, e integer, f bigint)");
            string insert = "INSERT INTO " + table + " VALUES ";
            for (int64_t g = 0; g < 2000; ++g) {
                string b = (g % 13 == 5) ? "NULL" : to_string(g % 400);
                string c = (g % 11 == 4) ? "NULL" : "'v" + to_string(g % 300) + "'";
                string e = (g % 500 == 3) ? "NULL" : to_string(g);
                string f = (g % 400 == 0) ? to_string(1000 + g) : (g % 400 == 200) ? to_string(-1000 - g) : (g % 7 == 2) ? "NULL" : to_string(g % 10);
                insert += (g ? ", (" : "(") + to_string(g) + ", " + b + ", " + c + ", " + to_string(3 * g) + ", " + e + ", " + f + ")";
            }
            runner.query(insert);
            refreshStatistics(name);
        }
    }

    /// Runs f in a statement of the transaction, with the catalog entry of a table
    void withTable(const char* name, const function<void(Database& db, CatalogTable& table)>& f) {
        TransactionContextScope scope(&transaction);
        transaction.startStatement();
        {
            Database& db = *transaction.getDatabase();
            auto shared = db.readSchema();
            TableObjectId tableObject;
            ASSERT_EQ(shared.getCatalog()->lookupTableObject(name, 2, tableObject), 1);
            f(db, shared.getCatalog()->tables.at(tableObject.index()));
        }
        transaction.commitIfActive();
    }
    /// Computes the statistics of a table anew: the cached ones date from before its rows
    void refreshStatistics(const char* name) {
        withTable(name, [](Database& db, CatalogTable& table) {
            uint64_t now = 0;
            table.getStatistics(db, now, true);
        });
    }
    /// The catalog id of the index created last
    uint32_t lastIndexId = 0;

    /// Creates an index of t through SQL, which fills it from t's rows
    void createIndex(const char* name, vector<KeyColumn> keys) {
        string text = string("CREATE INDEX ") + name + " ON t (";
        for (auto& key : keys) {
            if (&key != &keys.front()) text += ", ";
            text += string(key.name) + (key.ascending ? " ASC" : " DESC") + (key.nullsFirst ? " NULLS FIRST" : " NULLS LAST");
        }
        runner.query(text + ")");
        withTable("t", [&](Database&, CatalogTable& table) { lastIndexId = table.indexes.back().id; });
    }

    /// The query with the table "x" replaced by the table of that name
    static string onTable(const string& query, const char* table) {
        string text = query;
        for (size_t found; (found = text.find(" x ")) != string::npos;) text.replace(found, 3, string(" ") + table + " ");
        return text;
    }
    /// The query's rows on t, checked against the same query on u; the query names the table "x"
    vector<Texts> compared(const string& query) {
        vector<Texts> indexed = rows(onTable(query, "t").c_str());
        EXPECT_EQ(indexed, rows(onTable(query, "u").c_str())) << query;
        return indexed;
    }
    /// The rows of a query on t whose table scan is changed before the plan is compiled
    vector<Texts> rowsWithScan(const char* query, const function<void(TableScan& scan)>& change) {
        AnalyzedStatement analyzed = runner.analyze(query);
        auto& statement = static_cast<QueryStatement&>(*analyzed.statement);
        Operator* op = statement.planRoot.get();
        while (op && op->getKind() != OperatorKind::TableScan) op = op->getInput(0);
        if (!op) return {{"no table scan"}};
        change(*static_cast<TableScan*>(op));
        TextResultAcceptor acceptor(CompilationMode::Interpreted);
        runner.execute(statement, acceptor);
        vector<Texts> texts;
        for (const TextRow& row : acceptor.takeRows()) {
            Texts cells;
            for (const TextCell& cell : row) cells.push_back(cell ? *cell : "NULL");
            texts.push_back(std::move(cells));
        }
        return texts;
    }
    /// The rows of a query on t whose table scan's index access path is
    /// changed before the plan is compiled
    vector<Texts> rowsWithIndexScan(const char* query, void (*change)(TableScan::IndexScan& indexScan)) {
        return rowsWithScan(query, [&](TableScan& scan) {
            if (scan.getIndexScan()) change(*scan.getIndexScan());
        });
    }
    /// The plan drawing of a query on t
    string explain(const string& query) {
        string text;
        for (auto& row : rows(("EXPLAIN " + query).c_str()))
            for (auto& cell : row) text += cell + "\n";
        return text;
    }
    /// Does the query on t scan an index?
    bool usesIndex(const string& query) { return explain(onTable(query, "t")).find("indexscan") != string::npos; }
    /// Runs each query on both tables: the same rows, as many as expected,
    /// and the index scanned where the case demands it
    template <size_t n>
    void check(const IndexQuery (&queries)[n]) {
        for (auto& q : queries) {
            SCOPED_TRACE(q.query);
            if (q.indexed) EXPECT_TRUE(usesIndex(q.query)) << explain(onTable(q.query, "t"));
            vector<Texts> result = compared(q.query);
            if (q.count != anyCount) EXPECT_EQ(result.size(), q.count);
        }
    }
};
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(IndexScanQueryTest, IntegerKeysOnlyFromTheIndexOrFetchedByTid) {
    createIndex("t_a", {{"a"}});
    // A row inserted after the index exists is found through it
    for (const char* table : {"t", "u"}) runner.query(string("INSERT INTO ") + table + " VALUES (5000, 1, 'new', 15000, 5000, NULL)");
    const IndexQuery queries[] = {
        // Index-only: a is the key, the tuple id comes with the entry
        {"SELECT a FROM x WHERE a = 17", true, 1},
        {"SELECT a, ctid FROM x WHERE a = 17", true, 1},
        // d and c are fetched by the tuple id
        {"SELECT a, d, c FROM x WHERE a = 1234", true, 1},
        {"SELECT a, d FROM x WHERE a = 5000", true, 1},
        {"SELECT a, d FROM x WHERE a = 5001", true, 0},
        // Restrictions that are not keys are checked on the fetched tuple
        {"SELECT a, d FROM x WHERE a = 18 AND d = 54", true, 1},
        {"SELECT a, d FROM x WHERE a = 18 AND d = 55", true, 0},
        {"SELECT a, b FROM x WHERE a = 19 AND b + 1 = 20", true, 1},
        {"SELECT a FROM x WHERE a >= 1995", false, 6},
        {"SELECT a, c FROM x WHERE a >= 1995 AND a <= 1997", false, 3},
    };
    check(queries);
}
//---------------------------------------------------------------------------
TEST_F(IndexScanQueryTest, PrefixAndRangeOverNullableColumns) {
    // b ascending with its NULLs last, then a: a range on a after b = ...
    // and a range on b alone run into the NULLs of b at the end
    createIndex("t_b_a", {{"b"}, {"a"}});
    const IndexQuery queries[] = {
        {"SELECT a, b FROM x WHERE b = 7", true, 5},
        {"SELECT a, b, d FROM x WHERE b = 7 AND a >= 1000", true, 2},
        {"SELECT a, b FROM x WHERE b = 7 AND a >= 1207", true, 2},
        {"SELECT a, b FROM x WHERE b = 7 AND a >= 1208", true, 1},
        {"SELECT a, b FROM x WHERE b = 399 AND a >= 0", true, 5},
        {"SELECT a, b FROM x WHERE b IS NULL", false, 154},
        {"SELECT a, b FROM x WHERE b >= 398", false, anyCount},
        {"SELECT a, b FROM x WHERE b >= 390 AND a <= 400", false, anyCount},
    };
    check(queries);
}
//---------------------------------------------------------------------------
TEST_F(IndexScanQueryTest, DescendingAndNullsFirstKeys) {
    createIndex("t_b_desc", {{"b", false, false}});
    createIndex("t_c_desc", {{"c", false, true}});
    const IndexQuery queries[] = {
        // b DESC NULLS LAST: a "<=" range runs from its bound over the NULLs
        {"SELECT a, b FROM x WHERE b <= 1", false, anyCount},
        {"SELECT a, b FROM x WHERE b <= 0", false, anyCount},
        {"SELECT a, b FROM x WHERE b >= 398", false, anyCount},
        {"SELECT a, b FROM x WHERE b = 3", true, anyCount},
        // c DESC NULLS FIRST: text keys
        {"SELECT a, c FROM x WHERE c = 'v42'", true, 6},
        {"SELECT c FROM x WHERE c = 'v42'", true, 6},
        {"SELECT a, c FROM x WHERE c <= 'v100'", false, anyCount},
        {"SELECT c FROM x WHERE c <= 'v1'", false, anyCount},
        {"SELECT a, c FROM x WHERE c = 'nothing'", true, 0},
    };
    check(queries);
}
//---------------------------------------------------------------------------
TEST_F(IndexScanQueryTest, RangesCheckTheNullsAfterTheirBound) {
    // Both indexes keep f's NULLs last, behind the rows of the ranges
    createIndex("t_f", {{"f"}});
    createIndex("t_f_desc", {{"f", false, false}, {"a"}});
    const IndexQuery queries[] = {
        {"SELECT a, f FROM x WHERE f >= 1000", true, 5},
        {"SELECT f FROM x WHERE f >= 2200", true, 2},
        {"SELECT a, f, d FROM x WHERE f >= 1000 AND d > 3000", true, 2},
        {"SELECT a, f FROM x WHERE f <= -1000", true, 5},
        {"SELECT a, f FROM x WHERE f <= -2400", true, 2},
        {"SELECT a, f, d FROM x WHERE f <= -1000 AND d < 3000", true, 2},
    };
    check(queries);
}
//---------------------------------------------------------------------------
TEST_F(IndexScanQueryTest, OffsetAndLimitOfTheIndexAccessPath) {
    // The rows with b = 7 in index order have a = 7, 407, 807, 1207, 1607
    createIndex("t_b_a", {{"b"}, {"a"}});
    const char* query = "SELECT a FROM t WHERE b = 7";
    EXPECT_EQ(rowsWithIndexScan(query, [](TableScan::IndexScan& scan) { scan.offset = 1, scan.limit = 2; }), (vector<Texts>{{"407"}, {"807"}}));
    EXPECT_EQ(rowsWithIndexScan(query, [](TableScan::IndexScan& scan) { scan.offset = 3; }), (vector<Texts>{{"1207"}, {"1607"}}));
    EXPECT_EQ(rowsWithIndexScan(query, [](TableScan::IndexScan& scan) { scan.limit = 1; }), (vector<Texts>{{"7"}}));
    EXPECT_EQ(rowsWithIndexScan(query, [](TableScan::IndexScan& scan) { scan.offset = 9; }), (vector<Texts>{}));
    // A fetch by tuple id keeps the index order too
    EXPECT_EQ(rowsWithIndexScan("SELECT d FROM t WHERE b = 7", [](TableScan::IndexScan& scan) { scan.offset = 1, scan.limit = 1; }), (vector<Texts>{{"1221"}}));
}
//---------------------------------------------------------------------------
TEST_F(IndexScanQueryTest, SortsLeaveTheOrderToAnIndexScanThatDeliversIt) {
    // The rows with b = 7 in index order have a = 7, 407, 807, 1207, 1607.
    // A sort goes where the index delivers its order after the fixed key
    // columns (the tuple id after the last key column), its limit and
    // offset going to the index scan when nothing is filtered after the index
    createIndex("t_b_a", {{"b"}, {"a"}});
    struct Case {
        const char* query;
        /// Must the plan on t keep its sort?
        bool sortStays;
    };
    const Case cases[] = {
        {"SELECT a FROM x WHERE b = 7 ORDER BY a", false},
        {"SELECT a, d FROM x WHERE b = 7 ORDER BY a LIMIT 2 OFFSET 1", false},
        {"SELECT a FROM x WHERE b = 7 ORDER BY a LIMIT 9 OFFSET 4", false},
        {"SELECT a FROM x WHERE b = 7 AND a = 807 ORDER BY ctid", false},
        {"SELECT a FROM x WHERE b = 7 AND a >= 500 ORDER BY a", false},
        // Descending, the first key although it is fixed, or the tuple id
        // after a key column left free: the order stays the sort's
        {"SELECT a FROM x WHERE b = 7 ORDER BY a DESC LIMIT 2", true},
        {"SELECT a, b FROM x WHERE b = 7 ORDER BY b, a", true},
        {"SELECT a FROM x WHERE b = 7 ORDER BY ctid", true},
        {"SELECT a FROM x WHERE b = 7 AND a >= 500 ORDER BY ctid", true},
        {"SELECT a, d FROM x WHERE b = 7 AND a >= 500 ORDER BY d", true},
        // A filter after the index: the limit stays the sort's
        {"SELECT a FROM x WHERE b = 7 AND d > 3000 ORDER BY a LIMIT 1", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.query);
        string plan = explain(onTable(c.query, "t"));
        EXPECT_EQ(plan.find("sort") != string::npos, c.sortStays) << plan;
        EXPECT_NE(plan.find("indexscan"), string::npos) << plan;
        EXPECT_FALSE(compared(c.query).empty());
    }
}
//---------------------------------------------------------------------------
TEST_F(IndexScanQueryTest, ForcedSortOfAnUpdateOrDeleteThroughAnIndexBecomesATemp) {
    // pt with a key a and an index on b, pu the same rows without either:
    // an UPDATE's or DELETE's sort on the tuple id materialises its rows,
    // which the index delivers in that order once every key column is fixed
    for (const char* table : {"pt", "pu"}) {
        bool indexed = string(table) == "pt";
        runner.query(string("CREATE TABLE ") + table + " (a bigint" + (indexed ? " PRIMARY KEY" : "") + ", b integer, d bigint) WITH (storage = paged)");
        runner.query(string("INSERT INTO ") + table + " SELECT a, b, d FROM t");
        if (indexed) runner.query("CREATE INDEX pt_b ON pt (b)");
    }
    struct Case {
        const char* statement;
        /// Must the plan on pt keep its sort instead of a temp?
        bool sortStays;
    };
    const Case cases[] = {
        {"UPDATE x SET d = d + 1 WHERE a = 409", false},
        {"UPDATE x SET d = d * 2 WHERE b = 7", false},
        {"UPDATE x SET d = 0 WHERE b = 9 AND a > 1000", false},
        {"UPDATE x SET d = 1 WHERE b >= 399", true},
        {"DELETE FROM x WHERE a = 1208", false},
        {"DELETE FROM x WHERE b = 11", false},
        {"UPDATE x SET b = b + 1 WHERE b = 12", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.statement);
        string text = c.statement;
        string plan = explain(text.replace(text.find(" x "), 3, " pt "));
        EXPECT_EQ(plan.find("sort") != string::npos, c.sortStays) << plan;
        EXPECT_EQ(plan.find("temp") != string::npos, !c.sortStays) << plan;
        for (const char* table : {"pt", "pu"}) {
            string statement = c.statement;
            runner.query(statement.replace(statement.find(" x "), 3, string(" ") + table + " "));
        }
        EXPECT_EQ(rows("SELECT a, b, d FROM pt ORDER BY a"), rows("SELECT a, b, d FROM pu ORDER BY a"));
    }
}
//---------------------------------------------------------------------------
TEST_F(IndexScanQueryTest, ANullKeyValueFindsNullKeysOnlyThroughIs) {
    // The 4 rows with e NULL are entries of the index; a NULL compared by
    // "=" must not find them (a NULL parameter, for instance)
    createIndex("t_e", {{"e"}});
    uint32_t indexId = lastIndexId;
    const CatalogIndex* index = &database.getCatalog()->indexes.at(indexId);
    for (auto [mode, count] : {pair{RestrictionMode::Equal, size_t(0)}, pair{RestrictionMode::Is, size_t(4)}}) {
        vector<Texts> result = rowsWithScan("SELECT a, e FROM t", [&](TableScan& scan) {
            uint32_t position = static_cast<uint32_t>(scan.getRestrictions().size());
            scan.appendRestriction(4, mode, makeNullConstant(nullable(SqlTypeId::Integer)), nullptr);
            scan.getIndexScan() = TableScan::IndexScan{index, indexId, {position}, nullopt, false, 0, 0};
        });
        EXPECT_EQ(result.size(), count) << restrictionModeName(static_cast<uint32_t>(mode));
    }
}
//---------------------------------------------------------------------------
TEST_F(IndexScanQueryTest, RangeRestrictionsOfEveryModeReturnOnlyRowsWithinThem) {
    // The scan of t gets one range restriction and an index access path over
    // it by hand; the search runs from the restriction's value to the end of
    // the index order, so an upper bound, an exclusive start or a bound from
    // the wrong side must be checked per row. u answers the same predicate
    // by a full scan.
    createIndex("t_a", {{"a"}});
    uint32_t aIndex = lastIndexId;
    createIndex("t_b_desc", {{"b", false, true}});
    uint32_t bIndex = lastIndexId;
    createIndex("t_c", {{"c"}});
    uint32_t cIndex = lastIndexId;
    createIndex("t_b_e", {{"b"}, {"e"}});
    uint32_t beIndex = lastIndexId;
    auto bigint = [](int64_t v) -> unique_ptr<Expression> { return make_unique<ConstExpression>(Value::makeInt64(typeword::make(SqlTypeId::BigInt), v)); };
    auto integer = [](int32_t v) -> unique_ptr<Expression> { return make_unique<ConstExpression>(Value::makeInt32(typeword::make(SqlTypeId::Integer), v)); };
    auto text = [](const char* v) -> unique_ptr<Expression> { return make_unique<ConstExpression>(Value::makeText(typeword::make(SqlTypeId::Text), v)); };
    using Make = function<unique_ptr<Expression>()>;
    struct Case {
        const char* columns;
        uint32_t indexId;
        uint32_t attribute;
        RestrictionMode mode;
        Make value, upper;
        const char* predicate;
    };
    const Case cases[] = {
        {"a", aIndex, 0, RestrictionMode::ClosedRange, [&] { return bigint(10); }, [&] { return bigint(12); }, "a BETWEEN 10 AND 12"},
        {"a, d", aIndex, 0, RestrictionMode::ClosedOpenRange, [&] { return bigint(10); }, [&] { return bigint(12); }, "a >= 10 AND a < 12"},
        {"a", aIndex, 0, RestrictionMode::OpenRange, [&] { return bigint(10); }, [&] { return bigint(13); }, "a > 10 AND a < 13"},
        {"a", aIndex, 0, RestrictionMode::Greater, [&] { return bigint(1995); }, nullptr, "a > 1995"},
        {"a, d", aIndex, 0, RestrictionMode::Less, [&] { return bigint(3); }, nullptr, "a < 3"},
        {"a", aIndex, 0, RestrictionMode::LessOrEqual, [&] { return bigint(3); }, nullptr, "a <= 3"},
        {"a", aIndex, 0, RestrictionMode::GreaterOrEqual, [&] { return bigint(1997); }, nullptr, "a >= 1997"},
        // b DESC NULLS FIRST: the search runs from the bound to smaller values
        {"a, b", bIndex, 1, RestrictionMode::Less, [&] { return integer(2); }, nullptr, "b < 2"},
        {"a, b", bIndex, 1, RestrictionMode::LessOrEqual, [&] { return integer(1); }, nullptr, "b <= 1"},
        {"b", bIndex, 1, RestrictionMode::ClosedRange, [&] { return integer(397); }, [&] { return integer(398); }, "b BETWEEN 397 AND 398"},
        {"a, b", bIndex, 1, RestrictionMode::GreaterOrEqual, [&] { return integer(398); }, nullptr, "b >= 398"},
        // c text with NULLs last
        {"a, c", cIndex, 2, RestrictionMode::ClosedRange, [&] { return text("v10"); }, [&] { return text("v11"); }, "c BETWEEN 'v10' AND 'v11'"},
        {"c", cIndex, 2, RestrictionMode::OpenClosedRange, [&] { return text("v98"); }, [&] { return text("v99"); }, "c > 'v98' AND c <= 'v99'"},
        {"a, c", cIndex, 2, RestrictionMode::Less, [&] { return text("v1"); }, nullptr, "c < 'v1'"},
        {"a, c", cIndex, 2, RestrictionMode::GreaterOrEqual, [&] { return text("v97"); }, nullptr, "c >= 'v97'"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.predicate);
        string query = string("SELECT ") + c.columns + " FROM t";
        vector<Texts> indexed = rowsWithScan(query.c_str(), [&](TableScan& scan) {
            uint32_t position = static_cast<uint32_t>(scan.getRestrictions().size());
            scan.appendRestriction(c.attribute, c.mode, c.value(), c.upper ? c.upper() : nullptr);
            scan.getIndexScan() = TableScan::IndexScan{&database.getCatalog()->indexes.at(c.indexId), c.indexId, {}, position, false, 0, 0};
        });
        vector<Texts> expected = rows((string("SELECT ") + c.columns + " FROM u WHERE " + c.predicate).c_str());
        sort(indexed.begin(), indexed.end());
        sort(expected.begin(), expected.end());
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(indexed, expected);
    }
    // After a prefix: b = 7 fixes the first key column, e follows
    vector<Texts> indexed = rowsWithScan("SELECT a, e FROM t", [&](TableScan& scan) {
        uint32_t position = static_cast<uint32_t>(scan.getRestrictions().size());
        scan.appendRestriction(1, RestrictionMode::Equal, integer(7), nullptr);
        scan.appendRestriction(4, RestrictionMode::ClosedRange, integer(400), integer(900), {});
        scan.getIndexScan() = TableScan::IndexScan{&database.getCatalog()->indexes.at(beIndex), beIndex, {position}, position + 1, false, 0, 0};
    });
    sort(indexed.begin(), indexed.end());
    EXPECT_EQ(indexed, (vector<Texts>{{"407", "407"}, {"807", "807"}}));
    // Without a key the search cannot honour a limit in index order
    EXPECT_THROW(rowsWithScan("SELECT a FROM t", [&](TableScan& scan) {
        uint32_t position = static_cast<uint32_t>(scan.getRestrictions().size());
        scan.appendRestriction(0, RestrictionMode::Less, bigint(3), nullptr);
        scan.getIndexScan() = TableScan::IndexScan{&database.getCatalog()->indexes.at(aIndex), aIndex, {}, position, false, 1, 0};
    }),
                 RuntimeException);
}
//---------------------------------------------------------------------------
TEST_F(IndexScanQueryTest, NullKeysFoundByIsOnly) {
    // e is NULL in 4 rows; its index keeps the NULLs last, c's first
    createIndex("t_e", {{"e"}});
    createIndex("t_c_e", {{"c", true, true}, {"e"}});
    const IndexQuery queries[] = {
        {"SELECT a, e FROM x WHERE e IS NULL", true, 4},
        {"SELECT e FROM x WHERE e IS NULL", true, 4},
        {"SELECT a, e FROM x WHERE e IS NOT DISTINCT FROM 1004", true, 1},
        {"SELECT a, e FROM x WHERE e >= 1990", false, 10},
        {"SELECT a, c, e FROM x WHERE c = 'v3' AND e IS NULL", true, 2},
        {"SELECT a, c, e FROM x WHERE c IS NULL AND e >= 1990", true, 1},
        {"SELECT a, c, e FROM x WHERE c = 'v3' AND e >= 1000", true, 1},
    };
    check(queries);
}
//---------------------------------------------------------------------------
TEST_F(IndexScanQueryTest, IndexChosenRightAfterTheTableIsFilled) {
    runner.query("CREATE TABLE late (a bigint NOT NULL, d bigint)");
    runner.query("CREATE INDEX late_a ON late (a)");
    const string query = "SELECT a, d FROM late WHERE a = 17";
    // Planned while empty: the cached sample knows no rows
    EXPECT_EQ(rows(query.c_str()).size(), 0u);
    EXPECT_EQ(explain(query).find("indexscan"), string::npos) << explain(query);
    string insert = "INSERT INTO late VALUES ";
    for (int64_t g = 0; g < 2000; ++g) insert += (g ? ", (" : "(") + to_string(g) + ", " + to_string(3 * g) + ")";
    runner.query(insert);
    // The sample is young, but the table has grown far beyond it
    EXPECT_NE(explain(query).find("indexscan"), string::npos) << explain(query);
    EXPECT_EQ(rows(query.c_str()), (vector<Texts>{{"17", "51"}}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
