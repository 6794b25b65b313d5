/*
 * Runs whole COPY statements through query analysis and checks the plan, the statement and the
 * errors. COPY FROM becomes an insert over a CSV scan. COPY TO becomes a CSV writer over a table
 * scan, a stream scan or a query plan, with a file output on top when a file is named. The fixture
 * first adds its tables to the catalog and then gives the analysis read access to the new schema.
 * Tables of statements are compared through summary as one line of text, while later tests cast
 * their way down the plan to look at columns, types and values.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/scans/CSVScan.hpp"
#include "cts/algebra/writes/CSVWriter.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/writes/FileOutput.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/writes/Insert.hpp"
#include "cts/algebra/scans/TableScan.hpp"
#include "cts/semana/QueryStatement.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "rts/statement/CopyFromStatement.hpp"
#include <gtest/gtest.h>
#include <string>
#include <utility>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysiscopytest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::SemanaQueryTest;
using talvo::semanatest::describeExpression;
using talvo::semanatest::describePlan;
using talvo::semanatest::outcome;
using talvo::semanatest::typeText;
//---------------------------------------------------------------------------
/// The query fixture with a table d(a integer, b integer not null, c integer
/// not null default 7, e text nullable) that alice may insert into, the
/// stream st(k integer, v text), and the table shared that she may read
class CopyTest : public SemanaQueryTest {
    protected:
    /// Adds d and st
    void SetUp() override {
        SemanaQueryTest::SetUp();
        // Gives up the shared schema access of the analysis before exclusive access is requested
        // below; holding both could make the writer wait for its own reader.
        analysis->schema = SchemaAccess::Shared();
        {
            // The block ends the guard's lifetime before the schema is read again. The tables are
            // added to the guard's catalog, and the commit is the last step.
            SchemaAccess::Exclusive::Guard guard(database.writeSchema());
            Catalog& catalog = *guard.getCatalog();
            TypeWord integer = typeword::make(SqlTypeId::Integer);
            // alice gets Insert and no read right, so she may COPY into d but not out of it. The
            // columns cover the ways a left-out column can behave: a and e can be NULL, c has a
            // default, and b has neither way out.
            uint32_t id = addColumnsTable(catalog, "d", {{"a", typeword::make(SqlTypeId::Integer, 0, 0, true)}, {"b", integer}, {"c", integer}, {"e", typeword::make(SqlTypeId::Text, 0, 0, true)}}, {Permission{alice, privilege::Insert}});
            // Index 2 is c. The default is kept as text, and CopyFromValues shows it turned into
            // the constant 7:integer.
            catalog.tables.at(id).columns[2].defaultValue = "7";
            addColumnsTable(catalog, "st", {{"k", integer}, {"v", typeword::make(SqlTypeId::Text, 0, 0, true)}}, {}, TableObjectKind::Stream);
            guard.commit(0);
        }
        // Taken after the commit, so that the analysis sees d and st.
        analysis->schema = database.readSchema();
    }

    /// The statement of a COPY through the dispatch
    std::unique_ptr<QueryStatement> copy(const char* text) { return analyzeQuery(text); }
    /// The plan shape, kind and returnsRows of a COPY, or its error
    std::string summary(const char* text) {
        return outcome([&] {
            auto statement = copy(text);
            // The plan shape does not tell the statement's class, so a successful cast adds the
            // word from to the summary.
            bool copyFrom = dynamic_cast<CopyFromStatement*>(statement.get());
            // COPY r FROM STDIN gives "insert(csvscan) COPY norows from". A nonempty output list
            // would add the word output, which no expectation has, so the tables also check that
            // COPY leaves that list empty.
            return describePlan(statement->planRoot.get()) + " " + commandTag(statement->getKind()).data() + (statement->returnsRows() ? " rows" : " norows") + (copyFrom ? " from" : "") + (statement->output.empty() ? "" : " output");
        });
    }
};
//---------------------------------------------------------------------------
/// The options of a scan or writer as "format delimiter quote escape null header"
std::string optionsText(const CSVOptions& options) {
    // A zero byte would be invisible in a failure message, so it is printed as the digit 0.
    auto byte = [](char c) { return c ? std::string(1, c) : std::string("0"); };
    // The null text is printed bare. When it is empty, two spaces stand before the word header, as
    // the CSV expectations below have it.
    return std::string(csvFormatName(static_cast<uint32_t>(options.format))) + " " + byte(options.delimiter) + " " + byte(options.quote) + " " + byte(options.escape) + " " + options.null + (options.header ? " header" : "");
}
//---------------------------------------------------------------------------
TEST_F(CopyTest, StatementForms)
// The plan and the statement of each direction and target
{
    // With STDOUT the statement returns rows; with a file it returns none and a file output tops
    // the plan. FROM STDOUT is accepted and gives the same plan as FROM STDIN. Selecting a plain
    // column leaves just the scan under the writer, whereas SELECT 1 needs a map for its constant.
    const std::pair<const char*, const char*> cases[] = {
        {"COPY r TO STDOUT", "csvwriter(tablescan) COPY rows"},
        {"COPY r TO '/tmp/f'", "fileoutput(csvwriter(tablescan)) COPY norows"},
        {"COPY (SELECT 1) TO STDOUT", "csvwriter(map(select(inlinetable))) COPY rows"},
        {"COPY (SELECT id FROM r) TO '/tmp/f' CSV", "fileoutput(csvwriter(tablescan)) COPY norows"},
        {"COPY st TO STDOUT", "csvwriter(streamscan) COPY rows"},
        {"COPY st (v) TO '/tmp/f'", "fileoutput(csvwriter(streamscan)) COPY norows"},
        {"COPY st FROM STDIN", "insert(csvscan) COPY norows from"},
        {"COPY r FROM STDIN", "insert(csvscan) COPY norows from"},
        {"COPY r FROM STDOUT", "insert(csvscan) COPY norows from"},
        {"COPY r FROM '/tmp/f' WITH (format csv)", "insert(csvscan) COPY norows from"},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(summary(text), expected) << text;
}
//---------------------------------------------------------------------------
TEST_F(CopyTest, Refusals)
// The order of the checks decides which error a faulty statement reports
{
    // Set before the first statement is analysed, as the permission checks depend on the user.
    // alice is not a super user, so file targets are refused too.
    settings.user = "alice";
    // The first statement breaks several rules and reports BINARY; without that word OIDS is
    // reported, and then PROGRAM. File access is checked before the relation is looked up, so the
    // missing relation gives 42501 with a file and 42P01 with STDIN. Read and insert rights are
    // separate: alice may copy shared out but not in, and d in but not out. A query is refused for
    // a table it reads, even as one side of a join.
    const std::pair<const char*, const char*> cases[] = {
        {"COPY BINARY r WITH OIDS FROM PROGRAM 'x'", "error 0A000 COPY BINARY not implemented yet"},
        {"COPY r WITH OIDS FROM PROGRAM 'x'", "error 0A000 COPY WITH OIDS not implemented yet"},
        {"COPY nothing FROM PROGRAM 'x'", "error 0A000 COPY FROM PROGRAM not implemented yet"},
        {"COPY nothing TO PROGRAM 'rm -rf /'", "error 0A000 COPY TO PROGRAM not implemented yet"},
        {"COPY (SELECT 1) TO PROGRAM 'x'", "error 0A000 COPY TO PROGRAM not implemented yet"},
        {"COPY nothing FROM '/tmp/f'", "error 42501 file system access is limited to super users"},
        {"COPY nothing TO ''", "error 42501 file system access is limited to super users"},
        {"COPY (SELECT 1) TO '/tmp/f'", "error 42501 file system access is limited to super users"},
        {"COPY nothing FROM STDIN", "error 42P01 relation \"nothing\" does not exist"},
        {"COPY rv TO STDOUT", "error 0A000 COPY is not supported for rv"},
        {"COPY S1.RV FROM STDIN", "error 0A000 COPY is not supported for rv"},
        {"COPY secret TO STDOUT", "error 42501 permission denied for table \"secret\""},
        {"COPY shared FROM STDIN", "error 42501 permission denied for table \"shared\""},
        {"COPY d TO STDOUT", "error 42501 permission denied for table \"d\""},
        {"COPY (SELECT a FROM secret) TO STDOUT", "error 42501 permission denied for table \"secret\""},
        {"COPY (SELECT * FROM shared JOIN secret ON true) TO STDOUT", "error 42501 permission denied for table \"secret\""},
        {"COPY shared TO STDOUT", "csvwriter(tablescan) COPY rows"},
        {"COPY d (b) FROM STDIN", "insert(csvscan) COPY norows from"},
        {"COPY (SELECT a FROM shared) TO STDOUT", "csvwriter(tablescan) COPY rows"},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(summary(text), expected) << text;
}
//---------------------------------------------------------------------------
TEST_F(CopyTest, ColumnListsAndOptions)
// Unknown and repeated columns, then the option errors over the copied columns
{
    // Names are checked from left to right, so zz is reported before the repeated id. Options come
    // before left-out columns: r (id) alone fails on name, but with force_null (zz) the unknown zz
    // is reported. d (b) passes since a and e can be NULL and c has a default, while d (a) leaves
    // b without a value. For a query the relation name is empty and FORCE lists do not find its
    // output names, so x fails, though * is accepted.
    const std::pair<const char*, const char*> cases[] = {
        {"COPY r (id, zz) FROM STDIN", "error 42703 column \"zz\" of relation \"r\" does not exist"},
        {"COPY s1.r (id, id) TO STDOUT", "error 42601 column \"id\" specified more than once"},
        {"COPY r (zz, id, id) FROM STDIN", "error 42703 column \"zz\" of relation \"r\" does not exist"},
        {"COPY r (id) FROM STDIN WITH (force_null (zz))", "error 42703 column \"zz\" of relation \"r\" does not exist"},
        {"COPY d (b) FROM STDIN WITH (force_null (e))", "insert(csvscan) COPY norows from"},
        {"COPY r (id) FROM STDIN", "error 23502 null value in column \"name\" violates not-null constraint"},
        {"COPY r FROM STDIN CSV QUOTE ','", "error 22023 quote and delimiter must be different"},
        {"COPY r FROM STDIN WITH (foo 1)", "error 42601 invalid COPY option foo"},
        {"COPY r FROM STDIN DELIMITERS ';' DELIMITER ','", "error 42601 conflicting or redundant options in COPY statement"},
        {"COPY (SELECT 1 AS x) TO STDOUT WITH (force_null (x))", "error 42703 column \"x\" of relation \"\" does not exist"},
        {"COPY (DELETE FROM r RETURNING id) TO STDOUT", "error 0A000 COPY of INSERT, UPDATE or DELETE not implemented yet"},
        {"COPY (INSERT INTO r VALUES (1, 'a', 2)) TO STDOUT", "error 0A000 COPY of INSERT, UPDATE or DELETE not implemented yet"},
        {"COPY (SELECT 1 AS x) TO STDOUT WITH (force_null *)", "csvwriter(map(select(inlinetable))) COPY rows"},
        {"COPY d (a) FROM STDIN", "error 23502 null value in column \"b\" violates not-null constraint"},
        {"COPY d (b, b) FROM STDIN", "error 42601 column \"b\" specified more than once"},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(summary(text), expected) << text;
}
//---------------------------------------------------------------------------
TEST_F(CopyTest, CopyFromValues)
// Fields in list order; left-out columns take their default or NULL
{
    // The list names e before b, against the table's order a, b, c, e, so a mix-up of the two
    // orders would show.
    auto statement = copy("COPY d (e, b) FROM STDIN CSV HEADER");
    auto* insert = dynamic_cast<Insert*>(statement->planRoot.get());
    // Stops the test when the cast gave null, before the pointer is used.
    ASSERT_TRUE(insert);
    auto* scan = dynamic_cast<CSVScan*>(insert->getInput(0));
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->getFileName(), "");
    EXPECT_EQ(optionsText(scan->getOptions()), "csv , \" \"  header");
    ASSERT_EQ(scan->getAttributes().size(), 2u);
    // The fields and the relation are named for the context of COPY's errors
    EXPECT_EQ(scan->getAttributes()[0].name, "e");
    EXPECT_EQ(scan->getAttributes()[1].name, "b");
    EXPECT_EQ(scan->getCopyTarget(), "d");
    EXPECT_EQ(typeText(scan->getAttributes()[0].iu->type), "text?");
    // A field may hold NULL also for a NOT NULL column, whose insert refuses it
    EXPECT_EQ(typeText(scan->getAttributes()[1].iu->type), "integer?");

    const auto& values = insert->getValues();
    // One value per table column, in table order: a, b, c, e.
    ASSERT_EQ(values.size(), 4u);
    // a is not in the list and has no default, so it becomes a NULL of its own type.
    EXPECT_EQ(describeExpression(*values[0].expression), "NULL:integer?");
    EXPECT_EQ(typeText(values[0].iu->type), "integer?");
    EXPECT_EQ(typeText(values[1].expression->getType()), "integer");
    // The field b is integer? and the column integer, so the value has to be a cast and not a bare
    // reference to the field.
    EXPECT_FALSE(dynamic_cast<IURefExpression*>(values[1].expression.get())) << "a cast to not nullable";
    EXPECT_EQ(describeExpression(*values[2].expression), "7:integer");
    // Field and column e share the type text?, so no cast is needed and the field's own IU is
    // referred to.
    auto* e = dynamic_cast<IURefExpression*>(values[3].expression.get());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getIU(), scan->getAttributes()[0].iu.get());
    // The values' IUs stay unnamed here, while PlanJson sets explaining and gets names.
    for (auto& value : values) EXPECT_EQ(value.iu->name, "");
}
//---------------------------------------------------------------------------
TEST_F(CopyTest, ForcedNullabilityOfFields)
// FORCE NULL keeps a field nullable, which the insert casts back to the
// column's type; FORCE NOT NULL makes it never NULL
{
    // Scan attributes follow the list, so b is 0 and c is 1. Insert values follow the table, where
    // b is 1.
    auto statement = copy("COPY d (b, c) FROM STDIN WITH (format csv, force_null (b), force_not_null (c))");
    auto* insert = dynamic_cast<Insert*>(statement->planRoot.get());
    ASSERT_TRUE(insert);
    auto* scan = dynamic_cast<CSVScan*>(insert->getInput(0));
    EXPECT_EQ(typeText(scan->getAttributes()[0].iu->type), "integer?");
    // Without FORCE NOT NULL this field would be integer?, as b is in CopyFromValues although its
    // column is not nullable.
    EXPECT_EQ(typeText(scan->getAttributes()[1].iu->type), "integer");
    EXPECT_EQ(typeText(insert->getValues()[1].expression->getType()), "integer");
    EXPECT_FALSE(dynamic_cast<IURefExpression*>(insert->getValues()[1].expression.get())) << "a cast to not nullable";
}
//---------------------------------------------------------------------------
TEST_F(CopyTest, CopyToColumnsInListOrder)
// The writer lists the copied columns in the list's order, as COPY FROM reads them
{
    auto statement = copy("COPY r (n, id) TO STDOUT WITH (format csv, header, force_not_null (n))");
    auto* writer = dynamic_cast<CSVWriter*>(statement->planRoot.get());
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->getColumnNames(), (std::vector<std::string>{"n", "id"}));
    EXPECT_EQ(optionsText(writer->getOptions()), "csv , \" \"  header");
    auto* scan = dynamic_cast<TableScan*>(writer->getInput(0));
    ASSERT_TRUE(scan);
    // The scan keeps the three columns of r in table order, including name, which is not copied.
    // The writer does the reordering: its value 0 refers to attribute 2 and its value 1 to
    // attribute 0.
    ASSERT_EQ(scan->getAttributes().size(), 3u);
    auto* n = dynamic_cast<IURefExpression*>(writer->getValues()[0].get());
    auto* id = dynamic_cast<IURefExpression*>(writer->getValues()[1].get());
    ASSERT_TRUE(id && n);
    EXPECT_EQ(id->getIU(), scan->getAttributes()[0].iu.get());
    EXPECT_EQ(n->getIU(), scan->getAttributes()[2].iu.get());
    // NULLs of the column still reach the writer
    EXPECT_EQ(typeText(n->getType()), "integer?");

    // Without a column list the columns come in table order, and the text defaults apply: a real
    // tab, no quote, a backslash and \N.
    auto defaults = copy("COPY r TO STDOUT");
    auto* textWriter = dynamic_cast<CSVWriter*>(defaults->planRoot.get());
    ASSERT_TRUE(textWriter);
    EXPECT_EQ(optionsText(textWriter->getOptions()), "text \t 0 \\ \\N");
    EXPECT_EQ(textWriter->getColumnNames(), (std::vector<std::string>{"id", "name", "n"}));
}
//---------------------------------------------------------------------------
TEST_F(CopyTest, CopyQueryTakesTheQueryOutput)
// The query's columns in output order, the file under a file output
{
    auto statement = copy("COPY (SELECT name, id AS k FROM r) TO '/tmp/out.csv' (format csv)");
    auto* output = dynamic_cast<FileOutput*>(statement->planRoot.get());
    ASSERT_TRUE(output);
    EXPECT_EQ(output->getFileName(), "/tmp/out.csv");
    EXPECT_EQ(output->getCurrStreamSize(), 65536u);
    auto* writer = dynamic_cast<CSVWriter*>(output->getInput(0));
    ASSERT_TRUE(writer);
    // The writer takes the names of the query's output, so id is listed under its alias k.
    EXPECT_EQ(writer->getColumnNames(), (std::vector<std::string>{"name", "k"}));
    EXPECT_EQ(typeText(writer->getValues()[0]->getType()), "text");
    // The columns belong to the writer, so the statement itself lists no output.
    EXPECT_TRUE(statement->output.empty());
}
//---------------------------------------------------------------------------
TEST_F(CopyTest, PlanJson)
// The whole statement as plan JSON, with IU names under EXPLAIN
{
    // Set before the statements are analysed, so that their IUs get names.
    analysis->explaining = true;
    // The JSON is compared as exact text, so a change in field order or spacing fails too. The
    // insert's IUs need names distinct from the scan's, hence b4 beside b and e6 beside e. The
    // unset quote appears as an empty string, and \N is escaped once for JSON and again for C++.
    EXPECT_EQ(outcome([&] { return copy("COPY d (e, b) FROM STDIN")->toJsonText(); }),
              "{\n \"plan\":{\n  \"operator\":\"insert\",\n  \"operatorId\":1,\n  \"input\":{\n   \"operator\":\"csvscan\",\n   \"operatorId\":2,\n   \"attributes\":[{\"name\":\"e\", \"iu\":{\"iu\":\"e\", \"type\":{\"type\":\"Text\", \"nullable\":true}}}, {\"name\":\"b\", \"iu\":{\"iu\":\"b\", \"type\":{\"type\":\"Integer\", \"nullable\":true}}}],\n   \"restrictions\":[],\n   \"residuals\":[],\n   \"computations\":[],\n   \"fileName\":\"\",\n   \"options\":{\"format\":\"text\", \"delimiter\":\"\\t\", \"quote\":\"\", \"escape\":\"\\\\\", \"null\":\"\\\\N\", \"header\":false},\n   \"copyTarget\":\"d\"\n  },\n  \"values\":[{\"value\":{\"expression\":\"const\", \"value\":{\"type\":{\"type\":\"Integer\", \"nullable\":true}, \"null\":true}}, \"iu\":{\"iu\":\"a\", \"type\":{\"type\":\"Integer\", \"nullable\":true}}}, {\"value\":{\"expression\":\"cast\", \"input\":{\"expression\":\"iuref\", \"iu\":\"b\"}, \"type\":{\"type\":\"Integer\"}}, \"iu\":{\"iu\":\"b4\", \"type\":{\"type\":\"Integer\"}}}, {\"value\":{\"expression\":\"const\", \"value\":{\"type\":{\"type\":\"Integer\"}, \"value\":7}}, \"iu\":{\"iu\":\"c\", \"type\":{\"type\":\"Integer\"}}}, {\"value\":{\"expression\":\"iuref\", \"iu\":\"e\"}, \"iu\":{\"iu\":\"e6\", \"type\":{\"type\":\"Text\", \"nullable\":true}}}],\n  \"tableObjectRef\":{\"type\":\"table\", \"id\":11}\n },\n \"output\":[],\n \"type\":3,\n \"query\":false\n}");
    // The scan lists id and xmin, but the writer refers to xmin alone. Operator ids start at 1
    // again for this second statement.
    EXPECT_EQ(outcome([&] { return copy("COPY x (xmin) TO '/tmp/f' CSV")->toJsonText(); }),
              "{\n \"plan\":{\n  \"operator\":\"fileoutput\",\n  \"operatorId\":1,\n  \"input\":{\n   \"operator\":\"csvwriter\",\n   \"operatorId\":2,\n   \"input\":{\n    \"operator\":\"tablescan\",\n    \"operatorId\":3,\n    \"attributes\":[{\"name\":\"id\", \"iu\":{\"iu\":\"id\", \"type\":{\"type\":\"Integer\"}}}, {\"name\":\"xmin\", \"iu\":{\"iu\":\"xmin\", \"type\":{\"type\":\"Integer\"}}}],\n    \"restrictions\":[],\n    \"residuals\":[],\n    \"computations\":[],\n    \"tid\":{\"iu\":\"tid\", \"type\":{\"type\":\"BigInt\"}},\n    \"tableoid\":{\"iu\":\"tableoid\", \"type\":{\"type\":\"Integer\"}},\n    \"rowstate\":{\"iu\":\"rowstate\", \"type\":{\"type\":\"Integer\"}},\n    \"table\":8,\n    \"tableSize\":0,\n    \"tablename\":\"x\"\n   },\n   \"values\":[{\"expression\":\"iuref\", \"iu\":\"xmin\"}],\n   \"columnNames\":[\"xmin\"],\n   \"options\":{\"format\":\"csv\", \"delimiter\":\",\", \"quote\":\"\\\"\", \"escape\":\"\\\"\", \"null\":\"\", \"header\":false}\n  },\n  \"fileName\":\"/tmp/f\",\n  \"currStreamSize\":65536\n },\n \"output\":[],\n \"type\":3,\n \"query\":false\n}");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
