#include "rts/runtime/types/ArrayRuntime.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/PoolList.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueContext.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cctype>
#include <cstdint>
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
        case PhysicalClass::Bool: return 1;
        case PhysicalClass::Int16: return 2;
        case PhysicalClass::Int32:
        case PhysicalClass::UInt32:
        case PhysicalClass::String: return 4;
        case PhysicalClass::Data128: return 16;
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
    /// The bytes of element i: a string's bytes or a fixed-width slot
    std::string_view bytes(uint32_t i, TypeWord element) const;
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
std::string_view ArrayLayout::bytes(uint32_t i, TypeWord element) const
// By the element's physical class
{
    if (physicalClassOf(element) == PhysicalClass::String) return stringElement(i);
    uint32_t width = arraySlotWidth(element);
    return std::string_view(slots() + i * width, width);
}
//---------------------------------------------------------------------------
/// A new string value holding bytes
RuntimeString arrayMakeString(std::string_view bytes)
// One builder allocation
{
    RuntimeStringBuilder builder(bytes.size());
    if (!bytes.empty()) std::memcpy(builder.data(), bytes.data(), bytes.size());
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
/// Element i of an array into a 16-byte slot; the element's null bit
bool arrayReadElement(const ArrayLayout& layout, TypeWord element, uint32_t i, uint8_t* out)
// Strings are copied into a new string, fixed-width slots byte for byte
{
    uint32_t width = arraySlotWidth(element);
    if (physicalClassOf(element) == PhysicalClass::String) {
        RuntimeString result = arrayMakeString(layout.stringElement(i));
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
    TemporaryRelease release{array};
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
/// The bytes of an array's elements, back to back in element order: a slot
/// (fixed width) or a string's bytes each, plus 4 bytes of end offset, so
/// that elements taken apart cost about what the array itself does
class ArrayElementBytes {
    /// The bytes of all elements
    std::string bytes;
    /// The end offset of each element in bytes
    std::vector<uint32_t> ends;

    public:
    /// The number of elements
    size_t size() const { return ends.size(); }
    /// No elements?
    bool empty() const { return ends.empty(); }
    /// The bytes of all elements together
    size_t byteCount() const { return bytes.size(); }
    /// The bytes of element i
    std::string_view operator[](size_t i) const {
        uint32_t begin = i ? ends[i - 1] : 0;
        return std::string_view(bytes.data() + begin, ends[i] - begin);
    }
    /// The bytes of element i, to be changed in place
    char* mutableData(size_t i) { return bytes.data() + (i ? ends[i - 1] : 0); }
    /// Adds an element last; the values' length limit keeps the offsets in 32 bits
    void emplace_back(std::string_view element) {
        RuntimeString::checkLength(bytes.size() + element.size());
        bytes.append(element);
        ends.push_back(static_cast<uint32_t>(bytes.size()));
    }
    /// Adds an element last
    void push_back(std::string_view element) { emplace_back(element); }
};
//---------------------------------------------------------------------------
/// An array taken apart into its shape and elements, for building new ones
struct ArrayParts {
    /// The sizes of the dimensions
    std::vector<uint32_t> dims;
    /// The lower bounds
    std::vector<int32_t> lbounds;
    /// The slot bytes (fixed width) or the bytes (strings) of each element
    ArrayElementBytes elements;
    /// The null flags
    std::vector<bool> nulls;
};
//---------------------------------------------------------------------------
/// Element i as a value of the element type
Value arrayValueOf(const ArrayLayout& layout, TypeWord element, uint32_t i)
// Strings into the text, fixed-width slots into the low payload bytes
{
    Value value;
    value.type = typeword::elementOf(element);
    std::string_view bytes = layout.bytes(i, element);
    if (physicalClassOf(element) == PhysicalClass::String) {
        value.text = std::string(bytes);
    } else {
        std::memcpy(value.payload, bytes.data(), bytes.size());
    }
    return value;
}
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
/// The length of the layout of an array's parts, refused when too long
uint64_t arrayLayoutLength(const ArrayParts& parts, TypeWord element)
// Header, slots or end offsets, bitmap, data
{
    bool strings = physicalClassOf(element) == PhysicalClass::String;
    uint64_t size = 4 * (1 + uint64_t(parts.dims.size()) + parts.lbounds.size()) + (parts.elements.size() + 7) / 8 + parts.elements.byteCount();
    if (strings) size += 4 * uint64_t(parts.elements.size());
    RuntimeString::checkLength(size);
    return size;
}
//---------------------------------------------------------------------------
/// Writes the layout of an array's parts, arrayLayoutLength bytes, to out
void arrayLayoutWrite(const ArrayParts& parts, TypeWord element, char* out)
// Header, slots (the end offsets for strings), bitmap, data
{
    bool strings = physicalClassOf(element) == PhysicalClass::String;
    auto write32 = [&out](uint32_t value) {
        std::memcpy(out, &value, 4);
        out += 4;
    };
    write32(static_cast<uint32_t>(parts.dims.size()));
    for (uint32_t size : parts.dims) write32(size);
    for (int32_t bound : parts.lbounds) write32(static_cast<uint32_t>(bound));
    uint32_t end = 0;
    for (size_t i = 0; i < parts.elements.size(); ++i) {
        std::string_view bytes = parts.elements[i];
        if (strings) {
            write32(end += static_cast<uint32_t>(bytes.size()));
        } else {
            if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
            out += bytes.size();
        }
    }
    size_t bitmapBytes = (parts.elements.size() + 7) / 8;
    std::memset(out, 0, bitmapBytes);
    for (size_t i = 0; i < parts.nulls.size(); ++i)
        if (parts.nulls[i]) out[i / 8] = static_cast<char>(out[i / 8] | (1 << (i % 8)));
    out += bitmapBytes;
    if (strings)
        for (size_t i = 0; i < parts.elements.size(); ++i) {
            std::string_view bytes = parts.elements[i];
            if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
            out += bytes.size();
        }
}
//---------------------------------------------------------------------------
/// The bytes of an array value
std::string arrayLayoutBytes(const ArrayParts& parts, TypeWord element)
// Measured first, so that a value that would be too long is refused before it is laid out
{
    std::string out(arrayLayoutLength(parts, element), '\0');
    arrayLayoutWrite(parts, element, out.data());
    return out;
}
//---------------------------------------------------------------------------
/// Every subscript of an array must be a 32-bit integer: a dimension whose
/// last subscript would pass the range is refused (the text form could not
/// be read back and the upper bound would wrap)
void arrayCheckSubscripts(const std::vector<uint32_t>& dims, const std::vector<int32_t>& lbounds)
// By the lower bound and the size of each dimension
{
    for (size_t d = 0; d < dims.size(); ++d)
        if (dims[d] && int64_t(lbounds[d]) + dims[d] - 1 > INT32_MAX)
            throw RuntimeException(sqlstate::ProgramLimitExceeded, formatText(sourceMessage(arrayRuntimeSource, "array lower bound is too large: {0}"), lbounds[d]));
}
//---------------------------------------------------------------------------
/// A run of elements of an array being built: every element of an existing
/// array in storage order, or one element repeated
struct ArrayRun {
    /// The array whose elements the run holds; null for a repeated element
    const ArrayLayout* layout = nullptr;
    /// The repeated element's slot bytes (fixed width) or string bytes
    std::string_view bytes;
    /// Is the repeated element NULL?
    bool isNull = false;
    /// How often the element repeats
    uint64_t count = 0;

    /// Every element of an array
    explicit ArrayRun(const ArrayLayout& layout) : layout(&layout) {}
    /// One element count times
    ArrayRun(std::string_view bytes, bool isNull, uint64_t count) : bytes(bytes), isNull(isNull), count(count) {}
};
//---------------------------------------------------------------------------
/// Writes an array's header: the dimension count, the sizes, the lower bounds
void arrayWriteHeader(char* out, const std::vector<uint32_t>& dims, const std::vector<int32_t>& lbounds)
// One u32 each
{
    auto write32 = [](char* at, uint32_t value) { std::memcpy(at, &value, 4); };
    write32(out, static_cast<uint32_t>(dims.size()));
    for (size_t d = 0; d < dims.size(); ++d) {
        write32(out + 4 + 4 * d, dims[d]);
        write32(out + 4 + 4 * dims.size() + 4 * d, static_cast<uint32_t>(lbounds[d]));
    }
}
//---------------------------------------------------------------------------
/// Lays out an array from runs of elements, measured first and written
/// straight into one builder allocation: joining or filling never takes
/// the elements apart, so a large result costs its own size only
RuntimeString arrayBuildRuns(const std::vector<uint32_t>& dims, const std::vector<int32_t>& lbounds, TypeWord element, std::initializer_list<ArrayRun> runs)
// Header, slots (the end offsets for strings), bitmap, data
{
    arrayCheckSubscripts(dims, lbounds);
    bool strings = physicalClassOf(element) == PhysicalClass::String;
    uint32_t width = arraySlotWidth(element);
    uint64_t total = 0, dataSize = 0;
    for (const ArrayRun& run : runs) {
        uint64_t count = run.layout ? run.layout->total : run.count;
        total += count;
        if (strings) dataSize += run.layout ? (count ? arrayRead32(run.layout->slots() + 4 * (count - 1)) : 0) : count * run.bytes.size();
    }
    uint64_t header = 4 * (1 + 2 * uint64_t(dims.size())), slotBytes = total * width, bitmapBytes = (total + 7) / 8;
    RuntimeString::checkLength(header + slotBytes + bitmapBytes + dataSize);
    RuntimeStringBuilder builder(header + slotBytes + bitmapBytes + dataSize);
    char* out = builder.data();
    auto write32 = [](char* at, uint32_t value) { std::memcpy(at, &value, 4); };
    arrayWriteHeader(out, dims, lbounds);
    char* slots = out + header;
    char* bitmap = slots + slotBytes;
    char* data = bitmap + bitmapBytes;
    std::memset(bitmap, 0, bitmapBytes);
    uint64_t index = 0;
    uint32_t end = 0;
    for (const ArrayRun& run : runs) {
        if (run.layout) {
            const ArrayLayout& layout = *run.layout;
            if (!strings && layout.total) std::memcpy(slots + index * width, layout.slots(), uint64_t(layout.total) * width);
            for (uint32_t i = 0; i < layout.total; ++i, ++index) {
                if (strings) {
                    std::string_view bytes = layout.stringElement(i);
                    if (!bytes.empty()) std::memcpy(data + end, bytes.data(), bytes.size());
                    write32(slots + 4 * index, end += static_cast<uint32_t>(bytes.size()));
                }
                if (layout.isNull(i, width)) bitmap[index / 8] = static_cast<char>(bitmap[index / 8] | (1 << (index % 8)));
            }
            continue;
        }
        for (uint64_t i = 0; i < run.count; ++i, ++index) {
            if (strings) {
                if (!run.bytes.empty()) std::memcpy(data + end, run.bytes.data(), run.bytes.size());
                write32(slots + 4 * index, end += static_cast<uint32_t>(run.bytes.size()));
            } else {
                std::memcpy(slots + index * width, run.bytes.data(), width);
            }
            if (run.isNull) bitmap[index / 8] = static_cast<char>(bitmap[index / 8] | (1 << (index % 8)));
        }
    }
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
/// The sizes and lower bounds of an array's dimensions
void arrayShapeOf(const ArrayLayout& layout, std::vector<uint32_t>& dims, std::vector<int32_t>& lbounds)
// Outermost first
{
    dims.clear();
    lbounds.clear();
    for (uint32_t d = 0; d < layout.ndims; ++d) {
        dims.push_back(layout.dim(d));
        lbounds.push_back(layout.lbound(d));
    }
}
//---------------------------------------------------------------------------
/// Is the text the word NULL in any case?
bool arrayIsNullWord(std::string_view text)
// Four letters compared without case
{
    return text.size() == 4 && (text[0] | 0x20) == 'n' && (text[1] | 0x20) == 'u' && (text[2] | 0x20) == 'l' && (text[3] | 0x20) == 'l';
}
//---------------------------------------------------------------------------
/// Does an element text need quotes to read back as itself?
bool arrayNeedsQuotes(std::string_view text)
// Empty, NULL in any case, or holding braces, commas, quotes, backslashes or blanks
{
    if (text.empty()) return true;
    if (arrayIsNullWord(text)) return true;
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
/// Is the SQLSTATE one of class 22, data exception?
bool isDataException(int32_t code)
// The class is the first two of the five base-36 digits
{
    constexpr int32_t classDivisor = 36 * 36 * 36;
    return code / classDivisor == sqlstate::DataException / classDivisor;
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
    /// Does the decoration give a dimension of size 0?
    bool decoratedEmpty = false;
    /// The parsed elements in input order, as the layout holds them
    ArrayParts parts;

    /// Is the character C whitespace?
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    /// Skips blanks
    void skipBlanks();
    /// Reads one signed bound of the decoration up to the terminator
    int64_t readBound(char terminator);
    /// Reads the decoration; false when the text ends before "="
    bool readDecoration();
    /// Reads the brace part
    void readBraces();
    /// Reads one element text starting at pos, removing escapes and the
    /// blanks behind an unquoted text; plain tells that it was neither
    /// quoted nor escaped
    std::string readElementText(bool& plain);
    /// Lays out the value
    /// Keeps a parsed element
    void addElement(const Value& value);
    /// The bytes of the array value
    std::string build(uint32_t ndims);

    public:
    /// Constructor
    ArrayTextParser(std::string_view text, TypeWord element) : text(text), element(element) {}
    /// Parses the text into the bytes of the value; raises ArraySyntaxError
    std::string parse();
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
        // Both bounds are subscripts: an upper bound past 32 bits would wrap
        if (size < 0 || size > INT32_MAX || lower < INT32_MIN || lower > INT32_MAX || upper > INT32_MAX) throw ArraySyntaxError{"invalid array header input"};
        lbounds.push_back(static_cast<int32_t>(lower));
        sizes.push_back(static_cast<uint32_t>(size));
        decoratedEmpty |= !size;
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
std::string ArrayTextParser::readElementText(bool& plain)
// Quoted texts run to the closing quote, unquoted ones to ",", "}" or a quote;
// a backslash takes the next character literally in both. Unquoted texts end
// behind their last character that is not a blank or was escaped.
{
    std::string result;
    bool quoted = text[pos] == '"';
    plain = !quoted;
    size_t kept = 0;
    if (quoted) ++pos;
    while (pos < text.size()) {
        char c = text[pos];
        if (c == '\\' && pos + 1 < text.size()) {
            result += text[pos + 1];
            kept = result.size();
            plain = false;
            pos += 2;
            continue;
        }
        if (quoted ? c == '"' : (c == ',' || c == '}' || c == '"' || c == '{')) break;
        result += c;
        if (quoted || !isBlank(c)) kept = result.size();
        ++pos;
    }
    result.resize(kept);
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
    // Every element must sit at the greatest depth: the least and greatest element depths
    uint32_t lowestElementDepth = UINT32_MAX, highestElementDepth = 0;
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
            lowestElementDepth = std::min(lowestElementDepth, depth);
            highestElementDepth = std::max(highestElementDepth, depth);
            bool plain;
            std::string elementText = readElementText(plain);
            if (plain && arrayIsNullWord(elementText)) {
                addElement(Value::makeNull(element));
            } else {
                addElement(Value::fromText(elementText.data(), elementText.size(), element));
            }
        }
    }
    if (depth) throw ArraySyntaxError{"array parantheses were not closed"};
    if (lbounds.size() > ndims) throw ArraySyntaxError{"invalid array input"};
    if (highestElementDepth && (lowestElementDepth != ndims || highestElementDepth != ndims)) throw ArraySyntaxError{"invalid array input"};
    sizes.resize(ndims);
    const ArrayElementBytes& elements = parts.elements;
    if (elements.empty()) {
        sizes[0] = 0;
    } else {
        // A decorated size of 0 (upper bound below the lower) counts as
        // unknown in the scan and would take the counted size
        if (decoratedEmpty) throw ArraySyntaxError{"array dimensions do not match"};
        uint64_t total = 1;
        for (uint32_t size : sizes) total *= size;
        if (total != elements.size()) throw ArraySyntaxError{"array dimensions do not match"};
    }
}
//---------------------------------------------------------------------------
void ArrayTextParser::addElement(const Value& value)
// Payload bytes of fixed-width elements, the texts of strings; NULLs empty.
// The layout's length is checked as it grows, so that a long text of short
// elements is refused before its elements pile up
{
    bool strings = physicalClassOf(element) == PhysicalClass::String;
    uint32_t width = arraySlotWidth(element);
    uint64_t count = parts.elements.size() + 1;
    uint64_t bytes = value.isNull && strings ? 0 : (strings ? value.text.size() : width);
    RuntimeString::checkLength(4 * (1 + 2 * uint64_t(sizes.size())) + (strings ? 4 * count : 0) + (count + 7) / 8 + parts.elements.byteCount() + bytes);
    if (strings) {
        parts.elements.push_back(value.isNull ? std::string_view() : std::string_view(value.text));
    } else {
        parts.elements.emplace_back(value.isNull ? std::string(width, '\0') : std::string_view(reinterpret_cast<const char*>(value.payload), width));
    }
    parts.nulls.push_back(value.isNull);
}
//---------------------------------------------------------------------------
std::string ArrayTextParser::build(uint32_t ndims)
// The shape from the scan and the decoration
{
    parts.dims.assign(sizes.begin(), sizes.begin() + ndims);
    parts.lbounds.clear();
    for (uint32_t d = 0; d < ndims; ++d) parts.lbounds.push_back(d < lbounds.size() ? lbounds[d] : 1);
    return arrayLayoutBytes(parts, element);
}
//---------------------------------------------------------------------------
std::string ArrayTextParser::parse()
// Decoration, then braces, then the layout
{
    if (text.empty()) throw ArraySyntaxError{"array input starts incorrectly"};
    if (text[0] == '[') {
        if (!readDecoration()) return std::string();
    } else if (text[0] != '{') {
        throw ArraySyntaxError{"array input starts incorrectly"};
    }
    readBraces();
    return build(static_cast<uint32_t>(sizes.size()));
}
//---------------------------------------------------------------------------
/// Writes the text form of an array with elements to a target, piece by
/// piece, without announcing its length
void arrayWriteText(OutputTarget& target, const ArrayLayout& layout, TypeWord element)
// Elements in storage order with an odometer of counters per dimension
{
    auto write = [&target](std::string_view piece) { target.write(piece.data(), piece.size()); };
    bool decorated = false;
    for (uint32_t d = 0; d < layout.ndims; ++d) decorated |= layout.lbound(d) != 1;
    if (decorated) write(arrayDecoration(layout) + '=');
    uint32_t width = arraySlotWidth(element);
    std::vector<uint32_t> counters(layout.ndims, 0);
    std::string piece;
    for (uint32_t i = 0; i < layout.total; ++i) {
        piece.clear();
        for (uint32_t d = layout.ndims; d > 0 && counters[d - 1] == 0; --d) piece += '{';
        if (layout.isNull(i, width)) {
            piece += "NULL";
        } else {
            arrayAppendElement(piece, arrayValueOf(layout, element, i).toText());
        }
        for (uint32_t d = layout.ndims; d > 0 && counters[d - 1] + 1 == layout.dim(d - 1); --d) piece += '}';
        uint32_t d = layout.ndims;
        while (d > 0) {
            if (++counters[d - 1] < layout.dim(d - 1)) break;
            counters[d - 1] = 0;
            --d;
        }
        if (d != 0) piece += ',';
        write(piece);
        if (d == 0) break;
    }
}
//---------------------------------------------------------------------------
/// Raises a 2202E error
[[noreturn]] void arrayDimensionError(const char* message)
// Shape errors of the builders
{
    throw RuntimeException(sqlstate::ArraySubscriptError, sourceMessage(arrayRuntimeSource, message));
}
//---------------------------------------------------------------------------
/// The bytes of an element in a 16-byte slot; a string is moved out: its
/// bytes are copied, a temporary released and the slot cleared
std::string arrayTakeElement(TypeWord element, uint8_t* slot)
// Strings by their view, fixed-width elements by their slot width
{
    if (physicalClassOf(element) != PhysicalClass::String) return std::string(reinterpret_cast<const char*>(slot), arraySlotWidth(element));
    RuntimeString value;
    std::memcpy(&value, slot, sizeof(value));
    std::string bytes(value.view());
    RuntimeString::releaseTemporary(value);
    std::memset(slot, 0, sizeof(value));
    return bytes;
}
//---------------------------------------------------------------------------
/// The search value of the element searches; nothing for a NULL search
std::string arraySearchBytes(bool isNull, TypeWord element, uint8_t* slot)
// A NULL search leaves the slot alone
{
    return isNull ? std::string() : arrayTakeElement(element, slot);
}
//---------------------------------------------------------------------------
/// Does element i match a search? NULL matches the NULL elements, a value the
/// non-NULL elements with the same bytes; doubles match as the type compares
/// them, so that -0 matches 0 and every NaN matches NaN
bool arrayMatches(const ArrayLayout& layout, TypeWord element, uint32_t i, bool searchIsNull, std::string_view search)
// Byte equality; null bits first
{
    bool isNull = layout.isNull(i, arraySlotWidth(element));
    if (searchIsNull || isNull) return searchIsNull && isNull;
    std::string_view bytes = layout.bytes(i, element);
    if (physicalClassOf(element) == PhysicalClass::Double && bytes.size() == sizeof(double) && search.size() == sizeof(double)) {
        double a, b;
        std::memcpy(&a, bytes.data(), sizeof(a));
        std::memcpy(&b, search.data(), sizeof(b));
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    return bytes == search;
}
//---------------------------------------------------------------------------
/// Checks that an array searched by position has one dimension
void arrayRequireOneDimension(const ArrayLayout& layout, int32_t code)
// Raises "not implemented yet" with the caller's SQLSTATE
{
    if (layout.ndims != 1) throw RuntimeException(code, sourceMessage(arrayRuntimeSource, "not implemented yet"));
}
//---------------------------------------------------------------------------
/// Lays out an array whose elements forEachElement hands to its visitor in
/// storage order as (bytes, isNull): the slot bytes for fixed-width types,
/// the bytes for strings. Without dims the array has one dimension of the
/// elements' count. The sizes are counted in a first pass and the array is
/// written in a second straight into its one allocation, so that the
/// result costs its own size only, inside the statement's memory limit
template <typename ForEachElement>
RuntimeString arrayOfElements(const std::vector<uint32_t>* dims, const std::vector<int32_t>& lbounds, TypeWord element, ForEachElement&& forEachElement)
// Header, slots (the end offsets for strings), bitmap, data
{
    bool strings = physicalClassOf(element) == PhysicalClass::String;
    uint32_t width = arraySlotWidth(element);
    uint64_t count = 0, dataSize = 0;
    forEachElement([&](std::string_view bytes, bool) {
        ++count;
        if (strings) dataSize += bytes.size();
    });
    uint64_t header = 4 * (1 + 2 * uint64_t(lbounds.size())), slotBytes = count * width, bitmapBytes = (count + 7) / 8;
    RuntimeStringBuilder builder(header + slotBytes + bitmapBytes + dataSize);
    std::vector<uint32_t> counted;
    if (!dims) {
        counted.push_back(static_cast<uint32_t>(count));
        dims = &counted;
    }
    arrayCheckSubscripts(*dims, lbounds);
    char* out = builder.data();
    auto write32 = [](char* at, uint32_t value) { std::memcpy(at, &value, 4); };
    arrayWriteHeader(out, *dims, lbounds);
    char* slots = out + header;
    char* bitmap = slots + slotBytes;
    char* data = bitmap + bitmapBytes;
    std::memset(bitmap, 0, bitmapBytes);
    uint64_t index = 0;
    uint32_t end = 0;
    forEachElement([&](std::string_view bytes, bool isNull) {
        if (strings) {
            if (!bytes.empty()) std::memcpy(data + end, bytes.data(), bytes.size());
            write32(slots + 4 * index, end += static_cast<uint32_t>(bytes.size()));
        } else {
            std::memcpy(slots + index * width, bytes.data(), width);
        }
        if (isNull) bitmap[index / 8] = static_cast<char>(bitmap[index / 8] | (1 << (index % 8)));
        ++index;
    });
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
/// The one-dimensional text array of the fields that forEachField hands to
/// its visitor, a field equal to a non-empty nullText as NULL; NULL fields
/// keep no bytes
template <typename ForEachField>
RuntimeString arrayOfFields(ForEachField&& forEachField, std::string_view nullText)
// Lower bound 1
{
    return arrayOfElements(nullptr, {1}, typeword::make(SqlTypeId::Text), [&](auto&& visit) {
        forEachField([&](std::string_view field) {
            bool isNull = !nullText.empty() && field == nullText;
            visit(isNull ? std::string_view() : field, isNull);
        });
    });
}
//---------------------------------------------------------------------------
/// Adds one element first or last
RuntimeString arrayAddElement(RuntimeString array, bool isNull, TypeWord element, uint8_t* slot, bool first)
// An array without dimensions becomes a one-element array
{
    TemporaryRelease release{array};
    std::string bytes = arrayTakeElement(element, slot);
    ArrayLayout layout(array);
    if (layout.ndims > 1) arrayDimensionError("invalid number of array dimensions");
    std::vector<uint32_t> dims{0};
    std::vector<int32_t> lbounds{1};
    if (layout.ndims) arrayShapeOf(layout, dims, lbounds);
    ++dims[0];
    ArrayRun old(layout), added(bytes, isNull, 1);
    return first ? arrayBuildRuns(dims, lbounds, element, {added, old}) : arrayBuildRuns(dims, lbounds, element, {old, added});
}
//---------------------------------------------------------------------------
/// Joins inner as one more row of outer's outermost dimension, first or last
RuntimeString arrayJoinSubArray(RuntimeString outerValue, RuntimeString innerValue, TypeWord element, bool innerFirst)
// An outer array without dimensions gets one leading dimension of size 1
{
    TemporaryRelease release{outerValue, innerValue};
    ArrayLayout outer(outerValue), inner(innerValue);
    std::vector<uint32_t> dims, innerDims;
    std::vector<int32_t> lbounds, innerLbounds;
    arrayShapeOf(outer, dims, lbounds);
    arrayShapeOf(inner, innerDims, innerLbounds);
    if (dims.empty()) {
        if (!inner.total) return RuntimeString{0, 0};
        innerDims.insert(innerDims.begin(), 1);
        innerLbounds.insert(innerLbounds.begin(), 1);
        return arrayBuildRuns(innerDims, innerLbounds, element, {ArrayRun(inner)});
    }
    if (dims.size() != innerDims.size() + 1) arrayDimensionError(innerFirst ? "invalid number of array dimensions" : "invalid array dimensions");
    for (size_t d = 0; d < innerDims.size(); ++d)
        if (innerDims[d] != dims[d + 1]) arrayDimensionError("invalid array dimensions");
    if (inner.total) ++dims[0];
    return innerFirst ? arrayBuildRuns(dims, lbounds, element, {ArrayRun(inner), ArrayRun(outer)}) : arrayBuildRuns(dims, lbounds, element, {ArrayRun(outer), ArrayRun(inner)});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
struct ArrayElementAppender::State {
    /// The array so far
    ArrayParts parts;
    /// The element type
    TypeWord element;
    /// Are the elements strings?
    bool strings;
    /// The bytes of the slots and the string data
    uint64_t dataLength = 0;
};
//---------------------------------------------------------------------------
ArrayElementAppender::ArrayElementAppender(std::string_view array, TypeWord element)
    : state(std::make_unique<State>())
// An array without dimensions gets its one dimension at the first element
{
    state->parts = arrayPartsOf(RuntimeString::create(array.data(), static_cast<uint32_t>(array.size()), RuntimeString::Borrowed), element);
    state->element = element;
    state->strings = physicalClassOf(element) == PhysicalClass::String;
    for (size_t i = 0; i < state->parts.elements.size(); ++i) state->dataLength += state->parts.elements[i].size() + (state->strings ? 4 : 0);
}
//---------------------------------------------------------------------------
ArrayElementAppender::~ArrayElementAppender() = default;
//---------------------------------------------------------------------------
void ArrayElementAppender::append(const Value& value)
// The checks of arrayAddElement and arrayBuild on the grown array, before
// anything changes; the bytes are those of the value's slot
{
    ArrayParts& parts = state->parts;
    bool isNull = value.isNull;
    std::string_view bytes = state->strings ? std::string_view(value.text) : std::string_view(reinterpret_cast<const char*>(value.payload), arraySlotWidth(state->element));
    if (parts.dims.size() > 1) arrayDimensionError("invalid number of array dimensions");
    bool empty = parts.dims.empty();
    uint32_t size = empty ? 1 : parts.dims[0] + 1;
    int32_t lbound = empty ? 1 : parts.lbounds[0];
    if (int64_t(lbound) + size - 1 > INT32_MAX) throw RuntimeException(sqlstate::ProgramLimitExceeded, formatText(sourceMessage(arrayRuntimeSource, "array lower bound is too large: {0}"), lbound));
    uint64_t dataLength = state->dataLength + bytes.size() + (state->strings ? 4 : 0);
    RuntimeString::checkLength(4 * 3 + (parts.elements.size() + 1 + 7) / 8 + dataLength);
    if (empty) {
        parts.dims = {0};
        parts.lbounds = {1};
    }
    ++parts.dims[0];
    parts.elements.emplace_back(bytes);
    parts.nulls.push_back(isNull);
    state->dataLength = dataLength;
}
//---------------------------------------------------------------------------
std::string ArrayElementAppender::bytes() const
// One layout
{
    return arrayLayoutBytes(state->parts, state->element);
}
//---------------------------------------------------------------------------
uint32_t ArrayRuntime::ndims(RuntimeString array)
// The first field
{
    TemporaryRelease release{array};
    return ArrayLayout(array).ndims;
}
//---------------------------------------------------------------------------
uint32_t ArrayRuntime::cardinality(RuntimeString array)
// The product of the dims
{
    TemporaryRelease release{array};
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
    TemporaryRelease release{array};
    return arrayMakeString(arrayDecoration(ArrayLayout(array)));
}
//---------------------------------------------------------------------------
bool ArrayRuntime::accessArray(RuntimeString array, TypeWord element, int32_t* subscripts, uint32_t count, uint8_t* out)
// Subscripts become offsets, then a row-major linear index
{
    TemporaryRelease release{array};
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
    TemporaryRelease release{array};
    ArrayLayout layout(array);
    if (!layout.ndims || position >= layout.total) return true;
    return arrayReadElement(layout, element, position, out);
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::input(RuntimeString text, TypeWord type, bool* error)
// The parsed bytes in a new string
{
    TemporaryRelease release{text};
    return arrayMakeString(inputBytes(text.view(), type, error));
}
//---------------------------------------------------------------------------
std::string ArrayRuntime::inputBytes(std::string_view text, TypeWord type, bool* error)
// Surrounding blanks are dropped; syntax errors and the data errors of an
// element's input raise or set the flag
{
    if (error) *error = false;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    try {
        return ArrayTextParser(text, typeword::elementOf(type)).parse();
    } catch (const ArraySyntaxError& syntaxError) {
        if (!error) throw RuntimeException(sqlstate::InvalidTextRepresentation, sourceMessage(arrayRuntimeSource, syntaxError.message));
        *error = true;
        return std::string();
    } catch (const RuntimeException& elementError) {
        // A text whose element its type refuses is no value of the array
        // type either; other errors (resources, limits) still raise
        if (!error || !isDataException(elementError.getCode())) throw;
        *error = true;
        return std::string();
    }
}
//---------------------------------------------------------------------------
void ArrayRuntime::output(OutputTarget* target, TypeWord type, RuntimeString array)
// "{}" without elements, else the brace form, measured first
{
    TemporaryRelease release{array};
    ArrayLayout layout(array);
    if (!layout.total) {
        target->prepare(2);
        target->write("{}", 2);
        return;
    }
    // The same writer runs twice: to measure, then into the target
    TypeWord element = typeword::elementOf(type);
    CountingOutputTarget counting;
    arrayWriteText(counting, layout, element);
    target->prepare(counting.getTotal());
    arrayWriteText(*target, layout, element);
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::appendElement(RuntimeString array, bool isNull, TypeWord element, uint8_t* slot)
// The element goes last
{
    return arrayAddElement(array, isNull, element, slot, false);
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::prependElement(RuntimeString array, bool isNull, TypeWord element, uint8_t* slot)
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
    TemporaryRelease release{a, b};
    ArrayLayout left(a), right(b);
    if (left.ndims != right.ndims) arrayDimensionError("invalid number of array dimensions");
    if (!left.ndims) return RuntimeString{0, 0};
    for (uint32_t d = 1; d < left.ndims; ++d)
        if (left.dim(d) != right.dim(d)) arrayDimensionError("invalid array dimensions");
    std::vector<uint32_t> dims;
    std::vector<int32_t> lbounds;
    arrayShapeOf(left, dims, lbounds);
    dims[0] += right.dim(0);
    return arrayBuildRuns(dims, lbounds, element, {ArrayRun(left), ArrayRun(right)});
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
RuntimeString ArrayRuntime::fill(uint8_t* slot, RuntimeString dims, RuntimeString lbounds, bool isNull, TypeWord element)
// Sizes and bounds come from the int32 slots of one-dimensional arrays
// without NULL elements
{
    TemporaryRelease release{dims, lbounds};
    ArrayLayout sizes(dims), bounds(lbounds);
    if (sizes.ndims != 1 || (bounds.ndims != 0 && (bounds.ndims != 1 || bounds.total != sizes.total))) arrayDimensionError("invalid array dimensions");
    for (uint32_t d = 0; d < sizes.total; ++d)
        if (sizes.isNull(d, 4) || (bounds.ndims && bounds.isNull(d, 4))) throw RuntimeException(sqlstate::NullValueNotAllowed, sourceMessage(arrayRuntimeSource, "dimension values cannot be null"));
    std::vector<uint32_t> shape;
    std::vector<int32_t> lowerBounds;
    uint64_t count = 1;
    for (uint32_t d = 0; d < sizes.total; ++d) {
        int32_t size = static_cast<int32_t>(arrayRead32(sizes.slots() + 4 * d));
        if (size < 0) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(arrayRuntimeSource, "invalid array widths"));
        shape.push_back(static_cast<uint32_t>(size));
        lowerBounds.push_back(bounds.ndims ? static_cast<int32_t>(arrayRead32(bounds.slots() + 4 * d)) : 1);
        count *= static_cast<uint32_t>(size);
        if (count > UINT32_MAX) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(arrayRuntimeSource, "invalid array widths"));
    }
    if (shape.empty()) return RuntimeString{0, 0};
    // An inline string's bytes live in the copy, which outlives the build
    RuntimeString value;
    std::string_view bytes;
    if (physicalClassOf(element) == PhysicalClass::String) {
        std::memcpy(&value, slot, sizeof(value));
        bytes = value.view();
    } else {
        bytes = std::string_view(reinterpret_cast<const char*>(slot), arraySlotWidth(element));
    }
    return arrayBuildRuns(shape, lowerBounds, element, {ArrayRun(bytes, isNull, count)});
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::slice(RuntimeString array, TypeWord element, int32_t* bounds, uint32_t count)
// Clamps the bounds per dimension, then copies the block with an odometer;
// the dimensions after the last pair of bounds are taken whole
{
    TemporaryRelease release{array};
    ArrayLayout layout(array);
    if (!layout.ndims || count > 2 * layout.ndims) return RuntimeString{0, 0};
    std::vector<uint32_t> first(layout.ndims);
    struct {
        std::vector<uint32_t> dims;
        std::vector<int32_t> lbounds;
    } parts;
    for (uint32_t d = 0; d < layout.ndims; ++d) {
        int64_t lower = layout.lbound(d), upper = lower + layout.dim(d) - 1;
        int64_t lo = lower, hi = upper;
        if (2 * d < count) {
            lo = bounds[2 * d];
            hi = bounds[2 * d + 1];
            if (hi < lower || hi < lo) return RuntimeString{0, 0};
            lo = std::max(lo, lower);
            hi = std::min(hi, upper);
            bounds[2 * d] = static_cast<int32_t>(lo);
            bounds[2 * d + 1] = static_cast<int32_t>(hi);
            if (hi < lo) return RuntimeString{0, 0};
        }
        first[d] = static_cast<uint32_t>(lo - lower);
        parts.dims.push_back(static_cast<uint32_t>(hi - lo + 1));
        parts.lbounds.push_back(1);
    }
    uint32_t width = arraySlotWidth(element);
    return arrayOfElements(&parts.dims, parts.lbounds, element, [&](auto&& visit) {
        std::vector<uint32_t> counters(layout.ndims, 0);
        while (true) {
            uint32_t index = 0;
            for (uint32_t d = 0; d < layout.ndims; ++d) index = index * layout.dim(d) + first[d] + counters[d];
            visit(layout.bytes(index, element), layout.isNull(index, width));
            uint32_t d = layout.ndims;
            while (d > 0 && ++counters[d - 1] == parts.dims[d - 1]) counters[--d] = 0;
            if (d == 0) break;
        }
    });
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::trim(RuntimeString array, TypeWord element, int32_t n)
// A slice of the first dimension from its lower bound, the others whole
{
    ArrayLayout layout(array);
    uint32_t size = layout.ndims ? layout.dim(0) : 0;
    if (n < 0 || static_cast<uint32_t>(n) > size) {
        RuntimeString::releaseTemporary(array);
        throw RuntimeException(sqlstate::TrimError, formatText(sourceMessage(arrayRuntimeSource, "number of elements to trim must be between 0 and {0}"), size));
    }
    if (!layout.ndims || static_cast<uint32_t>(n) == size) {
        RuntimeString::releaseTemporary(array);
        return RuntimeString{0, 0};
    }
    std::vector<int32_t> bounds;
    for (uint32_t d = 0; d < layout.ndims; ++d) {
        int64_t lower = layout.lbound(d), kept = layout.dim(d) - (d ? 0 : n);
        bounds.push_back(static_cast<int32_t>(lower));
        bounds.push_back(static_cast<int32_t>(lower + kept - 1));
    }
    return slice(array, element, bounds.data(), static_cast<uint32_t>(bounds.size()));
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::remove(RuntimeString array, bool searchIsNull, TypeWord element, uint8_t* search)
// The unmatched elements in order under the old lower bound
{
    TemporaryRelease release{array};
    std::string searched = arraySearchBytes(searchIsNull, element, search);
    ArrayLayout layout(array);
    if (!layout.ndims) return RuntimeString{0, 0};
    arrayRequireOneDimension(layout, sqlstate::InternalError);
    uint32_t width = arraySlotWidth(element);
    return arrayOfElements(nullptr, {layout.lbound(0)}, element, [&](auto&& visit) {
        for (uint32_t i = 0; i < layout.total; ++i)
            if (!arrayMatches(layout, element, i, searchIsNull, searched)) visit(layout.bytes(i, element), layout.isNull(i, width));
    });
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::replace(RuntimeString array, bool searchIsNull, bool replacementIsNull, TypeWord element, uint8_t* search, uint8_t* replacement)
// Same shape; matched elements take the replacement's bytes and null flag
{
    TemporaryRelease release{array};
    std::string searched = arraySearchBytes(searchIsNull, element, search);
    std::string replacing = arraySearchBytes(replacementIsNull, element, replacement);
    if (replacementIsNull && physicalClassOf(element) != PhysicalClass::String) replacing.assign(arraySlotWidth(element), '\0');
    ArrayLayout layout(array);
    if (!layout.ndims) return RuntimeString{0, 0};
    std::vector<uint32_t> dims;
    std::vector<int32_t> lbounds;
    arrayShapeOf(layout, dims, lbounds);
    uint32_t width = arraySlotWidth(element);
    return arrayOfElements(&dims, lbounds, element, [&](auto&& visit) {
        for (uint32_t i = 0; i < layout.total; ++i) {
            bool matches = arrayMatches(layout, element, i, searchIsNull, searched);
            visit(matches ? std::string_view(replacing) : layout.bytes(i, element), matches ? replacementIsNull : layout.isNull(i, width));
        }
    });
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::arrayToString(RuntimeString array, RuntimeString delimiter, RuntimeString nullText, TypeWord element)
// Texts by their bytes, other elements by their text form (bit strings,
// jsonb and bytea hold binary bytes, char(n) is shown padded); the null
// marker as null text leaves NULL elements out
{
    TemporaryRelease release{array, delimiter, nullText};
    ArrayLayout layout(array);
    uint8_t id = typeword::id(element);
    bool strings = id == static_cast<uint8_t>(SqlTypeId::Text) || id == static_cast<uint8_t>(SqlTypeId::JSON);
    uint32_t width = arraySlotWidth(element);
    // Held in the pool, so that the statement's memory limit covers the text as it grows
    PoolList<char> out(*currentValueContext()->memoryPool);
    bool skipNulls = nullText.isNullMarker(), first = true;
    // The delimiters and the null texts alone may pass the longest value:
    // refused before the text is built
    uint64_t pieces = 0, nulls = 0;
    for (uint32_t i = 0; i < layout.total; ++i) {
        bool isNull = layout.isNull(i, width);
        nulls += isNull;
        pieces += !(isNull && skipNulls);
    }
    uint64_t least = (pieces ? pieces - 1 : 0) * delimiter.length() + (skipNulls ? 0 : nulls * nullText.length());
    RuntimeString::checkLength(least);
    for (uint32_t i = 0; i < layout.total; ++i) {
        bool isNull = layout.isNull(i, width);
        if (isNull && skipNulls) continue;
        if (!first) out.append(delimiter.view());
        first = false;
        if (isNull) {
            out.append(nullText.view());
        } else if (strings) {
            out.append(layout.stringElement(i));
        } else {
            out.append(arrayValueOf(layout, element, i).toText());
        }
        // A long delimiter repeated per element must not grow the text without bound
        RuntimeString::checkLength(out.size());
    }
    return arrayMakeString(std::string_view(out.data(), out.size()));
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::stringToArray(RuntimeString text, RuntimeString delimiter, RuntimeString nullText)
// Non-overlapping delimiter matches from the left; k matches give k + 1 fields
{
    TemporaryRelease release{text, delimiter, nullText};
    std::string_view whole = text.view(), separator = delimiter.view();
    if (separator.empty()) return arrayOfFields([whole](auto&& visit) { visit(whole); }, {});
    return arrayOfFields(
        [whole, separator](auto&& visit) {
            std::string_view rest = whole;
            for (size_t at; (at = TextRuntime::findBytes(rest, separator)) != std::string_view::npos; rest.remove_prefix(at + separator.size())) visit(rest.substr(0, at));
            visit(rest);
        },
        nullText.view());
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::charsToArray(RuntimeString text, RuntimeString nullText)
// UTF-8 characters stay whole
{
    TemporaryRelease release{text, nullText};
    std::string_view view = text.view();
    return arrayOfFields(
        [view](auto&& visit) {
            const char* end = view.data() + view.size();
            for (const char* at = view.data(); at < end;) {
                uint32_t codePoint;
                const char* next = TextRuntime::utf8Decode(at, end, codePoint);
                if (next <= at) next = at + 1;
                visit(std::string_view(at, static_cast<size_t>(next - at)));
                at = next;
            }
        },
        nullText.view());
}
//---------------------------------------------------------------------------
uint64_t ArrayRuntime::hash(RuntimeString array, uint64_t seed, const TypeWord* elementType)
// The string hash of the array rebuilt in its one form
{
    if (array.isNullMarker()) return TextRuntime::hash(array, seed);
    TypeWord element = *elementType;
    ArrayParts parts;
    {
        TemporaryRelease release{array};
        parts = arrayPartsOf(array, element);
    }
    for (int32_t& bound : parts.lbounds) bound = 1;
    // Every empty array hashes as the one without dimensions
    if (parts.elements.empty()) {
        parts.dims.clear();
        parts.lbounds.clear();
    }
    PhysicalClass physical = physicalClassOf(element);
    for (size_t i = 0; i < parts.elements.size(); ++i) {
        if (physical == PhysicalClass::String) continue;
        char* slot = parts.elements.mutableData(i);
        if (parts.nulls[i]) {
            std::memset(slot, 0, parts.elements[i].size());
        } else if (physical == PhysicalClass::Double) {
            double value;
            std::memcpy(&value, slot, sizeof(value));
            uint64_t word = std::isnan(value) ? ~uint64_t(0) : (value == 0 ? 0 : std::bit_cast<uint64_t>(value));
            std::memcpy(slot, &word, sizeof(word));
        }
    }
    std::string bytes = arrayLayoutBytes(parts, element);
    return TextRuntime::hash(RuntimeString::create(bytes.data(), static_cast<uint32_t>(bytes.size()), RuntimeString::Borrowed), seed);
}
//---------------------------------------------------------------------------
int32_t ArrayRuntime::compare(RuntimeString a, RuntimeString b, TypeWord element)
// Dimensions, elements in storage order, then the sizes; bounds never count
{
    TemporaryRelease release{a, b};
    ArrayLayout left(a), right(b);
    // An array without elements is the empty array whatever dimensions it records
    uint32_t leftDims = left.total ? left.ndims : 0, rightDims = right.total ? right.ndims : 0;
    if (leftDims != rightDims) return leftDims < rightDims ? -1 : 1;
    // Bit strings pack their first bit into the lowest bit of a byte: their
    // bytes do not order as their bits, so they compare as values
    bool bits = isTypeId(typeword::elementOf(element), SqlTypeId::Bit) || isTypeId(typeword::elementOf(element), SqlTypeId::BitVar);
    bool strings = physicalClassOf(element) == PhysicalClass::String && !bits;
    uint32_t width = arraySlotWidth(element);
    for (uint32_t i = 0, n = std::min(left.total, right.total); i < n; ++i) {
        bool leftNull = left.isNull(i, width), rightNull = right.isNull(i, width);
        if (leftNull || rightNull) {
            if (leftNull && rightNull) continue;
            return leftNull ? 1 : -1;
        }
        std::string_view x = left.bytes(i, element), y = right.bytes(i, element);
        if (strings) {
            size_t common = std::min(x.size(), y.size());
            int order = common ? std::memcmp(x.data(), y.data(), common) : 0;
            if (order) return order;
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
        } else if (x != y) {
            // Different bytes may still be equal values (0 and -0)
            int32_t order = Value::compare(arrayValueOf(left, element, i), arrayValueOf(right, element, i), nullptr, false);
            if (order) return order;
        }
    }
    for (uint32_t d = 0; d < leftDims; ++d)
        if (left.dim(d) != right.dim(d)) return left.dim(d) < right.dim(d) ? -1 : 1;
    return 0;
}
//---------------------------------------------------------------------------
bool ArrayRuntime::contains(RuntimeString a, RuntimeString b, TypeWord element)
// Each element of b searched in a from the start; NULLs never match
{
    TemporaryRelease release{a, b};
    ArrayLayout haystack(a), needles(b);
    uint32_t width = arraySlotWidth(element);
    for (uint32_t j = 0; j < needles.total; ++j) {
        if (needles.isNull(j, width)) return false;
        // Every element of b may search the whole of a: a cancel must reach the loop
        RuntimeFunctions::checkForCancellation();
        bool found = false;
        for (uint32_t i = 0; i < haystack.total && !found; ++i) found = arrayMatches(haystack, element, i, false, needles.bytes(j, element));
        if (!found) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
bool ArrayRuntime::overlaps(RuntimeString a, RuntimeString b, TypeWord element)
// All pairs of non-NULL elements
{
    TemporaryRelease release{a, b};
    ArrayLayout left(a), right(b);
    uint32_t width = arraySlotWidth(element);
    for (uint32_t i = 0; i < left.total; ++i) {
        if (left.isNull(i, width)) continue;
        // The pairs grow with the product of the sizes: a cancel must reach the loop
        RuntimeFunctions::checkForCancellation();
        for (uint32_t j = 0; j < right.total; ++j)
            if (arrayMatches(right, element, j, false, left.bytes(i, element))) return true;
    }
    return false;
}
//---------------------------------------------------------------------------
bool ArrayRuntime::position(RuntimeString array, bool searchIsNull, TypeWord element, uint8_t* search, int32_t start, int32_t* out)
// From the start subscript, or the first element when it lies below
{
    TemporaryRelease release{array};
    std::string searched = arraySearchBytes(searchIsNull, element, search);
    ArrayLayout layout(array);
    if (!layout.ndims) return true;
    arrayRequireOneDimension(layout, sqlstate::FeatureNotSupported);
    int64_t lower = layout.lbound(0);
    for (int64_t i = std::max<int64_t>(0, int64_t(start) - lower); i < layout.total; ++i) {
        if (!arrayMatches(layout, element, static_cast<uint32_t>(i), searchIsNull, searched)) continue;
        *out = static_cast<int32_t>(i + lower);
        return false;
    }
    return true;
}
//---------------------------------------------------------------------------
RuntimeString ArrayRuntime::positions(RuntimeString array, bool searchIsNull, TypeWord element, uint8_t* search)
// The subscripts of all matches as int32 slots under lower bound 1
{
    TemporaryRelease release{array};
    std::string searched = arraySearchBytes(searchIsNull, element, search);
    ArrayLayout layout(array);
    if (layout.ndims) arrayRequireOneDimension(layout, sqlstate::FeatureNotSupported);
    return arrayOfElements(nullptr, {1}, typeword::make(SqlTypeId::Integer), [&](auto&& visit) {
        for (uint32_t i = 0; i < layout.total; ++i) {
            if (!arrayMatches(layout, element, i, searchIsNull, searched)) continue;
            int32_t subscript = static_cast<int32_t>(int64_t(i) + layout.lbound(0));
            visit(std::string_view(reinterpret_cast<const char*>(&subscript), 4), false);
        }
    });
}
//---------------------------------------------------------------------------
void ArrayRuntime::appendTextArrayValue(const std::vector<std::string_view>& strings, std::string& buffer)
// The length, then the value written in place
{
    uint64_t bytes = 0;
    for (std::string_view s : strings) bytes += s.size();
    uint64_t length = textArrayValueLength(strings.size(), bytes);
    arrayAppend32(buffer, static_cast<uint32_t>(length));
    uint64_t start = buffer.size();
    buffer.resize(start + length);
    writeTextArrayValue(buffer.data() + start, static_cast<uint32_t>(strings.size()), [&](uint32_t index) { return strings[index]; });
}
//---------------------------------------------------------------------------
uint64_t ArrayRuntime::textArrayValueLength(uint64_t count, uint64_t bytes)
// Header of three u32, one end offset each, the null bitmap, the bytes
{
    if (!count) return 0;
    return 12 + 4 * count + (count + 7) / 8 + bytes;
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &ArrayRuntime::input, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &ArrayRuntime::output, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::accessArray = RuntimeFunctionDescriptor::describe("accessArray", &ArrayRuntime::accessArray, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::accessArrayStringByPosition = RuntimeFunctionDescriptor::describe("accessArrayStringByPosition", &ArrayRuntime::accessArrayStringByPosition, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::appendArray = RuntimeFunctionDescriptor::describe("appendArray", &ArrayRuntime::appendArray, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::appendElement = RuntimeFunctionDescriptor::describe("appendElement", &ArrayRuntime::appendElement, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::arrayToString = RuntimeFunctionDescriptor::describe("arrayToString", &ArrayRuntime::arrayToString, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::cardinality = RuntimeFunctionDescriptor::describe("cardinality", &ArrayRuntime::cardinality, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::compare = RuntimeFunctionDescriptor::describe("compare", &ArrayRuntime::compare, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::hash = RuntimeFunctionDescriptor::describe("hash", &ArrayRuntime::hash, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::concatSwitch = RuntimeFunctionDescriptor::describe("concatSwitch", &ArrayRuntime::concatSwitch, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::contains = RuntimeFunctionDescriptor::describe("contains", &ArrayRuntime::contains, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::dims = RuntimeFunctionDescriptor::describe("dims", &ArrayRuntime::dims, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::fill = RuntimeFunctionDescriptor::describe("fill", &ArrayRuntime::fill, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::length = RuntimeFunctionDescriptor::describe("length", &ArrayRuntime::length, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::lowerbound = RuntimeFunctionDescriptor::describe("lowerbound", &ArrayRuntime::lowerbound, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::ndims = RuntimeFunctionDescriptor::describe("ndims", &ArrayRuntime::ndims, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::overlaps = RuntimeFunctionDescriptor::describe("overlaps", &ArrayRuntime::overlaps, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::position = RuntimeFunctionDescriptor::describe("position", &ArrayRuntime::position, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::positions = RuntimeFunctionDescriptor::describe("positions", &ArrayRuntime::positions, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::prependArray = RuntimeFunctionDescriptor::describe("prependArray", &ArrayRuntime::prependArray, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::prependElement = RuntimeFunctionDescriptor::describe("prependElement", &ArrayRuntime::prependElement, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::remove = RuntimeFunctionDescriptor::describe("remove", &ArrayRuntime::remove, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::replace = RuntimeFunctionDescriptor::describe("replace", &ArrayRuntime::replace, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::slice = RuntimeFunctionDescriptor::describe("slice", &ArrayRuntime::slice, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::stringToArray = RuntimeFunctionDescriptor::describe("stringToArray", &ArrayRuntime::stringToArray, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::trim = RuntimeFunctionDescriptor::describe("trim", &ArrayRuntime::trim, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::charsToArray = RuntimeFunctionDescriptor::describe("charsToArray", &ArrayRuntime::charsToArray, 0);
const RuntimeFunctionDescriptor ArrayRuntime::Descriptors::upperbound = RuntimeFunctionDescriptor::describe("upperbound", &ArrayRuntime::upperbound, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
