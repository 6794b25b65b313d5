#include "rts/runtime/types/JSONRuntime.hpp"
#include "cts/ir/IRType.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeTypes.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char jsonRuntimeSource[] = "rts/runtime/types/JSONRuntime";
//---------------------------------------------------------------------------
static_assert(sizeof(JSONArrayScanner) == 32, "generated code reserves 32 bytes for the scanner");
//---------------------------------------------------------------------------
/// The outcome of validating a JSON text
enum class JSONValidity {
    /// One well-formed value
    Valid,
    /// A syntax error
    Invalid,
    /// More containers open at once than allowed
    TooDeep
};
//---------------------------------------------------------------------------
/// A validating scanner over one JSON text. Nesting is kept on an explicit
/// stack, so deeply nested texts cannot exhaust the machine stack.
class JSONTextValidator {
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
    explicit JSONTextValidator(std::string_view text) : text(text) {}
    /// Reads the whole text as one value with whitespace around it. At most
    /// depthLimit containers may be open at once (0: no limit). With
    /// arrayCount the value must be an array, whose elements are counted.
    JSONValidity scan(size_t depthLimit, uint64_t* arrayCount);
};
//---------------------------------------------------------------------------
void JSONTextValidator::skipWhitespace()
// Space, tab, line feed and carriage return
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) ++pos;
}
//---------------------------------------------------------------------------
bool JSONTextValidator::skipString()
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
bool JSONTextValidator::skipNumber()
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
bool JSONTextValidator::skipWord(std::string_view word)
// Exact bytes
{
    if (text.substr(pos, word.size()) != word) return false;
    pos += word.size();
    return true;
}
//---------------------------------------------------------------------------
bool JSONTextValidator::skipKey()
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
JSONValidity JSONTextValidator::scan(size_t depthLimit, uint64_t* arrayCount)
// Alternates between reading a value and continuing after a complete one
{
    skipWhitespace();
    if (arrayCount && !at('[')) return JSONValidity::Invalid;
    uint64_t count = 0;
    std::vector<char> open;
    auto closer = [](char opener) { return (opener == '[') ? ']' : '}'; };
    while (true) {
        // Read one value; a container that opens here needs its first member next
        skipWhitespace();
        if (pos >= text.size()) return JSONValidity::Invalid;
        char c = text[pos];
        if (c == '[' || c == '{') {
            if (depthLimit && open.size() >= depthLimit) return JSONValidity::TooDeep;
            ++pos;
            skipWhitespace();
            if (!at(closer(c))) {
                open.push_back(c);
                if (c == '{' && !skipKey()) return JSONValidity::Invalid;
                continue;
            }
            ++pos;
        } else if (c == '"') {
            if (!skipString()) return JSONValidity::Invalid;
        } else if (c == 't' || c == 'f' || c == 'n') {
            if (!skipWord("true") && !skipWord("false") && !skipWord("null")) return JSONValidity::Invalid;
        } else if (!skipNumber()) {
            return JSONValidity::Invalid;
        }
        // A value is complete; closing containers completes them in turn
        while (true) {
            if (open.empty()) {
                skipWhitespace();
                if (pos != text.size()) return JSONValidity::Invalid;
                if (arrayCount) *arrayCount = count;
                return JSONValidity::Valid;
            }
            if (open.size() == 1) ++count;
            skipWhitespace();
            if (at(',')) {
                ++pos;
                if (open.back() == '{' && !skipKey()) return JSONValidity::Invalid;
                break;
            }
            if (!at(closer(open.back()))) return JSONValidity::Invalid;
            ++pos;
            open.pop_back();
        }
    }
}
//---------------------------------------------------------------------------
/// The first position at or after position that is no JSON whitespace
inline const char* skipJSONWhitespace(const char* position, const char* end)
// Space, tab, line feed and carriage return
{
    while (position < end && (*position == ' ' || *position == '\t' || *position == '\n' || *position == '\r')) ++position;
    return position;
}
//---------------------------------------------------------------------------
/// The position behind the string whose opening quote is at position
const char* skipJSONString(const char* position, const char* end)
// The first quote that no backslash escapes
{
    for (++position; position < end; ++position) {
        if (*position == '\\') {
            ++position;
            continue;
        }
        if (*position == '"') return position + 1;
    }
    return end;
}
//---------------------------------------------------------------------------
/// The position behind the value that starts at position in a valid text
const char* skipJSONValue(const char* position, const char* end)
// Containers run to their matching bracket; strings inside are skipped whole
{
    char first = *position;
    if (first == '"') return skipJSONString(position, end);
    if (first == '[' || first == '{') {
        uint64_t depth = 0;
        while (position < end) {
            char c = *position;
            if (c == '"') {
                position = skipJSONString(position, end);
                continue;
            }
            ++position;
            if (c == '[' || c == '{') {
                ++depth;
            } else if ((c == ']' || c == '}') && !--depth) {
                return position;
            }
        }
        return end;
    }
    if (first == 't' || first == 'n') return position + std::min<ptrdiff_t>(4, end - position);
    if (first == 'f') return position + std::min<ptrdiff_t>(5, end - position);
    while (position < end && ((*position >= '0' && *position <= '9') || *position == '.' || *position == 'e' || *position == 'E' || *position == '+' || *position == '-')) ++position;
    return position;
}
//---------------------------------------------------------------------------
/// The value of up to four hexadecimal digits at position
uint32_t readHexDigits(const char* position, const char* end)
// Digits beyond end count as missing
{
    uint32_t value = 0;
    for (unsigned index = 0; index < 4 && position + index < end; ++index) {
        char h = position[index];
        uint32_t digit = (h >= '0' && h <= '9') ? h - '0' : ((h | 0x20) - 'a' + 10);
        value = (value << 4) | (digit & 15);
    }
    return value;
}
//---------------------------------------------------------------------------
/// Decodes the escape whose backslash is at position: writes its bytes at
/// out, advances out and returns the position behind the escape. When the
/// decoded text becomes a value (asValue), \u0000 and a surrogate without
/// its pair raise, as text can hold neither.
const char* decodeJSONEscape(const char* position, const char* end, char*& out, bool asValue)
// Control letters, \uXXXX with surrogate pairs combined, else the character itself
{
    if (++position >= end) return end;
    char escaped = *(position++);
    switch (escaped) {
        case 'b': *(out++) = '\b'; return position;
        case 'f': *(out++) = '\f'; return position;
        case 'n': *(out++) = '\n'; return position;
        case 'r': *(out++) = '\r'; return position;
        case 't': *(out++) = '\t'; return position;
        case 'u': break;
        default: *(out++) = escaped; return position;
    }
    uint32_t codePoint = readHexDigits(position, end);
    position = std::min(position + 4, end);
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF && end - position >= 6 && position[0] == '\\' && position[1] == 'u') {
        uint32_t low = readHexDigits(position + 2, end);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
            position += 6;
        }
    }
    if (asValue) {
        if (!codePoint) throw RuntimeException(sqlstate::InvalidTextRepresentation, sourceMessage(jsonRuntimeSource, "invalid escape sequence"));
        if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) throw RuntimeException(sqlstate::InvalidTextRepresentation, sourceMessage(jsonRuntimeSource, "invalid input syntax for type json: Unicode low surrogate must follow a high surrogate"));
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) throw RuntimeException(sqlstate::InvalidTextRepresentation, sourceMessage(jsonRuntimeSource, "invalid input syntax for type json: Unicode high surrogate must not be followed by a non-surrogate"));
    }
    out = TextRuntime::utf8Encode(out, codePoint);
    return position;
}
//---------------------------------------------------------------------------
/// Calls piece(bytes, n) for each part of the decoded content of a JSON
/// string, from behind its opening quote to its closing quote: runs without
/// escapes as they are, each escape decoded. Stops and returns false as soon
/// as piece returns false.
template <typename Piece>
bool decodeJSONStringContent(const char* content, const char* contentEnd, bool asValue, Piece piece)
// Runs between escapes go out whole
{
    const char* run = content;
    while (content < contentEnd) {
        if (*content != '\\') {
            ++content;
            continue;
        }
        if (run < content && !piece(run, static_cast<size_t>(content - run))) return false;
        char decoded[8];
        char* decodedEnd = decoded;
        content = decodeJSONEscape(content, contentEnd, decodedEnd, asValue);
        if (!piece(decoded, static_cast<size_t>(decodedEnd - decoded))) return false;
        run = content;
    }
    return run >= contentEnd || piece(run, static_cast<size_t>(contentEnd - run));
}
//---------------------------------------------------------------------------
/// Does the key text equal the decoded content of a member key? content
/// runs from behind the opening quote to the closing quote.
bool jsonKeyMatches(const char* content, const char* contentEnd, const char* key, const char* keyEnd)
// Each decoded part must continue the key
{
    bool prefix = decodeJSONStringContent(content, contentEnd, false, [&](const char* bytes, size_t n) {
        if (static_cast<size_t>(keyEnd - key) < n || std::memcmp(key, bytes, n)) return false;
        key += n;
        return true;
    });
    return prefix && key == keyEnd;
}
//---------------------------------------------------------------------------
/// A part of an argument as a result: a view with the argument's class, or
/// a temporary copy of a temporary argument, which is then released
RuntimeString jsonPartOf(RuntimeString& argument, const char* begin, size_t length)
// An inline argument gives an inline part
{
    unsigned storageClass = argument.isInline() ? unsigned(RuntimeString::Persistent) : argument.storageClass();
    RuntimeString part = RuntimeString::create(begin, static_cast<uint32_t>(length), storageClass);
    RuntimeString::releaseTemporary(argument);
    return part;
}
//---------------------------------------------------------------------------
/// The null marker after releasing a temporary argument
RuntimeString jsonMiss(RuntimeString& argument)
// Nothing found
{
    RuntimeString::releaseTemporary(argument);
    return RuntimeString::nullMarker;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RuntimeString JSONRuntime::input(RuntimeString text, TypeWord /*type*/, bool* error)
// The empty text is accepted; anything else must be one value
{
    if (error) *error = false;
    if (!text.length()) return text;
    JSONValidity validity = JSONTextValidator(text.view()).scan(maxDepth, nullptr);
    if (validity == JSONValidity::Valid) return text;
    RuntimeString::releaseTemporary(text);
    if (validity == JSONValidity::TooDeep) throw RuntimeException(sqlstate::StatementTooComplex, sourceMessage(jsonRuntimeSource, "stack depth limit exceeded"));
    if (error) {
        *error = true;
        return RuntimeString{0, 0};
    }
    throw RuntimeException(sqlstate::InvalidTextRepresentation, sourceMessage(jsonRuntimeSource, "invalid input syntax for type json"));
}
//---------------------------------------------------------------------------
void JSONRuntime::output(OutputTarget* target, TypeWord type, RuntimeString value)
// The text as it is, as text is written
{
    TextRuntime::output(target, type, value);
}
//---------------------------------------------------------------------------
int32_t JSONRuntime::compare(RuntimeString a, RuntimeString b)
// Length first, then the bytes
{
    int32_t result;
    if (a.length() != b.length()) {
        result = (a.length() < b.length()) ? -1 : 1;
    } else {
        int order = std::memcmp(a.data(), b.data(), a.length());
        result = (order > 0) - (order < 0);
    }
    RuntimeString::releaseTemporary(a);
    RuntimeString::releaseTemporary(b);
    return result;
}
//---------------------------------------------------------------------------
RuntimeString JSONRuntime::lookupInArray(RuntimeString value, int32_t index)
// Skips the elements before the wanted one
{
    const char* end = value.data() + value.length();
    const char* position = skipJSONWhitespace(value.data(), end);
    if (index < 0 || position == end || *position != '[') return jsonMiss(value);
    position = skipJSONWhitespace(position + 1, end);
    for (int32_t current = 0; position < end && *position != ']'; ++current) {
        const char* elementEnd = skipJSONValue(position, end);
        if (current == index) return jsonPartOf(value, position, elementEnd - position);
        position = skipJSONWhitespace(elementEnd, end);
        if (position == end || *position != ',') break;
        position = skipJSONWhitespace(position + 1, end);
    }
    return jsonMiss(value);
}
//---------------------------------------------------------------------------
RuntimeString JSONRuntime::lookupInObject(RuntimeString value, RuntimeString key)
// Runs over every member, so the last one of a repeated key wins
{
    TemporaryRelease release{key};
    const char* end = value.data() + value.length();
    const char* position = skipJSONWhitespace(value.data(), end);
    if (position == end || *position != '{') return jsonMiss(value);
    position = skipJSONWhitespace(position + 1, end);
    const char* found = nullptr;
    const char* foundEnd = nullptr;
    const char* keyBegin = key.data();
    while (position < end && *position == '"') {
        const char* nameEnd = skipJSONString(position, end);
        bool matches = jsonKeyMatches(position + 1, nameEnd - 1, keyBegin, keyBegin + key.length());
        position = skipJSONWhitespace(nameEnd, end);
        position = skipJSONWhitespace(position + 1, end);
        const char* memberEnd = skipJSONValue(position, end);
        if (matches) {
            found = position;
            foundEnd = memberEnd;
        }
        position = skipJSONWhitespace(memberEnd, end);
        if (position == end || *position != ',') break;
        position = skipJSONWhitespace(position + 1, end);
    }
    if (!found) return jsonMiss(value);
    return jsonPartOf(value, found, foundEnd - found);
}
//---------------------------------------------------------------------------
bool JSONRuntime::arrayLength(RuntimeString value, uint64_t* count)
// Validates while counting; the count is set only on success
{
    uint64_t elements = 0;
    JSONValidity validity = JSONTextValidator(value.view()).scan(0, &elements);
    RuntimeString::releaseTemporary(value);
    if (validity != JSONValidity::Valid) return true;
    *count = elements;
    return false;
}
//---------------------------------------------------------------------------
RuntimeString JSONRuntime::extractText(RuntimeString value)
// A view when nothing needs decoding, else a measuring and a writing pass
{
    // The lookups hand out values without surrounding whitespace, so JSON null is these four bytes; inline, nothing to release
    if (value.view() == "null") return RuntimeString::nullMarker;
    if (!value.length() || value.data()[0] != '"') return value;
    const char* begin = value.data() + 1;
    const char* close = skipJSONString(value.data(), value.data() + value.length()) - 1;
    if (close < begin) close = begin;
    if (!std::memchr(begin, '\\', close - begin)) return jsonPartOf(value, begin, close - begin);

    TemporaryRelease release{value};
    uint64_t length = 0;
    decodeJSONStringContent(begin, close, true, [&](const char*, size_t n) {
        length += n;
        return true;
    });
    RuntimeStringBuilder builder(length);
    char* out = builder.data();
    decodeJSONStringContent(begin, close, true, [&](const char* bytes, size_t n) {
        std::memcpy(out, bytes, n);
        out += n;
        return true;
    });
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
void JSONArrayScanner::init(JSONArrayScanner* scanner, RuntimeString value)
// The cursor rests on the first element; no '[' or an empty array is done
{
    scanner->text = value;
    const char* end = scanner->text.data() + value.length();
    const char* position = skipJSONWhitespace(scanner->text.data(), end);
    scanner->done = true;
    if (position < end && *position == '[') {
        position = skipJSONWhitespace(position + 1, end);
        scanner->done = (position == end || *position == ']');
    }
    scanner->cursor = position;
}
//---------------------------------------------------------------------------
bool JSONArrayScanner::getNextElement(JSONArrayScanner* scanner, RuntimeString* element)
// Views of a temporary text are transient: the scanner owns the bytes
{
    if (scanner->done) return true;
    const RuntimeString& text = scanner->text;
    const char* end = text.data() + text.length();
    const char* elementEnd = skipJSONValue(scanner->cursor, end);
    unsigned storageClass = text.isInline() ? unsigned(RuntimeString::Persistent) : text.storageClass();
    if (storageClass == RuntimeString::Temporary) storageClass = RuntimeString::Transient;
    *element = RuntimeString::create(scanner->cursor, static_cast<uint32_t>(elementEnd - scanner->cursor), storageClass);
    const char* position = skipJSONWhitespace(elementEnd, end);
    if (position == end || *position != ',') {
        scanner->done = true;
        scanner->cursor = position;
    } else {
        scanner->cursor = skipJSONWhitespace(position + 1, end);
    }
    return false;
}
//---------------------------------------------------------------------------
void JSONArrayScanner::destroy(JSONArrayScanner* scanner)
// Elements handed out become invalid
{
    RuntimeString::releaseTemporary(scanner->text);
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor JSONRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &JSONRuntime::input, 0);
const RuntimeFunctionDescriptor JSONRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &JSONRuntime::output, 0);
const RuntimeFunctionDescriptor JSONRuntime::Descriptors::compare = RuntimeFunctionDescriptor::describe("compare", &JSONRuntime::compare, 0);
const RuntimeFunctionDescriptor JSONRuntime::Descriptors::lookupInArray = RuntimeFunctionDescriptor::describe("lookupInArray", &JSONRuntime::lookupInArray, 0);
const RuntimeFunctionDescriptor JSONRuntime::Descriptors::lookupInObject = RuntimeFunctionDescriptor::describe("lookupInObject", &JSONRuntime::lookupInObject, 0);
const RuntimeFunctionDescriptor JSONRuntime::Descriptors::extractText = RuntimeFunctionDescriptor::describe("extractText", &JSONRuntime::extractText, 0);
const RuntimeFunctionDescriptor JSONRuntime::Descriptors::arrayLength = RuntimeFunctionDescriptor::describe("arrayLength", &JSONRuntime::arrayLength, 0);
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor JSONArrayScanner::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &JSONArrayScanner::init, 0);
const RuntimeFunctionDescriptor JSONArrayScanner::Descriptors::getNextElement = RuntimeFunctionDescriptor::describe("getNextElement", &JSONArrayScanner::getNextElement, 0);
const RuntimeFunctionDescriptor JSONArrayScanner::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &JSONArrayScanner::destroy, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
