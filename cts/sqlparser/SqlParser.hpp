#pragma once
//---------------------------------------------------------------------------
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct ParseNode;
class ParseArena;
//---------------------------------------------------------------------------
/// Parses a list of statements separated by semicolons. Returns the first
/// List cell (empty statements are null elements). The nodes live in the
/// arena and point into the text, which must outlive them. A syntax error
/// raises RuntimeException 42601.
ParseNode* parseStatements(ParseArena& arena, std::string_view text);
/// Parses one expression
ParseNode* parseExpression(ParseArena& arena, std::string_view text);
/// Parses one type name without array bounds
ParseNode* parseTypeName(ParseArena& arena, std::string_view text);
/// Parses the option list of COPY's parenthesised form without the
/// parentheses ("format csv, header"): a List of CopyOption nodes
ParseNode* parseCopyOptions(ParseArena& arena, std::string_view text);
/// Parses the element list of CREATE TABLE without the parentheses
/// ("id integer, name text"): a List of ColumnDef, Constraint and
/// TableLike nodes; at least one element
ParseNode* parseTableElements(ParseArena& arena, std::string_view text);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
