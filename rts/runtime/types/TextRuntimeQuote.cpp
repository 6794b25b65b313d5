#include "infra/util/FormatText.hpp"
#include "infra/util/SqlKeywords.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/ArrayRuntime.hpp"
#include "rts/runtime/types/CharRuntime.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char textRuntimeQuoteSource[] = "rts/runtime/types/TextRuntime";
//---------------------------------------------------------------------------
/// Raises a syntax error (42601) of parseIdentifier
[[noreturn]] void invalidIdentifier(const char* message)
// The message is one of the identifier parser's texts
{
    throw RuntimeException(sqlstate::SyntaxError, sourceMessage(textRuntimeQuoteSource, message));
}
//---------------------------------------------------------------------------
/// Is the byte an ASCII letter?
inline bool isAsciiLetter(char c)
// The C locale's isalpha
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
//---------------------------------------------------------------------------
/// Can the byte continue an unquoted identifier (an ASCII byte)?
inline bool isIdentifierPart(char c)
// Letters, digits, '_', '$' and '*'
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '*';
}
//---------------------------------------------------------------------------
/// Appends one part of a qualified name. An unquoted part gets its ASCII
/// letters in lower case. A quoted part (the bytes include its quotes) is
/// appended without them, but with them when it holds a double quote, a
/// comma or a backslash, so that such a part stays recognisable.
void appendIdentifierPart(std::vector<std::string>& parts, const char* bytes, uint64_t length, bool quoted)
// Copies byte by byte
{
    if (!quoted) {
        std::string& part = parts.emplace_back(bytes, length);
        for (char& c : part)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
        return;
    }
    if (length == 2) invalidIdentifier("string is not a valid identifier");
    std::string_view inner(bytes + 1, length - 2);
    if (inner.find_first_of("\",\\") != std::string_view::npos)
        parts.emplace_back(bytes, length);
    else
        parts.emplace_back(inner);
}
//---------------------------------------------------------------------------
/// The text between two quote bytes, with every byte for which doubles
/// returns true written twice; with markBackslashes an 'E' goes in front
/// when the text holds a backslash
template <typename Doubles>
RuntimeString quoteText(RuntimeString text, char quote, Doubles doubles, bool markBackslashes = false)
// Counts the doubled bytes to size the result, then writes it
{
    TemporaryRelease release{text};
    const char* begin = text.data();
    const char* end = begin + text.length();
    uint64_t extra = 0;
    for (const char* position = begin; position < end; ++position) extra += doubles(*position);
    bool marked = markBackslashes && std::memchr(begin, '\\', text.length());
    RuntimeStringBuilder builder(uint64_t(text.length()) + extra + 2 + marked);
    char* out = builder.data();
    if (marked) *(out++) = 'E';
    *(out++) = quote;
    for (const char* position = begin; position < end; ++position) {
        if (doubles(*position)) *(out++) = *position;
        *(out++) = *position;
    }
    *out = quote;
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::parseIdentifier(RuntimeString text, bool strict)
// One pass over the bytes. A part is quoted or unquoted; quotes counts the
// double quotes seen last in a quoted part, so an odd count closes it and
// two in a row are one escaped quote. Text directly behind a part ends the
// parse when not strict; a byte no identifier may hold is always an error.
{
    TemporaryRelease release{text};
    const char* bytes = text.data();
    uint64_t length = text.length();
    if (!length) invalidIdentifier("string is not a valid identifier");
    std::vector<std::string> parts;
    uint64_t partBegin = 0, partLength = 0, quotes = 0;
    bool quoted = false;
    auto closed = [&] { return quoted && (quotes & 1); };
    auto finish = [&]() {
        std::vector<std::string_view> views(parts.begin(), parts.end());
        std::string buffer;
        ArrayRuntime::appendTextArrayValue(views, buffer);
        return RuntimeString::createCopy(buffer.data() + 4, static_cast<uint32_t>(buffer.size() - 4), RuntimeString::Temporary);
    };
    // Text directly behind a part: an error when strict, else the end
    auto trailing = [&](bool quotedPart) {
        if (strict) invalidIdentifier("string is not a valid identifier");
        appendIdentifierPart(parts, bytes + partBegin, partLength, quotedPart);
        return finish();
    };
    for (uint64_t index = 0; index < length;) {
        char c = bytes[index];
        if (static_cast<unsigned char>(c) >= 0x80) {
            if (closed()) return trailing(true);
            // The whole character, by the leading one bits of its lead byte
            uint64_t width = std::min<uint64_t>(std::max(std::countl_one(static_cast<unsigned char>(c)), 1), length - index);
            partLength += width;
            index += width;
            quotes = 0;
            continue;
        }
        if (c == '"') {
            if (quoted) {
                ++quotes;
            } else if (!partLength) {
                quoted = true;
                quotes = 0;
            } else {
                return trailing(false);
            }
            ++partLength;
        } else if (c == '.' && !(quoted && !closed())) {
            if (!quoted && !partLength) invalidIdentifier("string contains empty identifier");
            if (quoted && partLength == 2) invalidIdentifier("string contains empty quoted identifier");
            appendIdentifierPart(parts, bytes + partBegin, partLength, quoted);
            partBegin = index + 1;
            partLength = 0;
            quoted = false;
            quotes = 0;
        } else if (quoted) {
            if (closed()) return trailing(true);
            ++partLength;
            quotes = 0;
        } else if (c == '_' || (partLength ? isIdentifierPart(c) : isAsciiLetter(c))) {
            ++partLength;
        } else {
            invalidIdentifier("string is not a valid identifier");
        }
        ++index;
    }
    if (quoted) {
        if (!closed()) invalidIdentifier("string is not a valid identifier");
        if (partLength == 2) invalidIdentifier("string contains empty quoted identifier");
    } else if (!partLength) {
        invalidIdentifier("string is not a valid identifier");
    }
    appendIdentifierPart(parts, bytes + partBegin, partLength, quoted);
    return finish();
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::quoteIdentifier(RuntimeString text)
// Unchanged when empty or when it reads back as itself without quotes
{
    if (!text.length() || !identifierNeedsQuotes(text.length(), text.data())) return text;
    return quoteText(text, '"', [](char c) { return c == '"'; });
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::quoteLiteral(RuntimeString text)
// Single quotes and backslashes doubled; a backslash makes it an escape string
{
    return quoteText(text, '\'', [](char c) { return c == '\'' || c == '\\'; }, true);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::quoteNullable(RuntimeString text, bool isNull)
// NULL as the unquoted keyword, so that the text reads back as SQL NULL
{
    if (isNull) {
        RuntimeString::releaseTemporary(text);
        return RuntimeString::create("NULL", 4, RuntimeString::Persistent);
    }
    return quoteLiteral(text);
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor TextRuntime::Descriptors::parseIdentifier = RuntimeFunctionDescriptor::describe("parseIdentifier", &TextRuntime::parseIdentifier, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::quoteIdentifier = RuntimeFunctionDescriptor::describe("quoteIdentifier", &TextRuntime::quoteIdentifier, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::quoteLiteral = RuntimeFunctionDescriptor::describe("quoteLiteral", &TextRuntime::quoteLiteral, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::quoteNullable = RuntimeFunctionDescriptor::describe("quoteNullable", &TextRuntime::quoteNullable, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
