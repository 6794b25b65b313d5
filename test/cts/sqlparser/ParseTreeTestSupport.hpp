#pragma once
//---------------------------------------------------------------------------
#include "cts/sqlparser/ParseNode.hpp"
#include <string>
#include <string_view>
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
}
//---------------------------------------------------------------------------
