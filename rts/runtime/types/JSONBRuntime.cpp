#include "rts/runtime/types/JSONBRuntime.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/JSONBFormat.hpp"
#include "rts/runtime/types/NumericRuntime.hpp"
#include "rts/runtime/types/StringTarget.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The bytes of a value
const uint8_t* jsonbBytes(const RuntimeString& value) { return reinterpret_cast<const uint8_t*>(value.data()); }
//---------------------------------------------------------------------------
/// A part of value as a result: a view with value's class, a new temporary
/// when value is temporary (then released), an inline copy when short
RuntimeString jsonbPart(RuntimeString& value, const uint8_t* begin, uint64_t length)
// create copies short parts inline whatever the class
{
    auto bytes = reinterpret_cast<const char*>(begin);
    uint32_t size = static_cast<uint32_t>(length);
    if (value.isTemporary()) {
        RuntimeString result = RuntimeString::createCopy(bytes, size, RuntimeString::Temporary);
        RuntimeString::releaseTemporary(value);
        return result;
    }
    return RuntimeString::create(bytes, size, value.isInline() ? RuntimeString::Persistent : value.storageClass());
}
//---------------------------------------------------------------------------
/// The null marker, after releasing value
RuntimeString jsonbMiss(RuntimeString& value)
// Lookups that find nothing
{
    RuntimeString::releaseTemporary(value);
    return RuntimeString::nullMarker;
}
//---------------------------------------------------------------------------
/// Where the JSON text goes: a target, or nothing while the length is measured
struct JSONBTextSink {
    /// The target; null while measuring
    OutputTarget* target = nullptr;
    /// The bytes written so far
    uint64_t total = 0;

