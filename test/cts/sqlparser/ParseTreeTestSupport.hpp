#pragma once
//---------------------------------------------------------------------------
#include "cts/sqlparser/ParseNode.hpp"
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::parsetest {
//---------------------------------------------------------------------------
/// A compact text form of a tree: tokens as their text, null as "-", lists
/// as [a,b], other nodes as Kind(children) or Kind:variant(children) when the
/// variant is not 0
std::string dumpTree(const ParseNode* node);
/// Parses statements and dumps the statement list
std::string dumpStatements(std::string_view text);
/// Parses one statement and dumps it
std::string dumpStatement(std::string_view text);
/// Parses an expression and dumps it
std::string dumpExpression(std::string_view text);
/// The message of the syntax error a statement text raises, or "" when it parses
std::string syntaxErrorOf(std::string_view text);
//---------------------------------------------------------------------------
/// A SQL text and the dump of its expected tree
struct TreeCase {
    /// The SQL text
    std::string text;
    /// The expected dump
    std::string tree;
};
/// Expects every text to be one statement with the given tree
void expectStatementTrees(const std::vector<TreeCase>& cases);
/// Expects every text to be an expression with the given tree
void expectExpressionTrees(const std::vector<TreeCase>& cases);
/// Expects every statement text to be rejected with a syntax error
void expectSyntaxErrors(const std::vector<std::string>& texts);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
