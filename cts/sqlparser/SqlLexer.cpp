/*
 * Cuts SQL text into tokens, one per call, by moving a cursor over a buffer that it neither copies
 * nor changes. A call first delivers a pending start code, then skips white space and comments,
 * picks a scanner by the first character and returns a code with the token's span. After three
 * keywords it also peeks at the next token, to give the parser a distinct code for certain pairs.
 * Quotes, escapes and number values stay undecoded in the span. Errors are ordinary token codes,
 * so the caller has to check for them.
 */
#include "cts/sqlparser/SqlLexer.hpp"
#include "infra/util/AsciiCase.hpp"
#include <bit>
#include <cstring>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// One decoded character and its byte length
struct Character {
    /// Code point, or the byte value when the byte does not start a usable sequence
    uint32_t value;
    /// Byte length
    unsigned length;
};
//---------------------------------------------------------------------------
unsigned sequenceLength(const char* position, const char* end)
// The byte length of the complete multi-byte sequence starting at position, or 0
{
    // Reads a byte at once, so position must be before end. Bytes below 0xC0 are ASCII or
    // continuation bytes and start no sequence.
    auto lead = static_cast<unsigned char>(*position);
    if (lead < 0xC0) return 0;
    // The number of leading one bits is the sequence's length: 0xE2 is 11100010 in binary and
    // gives 3. The bytes 0xFE and 0xFF give 7 and 8, which the next line refuses, as it does a
    // sequence that the end of the input cuts off.
    auto n = static_cast<unsigned>(std::countl_one(lead));
    return (n <= 6 && static_cast<uint64_t>(end - position) >= n) ? n : 0;
}
//---------------------------------------------------------------------------
Character readCharacter(const char* position, const char* end)
// The character at position; overlong and cut-off sequences are single bytes
{
    // Indexed by sequence length: the smallest code point that needs that many bytes. The bytes C0
    // 80 decode to 0, which is below 0x80, so C0 is taken as a single byte.
    static constexpr uint32_t smallestValue[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    auto lead = static_cast<unsigned char>(*position);
    if (auto n = sequenceLength(position, end)) {
        uint32_t value = decodeUtf8Sequence(position, lead, n);
        if (value >= smallestValue[n]) return {value, n};
    }
    // The length is never 0, so a loop that advances by it makes progress on malformed input too.
    // The value is then the raw byte, which can be anything up to 0xFF.
    return {lead, 1};
}
//---------------------------------------------------------------------------
bool isWhiteSpace(uint32_t c)
// White space between tokens
{
    // Beyond the ASCII blanks this takes in the no-break space, the Unicode spaces along with the
    // zero-width characters and direction marks up to 200F, the line and paragraph separators, the
    // ideographic space and the byte order mark.
    return (c >= 9 && c <= 13) || c == 32 || c == 0xA0 || (c >= 0x2000 && c <= 0x200F) || c == 0x2028 || c == 0x2029 || c == 0x3000 || c == 0xFEFF;
}
//---------------------------------------------------------------------------
bool isOperatorCharacter(char c)
// A character that operators are made of?
{
    // strchr also finds the terminating NUL of its string, so without the first test a 0 byte
    // would count as an operator character.
    return c && std::strchr("!#%&*+-/<=>?^|~@`", c);
}
//---------------------------------------------------------------------------
bool isUnusualOperatorCharacter(char c)
// A character that, after the first, keeps trailing plus and minus signs in the operator?
{
    // These are the operator characters except * + - / < = and >, the ones standard SQL operators
    // are made of.
    return c && std::strchr("!#%&?^|~@`", c);
}
//---------------------------------------------------------------------------
bool isCommandCharacter(char c)
// A character of a backslash command's name?
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '?' || c == '_';
}
//---------------------------------------------------------------------------
const char* findClosingQuote(const char* position, const char* end, char quote)
// The quote that closes a quoted text whose body starts at position (doubled quotes belong to the body), or null
{
    while (true) {
        auto found = static_cast<const char*>(std::memchr(position, quote, end - position));
        if (!found) return nullptr;
        // Two quotes in a row stand for one within the text, so the search resumes behind the
        // pair. In the body a""b" the quote after b is the one returned. The pair may end the
        // input; the next search then covers 0 bytes and returns null.
        if (found + 1 < end && found[1] == quote) {
            position = found + 2;
            continue;
        }
        return found;
    }
}
//---------------------------------------------------------------------------
uint32_t operatorCode(std::string_view text)
// The token code of an operator's final text
{
    // Expects the text after trailing signs were removed, so that the minus of =-1 does not hide
    // the equals sign. Single characters without a code of their own, such as ~ or |, share the
    // general operator code.
    if (text.size() == 1) {
        switch (text[0]) {
            case '*': return sqltoken::Star;
            case '^': return sqltoken::Caret;
            case '=': return sqltoken::Equals;
            case '>': return sqltoken::Greater;
            case '<': return sqltoken::Less;
            case '-': return sqltoken::Minus;
            case '%': return sqltoken::Percent;
            case '+': return sqltoken::Plus;
            case '/': return sqltoken::Slash;
            default: return sqltoken::Operator;
        }
    }
    if (text == "=>") return sqltoken::EqualsGreater;
    if (text == ">=") return sqltoken::GreaterEquals;
    if (text == "<=") return sqltoken::LessEquals;
    // Both spellings get one code, so the grammar needs a single rule for inequality.
    if (text == "<>" || text == "!=") return sqltoken::NotEquals;
    return sqltoken::Operator;
}
//---------------------------------------------------------------------------
/// The text of injected start tokens
constexpr char emptyText[] = "";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t decodeUtf8Sequence(const char* position, unsigned char lead, unsigned n)
// The code point of an n-byte sequence; the continuation bytes' top bits are not tested
{
    // Also keeps the shift below in range. The caller has to make sure that n bytes can be read.
    if (n < 2 || n > 6) return 0;
    // Keeps the lead byte's payload bits, 7 - n of them, and each further byte adds 6. For E2 80
    // A8 the mask is 0x0F, so the value goes from 2 to 0x80 and then to 0x2028. Six bytes give 31
    // bits, which still fit.
    uint32_t value = lead & ((1u << (7 - n)) - 1);
    for (unsigned index = 1; index < n; ++index) value = (value << 6) | (static_cast<unsigned char>(position[index]) & 0x3F);
    return value;
}
//---------------------------------------------------------------------------
const char* skipWhitespaceAndComments(const char* position, const char* end, bool* crossedBreak)
// Skips white space, line comments and block comments; notes line breaks and comments crossed
{
    bool crossed = false;
    while (position < end) {
        char c = *position;
        if (c == '\n' || c == '\r') {
            crossed = true;
            ++position;
        } else if (c == '\t' || c == '\v' || c == '\f' || c == ' ') {
            ++position;
        } else if (c == '-' && position + 1 < end && position[1] == '-') {
            // Any comment counts as a break, even one that runs to the end of the input or a block
            // comment within a line. This lets a string continue after it.
            crossed = true;
            position += 2;
            while (position < end && *position != '\n' && *position != '\r') ++position;
            if (position == end) break;
            // Steps over the line break that ends the comment; the break is already noted by the
            // flag.
            ++position;
        } else if (c == '/' && position + 1 < end && position[1] == '*') {
            crossed = true;
            std::string_view rest(position + 2, end - position - 2);
            auto close = rest.find("*/");
            if (close == std::string_view::npos) {
                // An unclosed block comment swallows the rest of the input here without an error.
                // Only scanToken reports one, when it meets the comment itself.
                position = end;
                break;
            }
            // Lands behind the closing mark: 2 bytes for the opening, the body, and 2 for the
            // closing.
            position += 2 + close + 2;
        } else if (auto n = sequenceLength(position, end); n && isWhiteSpace(decodeUtf8Sequence(position, static_cast<unsigned char>(c), n))) {
            position += n;
        } else {
            break;
        }
    }
    // Null is allowed for callers that do not care about breaks. Otherwise the flag is written on
    // each call, also when nothing was skipped.
    if (crossedBreak) *crossedBreak = crossed;
    return position;
}
//---------------------------------------------------------------------------
const char* parseUescapeClause(const char* position, const char* end, char* escape)
// Parses UESCAPE 'c' after optional white space and comments
{
    // Returns the position behind the clause, or null if there is none, in which case the escape
    // character is not written. The caller's own position is not touched, so a failed attempt
    // consumes nothing.
    const char* keyword = skipWhitespaceAndComments(position, end);
    static constexpr char uescape[] = "uescape";
    // Makes sure that all 7 letters can be read before they are compared without regard to case.
    if (end - keyword < 7) return nullptr;
    for (unsigned index = 0; index < 7; ++index)
        if (asciiLower(keyword[index]) != uescape[index]) return nullptr;
    const char* quote = skipWhitespaceAndComments(keyword + 7, end);
    // Takes exactly one byte between two quotes, and that byte may not be a quote itself. For '!'
    // the three bytes pass and the result points behind the second quote.
    if (end - quote < 3 || quote[0] != '\'' || quote[1] == '\'' || quote[2] != '\'') return nullptr;
    *escape = quote[1];
    return quote + 3;
}
//---------------------------------------------------------------------------
SqlLexer::SqlLexer(uint64_t length, const char* text, uint32_t startToken)
    : length(length), start(text), cursor(text), pendingStartToken(startToken)
