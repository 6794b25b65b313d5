#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/semana/DefinitionTestSupport.hpp"
#include "cts/semana/TableDefinition.hpp"
#include "rts/statement/CreateTableStatement.hpp"
#include "rts/statement/StatementAnalysis.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysiscolumndefinitionstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::describePositions;
using talvo::semanatest::describeTableColumns;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Table elements analysed through CREATE TABLE t (...)
class ColumnDefinitions : public semanatest::DefinitionCatalogTest {
    protected:
    /// The table elements' columns and keys as one text: the columns, then
    /// " | pk " and the primary key, " | unique " and the unique keys and
    /// " | fk " and each foreign key (referenced table and index, columns,
    /// match, on delete, on update) where there are any; or the error
    std::string describe(const std::string& elements) {
        return outcome([&] {
            auto statement = semanatest::statementAs<CreateTableStatement>(analyzeCreateTable(*analysis, parse("CREATE TABLE t (" + elements + ")")), statementkind::CreateTable);
            auto& table = *statement;
            Catalog& catalog = *analysis->schema.getCatalog();
            std::string out = describeTableColumns(table.columns);
            if (!table.primaryKey.empty()) out += " | pk " + describePositions(table.primaryKey);
            if (!table.uniqueConstraints.empty()) out += " | unique ";
            for (auto& key : table.uniqueConstraints) out += describePositions(key);
            for (auto& key : table.foreignKeys)
                out += " | fk " + catalog.tables.at(key.referencedTableId).name + "." + catalog.indexes.at(key.referencedIndexId).name + " " + describePositions(key.columns) + " " + foreignKeyMatchName(key.match) + " " + foreignKeyActionName(key.onDelete) + " " + foreignKeyActionName(key.onUpdate) + (key.referencingIndexId ? " referencing set" : "");
            return out;
        });
    }
};
//---------------------------------------------------------------------------
/// Table elements and what they define
struct Case {
    /// The elements
    const char* elements;
    /// The description or the error
    const char* expected;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ColumnDefinitions, NullabilityAndKeys)
