#include "rts/runtime/types/ArrayRuntime.hpp"
#include "rts/execution/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include <cctype>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of this file's messages
constexpr const char arrayRuntimeSource[] = "rts/runtime/types/ArrayRuntime";
//---------------------------------------------------------------------------
/// Reads an unaligned u32
uint32_t arrayRead32(const char* at)
// Bytes are copied, never dereferenced as an integer
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}
//---------------------------------------------------------------------------
/// Appends an unaligned u32
void arrayAppend32(std::string& out, uint32_t value)
// Native little-endian bytes
{
    out.append(reinterpret_cast<const char*>(&value), 4);
}
//---------------------------------------------------------------------------
/// The slot width of an element type
uint32_t arraySlotWidth(TypeWord element)
// By physical class
{
    switch (physicalClassOf(element)) {
        case PhysicalClass::Byte: return 1;
        case PhysicalClass::Int16: return 2;
        case PhysicalClass::Int32:
        case PhysicalClass::Bits32:
        case PhysicalClass::String: return 4;
        case PhysicalClass::Bits128: return 16;
        default: return 8;
    }
}
//---------------------------------------------------------------------------
/// A read-only view of the fields of an array value
struct ArrayLayout {
    /// The bytes of the value
    const char* base = nullptr;
    /// The number of dimensions
    uint32_t ndims = 0;
    /// The element count
    uint32_t total = 0;

