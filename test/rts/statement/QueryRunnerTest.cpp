/*
 * Runs SQL text end to end through the fixture's runner and compares what comes back: the rows as
 * text, row counts, command tags and SQLSTATEs. The tests share a pattern: create a table, fill
 * it, query it, then check the result or the error, with a SQL NULL spelled as the text NULL.
 * Several tests change the runner's settings or drive the transaction directly, so the order of
 * their steps matters. Later tests cover prepared statements, parameter types inferred from insert
 * targets, and traces that must repeat exactly.
 */
#include "rts/statement/QueryRunner.hpp"
#include "QueryRunnerTestSupport.hpp"
#include "cts/backend/Tracer.hpp"
#include "cts/codegen/algebra/driver/OutputTranslator.hpp"
#include "cts/codegen/algebra/driver/ResultAcceptor.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "infra/util/OutputStream.hpp"
#include <gtest/gtest.h>
#include <filesystem>
#include <regex>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace queryrunnertest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::queryrunnertestsupport;
//---------------------------------------------------------------------------
/// The runner's tests
class QueryRunnerTest : public RunnerTest {};
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, ConstantsAndExpressions) {
    struct Case {
        const char* query;
        const char* value;
    };
    // The NULL cases follow three-valued logic. 4 IN (1, NULL) is NULL because 4 = NULL is unknown
    // and no other element matches, while false AND NULL is f whatever the unknown side is. 2 >
    // ANY holds through the 1, and 2 > ALL fails on the 3. 7 / 2 divides integers and drops the
    // remainder.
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
        // The expectation below is one line for the whole table, so the trace is what tells which
        // query failed.
        SCOPED_TRACE(c.query);
        // An SQL error in one case is recorded as a failure with its SQLSTATE, and the loop goes
        // on to the remaining cases instead of ending the test.
        try {
            EXPECT_EQ(value(c.query), c.value);
        } catch (const RuntimeException& e) {
            ADD_FAILURE() << e.sqlState() << " " << e.what();
        }
    }
    // NULLIF gives NULL because its two arguments are equal.
    EXPECT_EQ(rows("SELECT GREATEST(1, 7, 3), LEAST(1, 7, 3), NULLIF(2, 2), 1 BETWEEN 0 AND 2"), (std::vector<Texts>{{"7", "1", "NULL", "t"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, ResultDescribesColumnsCountAndTag) {
    QueryResult result = runner.query("SELECT * FROM (VALUES (1, 'x'), (2, NULL)) v(a, b)");
    EXPECT_EQ(result.columnNames, (std::vector<std::string>{"a", "b"}));
    // The row count is reported twice, as a number here and inside the command tag below; both
    // must agree with the two VALUES rows.
    EXPECT_EQ(result.count, 2u);
    EXPECT_EQ(result.commandTag, "SELECT 2");
    EXPECT_EQ(result.kind, statementkind::Select);
    // NULL is not the empty text
    EXPECT_EQ(textsOf(result), (std::vector<Texts>{{"1", "x"}, {"2", "NULL"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, InlineValuesAndTemps) {
    // Unoptimised, the filter stays a selection over the inline table
    runner.optimizerOptions.enabled = false;
    // Row 1 is filtered out. The two that stay tell NULL from empty text: NULL || '!' stays NULL,
    // while '' || '!' gives '!'.
    EXPECT_EQ(rows("SELECT x, y || '!' FROM (VALUES (1, 'a'), (2, NULL), (3, '')) v(x, y) WHERE x > 1"), (std::vector<Texts>{{"2", "NULL"}, {"3", "!"}}));
    runner.optimizerOptions.enabled = true;
    // An insert that reads its own target reads it through a temp first
    createTable("grow", {catalogtest::column("a", typeword::make(SqlTypeId::Integer))});
    runner.query("INSERT INTO grow VALUES (1), (2)");
    // The select sees only 1 and 2, so two rows are added, 11 and 12. An insert that also read its
    // own new rows would report more than 2.
    EXPECT_EQ(runner.query("INSERT INTO grow SELECT a + 10 FROM grow").count, 2u);
    // The query has no ORDER BY; the expected rows stand in text order, so 11 and 12 come before
    // 2.
    EXPECT_EQ(rows("SELECT a FROM grow"), (std::vector<Texts>{{"1"}, {"11"}, {"12"}, {"2"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, InsertValuesAndSelectOverEveryBuiltType) {
    // Column i is the one declared without nullable(), so the second row below can hold NULL in
    // the others.
    createTable("t", {catalogtest::column("i", typeword::make(SqlTypeId::Integer)), catalogtest::column("s", nullable(SqlTypeId::SmallInt)), catalogtest::column("b", nullable(SqlTypeId::BigInt)),
                      catalogtest::column("n", nullable(SqlTypeId::Numeric, 10, 2)), catalogtest::column("d", nullable(SqlTypeId::Double)), catalogtest::column("f", nullable(SqlTypeId::Bool)),
                      catalogtest::column("t", nullable(SqlTypeId::Text)), catalogtest::column("c", nullable(SqlTypeId::Char, 3)), catalogtest::column("dt", nullable(SqlTypeId::Date)),
                      catalogtest::column("tm", nullable(SqlTypeId::Time)), catalogtest::column("ts", nullable(SqlTypeId::Timestamp)), catalogtest::column("iv", nullable(SqlTypeId::Interval)),
                      catalogtest::column("by", nullable(SqlTypeId::ByteArray)), catalogtest::column("j", nullable(SqlTypeId::JSON)), catalogtest::column("jb", nullable(SqlTypeId::JSONB))});
    // The first row sets every column. The second sets just the key and an empty string, so NULL
    // is stored and read back for each of the other types.
    QueryResult inserted = runner.query(
        "INSERT INTO t VALUES "
        "(1, 2, 3, 4.5, 0.25, true, 'text', 'ab', '2024-05-06', '07:08:09', '2024-05-06 07:08:09', '3 days', '\\xff00', '{\"a\": 1}', '{\"b\": [1, 2]}'), "
        "(2, NULL, NULL, NULL, NULL, NULL, '', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    EXPECT_EQ(inserted.count, 2u);
    // The last number of the tag is the row count.
    EXPECT_EQ(inserted.commandTag, "INSERT 0 2");
    EXPECT_TRUE(inserted.rows.empty());
    // Two values change on the way through their column type: 4.5 gains a digit from the scale of
    // 2 and reads 4.50, and 'ab' is padded to the three characters of its char column.
    EXPECT_EQ(rows("SELECT * FROM t"),
              (std::vector<Texts>{{"1", "2", "3", "4.50", "0.25", "t", "text", "ab ", "2024-05-06", "07:08:09", "2024-05-06 07:08:09", "3 days", "\\xff00", "{\"a\": 1}", "{\"b\": [1, 2]}"},
                                  {"2", "NULL", "NULL", "NULL", "NULL", "NULL", "", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}}));
    EXPECT_EQ(rows("SELECT i, t FROM t WHERE s IS NULL"), (std::vector<Texts>{{"2", ""}}));
    // Row 1 gives 1 * 10 = 10 and 3 + 1 = 4. In row 2 the flag is NULL, so the condition is
    // unknown rather than true and the row drops out.
    EXPECT_EQ(rows("SELECT i * 10, b + 1 FROM t WHERE i < 5 AND f"), (std::vector<Texts>{{"10", "4"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, InsertSelectAndParallelRunsAgree) {
    createTable("src", {catalogtest::column("a", typeword::make(SqlTypeId::BigInt)), catalogtest::column("b", nullable(SqlTypeId::BigInt))});
    createTable("dst", {catalogtest::column("a", typeword::make(SqlTypeId::BigInt)), catalogtest::column("b", nullable(SqlTypeId::BigInt))});
    std::string values = "INSERT INTO src VALUES ";
    // Builds one statement with 3000 rows. b is NULL where the row number is a multiple of 7, row
    // 0 included, and otherwise the number modulo 100: row 27 becomes (27, 27), row 21 becomes
    // (21, NULL).
    for (int row = 0; row < 3000; ++row) values += (row ? ", (" : "(") + std::to_string(row) + ", " + ((row % 7) ? std::to_string(row % 100) : std::string("NULL")) + ")";
    EXPECT_EQ(runner.query(values).count, 3000u);
    QueryResult copied = runner.query("INSERT INTO dst SELECT a, b * 2 FROM src WHERE a % 3 = 0");
    // The multiples of 3 from 0 to 2999 are 0, 3, up to 2997, which makes 1000.
    EXPECT_EQ(copied.count, 1000u);
    EXPECT_EQ(copied.commandTag, "INSERT 0 1000");

    // dst holds the doubled b. For a = 27 it is 54, which passes the filter and gives the sum 81;
    // for a = 21 it is NULL, which passes through IS NULL and gives 21 - 1 = 20.
    const char* query = "SELECT a, b, a + COALESCE(b, -1) FROM dst WHERE b IS NULL OR b > 50";
    std::vector<Texts> serial = rows(query);
    // The setting stays at 8 for the rest of this test, so the final count over src runs with it
    // too.
    runner.parallelism = 8;
    std::vector<Texts> parallel = rows(query);
    // Two empty results would also compare equal, so the comparison below proves something only if
    // there are rows.
    EXPECT_FALSE(serial.empty());
    EXPECT_EQ(serial, parallel);
    // A plain scan without a filter must still deliver each of the 3000 source rows under parallel
    // execution.
    EXPECT_EQ(runner.query("SELECT a FROM src").count, 3000u);
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, InsertSelectFromItsOwnTableReadsTheRowsOfItsStart) {
    // Doubling a table with long strings by reading itself: the scan spans
    // several morsels and blocks while the insert grows both files
    for (uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        // Each worker count gets a table of its own, so the second round starts from an empty
        // table again.
        std::string table = "big" + std::to_string(workers);
        createTable(table.c_str(), {catalogtest::column("a", typeword::make(SqlTypeId::BigInt)), catalogtest::column("s", nullable(SqlTypeId::Text))});
        runner.parallelism = workers;
        runner.query("INSERT INTO " + table + " VALUES (0, 'a string longer than inline'), (1, NULL), (2, 'short')");
        // This local hides the rows() helper of the fixture within the loop body, so the queries
        // here go through the runner directly. It holds the number of rows the table has at the
        // moment.
        uint64_t rows = 3;
        // The count starts at 3 and doubles until it reaches 150000 or more: 16 inserts, ending at
        // 3 * 65536 = 196608 rows.
        for (; rows < 150000; rows *= 2) {
            // Adding the current count moves the keys 0 to rows - 1 to rows to 2 * rows - 1, so no
            // key repeats. The count is always a multiple of 3, so a % 3 survives the shift. A
            // wrong count would spoil the later rounds, hence an assertion that stops the test.
            ASSERT_EQ(runner.query("INSERT INTO " + table + " SELECT a + " + std::to_string(rows) + ", s FROM " + table).count, rows);
            ASSERT_EQ(runner.query("SELECT a FROM " + table).count, rows * 2);
        }
        // Every key once, each with the string of its origin: the origin is a % 3
        QueryResult all = runner.query("SELECT a, s FROM " + table);
        ASSERT_EQ(all.rows.size(), rows);
        // One flag per key. With exactly as many result rows as flags, no key out of range and
        // none seen twice, every key must occur once.
        std::vector<bool> seen(rows);
        const char* strings[] = {"a string longer than inline", nullptr, "short"};
        for (const TextRow& row : all.rows) {
            uint64_t key = std::stoull(*row[0]);
            // This has to come before the flag is looked up, because indexing a vector does not
            // check the bound.
            ASSERT_LT(key, rows);
            ASSERT_FALSE(seen[key]) << key;
            seen[key] = true;
            const char* expected = strings[key % 3];
            // Compares whether there is a text at all before comparing the text. On a mismatch the
            // assertion leaves the test, so the next line does not read an absent value.
            ASSERT_EQ(row[1].has_value(), expected != nullptr) << key;
            if (expected) ASSERT_EQ(*row[1], expected) << key;
        }
        // The long string belongs to the keys with a % 3 = 0, a third of the table: 65536 of
        // 196608 rows.
        EXPECT_EQ(runner.query("SELECT a FROM " + table + " WHERE s = 'a string longer than inline'").count, rows / 3);
    }
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, ErrorsOfGeneratedCodeKeepTheirSqlState) {
    struct Case {
        const char* query;
        const char* sqlState;
    };
    // 2147483647 is the largest 32-bit integer, so adding 1 overflows and gives 22003. The last
    // three cases fail for reasons of the text: an unknown table, a misspelled keyword and two
    // statements in one string.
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
        // error() yields the SQLSTATE, or the word ok when the statement succeeds, so a query that
        // wrongly runs through fails this comparison as well.
        EXPECT_EQ(error(c.query), c.sqlState);
    }
    createTable("z", {catalogtest::column("a", typeword::make(SqlTypeId::Integer))});
    runner.query("INSERT INTO z VALUES (0), (1)");
    // One bad row is enough: 10 / 1 is fine, but the row with 0 fails the whole query.
    EXPECT_EQ(error("SELECT 10 / a FROM z"), "22012");
    // The failed statement left nothing behind: the next one runs
    EXPECT_EQ(rows("SELECT 10 / a FROM z WHERE a <> 0"), (std::vector<Texts>{{"10"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, BoundedStringsCutOnlyTheTextOfOtherTypes) {
    // Text longer than char(n), varchar(n) or char is refused by a plain
    // cast and NULL in an or-null cast; the text of another type's value is
    // cut to the length by a cast. A value that fits keeps all of its characters
    struct Case {
        const char* query;
        /// The value, or the SQLSTATE raised
        const char* result;
    };
    // Several casts appear twice, once on a literal and once on a column of a VALUES list, and
    // must agree. 12345 cut to two characters is 12, the date cut to four is 2024, and 1.5 cut to
    // two is 1. with its point. A char without a length holds one character, so 12::char gives 1.
    // A shorter value is padded for char, as in '12 ', but not for varchar.
    const Case cases[] = {
        {"SELECT 'abc'::varchar(2)", "22P02"},
        {"SELECT 'abc'::char(2)", "22P02"},
        {"SELECT 12345::varchar(2)", "12"},
        {"SELECT x::varchar(2) FROM (VALUES (12345)) v(x)", "12"},
        {"SELECT 12345::char(2)", "12"},
        {"SELECT x::char(4) FROM (VALUES (DATE '2024-01-02')) v(x)", "2024"},
        {"SELECT 1.5::double precision::varchar(2)", "1."},
        {"SELECT 12::char", "1"},
        {"SELECT CAST(12345 AS varchar(2) OR NULL)", "12"},
        {"SELECT CAST(x AS char(2) OR NULL) FROM (VALUES (12345)) v(x)", "12"},
        {"SELECT CAST('abc' AS varchar(2) OR NULL)", "NULL"},
        {"SELECT 12::varchar(2)", "12"},
        {"SELECT x::varchar(2) FROM (VALUES (-1)) v(x)", "-1"},
        {"SELECT 12::char(3)", "12 "},
        {"SELECT 7::char", "7"},
        {"SELECT x::varchar(10) FROM (VALUES (DATE '2024-01-02')) v(x)", "2024-01-02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        std::string result = error(c.query);
        // A query that succeeds is run a second time to fetch its value. This works because none
        // of the cases has the text ok as its value.
        if (result == "ok") result = value(c.query);
        EXPECT_EQ(result, c.result);
    }
    // An insert refuses what does not fit, whatever the value's type:
    // nothing is stored cut short
    createTable("bounded", {catalogtest::column("v", nullable(SqlTypeId::Text, 2)), catalogtest::column("c", nullable(SqlTypeId::Char, 2))});
    // The same number that an explicit cast to varchar(2) cuts to 12 is refused when the column's
    // length applies.
    EXPECT_EQ(error("INSERT INTO bounded VALUES (12345, NULL)"), "22P02");
    EXPECT_EQ(error("INSERT INTO bounded VALUES (NULL, 12345)"), "22P02");
    EXPECT_EQ(error("INSERT INTO bounded SELECT x, NULL FROM (VALUES (DATE '2024-01-02')) v(x)"), "22P02");
    EXPECT_EQ(error("INSERT INTO bounded VALUES ('abc', NULL)"), "22P02");
    // A boolean's text is its word, too long here
    EXPECT_EQ(error("INSERT INTO bounded VALUES (true, NULL)"), "22P02");
    // 12 fills its column exactly and 3 is padded to two characters. The check after it also shows
    // that the five refused inserts stored nothing.
    runner.query("INSERT INTO bounded VALUES (12, 3)");
    EXPECT_EQ(rows("SELECT v, c FROM bounded"), (std::vector<Texts>{{"12", "3 "}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, FailuresAbortTheStatement) {
    createTable("u", {catalogtest::column("a", typeword::make(SqlTypeId::Integer))});
    // The first input row gives 10 and the second divides by zero, so the failure comes with work
    // already under way.
    EXPECT_EQ(error("INSERT INTO u SELECT 10 / x FROM (VALUES (1), (0)) v(x)"), "22012");
    // Outside a block the statement has a transaction of its own, which must end together with the
    // failed statement.
    EXPECT_EQ(transaction.getState(), TransactionState::Idle);
    // The rows written before the failure went with it
    EXPECT_TRUE(rows("SELECT a FROM u").empty());
    // In a block, a failure aborts the block until it is rolled back
    {
        // The inner braces end this scope before the runner is called again.
        TransactionContextScope scope(&transaction);
        transaction.beginBlock();
    }
    EXPECT_EQ(error("SELECT 1 / (SELECT 0)"), "22012");
    EXPECT_EQ(transaction.getState(), TransactionState::Aborted);
    // The query itself is valid. It is refused with 25P02 because the block around it has already
    // failed.
    EXPECT_EQ(error("SELECT 1"), "25P02");
    {
        TransactionContextScope scope(&transaction);
        transaction.rollbackBlock();
    }
    // After the rollback the same query that was refused above runs again.
    EXPECT_EQ(value("SELECT 1"), "1");
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, PredicatesThatRejectNullsNeverSeeAStoredNullAsAValue) {
    runner.query("CREATE TABLE n (id integer, v integer, s text, d date)");
    // The second row is NULL in every column but its key, so each predicate below meets one real
    // value and one NULL.
    runner.query("INSERT INTO n VALUES (1, 5, 'a', DATE '2024-01-01'), (2, NULL, NULL, NULL)");
    struct Case {
        const char* query;
        std::vector<Texts> expected;
    };
    // If the stored NULL were taken for the number 0, v = 0 would return row 2 and v < 10 would
    // return both rows. The expected results rule that out, also through the expression v + 1.
    const Case cases[] = {
        {"SELECT id, v FROM n WHERE v < 10", {{"1", "5"}}},
        {"SELECT id FROM n WHERE v = 0", {}},
        {"SELECT id, v FROM n WHERE v + 1 < 10", {{"1", "5"}}},
        {"SELECT id, d FROM n WHERE d IS NOT NULL", {{"1", "2024-01-01"}}},
        {"SELECT id FROM n WHERE s IS NOT NULL", {{"1"}}},
        {"SELECT id, s FROM n WHERE s IS NULL", {{"2", "NULL"}}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(rows(c.query), c.expected) << c.query;
        // The same query is repeated with eight workers, then the setting goes back to 1 so that
        // the next case starts serially again.
        runner.parallelism = 8;
        EXPECT_EQ(rows(c.query), c.expected) << c.query << " in parallel";
        runner.parallelism = 1;
    }
}
//---------------------------------------------------------------------------
/// An acceptor whose output translator is refused: every query fails
/// while it compiles, before its execution starts
class RefusingAcceptor final : public ResultAcceptor {
    public:
    // Throwing here makes the failure appear during compilation. FeatureNotSupported is the
    // SQLSTATE 0A000 that the cases of the next test expect.
    std::unique_ptr<OutputTranslator> createOutputTranslator(CompilationContext&, Pipeline*, QueryStatement&) override { throw RuntimeException(sqlstate::FeatureNotSupported, "output refused"); }
    int32_t compilationModeOverride() override { return static_cast<int32_t>(CompilationMode::Interpreted); }
};
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, FailuresBeforeTheExecutionAbortTheStatement) {
    createTable("w", {catalogtest::column("a", typeword::make(SqlTypeId::Integer))});
    struct Case {
        const char* text;
        const char* sqlState;
    };
    // The code tells how far each statement got. 0A000 means that it reached the refusing
    // acceptor; the misspelled keyword and the unknown prepared statement fail earlier and keep
    // codes of their own.
    const Case cases[] = {
        {"SELEC 1", "42601"},
        {"SELECT a FROM w", "0A000"},
        // A modification takes the schema lock before it compiles
        {"INSERT INTO w VALUES (1)", "0A000"},
        {"EXECUTE missing", "26000"},
    };
    // Each case runs in both settings, first as a statement on its own and then inside an explicit
    // block, since the state left behind differs.
    for (bool block : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.text) + (block ? " in a block" : ""));
            if (block) {
                TransactionContextScope scope(&transaction);
                transaction.beginBlock();
            }
            RefusingAcceptor refusing;
            // Stays ok if nothing is thrown, so a statement that gets through by mistake fails the
            // comparison with its expected code.
            std::string state = "ok";
            try {
                runner.run(c.text, refusing);
            } catch (const RuntimeException& e) {
                state = e.sqlState();
            }
            EXPECT_EQ(state, c.sqlState);
            if (!block) {
                // No implicit transaction stays open, no lock stays held
                EXPECT_EQ(transaction.getState(), TransactionState::Idle);
                EXPECT_FALSE(transaction.isRegistered());
                EXPECT_EQ(transaction.getSchemaLock().mode(), SchemaLock::None);
                // Without a block there is nothing to roll back, so the checks that follow do not
                // apply.
                continue;
            }
            // In a block the transaction is not ended by the failure but stays open as aborted,
            // and refuses further statements until it is rolled back.
            EXPECT_EQ(transaction.getState(), TransactionState::Aborted);
            EXPECT_EQ(error("SELECT 1"), "25P02");
            TransactionContextScope scope(&transaction);
            // Needed for the loop as well: the next case begins a block of its own and must not
            // find this one still open.
            transaction.rollbackBlock();
        }
    // The insert was refused both on its own and in a block, so the table must still be empty.
    EXPECT_TRUE(rows("SELECT a FROM w").empty());
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, InsertTargetColumnsTypeUntypedParameters) {
    using typeword::make;
    createTable("pt", {catalogtest::column("a", make(SqlTypeId::Integer, 0, 0, true)), catalogtest::column("s", make(SqlTypeId::Text, 0, 0, true)), catalogtest::column("b", make(SqlTypeId::BigInt, 0, 0, true))});
    // unknown carries just the nullable bit and no type. Given for a parameter, it must have the
    // same effect as giving nothing, as the second case below shows.
    const TypeWord integer = make(SqlTypeId::Integer), text = make(SqlTypeId::Text), bigint = make(SqlTypeId::BigInt), unknown = typeword::nullableBit;
    struct Case {
        const char* text;
        // The types given by the caller, by parameter number. The list may be shorter than the
        // number of parameters: one case gives a type for $1 and leaves $2 and $3 to the text.
        std::vector<TypeWord> given;
        std::vector<TypeWord> inferred;
    };
    // The inferred types are listed by parameter number, not by place in the statement: with
    // VALUES ($2, $1) the parameter $1 stands in column s, so the list is text, integer. A column
    // list changes the match in the same way, and a parameter in a later VALUES row takes the type
    // of its column just like one in the first row.
    const Case cases[] = {
        {"INSERT INTO pt VALUES ($1, $2, $3)", {}, {integer, text, bigint}},
        {"INSERT INTO pt VALUES ($1, $2)", {unknown, unknown}, {integer, text}},
        {"INSERT INTO pt (b, a) VALUES ($1, $2)", {}, {bigint, integer}},
        {"INSERT INTO pt VALUES ($1, 'x', 1), (2, $2, $3)", {}, {integer, text, bigint}},
        {"INSERT INTO pt VALUES ($2, $1)", {}, {text, integer}},
        // A later use of a typed parameter is cast to its column
        {"INSERT INTO pt (a, b) VALUES ($1, $1)", {}, {integer}},
        // Given and written types win over the column's
        {"INSERT INTO pt VALUES ($1, $2::text, $3::integer)", {bigint}, {bigint, text, integer}},
        {"INSERT INTO pt SELECT $1, $2", {}, {integer, text}},
        {"INSERT INTO pt (s) SELECT $1 LIMIT 1", {}, {text}},
        {"INSERT INTO pt (b) VALUES ($1) RETURNING a", {}, {bigint}},
        {"UPDATE pt SET b = $1 WHERE a = $2", {}, {bigint, integer}},
        {"SELECT a FROM pt WHERE s = $1", {}, {text}},
    };
    auto analyzed = [&](const char* text, const std::vector<TypeWord>& given) {
        TransactionContextScope scope(&transaction);
        std::vector<TypeWord> types;
        std::string state = "ok";
        try {
            // The columns of pt are nullable, so the nullable bit is cleared to compare the types
            // alone.
            for (TypeWord type : analyzeStatementText(session, runner.optimizerOptions, text, given).parameterTypes) types.push_back(typeword::withNullable(type, false));
        } catch (const RuntimeException& e) {
            // Code and message go into one string. The checks below compare either the whole
            // string or its first five characters, which are the SQLSTATE.
            state = e.sqlState() + " " + e.what();
        }
        // Ends the statement after success too, since this helper analyzes without executing, and
        // the next call starts afresh.
        transaction.abortStatement();
        return std::make_pair(state, types);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto [state, types] = analyzed(c.text, c.given);
        // The message is part of the state, so a failed analysis shows its reason here, before the
        // types are compared.
        EXPECT_EQ(state, "ok");
        EXPECT_EQ(types, c.inferred);
    }
    // Only the source's own values or select list take the column types
    for (const char* text : {"INSERT INTO pt SELECT x FROM (SELECT $1 AS x) v", "INSERT INTO pt (a) SELECT 1 WHERE $1 IS NULL"}) {
        SCOPED_TRACE(text);
        // The comparison stops after the five characters of the code and leaves the message open.
        EXPECT_EQ(analyzed(text, {}).first.substr(0, 5), "42P18");
    }
    // The source's faults come first, then the target's in their order
    for (auto [text, error] : std::initializer_list<std::pair<const char*, const char*>>{
             {"INSERT INTO pt (a, nope) VALUES ($1, 2)", "42703 column \"nope\" of relation \"pt\" does not exist"},
             {"INSERT INTO pt (a, nope) VALUES ($1, $2)", "42P18 unable to infer data type, use $2::type to specify a type"},
             {"INSERT INTO pt (a, a) VALUES ($1, $2)", "42601 column \"a\" specified more than once"},
             {"INSERT INTO pt (a) VALUES ($1, 2)", "42601 INSERT has more expressions than target columns"},
             {"INSERT INTO pt (a, s) VALUES ($1)", "42601 INSERT has more target columns than expressions"},
             {"INSERT INTO nothing VALUES ($1)", "42P18 unable to infer data type, use $1::type to specify a type"},
             {"INSERT INTO nothing VALUES ($1::integer)", "42P01 relation \"nothing\" does not exist"},
         }) {
        // Two pairs show the order. With $2 facing the unknown column, the parameter without a
        // type is reported first; with the constant 2 in its place, the unknown column is.
        // Likewise the missing table is reported only once $1 has a written type.
        SCOPED_TRACE(text);
        EXPECT_EQ(analyzed(text, {}).first, error);
    }

    // The inferred types run: values are converted to the columns
    EXPECT_EQ(runner.query("PREPARE ins AS INSERT INTO pt VALUES ($1, $2, $3)").commandTag, "PREPARE");
    // No types were written at PREPARE, so the three arguments take those of the columns a, s and
    // b.
    runner.query("EXECUTE ins(7, 'seven', 70)");
    // Both uses of a parameter read the one value bound to its one type
    runner.query("PREPARE twice AS INSERT INTO pt (a, b) VALUES ($1, $1)");
    // $1 is typed integer by its first use, for a, and converted to bigint for b. Column s is not
    // in the target list and becomes NULL.
    runner.query("EXECUTE twice(-3)");
    EXPECT_EQ(rows("SELECT a, s, b FROM pt"), (std::vector<Texts>{{"-3", "NULL", "-3"}, {"7", "seven", "70"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, ExecuteRunsAPreparedQueryWithItsOwnAcceptor) {
    createTable("ex", {catalogtest::column("a", typeword::make(SqlTypeId::BigInt)), catalogtest::column("s", nullable(SqlTypeId::Text))});
    runner.query("INSERT INTO ex VALUES (1, 'one'), (2, 'two'), (3, NULL)");
    runner.query("PREPARE constant(bigint) AS SELECT $1::bigint");
    runner.query("PREPARE filtered(bigint) AS SELECT a, s FROM ex WHERE a >= $1");

    // The PREPARE's acceptor is gone: each EXECUTE answers through its own
    QueryResult result = runner.query("EXECUTE constant(5)");
    EXPECT_EQ(textsOf(result), (std::vector<Texts>{{"5"}}));
    EXPECT_EQ(result.commandTag, "SELECT 1");
    // A second run with another argument must return the new value, not the 5 of the run before.
    EXPECT_EQ(rows("EXECUTE constant(-7)"), (std::vector<Texts>{{"-7"}}));
    EXPECT_EQ(rows("EXECUTE filtered(2)"), (std::vector<Texts>{{"2", "two"}, {"3", "NULL"}}));

    // An acceptor elsewhere in memory, alive while an older one is not
    for (int64_t bound : {3, 1}) {
        // A new acceptor per round, destroyed at the end of the round, so each EXECUTE has to
        // write to the one it was handed.
        auto acceptor = std::make_unique<TextResultAcceptor>(CompilationMode::Interpreted);
        std::string text = "EXECUTE filtered(" + std::to_string(bound) + ")";
        // The keys are 1 to 3 and the query keeps those from bound upwards, so 4 - bound rows
        // remain: one for 3, three for 1. run() returns this count, and the acceptor must hold as
        // many rows.
        EXPECT_EQ(runner.run(text, *acceptor), static_cast<uint64_t>(4 - bound)) << text;
        EXPECT_EQ(acceptor->takeRows().size(), static_cast<size_t>(4 - bound)) << text;
    }
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, ExecuteRecompilesWithThePreparedParameterTypes) {
    createTable("big", {catalogtest::column("a", typeword::make(SqlTypeId::BigInt))});
    createTable("source", {catalogtest::column("x", typeword::make(SqlTypeId::BigInt))});
    runner.query("INSERT INTO source VALUES (1)");
    // Each step doubles the table and adds the current row count, 1 << step, to the copies. After
    // 14 steps it holds the values 1 to 16384, each once.
    for (int step = 0; step < 14; ++step) runner.query("INSERT INTO source SELECT x + " + std::to_string(1 << step) + " FROM source");
    // Prepared as a large load (the exclusive lock), run in a block under the
    // shared one: compiled again, with the parameter types of the PREPARE
    runner.query("PREPARE load(bigint) AS INSERT INTO big SELECT x + $1 FROM source");
    // The cast yields null if the prepared statement is of another kind, so it is asserted before
    // the lock level is read.
    auto* prepared = dynamic_cast<QueryStatement*>(session.findPreparedStatement("load")->statement.get());
    ASSERT_TRUE(prepared);
    // A precondition of the test: the recompilation described above depends on the plan having
    // been prepared for the exclusive lock.
    ASSERT_EQ(prepared->lockLevel, 2u);
    runner.query("BEGIN");
    EXPECT_EQ(runner.query("EXECUTE load(100)").commandTag, "INSERT 0 16384");
    runner.query("COMMIT");
    // Adding 100 turns 1 to 16384 into 101 to 16484, and the filter picks both ends of that range.
    // A lost or misread parameter would shift them.
    EXPECT_EQ(rows("SELECT a FROM big WHERE a < 103 OR a > 16483"), (std::vector<Texts>{{"101"}, {"102"}, {"16484"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, StatementsOtherThanQueriesGoThroughExecute) {
    EXPECT_EQ(runner.query("VACUUM").commandTag, "VACUUM");
    EXPECT_EQ(runner.query("CREATE TABLE made (a integer)").commandTag, "CREATE TABLE");
    // The table made by the statement before must be visible at once to the insert and the select
    // that follow.
    EXPECT_EQ(runner.query("INSERT INTO made VALUES (4)").commandTag, "INSERT 0 1");
    EXPECT_EQ(rows("SELECT a FROM made"), (std::vector<Texts>{{"4"}}));
}
//---------------------------------------------------------------------------
TEST_F(QueryRunnerTest, TracesOfTheSameQueryAreIdentical) {
    createTable("traced", {catalogtest::column("a", typeword::make(SqlTypeId::Integer)), catalogtest::column("b", nullable(SqlTypeId::Text))});
    runner.query("INSERT INTO traced VALUES (1, 'x'), (2, NULL), (3, 'zz')");
    const char* query = "SELECT a * 2, b || '!' FROM traced WHERE a > 1";

    // traceir: the values of the IR instructions as the run computes them
    auto traceIR = [&] {
        StringOutputStream out;
        // The trace goes to a local stream, so the former one has to be put back before this
        // function returns; otherwise tracing would go on into a destroyed object.
        OutputStream* saved = swapTraceStream(&out);
        {
            // Both settings hold until the closing brace, so just this one query is traced.
            // Addresses can differ from run to run, and the two traces are compared character by
            // character.
            test::ScopedSetting trace("traceir", "1"), mask("maskpointers", "1");
            runner.query(query);
        }
        restoreTraceStream(saved);
        return out.take();
    };
    std::string first = traceIR(), second = traceIR();
    // Without this check, a trace setting that had no effect would pass as two equal empty texts.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);

    // tracevm: a dump of the compiled program per compilation, in the working directory
    std::filesystem::path previous = std::filesystem::current_path();
    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    std::filesystem::path directory = std::filesystem::temp_directory_path() / ("talvo-trace-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    // The working directory belongs to the whole process, so it is changed only for the two traces
    // below and then set back.
    std::filesystem::current_path(directory);
    auto traceVM = [&] {
        // The files present before the run are noted, so the second call does not read the dump
        // left by the first.
        std::set<std::filesystem::path> before;
        for (auto& entry : std::filesystem::directory_iterator(directory)) before.insert(entry.path());
        {
            test::ScopedSetting trace("tracevm", "1");
            runner.query(query);
        }
        std::string dumps;
        for (auto& entry : std::filesystem::directory_iterator(directory))
            if (!before.count(entry.path())) {
                std::ifstream in(entry.path());
                std::stringstream text;
                text << in.rdbuf();
                dumps += text.str();
            }
        return dumps;
    };
    // Function names carry the number of their compilation: "_<n>_name"
    auto withoutCompilationNumbers = [](const std::string& dump) { return std::regex_replace(dump, std::regex("([@ (,])_[0-9]+_"), "$1_N_"); };
    // The two runs compile separately and get different numbers, so a name such as @_12_scan is
    // reduced to @_N_scan before comparing. The first trace is complete before the second begins,
    // as the variables are initialised in order.
    std::string firstDump = withoutCompilationNumbers(traceVM()), secondDump = withoutCompilationNumbers(traceVM());
    // The process leaves the directory before it is deleted, so that it does not stay in a working
    // directory that is gone.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
    EXPECT_FALSE(firstDump.empty());
    EXPECT_EQ(firstDump, secondDump);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