// NOT NULL and PRIMARY KEY clear the nullable bit; keys by position, each once
{
    Case cases[] = {
        {"a int NOT NULL NULL", "a integer not null"},
        {"a int NULL NOT NULL", "a integer not null"},
        {"a int PRIMARY KEY", "a integer not null | pk [0]"},
        {"a int PRIMARY KEY UNIQUE", "a integer not null | pk [0]"},
        {"a int UNIQUE PRIMARY KEY", "a integer not null | pk [0] | unique [0]"},
        {"a int, b int, PRIMARY KEY (b, a, b)", "a integer not null; b integer not null | pk [1,0]"},
        {"a int, b int, UNIQUE (a), UNIQUE (a)", "a integer; b integer | unique [0]"},
        {"a int, b int, UNIQUE (b, a), UNIQUE (a, b)", "a integer; b integer | unique [0,1][1,0]"},
        {"a int, UNIQUE (a), PRIMARY KEY (a)", "a integer not null | pk [0] | unique [0]"},
        {"a int, PRIMARY KEY (a), UNIQUE (a, a)", "a integer not null | pk [0]"},
        {"a int, b int UNIQUE, PRIMARY KEY (a) DEFERRABLE", "a integer not null; b integer | pk [0] | unique [1]"},
        {"a int PRIMARY KEY, b int PRIMARY KEY", "error 42P16 multiple primary keys are not allowed"},
        {"a int PRIMARY KEY, PRIMARY KEY (a)", "error 42P16 multiple primary keys are not allowed"},
        {"PRIMARY KEY (b), b int", "error 42703 column \"b\" named in key does not exist"},
        {"a int, UNIQUE (a, z)", "error 42703 column \"z\" named in unique constraint does not exist"},
        {"a int, a text", "error 42701 column \"a\" specified more than once"},
        {"a int, a nosuchtype", "error 42704 type \"nosuchtype\" does not exist"},
    };
    for (auto& c : cases) EXPECT_EQ(describe(c.elements), c.expected) << c.elements;
}
//---------------------------------------------------------------------------
TEST_F(ColumnDefinitions, CollationsAndDefaults)
// One COLLATE and one DEFAULT per column; defaults must fit the column's type
{
    Case cases[] = {
        {"a text COLLATE en_US_CI", "a text collate en_US_CI"},
        {"a text COLLATE \"binary\" COLLATE de_DE", "a text collate de_DE"},
        {"a text COLLATE en_US COLLATE de_DE", "error 42601 multiple COLLATE clauses not allowed"},
        {"a text COLLATE s.x", "error 22023 unknown collation 's.x'"},
        {"a text COLLATE nosuchlocale", "error 22023 unknown collation 'nosuchlocale'"},
        {"a int DEFAULT 1 + 2", "a integer default 1 + 2"},
        {"a int NOT NULL DEFAULT NULL", "a integer not null default NULL"},
        {"a int DEFAULT 1 DEFAULT 2", "error 42601 multiple default values specified for column \"a\""},
        {"a int DEFAULT ARRAY[1]", "error 42804 data type mismatch in default specification"},
        {"a int, b int DEFAULT a", "error 42703 column a does not exist"},
    };
    for (auto& c : cases) EXPECT_EQ(describe(c.elements), c.expected) << c.elements;
}
//---------------------------------------------------------------------------
TEST_F(ColumnDefinitions, DefaultTextNamesItsSchemas)
// A function found through the search path keeps its schema in the stored text
{
    EXPECT_EQ(describe("a int DEFAULT f(1, 2), b int DEFAULT s1.f(3, 4)"), "a integer default s1.f(1, 2); b integer default s1.f(3, 4)");
}
//---------------------------------------------------------------------------
TEST_F(ColumnDefinitions, RefusedConstraints)
// Every constraint form the system does not support
{
    Case cases[] = {
        {"a int OPTIONS (x 'y')", "error 0A000 column options not implemented yet"},
        {"a int CHECK (a > 0)", "error 0A000 check constraints not implemented yet"},
        {"a int CONSTRAINT c NOT NULL", "error 0A000 named constraints not implemented yet"},
        {"a int PRIMARY KEY DEFERRABLE", "error 0A000 column constraints not implemented yet"},
        {"a int NOT DEFERRABLE", "error 0A000 column constraints not implemented yet"},
        {"a int INITIALLY DEFERRED", "error 0A000 column constraints not implemented yet"},
        {"a int, CHECK (a > 0)", "error 0A000 check constraints not implemented yet"},
        {"a int, CONSTRAINT c UNIQUE (a)", "error 0A000 named constraints not implemented yet"},
        {"a int, EXCLUDE USING gist (a WITH =)", "error 0A000 exclude constraints not implemented yet"},
        {"a int, PRIMARY KEY USING INDEX i", "error 0A000 primary keys with existing indexes not implemented yet"},
        {"a int, UNIQUE USING INDEX i", "error 0A000 unique constraints with existing indexes not implemented yet"},
    };
    for (auto& c : cases) EXPECT_EQ(describe(c.elements), c.expected) << c.elements;
}
//---------------------------------------------------------------------------
TEST_F(ColumnDefinitions, ForeignKeys)
// The referenced table's matching unique index, MATCH and the actions
{
    Case cases[] = {
        {"x int REFERENCES r", "x integer | fk r.r_pkey [0] simple noaction noaction"},
        {"x bigint REFERENCES r (a) MATCH FULL", "x bigint | fk r.r_pkey [0] full noaction noaction"},
        {"x int REFERENCES r2 REFERENCES r", "x integer | fk r.r_pkey [0] simple noaction noaction"},
        {"x int, y int, FOREIGN KEY (x, y) REFERENCES r (a, b)", "x integer; y integer | fk r.r_a_b [0,1] simple noaction noaction"},
        {"x int, y int, FOREIGN KEY (y, x) REFERENCES r2", "x integer; y integer | fk r2.r2_pkey [1,0] simple noaction noaction"},
        {"x int, FOREIGN KEY (x, x) REFERENCES r (a, b)", "x integer | fk r.r_a_b [0,0] simple noaction noaction"},
        {"x text COLLATE en_US_CI REFERENCES r (c)", "x text collate en_US_CI | fk r.r_c [0] simple noaction noaction"},
        {"x int REFERENCES r ON DELETE RESTRICT ON UPDATE NO ACTION", "x integer | fk r.r_pkey [0] simple restrict noaction"},
        {"x int REFERENCES r ON UPDATE RESTRICT", "x integer | fk r.r_pkey [0] simple noaction restrict"},
        // No unique index fits
        {"x int REFERENCES r (b)", "error 42830 there is no unique constraint matching given keys for referenced table \"r\""},
        {"x int REFERENCES r (d)", "error 42830 there is no unique constraint matching given keys for referenced table \"r\""},
        {"x int, y int, FOREIGN KEY (x, y) REFERENCES r (b, a)", "error 42830 there is no unique constraint matching given keys for referenced table \"r\""},
        {"x text REFERENCES r (c)", "error 42830 there is no unique constraint matching given keys for referenced table \"r\""},
        {"x text REFERENCES r", "error 42830 there is no unique constraint matching given keys for referenced table \"r\""},
        {"x int REFERENCES nokey", "error 42830 there is no unique constraint matching given keys for referenced table \"nokey\""},
        {"x int REFERENCES s1.nokey (k)", "error 42830 there is no unique constraint matching given keys for referenced table \"nokey\""},
        // Column lists of different lengths
        {"x int REFERENCES r2", "error 42830 number of referencing and referenced columns for foreign key disagree"},
        {"x int REFERENCES r (a, q)", "error 42830 number of referencing and referenced columns for foreign key disagree"},
        {"x int, FOREIGN KEY (x) REFERENCES r (a, b)", "error 42830 number of referencing and referenced columns for foreign key disagree"},
        {"x int, y int, FOREIGN KEY (x, y) REFERENCES r", "error 42830 number of referencing and referenced columns for foreign key disagree"},
        // Names
        {"x int REFERENCES r (p, q)", "error 42703 column \"p\" referenced in foreign key constraint does not exist"},
        {"x int, FOREIGN KEY (x) REFERENCES r (a, q)", "error 42703 column \"q\" referenced in foreign key constraint does not exist"},
        {"x int, FOREIGN KEY (z) REFERENCES r", "error 42703 column \"z\" referenced in foreign key constraint does not exist"},
        {"x int REFERENCES nosuch", "error 42P01 relation \"nosuch\" does not exist"},
        {"x int REFERENCES s1.rv", "error 42809 referenced relation \"rv\" is not a table"},
        {"x int REFERENCES rs", "error 42809 referenced relation \"rs\" is not a table"},
        // MATCH and actions, ON DELETE before ON UPDATE
        {"x int REFERENCES r MATCH PARTIAL", "error 0A000 MATCH PARTIAL not implemented yet"},
        {"x int REFERENCES r ON UPDATE SET NULL ON DELETE CASCADE", "error 0A000 ON DELETE CASCADE not implemented yet"},
        {"x int REFERENCES r ON DELETE SET DEFAULT", "error 0A000 ON DELETE SET DEFAULT not implemented yet"},
        {"x int REFERENCES r ON DELETE SET NULL", "error 0A000 ON DELETE SET NULL not implemented yet"},
        {"x int REFERENCES r ON DELETE RESTRICT ON UPDATE CASCADE", "error 0A000 ON UPDATE CASCADE not implemented yet"},
        {"x int REFERENCES r ON UPDATE SET DEFAULT", "error 0A000 ON UPDATE SET DEFAULT not implemented yet"},
        {"x int REFERENCES r ON UPDATE SET NULL", "error 0A000 ON UPDATE SET NULL not implemented yet"},
    };
    for (auto& c : cases) EXPECT_EQ(describe(c.elements), c.expected) << c.elements;

    // The table being defined is not in the catalog yet
    EXPECT_EQ(outcome([&] {
                  analyzeCreateTable(*analysis, parse("CREATE TABLE selfref (a int PRIMARY KEY, b int REFERENCES selfref)"));
                  return std::string("ok");
              }),
              "error 42P01 relation \"selfref\" does not exist");
}
//---------------------------------------------------------------------------
TEST_F(ColumnDefinitions, ErrorsWithinAColumnInOrder)
// Type, duplicate name, options, constraints as written, then the foreign key
{
    Case cases[] = {
        {"a int, a nosuchtype OPTIONS (x 'y')", "error 42704 type \"nosuchtype\" does not exist"},
        {"a int, a int OPTIONS (x 'y')", "error 42701 column \"a\" specified more than once"},
        {"a int REFERENCES nosuch CHECK (a > 0)", "error 0A000 check constraints not implemented yet"},
        {"a int REFERENCES nosuch DEFAULT 1 DEFAULT 2", "error 42601 multiple default values specified for column \"a\""},
        {"a int REFERENCES r (b) ON DELETE CASCADE", "error 42830 there is no unique constraint matching given keys for referenced table \"r\""},
    };
    for (auto& c : cases) EXPECT_EQ(describe(c.elements), c.expected) << c.elements;
}
//---------------------------------------------------------------------------
TEST_F(ColumnDefinitions, ActionsWithoutClause)
// No KeyActions node: both actions are no action, whatever the key held
{
    ForeignKey key;
    key.onDelete = key.onUpdate = ForeignKeyAction::Restrict;
    SemanticAnalysis::analyzeForeignKeyActions(nullptr, key);
    EXPECT_EQ(key.onDelete, ForeignKeyAction::NoAction);
    EXPECT_EQ(key.onUpdate, ForeignKeyAction::NoAction);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
