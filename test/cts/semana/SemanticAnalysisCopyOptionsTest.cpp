/*
 * Checks how the option list of a COPY statement becomes CSVOptions, and how its FORCE lists
 * change the nullability of the copied columns. The fixture parses a whole COPY statement, hands
 * its option nodes to analyzeCopyOptions, and prints the resulting options and the two column
 * types as one line of text. The tests compare that line, or the error, with the expected one.
 * They go from accepted forms and defaults through faults in the list itself to conflicts between
 * the texts, and end with the column names in FORCE lists.
 */
#include "cts/semana/SemanticAnalysis.hpp"
#include "cts/algebra/scans/CSVOptions.hpp"
#include "cts/semana/SemanaTestSupport.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include <gtest/gtest.h>
#include <deque>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace semanticanalysiscopyoptionstest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::semanatest::outcome;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A byte as text: "-" for 0, "\t" for a tab
std::string byteText(char c) {
    // A literal '-' byte would print the same as 0, so an expectation cannot tell the two apart.
    if (!c) return "-";
    // Written as a backslash and a t, so that the default delimiter is visible in expectations and
    // failure messages.
    if (c == '\t') return "\\t";
    return std::string(1, c);
}
//---------------------------------------------------------------------------
/// COPY statements of the relation r(a, b, c) copying a and c, whose option
/// lists are analysed on their own
class CopyOptions : public semanatest::SemanaContextTest {
    protected:
    /// The relation's columns by name
    tsl::hopscotch_map<std::string, uint32_t> columnMap{{"a", 0}, {"b", 1}, {"c", 2}};
    /// a and c are copied, b is not
    std::vector<uint32_t> columnSlots{0, ~uint32_t(0), 1};
    /// The copied columns' types: a integer not nullable, c text nullable
    std::vector<TypeWord> slotTypes;
    /// Do all names stand for column 0?
    bool singleColumn = false;

