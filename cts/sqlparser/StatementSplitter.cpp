#include "cts/sqlparser/StatementSplitter.hpp"
#include "cts/sqlparser/SqlLexer.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void StatementSplitter::reset()
// Empties both buffers and the pending position
{
    currentState = Incomplete;
    statement.clear();
    command.clear();
    pendingPosition.reset();
    statementHasContent = false;
}
//---------------------------------------------------------------------------
StatementSplitter::Rest StatementSplitter::feed(uint64_t length, const char* text)
// Scans the carried-over open token followed by the piece, appending segments to the statement buffer
{
    if (currentState == StatementComplete || currentState == InvalidInput) {
        statement.clear();
        pendingPosition.reset();
        statementHasContent = false;
    } else if (currentState == BackslashCommand) {
        command.clear();
    }
    currentState = Incomplete;

    // A literal or comment left open continues: rescan it joined with the new piece
    std::string joined;
    std::string_view scanned(text, length);
    uint64_t carried = 0;
    if (pendingPosition) {
        joined.assign(statement, *pendingPosition);
        carried = joined.size();
        joined.append(text, length);
        statement.resize(*pendingPosition);
        pendingPosition.reset();
        scanned = joined;
    }
    const char* begin = scanned.data();
    const char* end = begin + scanned.size();
    // The rest of the piece after a position of the scanned text
    auto restAfter = [&](const char* position) -> Rest {
        uint64_t offset = static_cast<uint64_t>(position - begin);
        offset = offset > carried ? offset - carried : 0;
        return {length - offset, text + offset};
    };

    SqlLexer lexer(scanned.size(), begin);
    const char* segment = begin;
    bool content = !statement.empty();
    while (true) {
        SqlToken token;
        uint32_t code = lexer.lex(token);
        const char* tokenEnd = token.text + token.length;
        switch (code) {
            case sqltoken::EndOfInput:
                if (segment < end && content) statement.append(segment, end);
                return {0, text + length};
            case sqltoken::InvalidCharacter:
                statement.append(segment, tokenEnd);
                currentState = InvalidInput;
                return restAfter(tokenEnd);
            case sqltoken::BackslashCommand:
                statement.append(segment, token.text);
                command.assign(token.text, token.length);
                currentState = BackslashCommand;
                return restAfter(tokenEnd);
            case sqltoken::Semicolon:
                // White space and comments kept before an open comment or a
                // backslash command make the buffer non-empty, not a statement
                if (statementHasContent) {
                    statement.append(segment, tokenEnd);
                    currentState = StatementComplete;
                    return restAfter(tokenEnd);
                }
                statement.clear();
                content = false;
                segment = tokenEnd;
                break;
            case sqltoken::UnterminatedLiteral:
            case sqltoken::UnterminatedComment:
                pendingPosition = statement.size() + static_cast<uint64_t>(token.text - segment);
                statement.append(segment, end);
                return {0, text + length};
            default:
                content = statementHasContent = true;
                break;
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
