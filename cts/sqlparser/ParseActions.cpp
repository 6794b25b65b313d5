#include "cts/sqlparser/ParseActions.hpp"
#include "cts/sqlparser/SqlGrammar.hpp"
//---------------------------------------------------------------------------
namespace talvo::sqlparser {
//---------------------------------------------------------------------------
RuleSpan spanOf(const SqlLexer& lexer, const location& loc)
// Columns count bytes from 1
{
    return {lexer.start + (loc.begin.column - 1), static_cast<uint64_t>(loc.end.column - loc.begin.column)};
}
//---------------------------------------------------------------------------
ParseNode* makeRuleNode(ParseArena& arena, const SqlLexer& lexer, const location& loc, ParseNodeKind kind, uint32_t variant, std::initializer_list<ParseNode*> children)
// The child count is the number of children given
{
    auto span = spanOf(lexer, loc);
    auto count = static_cast<uint32_t>(children.size());
    return arena.makeNode(span.length, span.text, parseNodeHeader(kind, variant, count), children.begin(), count);
}
//---------------------------------------------------------------------------
ParseNode* makeRuleList(ParseArena& arena, const SqlLexer& lexer, const location& loc, ParseNode* element)
// A new list of one cell
{
    auto span = spanOf(lexer, loc);
    return arena.makeListCell(span.length, span.text, listCellHeader, element);
}
//---------------------------------------------------------------------------
ParseNode* appendRuleList(ParseArena& arena, const SqlLexer& lexer, const location& loc, ParseNode* list, ParseNode* element)
// The new cell carries the span from the list's start to the element
{
    auto span = spanOf(lexer, loc);
    return arena.appendListCell(span.length, span.text, listCellHeader, list, element);
}
//---------------------------------------------------------------------------
ParseNode* prependRuleList(ParseArena& arena, const SqlLexer& lexer, const location& loc, ParseNode* element, ParseNode* list)
// A new list: the element, then the elements of the list in order
{
    auto span = spanOf(lexer, loc);
    ParseNode* result = arena.makeListCell(span.length, span.text, listCellHeader, element);
    for (ParseNode* cell = list; cell; cell = cell->listNext())
        result = arena.appendListCell(span.length, span.text, listCellHeader, result, cell->listElement());
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
