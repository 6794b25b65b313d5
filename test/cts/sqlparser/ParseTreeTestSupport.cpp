/*
 * Prints parse trees as compact text and compares that text with what a test expects. A recursive
 * printer walks the tree; the string functions parse into an arena of their own and return a
 * copied string, so no node outlives its arena. The expect functions run over a table of cases and
 * go on after a mismatch, with SCOPED_TRACE naming the text at fault. Statement cases are parsed
 * once for an error and again for the tree, because the parser reports a rejected text by
 * throwing.
 */
#include "ParseTreeTestSupport.hpp"
#include "cts/sqlparser/SqlParser.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <sstream>
//---------------------------------------------------------------------------
namespace talvo::parsetest {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
void dump(std::ostream& out, const ParseNode* node)
// Recursive: only for the small trees of tests
{
    // Empty children are printed too, so a child's place in the dump is its index. An absent list
    // is also a dash, not [].
    if (!node) {
        out << '-';
        return;
    }
    if (node->isToken()) {
        out << std::string_view(node->text, node->length);
        return;
    }
    if (node->isList()) {
        out << '[';
        for (auto* cell = node; cell; cell = cell->listNext()) {
            if (cell != node) out << ',';
            dump(out, cell->listElement());
        }
        out << ']';
        return;
    }
    out << node->kind();
    // Variant 0 has no suffix and a childless node no parentheses: JoinType is variant 0,
    // JoinType:1 variant 1.
    if (node->variant()) out << ':' << node->variant();
    if (!node->childCount()) return;
    out << '(';
    for (uint32_t index = 0; index < node->childCount(); ++index) {
        if (index) out << ',';
        dump(out, node->child(index));
    }
    out << ')';
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::string dumpTree(const ParseNode* node)
// See the header
{
    std::ostringstream out;
    dump(out, node);
    return out.str();
}
//---------------------------------------------------------------------------
std::string dumpStatements(std::string_view text)
// The arena dies with the call; the dump is a copy
{
    ParseArena arena;
    return dumpTree(parseStatements(arena, text));
}
//---------------------------------------------------------------------------
std::string dumpStatement(std::string_view text)
// The only element of the statement list
{
    ParseArena arena;
    auto* list = parseStatements(arena, text);
    // The marker covers a null list and one with a second cell; it reaches the caller's comparison
    // as ordinary text and shows up in the failure message.
    if (!list || list->listNext()) return "<not one statement>";
    return dumpTree(list->listElement());
}
//---------------------------------------------------------------------------
std::string dumpExpression(std::string_view text)
// See the header
{
    ParseArena arena;
    return dumpTree(parseExpression(arena, text));
}
//---------------------------------------------------------------------------
std::string syntaxErrorOf(std::string_view text)
// Only syntax errors count
{
    ParseArena arena;
    try {
        parseStatements(arena, text);
    } catch (const RuntimeException& e) {
        // Another SQLSTATE is put in front of the message, so the report shows what kind of error
        // it was.
        if (e.sqlState() != "42601") return "<" + e.sqlState() + "> " + e.what();
        return e.what();
    }
    return "";
}
//---------------------------------------------------------------------------
void expectStatementTrees(const std::vector<TreeCase>& cases)
// A syntax error is reported as such rather than as a tree mismatch
{
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error = syntaxErrorOf(c.text);
        if (!error.empty()) {
            ADD_FAILURE() << error;
            continue;
        }
        EXPECT_EQ(dumpStatement(c.text), c.tree);
    }
}
//---------------------------------------------------------------------------
void expectExpressionTrees(const std::vector<TreeCase>& cases)
// See the header
{
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dumpExpression(c.text), c.tree);
    }
}
//---------------------------------------------------------------------------
void expectSyntaxErrors(const std::vector<std::string>& texts)
// Shows the tree of a text that parsed
{
    for (auto& text : texts) {
        SCOPED_TRACE(text);
        // gtest evaluates the streamed part only on failure, so dumpStatements runs just when no
        // error message came back.
        EXPECT_NE(syntaxErrorOf(text), "") << dumpStatements(text);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
