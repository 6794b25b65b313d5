/*
 * Checks the table function talvo.csvview by analysing whole queries and describing the CSV scan
 * they produce, or the error. Its arguments are a file name, a COPY option list and a column list,
 * and the cases cover how the last two are parsed, checked and kept from carrying further SQL.
 * When the column list is left out or empty, the columns are inferred from the file's first line,
 * so one test writes real files. Other tests name files that need not exist, since a given column
 * list makes reading them unnecessary during analysis.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/scans/CSVScan.hpp"
#include "cts/semana/QueryTestSupport.hpp"
#include "rts/execution/Statement.hpp"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysiscsvviewtest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::SemanaQueryTest;
using talvo::semanatest::outcome;
using talvo::semanatest::typeText;
//---------------------------------------------------------------------------
/// The query fixture, reaching csvview through whole statements
class CsvViewTest : public SemanaQueryTest {
    protected:
    /// The scan of a query reading csvview as "file|format delimiter quote
    /// escape null header|name:type ...", or the query's error
    std::string csvView(const char* text) {
        return outcome([&] {
            auto statement = analyzeQuery(text);
            // The scan is expected as the plan's root, so the helper suits plain SELECT * queries;
            // anything placed above the scan gives \"no csv scan\".
            auto* scan = dynamic_cast<CSVScan*>(statement->planRoot.get());
            if (!scan) return std::string("no csv scan");
            const CSVOptions& options = scan->getOptions();
            // A zero byte would end up invisible in the text, so it is shown as the digit 0, as
            // for the quote of the text format.
            auto byte = [](char c) { return c ? std::string(1, c) : std::string("0"); };
            std::string result = scan->getFileName() + "|" + csvFormatName(static_cast<uint32_t>(options.format)) + " " + byte(options.delimiter) + " " + byte(options.quote) + " " + byte(options.escape) + " " + options.null + (options.header ? " header" : "") + "|";
            for (size_t i = 0; i < scan->getAttributes().size(); ++i) {
                auto& attribute = scan->getAttributes()[i];
                // typeText marks a nullable type with a question mark, so id integer not null
                // reads id:integer and name text reads name:text?.
                result += (i ? " " : "") + attribute.name + ":" + typeText(attribute.iu->type);
                // Output i must refer to the very IU that attribute i owns, not just to one of
                // equal name and type. The size is tested first so that a short output list is
                // reported instead of indexed past its end.
                if (statement->output.size() <= i || statement->output[i].expression->getIU() != attribute.iu.get()) result += "(unbound)";
            }
            return result;
        });
    }
};
//---------------------------------------------------------------------------
TEST_F(CsvViewTest, SchemaAndOptions)
// The columns of the CREATE TABLE statement, the options of the COPY option list
{
    // The force options override the declared nullability: with force_null (id) and force_not_null
    // (name), id integer not null becomes nullable and name text becomes not null. A NULL option
    // argument gives the defaults of the text format, and the option words may be written in
    // capitals.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT * FROM talvo.csvview('/data/t.csv', '', 'id integer, name text')", "/data/t.csv|text \t 0 \\ \\N|id:integer? name:text?"},
        {"SELECT * FROM talvo.csvview('/data/t.csv', 'format csv, header', 'id integer not null, name text')", "/data/t.csv|csv , \" \"  header|id:integer name:text?"},
        {"SELECT * FROM talvo.csvview('/data/t.csv', 'format csv, force_not_null (name), force_null (id)', 'id integer not null, name text')", "/data/t.csv|csv , \" \" |id:integer? name:text"},
        {"SELECT * FROM talvo.csvview('/data/t.csv', 'FORMAT CSV, DELIMITER '';''', 'a int')", "/data/t.csv|csv ; \" \" |a:integer?"},
        {"SELECT * FROM talvo.csvview('/data/t.csv', NULL, 'a int, a2 text')", "/data/t.csv|text \t 0 \\ \\N|a:integer? a2:text?"},
        {"SELECT * FROM talvo.csvview('', 'format csv', 'a int')", "|csv , \" \" |a:integer?"},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(csvView(text), expected) << text;
    // Without an alias the function's own name serves as the table name, so csvview.name resolves.
    EXPECT_EQ(columns("SELECT csvview.name FROM talvo.csvview('/f', '', 'id integer, name text')"), "name:text?");
}
//---------------------------------------------------------------------------
TEST_F(CsvViewTest, OptionAndSchemaTextsStayApart)
// An argument is one option list or one column list, never more SQL
{
    // A column list with a semicolon or an unopened closing parenthesis outside quotes is called
    // malformed, even where the whole would parse as several statements. Text that merely fails to
    // parse, such as 'a numeric(10' or a complete CREATE TABLE, gives a syntax error. An option
    // list that tries to close its parenthesis gives a syntax error as well. Errors about a column
    // name the file as the relation.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT * FROM talvo.csvview('/f', 'format csv', 'a int); drop table r; (')", "error 42601 malformed schema in call to csvview"},
        {"SELECT * FROM talvo.csvview('/f', 'format csv', 'a int); drop table r; create table x (b int')", "error 42601 malformed schema in call to csvview"},
        {"SELECT * FROM talvo.csvview('/f', 'format csv', 'a int, b text)')", "error 42601 malformed schema in call to csvview"},
        {"SELECT * FROM talvo.csvview('/f', 'format csv', 'a int) inherits (r')", "error 42601 malformed schema in call to csvview"},
        {"SELECT * FROM talvo.csvview('/f', 'format csv', 'a int;')", "error 42601 malformed schema in call to csvview"},
        {"SELECT * FROM talvo.csvview('/f', 'format csv', ';;')", "error 42601 malformed schema in call to csvview"},
        {"SELECT * FROM talvo.csvview('/f', 'format csv', 'create table t (a int)')", "syntax"},
        {"SELECT * FROM talvo.csvview('/f', 'format csv', 'drop table r')", "syntax"},
        {"SELECT * FROM talvo.csvview('/f', 'format csv', 'a int,')", "syntax"},
        {"SELECT * FROM talvo.csvview('/f', 'format csv', 'a numeric(10')", "syntax"},
        {"SELECT * FROM talvo.csvview('/f', 'format csv', '(a int)')", "syntax"},
        {"SELECT * FROM talvo.csvview('/f', 'format csv) csv (header', 'a int')", "syntax"},
        {"SELECT * FROM talvo.csvview('/f', 'format csv); drop table r; copy t from stdin with (header', 'a int')", "syntax"},
        {"SELECT * FROM talvo.csvview('/f', 'foo 1', 'a int')", "error 42601 invalid COPY option foo"},
        {"SELECT * FROM talvo.csvview('/f', 'header, header', 'a int')", "error 42601 conflicting or redundant options in COPY statement"},
        {"SELECT * FROM talvo.csvview('/f', 'force_null (zz)', 'a int')", "error 42703 column \"zz\" of relation \"/f\" does not exist"},
        {"SELECT * FROM talvo.csvview('/f', '', 'a int, a int')", "error 42701 column \"a\" specified more than once"},
        {"SELECT * FROM talvo.csvview('/f', '', 'a nosuchtype')", "error 42704 type \"nosuchtype\" does not exist"},
        {"SELECT * FROM talvo.csvview('/f', '', 'like r')", "error 0A000 table like not implemented yet"},
    };
    for (auto& [text, expected] : cases) {
        std::string result = csvView(text);
        // The word syntax is a marker, not a message: the reported text after the quote varies, so
        // only the 31 characters up to and including that quote are compared. The conversion to
        // std::string makes this compare contents and not pointers.
        if (std::string(expected) == "syntax")
            EXPECT_EQ(result.substr(0, 31), "error 42601 syntax error near '") << text;
        else
            EXPECT_EQ(result, expected) << text;
    }
    // Parentheses and semicolons inside literals and quoted names stay in the list
    EXPECT_EQ(csvView("SELECT * FROM talvo.csvview('/f', '', 'a text default '');)'', \"b);\" int, primary key (a)')"), "/f|text \t 0 \\ \\N|a:text b);:integer?");
}
//---------------------------------------------------------------------------
TEST_F(CsvViewTest, Arguments)
// Constant texts only, one to three of them; files only for superusers
{
    // Four arguments beginning with TABLE (r) report the wrong kind of argument, so the kinds are
    // checked before the count. A NULL or empty file name stands for stdin, which cannot be read
    // ahead to find columns, and an empty column list counts as none. Bad options are still
    // reported before the failed inference. Two calls without aliases clash because both are named
    // csvview.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT * FROM talvo.csvview()", "error 42601 expected 1-3 arguments in call to csvview, got 0"},
        {"SELECT * FROM talvo.csvview('a', 'b', 'c', 'd')", "error 42601 expected 1-3 arguments in call to csvview, got 4"},
        {"SELECT * FROM talvo.csvview(DISTINCT '/f')", "error 42601 unexpected argument in call to csvview"},
        {"SELECT * FROM talvo.csvview('/f' ORDER BY 1)", "error 42601 unexpected argument in call to csvview"},
        {"SELECT * FROM talvo.csvview(TABLE (r))", "error 42601 csvview requires text arguments"},
        {"SELECT * FROM talvo.csvview($1)", "error 42601 expected constant text arguments in call to csvview"},
        {"SELECT * FROM r, LATERAL talvo.csvview(r.name)", "error 42601 expected constant text arguments in call to csvview"},
        {"SELECT * FROM talvo.csvview(NULL)", "error 42601 unable to infer the schema from stdin"},
        {"SELECT * FROM talvo.csvview('', '', 'a int'), talvo.csvview('', '', 'b int')", "error 42712 table name \"csvview\" specified more than once"},
        {"SELECT * FROM talvo.csvview(TABLE (r), 'a', 'b', 'c')", "error 42601 csvview requires text arguments"},
        {"SELECT * FROM talvo.csvview('', 'format csv')", "error 42601 unable to infer the schema from stdin"},
        {"SELECT * FROM talvo.csvview('', 'format csv, force_null (x, y)')", "error 42601 conflicting or redundant options in COPY statement"},
        {"SELECT * FROM talvo.csvview('/no/such/file')", "error 42601 unable to infer the schema from file \"/no/such/file\""},
        {"SELECT * FROM talvo.csvview('/no/such/file', 'format csv', '')", "error 42601 unable to infer the schema from file \"/no/such/file\""},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(error(text), expected) << text;

    // All queries from here on run as a user who is not a superuser. Both file cases fail alike,
    // with or without a column list. The last query names no file and so gets past that check,
    // only to fail on the right to create in s1.
    settings.user = "alice";
    EXPECT_EQ(error("SELECT * FROM talvo.csvview('/f', '', 'a int')"), "error 42501 file system access is limited to super users");
    EXPECT_EQ(error("SELECT * FROM talvo.csvview('/f')"), "error 42501 file system access is limited to super users");
    // The schema is analysed as a table the session creates
    EXPECT_EQ(error("SELECT * FROM talvo.csvview('', '', 'a int')"), "error 42501 permission denied for schema s1");
}
//---------------------------------------------------------------------------
TEST_F(CsvViewTest, InferredColumns)
// Without a schema the first line gives text columns, nullable when a text stands for NULL
{
    // Inference opens the file during analysis, so these cases need files that exist. The path
    // becomes part of the SQL text and of the expected result.
    std::string path = (std::filesystem::temp_directory_path() / "talvo_csvview_inference.csv").string();
    {
        // The block closes the stream, which writes the content out before a query reads it.
        // Binary mode keeps the line ends as they are given.
        std::ofstream out(path, std::ios::binary);
        out << "id\tname\tnote\n1\tx\ty\n";
    }
    std::string commaPath = (std::filesystem::temp_directory_path() / "talvo_csvview_inference_comma.csv").string();
    {
        std::ofstream out(commaPath, std::ios::binary);
        // The quoted field shows that a header name may contain a space and loses its quotes.
        out << "id,\"full name\"\n1,x\n";
    }
    // The texts contain a path known only at run time, so the members own their strings instead of
    // pointing to literals.
    struct Case {
        std::string query;
        std::string expected;
    };
    // Without header the columns are named a, b, c by position and the first line only supplies
    // their number; with it, that line supplies the names. Columns are nullable in the text format
    // but not in csv, unless force_null names them or is given as *. With force_null (id), id
    // becomes nullable and full name does not.
    const Case cases[] = {
        {"SELECT * FROM talvo.csvview('" + path + "')", path + "|text \t 0 \\ \\N|a:text? b:text? c:text?"},
        {"SELECT * FROM talvo.csvview('" + path + "', 'header')", path + "|text \t 0 \\ \\N header|id:text? name:text? note:text?"},
        {"SELECT * FROM talvo.csvview('" + commaPath + "', 'format csv')", commaPath + "|csv , \" \" |a:text b:text"},
        {"SELECT * FROM talvo.csvview('" + commaPath + "', 'format csv', '')", commaPath + "|csv , \" \" |a:text b:text"},
        {"SELECT * FROM talvo.csvview('" + commaPath + "', 'format csv, header')", commaPath + "|csv , \" \"  header|id:text full name:text"},
        {"SELECT * FROM talvo.csvview('" + commaPath + "', 'format csv, header, force_null *')", commaPath + "|csv , \" \"  header|id:text? full name:text?"},
        {"SELECT * FROM talvo.csvview('" + commaPath + "', 'format csv, header, force_null (id)')", commaPath + "|csv , \" \"  header|id:text? full name:text"},
        {"SELECT * FROM talvo.csvview('" + commaPath + "', 'format csv, header, force_null (x)')", "error 42703 column \"x\" of relation \"" + commaPath + "\" does not exist"},
    };
    for (auto& c : cases) EXPECT_EQ(csvView(c.query.c_str()), c.expected) << c.query;
    // A failed EXPECT does not leave the test, so the files are removed after mismatches too.
    std::filesystem::remove(path);
    std::filesystem::remove(commaPath);
}
//---------------------------------------------------------------------------
TEST_F(CsvViewTest, PlanJsonNamesColumnsUnderExplain)
// The scan's JSON with the options and the named IUs
{
    // The flag must be set before the query is analysed, as the names given to the IUs in the
    // expected JSON depend on it.
    analysis->explaining = true;
    // The whole text is compared, white space and member order included, so a change to the JSON
    // writer shows up here. The collation en_US appears with the output column only, not in the
    // type of the scan's attribute.
    EXPECT_EQ(planJson("SELECT * FROM talvo.csvview('/data/t.csv', 'format csv, header', 'id integer, name text collate \"en_US\"')"),
              "{\n \"plan\":{\n  \"operator\":\"csvscan\",\n  \"operatorId\":1,\n  \"attributes\":[{\"name\":\"id\", \"iu\":{\"iu\":\"id\", \"type\":{\"type\":\"Integer\", \"nullable\":true}}}, {\"name\":\"name\", \"iu\":{\"iu\":\"name\", \"type\":{\"type\":\"Text\", \"nullable\":true}}}],\n  \"restrictions\":[],\n  \"residuals\":[],\n  \"computations\":[],\n  \"fileName\":\"/data/t.csv\",\n  \"options\":{\"format\":\"csv\", \"delimiter\":\",\", \"quote\":\"\\\"\", \"escape\":\"\\\"\", \"null\":\"\", \"header\":true}\n },\n \"output\":[{\"name\":\"id\", \"iu\":{\"expression\":\"iuref\", \"iu\":\"id\"}, \"collate\":\"\"}, {\"name\":\"name\", \"iu\":{\"expression\":\"iuref\", \"iu\":\"name\"}, \"collate\":\"en_US\"}],\n \"type\":23,\n \"query\":true\n}");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
