#pragma once
//---------------------------------------------------------------------------
#include "cts/sqlparser/SqlGrammar.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo::sqlparser {
//---------------------------------------------------------------------------
/// The display name of a grammar terminal as the grammar declares it
/// (keywords and the token classes in double quotes)
std::string terminalName(parser::symbol_kind_type symbol);
/// The generator's message format for a syntax error: the unexpected token
/// and at most four expected ones
std::string describeSyntaxErrorDefault(const parser::context& context);
//---------------------------------------------------------------------------
/// The parser of the entry points: a syntax error raises RuntimeException
/// 42601 with the text around the error, the token found and the tokens
/// that would have been accepted
class SyntaxErrorParser : public parser, private SyntaxErrorHook {
    /// The lexer, for the text around the error
    const SqlLexer* errorLexer;

    public:
    /// Constructor
    SyntaxErrorParser(ParseArena* arena, SqlLexer* lexer) : parser(arena, lexer, this), errorLexer(lexer) {}

    /// Raises the syntax error of the context
    std::string describeSyntaxError(const parser::context& context) const override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
