#include "cts/script/ScriptToken.hpp"
#include "cts/sqlparser/SqlLexer.hpp"
#include "infra/util/SqlKeywords.hpp"
#include <string_view>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The script keywords: 16 slots filled by open addressing with robin-hood
/// insertion over the keyword hash; lookups compare the text exactly
class ScriptKeywordTable {
    /// One slot
    struct Slot {
        /// The keyword, empty for a free slot
        std::string_view text;
        /// Its token
        ScriptToken token = ScriptToken::Identifier;
        /// Distance from its home slot
        uint32_t distance = 0;
    };
    /// Number of slots, a power of two
    static constexpr uint32_t slotCount = 16;
    /// The slots
    Slot slots[slotCount];

    /// The home slot of a text
    static uint32_t home(std::string_view text) { return static_cast<uint32_t>(keywordHash(text.size(), text.data()) >> 60); }

    public:
    /// Constructor; fills the table
    ScriptKeywordTable();
    /// The keyword's token, or Identifier
    ScriptToken find(std::string_view text) const;
};
//---------------------------------------------------------------------------
ScriptKeywordTable::ScriptKeywordTable()
// Robin-hood insertion: an entry displaces one that is closer to its home slot
{
    static constexpr std::pair<std::string_view, ScriptToken> keywords[] = {
        {"if", ScriptToken::If}, {"else", ScriptToken::Else}, {"let", ScriptToken::Let}, {"mut", ScriptToken::Mut}, {"table", ScriptToken::Table}, {"return", ScriptToken::Return},
        {"break", ScriptToken::Break}, {"continue", ScriptToken::Continue}, {"select", ScriptToken::Select}, {"insert", ScriptToken::Insert}, {"update", ScriptToken::Update}, {"delete", ScriptToken::Delete}};
    for (auto& [text, token] : keywords) {
        Slot entry{text, token, 0};
        for (uint32_t index = home(text);; index = (index + 1) % slotCount, ++entry.distance) {
            Slot& slot = slots[index];
            if (slot.text.empty()) {
                slot = entry;
                break;
            }
            if (slot.distance < entry.distance) std::swap(slot, entry);
        }
    }
}
//---------------------------------------------------------------------------
ScriptToken ScriptKeywordTable::find(std::string_view text) const
// Probes from the home slot until an entry lies closer to its home than the probe
{
    for (uint32_t index = home(text), distance = 0; distance < slotCount; index = (index + 1) % slotCount, ++distance) {
        const Slot& slot = slots[index];
        if (slot.text.empty() || slot.distance < distance) break;
        if (slot.text == text) return slot.token;
    }
    return ScriptToken::Identifier;
}
//---------------------------------------------------------------------------
/// The keyword table, built before main
const ScriptKeywordTable scriptKeywords;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ScriptToken nextScriptToken(SqlLexer& lexer, SqlToken& token)
// Maps the SQL token code; words go through the keyword table
{
    uint32_t code = lexer.lex(token);
    switch (code) {
        case sqltoken::EndOfInput: return ScriptToken::End;
        case sqltoken::Semicolon: return ScriptToken::Semicolon;
        case sqltoken::Colon: return ScriptToken::Colon;
        case sqltoken::Equals: return ScriptToken::Equals;
        case sqltoken::LeftBrace: return ScriptToken::LeftBrace;
        case sqltoken::RightBrace: return ScriptToken::RightBrace;
        default: break;
    }
    if (code == sqltoken::Identifier || code > sqltoken::StartExpression) return scriptKeywords.find(std::string_view(token.text, token.length));
    return ScriptToken::Other;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
