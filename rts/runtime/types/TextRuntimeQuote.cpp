#include "infra/util/SqlKeywords.hpp"
#include "rts/execution/OutputTarget.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Releases a temporary argument when the function leaves, also by an exception
struct QuoteArgumentRelease {
    /// The argument
    RuntimeString value;
    /// Destructor
    ~QuoteArgumentRelease() { TextRuntime::freeTemporary(value); }
};
//---------------------------------------------------------------------------
/// The text between two quote bytes, with every byte for which doubles
/// returns true written twice
template <typename Doubles>
RuntimeString quoteText(RuntimeString text, char quote, Doubles doubles)
// Counts the doubled bytes to size the result, then writes it
{
    QuoteArgumentRelease argument{text};
    const char* begin = text.data();
    const char* end = begin + text.length();
    uint64_t extra = 0;
    for (const char* position = begin; position < end; ++position) extra += doubles(*position);
    RuntimeStringBuilder builder(uint64_t(text.length()) + extra + 2);
    char* out = builder.data();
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
/// The escape letter of a byte that text output escapes, 0 for other bytes
inline char outputEscape(char byte)
// Backslash, carriage return, line feed and tab
{
    switch (byte) {
        case '\\': return '\\';
        case '\r': return 'r';
        case '\n': return 'n';
        case '\t': return 't';
        default: return 0;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::quoteIdentifier(RuntimeString text)
// Unchanged when made of lower-case letters, '_' and digits after the first
// byte and not a keyword that the grammar does not accept as a plain name
{
    const char* begin = text.data();
    bool needsQuotes = false;
    for (uint32_t index = 0; index < text.length(); ++index) {
        char c = begin[index];
        if ((c >= 'a' && c <= 'z') || c == '_' || (index && c >= '0' && c <= '9')) continue;
        needsQuotes = true;
        break;
    }
    if (!needsQuotes) {
        const KeywordRecord* keyword = lookupKeyword(text.length(), begin);
        needsQuotes = keyword && keyword->category != KeywordCategory::Unreserved;
    }
    if (!needsQuotes) return text;
    return quoteText(text, '"', [](char c) { return c == '"'; });
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::quoteLiteral(RuntimeString text)
// Single quotes and backslashes doubled
{
    return quoteText(text, '\'', [](char c) { return c == '\'' || c == '\\'; });
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::quoteNullable(RuntimeString text, bool isNull)
// NULL as the literal text 'NULL'
{
    if (isNull) {
        freeTemporary(text);
        return RuntimeString::create("'NULL'", 6, RuntimeString::Persistent);
    }
    return quoteLiteral(text);
}
//---------------------------------------------------------------------------
void TextRuntime::escapedOutput(OutputTarget* target, RuntimeString text)
// Writes the text unchanged unless it holds a byte to escape
{
    QuoteArgumentRelease argument{text};
    const char* begin = text.data();
    const char* end = begin + text.length();
    uint64_t escapes = 0;
    for (const char* position = begin; position < end; ++position) escapes += outputEscape(*position) != 0;
    if (!escapes) {
        target->prepare(text.length());
        target->write(begin, text.length());
        return;
    }
    std::string escaped;
    escaped.reserve(text.length() + escapes);
    for (const char* position = begin; position < end; ++position) {
        char letter = outputEscape(*position);
        if (letter) {
            escaped.push_back('\\');
            escaped.push_back(letter);
        } else {
            escaped.push_back(*position);
        }
    }
    target->prepare(escaped.size());
    target->write(escaped.data(), escaped.size());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
