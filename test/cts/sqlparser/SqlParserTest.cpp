/*
 * Feeds SQL texts to the lexer and parser and compares the trees, dumped as strings, and the error
 * messages with fixed expectations; one test instead reads the parser generator's report and
 * checks its totals. In a dump "-" is a null child, brackets enclose a list and ":n" after a node
 * name is its variant, left out when it is 0. The parse functions build their trees in a
 * ParseArena, so an arena is kept alive while its nodes are in use. syntaxErrorOf gives an empty
 * string for text that parses, which lets the keyword tests ask for acceptance and refusal alike.
 */
#include "ParseTreeTestSupport.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlLexer.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "cts/sqlparser/SyntaxErrorParser.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <fstream>
#include <regex>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace sqlparsertest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::parsetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(SqlGrammarTest, TotalsOfTheGeneratedAutomaton)
// The generator's report: terminals, nonterminals, rules, states and no conflicts
{
    // The macro has to expand to the report's path; it is streamed into the assertion so that a
    // missing file is named in the failure.
    std::ifstream in(TALVO_GRAMMAR_REPORT);
    ASSERT_TRUE(in) << TALVO_GRAMMAR_REPORT;
    // stateLine has to match a whole line, the other two are searched from its start. ruleLine
    // wants a number, one blank, a non-blank and a later colon, so lines with wider space after
    // the number are passed over. symbolLine wants an indent of exactly four blanks, which skips
    // more deeply indented continuation lines.
    std::regex stateLine(R"(^State (\d+)$)"), ruleLine(R"(^ *(\d+) [^ ].*:)"), symbolLine(R"(^    [^ ].* \(\d+\))");
    enum class Section { None, Grammar, Terminals, Nonterminals, States } section = Section::None;
    unsigned states = 0, lastRule = 0, terminals = 0, nonterminals = 0, conflictLines = 0;
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
        // A line like "State 7 conflicts: 1 shift/reduce" counts here but not as a state, since
        // stateLine allows nothing after the number.
        if (line.find(" conflicts: ") != std::string::npos) ++conflictLines;
        if (line == "Grammar") section = Section::Grammar;
        else if (line == "Terminals, with rules where they appear") section = Section::Terminals;
        else if (line == "Nonterminals, with rules where they appear") section = Section::Nonterminals;
        else if (std::regex_match(line, match, stateLine)) {
            // Leaving the symbol sections here keeps the numbered and indented lines inside the
            // state descriptions out of the rule and symbol totals.
            section = Section::States;
            ++states;
        } else if (section == Section::Grammar && std::regex_search(line, match, ruleLine)) {
            // Each match overwrites the one before, so this ends up as the number on the last
            // matching line and not as a count.
            lastRule = std::stoul(match[1]);
        } else if (section == Section::Terminals && std::regex_search(line, symbolLine)) {
            ++terminals;
        } else if (section == Section::Nonterminals && std::regex_search(line, symbolLine)) {
            ++nonterminals;
        }
    }
    // The report leaves out the generator's own "invalid token" terminal
    EXPECT_EQ(terminals + 1, 487u);
    EXPECT_EQ(nonterminals, 670u);
    // Rule numbers start at 0: a last number of 2686 means 2687 rules.
    EXPECT_EQ(lastRule + 1, 2687u);
    EXPECT_EQ(states, 5332u);
    // An empty or reworded report would also give zero here; the totals above are what shows that
    // the report was really read.
    EXPECT_EQ(conflictLines, 0u);
}
//---------------------------------------------------------------------------
TEST(SqlParserTest, StatementListsKeepEmptyStatements)
// Empty statements are null elements
{
    struct Case {
        const char* text;
        const char* tree;
    };
    // A text with n separating semicolons has n + 1 elements: ";;" gives three nulls, and "select
    // 1;" a Select followed by a null. Text without any token still gives one null element, not an
    // empty list.
    const Case cases[] = {
        {"", "[-]"},
        {"  -- only a comment\n /* and another */ ", "[-]"},
        {";;", "[-,-,-]"},
        {"select 1;", "[Select(-,[Target(-,-,Literal:8(-,1,-,-))],-,-,-,-,-,-),-]"},
        {"select 1; select 2", "[Select(-,[Target(-,-,Literal:8(-,1,-,-))],-,-,-,-,-,-),Select(-,[Target(-,-,Literal:8(-,2,-,-))],-,-,-,-,-,-)]"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dumpStatements(c.text), c.tree);
    }
}
//---------------------------------------------------------------------------
TEST(SqlParserTest, PrecedenceAndAssociativity)
// Operator levels as the grammar declares them
{
    // The operator that binds more loosely is the outer node. In "a + b * c ^ d" the sum holds the
    // product and the product holds the power; in "-x::int" the cast is applied before the minus.
    // "a - b - c" groups as (a - b) - c, and IS NULL may be repeated. NOT IN is one InExpression
    // with the "not" token as its last child, not a negation around it.
    expectExpressionTrees({
        {"-x::int", "UnaryExpression:11(TypeCast(ColumnRef(x,-),TypeName:1(Type:9(-,-,-),-)),-)"},
        {"a + b * c ^ d", "BinaryExpression:25(ColumnRef(a,-),BinaryExpression:16(ColumnRef(b,-),BinaryExpression:26(ColumnRef(c,-),ColumnRef(d,-),-),-),-)"},
        {"not a = b", "UnaryExpression:12(BinaryExpression:3(ColumnRef(a,-),ColumnRef(b,-),-),-)"},
        {"a or b and c", "BinaryExpression:23(ColumnRef(a,-),BinaryExpression(ColumnRef(b,-),ColumnRef(c,-),-),-)"},
        {"a - b - c", "BinaryExpression:14(BinaryExpression:14(ColumnRef(a,-),ColumnRef(b,-),-),ColumnRef(c,-),-)"},
        {"1 at time zone 'x' collate y", "BinaryExpression:1(Literal:8(-,1,-,-),Collate(Literal:10(-,'x',-,-),AnyName(y,-)),-)"},
        {"a || b + c", "BinaryExpression:22(ColumnRef(a,-),BinaryExpression:25(ColumnRef(b,-),ColumnRef(c,-),-),||)"},
        {"a || b < c", "BinaryExpression:11(BinaryExpression:22(ColumnRef(a,-),ColumnRef(b,-),||),ColumnRef(c,-),-)"},
        {"a is null is null", "UnaryExpression:8(UnaryExpression:8(ColumnRef(a,-),-),-)"},
        {"a not in (1, 2)", "InExpression(ColumnRef(a,-),InExpression(-,[Literal:8(-,1,-,-),Literal:8(-,2,-,-)],-),not)"},
    });
    // Comparison and LIKE operators do not associate, so a second one at the same level is an
    // error and is not grouped to either side.
    expectSyntaxErrors({"select a = b = c", "select a < b < c", "select a like b like c", "select a not like b like c"});
}
//---------------------------------------------------------------------------
TEST(SqlParserTest, JoinsNestToTheLeft)
// a join b join c joins a and b first
{
    // The outer Join:1 is the natural join; its left side is a TableRef:1 that wraps the cross
    // join of a and b, its right side is plain c.
    EXPECT_EQ(dumpStatement("select * from a cross join b natural join c"),
              "Select(-,[Target(-,-,-)],-,[TableRef:1(Join:1(TableRef:1(Join(TableRef:5(RelationExpr:1(QualifiedName(a,-)),-,-),TableRef:5(RelationExpr:1(QualifiedName(b,-)),-,-),-,-),-,-),"
              "TableRef:5(RelationExpr:1(QualifiedName(c,-)),-,-),-,-),-,-)],-,-,-,-)");
}
//---------------------------------------------------------------------------
TEST(SqlParserTest, SyntaxErrorMessages)
// The text around the error, the token found and the expected ones
{
    struct Case {
        const char* text;
        const char* message;
    };
    // The two blanks before the marker are the text's own blank and the one added with the marker.
    // In the last case the second "=" is at offset 28, so the 22 bytes from offset 6 are kept,
    // which starts the excerpt with the blank before "1".
    const Case cases[] = {
        {"select 1 1", "syntax error near 'select 1  *error* 1', got intliteral, expected end-of-file."},
        {"selec 1", "syntax error near '*error* selec 1', got identifier"},
        {"select (1", "syntax error near 'select (1 *error*', got end-of-file"},
        {"select from where", "syntax error near 'select from  *error* where', got \"where\", expected identifier."},
        {"select 1 from t where a = b = c", "syntax error near '... 1 from t where a = b  *error* = c', got '=', expected <operator> or '::' or \"at\""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string message = syntaxErrorOf(c.text);
        // Compares only as many bytes as the expectation has, so a case may stop before a long
        // list of expected tokens. The whole message is printed on a mismatch.
        EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << message;
    }
}
//---------------------------------------------------------------------------
/// A parser without hook that keeps the generator-format message
class RecordingParser : public sqlparser::parser {
    public:
    /// The messages passed to error()
    std::vector<std::string> messages;

    RecordingParser(ParseArena* arena, SqlLexer* lexer) : parser(arena, lexer, nullptr) {}
    // Storing the message instead of throwing lets parse() return normally, so that its result can
    // be checked too.
    void error(const location_type& /*location*/, const std::string& message) override { messages.push_back(message); }
};
//---------------------------------------------------------------------------
TEST(SqlParserTest, DefaultSyntaxErrorMessages)
// At most four expected tokens; names lose their quotes unless they hold an apostrophe
{
    struct Case {
        const char* text;
        const char* message;
    };
    // "select from where" gets no expecting part at all here, while the message of the test above
    // names an identifier for the same text.
    const Case cases[] = {
        {"select 1 1", "syntax error, unexpected intliteral, expecting end-of-file"},
        {"select from where", "syntax error, unexpected where"},
        {"select ::", "syntax error, unexpected \"'::'\", expecting end-of-file"},
        {"select 1 from t where )", "syntax error, unexpected ')'"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        ParseArena arena;
        // The view takes its length from the terminated string, so the terminator is not part of
        // what the lexer is given.
        std::string_view text(c.text);
        SqlLexer lexer(text.size(), text.data());
        // Declared after the arena and the lexer it points to, and so destroyed before them. Each
        // case gets a new set, so no state carries over.
        RecordingParser parser(&arena, &lexer);
        // A generated parser returns 1 when it gives up on a syntax error.
        EXPECT_EQ(parser.parse(), 1);
        // Has to be fatal, because the next line reads element 0. Exactly one message also shows
        // that parsing stops at the first error.
        ASSERT_EQ(parser.messages.size(), 1u);
        EXPECT_EQ(parser.messages[0], c.message);
    }
}
//---------------------------------------------------------------------------
TEST(SqlParserTest, ErrorWindowsCountBytes)
// 25 bytes are shown whole; beyond that "..." and 22 bytes
{
    // The error token starts at offset 25, then at 26
    std::string at25 = "select " + std::string(17, 'a') + " 1";
    // "select ", 17 letters and a blank make 25 bytes, so nothing is cut. The 55 compared bytes
    // end with the closing quote.
    EXPECT_EQ(syntaxErrorOf(at25).substr(0, 55), "syntax error near 'select " + std::string(17, 'a') + "  *error* 1'");
    std::string at26 = "select " + std::string(18, 'b') + " 1";
    // With 26 bytes in front, the first 4 are dropped; "ct ", 18 letters and a blank are the 22
    // that remain.
    EXPECT_EQ(syntaxErrorOf(at26).substr(0, 55), "syntax error near '...ct " + std::string(18, 'b') + "  *error* 1'");
    // 25 bytes after the offset are shown whole, 26 are cut to 22 and "..."
    std::string rest25 = "select 1 1 " + std::string(23, 'c');
    // The error token is at offset 9, and "1 " with 23 letters makes the 25 bytes from there.
    EXPECT_EQ(syntaxErrorOf(rest25).substr(0, 63), "syntax error near 'select 1  *error* 1 " + std::string(23, 'c') + "'");
    std::string rest26 = "select 1 1 " + std::string(24, 'c');
    // One letter more makes 26 bytes, of which "1 " and 20 letters are kept.
    EXPECT_EQ(syntaxErrorOf(rest26).substr(0, 63), "syntax error near 'select 1  *error* 1 " + std::string(20, 'c') + "...'");
    // Cuts move to character boundaries: never inside a UTF-8 sequence
    std::string e = "\xC3\xA9";
    // The 22 bytes kept before the token are ten two-byte characters, the closing quote and a
    // blank.
    std::string before = "select 'x" + e + e + e + e + e + e + e + e + e + e + e + "' 1";
    std::string beforeText = "syntax error near '..." + e + e + e + e + e + e + e + e + e + e + "'  *error* 1'";
    EXPECT_EQ(syntaxErrorOf(before).substr(0, beforeText.size()), beforeText);
    // Here 22 bytes would end after the first byte of the tenth two-byte character. The excerpt
    // stops at 21: "1 '" and nine whole characters.
    std::string after = "select 1 1 '" + e + e + e + e + e + e + e + e + e + e + e + e + e + "'";
    std::string afterText = "syntax error near 'select 1  *error* 1 '" + e + e + e + e + e + e + e + e + e + "...'";
    EXPECT_EQ(syntaxErrorOf(after).substr(0, afterText.size()), afterText);
    // At offset 0 nothing precedes the marker
    EXPECT_EQ(syntaxErrorOf(") x").substr(0, 33), "syntax error near '*error* ) x', ");
}
//---------------------------------------------------------------------------
TEST(SqlParserTest, EntryPointsForExpressionsAndTypes)
// The start codes select the start rule
{
    ParseArena arena;
    EXPECT_EQ(dumpTree(parseTypeName(arena, "int")), "Type:9(-,-,-)");
    EXPECT_EQ(dumpTree(parseTypeName(arena, "varchar(10)")), "Type:4(Type:3(varchar,-,-),-,10)");
    // The array suffix belongs to TypeName, which wraps a Type, and this entry point accepts the
    // inner Type alone.
    EXPECT_THROW(parseTypeName(arena, "int[]"), RuntimeException);
    EXPECT_THROW(parseExpression(arena, "1;"), RuntimeException);
    // A failed parse leaves no partial result behind
    EXPECT_THROW(parseStatements(arena, "select 1; select 1 1"), RuntimeException);
    // The first statement was complete when the second one failed, yet the result is null and not
    // a shortened list.
    EXPECT_EQ(arena.result, nullptr);
    try {
        parseExpression(arena, "1 2");
        // Reached only if nothing was thrown; it fails the test and returns.
        FAIL();
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.sqlState(), "42601");
        EXPECT_NE(std::string(e.what()).find("'1  *error* 2'"), std::string::npos) << e.what();
    }
}
//---------------------------------------------------------------------------
TEST(SqlParserTest, EntryPointForCopyOptions)
// Exactly one parenthesised COPY option list, without the parentheses
{
    ParseArena arena;
    EXPECT_EQ(dumpTree(parseCopyOptions(arena, "format csv, header")), "[CopyOption:9(format,csv),CopyOption:9(header,-)]");
    EXPECT_EQ(dumpTree(parseCopyOptions(arena, "force_null (a, b)")), "[CopyOption:9(force_null,[a,b])]");
    // Besides malformed lists, these hold lists that are followed by something else: a stray
    // parenthesis, a semicolon or further statements. The parser has to consume the text as one
    // list up to its end.
    const char* refused[] = {"", "format csv)", "(format csv)", "format csv); drop table t; (", "format csv, header;", "format csv header"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseCopyOptions(arena, text), RuntimeException);
        EXPECT_EQ(arena.result, nullptr);
    }
}
//---------------------------------------------------------------------------
TEST(SqlParserTest, EntryPointForTableElements)
// Exactly one CREATE TABLE element list, without the parentheses
{
    ParseArena arena;
    EXPECT_EQ(dumpTree(parseTableElements(arena, "id integer, name text")), "[ColumnDef(id,-,TypeName:1(Type:9(-,-,-),-),-,-),ColumnDef(name,-,TypeName:1(Type:8(text,-,-),-),-,-)]");
    EXPECT_EQ(dumpTree(parseTableElements(arena, "a int, primary key (a)")), "[ColumnDef(a,-,TypeName:1(Type:9(-,-,-),-),-,-),Constraint:13([a],-,-,-,-,-)]");
    // The empty text is refused although CREATE TABLE itself accepts "()". The fifth text would
    // read as three complete statements once put between "create table t (" and ")", so its
    // refusal shows that the text is parsed as a list on its own.
    const char* refused[] = {"", "a int)", "(a int)", "a int); drop table t; (", "a int); drop table t; create table x (b int", "a int;", "a int,", "a int b int"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseTableElements(arena, text), RuntimeException);
        EXPECT_EQ(arena.result, nullptr);
    }
}
//---------------------------------------------------------------------------
TEST(SqlParserTest, NodeSpans)
// Tokens keep their bytes; rules span their symbols; empty rules have length 0
{
    ParseArena arena;
    // The doubled blanks are deliberate: they show whether a span holds the source bytes or a text
    // rebuilt from tokens.
    std::string text = "select  a +  b  from t";
    auto* select = parseStatements(arena, text)->listElement();
    EXPECT_EQ(std::string_view(select->text, select->length), text);
    // Child numbers follow the dump: in Select, 1 is the target list and 4 the WHERE condition; in
    // Target, 2 is the expression.
    auto* target = select->child(1)->listElement();
    auto* sum = target->child(2);
    EXPECT_EQ(std::string_view(sum->text, sum->length), "a +  b");
    auto* where = select->child(4);
    EXPECT_EQ(where, nullptr);
    // The list itself exists even for empty text, so listElement() can be called on it; the
    // element is what is null.
    ParseNode* empty = parseStatements(arena, "")->listElement();
    EXPECT_EQ(empty, nullptr);
}
//---------------------------------------------------------------------------
TEST(SqlParserTest, KeywordsAsNames)
// Unreserved keywords are names, reserved ones are not
{
    EXPECT_EQ(dumpStatement("select abort from t"), "Select(-,[Target(-,-,ColumnRef(abort,-))],-,[TableRef:5(RelationExpr:1(QualifiedName(t,-)),-,-)],-,-,-,-)");
    EXPECT_NE(syntaxErrorOf("select from from t"), "");
    // After AS even a reserved word is taken as a label; it becomes the first child of Target.
    EXPECT_EQ(dumpStatement("select 1 as from"), "Select(-,[Target(from,-,Literal:8(-,1,-,-))],-,-,-,-,-,-)");
}
//---------------------------------------------------------------------------
TEST(SqlParserTest, KeywordCategoriesAgreeWithTheGrammar)
// Column names take unreserved and column-name keywords, function names
// unreserved and type/function-name ones, reserved keywords neither
{
    const SqlKeyword* records = sqlKeywords;
    for (uint32_t index = 0; index < sqltoken::keywordCount; ++index) {
        const SqlKeyword& record = records[index];
        std::string word(record.text);
        SCOPED_TRACE(word);
        // An unreserved keyword sets both flags below, a reserved one neither, and the other two
        // categories one each.
        bool unreserved = record.category == KeywordCategory::Unreserved;
        bool columnName = unreserved || record.category == KeywordCategory::ColName;
        bool functionName = unreserved || record.category == KeywordCategory::TypeFuncName;
        // Comparing with the flag checks both directions: a keyword that is wrongly refused fails
        // just like one that is wrongly accepted. The trace names the word.
        EXPECT_EQ(syntaxErrorOf("create table " + word + " (a int)").empty(), columnName);
        EXPECT_EQ(syntaxErrorOf("drop function " + word + "()").empty(), functionName);
        // Any keyword is a label after AS
        EXPECT_EQ(syntaxErrorOf("select 1 as " + word), "");
    }
}
//---------------------------------------------------------------------------
TEST(SqlParserTest, DeepNestingAndLongListsParse)
// The parser's stack grows on the heap; lists append in constant time
{
    constexpr unsigned depth = 100000;
    std::string nested = "select " + std::string(depth, '(') + "1" + std::string(depth, ')');
    ParseArena arena;
    auto* list = parseStatements(arena, nested);
    // Fatal checks, since the list is used again in the last comparison.
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->listElement(), nullptr);

    std::string sum = "select 1";
    // A left-associative chain, so the tree is 100000 additions deep on its left side.
    for (unsigned index = 0; index < depth; ++index) sum += "+1";
    ParseArena sumArena;
    ASSERT_NE(parseStatements(sumArena, sum), nullptr);

    std::string statements;
    for (unsigned index = 0; index < depth; ++index) statements += "select 1;";
    ParseArena listArena;
    auto* first = parseStatements(listArena, statements);
    unsigned count = 0;
    for (auto* cell = first; cell; cell = cell->listNext()) ++count;
    // Each of the 100000 statements ends in a semicolon, so one null element follows the last.
    EXPECT_EQ(count, depth + 1);
    // Equal deep trees compare without native recursion
    ParseArena otherArena;
    // A second arena gives nodes at other addresses, so equality has to come from the contents.
    auto* other = parseStatements(otherArena, nested);
    EXPECT_TRUE(list->equals(other));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