    /// The Copy node of a statement text
    const ParseNode& copyOf(const std::string& text) {
        // The fixture stores a copy and the parser reads that one. The string passed in by analyze
        // is a temporary that is gone before the returned node is used.
        ParseNode* list = parseStatements(arena, texts.emplace_back(text));
        // gtest's ASSERT macros need a function returning void, so the check here is an EXPECT.
        EXPECT_TRUE(list && list->listElement() && list->listElement()->kind() == ParseNodeKind::Copy) << text;
        return *list->listElement();
    }
    /// The outcome of analysing the options written after "COPY r (a, c) FROM STDIN":
    /// "format delimiter quote escape [null] header" and the copied columns' nullability
    std::string analyze(const std::string& options) {
        // Set anew on each call because the FORCE lists write into these types. Otherwise FORCE
        // NULL a in one case would leave a nullable for the next.
        slotTypes = {typeword::make(SqlTypeId::Integer), typeword::make(SqlTypeId::Text, 0, 0, true)};
        return outcome([&] {
            const ParseNode& copy = copyOf("COPY r (a, c) FROM STDIN " + options);
            // A forced name leads through columnMap to a table column, through columnSlots to a
            // position among the copied columns, and so to a type: c is column 2, slot 1, text.
            // For b the slot is ~0, which marks a column that is not copied. The relation name r
            // shows up in errors about unknown columns.
            CSVOptions result = analysis.analyzeCopyOptions(copy.child(8), copy.child(7), "r", columnMap, columnSlots, slotTypes, singleColumn);
            std::string text = (result.format == CSVFormat::CSV) ? "csv" : "text";
            // The brackets make an empty null text visible. Plain CSV starts with: csv , " " [] -
            // where the last dash means no header.
            text += " " + byteText(result.delimiter) + " " + byteText(result.quote) + " " + byteText(result.escape) + " [" + result.null + "] " + (result.header ? "header" : "-");
            text += " a";
            // Read after the analysis, so the marks show what the FORCE lists left behind: ? for
            // nullable, ! for not nullable.
            text += typeword::isNullable(slotTypes[0]) ? "?" : "!";
            text += " c";
            text += typeword::isNullable(slotTypes[1]) ? "?" : "!";
            return text;
        });
    }
};
//---------------------------------------------------------------------------
/// One option text and its outcome
struct Case {
    const char* options;
    // Either the line built by CopyOptions::analyze, or the word error with the SQLSTATE and the
    // message.
    const char* expected;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(CopyOptions, FormatsAndTheirDefaults)
// Each format fills what was not given; keyword and parenthesised forms mix
{
    // Text defaults to tab, no quote, backslash and \N; CSV to a comma, double quotes for quote
    // and escape, and an empty null text. A quoted 'Off' works as off does, and 1 counts as true.
    // A false header does not count as given, so a later header true is no repetition. Backslashes
    // pass through C++ first: e'\\\\' reaches the parser as e'\\', which is one backslash.
    Case cases[] = {
        {"", "text \\t - \\ [\\N] - a! c?"},
        {"CSV", "csv , \" \" [] - a! c?"},
        {"WITH (FORMAT CSV)", "csv , \" \" [] - a! c?"},
        {"(format text)", "text \\t - \\ [\\N] - a! c?"},
        {"(format \"csv\")", "csv , \" \" [] - a! c?"},
        {"CSV HEADER DELIMITER ';' QUOTE '''' ESCAPE '\\' NULL 'nil'", "csv ; ' \\ [nil] header a! c?"},
        {"(format csv, delimiter '|', null '', header)", "csv | \" \" [] header a! c?"},
        {"USING DELIMITERS ';'", "text ; - \\ [\\N] - a! c?"},
        {"DELIMITER AS ',' NULL AS ''", "text , - \\ [] - a! c?"},
        {"QUOTE 'x'", "text \\t x \\ [\\N] - a! c?"},
        {"(escape e'\\\\')", "text \\t - \\ [\\N] - a! c?"},
        {"(format csv, delimiter 5)", "csv 5 \" \" [] - a! c?"},
        {"(header true)", "text \\t - \\ [\\N] header a! c?"},
        {"(header on)", "text \\t - \\ [\\N] header a! c?"},
        {"(header false)", "text \\t - \\ [\\N] - a! c?"},
        {"(header 'true')", "text \\t - \\ [\\N] header a! c?"},
        {"(header 1)", "text \\t - \\ [\\N] header a! c?"},
        {"(header 'Off')", "text \\t - \\ [\\N] - a! c?"},
        {"(header false, header true)", "text \\t - \\ [\\N] header a! c?"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.options), c.expected) << c.options;
}
//---------------------------------------------------------------------------
TEST_F(CopyOptions, RefusedAndMalformedOptions)
// Refused forms fail where they stand, so the first fault of the list wins
{
    // A repeated option is refused before its value is looked at: format nonsense after format csv
    // is redundant, not unknown. Repeating the same value is refused too. In CSV FREEZE BINARY the
    // FREEZE stands first and is the one reported, and (freeze false) fails although it asks for
    // nothing. Unquoted words are folded to lower case, while "FORMAT" and 'CSV' keep their case
    // and match no known name.
    Case cases[] = {
        {"BINARY", "error 0A000 COPY BINARY not implemented yet"},
        {"OIDS", "error 0A000 COPY OIDS not implemented yet"},
        {"FREEZE", "error 0A000 COPY FREEZE not implemented yet"},
        {"ENCODING 'UTF8'", "error 0A000 COPY ENCODING not implemented yet"},
        {"FORCE QUOTE *", "error 0A000 COPY FORCE QUOTE not implemented yet"},
        {"FORCE QUOTE a, c", "error 0A000 COPY FORCE QUOTE not implemented yet"},
        {"(force_quote (a))", "error 0A000 COPY FORCE QUOTE not implemented yet"},
        {"(freeze false)", "error 0A000 COPY FREEZE not implemented yet"},
        {"(encoding 'UTF8')", "error 0A000 COPY ENCODING not implemented yet"},
        {"(foo 1)", "error 42601 invalid COPY option foo"},
        {"(\"FORMAT\" csv)", "error 42601 invalid COPY option FORMAT"},
        {"(format 'CSV')", "error 22023 unknown file format CSV"},
        {"(format binary)", "error 22023 unknown file format binary"},
        {"(format)", "error 42601 invalid copy option"},
        {"(delimiter)", "error 42601 invalid copy option"},
        {"(null true)", "error 42601 invalid copy option"},
        {"(delimiter -1)", "error 42601 invalid copy option"},
        {"(quote ('a'))", "error 42601 invalid copy option"},
        {"(force_null)", "error 42601 invalid copy option"},
        {"(force_null -1)", "error 42601 invalid copy option"},
        {"CSV FREEZE BINARY", "error 0A000 COPY FREEZE not implemented yet"},
        {"(foo 1, freeze)", "error 42601 invalid COPY option foo"},
        {"CSV CSV", "error 42601 conflicting or redundant options in COPY statement"},
        {"(format csv, format csv)", "error 42601 conflicting or redundant options in COPY statement"},
        {"(format csv, format nonsense)", "error 42601 conflicting or redundant options in COPY statement"},
        {"HEADER HEADER", "error 42601 conflicting or redundant options in COPY statement"},
        {"(header, header on)", "error 42601 conflicting or redundant options in COPY statement"},
        {"(header maybe)", "error 42601 header requires a Boolean value"},
        {"(header 2)", "error 42601 header requires a Boolean value"},
        {"QUOTE 'a' QUOTE 'b'", "error 42601 conflicting or redundant options in COPY statement"},
        {"(null 'a', null 'a')", "error 42601 conflicting or redundant options in COPY statement"},
        {"(escape 'a', escape)", "error 42601 conflicting or redundant options in COPY statement"},
        {"USING DELIMITERS ';' DELIMITER ';'", "error 42601 conflicting or redundant options in COPY statement"},
        {"DELIMITERS ';' WITH (delimiter ';')", "error 42601 conflicting or redundant options in COPY statement"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.options), c.expected) << c.options;
}
//---------------------------------------------------------------------------
TEST_F(CopyOptions, ConsistencyOfTheTexts)
// Checked after the list: the format's own checks, then those of both
{
    // For CSV the order of the checks decides the message when several rules are broken. Quote and
    // delimiter are compared first, so two empty texts count as equal. Next the quote is searched
    // in the null text, where an empty quote is found even in an empty text; that is why QUOTE ''
    // reports the null specification. QUOTE 'ab' gets as far as the length check because the
    // default null text does not contain ab, while 'xaby' does.
    Case cases[] = {
        {"CSV QUOTE ','", "error 22023 quote and delimiter must be different"},
        {"CSV DELIMITER '\"'", "error 22023 quote and delimiter must be different"},
        {"CSV DELIMITER '' QUOTE ''", "error 22023 quote and delimiter must be different"},
        {"CSV QUOTE ''", "error 22023 quote must not occur in the null specification"},
        {"CSV NULL 'a\"b'", "error 22023 quote must not occur in the null specification"},
        {"CSV QUOTE 'ab' NULL 'xaby'", "error 22023 quote must not occur in the null specification"},
        {"CSV QUOTE 'ab'", "error 22023 quote must be a single byte"},
        {"CSV ESCAPE 'ab'", "error 22023 escape must be a single byte"},
        {"CSV ESCAPE ''", "error 22023 escape must be a single byte"},
        {"(format csv, escape '')", "error 22023 escape must be a single byte"},
        {"CSV DELIMITER ';;'", "error 22023 delimiter must be a single byte"},
        {"CSV DELIMITER ''", "error 22023 delimiter must be a single byte"},
        {"CSV NULL 'a,b'", "error 22023 delimiter must not occur in the null specification"},
        {"DELIMITER '\\'", "error 22023 delimiter cannot be '\\'"},
        {"DELIMITER ''", "error 22023 delimiter must be a single byte"},
        {"DELIMITER ';;'", "error 22023 delimiter must be a single byte"},
        {"NULL 'a,b' DELIMITER ','", "error 22023 delimiter must not occur in the null specification"},
        {"NULL 'a\tb'", "error 22023 delimiter must not occur in the null specification"},
        {"QUOTE 'xy'", "error 22023 quote must be a single byte"},
        {"DELIMITER '.'", "error 22023 delimiter cannot be '.'"},
        {"DELIMITER '7'", "error 22023 delimiter cannot be '7'"},
        {"(delimiter 5)", "error 22023 delimiter cannot be '5'"},
        {"DELIMITER 'b'", "error 22023 delimiter cannot be 'b'"},
        {"DELIMITER E'\\n'", "error 22023 delimiter cannot be a newline or a carriage return"},
        {"CSV DELIMITER E'\\r'", "error 22023 delimiter cannot be a newline or a carriage return"},
        {"NULL E'a\\rb'", "error 22023 null specification cannot contain a newline or a carriage return"},
        {"CSV NULL E'\\n'", "error 22023 null specification cannot contain a newline or a carriage return"},
        {"ESCAPE ''", "text \\t - - [\\N] - a! c?"},
        {"QUOTE '' ESCAPE ''", "text \\t - - [\\N] - a! c?"},
    };
    // The text format has limits of its own: it refuses the delimiter 5, which CSV takes in
    // FormatsAndTheirDefaults. It also allows an empty escape, printed as a dash, which CSV
    // refuses. In NULL 'a\tb' C++ already puts in a real tab, the default delimiter.
    for (auto& c : cases) EXPECT_EQ(analyze(c.options), c.expected) << c.options;
}
//---------------------------------------------------------------------------
TEST_F(CopyOptions, ForceListsChangeNullability)
// FORCE NULL sets and FORCE NOT NULL clears the nullable bit of copied
// columns; every column may be named once over all lists
{
    // b exists but is not copied, so forcing it succeeds and changes neither type. It still counts
    // as named, which is why a following * conflicts with it. In the parenthesised form a bare
    // word such as anything acts like *, while a name in an inner list is looked up. Forcing c to
    // be nullable changes nothing, as it already is.
    Case cases[] = {
        {"FORCE NULL a", "text \\t - \\ [\\N] - a? c?"},
        {"FORCE NOT NULL c", "text \\t - \\ [\\N] - a! c!"},
        {"(force_null (a), force_not_null (c))", "text \\t - \\ [\\N] - a? c!"},
        {"(force_null *)", "text \\t - \\ [\\N] - a? c?"},
        {"(force_not_null *)", "text \\t - \\ [\\N] - a! c!"},
        {"(force_not_null anything)", "text \\t - \\ [\\N] - a! c!"},
        {"(force_null (b))", "text \\t - \\ [\\N] - a! c?"},
        {"FORCE NOT NULL \"c\"", "text \\t - \\ [\\N] - a! c!"},
        {"(force_null (zz))", "error 42703 column \"zz\" of relation \"r\" does not exist"},
        {"FORCE NULL a, \"A\"", "error 42703 column \"A\" of relation \"r\" does not exist"},
        {"FORCE NULL a FORCE NOT NULL c, a", "error 42601 conflicting or redundant options in COPY statement"},
        {"(force_null (a), force_not_null (a))", "error 42601 conflicting or redundant options in COPY statement"},
        {"(force_null (b), force_null *)", "error 42601 conflicting or redundant options in COPY statement"},
        {"(force_null (a, a))", "error 42601 conflicting or redundant options in COPY statement"},
        {"(force_null (a, true))", "error 42601 invalid copy option"},
    };
    for (auto& c : cases) EXPECT_EQ(analyze(c.options), c.expected) << c.options;
}
//---------------------------------------------------------------------------
TEST_F(CopyOptions, SingleColumnNamesStandForColumnZero)
// Names are not looked up, so two names conflict
{
    // Set for this test alone, as gtest builds a new fixture object for each test. x and y are not
    // in columnMap, so a lookup would fail with an unknown column.
    singleColumn = true;
    EXPECT_EQ(analyze("FORCE NULL x"), "text \\t - \\ [\\N] - a? c?");
    // Column 0 is a, which is not nullable to begin with, so its mark stays the same.
    EXPECT_EQ(analyze("(force_not_null (y))"), "text \\t - \\ [\\N] - a! c?");
    EXPECT_EQ(analyze("(force_null (x, y))"), "error 42601 conflicting or redundant options in COPY statement");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
