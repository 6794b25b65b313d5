#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Cuts SQL input that arrives in pieces (lines typed at a prompt) into
/// complete statements and backslash commands. Tokens come from the SQL
/// lexer, so semicolons inside strings, quoted identifiers, dollar quotes and
/// comments end nothing, and a literal or comment left open at the end of a
/// piece continues in the next one. Nothing is parsed or raised.
class StatementSplitter {
    public:
    /// What the last feed produced
    enum State : uint32_t {
        /// More input is needed
        Incomplete = 0,
        /// statementText() holds a complete statement
        StatementComplete = 1,
        /// commandText() holds a backslash command
        BackslashCommand = 2,
        /// The statement buffer ends with a character the lexer rejects
        InvalidInput = 3
    };
    /// The part of a piece that a feed did not consume
    struct Rest {
        /// Byte length of the rest
        uint64_t length;
        /// First byte of the rest (the end of the piece when the length is 0)
        const char* text;
    };

    private:
    /// The result of the last feed
    uint32_t currentState = Incomplete;
    /// The text accumulated for the current statement
    std::string statement;
    /// The last backslash command, backslash included
    std::string command;
    /// Where in the statement buffer a literal or comment begins that was open at the end of the last piece
    std::optional<uint64_t> pendingPosition;
    /// Does the statement buffer hold a token other than white space and
    /// comments? A semicolon ends a statement only then
    bool statementHasContent = false;

    public:
    /// Processes one piece and returns what was not consumed
    Rest feed(uint64_t length, const char* text);
    /// The result of the last feed
    uint32_t state() const { return currentState; }
    /// The statement buffer
    std::string_view statementText() const { return statement; }
    /// The last backslash command
    std::string_view commandText() const { return command; }
    /// Forgets all input
    void reset();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
