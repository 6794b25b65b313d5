/*
 * Runs SQL statements that have to fail and compares the complete error text, SQLSTATE included.
 * Before each test the fixture adds the table r and the self-reading view loop1 to the base
 * catalog, writing them directly under an exclusive schema guard. The tests themselves are tables
 * of statements that all go through check, which takes the text from failure for one row after
 * another. The first three use the session's initial role, while the last one switches to the user
 * alice beforehand, so that her rights decide the outcome.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/StatementTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace statementerrorstest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A statement and the error it fails with
struct ErrorCase {
    /// The statement
    const char* statement;
    /// "error <SQLSTATE> <message>"
    const char* expected;
};
//---------------------------------------------------------------------------
/// The statement fixture with, in s1, a table r(id integer not null
/// primary key, name text, n integer nullable) and a view loop1 reading
/// itself; the optimizer is off, the tables have no storage
class StatementErrorsTest : public semanatest::StatementCatalogTest {
    protected:
    /// Adds the table and the view
    void SetUp() override {
        // The base fixture goes first, because the steps below use the database and the schema s1,
        // and the cases use further objects such as t, vw, s2 and the role alice that are not
        // added here.
        StatementCatalogTest::SetUp();
        // No case looks at a plan: only the error text is compared, so the optimizer's work would
        // add nothing to the result.
        options.enabled = false;
        // The catalog is changed through an exclusive guard, which is held until the end of this
        // method. All additions are made under this one guard and handed over by one commit, so no
        // statement can meet the table without the view or a view without its name.
        SchemaAccess::Exclusive::Guard guard(database.writeSchema());
        // The reference leads into the catalog held by the guard, so it must not be used after the
        // guard has gone.
        Catalog& catalog = *guard.getCatalog();
        // The columns have the positions id 0, name 1 and n 2, and {0} makes id the key. The types
        // of name and n carry the nullable flag and that of id does not. Several expected texts
        // depend on this: INSERT INTO r (name), COPY r (name) and UPDATE r SET id = DEFAULT all
        // leave id without a value and must end in 23502. The pair id and n is also used for tests
        // of column lists, such as (id, id) for a repeated name or (id, n) with a single value.
        addTableTo(catalog, s1, "r", 1, {TableColumn{"id", typeword::make(SqlTypeId::Integer), {}, ""}, TableColumn{"name", typeword::make(SqlTypeId::Text, 0, 0, true), {}, ""}, TableColumn{"n", typeword::make(SqlTypeId::Integer, 0, 0, true), {}, ""}}, {0});
        // The id is taken first because it is needed twice: it is the place of the view in
        // catalog.views and also the target of the name entry in the schema.
        uint32_t id = catalog.views.allocate();
        // The view is put in place directly instead of through CREATE VIEW. That statement
        // analyses its query, as the case with the unknown column nosuch shows, and a view reading
        // itself would fail there because its own name is not known yet. Here the text is stored
        // without being analysed, so the recursion comes to light only when a query reads loop1
        // and the expansion meets the same view again.
        catalog.views.placeAt(id, CatalogView(s1, 1, "loop1", "select * from loop1")).markCreated(catalog, false);
        // The name has to lead to the view in schema s1, because the view's own text looks up
        // loop1 without a schema. Without this entry the query on loop1 would end in 42P01,
        // relation does not exist, and not in the recursion error that the case expects. The entry
        // stores the object kind along with the id, which tells that the number is a place among
        // the views.
        catalog.namespaces.at(s1).tableObjects.insert("loop1", TableObjectId(TableObjectKind::View, id));
        // The commit comes after the view and its name entry, so that both are part of what the
        // statements of the tests get to see.
        guard.commit(0);
    }
    /// Checks each case as the session's current role
    void check(const ErrorCase* begin, const ErrorCase* end) {
        // The range is half open, as with iterators, and an empty one checks nothing. A mismatch
        // is reported with its statement and the loop goes on, so one run shows every row that
        // differs. The comparison is exact, which means that a change in wording, quoting or
        // SQLSTATE has to be repeated in the tables.
        for (auto* c = begin; c != end; ++c) EXPECT_EQ(failure(c->statement), c->expected) << c->statement;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(StatementErrorsTest, RefusedStatementKinds)
// Every statement kind the system does not support, by its keywords
{
    // Each row expects 0A000 and a text made of the statement's keywords, not a complaint about
    // the objects it names. Several forms may share one text: both ALTER EXTENSION rows, the two
    // ALTER TYPE rows, and GRANT for a privilege as well as for a role. Others are told apart more
    // finely, as ALTER TABLE is from its RENAME and SET SCHEMA forms, or ALTER FUNCTION from
    // DEPENDS ON EXTENSION. A kind can also be refused in one form only: ALTER ROLE ... SET is
    // listed here, while ALTER ROLE with LOGIN options is analysed and has its cases in
    // StatementErrors. Once a kind is supported, its row must leave this table.
    const ErrorCase cases[] = {
        {"ALTER DATABASE d SET x = 1", "error 0A000 ALTER DATABASE not implemented yet"},
        {"ALTER TYPE e ADD VALUE 'x'", "error 0A000 ALTER TYPE not implemented yet"},
        {"ALTER DEFAULT PRIVILEGES GRANT SELECT ON TABLES TO alice", "error 0A000 ALTER DEFAULT PRIVILEGES not implemented yet"},
        {"ALTER FUNCTION f(integer) DEPENDS ON EXTENSION e", "error 0A000 ALTER FUNCTION ... DEPENDS ON EXTENSION not implemented yet"},
        {"ALTER DOMAIN d SET NOT NULL", "error 0A000 ALTER DOMAIN not implemented yet"},
        {"ALTER EVENT TRIGGER e DISABLE", "error 0A000 ALTER EVENT TRIGGER not implemented yet"},
        {"ALTER EXTENSION e UPDATE", "error 0A000 ALTER EXTENSION not implemented yet"},
        {"ALTER EXTENSION e ADD TABLE t", "error 0A000 ALTER EXTENSION not implemented yet"},
        {"ALTER FOREIGN DATA WRAPPER w NO HANDLER", "error 0A000 ALTER FOREIGN DATA WRAPPER not implemented yet"},
        {"ALTER FOREIGN TABLE t ADD COLUMN b integer", "error 0A000 ALTER FOREIGN TABLE not implemented yet"},
        {"ALTER FUNCTION f(integer) IMMUTABLE", "error 0A000 ALTER FUNCTION not implemented yet"},
        {"ALTER GROUP g ADD USER alice", "error 0A000 ALTER GROUP not implemented yet"},
        {"ALTER TABLE ALL IN TABLESPACE a SET TABLESPACE b", "error 0A000 ALTER TABLE ALL IN TABLESPACE not implemented yet"},
        {"ALTER TABLESPACE a SET (seq_page_cost = 1)", "error 0A000 ALTER TABLESPACE not implemented yet"},
        {"ALTER INDEX i SET (fillfactor = 50)", "error 0A000 ALTER INDEX not implemented yet"},
        {"ALTER MATERIALIZED VIEW m SET WITHOUT CLUSTER", "error 0A000 ALTER MATERIALIZED VIEW not implemented yet"},
        {"ALTER OPERATOR + (integer, integer) SET (RESTRICT = NONE)", "error 0A000 ALTER OPERATOR not implemented yet"},
        {"ALTER OPERATOR FAMILY o USING btree ADD OPERATOR 1 < (integer, integer)", "error 0A000 ALTER OPERATOR FAMILY not implemented yet"},
        {"ALTER SCHEMA s1 OWNER TO alice", "error 0A000 ALTER SCHEMA ... OWNER TO not implemented yet"},
        {"ALTER POLICY p ON t TO alice", "error 0A000 ALTER POLICY not implemented yet"},
        {"ALTER PUBLICATION p ADD TABLE t", "error 0A000 ALTER PUBLICATION not implemented yet"},
        {"ALTER ROLE alice SET search_path = s1", "error 0A000 ALTER ROLE ... SET not implemented yet"},
        {"ALTER SEQUENCE s INCREMENT BY 2", "error 0A000 ALTER SEQUENCE not implemented yet"},
        {"ALTER SERVER s VERSION '2'", "error 0A000 ALTER SERVER not implemented yet"},
        {"ALTER TABLE t SET SCHEMA s1", "error 0A000 ALTER TABLE ... SET SCHEMA not implemented yet"},
        {"ALTER SUBSCRIPTION s DISABLE", "error 0A000 ALTER SUBSCRIPTION not implemented yet"},
        {"ALTER SYSTEM SET work_mem = 1", "error 0A000 ALTER SYSTEM not implemented yet"},
        {"ALTER TEXT SEARCH CONFIGURATION c DROP MAPPING FOR word", "error 0A000 ALTER TEXT SEARCH CONFIGURATION not implemented yet"},
        {"ALTER TEXT SEARCH DICTIONARY d (x = 1)", "error 0A000 ALTER TEXT SEARCH DICTIONARY not implemented yet"},
        {"ALTER TABLE t ADD COLUMN b integer", "error 0A000 ALTER TABLE not implemented yet"},
        {"ALTER TYPE y ADD ATTRIBUTE b integer", "error 0A000 ALTER TYPE not implemented yet"},
        {"ALTER USER MAPPING FOR alice SERVER s OPTIONS (x '1')", "error 0A000 ALTER USER MAPPING not implemented yet"},
        {"ALTER VIEW vw ALTER COLUMN a SET DEFAULT 1", "error 0A000 ALTER VIEW not implemented yet"},
        {"ALTER TABLE t RENAME TO t2", "error 0A000 ALTER TABLE ... RENAME not implemented yet"},
        {"ANALYZE t", "error 0A000 ANALYZE not implemented yet"},
        {"CHECKPOINT", "error 0A000 CHECKPOINT not implemented yet"},
        {"CLOSE c", "error 0A000 CLOSE not implemented yet"},
        {"CLUSTER t USING i", "error 0A000 CLUSTER not implemented yet"},
        {"COMMENT ON TABLE t IS 'x'", "error 0A000 COMMENT not implemented yet"},
        {"CREATE ACCESS METHOD m TYPE INDEX HANDLER h", "error 0A000 CREATE ACCESS METHOD not implemented yet"},
        {"CREATE ASSERTION a CHECK (true)", "error 0A000 CREATE ASSERTION not implemented yet"},
        {"CREATE CAST (integer AS text) WITH INOUT", "error 0A000 CREATE CAST not implemented yet"},
        {"CREATE CONVERSION c FOR 'LATIN1' TO 'UTF8' FROM f", "error 0A000 CREATE CONVERSION not implemented yet"},
        {"CREATE DATABASE d", "error 0A000 CREATE DATABASE not implemented yet"},
        {"CREATE DOMAIN d AS integer", "error 0A000 CREATE DOMAIN not implemented yet"},
        {"CREATE EVENT TRIGGER e ON ddl_command_start EXECUTE PROCEDURE f()", "error 0A000 CREATE EVENT TRIGGER not implemented yet"},
        {"CREATE EXTENSION e", "error 0A000 CREATE EXTENSION not implemented yet"},
        {"CREATE FOREIGN DATA WRAPPER w", "error 0A000 CREATE FOREIGN DATA WRAPPER not implemented yet"},
        {"CREATE LANGUAGE l", "error 0A000 CREATE LANGUAGE not implemented yet"},
        {"CREATE MATERIALIZED VIEW m AS SELECT 1", "error 0A000 CREATE MATERIALIZED VIEW not implemented yet"},
        {"CREATE OPERATOR CLASS c FOR TYPE integer USING btree AS OPERATOR 1 <", "error 0A000 CREATE OPERATOR CLASS not implemented yet"},
        {"CREATE OPERATOR FAMILY o USING btree", "error 0A000 CREATE OPERATOR FAMILY not implemented yet"},
        {"CREATE POLICY p ON t USING (true)", "error 0A000 CREATE POLICY not implemented yet"},
        {"CREATE PUBLICATION p FOR TABLE t", "error 0A000 CREATE PUBLICATION not implemented yet"},
        {"CREATE RULE u AS ON INSERT TO t DO NOTHING", "error 0A000 CREATE RULE not implemented yet"},
        {"CREATE SEQUENCE s", "error 0A000 CREATE SEQUENCE not implemented yet"},
        {"CREATE SERVER s FOREIGN DATA WRAPPER w", "error 0A000 CREATE SERVER not implemented yet"},
        {"CREATE SUBSCRIPTION s CONNECTION 'x' PUBLICATION p", "error 0A000 CREATE SUBSCRIPTION not implemented yet"},
        {"CREATE TABLE z AS SELECT 1", "error 0A000 CREATE TABLE AS not implemented yet"},
        {"CREATE TABLESPACE a LOCATION '/x'", "error 0A000 CREATE TABLESPACE not implemented yet"},
        {"CREATE TRANSFORM FOR integer LANGUAGE sql (FROM SQL WITH FUNCTION f(internal))", "error 0A000 CREATE TRANSFORM not implemented yet"},
        {"CREATE TRIGGER g AFTER INSERT ON t EXECUTE PROCEDURE f()", "error 0A000 CREATE TRIGGER not implemented yet"},
        {"CREATE USER MAPPING FOR alice SERVER s", "error 0A000 CREATE USER MAPPING not implemented yet"},
        {"DECLARE c CURSOR FOR SELECT 1", "error 0A000 DECLARE not implemented yet"},
        {"CREATE AGGREGATE a (integer) (SFUNC = f, STYPE = integer)", "error 0A000 CREATE AGGREGATE not implemented yet"},
        {"DISCARD ALL", "error 0A000 DISCARD not implemented yet"},
        {"DO 'begin end'", "error 0A000 DO not implemented yet"},
        {"DROP ASSERTION a", "error 0A000 DROP ASSERTION not implemented yet"},
        {"DROP GROUP g", "error 0A000 DROP GROUP not implemented yet"},
        {"DROP LANGUAGE l", "error 0A000 DROP LANGUAGE not implemented yet"},
        {"DROP OWNED BY alice", "error 0A000 DROP OWNED not implemented yet"},
        {"DROP ROLE alice", "error 0A000 DROP ROLE not implemented yet"},
        {"DROP SUBSCRIPTION s", "error 0A000 DROP SUBSCRIPTION not implemented yet"},
        {"DROP TABLESPACE a", "error 0A000 DROP TABLESPACE not implemented yet"},
        {"DROP USER MAPPING FOR alice SERVER s", "error 0A000 DROP USER MAPPING not implemented yet"},
        {"FETCH c", "error 0A000 FETCH not implemented yet"},
        {"GRANT SELECT ON t TO alice", "error 0A000 GRANT not implemented yet"},
        {"GRANT alice TO postgres", "error 0A000 GRANT not implemented yet"},
        {"IMPORT FOREIGN SCHEMA a FROM SERVER s INTO s1", "error 0A000 IMPORT FOREIGN SCHEMA not implemented yet"},
        {"LISTEN c", "error 0A000 LISTEN not implemented yet"},
        {"LOAD 'x'", "error 0A000 LOAD not implemented yet"},
        {"LOCK t", "error 0A000 LOCK not implemented yet"},
        {"NOTIFY c", "error 0A000 NOTIFY not implemented yet"},
        {"REASSIGN OWNED BY alice TO postgres", "error 0A000 REASSIGN OWNED not implemented yet"},
        {"REFRESH MATERIALIZED VIEW m", "error 0A000 REFRESH MATERIALIZED VIEW not implemented yet"},
        {"REINDEX TABLE t", "error 0A000 REINDEX not implemented yet"},
        {"RESET SESSION AUTHORIZATION", "error 0A000 RESET SESSION AUTHORIZATION not implemented yet"},
        {"SECURITY LABEL ON TABLE t IS 'x'", "error 0A000 SECURITY LABEL not implemented yet"},
        {"SET CONSTRAINTS ALL DEFERRED", "error 0A000 SET CONSTRAINTS not implemented yet"},
        {"TRUNCATE t", "error 0A000 TRUNCATE not implemented yet"},
        {"UNLISTEN c", "error 0A000 UNLISTEN not implemented yet"},
    };
    // The bounds come from the array itself, so rows can be added or removed without keeping a
    // count in step.
    check(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST_F(StatementErrorsTest, QueryErrors)
// The query blocks, their FROM items, table functions, WITH, set operations and VALUES
{
    // Some rows depend on a detail. SELECT $2::integer complains about $1, because using number 2
    // implies a first parameter, and nothing gives that one a type. Positions in GROUP BY start at
    // 1, so with one selected column both 0 and 2 are out of range. CUBE over 11 entries stands
    // for 2^11 = 2048 grouping sets, which is over the limit. LIMIT -1, LIMIT $1 and OFFSET 1 + 1
    // all end in the same type error. DISTINCT ON (id) needs a sort order that starts with id, so
    // ORDER BY n alone does not match.
    const ErrorCase cases[] = {
        // The dispatch
        {"SELECT $1", "error 42P18 unable to infer the data type for parameter $1"},
        {"SELECT $2::integer", "error 42P18 unable to infer the data type for parameter $1"},
        // The SELECT block and its select list
        {"SELECT a FROM t FOR UPDATE", "error 0A000 locking specifier not implemented yet"},
        {"SELECT a INTO z FROM t", "error 0A000 SELECT INTO not implemented yet"},
        {"SELECT a FROM t WHERE a", "error 42804 argument of WHERE must be type boolean"},
        {"SELECT count(*) FROM t HAVING count(*)", "error 42804 argument of HAVING must be type boolean"},
        {"SELECT sum(a) OVER w FROM t WINDOW w AS (), w AS (ORDER BY a)", "error 42P20 window \"w\" is already defined"},
        {"SELECT nosuch.* FROM t", "error 42P01 missing FROM-clause entry for table \"nosuch\""},
        {"SELECT nosuch FROM t", "error 42703 column nosuch does not exist"},
        {"SELECT count(*), t.* FROM t", "error 42803 column \"t.a\" must appear in the GROUP BY clause or be used in an aggregate function"},
        {"SELECT count(*), * FROM t", "error 42803 column \"a\" must appear in the GROUP BY clause or be used in an aggregate function"},
        // GROUP BY
        {"SELECT a FROM t GROUP BY 2", "error 42P10 GROUP BY position 2 is not in select list"},
        {"SELECT a FROM t GROUP BY 0", "error 42P10 GROUP BY position 0 is not in select list"},
        {"SELECT a FROM t GROUP BY nosuch", "error 42P10 GROUP BY column nosuch is not in select list"},
        {"SELECT id, name FROM r GROUP BY n", "error 42803 column \"id\" must appear in the GROUP BY clause or be used in an aggregate function"},
        {"SELECT count(*) FROM t GROUP BY CUBE (a, a, a, a, a, a, a, a, a, a, a)", "error 54000 too many grouping sets"},
        // ORDER BY, DISTINCT ON, LIMIT
        {"SELECT a FROM t ORDER BY a USING <", "error 0A000 ORDER BY ... USING not implemented yet"},
        {"SELECT a FROM t ORDER BY 2", "error 42P10 ORDER BY position 2 is not in select list"},
        {"SELECT DISTINCT a FROM t ORDER BY a + 1", "error 42P10 for SELECT DISTINCT, ORDER BY expressions must appear in select list"},
        {"SELECT DISTINCT ON (id) id, n FROM r ORDER BY n", "error 42P10 SELECT DISTINCT ON expressions must match initial ORDER BY expressions"},
        {"SELECT a FROM t LIMIT -1", "error 42804 argument of LIMIT must be type bigint"},
        {"SELECT a FROM t LIMIT $1", "error 42804 argument of LIMIT must be type bigint"},
        {"SELECT a FROM t OFFSET 1 + 1", "error 42804 argument of OFFSET must be type bigint"},
        // VALUES
        {"VALUES (1), (1, 2)", "error 42601 VALUES lists must all be the same length"},
        {"VALUES (1), (true)", "error 42804 data type mismatch, unable to generalize types integer and boolean"},
        {"VALUES ((SELECT 1))", "error 42601 subqueries are not supported in the current context"},
        // FROM items and table references
        {"SELECT * FROM t, t", "error 42712 table name \"t\" specified more than once"},
        {"SELECT * FROM t TABLESAMPLE reservoir (-1)", "error 42601 First sampling argument has to be at least 0"},
        {"SELECT * FROM t TABLESAMPLE reservoir (2.5)", "error 42601 First sampling argument has to be a constant int"},
        {"SELECT * FROM t TABLESAMPLE bernoulli (10)", "error 0A000 Sampling method bernoulli not implemented yet"},
        {"SELECT * FROM t TABLESAMPLE s1.reservoir (10)", "error 42601 No indirect names allowed for sampling method"},
        {"SELECT * FROM XMLTABLE('/x' PASSING '<x/>' COLUMNS a integer)", "error 0A000 XML support not implemented yet"},
        {"SELECT * FROM d.s1.t.z", "error 42601 improper qualified name (too many dotted names): d.s1.t.z"},
        {"SELECT * FROM nosuch.t", "error 3F000 schema \"nosuch\" does not exist"},
        {"SELECT * FROM nosuch", "error 42P01 relation \"nosuch\" does not exist"},
        {"SELECT * FROM loop1", "error XX000 infinite recursion in view expansion"},
        // Joins
        {"SELECT * FROM t JOIN u ON t.a", "error 42804 argument of JOIN/ON must be type boolean"},
        {"SELECT * FROM t JOIN u USING (nosuch)", "error 42703 column nosuch specified in USING clause does not exist in left table"},
        {"SELECT * FROM (t CROSS JOIN s2.u) JOIN s1.u AS u1 USING (a)", "error 42702 column reference \"a\" is ambiguous"},
        {"SELECT * FROM t JOIN (SELECT true AS a) AS b USING (a)", "error 42883 cannot compare integer and boolean"},
        {"SELECT * FROM t JOIN t ON true", "error 42712 table name \"t\" specified more than once"},
        // Table functions
        {"SELECT * FROM generate_series(1, 2) WITH ORDINALITY", "error 0A000 ORDINALITY not implemented yet"},
        {"SELECT * FROM ROWS FROM (generate_series(1, 2))", "error 0A000 ROWS FROM not implemented yet"},
        {"SELECT * FROM lower('a')", "error 42809 non-table function lower is not allowed here"},
        {"SELECT * FROM generate_series(1)", "error 42601 expected 2 arguments in call to generate_series, got 1"},
        {"SELECT * FROM generate_series(1, true)", "error 42804 generate_series requires integer arguments"},
        {"SELECT * FROM unnest(1)", "error 42883 unnest needs one array argument"},
        {"SELECT * FROM json_array_elements('[1]', 2)", "error 42601 expected 1 argument in call to json_array_elements, got 2"},
        {"SELECT * FROM talvo.kmeans(TABLE (t), 0 ORDER BY a)", "error 42601 number of clusters too small in call to kmeans"},
        {"SELECT * FROM talvo.csvview()", "error 42601 expected 1-3 arguments in call to csvview, got 0"},
        {"SELECT * FROM talvo.csvview('/tmp/x', 'format csv', 'a integer); drop table t; (')", "error 42601 malformed schema in call to csvview"},
        {"SELECT * FROM talvo.csvview('/tmp/x', 'nosuch 1')", "error 42601 invalid COPY option nosuch"},
        {"SELECT * FROM generate_series(1, 2) AS x (a integer)", "error 0A000 table function aliases with column definitions not implemented yet"},
        // WITH
        {"WITH c AS (SELECT 1), c AS (SELECT 2) SELECT * FROM c", "error 42712 WITH query name \"c\" specified more than once"},
        {"WITH c (x, y) AS (SELECT 1) SELECT * FROM c", "error 42P10 WITH query \"c\" has 1 columns available but 2 columns specified"},
        {"WITH RECURSIVE c AS (SELECT * FROM c) SELECT * FROM c", "error 42601 recursive ctes must begin with a union operator"},
        {"WITH RECURSIVE c (x) AS (SELECT 1 UNION ALL SELECT x, x FROM c) SELECT * FROM c", "error 42601 each union query must have the same number of columns"},
        // Set operations
        {"SELECT 1 UNION SELECT 1, 2", "error 42601 each union query must have the same number of columns"},
        {"SELECT 1 INTERSECT SELECT true", "error 42804 data type mismatch, unable to generalize types integer and boolean"},
        {"SELECT $1 EXCEPT SELECT $2", "error 42P18 unable to infer data type, use $1::type to specify a type"},
    };
    // For the later groups: in (t CROSS JOIN s2.u) both sides bring a column a, so USING (a)
    // cannot tell which one is meant, whereas USING (nosuch) finds none in the left table. An
    // integer is not taken as a condition, so ON t.a fails just as WHERE a does. The schema text
    // given to csvview must be a column list and nothing more, so one that closes the parenthesis
    // early is malformed. In SELECT $1 EXCEPT SELECT $2 neither side offers a type for the other
    // to take over, which is why the message suggests a cast.
    check(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST_F(StatementErrorsTest, StatementErrors)
// A few characteristic errors and refusals of each analysed statement kind
{
    // Many rows are built to get past an earlier check. PARTITION BY hash (b) sets storage =
    // paged, since without it the storage option is refused before the unknown column b is
    // noticed. The foreign tables after the first use SERVER stream, as any other server is
    // refused. The order of checks shows in two rows for the schema nosuch: with PRIMARY KEY (c)
    // the unknown key column is reported, and only without it the schema. The table t has one
    // column, so VALUES (1, 2) is too long, while r (id, n) with one value is too short.
    const ErrorCase cases[] = {
        // Transactions, VACUUM, CREATE SCHEMA
        {"PREPARE TRANSACTION 'x'", "error 0A000 prepared transactions are not supported"},
        {"COMMIT PREPARED 'x'", "error 0A000 prepared transactions are not supported"},
        {"BEGIN ISOLATION LEVEL SERIALIZABLE", "error 0A000 cannot guarantee serializability yet"},
        {"VACUUM (nosuch) t", "error 42601 unknown vacuum option 'nosuch'"},
        {"VACUUM vw", "error 0A000 VACUUM is not supported for vw"},
        {"CREATE SCHEMA z CREATE TABLE y (a integer)", "error 0A000 schema elements not implemented yet"},
        {"CREATE SCHEMA z AUTHORIZATION alice", "error 0A000 AUTHORIZATION not implemented yet"},
        // DROP
        {"DROP TRIGGER g ON t", "error 0A000 DROP TRIGGER not implemented yet"},
        {"DROP TABLE nosuch.t", "error 3F000 schema \"nosuch\" does not exist"},
        {"DROP SEQUENCE t", "error 0A000 DROP SEQUENCE not implemented yet"},
        {"DROP FUNCTION f", "error 0A000 DROP FUNCTION not implemented yet"},
        // PREPARE, EXECUTE, DEALLOCATE
        {"EXECUTE nosuch", "error 26000 prepared statement \"nosuch\" does not exist"},
        {"DEALLOCATE nosuch", "error 26000 prepared statement \"nosuch\" does not exist"},
        {"PREPARE p AS SELECT $1", "error 42P18 unable to infer the data type for parameter $1"},
        {"PREPARE p AS SELECT nosuch FROM t", "error 42703 column nosuch does not exist"},
        // Roles
        {"CREATE ROLE z LOGIN NOLOGIN", "error 42601 conflicting or redundant options"},
        {"CREATE ROLE z BYPASSRLS", "error 42704 unsupported role parameter \"bypassrls\""},
        {"ALTER ROLE alice LOGIN NOLOGIN", "error 42601 conflicting or redundant options"},
        {"CREATE ROLE CURRENT_USER", "error 42939 CURRENT_USER cannot be used as a role name here"},
        // INSERT
        {"INSERT INTO t VALUES (1) ON CONFLICT DO NOTHING", "error 0A000 ON CONFLICT not implemented yet"},
        {"INSERT INTO d.s1.t.z VALUES (1)", "error 42601 improper qualified name (too many dotted names): d.s1.t.z"},
        {"INSERT INTO nosuch.t VALUES (1)", "error 3F000 schema \"nosuch\" does not exist"},
        {"INSERT INTO nosuch VALUES (1)", "error 42P01 relation \"nosuch\" does not exist"},
        {"INSERT INTO vw VALUES (1)", "error 0A000 INSERT is not supported for vw"},
        {"INSERT INTO t (a[1]) VALUES (1)", "error 0A000 inserting sub-values not implemented yet"},
        {"INSERT INTO t (nosuch) VALUES (1)", "error 42703 column \"nosuch\" of relation \"t\" does not exist"},
        {"INSERT INTO r (id, id) VALUES (1, 2)", "error 42601 column \"id\" specified more than once"},
        {"INSERT INTO r (id, n) VALUES (1)", "error 42601 INSERT has more target columns than expressions"},
        {"INSERT INTO t VALUES (1, 2)", "error 42601 INSERT has more expressions than target columns"},
        {"INSERT INTO r (name) VALUES ('x')", "error 23502 null value in column \"id\" violates not-null constraint"},
        {"INSERT INTO t VALUES (true)", "error 42804 unable to cast from boolean to integer"},
        // UPDATE and DELETE
        {"DELETE FROM t WHERE CURRENT OF c", "error 0A000 CURRENT OF not implemented yet"},
        {"UPDATE nosuch SET a = 1", "error 42P01 relation \"nosuch\" does not exist"},
        {"UPDATE vw SET a = 1", "error 42501 cannot update vw"},
        {"DELETE FROM vw", "error 42501 cannot delete from vw"},
        {"DELETE FROM t WHERE a", "error 42804 argument of WHERE must be type boolean"},
        {"UPDATE t SET a[1] = 1", "error 0A000 inserting sub-values not implemented yet"},
        {"UPDATE t SET nosuch = 1", "error 42703 column \"nosuch\" of relation \"t\" does not exist"},
        {"UPDATE t SET a = 1, a = 2", "error 42601 column \"a\" specified more than once"},
        {"UPDATE r SET id = DEFAULT", "error 23502 null value in column \"id\" violates not-null constraint"},
        {"UPDATE t SET a = true", "error 42804 unable to cast from boolean to integer"},
        {"UPDATE r SET (id, n) = (1, 2, 3)", "error 42601 number of columns does not match number of values"},
        // COPY
        {"COPY BINARY t FROM STDIN", "error 0A000 COPY BINARY not implemented yet"},
        {"COPY t FROM PROGRAM 'cat'", "error 0A000 COPY FROM PROGRAM not implemented yet"},
        {"COPY t TO PROGRAM 'cat'", "error 0A000 COPY TO PROGRAM not implemented yet"},
        {"COPY vw FROM STDIN", "error 0A000 COPY is not supported for vw"},
        {"COPY t (nosuch) FROM STDIN", "error 42703 column \"nosuch\" of relation \"t\" does not exist"},
        {"COPY r (id, id) FROM STDIN", "error 42601 column \"id\" specified more than once"},
        {"COPY r (name) FROM STDIN", "error 23502 null value in column \"id\" violates not-null constraint"},
        {"COPY t FROM STDIN (FORMAT csv, FORMAT text)", "error 42601 conflicting or redundant options in COPY statement"},
        {"COPY t FROM STDIN (nosuch 1)", "error 42601 invalid COPY option nosuch"},
        {"COPY t FROM STDIN (FORMAT foo)", "error 22023 unknown file format foo"},
        {"COPY t FROM STDIN (FORMAT csv, DELIMITER ',', QUOTE ',')", "error 22023 quote and delimiter must be different"},
        {"COPY (SELECT nosuch FROM t) TO STDOUT", "error 42703 column nosuch does not exist"},
        // CREATE FUNCTION
        {"CREATE OR REPLACE FUNCTION h() RETURNS integer AS 'select 1' LANGUAGE sql", "error 0A000 CREATE OR REPLACE FUNCTION not implemented yet"},
        {"CREATE FUNCTION h() RETURNS integer LANGUAGE sql", "error 42601 missing AS or FULFILL WITH FUNCTION"},
        {"CREATE FUNCTION h() RETURNS integer AS 'select 1'", "error 42601 missing LANGUAGE"},
        {"CREATE FUNCTION h() RETURNS integer AS 'select 1' LANGUAGE sql LANGUAGE sql", "error 42601 duplicate LANGUAGE"},
        {"CREATE FUNCTION h(a integer DEFAULT true) RETURNS integer AS 'select 1' LANGUAGE sql", "error 42804 default argument has incorrect type"},
        {"CREATE FUNCTION h(VARIADIC a integer ARRAY) RETURNS integer AS 'select 1' LANGUAGE sql", "error 0A000 VARIADIC parameters not implemented yet"},
        {"CREATE FUNCTION nosuch.h() RETURNS integer AS 'select 1' LANGUAGE sql", "error 3F000 schema \"nosuch\" does not exist"},
        // CREATE TABLE
        {"CREATE TEMP TABLE z (a integer)", "error 0A000 temp tables not implemented yet"},
        {"CREATE TABLE z (a integer, LIKE t)", "error 0A000 table like not implemented yet"},
        {"CREATE TABLE z (a integer) WITH OIDS", "error 0A000 WITH OID not implemented yet"},
        {"CREATE TABLE z (a integer) WITH (nosuch = 1)", "error 42601 unknown table option 'nosuch'"},
        {"CREATE TABLE z (a integer) WITH (storage = tiles, storage = paged)", "error 42601 redundant storage option"},
        {"CREATE TABLE z (a integer) WITH (storage = foo)", "error 42601 unknown storage option 'foo'"},
        {"CREATE TABLE z (a integer) PARTITION BY hash (a)", "error 0A000 partitioning not supported for this storage option"},
        {"CREATE TABLE z (a integer) PARTITION BY hash (b) WITH (storage = paged)", "error 42703 column \"b\" named in partition key does not exist"},
        {"CREATE TABLE z (a integer PRIMARY KEY, b integer PRIMARY KEY)", "error 42P16 multiple primary keys are not allowed"},
        {"CREATE TABLE z (a integer CHECK (a > 0))", "error 0A000 check constraints not implemented yet"},
        {"CREATE TABLE z (a integer DEFAULT true)", "error 42804 data type mismatch in default specification"},
        {"CREATE TABLE z (a integer REFERENCES r (id, n))", "error 42830 number of referencing and referenced columns for foreign key disagree"},
        {"CREATE TABLE nosuch.z (a integer, PRIMARY KEY (c))", "error 42703 column \"c\" named in key does not exist"},
        {"CREATE TABLE nosuch.z (a integer)", "error 3F000 schema \"nosuch\" does not exist"},
        {"CREATE TABLE pg_catalog.z (a integer)", "error 42501 permission denied for schema pg_catalog"},
        // CREATE INDEX
        {"CREATE INDEX CONCURRENTLY i ON t (a)", "error 0A000 concurrent indexes not implemented yet"},
        {"CREATE INDEX i ON t (a) WHERE a > 0", "error 0A000 partial indexes not implemented yet"},
        {"CREATE INDEX i ON nosuch (a)", "error 42P01 relation \"nosuch\" does not exist"},
        {"CREATE INDEX i ON t ((a + 1))", "error 0A000 indexes on expressions are not implemented yet"},
        // CREATE VIEW
        {"CREATE VIEW z (a, b) AS SELECT 1", "error 42601 CREATE VIEW specifies more column names than columns"},
        {"CREATE VIEW z AS SELECT nosuch FROM t", "error 42703 column nosuch does not exist"},
        {"CREATE VIEW nosuch.z AS SELECT 1", "error 3F000 schema \"nosuch\" does not exist"},
        // CREATE FOREIGN TABLE
        {"CREATE FOREIGN TABLE z (a integer) SERVER files", "error 0A000 only stream foreign tables are implemented yet"},
        {"CREATE FOREIGN TABLE z (a integer, LIKE t) SERVER stream", "error 0A000 table like not implemented yet"},
        {"CREATE FOREIGN TABLE nosuch.z (a integer) SERVER stream", "error 3F000 schema \"nosuch\" does not exist"},
        // EXPLAIN
        {"EXPLAIN (nosuch) SELECT 1", "error 42601 unknown explain option \"nosuch\""},
        {"EXPLAIN SELECT nosuch FROM t", "error 42703 column nosuch does not exist"},
        // SET and SHOW
        {"SET LOCAL search_path = s1", "error 0A000 SET LOCAL not implemented."},
        {"SET TIME ZONE 'UTC'", "error 0A000 Only setting variables to values is implemented."},
        {"SET search_path FROM CURRENT", "error 0A000 Only setting variables to values is implemented."},
        {"SHOW nosuch", "error 42704 unrecognized configuration parameter \"nosuch\""},
        // VISUALIZE
        {"VISUALIZE SELECT nosuch FROM t WITH bar", "error 42703 column nosuch does not exist"},
    };
    // Every row is expected to fail, so no row relies on the effects of an earlier one. That is
    // why the name z can serve again and again for schemas, roles, tables and views: none of them
    // comes into being. A statement that unexpectedly succeeded could change the catalog for the
    // rows after it, so with several mismatches the first one is the place to start. The wording
    // is also specific to the statement: an unknown column is reported bare in a query, but with
    // its relation in INSERT, UPDATE and COPY, and a write to vw gives 0A000 for INSERT but 42501
    // for UPDATE and DELETE.
    check(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
TEST_F(StatementErrorsTest, PrivilegeErrors)
// The rights of a role that is no superuser and owns none of the objects
{
    // The user is changed only after SetUp has filled the catalog, and before the first case,
    // because check runs the statements as whoever the session names at that moment. It need not
    // be changed back, as each test has its own fixture object.
    session.settings.user = "alice";
    // The right that is tested differs by statement. Reading and writing need a right on the table
    // or view, and for vw the view itself is named in the error. Creating a table, view or
    // function without a schema name fails at s1, where such names are placed. CREATE INDEX asks
    // for ownership of the table instead. The LEAKPROOF row puts its function into the schema
    // mine, because in s1 the schema error would come first. Files are reserved for superusers
    // both in COPY to a path and in csvview, whereas COPY to STDOUT depends on the table's rights.
    const ErrorCase cases[] = {
        {"SELECT * FROM t", "error 42501 permission denied for table \"t\""},
        {"SELECT * FROM vw", "error 42501 permission denied for table \"vw\""},
        {"INSERT INTO r SELECT * FROM r", "error 42501 permission denied for table \"r\""},
        {"COPY t FROM STDIN", "error 42501 permission denied for table \"t\""},
        {"COPY t TO STDOUT", "error 42501 permission denied for table \"t\""},
        {"COPY (SELECT * FROM t) TO STDOUT", "error 42501 permission denied for table \"t\""},
        {"COPY s2.t TO '/tmp/x'", "error 42501 file system access is limited to super users"},
        {"SELECT * FROM talvo.csvview('/tmp/x')", "error 42501 file system access is limited to super users"},
        {"INSERT INTO t VALUES (1)", "error 42501 permission denied for table \"t\""},
        {"UPDATE t SET a = 1", "error 42501 permission denied for table \"t\""},
        {"DELETE FROM t", "error 42501 permission denied for table \"t\""},
        {"VACUUM t", "error 42501 permission denied for table \"t\""},
        {"CREATE SCHEMA z", "error 42501 permission denied in create schema"},
        {"DROP TABLE s2.t", "error 42501 permission denied for schema s2"},
        {"CREATE TABLE z (a integer)", "error 42501 permission denied for schema s1"},
        {"CREATE VIEW z AS SELECT 1", "error 42501 permission denied for schema s1"},
        {"CREATE FUNCTION h() RETURNS integer AS 'select 1' LANGUAGE sql", "error 42501 permission denied for schema s1"},
        {"CREATE FUNCTION mine.h() RETURNS integer AS 'select 1' LANGUAGE sql LEAKPROOF", "error 42501 LEAKPROOF may only be set by a superuser"},
        {"CREATE INDEX i ON t (a)", "error 42501 must be owner of table t"},
        {"CREATE FOREIGN TABLE z (a integer) SERVER stream", "error 42501 permission denied for schema s1"},
    };
    // Several statements here are well formed and name existing objects, such as SELECT * FROM t
    // or INSERT INTO t VALUES (1), so it is the role alone that makes them fail. If such a row
    // reports something other than 42501, either alice's rights in the base catalog have changed
    // or another check now runs before that of the rights.
    check(std::begin(cases), std::end(cases));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