    /// Takes a value apart; a length-0 value has ndims 0
    explicit ArrayLayout(const RuntimeString& value);
    /// The size of dimension d (0-based)
    uint32_t dim(uint32_t d) const { return arrayRead32(base + 4 + 4 * d); }
    /// The lower bound of dimension d (0-based)
    int32_t lbound(uint32_t d) const { return static_cast<int32_t>(arrayRead32(base + 4 + 4 * ndims + 4 * d)); }
    /// The first element slot
    const char* slots() const { return base + 4 + 8 * ndims; }
    /// Is element i NULL?
    bool isNull(uint32_t i, uint32_t width) const { return (static_cast<uint8_t>(slots()[total * width + i / 8]) >> (i % 8)) & 1; }
    /// The bytes of string element i
    std::string_view stringElement(uint32_t i) const;
};
//---------------------------------------------------------------------------
ArrayLayout::ArrayLayout(const RuntimeString& value)
// The element count is the u32 product of the dims
{
    base = value.data();
    if (value.length() < 4) return;
    ndims = arrayRead32(base);
    if (!ndims) return;
    total = 1;
    for (uint32_t d = 0; d < ndims; ++d) total *= dim(d);
}
//---------------------------------------------------------------------------
std::string_view ArrayLayout::stringElement(uint32_t i) const
// Between the previous end offset and this one
{
    const char* data = slots() + total * 4 + (total + 7) / 8;
    uint32_t begin = i ? arrayRead32(slots() + 4 * (i - 1)) : 0;
    uint32_t end = arrayRead32(slots() + 4 * i);
    return std::string_view(data + begin, end - begin);
}
//---------------------------------------------------------------------------
/// Releases a temporary argument when the scope ends
struct ArrayArgumentGuard {
    /// The argument
    RuntimeString& value;
    /// Destructor; releases the argument
    ~ArrayArgumentGuard() { RuntimeString::releaseTemporary(value); }
};
//---------------------------------------------------------------------------
/// Element i of an array into a 16-byte slot; the element's null bit
bool arrayReadElement(const ArrayLayout& layout, TypeWord element, uint32_t i, uint8_t* out)
// Strings are copied into a new string, fixed-width slots byte for byte
{
    uint32_t width = arraySlotWidth(element);
    if (physicalClassOf(element) == PhysicalClass::String) {
        std::string_view bytes = layout.stringElement(i);
        RuntimeStringBuilder builder(bytes.size());
        if (!bytes.empty()) std::memcpy(builder.data(), bytes.data(), bytes.size());
        builder.refreshPrefix();
        RuntimeString result = builder.release();
        std::memcpy(out, &result, sizeof(result));
    } else {
        std::memcpy(out, layout.slots() + i * width, width);
    }
    return layout.isNull(i, width);
}
//---------------------------------------------------------------------------
/// A dimension's field through a reader; is-null when it does not exist
template <typename Reader>
bool arrayDimensionField(RuntimeString array, int32_t dimension, int32_t* out, Reader reader)
// Dimensions are 1-based
{
    ArrayArgumentGuard guard{array};
    ArrayLayout layout(array);
    if (dimension < 1 || static_cast<uint32_t>(dimension) > layout.ndims) return true;
    *out = reader(layout, static_cast<uint32_t>(dimension - 1));
    return false;
}
//---------------------------------------------------------------------------
/// Appends a decimal number
void arrayAppendNumber(std::string& out, int64_t value)
// Through the standard conversion
{
    out += std::to_string(value);
}
//---------------------------------------------------------------------------
/// The "[lb:ub]" decoration of all dimensions
std::string arrayDecoration(const ArrayLayout& layout)
// The upper bound is lb + size - 1
{
    std::string result;
    for (uint32_t d = 0; d < layout.ndims; ++d) {
        result += '[';
        arrayAppendNumber(result, layout.lbound(d));
        result += ':';
        arrayAppendNumber(result, int64_t(layout.lbound(d)) + layout.dim(d) - 1);
        result += ']';
    }
    return result;
}
//---------------------------------------------------------------------------
/// An array taken apart into its shape and elements, for building new ones
struct ArrayParts {
    /// The sizes of the dimensions
    std::vector<uint32_t> dims;
    /// The lower bounds
    std::vector<int32_t> lbounds;
    /// The slot bytes (fixed width) or the bytes (strings) of each element
    std::vector<std::string> elements;
    /// The null flags
    std::vector<bool> nulls;
};
//---------------------------------------------------------------------------
/// Takes an array value apart
ArrayParts arrayPartsOf(const RuntimeString& value, TypeWord element)
// Elements in storage order
{
    ArrayLayout layout(value);
    ArrayParts parts;
    uint32_t width = arraySlotWidth(element);
    bool strings = physicalClassOf(element) == PhysicalClass::String;
    for (uint32_t d = 0; d < layout.ndims; ++d) {
        parts.dims.push_back(layout.dim(d));
        parts.lbounds.push_back(layout.lbound(d));
    }
    for (uint32_t i = 0; i < layout.total; ++i) {
        parts.elements.emplace_back(strings ? layout.stringElement(i) : std::string_view(layout.slots() + i * width, width));
        parts.nulls.push_back(layout.isNull(i, width));
    }
    return parts;
}
//---------------------------------------------------------------------------
/// Lays out an array value; a bitmap of all ones when fillNulls is set
RuntimeString arrayBuild(const ArrayParts& parts, TypeWord element, bool fillNulls = false)
// Header, slots, bitmap, data; one builder allocation
{
    std::string out;
    arrayAppend32(out, static_cast<uint32_t>(parts.dims.size()));
    for (uint32_t size : parts.dims) arrayAppend32(out, size);
    for (int32_t bound : parts.lbounds) arrayAppend32(out, static_cast<uint32_t>(bound));
    bool strings = physicalClassOf(element) == PhysicalClass::String;
    uint32_t end = 0;
    for (const std::string& bytes : parts.elements) {
        if (strings) {
            arrayAppend32(out, end += static_cast<uint32_t>(bytes.size()));
        } else {
            out += bytes;
        }
    }
    size_t bitmap = out.size();
    out.append((parts.elements.size() + 7) / 8, fillNulls ? '\xFF' : '\0');
    for (size_t i = 0; i < parts.nulls.size(); ++i)
        if (parts.nulls[i]) out[bitmap + i / 8] = static_cast<char>(out[bitmap + i / 8] | (1 << (i % 8)));
    if (strings)
        for (const std::string& bytes : parts.elements) out += bytes;
    RuntimeStringBuilder builder(out.size());
    if (!out.empty()) std::memcpy(builder.data(), out.data(), out.size());
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
/// Does an element text need quotes to read back as itself?
bool arrayNeedsQuotes(std::string_view text)
// Empty, NULL in any case, or holding braces, commas, quotes, backslashes or blanks
{
    if (text.empty()) return true;
    if (text.size() == 4 && (text[0] | 0x20) == 'n' && (text[1] | 0x20) == 'u' && (text[2] | 0x20) == 'l' && (text[3] | 0x20) == 'l') return true;
    for (char c : text)
        if (c == '{' || c == '}' || c == ',' || c == '"' || c == '\\' || std::isspace(static_cast<unsigned char>(c))) return true;
    return false;
}
//---------------------------------------------------------------------------
/// Appends an element text, quoted and escaped when needed
void arrayAppendElement(std::string& out, std::string_view text)
// A backslash goes before every '"' and '\'
{
    if (!arrayNeedsQuotes(text)) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}
//---------------------------------------------------------------------------
/// An array syntax error; the error-flag mode gets a flag instead
struct ArraySyntaxError {
    /// The message
    const char* message;
};
//---------------------------------------------------------------------------
/// The parser of the brace text form
class ArrayTextParser {
    /// The text without surrounding blanks
    std::string_view text;
    /// The element type
    TypeWord element;
    /// The read position
    size_t pos = 0;
    /// Sizes per level from the decoration; 0 when not known
    std::vector<uint32_t> sizes;
    /// Lower bounds from the decoration
    std::vector<int32_t> lbounds;
    /// The parsed elements in input order
    std::vector<Value> elements;

    /// Is the character C whitespace?
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    /// Skips tab, newline, carriage return and space
    void skipBlanks();
    /// Reads one signed bound of the decoration up to the terminator
    int64_t readBound(char terminator);
    /// Reads the decoration; false when the text ends before "="
    bool readDecoration();
    /// Reads the brace part
    void readBraces();
    /// Reads one element text starting at pos, removing escapes
    std::string readElementText();
    /// Lays out the value
    RuntimeString build(uint32_t ndims) const;

    public:
    /// Constructor
    ArrayTextParser(std::string_view text, TypeWord element) : text(text), element(element) {}
    /// Parses the text; raises ArraySyntaxError
    RuntimeString parse();
};
//---------------------------------------------------------------------------
void ArrayTextParser::skipBlanks()
// Only the four blanks of the brace scan
{
    while (pos < text.size() && isBlank(text[pos])) ++pos;
}
//---------------------------------------------------------------------------
int64_t ArrayTextParser::readBound(char terminator)
// Whitespace, one optional sign, then digits and whitespace up to the terminator
{
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    int64_t sign = 1;
    if (pos < text.size() && text[pos] == '-') {
        sign = -1;
        ++pos;
    }
    size_t end = text.find(terminator, pos);
    if (end == std::string_view::npos) throw ArraySyntaxError{"invalid array header input"};
    for (size_t i = pos; i < end; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])) && !std::isspace(static_cast<unsigned char>(text[i]))) throw ArraySyntaxError{"invalid array header input"};
    const char* cursor = text.data() + pos;
    while (cursor < text.data() + end && std::isspace(static_cast<unsigned char>(*cursor))) ++cursor;
    const char* start = cursor;
    uint64_t value = parseDecimalInteger(cursor, text.data() + end, false);
    if (cursor == start || value > uint64_t(INT32_MAX) + 1) throw ArraySyntaxError{"invalid array header input"};
    pos = end + 1;
    return sign * static_cast<int64_t>(value);
}
//---------------------------------------------------------------------------
bool ArrayTextParser::readDecoration()
// Groups "[lower:upper]" until "="
{
    while (true) {
        // at "["
        ++pos;
        int64_t lower = readBound(':');
        int64_t upper = readBound(']');
        int64_t size = upper - lower + 1;
        if (size < 0 || size > INT32_MAX || lower < INT32_MIN || lower > INT32_MAX) throw ArraySyntaxError{"invalid array header input"};
        lbounds.push_back(static_cast<int32_t>(lower));
        sizes.push_back(static_cast<uint32_t>(size));
        while (pos < text.size() && (std::isspace(static_cast<unsigned char>(text[pos])) || text[pos] == ']')) ++pos;
        if (pos >= text.size()) return false;
        if (text[pos] == '=') {
            ++pos;
            skipBlanks();
            if (pos >= text.size() || text[pos] != '{') throw ArraySyntaxError{"invalid array input"};
            return true;
        }
        if (text[pos] != '[') throw ArraySyntaxError{"invalid array header input"};
    }
}
//---------------------------------------------------------------------------
std::string ArrayTextParser::readElementText()
// Quoted texts run to the closing quote, unquoted ones to ",", "}" or a quote;
// a backslash takes the next character literally in both
{
    std::string result;
    bool quoted = text[pos] == '"';
    if (quoted) ++pos;
    while (pos < text.size()) {
        char c = text[pos];
        if (c == '\\' && pos + 1 < text.size()) {
            result += text[pos + 1];
            pos += 2;
            continue;
        }
        if (quoted ? c == '"' : (c == ',' || c == '}' || c == '"' || c == '{')) break;
        result += c;
        ++pos;
    }
    if (quoted && pos < text.size()) {
        ++pos;
        skipBlanks();
        if (pos < text.size() && text[pos] != ',' && text[pos] != '}') throw ArraySyntaxError{"invalid array input"};
    } else if (pos < text.size() && text[pos] != ',' && text[pos] != '}') {
        throw ArraySyntaxError{"invalid array input"};
    }
    return result;
}
//---------------------------------------------------------------------------
void ArrayTextParser::readBraces()
// Depth, greatest depth and per-level comma counters; every element must sit
// at the innermost level
{
    uint32_t depth = 0, ndims = 0;
    std::vector<uint32_t> commas;
    std::vector<uint32_t> elementDepths;
    bool closedOuter = false;
    while (pos < text.size()) {
        char c = text[pos];
        if (isBlank(c)) {
            ++pos;
            continue;
        }
        if (closedOuter) throw ArraySyntaxError{"invalid array input"};
        if (c == '{') {
            ++depth;
            ndims = std::max(ndims, depth);
            if (commas.size() < depth) commas.resize(depth, 0);
            if (sizes.size() < depth) sizes.resize(depth, 0);
            commas[depth - 1] = 0;
            ++pos;
        } else if (c == '}') {
            if (!depth) throw ArraySyntaxError{"invalid array input"};
            --depth;
            uint32_t n = commas[depth] + 1;
            ++pos;
            if (sizes[depth] && sizes[depth] != n) throw ArraySyntaxError{"array dimensions do not match"};
            skipBlanks();
            if (pos < text.size() && text[pos] != '}' && text[pos] != ',') throw ArraySyntaxError{"invalid array input"};
            sizes[depth] = n;
            if (!depth) closedOuter = true;
        } else if (c == ',') {
            if (!depth) throw ArraySyntaxError{"invalid array input"};
            ++pos;
            skipBlanks();
            if (pos >= text.size() || text[pos] == ',' || text[pos] == '}') throw ArraySyntaxError{"invalid array input"};
            ++commas[depth - 1];
        } else {
            if (!depth) throw ArraySyntaxError{"invalid array input"};
            elementDepths.push_back(depth);
            if ((c == 'N' || c == 'n') && pos + 4 < text.size() && (text[pos + 1] | 0x20) == 'u' && (text[pos + 2] | 0x20) == 'l' && (text[pos + 3] | 0x20) == 'l' && (text[pos + 4] == ',' || text[pos + 4] == '}')) {
                elements.push_back(Value::makeNull(element));
                pos += 4;
                continue;
            }
            std::string elementText = readElementText();
            elements.push_back(Value::fromText(elementText.data(), elementText.size(), element));
        }
    }
    if (depth) throw ArraySyntaxError{"array parantheses were not closed"};
    if (lbounds.size() > ndims) throw ArraySyntaxError{"invalid array input"};
    for (uint32_t d : elementDepths)
        if (d != ndims) throw ArraySyntaxError{"invalid array input"};
    sizes.resize(ndims);
    if (elements.empty()) {
        sizes[0] = 0;
    } else {
        uint64_t total = 1;
        for (uint32_t size : sizes) total *= size;
        if (total != elements.size()) throw ArraySyntaxError{"array dimensions do not match"};
    }
}
//---------------------------------------------------------------------------
RuntimeString ArrayTextParser::build(uint32_t ndims) const
// Payload bytes of fixed-width elements, the texts of strings; NULLs empty
{
    ArrayParts parts;
    parts.dims.assign(sizes.begin(), sizes.begin() + ndims);
    for (uint32_t d = 0; d < ndims; ++d) parts.lbounds.push_back(d < lbounds.size() ? lbounds[d] : 1);
    bool strings = physicalClassOf(element) == PhysicalClass::String;
    uint32_t width = arraySlotWidth(element);
    for (const Value& value : elements) {
        if (strings) {
            parts.elements.push_back(value.isNull ? std::string() : value.text);
        } else {
            parts.elements.emplace_back(value.isNull ? std::string(width, '\0') : std::string(reinterpret_cast<const char*>(value.payload), width));
        }
        parts.nulls.push_back(value.isNull);
    }
    return arrayBuild(parts, element);
}
//---------------------------------------------------------------------------
RuntimeString ArrayTextParser::parse()
// Decoration, then braces, then the layout
{
    if (text.empty()) throw ArraySyntaxError{"array input starts incorrectly"};
    if (text[0] == '[') {
        if (!readDecoration()) return RuntimeString{0, 0};
    } else if (text[0] != '{') {
        throw ArraySyntaxError{"array input starts incorrectly"};
    }
    readBraces();
    return build(static_cast<uint32_t>(sizes.size()));
}
//---------------------------------------------------------------------------
/// Writes the text form of an array with elements
std::string arrayText(const ArrayLayout& layout, TypeWord element)
// Elements in storage order with an odometer of counters per dimension
{
    std::string out;
    bool decorated = false;
    for (uint32_t d = 0; d < layout.ndims; ++d) decorated |= layout.lbound(d) != 1;
    if (decorated) out += arrayDecoration(layout) + '=';
    bool strings = physicalClassOf(element) == PhysicalClass::String;
    uint32_t width = arraySlotWidth(element);
    std::vector<uint32_t> counters(layout.ndims, 0);
    for (uint32_t i = 0; i < layout.total; ++i) {
        for (uint32_t d = layout.ndims; d > 0 && counters[d - 1] == 0; --d) out += '{';
        if (layout.isNull(i, width)) {
            out += "NULL";
        } else {
            Value value;
            value.type = element;
            if (strings) {
                value.text = std::string(layout.stringElement(i));
            } else {
                std::memcpy(value.payload, layout.slots() + i * width, width);
            }
            arrayAppendElement(out, value.toText());
        }
        for (uint32_t d = layout.ndims; d > 0 && counters[d - 1] + 1 == layout.dim(d - 1); --d) out += '}';
        uint32_t d = layout.ndims;
        while (d > 0) {
            if (++counters[d - 1] < layout.dim(d - 1)) break;
            counters[d - 1] = 0;
            --d;
        }
        if (d == 0) break;
        out += ',';
    }
    return out;
}
//---------------------------------------------------------------------------
/// Raises a 2202E error
[[noreturn]] void arrayDimensionError(const char* message)
// Shape errors of the builders
{
    throw RuntimeException(sqlstate::ArraySubscriptError, sourceMessage(arrayRuntimeSource, message));
}
//---------------------------------------------------------------------------
/// Adds one element first or last
RuntimeString arrayAddElement(RuntimeString array, uint8_t isNull, TypeWord element, uint8_t* slot, bool first)
// An array without dimensions becomes a one-element array
{
    ArrayArgumentGuard guard{array};
    bool strings = physicalClassOf(element) == PhysicalClass::String;
    std::string bytes;
    if (strings) {
        RuntimeString value;
        std::memcpy(&value, slot, sizeof(value));
        bytes = std::string(value.view());
        RuntimeString::releaseTemporary(value);
        std::memset(slot, 0, sizeof(value));
    } else {
        bytes.assign(reinterpret_cast<const char*>(slot), arraySlotWidth(element));
    }
    ArrayParts parts = arrayPartsOf(array, element);
    if (parts.dims.size() > 1) arrayDimensionError("invalid number of array dimensions");
    if (parts.dims.empty()) {
        parts.dims = {0};
        parts.lbounds = {1};
    }
    ++parts.dims[0];
    parts.elements.insert(first ? parts.elements.begin() : parts.elements.end(), std::move(bytes));
    parts.nulls.insert(first ? parts.nulls.begin() : parts.nulls.end(), isNull != 0);
    return arrayBuild(parts, element);
}
//---------------------------------------------------------------------------
/// Joins inner as one more row of outer's outermost dimension, first or last
RuntimeString arrayJoinSubArray(RuntimeString outerValue, RuntimeString innerValue, TypeWord element, bool innerFirst)
// An outer array without dimensions gets one leading dimension of size 1
{
    ArrayArgumentGuard outerGuard{outerValue}, innerGuard{innerValue};
    ArrayParts outer = arrayPartsOf(outerValue, element), inner = arrayPartsOf(innerValue, element);
    if (outer.dims.empty()) {
        if (inner.elements.empty()) return RuntimeString{0, 0};
        inner.dims.insert(inner.dims.begin(), 1);
        inner.lbounds.insert(inner.lbounds.begin(), 1);
        return arrayBuild(inner, element);
    }
    if (outer.dims.size() != inner.dims.size() + 1) arrayDimensionError(innerFirst ? "invalid number of array dimensions" : "invalid array dimensions");
    for (size_t d = 0; d < inner.dims.size(); ++d)
        if (inner.dims[d] != outer.dims[d + 1]) arrayDimensionError("invalid array dimensions");
    if (!inner.elements.empty()) ++outer.dims[0];
    outer.elements.insert(innerFirst ? outer.elements.begin() : outer.elements.end(), inner.elements.begin(), inner.elements.end());
    outer.nulls.insert(innerFirst ? outer.nulls.begin() : outer.nulls.end(), inner.nulls.begin(), inner.nulls.end());
    return arrayBuild(outer, element);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t ArrayRuntime::ndims(RuntimeString array)
// The first field
{
    ArrayArgumentGuard guard{array};
    return ArrayLayout(array).ndims;
}
//---------------------------------------------------------------------------
uint32_t ArrayRuntime::cardinality(RuntimeString array)
// The product of the dims
{
    ArrayArgumentGuard guard{array};
    return ArrayLayout(array).total;
}
//---------------------------------------------------------------------------
bool ArrayRuntime::length(RuntimeString array, int32_t dimension, int32_t* out)
// The dimension's size
{
    return arrayDimensionField(array, dimension, out, [](const ArrayLayout& layout, uint32_t d) { return static_cast<int32_t>(layout.dim(d)); });
}
//---------------------------------------------------------------------------
bool ArrayRuntime::lowerbound(RuntimeString array, int32_t dimension, int32_t* out)
// The dimension's lower bound
{
    return arrayDimensionField(array, dimension, out, [](const ArrayLayout& layout, uint32_t d) { return layout.lbound(d); });
}
//---------------------------------------------------------------------------
bool ArrayRuntime::upperbound(RuntimeString array, int32_t dimension, int32_t* out)
// Lower bound plus size minus 1
{
    return arrayDimensionField(array, dimension, out, [](const ArrayLayout& layout, uint32_t d) { return static_cast<int32_t>(layout.lbound(d) + layout.dim(d) - 1); });
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::dims(RuntimeString array)
// The decoration without "="
{
    ArrayArgumentGuard guard{array};
    std::string text = arrayDecoration(ArrayLayout(array));
    RuntimeStringBuilder builder(text.size());
    if (!text.empty()) std::memcpy(builder.data(), text.data(), text.size());
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
bool ArrayRuntime::accessArray(RuntimeString array, TypeWord element, int32_t* subscripts, uint32_t count, uint8_t* out)
// Subscripts become offsets, then a row-major linear index
{
    ArrayArgumentGuard guard{array};
    ArrayLayout layout(array);
    if (!layout.ndims || count != layout.ndims) return true;
    for (uint32_t d = 0; d < layout.ndims; ++d) {
        int64_t offset = int64_t(subscripts[d]) - layout.lbound(d);
        if (offset < 0 || offset >= layout.dim(d)) return true;
        subscripts[d] = static_cast<int32_t>(offset);
    }
    uint32_t index = 0, stride = 1;
    for (uint32_t d = layout.ndims; d > 0; --d) {
        index += static_cast<uint32_t>(subscripts[d - 1]) * stride;
        stride *= layout.dim(d - 1);
    }
    if (index >= layout.total) return true;
    return arrayReadElement(layout, element, index, out);
}
//---------------------------------------------------------------------------
bool ArrayRuntime::accessArrayStringByPosition(RuntimeString array, TypeWord element, uint32_t position, uint8_t* out)
// The position is the storage index
{
    ArrayArgumentGuard guard{array};
    ArrayLayout layout(array);
    if (!layout.ndims || position >= layout.total) return true;
    return arrayReadElement(layout, element, position, out);
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::input(RuntimeString text, TypeWord type, bool* error)
// Surrounding spaces are dropped; syntax errors raise or set the flag
{
    ArrayArgumentGuard guard{text};
    if (error) *error = false;
    std::string_view view = text.view();
    while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
    while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
    try {
        return ArrayTextParser(view, typeword::elementOf(type)).parse();
    } catch (const ArraySyntaxError& syntaxError) {
        if (!error) throw RuntimeException(sqlstate::InvalidTextRepresentation, sourceMessage(arrayRuntimeSource, syntaxError.message));
        *error = true;
        return RuntimeString{0, 0};
    }
}
//---------------------------------------------------------------------------
void ArrayRuntime::output(OutputTarget* target, TypeWord type, RuntimeString array)
// "{}" without elements, else the brace form
{
    ArrayArgumentGuard guard{array};
    ArrayLayout layout(array);
    std::string text = layout.total ? arrayText(layout, typeword::elementOf(type)) : std::string("{}");
    target->prepare(text.size());
    target->write(text.data(), text.size());
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::appendElement(RuntimeString array, uint8_t isNull, TypeWord element, uint8_t* slot)
// The element goes last
{
    return arrayAddElement(array, isNull, element, slot, false);
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::prependElement(RuntimeString array, uint8_t isNull, TypeWord element, uint8_t* slot)
// The element goes first; the lower bound stays
{
    return arrayAddElement(array, isNull, element, slot, true);
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::appendArray(RuntimeString a, RuntimeString b, TypeWord element)
// b is the inner operand, added last
{
    return arrayJoinSubArray(a, b, element, false);
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::prependArray(RuntimeString a, RuntimeString b, TypeWord element)
// a is the inner operand, added first
{
    return arrayJoinSubArray(b, a, element, true);
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::concatArrays(RuntimeString a, RuntimeString b, TypeWord element)
// Equal inner sizes; the outermost sizes add up
{
    ArrayArgumentGuard aGuard{a}, bGuard{b};
    ArrayParts left = arrayPartsOf(a, element), right = arrayPartsOf(b, element);
    if (left.dims.size() != right.dims.size()) arrayDimensionError("invalid number of array dimensions");
    if (left.dims.empty()) return RuntimeString{0, 0};
    for (size_t d = 1; d < left.dims.size(); ++d)
        if (left.dims[d] != right.dims[d]) arrayDimensionError("invalid array dimensions");
    left.dims[0] += right.dims[0];
    left.elements.insert(left.elements.end(), right.elements.begin(), right.elements.end());
    left.nulls.insert(left.nulls.end(), right.nulls.begin(), right.nulls.end());
    return arrayBuild(left, element);
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::concatSwitch(RuntimeString a, RuntimeString b, TypeWord element)
// By the numbers of dimensions; the chosen function releases the arguments
{
    uint32_t aDims = ArrayLayout(a).ndims, bDims = ArrayLayout(b).ndims;
    if (aDims == bDims) return concatArrays(a, b, element);
    if (aDims < bDims) return prependArray(a, b, element);
    return appendArray(a, b, element);
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::fill(uint8_t* slot, RuntimeString dims, RuntimeString lbounds, uint8_t isNull, TypeWord element)
// Sizes and bounds come from the int32 slots of one-dimensional arrays
{
    ArrayArgumentGuard dimsGuard{dims}, lboundsGuard{lbounds};
    ArrayLayout sizes(dims), bounds(lbounds);
    if (sizes.ndims != 1 || (bounds.ndims != 0 && (bounds.ndims != 1 || bounds.total != sizes.total))) arrayDimensionError("invalid array dimensions");
    ArrayParts parts;
    uint64_t count = 1;
    for (uint32_t d = 0; d < sizes.total; ++d) {
        int32_t size = static_cast<int32_t>(arrayRead32(sizes.slots() + 4 * d));
        if (size < 0) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(arrayRuntimeSource, "invalid array widths"));
        parts.dims.push_back(static_cast<uint32_t>(size));
        parts.lbounds.push_back(bounds.ndims ? static_cast<int32_t>(arrayRead32(bounds.slots() + 4 * d)) : 1);
        count *= static_cast<uint32_t>(size);
        if (count > UINT32_MAX) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(arrayRuntimeSource, "invalid array widths"));
    }
    if (parts.dims.empty()) return RuntimeString{0, 0};
    std::string bytes;
    if (physicalClassOf(element) == PhysicalClass::String) {
        RuntimeString value;
        std::memcpy(&value, slot, sizeof(value));
        bytes = std::string(value.view());
    } else {
        bytes.assign(reinterpret_cast<const char*>(slot), arraySlotWidth(element));
    }
    parts.elements.assign(count, bytes);
    return arrayBuild(parts, element, isNull != 0);
}
//---------------------------------------------------------------------------
void ArrayRuntime::appendTextArrayValue(const std::vector<std::string_view>& strings, std::string& buffer)
// Length, header, end offsets, a zero bitmap and the bytes
{
    if (strings.empty()) {
        arrayAppend32(buffer, 0);
        return;
    }
    std::string value;
    uint32_t n = static_cast<uint32_t>(strings.size());
    arrayAppend32(value, 1);
    arrayAppend32(value, n);
    arrayAppend32(value, 1);
    uint32_t end = 0;
    for (std::string_view s : strings) arrayAppend32(value, end += static_cast<uint32_t>(s.size()));
    value.append((n + 7) / 8, '\0');
    for (std::string_view s : strings) value += s;
    arrayAppend32(buffer, static_cast<uint32_t>(value.size()));
    buffer += value;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
