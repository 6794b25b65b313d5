#include "rts/statement/QueryRunner.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/SchemaAccess.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Session.hpp"
#include "rts/statement/Statement.hpp"
#include "rts/transaction/Transaction.hpp"
#include "test/rts/database/CatalogTestSupport.hpp"
#include "test/rts/statement/StatementTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace queryrunnertest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A row written as texts, "NULL" standing for NULL
using Texts = std::vector<std::string>;
//---------------------------------------------------------------------------
/// The rows of a result as texts, "NULL" for NULL, sorted
std::vector<Texts> textsOf(const QueryResult& result) {
    std::vector<Texts> rows;
    for (const TextRow& row : result.sortedRows()) {
        Texts texts;
        for (const TextCell& cell : row) texts.push_back(cell ? *cell : "NULL");
        rows.push_back(std::move(texts));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}
//---------------------------------------------------------------------------
/// An in-memory database, a session and its transaction, and a runner on
/// the VM; tables are created through the catalog in "public"
class QueryRunnerTest : public ::testing::Test {
    protected:
    /// The database
    Database database{nullptr};
    /// The session
    Session session;
    /// The session's transaction
    Transaction transaction{&database, &session};
    /// The runner
    QueryRunner runner{transaction};

    void SetUp() override {
        database.createInMemory();
        // As clients see intervals by default
        session.settings.intervalStyle = IntervalStyle::Postgres;
        runner.compilationMode = CompilationMode::Interpreted;
        runner.parallelism = 1;
    }
    void TearDown() override {
        TransactionContextScope scope(&transaction);
        transaction.commitIfActive();
        shutdownScheduler();
    }

    /// Creates a table with its mapped storage
    void createTable(const char* name, std::vector<TableColumn> columns) { statementtest::createMappedTable(transaction, name, std::move(columns)); }
    /// The sorted rows of a query
    std::vector<Texts> rows(const char* text) { return textsOf(runner.query(text)); }
    /// The single value of a query
    std::string value(const char* text) {
        auto result = rows(text);
        if (result.size() != 1 || result[0].size() != 1) return "not one value";
        return result[0][0];
    }
    /// The SQLSTATE a statement raises, or "ok"
    std::string error(const char* text) {
        try {
            runner.query(text);
        } catch (const RuntimeException& e) {
            return e.sqlState();
        }
        return "ok";
    }
};
//---------------------------------------------------------------------------
/// A nullable type
TypeWord nullable(SqlTypeId id, uint32_t first = 0, uint32_t second = 0) { return typeword::make(id, first, second, true); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, ConstantsAndExpressions) {
    struct Case {
        const char* query;
        const char* value;
    };
    const Case cases[] = {
        {"SELECT 1 + 1", "2"},
        {"SELECT 7 / 2", "3"},
        {"SELECT 'ab' || 'cd'", "abcd"},
        {"SELECT ''", ""},
        {"SELECT NULL::integer", "NULL"},
        {"SELECT CASE WHEN 1 < 2 THEN 'yes' ELSE 'no' END", "yes"},
        {"SELECT CASE 3 WHEN 1 THEN 'one' WHEN 3 THEN 'three' END", "three"},
        {"SELECT CASE 4 WHEN 1 THEN 'one' END", "NULL"},
        {"SELECT COALESCE(NULL, 5, 6)", "5"},
        {"SELECT COALESCE(NULL::text, NULL)", "NULL"},
        {"SELECT 3 IN (1, 2, 3)", "t"},
        {"SELECT 4 IN (1, 2, 3)", "f"},
        {"SELECT 4 IN (1, NULL)", "NULL"},
        {"SELECT 4 NOT IN (1, 2)", "t"},
        {"SELECT 2 > ANY (VALUES (1), (3))", "t"},
        {"SELECT 2 > ALL (VALUES (1), (3))", "f"},
        {"SELECT '42'::integer + 1", "43"},
        {"SELECT 1.5::numeric(5,2)", "1.50"},
        {"SELECT CAST(2.5 AS double precision) * 2", "5"},
        {"SELECT 10::bigint * 3", "30"},
        {"SELECT true AND NULL", "NULL"},
        {"SELECT false AND NULL", "f"},
        {"SELECT 'a'::char(3)", "a  "},
        {"SELECT DATE '2024-02-29' + 1", "2024-03-01"},
        {"SELECT '\\x0102'::bytea", "\\x0102"},
        {"SELECT INTERVAL '1 day 2 hours'", "1 day 02:00:00"},
        {"SELECT TIMESTAMP '2024-01-02 03:04:05'", "2024-01-02 03:04:05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        try {
            EXPECT_EQ(value(c.query), c.value);
        } catch (const RuntimeException& e) {
            ADD_FAILURE() << e.sqlState() << " " << e.what();
        }
    }
    EXPECT_EQ(rows("SELECT GREATEST(1, 7, 3), LEAST(1, 7, 3), NULLIF(2, 2), 1 BETWEEN 0 AND 2"), (std::vector<Texts>{{"7", "1", "NULL", "t"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, ResultDescribesColumnsCountAndTag) {
    QueryResult result = runner.query("SELECT * FROM (VALUES (1, 'x'), (2, NULL)) v(a, b)");
    EXPECT_EQ(result.columnNames, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(result.count, 2u);
    EXPECT_EQ(result.commandTag, "SELECT 2");
    EXPECT_EQ(result.kind, statementkind::Select);
    // NULL is not the empty text
    EXPECT_EQ(textsOf(result), (std::vector<Texts>{{"1", "x"}, {"2", "NULL"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, InlineValuesAndTemps) {
    // Unoptimised, the filter stays a selection over the inline table
    runner.optimizerOptions.optimizerEnabled = false;
    EXPECT_EQ(rows("SELECT x, y || '!' FROM (VALUES (1, 'a'), (2, NULL), (3, '')) v(x, y) WHERE x > 1"), (std::vector<Texts>{{"2", "NULL"}, {"3", "!"}}));
    runner.optimizerOptions.optimizerEnabled = true;
    // An insert that reads its own target reads it through a temp first
    createTable("grow", {catalogtest::column("a", typeword::make(SqlTypeId::Integer))});
    runner.query("INSERT INTO grow VALUES (1), (2)");
    EXPECT_EQ(runner.query("INSERT INTO grow SELECT a + 10 FROM grow").count, 2u);
    EXPECT_EQ(rows("SELECT a FROM grow"), (std::vector<Texts>{{"1"}, {"11"}, {"12"}, {"2"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, InsertValuesAndSelectOverEveryBuiltType) {
    createTable("t", {catalogtest::column("i", typeword::make(SqlTypeId::Integer)), catalogtest::column("s", nullable(SqlTypeId::SmallInt)), catalogtest::column("b", nullable(SqlTypeId::BigInt)),
                      catalogtest::column("n", nullable(SqlTypeId::Numeric, 10, 2)), catalogtest::column("d", nullable(SqlTypeId::Double)), catalogtest::column("f", nullable(SqlTypeId::Bool)),
                      catalogtest::column("t", nullable(SqlTypeId::Text)), catalogtest::column("c", nullable(SqlTypeId::Char, 3)), catalogtest::column("dt", nullable(SqlTypeId::Date)),
                      catalogtest::column("tm", nullable(SqlTypeId::Time)), catalogtest::column("ts", nullable(SqlTypeId::Timestamp)), catalogtest::column("iv", nullable(SqlTypeId::Interval)),
                      catalogtest::column("by", nullable(SqlTypeId::ByteArray)), catalogtest::column("j", nullable(SqlTypeId::JSON)), catalogtest::column("jb", nullable(SqlTypeId::JSONB))});
    QueryResult inserted = runner.query(
        "INSERT INTO t VALUES "
        "(1, 2, 3, 4.5, 0.25, true, 'text', 'ab', '2024-05-06', '07:08:09', '2024-05-06 07:08:09', '3 days', '\\xff00', '{\"a\": 1}', '{\"b\": [1, 2]}'), "
        "(2, NULL, NULL, NULL, NULL, NULL, '', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    EXPECT_EQ(inserted.count, 2u);
    EXPECT_EQ(inserted.commandTag, "INSERT 0 2");
    EXPECT_TRUE(inserted.rows.empty());
    EXPECT_EQ(rows("SELECT * FROM t"),
              (std::vector<Texts>{{"1", "2", "3", "4.50", "0.25", "t", "text", "ab ", "2024-05-06", "07:08:09", "2024-05-06 07:08:09", "3 days", "\\xff00", "{\"a\": 1}", "{\"b\": [1, 2]}"},
                                  {"2", "NULL", "NULL", "NULL", "NULL", "NULL", "", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}}));
    EXPECT_EQ(rows("SELECT i, t FROM t WHERE s IS NULL"), (std::vector<Texts>{{"2", ""}}));
    EXPECT_EQ(rows("SELECT i * 10, b + 1 FROM t WHERE i < 5 AND f"), (std::vector<Texts>{{"10", "4"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, InsertSelectAndParallelRunsAgree) {
    createTable("src", {catalogtest::column("a", typeword::make(SqlTypeId::BigInt)), catalogtest::column("b", nullable(SqlTypeId::BigInt))});
    createTable("dst", {catalogtest::column("a", typeword::make(SqlTypeId::BigInt)), catalogtest::column("b", nullable(SqlTypeId::BigInt))});
    std::string values = "INSERT INTO src VALUES ";
    for (int row = 0; row < 3000; ++row) values += (row ? ", (" : "(") + std::to_string(row) + ", " + ((row % 7) ? std::to_string(row % 100) : std::string("NULL")) + ")";
    EXPECT_EQ(runner.query(values).count, 3000u);
    QueryResult copied = runner.query("INSERT INTO dst SELECT a, b * 2 FROM src WHERE a % 3 = 0");
    EXPECT_EQ(copied.count, 1000u);
    EXPECT_EQ(copied.commandTag, "INSERT 0 1000");

    const char* query = "SELECT a, b, a + COALESCE(b, -1) FROM dst WHERE b IS NULL OR b > 50";
    std::vector<Texts> serial = rows(query);
    runner.parallelism = 8;
    std::vector<Texts> parallel = rows(query);
    EXPECT_FALSE(serial.empty());
    EXPECT_EQ(serial, parallel);
    EXPECT_EQ(runner.query("SELECT a FROM src").count, 3000u);
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, ErrorsOfGeneratedCodeKeepTheirSqlState) {
    struct Case {
        const char* query;
        const char* sqlState;
    };
    const Case cases[] = {
        {"SELECT 1 / (SELECT 0)", "22012"},
        {"SELECT 2147483647 + (SELECT 1)", "22003"},
        {"SELECT 'x1'::integer + (SELECT 1)", "22P02"},
        {"SELECT * FROM nowhere", "42P01"},
        {"SELEC 1", "42601"},
        {"SELECT 1; SELECT 2", "0A000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(error(c.query), c.sqlState);
    }
    createTable("z", {catalogtest::column("a", typeword::make(SqlTypeId::Integer))});
    runner.query("INSERT INTO z VALUES (0), (1)");
    EXPECT_EQ(error("SELECT 10 / a FROM z"), "22012");
    // The failed statement left nothing behind: the next one runs
    EXPECT_EQ(rows("SELECT 10 / a FROM z WHERE a <> 0"), (std::vector<Texts>{{"10"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, FailuresAbortTheStatement) {
    createTable("u", {catalogtest::column("a", typeword::make(SqlTypeId::Integer))});
    EXPECT_EQ(error("INSERT INTO u SELECT 10 / x FROM (VALUES (1), (0)) v(x)"), "22012");
    EXPECT_EQ(transaction.getState(), TransactionState::Idle);
    // In a block, a failure aborts the block until it is rolled back
    {
        TransactionContextScope scope(&transaction);
        transaction.beginBlock();
    }
    EXPECT_EQ(error("SELECT 1 / (SELECT 0)"), "22012");
    EXPECT_EQ(transaction.getState(), TransactionState::Aborted);
    EXPECT_EQ(error("SELECT 1"), "25P02");
    {
        TransactionContextScope scope(&transaction);
        transaction.rollbackBlock();
    }
    EXPECT_EQ(value("SELECT 1"), "1");
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, StatementsOtherThanQueriesGoThroughExecute) {
    // Not built yet: refused with their tag
    EXPECT_EQ(error("VACUUM"), "0A000");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
