#include "rts/runtime/types/JSONRuntime.hpp"
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A validating scanner over one JSON text. Nesting is kept on an explicit
/// stack, so deeply nested texts cannot exhaust the machine stack.
class JSONArrayScanner {
    /// The text
    std::string_view text;
    /// The read position
    size_t pos = 0;

    /// Is the next byte c?
    bool at(char c) const { return pos < text.size() && text[pos] == c; }
    /// Skips JSON whitespace
    void skipWhitespace();
    /// Skips a string; false when malformed
    bool skipString();
    /// Skips a number; false when malformed
    bool skipNumber();
    /// Skips the literal word; false when it is not there
    bool skipWord(std::string_view word);
    /// Skips an object key and its colon; false when malformed
    bool skipKey();

    public:
    /// Constructor
    explicit JSONArrayScanner(std::string_view text) : text(text) {}
    /// Reads the whole text as one array; false when it is none
    bool scanArray(uint64_t& count);
};
//---------------------------------------------------------------------------
void JSONArrayScanner::skipWhitespace()
// Space, tab, line feed and carriage return
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) ++pos;
}
//---------------------------------------------------------------------------
bool JSONArrayScanner::skipString()
// Escapes are checked, control characters rejected
{
    if (!at('"')) return false;
    for (++pos; pos < text.size(); ++pos) {
        unsigned char c = text[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c < 0x20) return false;
        if (c != '\\') continue;
        if (++pos >= text.size()) return false;
        char escaped = text[pos];
        if (escaped == 'u') {
            for (unsigned digit = 0; digit < 4; ++digit) {
                if (++pos >= text.size()) return false;
                char h = text[pos];
                if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F'))) return false;
            }
        } else if (std::string_view("\"\\/bfnrt").find(escaped) == std::string_view::npos) {
            return false;
        }
    }
    return false;
}
//---------------------------------------------------------------------------
bool JSONArrayScanner::skipNumber()
// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
{
    auto digits = [this] {
        size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        return pos > start;
    };
    if (at('-')) ++pos;
    if (at('0'))
        ++pos;
    else if (!digits())
        return false;
    if (at('.')) {
        ++pos;
        if (!digits()) return false;
    }
    if (at('e') || at('E')) {
        ++pos;
        if (at('+') || at('-')) ++pos;
        if (!digits()) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
bool JSONArrayScanner::skipWord(std::string_view word)
// Exact bytes
{
    if (text.substr(pos, word.size()) != word) return false;
    pos += word.size();
    return true;
}
//---------------------------------------------------------------------------
bool JSONArrayScanner::skipKey()
// A string, then a colon
{
    skipWhitespace();
    if (!skipString()) return false;
    skipWhitespace();
    if (!at(':')) return false;
    ++pos;
    return true;
}
//---------------------------------------------------------------------------
bool JSONArrayScanner::scanArray(uint64_t& count)
// Alternates between reading a value and continuing after a complete one
{
    skipWhitespace();
    if (!at('[')) return false;
    count = 0;
    std::vector<char> open;
    auto closer = [](char opener) { return (opener == '[') ? ']' : '}'; };
    while (true) {
        // Read one value; a container that opens here needs its first member next
        skipWhitespace();
        if (pos >= text.size()) return false;
        char c = text[pos];
        if (c == '[' || c == '{') {
            ++pos;
            skipWhitespace();
            if (!at(closer(c))) {
                open.push_back(c);
                if (c == '{' && !skipKey()) return false;
                continue;
            }
            ++pos;
        } else if (c == '"') {
            if (!skipString()) return false;
        } else if (c == 't' || c == 'f' || c == 'n') {
            if (!skipWord("true") && !skipWord("false") && !skipWord("null")) return false;
        } else if (!skipNumber()) {
            return false;
        }
        // A value is complete; closing containers completes them in turn
        while (true) {
            if (open.empty()) {
                skipWhitespace();
                return pos == text.size();
            }
            if (open.size() == 1) ++count;
            skipWhitespace();
            if (at(',')) {
                ++pos;
                if (open.back() == '{' && !skipKey()) return false;
                break;
            }
            if (!at(closer(open.back()))) return false;
            ++pos;
            open.pop_back();
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool JSONRuntime::arrayLength(RuntimeString text, uint64_t* count)
// Scans the whole text; the count is set only on success
{
    uint64_t elements = 0;
    if (!JSONArrayScanner(text.view()).scanArray(elements)) return true;
    *count = elements;
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