    /// Writes bytes
    void put(const char* bytes, size_t length) {
        total += length;
        if (target) target->write(bytes, length);
    }
    /// Writes a text
    void put(std::string_view text) { put(text.data(), text.size()); }
};
//---------------------------------------------------------------------------
/// Writes a JSON string: quotes and backslashes escaped, control bytes as
/// \b \t \n \f \r or \u00xx, all other bytes unchanged
void writeJSONString(JSONBTextSink& sink, const uint8_t* bytes, uint64_t length)
// Runs of plain bytes go out in one piece
{
    static constexpr char hex[] = "0123456789abcdef";
    sink.put("\"");
    uint64_t start = 0;
    for (uint64_t index = 0; index < length; ++index) {
        uint8_t c = bytes[index];
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        sink.put(reinterpret_cast<const char*>(bytes + start), index - start);
        start = index + 1;
        switch (c) {
            case '"': sink.put("\\\""); break;
            case '\\': sink.put("\\\\"); break;
            case '\b': sink.put("\\b"); break;
            case '\t': sink.put("\\t"); break;
            case '\n': sink.put("\\n"); break;
            case '\f': sink.put("\\f"); break;
            case '\r': sink.put("\\r"); break;
            default: {
                char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                sink.put(escape, 6);
            }
        }
    }
    sink.put(reinterpret_cast<const char*>(bytes + start), length - start);
    sink.put("\"");
}
//---------------------------------------------------------------------------
/// Writes the decimal text of a numeric string (kinds 6 and 7), unquoted
void writeNumericText(JSONBTextSink& sink, const uint8_t* position)
// Through the decimal type's own output at the stored scale
{
    uint8_t descriptor = position[1];
    unsigned bytes = (descriptor >> 4) + 1;
    int64_t magnitude = static_cast<int64_t>(JSONBFormat::readNumber(position + 2, bytes > 8 ? 8 : bytes));
    FixedBufferTarget target{};
    NumericRuntime::output(&target, typeword::make(SqlTypeId::Numeric, 18, descriptor & 0x0F), (*position == JSONBFormat::NegativeNumericString) ? -magnitude : magnitude);
    sink.put(target.buffer, target.length);
}
//---------------------------------------------------------------------------
/// Writes a finite double in positional notation, as few digits as read
/// back the same. Below 2^64 that is the fixed form (whole numbers
/// exactly: integers the encoding holds as doubles print as written);
/// beyond, where the fixed form would spell out the binary value's digits,
/// zeros fill the places behind the shortest digits (1e300 is a 1 and 300
/// zeros)
void writePositional(JSONBTextSink& sink, double number)
{
    if (std::fabs(number) < 18446744073709551616.0) {
        char fixed[400];
        auto end = std::to_chars(fixed, fixed + sizeof(fixed), number, std::chars_format::fixed).ptr;
        return sink.put(fixed, end - fixed);
    }
    char scientific[32];
    auto end = std::to_chars(scientific, scientific + sizeof(scientific), std::fabs(number), std::chars_format::scientific).ptr;
    const char* mark = std::find(static_cast<const char*>(scientific), static_cast<const char*>(end), 'e');
    int exponent = 0;
    std::from_chars(mark + 1 + (mark[1] == '+'), end, exponent);
    std::string digits;
    for (const char* position = scientific; position < mark; ++position)
        if (*position != '.') digits += *position;
    // The exponent is 19 or more: the digits (at most 17) are all whole places
    std::string text = std::signbit(number) ? "-" : "";
    text += digits;
    text.append(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
    sink.put(text.data(), text.size());
}
//---------------------------------------------------------------------------
/// Writes a scalar value
void writeJSONBScalar(JSONBTextSink& sink, const uint8_t* position)
// Integers exactly, floats in the shortest positional form that reads back the same
{
    char buffer[32];
    uint8_t header = *position;
    switch (JSONBFormat::typeOf(header)) {
        case JSONBFormat::String: {
            unsigned info = JSONBFormat::infoOf(header);
            writeJSONString(sink, position + 1 + JSONBFormat::sizedExtra(info), JSONBFormat::readSized(position));
            return;
        }
        case JSONBFormat::PositiveInteger: {
            auto end = std::to_chars(buffer, buffer + sizeof(buffer), JSONBFormat::readSized(position)).ptr;
            sink.put(buffer, end - buffer);
            return;
        }
        case JSONBFormat::NegativeInteger: {
            // -1 - u, whose magnitude u + 1 may need 65 bits
            uint64_t u = JSONBFormat::readSized(position);
            if (u == std::numeric_limits<uint64_t>::max()) return sink.put("-18446744073709551616");
            buffer[0] = '-';
            auto end = std::to_chars(buffer + 1, buffer + sizeof(buffer), u + 1).ptr;
            sink.put(buffer, end - buffer);
            return;
        }
        case JSONBFormat::Scalar: break;
        default: return;
    }
    switch (header) {
        case JSONBFormat::Null: return sink.put("null");
        case JSONBFormat::True: return sink.put("true");
        case JSONBFormat::False: return sink.put("false");
        case JSONBFormat::Half:
        case JSONBFormat::Float:
        case JSONBFormat::Double: {
            // Positional notation, as few digits as read back to the same
            // double; ".0" keeps a whole number that input would take as an
            // integer a float, so that printed text reads back to the same bytes
            double number = JSONBFormat::floatValue(position);
            writePositional(sink, number);
            if (number == std::trunc(number) && std::fabs(number) < 9223372036854775808.0) sink.put(".0");
            return;
        }
        case JSONBFormat::NumericString:
        case JSONBFormat::NegativeNumericString:
            sink.put("\"");
            writeNumericText(sink, position);
            sink.put("\"");
            return;
        case JSONBFormat::Timestamp: {
            auto end = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<int64_t>(JSONBFormat::readNumber(position + 1, 8))).ptr;
            sink.put(buffer, end - buffer);
            return;
        }
        case JSONBFormat::Char: return writeJSONString(sink, position + 1, 1);
        default: return;
    }
}
//---------------------------------------------------------------------------
/// An open container while its JSON text is written
struct JSONBTextFrame {
    /// The element table
    JSONBFormat::Container container;
    /// Is it an object?
    bool object;
    /// The next element
    uint64_t next = 0;
};
//---------------------------------------------------------------------------
/// Writes the JSON text of the value at position
void writeJSONBText(JSONBTextSink& sink, const uint8_t* position)
// Depth first with an explicit stack of open containers
{
    std::vector<JSONBTextFrame> open;
    auto begin = [&](const uint8_t* value) {
        unsigned type = JSONBFormat::typeOf(*value);
        if (type != JSONBFormat::Object && type != JSONBFormat::Array) return writeJSONBScalar(sink, value);
        bool object = type == JSONBFormat::Object;
        JSONBFormat::Container container(value);
        if (!container.count) return sink.put(object ? "{}" : "[]");
        sink.put(object ? "{" : "[");
        open.push_back(JSONBTextFrame{container, object});
    };
    begin(position);
    while (!open.empty()) {
        JSONBTextFrame& frame = open.back();
        if (frame.next == frame.container.count) {
            sink.put(frame.object ? "}" : "]");
            open.pop_back();
            continue;
        }
        uint64_t index = frame.next++;
        if (index) sink.put(", ");
        const uint8_t* element = frame.container.payload + frame.container.begin(index);
        if (frame.object) {
            const uint8_t* key = element + JSONBFormat::valueSize(element);
            writeJSONString(sink, key, frame.container.payload + frame.container.end(index) - key);
            sink.put(": ");
        }
        begin(element);
    }
}
//---------------------------------------------------------------------------
/// The index of key among the n members of an object, probing hint first; n when absent
uint64_t findJSONBMember(const JSONBFormat::Container& container, std::string_view key, uint64_t hint)
// Binary search in the order of shorter keys first, then bytes
{
    uint64_t low = 0, high = container.count;
    uint64_t probe = (hint < container.count) ? hint : container.count / 2;
    while (low < high) {
        const uint8_t* element = container.payload + container.begin(probe);
        const uint8_t* memberKey = element + JSONBFormat::valueSize(element);
        std::string_view candidate(reinterpret_cast<const char*>(memberKey), container.payload + container.end(probe) - memberKey);
        int order = (key.size() != candidate.size()) ? (key.size() < candidate.size() ? -1 : 1) : key.compare(candidate);
        if (!order) return probe;
        if (order < 0)
            high = probe;
        else
            low = probe + 1;
        probe = low + (high - low) / 2;
    }
    return container.count;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void JSONBRuntime::output(OutputTarget* target, TypeWord /*type*/, RuntimeString value)
// Measures, prepares once, writes; releases the value also when the target raises
{
    try {
        if (!value.length()) {
            target->prepare(0);
            target->write("", 0);
        } else {
            JSONBTextSink measure;
            writeJSONBText(measure, jsonbBytes(value));
            target->prepare(measure.total);
            JSONBTextSink sink{target};
            writeJSONBText(sink, jsonbBytes(value));
        }
    } catch (...) {
        RuntimeString::releaseTemporary(value);
        throw;
    }
    RuntimeString::releaseTemporary(value);
}
//---------------------------------------------------------------------------
RuntimeString JSONBRuntime::lookupInArray(RuntimeString value, int32_t index)
// The offset table gives the element's bounds
{
    if (index < 0 || !value.length() || JSONBFormat::typeOf(*jsonbBytes(value)) != JSONBFormat::Array) return jsonbMiss(value);
    JSONBFormat::Container container(jsonbBytes(value));
    if (static_cast<uint64_t>(index) >= container.count) return jsonbMiss(value);
    const uint8_t* begin = container.payload + container.begin(index);
    return jsonbPart(value, begin, container.end(index) - container.begin(index));
}
//---------------------------------------------------------------------------
RuntimeString JSONBRuntime::lookupInObject(RuntimeString value, RuntimeString key, uint32_t* hint)
// Binary search from the hint; the key is released as well
{
    RuntimeString result = RuntimeString::nullMarker;
    if (value.length() && JSONBFormat::typeOf(*jsonbBytes(value)) == JSONBFormat::Object) {
        JSONBFormat::Container container(jsonbBytes(value));
        uint64_t found = findJSONBMember(container, key.view(), *hint);
        if (found < container.count) {
            *hint = static_cast<uint32_t>(found);
            const uint8_t* element = container.payload + container.begin(found);
            RuntimeString::releaseTemporary(key);
            return jsonbPart(value, element, JSONBFormat::valueSize(element));
        }
    }
    RuntimeString::releaseTemporary(key);
    RuntimeString::releaseTemporary(value);
    return result;
}
//---------------------------------------------------------------------------
RuntimeString JSONBRuntime::lookupByKeyText(RuntimeString value, RuntimeString key)
// Objects by key, arrays by the key's integer; indexes beyond 32 bits miss
{
    if (!value.length()) {
        RuntimeString::releaseTemporary(key);
        return jsonbMiss(value);
    }
    unsigned type = JSONBFormat::typeOf(*jsonbBytes(value));
    if (type == JSONBFormat::Object) {
        uint32_t hint = 0xFFFFFFFF;
        return lookupInObject(value, key, &hint);
    }
    if (type != JSONBFormat::Array) {
        RuntimeString::releaseTemporary(key);
        return jsonbMiss(value);
    }
    bool error = false;
    int64_t index = BigIntRuntime::input(key, 0, &error);
    if (error || index < 0 || index > std::numeric_limits<int32_t>::max()) return jsonbMiss(value);
    return lookupInArray(value, static_cast<int32_t>(index));
}
//---------------------------------------------------------------------------
RuntimeString JSONBRuntime::extractText(RuntimeString value)
// Strings give their bytes, JSON null no value, everything else its JSON text
{
    if (!value.length()) return value;
    const uint8_t* position = jsonbBytes(value);
    uint8_t header = *position;
    if (header == JSONBFormat::Null) return jsonbMiss(value);
    if (JSONBFormat::typeOf(header) == JSONBFormat::String) return jsonbPart(value, position + 1 + JSONBFormat::sizedExtra(JSONBFormat::infoOf(header)), JSONBFormat::readSized(position));
    if (header == JSONBFormat::Char) return jsonbPart(value, position + 1, 1);
    StringTarget target;
    try {
        if (header == JSONBFormat::NumericString || header == JSONBFormat::NegativeNumericString) {
            JSONBTextSink measure;
            writeNumericText(measure, position);
            target.prepare(measure.total);
            JSONBTextSink sink{&target};
            writeNumericText(sink, position);
        } else {
            output(&target, 0, RuntimeString::create(value.data(), value.length(), RuntimeString::Persistent));
        }
    } catch (...) {
        RuntimeString::releaseTemporary(value);
        throw;
    }
    RuntimeString::releaseTemporary(value);
    return TextRuntime::finishStringTarget(&target, 0);
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor JSONBRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &JSONBRuntime::input, 0);
const RuntimeFunctionDescriptor JSONBRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &JSONBRuntime::output, 0);
const RuntimeFunctionDescriptor JSONBRuntime::Descriptors::lookupInArray = RuntimeFunctionDescriptor::describe("lookupInArray", &JSONBRuntime::lookupInArray, 0);
const RuntimeFunctionDescriptor JSONBRuntime::Descriptors::lookupInObject = RuntimeFunctionDescriptor::describe("lookupInObject", &JSONBRuntime::lookupInObject, 0);
const RuntimeFunctionDescriptor JSONBRuntime::Descriptors::extractText = RuntimeFunctionDescriptor::describe("extractText", &JSONBRuntime::extractText, 0);
const RuntimeFunctionDescriptor JSONBRuntime::Descriptors::extractInt = RuntimeFunctionDescriptor::describe("extractInt", &JSONBRuntime::extractInt, 0);
const RuntimeFunctionDescriptor JSONBRuntime::Descriptors::extractChar1 = RuntimeFunctionDescriptor::describe("extractChar1", &JSONBRuntime::extractChar1, 0);
const RuntimeFunctionDescriptor JSONBRuntime::Descriptors::extractDouble = RuntimeFunctionDescriptor::describe("extractDouble", &JSONBRuntime::extractDouble, 0);
const RuntimeFunctionDescriptor JSONBRuntime::Descriptors::extractNumeric = RuntimeFunctionDescriptor::describe("extractNumeric", &JSONBRuntime::extractNumeric, 0);
const RuntimeFunctionDescriptor JSONBRuntime::Descriptors::extractTimestamp = RuntimeFunctionDescriptor::describe("extractTimestamp", &JSONBRuntime::extractTimestamp, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
