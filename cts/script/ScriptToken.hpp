#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class SqlLexer;
struct SqlToken;
//---------------------------------------------------------------------------
/// The tokens the script parser tells apart; everything else is Other
enum class ScriptToken : uint32_t {
    End = 0,
    Semicolon = 1,
    Colon = 2,
    Equals = 3,
    LeftBrace = 4,
    RightBrace = 5,
    Identifier = 6,
    If = 7,
    Else = 8,
    Let = 9,
    Mut = 10,
    Table = 11,
    Return = 12,
    Break = 13,
    Continue = 14,
    Select = 15,
    Insert = 16,
    Update = 17,
    Delete = 18,
    Other = 19
};
//---------------------------------------------------------------------------
/// Reads one SQL token and maps it to a script token. Words (identifiers,
/// quoted identifiers and SQL keywords) are script keywords only when their
/// text, quotes included, is one of the lowercase script keywords.
ScriptToken nextScriptToken(SqlLexer& lexer, SqlToken& token);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