// Constructor
{
}
//---------------------------------------------------------------------------
uint32_t SqlLexer::nextChar()
// The character at the cursor, moving past it; 0 at the end or at a NUL byte
{
    const char* end = start + length;
    // Leaves the cursor in place when it returns 0, so a caller can tell the two cases apart: the
    // cursor is before the end only at a NUL byte.
    if (cursor >= end || !*cursor) return 0;
    auto c = readCharacter(cursor, end);
    cursor += c.length;
    return c.value;
}
//---------------------------------------------------------------------------
uint32_t SqlLexer::lex(SqlToken& token)
// Returns a pending start code, or scans a token and merges not, nulls and with with the keyword after them
{
    // Delivered once, ahead of the text and without moving the cursor, which lets a grammar with
    // several entry points choose one by its first token. A code of 0 means that there is none.
    if (pendingStartToken) {
        uint32_t code = pendingStartToken;
        pendingStartToken = 0;
        token = {0, emptyText, LiteralKind::Other};
        return code;
    }
    uint32_t code = scanToken(token);
    // Only these three words depend on what follows them, so other tokens avoid the cost of a
    // second scan.
    if (code != sqltoken::KeywordNot && code != sqltoken::KeywordNulls && code != sqltoken::KeywordWith) return code;

    // The peek moves the cursor and has to be undone, so that the second word arrives as a token
    // of its own. For NOT IN the parser gets NotLookahead and then KeywordIn, while NOT NULL stays
    // KeywordNot. The peeked token goes into a separate variable, so the returned span covers the
    // first word alone.
    const char* saved = cursor;
    SqlToken following;
    uint32_t next = scanToken(following);
    cursor = saved;
    switch (code) {
        case sqltoken::KeywordNot:
            if (next == sqltoken::KeywordBetween || next == sqltoken::KeywordIn || next == sqltoken::KeywordLike || next == sqltoken::KeywordIlike || next == sqltoken::KeywordSimilar) return sqltoken::NotLookahead;
            break;
        case sqltoken::KeywordNulls:
            if (next == sqltoken::KeywordFirst || next == sqltoken::KeywordLast) return sqltoken::NullsLookahead;
            break;
        // Only WITH can arrive here, since the test above let through no other code.
        default:
            if (next == sqltoken::KeywordOrdinality || next == sqltoken::KeywordTime) return sqltoken::WithLookahead;
            break;
    }
    return code;
}
//---------------------------------------------------------------------------
uint32_t SqlLexer::scanToken(SqlToken& token)
// Scans one token
{
    const char* end = start + length;
    // Goes round once more after each white space character or comment; everything else returns.
    while (true) {
        // Does not move the cursor, so further calls at the end return the same code.
        if (cursor >= end) {
            token = {0, end, LiteralKind::Other};
            return sqltoken::EndOfInput;
        }
        const char* first = cursor;
        if (!*first) {
            token = {0, first, LiteralKind::Other};
            return sqltoken::InvalidCharacter;
        }
        auto c = readCharacter(first, end);
        cursor = first + c.length;
        // Already the right span for tokens of one character, which is why the cases for brackets,
        // commas and the like return a code without further work.
        token = {c.length, first, LiteralKind::Other};
        if (isWhiteSpace(c.value)) continue;

        // The span from the token's first byte to position becomes the token
        auto finish = [&](const char* position, LiteralKind kind, uint32_t code) {
            cursor = position;
            token = {static_cast<uint64_t>(position - first), first, kind};
            return code;
        };
        // Both are 0 when the input ends there, which matches none of the tests below and saves
        // them their own bounds checks.
        char next = cursor < end ? *cursor : 0;
        char afterNext = cursor + 1 < end ? cursor[1] : 0;

        // A character outside ASCII that is not white space starts a word. From here on the value
        // fits a char.
        if (c.value >= 0x80) return scanWord(token);
        char ch = static_cast<char>(c.value);
        // Comments have to be recognised before operators, because both of their opening
        // characters are operator characters too.
        if (ch == '-' && next == '-') {
            auto lineEnd = cursor + 1;
            while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
            // A comment on the last line needs no line break and leads straight to the end of the
            // input.
            if (lineEnd == end) {
                cursor = end;
                token = {0, end, LiteralKind::Other};
                return sqltoken::EndOfInput;
            }
            cursor = lineEnd + 1;
            continue;
        }
        if (ch == '/' && next == '*') {
            ++cursor;
            uint32_t previous = 0;
            while (true) {
                uint32_t commentChar = nextChar();
                // The token spans the whole comment. If a NUL byte stopped the scan, that byte is
                // included, which moves the cursor past it.
                if (!commentChar) return finish(cursor < end ? cursor + 1 : end, LiteralKind::Other, sqltoken::UnterminatedComment);
                if (commentChar == '/' && previous == '*') break;
                previous = commentChar;
            }
            continue;
        }
        if (isOperatorCharacter(ch)) {
            const char* position = cursor;
            bool unusual = false;
            while (position < end && isOperatorCharacter(*position)) {
                // An operator ends where a comment begins: in +--x the operator is the plus alone.
                if (position + 1 < end && ((*position == '-' && position[1] == '-') || (*position == '/' && position[1] == '*'))) break;
                unusual |= isUnusualOperatorCharacter(*position);
                ++position;
            }
            // Gives trailing signs back to the text, so that a=-1 reads as an equals sign and then
            // a minus. After <@ a minus stays, as the @ marks an operator that may end in a sign.
            // The first byte is never given back, so a lone minus survives.
            if (!unusual)
                while (position - first > 1 && (position[-1] == '+' || position[-1] == '-')) --position;
            return finish(position, LiteralKind::Other, operatorCode(std::string_view(first, position - first)));
        }
        if (isAsciiDigit(ch)) return scanNumber(token);
        switch (ch) {
            case '.':
                if (next == '.') return finish(cursor + 1, LiteralKind::Other, sqltoken::DotDot);
                // A dot before a digit starts a number such as .5; otherwise it is the separator
                // in names such as t.a.
                if (isAsciiDigit(next)) return scanNumber(token);
                return sqltoken::Dot;
            case ':':
                if (next == ':') return finish(cursor + 1, LiteralKind::Other, sqltoken::DoubleColon);
                if (next == '=') return finish(cursor + 1, LiteralKind::Other, sqltoken::ColonEquals);
                return sqltoken::Colon;
            case '$': {
                // Has to be tested before the quoted form, or $1 would be taken for the start of a
                // tag.
                if (isAsciiDigit(next)) {
                    const char* position = cursor;
                    while (position < end && isAsciiDigit(*position)) ++position;
                    return finish(position, LiteralKind::Parameter, sqltoken::Parameter);
                }
                // The text between the first two dollar signs forms the tag, which must come back
                // unchanged. In $x$ab$x$ the tag is the 3 bytes $x$, it is found 2 bytes into the
                // rest, and the token ends after 3 + 2 + 3 = 8 bytes. An empty tag, $$, works the
                // same way.
                auto second = static_cast<const char*>(std::memchr(cursor, '$', end - cursor));
                if (!second) return sqltoken::InvalidCharacter;
                std::string_view tag(first, second + 1 - first);
                auto close = std::string_view(second + 1, end - second - 1).find(tag);
                if (close == std::string_view::npos) return sqltoken::UnterminatedLiteral;
                return finish(second + 1 + close + tag.size(), LiteralKind::DollarString, sqltoken::String);
            }
            case '"': {
                auto close = findClosingQuote(cursor, end, '"');
                if (!close) {
                    // Uses up the input, so the call after this error returns the end of input
                    // instead of reading the quoted text as tokens.
                    cursor = end;
                    return sqltoken::UnterminatedLiteral;
                }
                return finish(close + 1, LiteralKind::QuotedIdentifier, sqltoken::Identifier);
            }
            case '\'': return scanString(token, cursor, LiteralKind::String, sqltoken::String);
            case '(': return sqltoken::LeftParen;
            case ')': return sqltoken::RightParen;
            case '[': return sqltoken::LeftBracket;
            case ']': return sqltoken::RightBracket;
            case '{': return sqltoken::LeftBrace;
            case '}': return sqltoken::RightBrace;
            case ',': return sqltoken::Comma;
            case ';': return sqltoken::Semicolon;
            case '\\': {
                if (isCommandCharacter(next)) {
                    const char* position = cursor;
                    while (position < end && isCommandCharacter(*position)) ++position;
                    return finish(position, LiteralKind::Other, sqltoken::BackslashCommand);
                }
                // The error covers the backslash and the whole character after it, so a multi-byte
                // character is not split.
                if (cursor < end) return finish(cursor + readCharacter(cursor, end).length, LiteralKind::Other, sqltoken::InvalidCharacter);
                return sqltoken::InvalidCharacter;
            }
            default: break;
        }
        // A prefix counts only directly before the quote: x'1F' is one token, x '1F' a word and a
        // string. This has to come before the word scan, which would take the letter as an
        // identifier. The body starts behind the quote, while the span keeps the prefix.
        if (next == '\'') {
            switch (asciiLower(ch)) {
                case 'b': return scanString(token, cursor + 1, LiteralKind::BitString, sqltoken::BitString);
                case 'e': return scanString(token, cursor + 1, LiteralKind::EscapeString, sqltoken::String);
                case 'n': return scanString(token, cursor + 1, LiteralKind::NationalString, sqltoken::String);
                case 'x': return scanString(token, cursor + 1, LiteralKind::HexString, sqltoken::HexString);
                default: break;
            }
        }
        // Needs the quote as third character; u&b falls through and becomes a word, an operator
        // and a word.
        if (asciiLower(ch) == 'u' && next == '&') {
            if (afterNext == '\'') return scanString(token, cursor + 2, LiteralKind::UnicodeString, sqltoken::String);
            if (afterNext == '"') {
                auto close = findClosingQuote(cursor + 2, end, '"');
                if (!close) {
                    cursor = end;
                    return sqltoken::UnterminatedLiteral;
                }
                char escape;
                const char* tokenEnd = parseUescapeClause(close + 1, end, &escape);
                // A UESCAPE clause becomes part of the token. Without one, the token ends at the
                // closing quote and any white space looked over stays unread.
                return finish(tokenEnd ? tokenEnd : close + 1, LiteralKind::UnicodeIdentifier, sqltoken::Identifier);
            }
        }
        if (isAsciiLetter(ch) || ch == '_') return scanWord(token);
        return sqltoken::InvalidCharacter;
    }
}
//---------------------------------------------------------------------------
uint32_t SqlLexer::scanWord(SqlToken& token)
// Scans the rest of a word whose first character is the token and looks it up as a keyword
{
    const char* end = start + length;
    // The cursor is already behind the first character, so a digit is accepted here although it
    // cannot start a word.
    while (cursor < end) {
        char c = *cursor;
        if (isAsciiLetter(c) || isAsciiDigit(c) || c == '_') {
            ++cursor;
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x80) break;
        auto character = readCharacter(cursor, end);
        // White space outside ASCII, such as a no-break space, ends the word; other such
        // characters belong to it.
        if (isWhiteSpace(character.value)) break;
        cursor += character.length;
    }
    token = {static_cast<uint64_t>(cursor - token.text), token.text, LiteralKind::Word};
    // Keywords and identifiers both keep the kind Word, and only the code differs. Quoted names
    // never come here, so "select" in double quotes is an identifier.
    auto keyword = lookupKeyword(token.length, token.text);
    return keyword ? keyword->token : sqltoken::Identifier;
}
//---------------------------------------------------------------------------
uint32_t SqlLexer::scanNumber(SqlToken& token)
// Scans a number that starts at the token's first byte (a digit, or a dot before a digit)
{
    const char* end = start + length;
    // Starts over at the token's first byte, as the caller's cursor is already behind it. A sign
    // is never part of the number; it arrives as an operator token before it.
    const char* position = token.text;
    bool isFloat = (*position == '.');
    if (isFloat) {
        ++position;
    } else {
        while (position < end && isAsciiDigit(*position)) ++position;
        // A dot makes the number a float even without digits after it, as in 5. with nothing
        // behind the dot.
        if (position < end && *position == '.') {
            ++position;
            isFloat = true;
        }
    }
    if (isFloat)
        while (position < end && isAsciiDigit(*position)) ++position;
    if (position < end && (*position == 'e' || *position == 'E')) {
        isFloat = true;
        // Looks ahead with a second pointer, and the exponent is taken only if a digit follows the
        // optional sign. In 1.5e-3 the whole text is taken; in 2e+x the number's text is 2 and the
        // next token starts at the e.
        const char* exponent = position + 1;
        if (exponent < end && (*exponent == '+' || *exponent == '-')) ++exponent;
        if (exponent < end && isAsciiDigit(*exponent)) {
            while (exponent < end && isAsciiDigit(*exponent)) ++exponent;
            position = exponent;
        }
    }
    cursor = position;
    token.length = position - token.text;
    return isFloat ? sqltoken::Float : sqltoken::Integer;
}
//---------------------------------------------------------------------------
uint32_t SqlLexer::scanString(SqlToken& token, const char* body, LiteralKind kind, uint32_t code)
// Scans a string literal whose first piece's body starts at body; pieces separated by a line break or comment continue it
{
    const char* end = start + length;
    const char* position = body;
    // In other kinds a backslash is plain text, so 'a\' is a complete string but E'a\' is not.
    bool backslashEscapes = (kind == LiteralKind::EscapeString);
    while (true) {
        if (!backslashEscapes) {
            // Long literals are found at memchr's pace
            auto quote = static_cast<const char*>(std::memchr(position, '\'', static_cast<size_t>(end - position)));
            // Puts position on a quote or at the end, so the loop below does not run for these
            // kinds.
            position = quote ? quote : end;
        }
        while (position < end && *position != '\'') {
            if (backslashEscapes && *position == '\\') {
                // Skipping two bytes hides an escaped quote from the closing test. A backslash as
                // the last byte has nothing to skip and must not move the position beyond the end.
                if (position + 1 == end) position = end;
                else position += 2;
                continue;
            }
            ++position;
        }
        if (position >= end) {
            cursor = end;
            return sqltoken::UnterminatedLiteral;
        }
        // A doubled quote is part of the text, in every kind of string.
        if (position + 1 < end && position[1] == '\'') {
            position += 2;
            continue;
        }
        bool crossedBreak;
        const char* following = skipWhitespaceAndComments(position + 1, end, &crossedBreak);
        // Pieces join only across a line break or a comment: 'a' and 'b' on two lines form one
        // token, on the same line they form two. The following piece is read by the same escape
        // rules as the first.
        if (crossedBreak && following < end && *following == '\'') {
            position = following + 1;
            continue;
        }
        break;
    }
    // Goes back to the last closing quote, because the search for another piece may have looked
    // further ahead.
    const char* literalEnd = position + 1;
    if (kind == LiteralKind::UnicodeString) {
        char escape;
        // Looked for only after the last piece, so one clause applies to the whole literal.
        if (auto clauseEnd = parseUescapeClause(literalEnd, end, &escape)) literalEnd = clauseEnd;
    }
    cursor = literalEnd;
    // The span runs from the prefix, if there is one, to the end of the clause or last piece,
    // including the quotes and whatever separates the pieces. Whoever reads the value has to
    // remove these.
    token = {static_cast<uint64_t>(literalEnd - token.text), token.text, kind};
    return code;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
