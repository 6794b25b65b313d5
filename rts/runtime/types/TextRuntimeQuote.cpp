#include "infra/util/FormatText.hpp"
#include "infra/util/SqlKeywords.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/ArrayRuntime.hpp"
#include "rts/runtime/types/CharRuntime.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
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
    throw RuntimeException(packSqlState("42601"), sourceMessage(textRuntimeQuoteSource, message));
}
//---------------------------------------------------------------------------
/// Is the byte white space between the parts of a qualified name?
inline bool isIdentifierSpace(char c)
// Blank, tab, line feed, carriage return, vertical tab and form feed
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
//---------------------------------------------------------------------------
/// Can the byte start an unquoted identifier? Bytes of multi-byte characters can
inline bool isIdentifierStart(char c)
// ASCII letters, '_' and bytes of 0x80 and above
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
//---------------------------------------------------------------------------
/// Can the byte continue an unquoted identifier?
inline bool isIdentifierPart(char c)
// The start bytes, digits and '$'
{
    return isIdentifierStart(c) || (c >= '0' && c <= '9') || c == '$';
}
//---------------------------------------------------------------------------
/// Appends one part of a qualified name: an unquoted part with ASCII
/// letters in lower case, a quoted one (without its quotes) with every
/// doubled double quote made single
void appendIdentifierPart(std::vector<std::string>& parts, const char* bytes, uint32_t length, bool quoted)
// Copies byte by byte
{
    std::string& part = parts.emplace_back();
    part.reserve(length);
    for (uint32_t index = 0; index < length; ++index) {
        char c = bytes[index];
        if (quoted && c == '"') ++index;
        if (!quoted && c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
        part.push_back(c);
    }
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
// Parts separated by '.' with optional white space around them, each a
// quoted or an unquoted identifier; what follows the last part is an error
// only when strict
{
    TemporaryRelease release{text};
    const char* position = text.data();
    const char* end = position + text.length();
    std::vector<std::string> parts;
    auto skipSpace = [&] {
        while (position < end && isIdentifierSpace(*position)) ++position;
    };
    skipSpace();
    while (true) {
        if (position < end && *position == '"') {
            const char* begin = ++position;
            while (true) {
                while (position < end && *position != '"') ++position;
                if (position == end) invalidIdentifier("string is not a valid identifier");
                if (position + 1 < end && position[1] == '"') {
                    position += 2;
                    continue;
                }
                break;
            }
            if (position == begin) invalidIdentifier("string contains empty quoted identifier");
            appendIdentifierPart(parts, begin, static_cast<uint32_t>(position - begin), true);
            ++position;
        } else if (position < end && isIdentifierStart(*position)) {
            const char* begin = position;
            while (position < end && isIdentifierPart(*position)) ++position;
            appendIdentifierPart(parts, begin, static_cast<uint32_t>(position - begin), false);
        } else if (position < end && *position == '.') {
            invalidIdentifier("string contains empty identifier");
        } else {
            invalidIdentifier("string is not a valid identifier");
        }
        skipSpace();
        if (position == end) break;
        if (*position != '.') {
            if (strict) invalidIdentifier("string is not a valid identifier");
            break;
        }
        ++position;
        skipSpace();
    }
    std::vector<std::string_view> views(parts.begin(), parts.end());
    std::string buffer;
    ArrayRuntime::appendTextArrayValue(views, buffer);
    return RuntimeString::createCopy(buffer.data() + 4, static_cast<uint32_t>(buffer.size() - 4), RuntimeString::Temporary);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::quoteIdentifier(RuntimeString text)
// Unchanged when it reads back as itself without quotes
{
    if (!identifierNeedsQuotes(text.length(), text.data())) return text;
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
void TextRuntime::escapedOutput(OutputTarget* target, TypeWord /*type*/, RuntimeString text)
// The text format's one escaper, without padding
{
    TemporaryRelease release{text};
    CharRuntime::writeEscaped(target, text.data(), text.length(), 0, '\t');
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor TextRuntime::Descriptors::parseIdentifier = RuntimeFunctionDescriptor::describe("parseIdentifier", &TextRuntime::parseIdentifier, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::quoteIdentifier = RuntimeFunctionDescriptor::describe("quoteIdentifier", &TextRuntime::quoteIdentifier, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::quoteLiteral = RuntimeFunctionDescriptor::describe("quoteLiteral", &TextRuntime::quoteLiteral, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::quoteNullable = RuntimeFunctionDescriptor::describe("quoteNullable", &TextRuntime::quoteNullable, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::escapedOutput = RuntimeFunctionDescriptor::describe("escapedOutput", &TextRuntime::escapedOutput, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
