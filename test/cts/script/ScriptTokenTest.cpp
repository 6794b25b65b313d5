/*
 * Checks which ScriptToken the start of a text is classified as. A table pairs texts with tokens,
 * and nextScriptToken reads the first token of each through a SqlLexer.
 */
#include "cts/script/ScriptToken.hpp"
#include "cts/sqlparser/SqlLexer.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace scripttokentest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
TEST(ScriptToken, FirstTokenOfText)
// Punctuation by SQL code, words through the exact-case keyword table, the rest Other
{
    struct Case {
        std::string text;
        ScriptToken expected;
    };
    // Keywords count only in lower case and without quotes: "if" is If, while "IF" and a quoted
    // "if" are Identifier. SQL words without a script token of their own, such as "from", are
    // Identifier too. Operators are taken whole, so ":=" is Other and not Colon followed by
    // Equals. An unterminated string or comment gives Other, which keeps broken text apart from
    // End.
    std::vector<Case> cases = {
        {"", ScriptToken::End},           {"  -- comment", ScriptToken::End},  {";", ScriptToken::Semicolon},   {":", ScriptToken::Colon},
        {"=", ScriptToken::Equals},       {"{", ScriptToken::LeftBrace},       {"}", ScriptToken::RightBrace},  {"x", ScriptToken::Identifier},
        {"if", ScriptToken::If},          {"else", ScriptToken::Else},         {"let", ScriptToken::Let},       {"mut", ScriptToken::Mut},
        {"table", ScriptToken::Table},    {"return", ScriptToken::Return},     {"break", ScriptToken::Break},   {"continue", ScriptToken::Continue},
        {"select", ScriptToken::Select},  {"insert", ScriptToken::Insert},     {"update", ScriptToken::Update}, {"delete", ScriptToken::Delete},
        {"IF", ScriptToken::Identifier},  {"Else", ScriptToken::Identifier},   {"SELECT", ScriptToken::Identifier},
        {"\"if\"", ScriptToken::Identifier}, {"from", ScriptToken::Identifier}, {"not", ScriptToken::Identifier}, {"with x", ScriptToken::Identifier},
        {"iff", ScriptToken::Identifier}, {"::", ScriptToken::Other},          {":=", ScriptToken::Other},      {"==", ScriptToken::Other},
        {"1", ScriptToken::Other},        {"'if'", ScriptToken::Other},        {"(", ScriptToken::Other},       {"$", ScriptToken::Other},
        {"'open", ScriptToken::Other},    {"/* open", ScriptToken::Other},
    };
    for (auto& c : cases) {
        // A new lexer for each case starts at the beginning of its text. Only one token is
        // requested, so "with x" is judged by "with" alone.
        SqlLexer lexer(c.text.size(), c.text.data());
        SqlToken token;
        EXPECT_EQ(nextScriptToken(lexer, token), c.expected) << c.text;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
