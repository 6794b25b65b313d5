#include "cts/sqlparser/SqlParser.hpp"
#include "cts/sqlparser/LiteralDecoder.hpp"
#include "cts/sqlparser/SqlLexer.hpp"
#include "cts/sqlparser/SyntaxErrorParser.hpp"
#include <array>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace sqlparser {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using token = parser::token;
using symbol_kind = parser::symbol_kind;
//---------------------------------------------------------------------------
static_assert(symbol_kind::YYNTOKENS == 487, "the grammar has 487 terminals");
static_assert(token::TOK_VISUALIZE == token::TOK_ABORT + sqltoken::keywordCount - 1, "keyword tokens follow the keyword codes");
static_assert(token::TOK_NOT_LA == token::TOK_VISUALIZE + 1 && token::TOK_WITH_LA == token::TOK_NOT_LA + 2);
//---------------------------------------------------------------------------
/// The grammar token of every lexer code
constexpr std::array<int, sqltoken::maxCode + 1> buildTokenTranslation()
// Codes without a terminal become the invalid token
{
    std::array<int, sqltoken::maxCode + 1> table{};
    for (auto& entry : table) entry = token::TOK_YYUNDEF;
    table[sqltoken::EndOfInput] = token::TOK_END_OF_FILE;
    for (uint32_t code : {sqltoken::InvalidCharacter, sqltoken::BackslashCommand, sqltoken::UnterminatedLiteral, sqltoken::UnterminatedComment})
        table[code] = token::TOK_Error;
    table[sqltoken::Star] = '*';
    table[sqltoken::BitString] = token::TOK_bitstringliteral;
    table[sqltoken::Caret] = '^';
    table[sqltoken::Colon] = ':';
    table[sqltoken::DoubleColon] = token::TOK_TYPECAST;
    table[sqltoken::ColonEquals] = token::TOK_COLON_EQUALS;
    table[sqltoken::Comma] = ',';
    table[sqltoken::Dot] = '.';
    table[sqltoken::DotDot] = token::TOK_DOT_DOT;
    table[sqltoken::Equals] = '=';
    table[sqltoken::EqualsGreater] = token::TOK_EQUALS_GREATER;
    table[sqltoken::Float] = token::TOK_floatliteral;
    table[sqltoken::Greater] = '>';
    table[sqltoken::GreaterEquals] = token::TOK_GREATER_EQUALS;
    table[sqltoken::HexString] = token::TOK_hexstringliteral;
    table[sqltoken::Identifier] = token::TOK_identifier;
    table[sqltoken::Integer] = token::TOK_intliteral;
    table[sqltoken::LeftParen] = '(';
    table[sqltoken::LeftBracket] = '[';
    table[sqltoken::Less] = '<';
    table[sqltoken::LessEquals] = token::TOK_LESS_EQUALS;
    table[sqltoken::Minus] = '-';
    table[sqltoken::NotEquals] = token::TOK_NOT_EQUALS;
    table[sqltoken::Operator] = token::TOK_operator;
    table[sqltoken::Percent] = '%';
    table[sqltoken::Parameter] = token::TOK_param;
    table[sqltoken::Plus] = '+';
    table[sqltoken::RightParen] = ')';
    table[sqltoken::RightBracket] = ']';
    table[sqltoken::Semicolon] = ';';
    table[sqltoken::Slash] = '/';
    table[sqltoken::String] = token::TOK_stringliteral;
    table[sqltoken::StartExpression] = token::TOK_MODE_EXPRESSION;
    table[sqltoken::StartTypeName] = token::TOK_MODE_TYPE;
    table[sqltoken::StartCopyOptions] = token::TOK_MODE_COPY_OPTIONS;
    table[sqltoken::StartTableElements] = token::TOK_MODE_TABLE_ELEMENTS;
    for (uint32_t index = 0; index < sqltoken::keywordCount; ++index)
        table[sqltoken::keywordBase + index] = token::TOK_ABORT + index;
    table[sqltoken::NotLookahead] = token::TOK_NOT_LA;
    table[sqltoken::NullsLookahead] = token::TOK_NULLS_LA;
    table[sqltoken::WithLookahead] = token::TOK_WITH_LA;
    return table;
}
//---------------------------------------------------------------------------
constexpr auto tokenTranslation = buildTokenTranslation();
//---------------------------------------------------------------------------
/// Does the grammar declare the terminal's name as a quoted string?
bool hasQuotedName(int symbol)
// The literal classes, the multi-character operators and the keywords
{
    return symbol == symbol_kind::S_YYEOF || symbol == symbol_kind::S_YYUNDEF || (symbol >= symbol_kind::S_identifier && symbol <= symbol_kind::S_NOT_EQUALS) ||
        (symbol >= symbol_kind::S_ABORT && symbol <= symbol_kind::S_WITH_LA);
}
//---------------------------------------------------------------------------
/// A name as handed to the syntax error: the token classes (terminals up to
/// 20) lose their leading quote; the message drops the trailing one
std::string shownName(int symbol)
// Keywords keep both quotes
{
    std::string name = terminalName(static_cast<parser::symbol_kind_type>(symbol));
    if (symbol <= 20 && !name.empty() && name.front() == '"') name.erase(0, 1);
    return name;
}
//---------------------------------------------------------------------------
/// A name in the generator's message format: quotes removed unless the
/// name holds an apostrophe, a comma or a lone backslash
std::string unquotedName(const std::string& name)
// Doubled backslashes become one
{
    if (name.empty() || name.front() != '"') return name;
    std::string result;
    for (size_t index = 1; index + 1 < name.size(); ++index) {
        char c = name[index];
        if (c == '\'' || c == ',') return name;
        if (c == '\\') {
            if (index + 2 >= name.size() || name[index + 1] != '\\') return name;
            ++index;
        }
        result += c;
    }
    return result;
}
//---------------------------------------------------------------------------
/// Runs one parse with a start code
ParseNode* runParser(ParseArena& arena, std::string_view text, uint32_t startCode)
// The result is what the start rule stored; null when the parse was aborted.
// Default reductions may run the start rule before the error shows, so a
// failed parse clears the result.
{
    SqlLexer lexer(text.size(), text.data(), startCode);
    SyntaxErrorParser parser(&arena, &lexer);
    arena.result = nullptr;
    try {
        if (parser.parse() != 0) arena.result = nullptr;
    } catch (...) {
        arena.result = nullptr;
        throw;
    }
    return arena.result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::string terminalName(parser::symbol_kind_type symbol)
// The generator's names without quotes, quoted again where the grammar declares a string
{
    std::string name = parser::symbol_name(symbol);
    if (hasQuotedName(symbol)) return '"' + name + '"';
    return name;
}
//---------------------------------------------------------------------------
std::string describeSyntaxErrorDefault(const parser::context& context)
// "syntax error, unexpected X, expecting A or B ..." with at most four expected tokens
{
    if (context.token() == symbol_kind::S_YYEMPTY) return "syntax error";
    parser::symbol_kind_type expected[4];
    int count = context.expected_tokens(expected, 4);
    std::string message = "syntax error, unexpected " + unquotedName(terminalName(context.token()));
    for (int index = 0; index < count; ++index) {
        message += index ? " or " : ", expecting ";
        message += unquotedName(terminalName(expected[index]));
    }
    return message;
}
//---------------------------------------------------------------------------
std::string SyntaxErrorParser::describeSyntaxError(const parser::context& context) const
// The expected tokens of the top state; keywords are left out where an identifier fits
{
    std::string found;
    bool hasFound = context.token() != symbol_kind::S_YYEMPTY;
    if (hasFound) found = shownName(context.token());
    std::vector<parser::symbol_kind_type> symbols(symbol_kind::YYNTOKENS);
    symbols.resize(context.expected_tokens(symbols.data(), symbol_kind::YYNTOKENS));
    bool identifierFits = false;
    for (auto symbol : symbols) identifierFits |= (symbol == symbol_kind::S_identifier);
    std::vector<std::string> names;
    for (auto symbol : symbols)
        if (!identifierFits || symbol <= 20) names.push_back(shownName(symbol));
    std::vector<const char*> expected;
    for (auto& name : names) expected.push_back(name.c_str());
    errorLexer->syntaxError(context.location().begin.column, hasFound ? found.c_str() : nullptr, expected);
}
//---------------------------------------------------------------------------
void parser::report_syntax_error(const context& context) const
// The hook describes (or raises) the error; the message goes to error()
{
    std::string message = hook ? hook->describeSyntaxError(context) : describeSyntaxErrorDefault(context);
    const_cast<parser*>(this)->error(context.location(), message);
}
//---------------------------------------------------------------------------
void parser::error(const location_type& /*location*/, const std::string& /*message*/)
// Syntax errors are raised by the hook; nothing to report here
{
}
//---------------------------------------------------------------------------
int yylex(parser::value_type* value, parser::location_type* location, ParseArena* arena, SqlLexer* lexer)
// Every token becomes a token node whose variant is its literal kind
{
    SqlToken token;
    uint32_t code = lexer->lex(token);
    *value = arena->makeNode(token.length, token.text, parseNodeHeader(ParseNodeKind::Token, static_cast<uint32_t>(token.kind), 0), nullptr, 0);
    auto begin = static_cast<int>(token.text - lexer->start) + 1;
    // An injected start code has an empty text outside the input
    if (code == sqltoken::StartExpression || code == sqltoken::StartTypeName || code == sqltoken::StartCopyOptions || code == sqltoken::StartTableElements) begin = 1;
    location->begin.line = location->end.line = 1;
    location->begin.column = begin;
    location->end.column = begin + static_cast<int>(token.length);
    // A name is never empty, quoted or not
    if (code == sqltoken::Identifier && (token.kind == LiteralKind::QuotedIdentifier || token.kind == LiteralKind::UnicodeIdentifier) && decodeLiteral(token).empty()) lexer->zeroLengthIdentifier(static_cast<uint64_t>(begin));
    return code <= sqltoken::maxCode ? tokenTranslation[code] : static_cast<int>(token::TOK_YYUNDEF);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ParseNode* parseStatements(ParseArena& arena, std::string_view text)
// Start code 0: real tokens from the start
{
    return sqlparser::runParser(arena, text, 0);
}
//---------------------------------------------------------------------------
ParseNode* parseExpression(ParseArena& arena, std::string_view text)
// The lexer first returns the expression start token
{
    return sqlparser::runParser(arena, text, sqltoken::StartExpression);
}
//---------------------------------------------------------------------------
ParseNode* parseTypeName(ParseArena& arena, std::string_view text)
// The lexer first returns the type-name start token
{
    return sqlparser::runParser(arena, text, sqltoken::StartTypeName);
}
//---------------------------------------------------------------------------
ParseNode* parseCopyOptions(ParseArena& arena, std::string_view text)
// The lexer first returns the option-list start token
{
    return sqlparser::runParser(arena, text, sqltoken::StartCopyOptions);
}
//---------------------------------------------------------------------------
ParseNode* parseTableElements(ParseArena& arena, std::string_view text)
// The lexer first returns the table-element start token
{
    return sqlparser::runParser(arena, text, sqltoken::StartTableElements);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
