#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/Char1Runtime.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/JSONBFormat.hpp"
#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/types/NumericRuntime.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The status values of the conversions
enum JSONBStatus : uint8_t { jsonbStatusRaise = 0, jsonbStatusReport = 1, jsonbStatusFound = 2, jsonbStatusNull = 3, jsonbStatusFailed = 4 };
/// 2^63 as a double
constexpr double jsonbTwoTo63 = 9223372036854775808.0;
/// The largest double below 2^63
constexpr double jsonbLargestBelowTwoTo63 = 9223372036854774784.0;
//---------------------------------------------------------------------------
/// The first byte of a value
uint8_t jsonbHeader(const RuntimeString& value) { return static_cast<uint8_t>(*value.data()); }
//---------------------------------------------------------------------------
/// The common start of the conversions: true when the result is 0 because
/// there is no value or the value is JSON null (the value is then released)
bool jsonbNoValue(RuntimeString& value, uint8_t* status)
// A found value turns the entry status 1 into 2
{
    if (!value.length()) {
        if (*status != jsonbStatusRaise) *status = jsonbStatusFailed;
        return true;
    }
    if (*status == jsonbStatusReport) *status = jsonbStatusFound;
    if (jsonbHeader(value) != JSONBFormat::Null) return false;
    *status = jsonbStatusNull;
    RuntimeString::releaseTemporary(value);
    return true;
}
//---------------------------------------------------------------------------
/// Converts the value's text with an input function of the target type;
/// a failure raises, or with a non-zero status sets it to 4 and gives 0
template <typename T, typename Input>
T jsonbThroughText(RuntimeString value, uint8_t* status, TypeWord type, Input input)
// extractText releases the value, the input function the text
{
    bool reporting = *status != jsonbStatusRaise;
    bool error = false;
    T result = input(JSONBRuntime::extractText(value), type, reporting ? &error : nullptr);
    if (!error) return result;
    *status = jsonbStatusFailed;
    return 0;
}
//---------------------------------------------------------------------------
/// The signed magnitude and scale of a numeric string (kinds 6 and 7)
int64_t jsonbNumericString(const uint8_t* position, unsigned& scale)
// At most 8 magnitude bytes are read
{
    uint8_t descriptor = position[1];
    unsigned bytes = (descriptor >> 4) + 1;
    scale = descriptor & 0x0F;
    int64_t magnitude = static_cast<int64_t>(JSONBFormat::readNumber(position + 2, bytes > 8 ? 8 : bytes));
    return (*position == JSONBFormat::NegativeNumericString) ? -magnitude : magnitude;
}
//---------------------------------------------------------------------------
/// 10^exponent for exponents 0 to 18
int64_t jsonbPowerOfTen(unsigned exponent)
// Repeated multiplication
{
    int64_t result = 1;
    while (exponent--) result *= 10;
    return result;
}
//---------------------------------------------------------------------------
/// The integer of a value of type 2 or 3; 22003 beyond 64 bits
int64_t jsonbInteger(const uint8_t* position)
// Type 3 holds -1 - v
{
    uint64_t stored = JSONBFormat::readSized(position);
    if (stored > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) RuntimeFunctions::throwOverflow();
    return (JSONBFormat::typeOf(*position) == JSONBFormat::NegativeInteger) ? -1 - static_cast<int64_t>(stored) : static_cast<int64_t>(stored);
}
//---------------------------------------------------------------------------
/// Is the header a float (kinds 3, 4, 5)?
bool jsonbIsFloat(uint8_t header) { return header == JSONBFormat::Half || header == JSONBFormat::Float || header == JSONBFormat::Double; }
/// Is the header a numeric string (kinds 6, 7)?
bool jsonbIsNumericString(uint8_t header) { return header == JSONBFormat::NumericString || header == JSONBFormat::NegativeNumericString; }
/// Is the header an integer (types 2, 3)?
bool jsonbIsInteger(uint8_t header) { return JSONBFormat::typeOf(header) == JSONBFormat::PositiveInteger || JSONBFormat::typeOf(header) == JSONBFormat::NegativeInteger; }
//---------------------------------------------------------------------------
/// The type code of a value in path records
uint16_t jsonbPathTypeCode(const uint8_t* position)
// Containers and strings by type, scalars by kind
{
    uint8_t header = *position;
    switch (JSONBFormat::typeOf(header)) {
        case JSONBFormat::Scalar:
            if (jsonbIsFloat(header)) return 5;
            if (jsonbIsNumericString(header)) return static_cast<uint16_t>(6 + 256 * (position[1] & 0x0F));
            return header;
        case JSONBFormat::String: return 32;
        case JSONBFormat::PositiveInteger:
        case JSONBFormat::NegativeInteger: return 64;
        default: return header & 0xE0;
    }
}
//---------------------------------------------------------------------------
/// The SQL types of the extraction kinds 0 to 6
constexpr SqlTypeId jsonbExtractionTypes[] = {SqlTypeId::Bool, SqlTypeId::Double, SqlTypeId::Text, SqlTypeId::BigInt, SqlTypeId::JSONB, SqlTypeId::Timestamp, SqlTypeId::Char1};
/// The first kind of Numeric(18, s), which is this kind plus s
constexpr int32_t jsonbNumericKind = 7;
/// The largest scale with an extraction kind
constexpr uint32_t jsonbMaxNumericScale = 18;
//---------------------------------------------------------------------------
/// An open container while paths are collected
struct JSONBPathFrame {
    /// The element table
    JSONBFormat::Container container;
    /// Is it an object?
    bool object;
    /// The next element
    uint64_t next;
    /// The length of the segments that lead to the container
    size_t segments;
};
//---------------------------------------------------------------------------
/// Raises the error of a value whose bytes are not a jsonb document
[[noreturn]] void jsonbInvalidDocument() { throw RuntimeException(sqlstate::InvalidBinaryRepresentation, "invalid jsonb document"); }
//---------------------------------------------------------------------------
/// The element table of the container at position, whose value may take at
/// most available bytes; raises 22P03 when the table or an element leaves them
JSONBFormat::Container jsonbCheckedContainer(const uint8_t* position, uint64_t available)
// The count is checked before it is multiplied; the element ends must not decrease
{
    unsigned info = JSONBFormat::infoOf(*position);
    if (info > JSONBFormat::inlineNumberLimit + 8) jsonbInvalidDocument();
    uint64_t head = 1 + JSONBFormat::sizedExtra(info);
    if (head > available) jsonbInvalidDocument();
    if (info > JSONBFormat::inlineNumberLimit) {
        uint64_t count = JSONBFormat::readNumber(position + 1, info - JSONBFormat::inlineNumberLimit);
        if (count > (available - head) / (info - JSONBFormat::inlineNumberLimit)) jsonbInvalidDocument();
    } else if (info && 1 + uint64_t(info >> 1) * (1u << (info & 1)) > available) {
        jsonbInvalidDocument();
    }
    JSONBFormat::Container container(position);
    uint64_t room = available - (container.payload - position);
    uint64_t previous = 0;
    for (uint64_t index = 0; index < container.count; ++index) {
        uint64_t end = container.end(index);
        if (end < previous || end > room) jsonbInvalidDocument();
        previous = end;
    }
    return container;
}
//---------------------------------------------------------------------------
/// The encoded size of the value at position, which may take at most
/// available bytes (at least one); raises 22P03 when it does not fit
uint64_t jsonbCheckedValueSize(const uint8_t* position, uint64_t available)
// Reads the header's extra bytes only once they are known to be there
{
    if (!available) jsonbInvalidDocument();
    uint8_t header = *position;
    unsigned info = JSONBFormat::infoOf(header);
    uint64_t size;
    switch (JSONBFormat::typeOf(header)) {
        case JSONBFormat::Scalar:
            if ((header == JSONBFormat::NumericString || header == JSONBFormat::NegativeNumericString) && available < 2) jsonbInvalidDocument();
            size = JSONBFormat::valueSize(position);
            break;
        case JSONBFormat::String:
            if (info > JSONBFormat::inlineNumberLimit + 8 || 1 + JSONBFormat::sizedExtra(info) > available) jsonbInvalidDocument();
            size = 1 + JSONBFormat::sizedExtra(info);
            if (JSONBFormat::readSized(position) > available - size) jsonbInvalidDocument();
            size += JSONBFormat::readSized(position);
            break;
        case JSONBFormat::PositiveInteger:
        case JSONBFormat::NegativeInteger:
            if (info > JSONBFormat::inlineNumberLimit + 8) jsonbInvalidDocument();
            size = 1 + JSONBFormat::sizedExtra(info);
            break;
        case JSONBFormat::Object:
        case JSONBFormat::Array:
            size = info ? jsonbCheckedContainer(position, available).limit() - position : 1;
            break;
        default: size = 1;
    }
    if (size > available) jsonbInvalidDocument();
    return size;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t JSONBRuntime::extractChar1(RuntimeString value, uint8_t* status)
// A one-byte string directly, everything else as char(1) text
{
    if (jsonbNoValue(value, status)) return 0;
    if (jsonbHeader(value) == JSONBFormat::Char) return static_cast<uint8_t>(value.data()[1]);
    return jsonbThroughText<uint32_t>(value, status, typeword::make(SqlTypeId::Char1), &Char1Runtime::input);
}
//---------------------------------------------------------------------------
double JSONBRuntime::extractDouble(RuntimeString value, uint8_t* status)
// Numbers directly, everything else as double text
{
    if (jsonbNoValue(value, status)) return 0;
    auto position = reinterpret_cast<const uint8_t*>(value.data());
    uint8_t header = *position;
    if (jsonbIsFloat(header)) return JSONBFormat::floatValue(position);
    if (jsonbIsNumericString(header)) {
        // A quotient of two exact doubles is the double nearest to the decimal, as its text reads
        unsigned scale;
        int64_t magnitude = jsonbNumericString(position, scale);
        if (magnitude > (int64_t(1) << 53) || magnitude < -(int64_t(1) << 53)) return jsonbThroughText<double>(value, status, typeword::make(SqlTypeId::Double), &DoubleRuntime::input);
        double result = static_cast<double>(magnitude) / static_cast<double>(jsonbPowerOfTen(scale));
        RuntimeString::releaseTemporary(value);
        return result;
    }
    if (jsonbIsInteger(header)) {
        // Type 3 holds -1 - v, whose value may lie below -2^63
        double stored = static_cast<double>(JSONBFormat::readSized(position));
        return (JSONBFormat::typeOf(header) == JSONBFormat::NegativeInteger) ? -stored - 1 : stored;
    }
    return jsonbThroughText<double>(value, status, typeword::make(SqlTypeId::Double), &DoubleRuntime::input);
}
//---------------------------------------------------------------------------
int64_t JSONBRuntime::extractInt(RuntimeString value, uint8_t* status)
// Integers exactly, whole floats and decimals of scale 0 by their value;
// everything else as bigint text, which a fraction fails as its text does
{
    if (jsonbNoValue(value, status)) return 0;
    auto position = reinterpret_cast<const uint8_t*>(value.data());
    uint8_t header = *position;
    if (jsonbIsInteger(header)) return jsonbInteger(position);
    if (jsonbIsFloat(header)) {
        double number = JSONBFormat::floatValue(position);
        if (number == std::trunc(number) && number >= -jsonbTwoTo63 && number <= jsonbLargestBelowTwoTo63) return static_cast<int64_t>(number);
    } else if (jsonbIsNumericString(header) && !(position[1] & 0x0F)) {
        unsigned scale;
        int64_t magnitude = jsonbNumericString(position, scale);
        RuntimeString::releaseTemporary(value);
        return magnitude / jsonbPowerOfTen(scale);
    }
    return jsonbThroughText<int64_t>(value, status, typeword::make(SqlTypeId::BigInt), &BigIntRuntime::input);
}
//---------------------------------------------------------------------------
int64_t JSONBRuntime::extractNumeric(RuntimeString value, TypeWord target, uint8_t* status)
// Decimals and integers rescaled (a decimal that would lose digits is read
// as its text), floats from their shortest digits rounded to the scale as
// their text would be, everything else as decimal text; a number of more
// digits than the target's precision fails as its text would
{
    if (jsonbNoValue(value, status)) return 0;
    auto position = reinterpret_cast<const uint8_t*>(value.data());
    uint8_t header = *position;
    int64_t result;
    if (jsonbIsNumericString(header)) {
        unsigned scale;
        int64_t decimal = jsonbNumericString(position, scale);
        // Digits beyond the target's scale are refused as in the string's
        // text, unless they are zeros
        unsigned targetScale = typeword::modifier2(target);
        if (scale > targetScale && decimal % jsonbPowerOfTen(scale - targetScale)) return jsonbThroughText<int64_t>(value, status, target, &NumericRuntime::input);
        RuntimeString::releaseTemporary(value);
        result = NumericRuntime::rescale(decimal, typeword::make(SqlTypeId::Numeric, 18, scale), target);
    } else if (jsonbIsInteger(header)) {
        result = NumericRuntime::rescale(jsonbInteger(position), typeword::make(SqlTypeId::Numeric, 18, 0), target);
    } else if (jsonbIsFloat(header)) {
        __int128 decimal = 0;
        if (!DoubleRuntime::toDecimal(JSONBFormat::floatValue(position), typeword::modifier2(target), decimal) || decimal < std::numeric_limits<int64_t>::min() || decimal > std::numeric_limits<int64_t>::max()) RuntimeFunctions::throwOverflow();
        result = static_cast<int64_t>(decimal);
    } else {
        return jsonbThroughText<int64_t>(value, status, target, &NumericRuntime::input);
    }
    if (!NumericRuntime::exceedsPrecision(result, target)) return result;
    if (*status == jsonbStatusRaise) throw RuntimeException(sqlstate::NumericValueOutOfRange, "numeric field overflow");
    *status = jsonbStatusFailed;
    return 0;
}
//---------------------------------------------------------------------------
uint64_t JSONBRuntime::extractTimestamp(RuntimeString value, uint8_t* status)
// Non-negative numbers as the count itself, everything else as timestamp text
{
    if (jsonbNoValue(value, status)) return 0;
    auto position = reinterpret_cast<const uint8_t*>(value.data());
    uint8_t header = *position;
    if (header == JSONBFormat::NumericString) {
        unsigned scale;
        int64_t magnitude = jsonbNumericString(position, scale);
        RuntimeString::releaseTemporary(value);
        return static_cast<uint64_t>(magnitude / jsonbPowerOfTen(scale));
    }
    if (JSONBFormat::typeOf(header) == JSONBFormat::PositiveInteger) return JSONBFormat::readSized(position);
    return jsonbThroughText<uint64_t>(value, status, typeword::make(SqlTypeId::Timestamp), &TimestampRuntime::input);
}
//---------------------------------------------------------------------------
TypeWord JSONBRuntime::valueTypeWord(uint8_t header, uint8_t second)
// Containers stay jsonb, scalars map to their SQL type
{
    auto nullable = [](SqlTypeId id, uint32_t modifier1 = 0, uint16_t modifier2 = 0) { return typeword::make(id, modifier1, modifier2, true); };
    switch (JSONBFormat::typeOf(header)) {
        case JSONBFormat::Scalar: break;
        case JSONBFormat::String: return nullable(SqlTypeId::Text);
        case JSONBFormat::PositiveInteger:
        case JSONBFormat::NegativeInteger: return nullable(SqlTypeId::BigInt);
        case JSONBFormat::Object:
        case JSONBFormat::Array: return nullable(SqlTypeId::JSONB);
        default: return nullable(SqlTypeId::Unknown);
    }
    switch (header) {
        case JSONBFormat::Null:
        case JSONBFormat::True:
        case JSONBFormat::False: return nullable(SqlTypeId::Bool);
        case JSONBFormat::Half:
        case JSONBFormat::Float:
        case JSONBFormat::Double: return nullable(SqlTypeId::Double);
        case JSONBFormat::NumericString:
        case JSONBFormat::NegativeNumericString: return nullable(SqlTypeId::Numeric, 18, second & 0x0F);
        case JSONBFormat::Timestamp: return nullable(SqlTypeId::Timestamp);
        case JSONBFormat::Char: return nullable(SqlTypeId::Char1);
        default: return nullable(SqlTypeId::Unknown);
    }
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
int32_t jsonbExtractionKind(SqlTypeId type, uint32_t scale)
// Table position, numerics after the table
{
    if (type == SqlTypeId::Numeric) return (scale <= jsonbMaxNumericScale) ? jsonbNumericKind + static_cast<int32_t>(scale) : -1;
    for (int32_t kind = 0; kind < jsonbNumericKind; ++kind)
        if (jsonbExtractionTypes[kind] == type) return kind;
    return -1;
}
//---------------------------------------------------------------------------
TypeWord jsonbExtractionTypeWord(int32_t kind)
// The inverse of jsonbExtractionKind
{
    if (kind >= 0 && kind < jsonbNumericKind) return typeword::make(jsonbExtractionTypes[kind], 0, 0, true);
    if (kind >= jsonbNumericKind && kind <= jsonbNumericKind + static_cast<int32_t>(jsonbMaxNumericScale)) return typeword::make(SqlTypeId::Numeric, 18, static_cast<uint16_t>(kind - jsonbNumericKind), true);
    return typeword::make(SqlTypeId::Unknown, 0, 0, true);
}
//---------------------------------------------------------------------------
void JSONBRuntime::collectPaths(RuntimeString value, std::vector<JSONBPathRecord>& records)
// Depth first with an explicit stack; the segments of the open containers are kept in one string.
// Every bound is checked before it is used: the records are appended only once the whole value passed
{
    auto root = reinterpret_cast<const uint8_t*>(value.data());
    auto isContainer = [](uint8_t header) { return JSONBFormat::typeOf(header) == JSONBFormat::Object || JSONBFormat::typeOf(header) == JSONBFormat::Array; };
    if (!value.length() || !isContainer(*root)) return RuntimeString::releaseTemporary(value);
    std::vector<JSONBPathRecord> found;
    std::vector<JSONBPathFrame> open;
    try {
        open.push_back(JSONBPathFrame{jsonbCheckedContainer(root, value.length()), JSONBFormat::typeOf(*root) == JSONBFormat::Object, 0, 0});
        std::string segments;
        while (!open.empty()) {
            JSONBPathFrame& frame = open.back();
            if (frame.next == frame.container.count) {
                open.pop_back();
                continue;
            }
            uint64_t index = frame.next++;
            const uint8_t* element = frame.container.payload + frame.container.begin(index);
            uint64_t available = frame.container.end(index) - frame.container.begin(index);
            uint64_t size = jsonbCheckedValueSize(element, available);
            segments.resize(frame.segments);
            if (frame.object) {
                segments.append(reinterpret_cast<const char*>(element + size), available - size);
            } else {
                char digits[24];
                segments.append(digits, std::to_chars(digits, digits + sizeof(digits), index).ptr);
            }
            segments.push_back('\0');
            auto depth = static_cast<uint16_t>(open.size());
            JSONBPathRecord& record = found.emplace_back();
            record.typeCode = jsonbPathTypeCode(element);
            record.path.reserve(2 + segments.size());
            record.path.push_back(static_cast<char>(depth & 0xFF));
            record.path.push_back(static_cast<char>(depth >> 8));
            record.path += segments;
            if (isContainer(*element) && open.size() >= maxDepth) jsonbInvalidDocument();
            if (isContainer(*element) && JSONBFormat::infoOf(*element)) {
                open.push_back(JSONBPathFrame{jsonbCheckedContainer(element, size), JSONBFormat::typeOf(*element) == JSONBFormat::Object, 0, segments.size()});
            }
        }
    } catch (...) {
        RuntimeString::releaseTemporary(value);
        throw;
    }
    records.insert(records.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    RuntimeString::releaseTemporary(value);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
