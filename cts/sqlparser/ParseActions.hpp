#pragma once
//---------------------------------------------------------------------------
// Helpers of the grammar actions; included only by the generated parser.
//---------------------------------------------------------------------------
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlLexer.hpp"
#include <initializer_list>
//---------------------------------------------------------------------------
namespace talvo::sqlparser {
//---------------------------------------------------------------------------
class location;
//---------------------------------------------------------------------------
/// The text span of a rule: where it starts in the input and its length
struct RuleSpan {
    /// First byte
    const char* text;
    /// Byte length
    uint64_t length;
};
/// The span of a location within the lexer's input
RuleSpan spanOf(const SqlLexer& lexer, const location& loc);
/// Makes a node of the rule's span
ParseNode* makeRuleNode(ParseArena& arena, const SqlLexer& lexer, const location& loc, ParseNodeKind kind, uint32_t variant, std::initializer_list<ParseNode*> children);
/// Starts a list with one element
ParseNode* makeRuleList(ParseArena& arena, const SqlLexer& lexer, const location& loc, ParseNode* element);
/// Appends an element to a list (null starts one)
ParseNode* appendRuleList(ParseArena& arena, const SqlLexer& lexer, const location& loc, ParseNode* list, ParseNode* element);
/// A list of the element followed by the elements of another list
ParseNode* prependRuleList(ParseArena& arena, const SqlLexer& lexer, const location& loc, ParseNode* element, ParseNode* list);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
