/*
 * Runs SQL text through the analysis of CREATE TABLE and CREATE FOREIGN TABLE and compares either
 * the fields of the resulting statement or the text of the error. The fixture's helpers parse the
 * text, call one analysis and narrow the result to its statement class, so that a test can read
 * keys or storage directly. Refusals go through outcome, which turns a failed analysis into a
 * string that a table of cases can hold. Where a case breaks two rules at once, its expected error
 * pins which check runs first. A change of role lasts for the remainder of a test.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/DefinitionTestSupport.hpp"
#include "rts/statement/CreateForeignTableStatement.hpp"
#include "rts/statement/CreateTableStatement.hpp"
#include "rts/statement/StatementAnalysis.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysiscreatetabletest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::describePositions;
using talvo::semanatest::describeTableColumns;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The catalog with tables to reference and the role alice
class CreateTableAnalysis : public semanatest::DefinitionCatalogTest {
    protected:
    /// Analyses a CREATE TABLE statement
    std::unique_ptr<CreateTableStatement> createTable(const std::string& text) { return semanatest::statementAs<CreateTableStatement>(analyzeCreateTable(*analysis, parse(text)), statementkind::CreateTable); }
    /// The outcome of a CREATE TABLE: "ok" or the error
    std::string createTableOutcome(const std::string& text) {
        // Only success or failure counts here, so the analysed statement is dropped at once. The
        // lambda returns a std::string because outcome puts the error text in its place on
        // failure.
        return outcome([&] {
            createTable(text);
            return std::string("ok");
        });
    }
    /// Analyses a CREATE FOREIGN TABLE statement
    std::unique_ptr<CreateForeignTableStatement> createForeignTable(const std::string& text) { return semanatest::statementAs<CreateForeignTableStatement>(analyzeCreateForeignTable(*analysis, parse(text)), statementkind::CreateForeignTable); }
};
//---------------------------------------------------------------------------
/// A refused statement and its error
struct RefusalCase {
    /// The statement
    const char* text;
    /// "error <SQLSTATE> <message>"
    const char* expected;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CreateTableAnalysis, StatementFields)
// Owner, creation schema, name, columns and keys in the statement's order
{
    // The columns take the positions 0 for a, 1 for b and 2 for c, and the key expectations below
    // are written in these positions rather than in names.
    auto statement = createTable("CREATE TABLE t (a int PRIMARY KEY, b text NOT NULL DEFAULT 'x', c bigint REFERENCES r (a) ON DELETE RESTRICT, UNIQUE (b, a))");
    EXPECT_EQ(statement->ownerId, 1u);
    EXPECT_EQ(statement->namespaceId, s1);
    EXPECT_EQ(statement->name, "t");
    // Column a was written without NOT NULL and gets it from PRIMARY KEY. REFERENCES adds no such
    // mark, so c stays nullable, while b carries the NOT NULL it was written with.
    EXPECT_EQ(describeTableColumns(statement->columns), "a integer not null; b text not null default 'x'; c bigint");
    EXPECT_EQ(describePositions(statement->primaryKey), "[0]");
    ASSERT_EQ(statement->uniqueConstraints.size(), 1u);
    // The written order (b, a) survives as [1,0]. Sorting the positions would make this key equal
    // to UNIQUE (a, b), which counts as a different key.
    EXPECT_EQ(describePositions(statement->uniqueConstraints[0]), "[1,0]");
    ASSERT_EQ(statement->foreignKeys.size(), 1u);
    // {2} is the position of c, the referencing column. Restrict comes from the written ON DELETE;
    // the other action and the match kind were not written and fall back to NoAction and Simple.
    EXPECT_EQ(statement->foreignKeys[0], (ForeignKey{r, rPrimary, 0, {2}, ForeignKeyMatch::Simple, ForeignKeyAction::Restrict, ForeignKeyAction::NoAction}));
    EXPECT_TRUE(statement->partitionKey.empty());
    // Mapped is the format a table gets when no storage option is written.
    EXPECT_EQ(statement->storage, StorageKind::Mapped);
    EXPECT_FALSE(statement->ifNotExists);

    // A written schema, IF NOT EXISTS, and no columns at all
    statement = createTable("CREATE TABLE IF NOT EXISTS s2.\"T\" ()");
    // A written schema takes the place of the creation schema s1, which the unqualified name above
    // received.
    EXPECT_EQ(statement->namespaceId, s2);
    // The quoted name keeps its capital letter.
    EXPECT_EQ(statement->name, "T");
    EXPECT_TRUE(statement->columns.empty());
    EXPECT_TRUE(statement->ifNotExists);
}
//---------------------------------------------------------------------------
TEST_F(CreateTableAnalysis, UniqueKeysOrderedByPositions)
// Unique keys leave the set ordered by their positions as unsigned numbers, each once
{
    // As positions the keys read [1,0], [1], [0,1] and [1,0]. Comparing them number by number puts
    // [0,1] first, then [1] before [1,0] because a prefix sorts ahead of the longer key, and the
    // repeated [1,0] disappears.
    auto statement = createTable("CREATE TABLE t (a int, b int, UNIQUE (b, a), UNIQUE (b), UNIQUE (a, b), UNIQUE (b, a))");
    std::string keys;
    // The keys are joined without a separator; the brackets round each one still show where it
    // ends.
    for (auto& key : statement->uniqueConstraints) keys += describePositions(key);
    EXPECT_EQ(keys, "[0,1][1][1,0]");
}
//---------------------------------------------------------------------------
TEST_F(CreateTableAnalysis, StorageOptions)
// The storage option selects the format by its exact text
{
    struct Case {
        const char* with;
        StorageKind expected;
    };
    // The empty text and WITHOUT OIDS both leave the default in force. A quoted 'paged' means the
    // same as the bare word, and a prefix as in x.storage does not change which option is meant.
    Case cases[] = {{"", StorageKind::Mapped},
                    {" WITHOUT OIDS", StorageKind::Mapped},
                    {" WITH (storage = mapped)", StorageKind::Mapped},
                    {" WITH (storage = paged_old)", StorageKind::PagedOld},
                    {" WITH (storage = tiles)", StorageKind::Tiles},
                    {" WITH (storage = paged)", StorageKind::Paged},
                    {" WITH (storage = 'paged')", StorageKind::Paged},
                    {" WITH (x.storage = tiles)", StorageKind::Tiles}};
    // The option text is appended directly to the statement, which is why each non-empty case
    // starts with a space.
    for (auto& c : cases) EXPECT_EQ(createTable(std::string("CREATE TABLE t (a int)") + c.with)->storage, c.expected) << c.with;
}
//---------------------------------------------------------------------------
TEST_F(CreateTableAnalysis, HashPartitionKey)
// Positions sorted and each once, only for the paged format
{
    // The key is written as positions 1, 0, 1 and becomes [0,1]. Unlike a UNIQUE key, a partition
    // key loses both its written order and its repetitions.
    auto statement = createTable("CREATE TABLE t (a int, b int) PARTITION BY hash (b, a, b) WITH (storage = paged)");
    EXPECT_EQ(describePositions(statement->partitionKey), "[0,1]");
    EXPECT_EQ(statement->storage, StorageKind::Paged);
}
//---------------------------------------------------------------------------
TEST_F(CreateTableAnalysis, Refusals)
// Unsupported forms, bad options and keys, in the order they are checked
{
    // Several cases hold two errors to fix the order of the checks: TEMP together with OF reports
    // the temp table, and the absent schema is reported only once elements and options are in
    // order. Giving storage twice is refused even when both values agree, and Paged with a capital
    // does not match paged, whether quoted or not.
    RefusalCase cases[] = {
        {"CREATE UNLOGGED TABLE t (a int)", "error 0A000 temp tables not implemented yet"},
        {"CREATE TEMP TABLE t OF x", "error 0A000 temp tables not implemented yet"},
        {"CREATE TABLE t OF x", "error 0A000 type specifications for tables not implemented yet"},
        {"CREATE TABLE t (a int) INHERITS (p)", "error 0A000 table inheritance not implemented yet"},
        {"CREATE TABLE t PARTITION OF p FOR VALUES IN (1)", "error 0A000 table inheritance not implemented yet"},
        {"CREATE TABLE t (a int) ON COMMIT DROP", "error 0A000 on commit clauses not implemented yet"},
        {"CREATE TABLE t (a int) TABLESPACE x", "error 0A000 tablespaces not implemented yet"},
        {"CREATE TABLE t (a int, LIKE u)", "error 0A000 table like not implemented yet"},
        {"CREATE TABLE t (a int) WITH OIDS", "error 0A000 WITH OID not implemented yet"},
        {"CREATE TABLE t (a int) WITH (storage = 'Paged')", "error 42601 unknown storage option 'Paged'"},
        {"CREATE TABLE t (a int) WITH (storage = Paged)", "error 42601 unknown storage option 'Paged'"},
        {"CREATE TABLE t (a int) WITH (storage = '')", "error 42601 unknown storage option ''"},
        {"CREATE TABLE t (a int) WITH (storage = tiles, storage = tiles)", "error 42601 redundant storage option"},
        {"CREATE TABLE t (a int) WITH (fillfactor = 70)", "error 42601 unknown table option 'fillfactor'"},
        {"CREATE TABLE t (a int) WITH (storage)", "error 42601 storage type required"},
        {"CREATE TABLE t (a int) PARTITION BY hash (a)", "error 0A000 partitioning not supported for this storage option"},
        {"CREATE TABLE t (a int) PARTITION BY hash (a) WITH (storage = tiles)", "error 0A000 partitioning not supported for this storage option"},
        {"CREATE TABLE t (a int) PARTITION BY range (a) WITH (storage = paged)", "error 42601 unknown partition strategy 'range'"},
        {"CREATE TABLE t (a int) PARTITION BY hash (z) WITH (storage = paged)", "error 42703 column \"z\" named in partition key does not exist"},
        {"CREATE TABLE t (a int) PARTITION BY hash ((a + 1)) WITH (storage = paged)", "error 0A000 partition keys on expressions not implemented yet"},
        // Element errors come before option errors, those before the schema
        {"CREATE TABLE t (a int, a int) WITH (fillfactor = 70)", "error 42701 column \"a\" specified more than once"},
        {"CREATE TABLE nosuchschema.t (a int, b int, PRIMARY KEY (c))", "error 42703 column \"c\" named in key does not exist"},
        {"CREATE TABLE nosuchschema.t (a int) WITH (storage)", "error 42601 storage type required"},
        {"CREATE TABLE nosuchschema.t (a int)", "error 3F000 schema \"nosuchschema\" does not exist"},
        {"CREATE TABLE pg_catalog.t (a int)", "error 42501 permission denied for schema pg_catalog"},
        {"CREATE TABLE talvo.t (a int)", "error 42501 permission denied for schema talvo"},
    };
    // The statement is printed on a mismatch, since the loop alone would not tell which case
    // failed.
    for (auto& c : cases) EXPECT_EQ(createTableOutcome(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(CreateTableAnalysis, PrivilegesOfAnotherRole)
// CREATE on the schema, then REFERENCES on every referenced table
{
    // The role must change before the analysis runs, because owner and rights are taken from it.
    // alice may create in s1 but not in s2, and has no REFERENCES right on r.
    useRole("alice");
    auto statement = createTable("CREATE TABLE t (a int)");
    EXPECT_EQ(statement->ownerId, alice);
    EXPECT_EQ(statement->namespaceId, s1);
    // The last case lacks both rights and reports the schema, so the CREATE right is checked
    // before any referenced table.
    RefusalCase cases[] = {
        {"CREATE TABLE s2.t (a int)", "error 42501 permission denied for schema s2"},
        {"CREATE TABLE t (a int REFERENCES r)", "error 42501 permission denied for table r"},
        {"CREATE TABLE s2.t (a int REFERENCES r)", "error 42501 permission denied for schema s2"},
    };
    for (auto& c : cases) EXPECT_EQ(createTableOutcome(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(CreateTableAnalysis, ForeignTableKeepsOnlyColumns)
// A stream gets the columns; keys are dropped, NOT NULL of a primary key stays
{
    auto statement = createForeignTable("CREATE FOREIGN TABLE s (a int, b text) SERVER stream");
    EXPECT_EQ(statement->ownerId, 1u);
    EXPECT_EQ(statement->namespaceId, s1);
    EXPECT_EQ(statement->name, "s");
    // Without a key or NOT NULL both columns stay nullable, which is the baseline for the primary
    // key case below.
    EXPECT_EQ(describeTableColumns(statement->columns), "a integer; b text");
    EXPECT_FALSE(statement->ifNotExists);
    EXPECT_EQ(statement->serverName, "stream");

    // This statement carries two keys and an OPTIONS list, all of which the analysis accepts.
    statement = createForeignTable("CREATE FOREIGN TABLE IF NOT EXISTS s2.s (a int PRIMARY KEY, b int REFERENCES r) SERVER stream OPTIONS (format 'csv')");
    EXPECT_EQ(statement->namespaceId, s2);
    // The primary key leaves its trace only as NOT NULL on a; the reference leaves b nullable.
    EXPECT_EQ(describeTableColumns(statement->columns), "a integer not null; b integer");
    EXPECT_TRUE(statement->ifNotExists);

    // No REFERENCES right is needed, since the key is dropped
    useRole("alice");
    // The same REFERENCES r in a CREATE TABLE is refused for alice, so success here shows that the
    // right is not asked for.
    EXPECT_EQ(createForeignTable("CREATE FOREIGN TABLE s (b int REFERENCES r) SERVER stream")->ownerId, alice);
}
//---------------------------------------------------------------------------
TEST_F(CreateTableAnalysis, ForeignTableRefusals)
// Inheritance first, then the server before any element, then schema and privilege
{
    // The repeated column a is not reported for server csv, because the server is checked first. A
    // reference to an unknown table still fails, so a key is resolved even though it is dropped
    // afterwards.
    RefusalCase cases[] = {
        {"CREATE FOREIGN TABLE s (a int) INHERITS (p) SERVER stream", "error 0A000 table inheritance not implemented yet"},
        {"CREATE FOREIGN TABLE s PARTITION OF p FOR VALUES IN (1) SERVER stream", "error 0A000 table inheritance not implemented yet"},
        {"CREATE FOREIGN TABLE s (a int, a int) SERVER csv", "error 0A000 only stream foreign tables are implemented yet"},
        {"CREATE FOREIGN TABLE s (a int, LIKE u) SERVER stream", "error 0A000 table like not implemented yet"},
        {"CREATE FOREIGN TABLE s (a int REFERENCES nosuch) SERVER stream", "error 42P01 relation \"nosuch\" does not exist"},
        {"CREATE FOREIGN TABLE nosuchschema.s (a int) SERVER stream", "error 3F000 schema \"nosuchschema\" does not exist"},
        {"CREATE FOREIGN TABLE pg_catalog.s (a int) SERVER stream", "error 42501 permission denied for schema pg_catalog"},
    };
    // The fixture's outcome helper covers CREATE TABLE only, so the same wrapping is written out
    // here for foreign tables.
    for (auto& c : cases)
        EXPECT_EQ(outcome([&] {
                      createForeignTable(c.text);
                      return std::string("ok");
                  }),
                  c.expected)
            << c.text;
}
//---------------------------------------------------------------------------
TEST_F(CreateTableAnalysis, DispatchedByKind)
// The statement dispatch hands both node kinds to their analyses
{
    // The other tests call the two analyses directly, so only these lines would notice a statement
    // kind that the dispatch no longer routes to its analysis.
    EXPECT_EQ(analysis->dispatchStatement(parse("CREATE TABLE t (a int)"))->getKind(), statementkind::CreateTable);
    EXPECT_EQ(analysis->dispatchStatement(parse("CREATE FOREIGN TABLE s (a int) SERVER stream"))->getKind(), statementkind::CreateForeignTable);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
