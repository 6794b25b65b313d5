#include "cts/sqlparser/LiteralDecoder.hpp"
#include "cts/sqlparser/ParseNode.hpp"
#include "cts/sqlparser/SqlLexer.hpp"
#include "infra/util/AsciiCase.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// How a backslash or the Unicode escape character acts inside a quoted body
enum class EscapeMode { None, Backslash, Unicode };
//---------------------------------------------------------------------------
/// Reads exactly count hexadecimal digits at position; false when fewer are there
bool readHexDigits(const char* position, const char* end, unsigned count, uint32_t& value)
// Accumulates the digits' value
{
    if (static_cast<uint64_t>(end - position) < count) return false;
    value = 0;
    for (unsigned index = 0; index < count; ++index) {
        int digit = asciiHexValue(position[index]);
        if (digit < 0) return false;
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return true;
}
//---------------------------------------------------------------------------
/// Reads the body of a Unicode escape at position (after the escape
/// character); the number of bytes read, 0 when there is none
using UnicodeEscapeReader = unsigned (*)(const char* position, const char* end, uint32_t& codePoint);
//---------------------------------------------------------------------------
/// The body of \uXXXX or \UXXXXXXXX of an escape string
unsigned readBackslashUnicode(const char* position, const char* end, uint32_t& codePoint)
// The letter, then four or eight digits
{
    if (position == end || (*position != 'u' && *position != 'U')) return 0;
    unsigned count = *position == 'u' ? 4 : 8;
    return readHexDigits(position + 1, end, count, codePoint) ? count + 1 : 0;
}
//---------------------------------------------------------------------------
/// The body of XXXX or +XXXXXX of a Unicode string
unsigned readUnicodeStringEscape(const char* position, const char* end, uint32_t& codePoint)
// Six digits after '+', else four
{
    if (position < end && *position == '+') return readHexDigits(position + 1, end, 6, codePoint) ? 7 : 0;
    return readHexDigits(position, end, 4, codePoint) ? 4 : 0;
}
//---------------------------------------------------------------------------
/// Appends the character of a Unicode escape in UTF-8; position is after the
/// escape, where a high surrogate must be followed by the escape of its low one
const char* appendEscapedCodePoint(std::string& out, uint32_t codePoint, const char* position, const char* end, char escape, UnicodeEscapeReader read)
// Returns the position after the escape or the pair
{
    auto refuse = [](const char* message) { throw RuntimeException(sqlstate::SyntaxError, message); };
    if (codePoint - 0xD800u < 0x400u) {
        uint32_t low = 0;
        unsigned used = (position < end && *position == escape) ? read(position + 1, end, low) : 0;
        if (!used || low - 0xDC00u >= 0x400u) refuse("invalid Unicode surrogate pair");
        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
        position += 1 + used;
    } else if (codePoint - 0xDC00u < 0x400u) {
        refuse("invalid Unicode surrogate pair");
    }
    // A string holds no character 0
    if (codePoint == 0 || codePoint > 0x10FFFF) refuse("invalid Unicode escape value");
    char buffer[6];
    out.append(buffer, encodeUtf8(buffer, codePoint));
    return position;
}
//---------------------------------------------------------------------------
/// Decodes a backslash escape of an escape string; position is after the backslash
const char* decodeBackslashEscape(std::string& out, const char* position, const char* end)
// Returns the position after the escape
{
    if (position == end) {
        out += '\\';
        return end;
    }
    char c = *position++;
    switch (c) {
        case 'b': out += '\b'; return position;
        case 'f': out += '\f'; return position;
        case 'n': out += '\n'; return position;
        case 'r': out += '\r'; return position;
        case 't': out += '\t'; return position;
        case 'x': {
            int high = (position < end) ? asciiHexValue(*position) : -1;
            if (high < 0) {
                out += 'x';
                return position;
            }
            ++position;
            int value = high;
            if (position < end && asciiHexValue(*position) >= 0) value = (value << 4) | asciiHexValue(*position++);
            // Byte 0 stays, for the text's validation to refuse
            out += static_cast<char>(value);
            return position;
        }
        case 'u':
        case 'U': {
            uint32_t codePoint;
            unsigned used = readBackslashUnicode(position - 1, end, codePoint);
            if (!used) {
                out += c;
                return position;
            }
            return appendEscapedCodePoint(out, codePoint, position - 1 + used, end, '\\', readBackslashUnicode);
        }
        default:
            if (c >= '0' && c <= '7') {
                unsigned value = static_cast<unsigned>(c - '0');
                for (unsigned digits = 1; digits < 3 && position < end && *position >= '0' && *position <= '7'; ++digits)
                    value = value * 8 + static_cast<unsigned>(*position++ - '0');
                out += static_cast<char>(value & 0xFF);
                return position;
            }
            // Anything else, the backslash included, stands for itself
            out += c;
            return position;
    }
}
//---------------------------------------------------------------------------
/// Decodes a Unicode escape; position is after the escape character
const char* decodeUnicodeEscape(std::string& out, const char* position, const char* end, char escape)
// Returns the position after the escape
{
    uint32_t codePoint;
    if (position < end && *position == escape) {
        out += escape;
        return position + 1;
    }
    if (unsigned used = readUnicodeStringEscape(position, end, codePoint)) return appendEscapedCodePoint(out, codePoint, position + used, end, escape, readUnicodeStringEscape);
    // Not an escape: the escape character is copied and decoding goes on after it
    out += escape;
    return position;
}
//---------------------------------------------------------------------------
/// The body start of a further piece of a string after a piece's closing apostrophe, or null
const char* continuedPiece(const char* afterQuote, const char* end)
// A further piece opens after a line break or comment
{
    bool crossedBreak = false;
    const char* next = skipWhitespaceAndComments(afterQuote, end, &crossedBreak);
    return (crossedBreak && next < end && *next == '\'') ? next + 1 : nullptr;
}
//---------------------------------------------------------------------------
/// Walks a quoted body from after its opening quote through its final
/// closing quote, appending the decoded bytes to out (when not null)
const char* decodeQuotedBody(std::string* out, const char* position, const char* end, char quote, EscapeMode mode, char escape = '\\')
// Returns the position after the final closing quote. The bytes up to the
// next quote or escape are appended as one run: long literals are copied
// at memchr's pace, not byte by byte. The next quote is searched for again
// only once the walk has passed it, so that a body of many escapes far from
// its quote is decoded in linear time
{
    char special = mode == EscapeMode::Backslash ? '\\' : mode == EscapeMode::Unicode ? escape : quote;
    // The first quote at or after position (end when there is none); null until searched
    const char* nextQuote = nullptr;
    while (position < end) {
        if (!nextQuote || nextQuote < position) {
            nextQuote = static_cast<const char*>(std::memchr(position, quote, static_cast<size_t>(end - position)));
            if (!nextQuote) nextQuote = end;
        }
        const char* run = nextQuote;
        if (special != quote) {
            auto escaped = static_cast<const char*>(std::memchr(position, special, static_cast<size_t>(run - position)));
            if (escaped) run = escaped;
        }
        if (out) out->append(position, static_cast<size_t>(run - position));
        position = run;
        if (position == end) break;
        char c = *position;
        if (c == quote) {
            if (position + 1 < end && position[1] == quote) {
                if (out) *out += quote;
                position += 2;
                continue;
            }
            if (quote == '\'') {
                if (const char* next = continuedPiece(position + 1, end)) {
                    position = next;
                    continue;
                }
            }
            return position + 1;
        }
        if (out && mode == EscapeMode::Backslash && c == '\\') {
            position = decodeBackslashEscape(*out, position + 1, end);
        } else if (out && mode == EscapeMode::Unicode && c == escape) {
            position = decodeUnicodeEscape(*out, position + 1, end, escape);
        } else {
            if (out) *out += c;
            ++position;
        }
    }
    return end;
}
//---------------------------------------------------------------------------
/// Decodes a Unicode identifier or string; body is after the opening quote
std::string decodeUnicodeLiteral(const char* body, const char* end, char quote)
// Finds the escape character first, then decodes
{
    char escape = '\\';
    const char* afterQuote = decodeQuotedBody(nullptr, body, end, quote, EscapeMode::None);
    if (afterQuote < end) {
        char clauseEscape;
        if (parseUescapeClause(afterQuote, end, &clauseEscape)) escape = clauseEscape;
    }
    std::string result;
    decodeQuotedBody(&result, body, end, quote, EscapeMode::Unicode, escape);
    return result;
}
//---------------------------------------------------------------------------
/// Decodes a quoted literal whose opening quote is at offset prefix
std::string decodeQuoted(const char* text, const char* end, uint64_t prefix, char quote, EscapeMode mode)
// Skips the prefix and the opening quote
{
    std::string result;
    if (static_cast<uint64_t>(end - text) > prefix) {
        // The decoded bytes never outnumber the quoted ones
        result.reserve(static_cast<size_t>(end - text) - prefix - 1);
        decodeQuotedBody(&result, text + prefix + 1, end, quote, mode);
    }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::string decodeLiteral(uint64_t length, const char* text, LiteralKind kind)
// Decodes by literal kind
{
    const char* end = text + length;
    switch (kind) {
        case LiteralKind::Word: {
            std::string result(text, length);
            for (char& c : result) c = asciiLower(c);
            return result;
        }
        case LiteralKind::QuotedIdentifier: return decodeQuoted(text, end, 0, '"', EscapeMode::None);
        case LiteralKind::Parameter: return length ? std::string(text + 1, length - 1) : std::string();
        case LiteralKind::DollarString: {
            const char* second = length ? static_cast<const char*>(std::memchr(text + 1, '$', length - 1)) : nullptr;
            if (!second) return {};
            uint64_t tag = static_cast<uint64_t>(second - text) + 1;
            if (length < 2 * tag) return {};
            return std::string(text + tag, length - 2 * tag);
        }
        case LiteralKind::String: return decodeQuoted(text, end, 0, '\'', EscapeMode::None);
        case LiteralKind::BitString:
        case LiteralKind::HexString:
        case LiteralKind::NationalString: return decodeQuoted(text, end, 1, '\'', EscapeMode::None);
        case LiteralKind::EscapeString: return decodeQuoted(text, end, 1, '\'', EscapeMode::Backslash);
        case LiteralKind::UnicodeIdentifier:
        case LiteralKind::UnicodeString: {
            if (length < 3) return {};
            return decodeUnicodeLiteral(text + 3, end, kind == LiteralKind::UnicodeString ? '\'' : '"');
        }
        case LiteralKind::Other: break;
    }
    return std::string(text, length);
}
//---------------------------------------------------------------------------
std::string decodeLiteral(const SqlToken& token)
// Decodes a scanned token
{
    return decodeLiteral(token.length, token.text, token.kind);
}
//---------------------------------------------------------------------------
std::string decodeStringLiteral(const ParseNode* node, LiteralKind kind)
// Decodes a token node's text
{
    return decodeLiteral(node->length, node->text, kind);
}
//---------------------------------------------------------------------------
char* encodeUtf8(char* buffer, uint32_t codePoint)
// 1 to 6 bytes: a lead byte marking the length, then 10xxxxxx continuation bytes
{
    if (codePoint < 0x80) {
        *buffer = static_cast<char>(codePoint);
        return buffer + 1;
    }
    unsigned count;
    unsigned char lead;
    if (codePoint < 0x800) {
        count = 2, lead = 0xC0;
    } else if (codePoint < 0x10000) {
        count = 3, lead = 0xE0;
    } else if (codePoint < 0x200000) {
        count = 4, lead = 0xF0;
    } else if (codePoint < 0x4000000) {
        count = 5, lead = 0xF8;
    } else if (codePoint < 0x80000000u) {
        count = 6, lead = 0xFC;
    } else {
        return buffer;
    }
    for (unsigned index = count - 1; index > 0; --index) {
        buffer[index] = static_cast<char>(0x80 | (codePoint & 0x3F));
        codePoint >>= 6;
    }
    buffer[0] = static_cast<char>(lead | codePoint);
    return buffer + count;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
