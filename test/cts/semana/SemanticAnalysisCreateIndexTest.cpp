#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/DefinitionTestSupport.hpp"
#include "rts/statement/CreateIndexStatement.hpp"
#include "rts/statement/StatementAnalysis.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysiscreateindextest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The catalog with tables to index and the role alice
class CreateIndexAnalysis : public semanatest::DefinitionCatalogTest {
    protected:
    /// Analyses a CREATE INDEX statement
    std::unique_ptr<CreateIndexStatement> createIndex(const std::string& text) { return semanatest::statementAs<CreateIndexStatement>(analyzeCreateIndex(*analysis, parse(text)), statementkind::CreateIndex); }
    /// The key elements as "name descending nullsLow[ collation]", separated by "; "; or the error
    std::string describeKeys(const std::string& text) {
        return outcome([&] {
            std::string out;
            auto statement = createIndex(text);
            for (auto& column : statement->columns) {
                if (!out.empty()) out += "; ";
                out += column.name + " " + std::to_string(column.descending) + " " + std::to_string(column.nullsLow);
                if (column.collate != Collation{}) out += " " + collationName(column.collate);
            }
            return out;
        });
    }
};
//---------------------------------------------------------------------------
/// A statement and its key elements or error
struct Case {
    /// The statement
    const char* text;
    /// The description or "error <SQLSTATE> <message>"
    const char* expected;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CreateIndexAnalysis, StatementFields)
// Owner, the table's namespace and id, name and flags
{
    auto statement = createIndex("CREATE UNIQUE INDEX IF NOT EXISTS \"Idx\" ON r (a)");
    EXPECT_EQ(statement->ownerId, 1u);
    EXPECT_EQ(statement->namespaceId, s1);
    EXPECT_EQ(statement->tableId, r);
    EXPECT_EQ(statement->name, "Idx");
    EXPECT_TRUE(statement->unique);
    EXPECT_TRUE(statement->ifNotExists);

    statement = createIndex("CREATE INDEX ON r (a)");
    EXPECT_EQ(statement->name, "");
    EXPECT_FALSE(statement->unique);
    EXPECT_FALSE(statement->ifNotExists);
}
//---------------------------------------------------------------------------
TEST_F(CreateIndexAnalysis, IndexGoesIntoTheTablesNamespace)
// Not the creation schema: the namespace the table was found in
{
    auto statement = createIndex("CREATE INDEX i ON t (a)");
    EXPECT_EQ(statement->namespaceId, s2);
    EXPECT_EQ(statement->tableId, analysis->schema.getCatalog()->namespaces.at(s2).tableObjects.find("t")->value.index());
    EXPECT_EQ(createIndex("CREATE INDEX i ON s2.u (a)")->namespaceId, s2);
    EXPECT_EQ(createIndex("CREATE INDEX i ON u (a)")->namespaceId, s1);
}
//---------------------------------------------------------------------------
TEST_F(CreateIndexAnalysis, KeyElements)
// Each name once; descending and nulls low by direction and null order; collations
{
    Case cases[] = {
        {"CREATE INDEX i ON r (a, b, a COLLATE nosuchlocale DESC)", "a 0 0; b 0 0"},
        {"CREATE INDEX ON r (a DESC NULLS LAST)", "a 1 1"},
        {"CREATE INDEX ON r (a DESC)", "a 1 0"},
        {"CREATE INDEX ON r (a DESC NULLS FIRST)", "a 1 0"},
        {"CREATE INDEX ON r (a NULLS FIRST)", "a 0 1"},
        {"CREATE INDEX ON r (a ASC NULLS FIRST)", "a 0 1"},
        {"CREATE INDEX ON r (a ASC NULLS LAST)", "a 0 0"},
        {"CREATE INDEX ON r (c COLLATE en_US_CI DESC, \"A\")", "c 1 0 en_US_CI; A 0 0"},
        {"CREATE INDEX ON r (nosuchcolumn)", "nosuchcolumn 0 0"},
        {"CREATE INDEX ON r (c COLLATE s.x)", "error 22023 unknown collation 's.x'"},
        {"CREATE INDEX ON r (c COLLATE nosuchlocale)", "error 22023 unknown collation 'nosuchlocale'"},
        {"CREATE INDEX ON r (lower(c))", "error 0A000 indexes on expressions are not implemented yet"},
        {"CREATE INDEX ON r ((a + b))", "error 0A000 indexes on expressions are not implemented yet"},
        {"CREATE INDEX ON r (a text_pattern_ops)", "error 0A000 custom operators in create index not implemented yet"},
        {"CREATE INDEX ON r ((a + b) text_pattern_ops)", "error 0A000 custom operators in create index not implemented yet"},
    };
    for (auto& c : cases) EXPECT_EQ(describeKeys(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(CreateIndexAnalysis, Refusals)
// Unsupported features first, then the table, then the schema, then the keys
{
    Case cases[] = {
        {"CREATE INDEX CONCURRENTLY ON r USING hash (a) WHERE a > 0", "error 0A000 concurrent indexes not implemented yet"},
        {"CREATE INDEX ON r USING hash (a)", "error 0A000 index access method not implemented yet"},
        {"CREATE INDEX ON r (a) WITH (fillfactor = 70)", "error 0A000 index storage parameters not implemented yet"},
        {"CREATE INDEX ON r (a) TABLESPACE x", "error 0A000 table space not implemented yet"},
        {"CREATE INDEX ON r (a) WHERE a > 0", "error 0A000 partial indexes not implemented yet"},
        {"CREATE INDEX ON nosuch (lower(a))", "error 42P01 relation \"nosuch\" does not exist"},
        {"CREATE INDEX ON nosuchschema.r (a)", "error 3F000 schema \"nosuchschema\" does not exist"},
        {"CREATE INDEX ON rv (lower(a))", "error 42601 cannot create an index on rv because it is not a table"},
        {"CREATE INDEX ON s1.rv (a)", "error 42601 cannot create an index on s1.rv because it is not a table"},
        // A stream's ring buffer is read by stream scans only: nothing could build the index
        {"CREATE INDEX ON rs (e)", "error 42601 cannot create an index on rs because it is not a table"},
    };
    for (auto& c : cases) EXPECT_EQ(describeKeys(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(CreateIndexAnalysis, OnlyTheOwnerIndexesATable)
// The owner of the table, with CREATE on the table's schema
{
    useRole("alice");
    auto statement = createIndex("CREATE INDEX ON owned (o)");
    EXPECT_EQ(statement->ownerId, alice);
    EXPECT_EQ(statement->namespaceId, s1);
    Case cases[] = {
        {"CREATE INDEX ON r (lower(a))", "error 42501 must be owner of table r"},
        {"CREATE INDEX ON s2.t (a)", "error 42501 must be owner of table t"},
        {"CREATE INDEX ON elsewhere (lower(o))", "error 42501 permission denied for schema s2"},
    };
    for (auto& c : cases) EXPECT_EQ(describeKeys(c.text), c.expected) << c.text;
}
//---------------------------------------------------------------------------
TEST_F(CreateIndexAnalysis, Dispatched)
// The statement dispatch hands the node to the analysis
{
    EXPECT_EQ(analysis->dispatchStatement(parse("CREATE INDEX ON r (a)"))->getKind(), statementkind::CreateIndex);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
