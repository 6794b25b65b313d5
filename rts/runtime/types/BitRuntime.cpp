#include "rts/runtime/types/BitRuntime.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include <algorithm>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The bits of a bit-string value and their count
struct BitRuntimeBits {
    /// The first data byte
    const uint8_t* data;
    /// The data bytes present
    uint32_t available;
    /// The bit count
    uint32_t bits;
};
//---------------------------------------------------------------------------
/// Locates the bits of a value; a count of -1 is read from the data
BitRuntimeBits bitRuntimeBitsOf(const RuntimeString& value, int32_t bits)
// A value too short for its count field has no bits
{
    auto data = reinterpret_cast<const uint8_t*>(value.data());
    uint32_t length = value.length();
    if (bits >= 0) return {data, length, static_cast<uint32_t>(bits)};
    if (length < 4) return {data, 0, 0};
    uint32_t count;
    std::memcpy(&count, data, 4);
    return {data + 4, length - 4, count};
}
//---------------------------------------------------------------------------
/// The unit named in messages
constexpr const char bitRuntimeSource[] = "rts/runtime/types/BitRuntime";
//---------------------------------------------------------------------------
/// The bytes of bits
constexpr uint32_t bitRuntimeBytes(uint32_t bits)
// Rounded up
{
    return bits / 8 + ((bits % 8) != 0);
}
//---------------------------------------------------------------------------
/// A zeroed value of bits bits, with the count when counted
RuntimeString bitRuntimeMake(uint32_t bits, bool counted)
// Through the builder, so long values are pool temporaries
{
    RuntimeStringBuilder builder(uint64_t(counted ? 4 : 0) + bitRuntimeBytes(bits));
    std::memset(builder.data(), 0, builder.length());
    if (counted) std::memcpy(builder.data(), &bits, 4);
    return builder.release();
}
//---------------------------------------------------------------------------
/// The data bytes of a value made by bitRuntimeMake; inline values hold them in place
uint8_t* bitRuntimeData(RuntimeString& value, bool counted)
// Behind the count when there is one
{
    return reinterpret_cast<uint8_t*>(value.data()) + (counted ? 4 : 0);
}
//---------------------------------------------------------------------------
/// Reads binary digits into a value of the type; refuses a text whose bit
/// count does not fit the type
RuntimeString bitRuntimeRead(RuntimeString& text, TypeWord type, bool* error)
// One bit a digit
{
    if (error) *error = false;
    uint64_t available = text.length();
    bool varying = typeword::id(type) == static_cast<uint8_t>(SqlTypeId::BitVar);
    uint32_t maximum = typeword::modifier1(type);
    uint32_t bits = varying ? static_cast<uint32_t>((maximum && maximum < available) ? maximum : available) : maximum;
    RuntimeString result = bitRuntimeMake(bits, varying);
    uint8_t* data = bitRuntimeData(result, varying);
    const char* digits = text.data();
    for (uint32_t index = 0; index < text.length(); ++index) {
        char c = digits[index];
        if (c != '0' && c != '1') {
            RuntimeString::releaseTemporary(result);
            if (!error) throw RuntimeException(sqlstate::InvalidTextRepresentation, sourceMessage(bitRuntimeSource, "not a valid binary digit"));
            *error = true;
            return RuntimeString{};
        }
        if (index < bits && c == '1') data[index / 8] |= static_cast<uint8_t>(1u << (index % 8));
    }
    // bit(n) takes exactly n digits, bit varying(m) at most m
    bool mismatch = maximum && (varying ? available > maximum : available != maximum);
    if (mismatch) {
        RuntimeString::releaseTemporary(result);
        if (error) {
            *error = true;
            return RuntimeString{};
        }
        if (varying) throw RuntimeException(sqlstate::StringDataRightTruncation, formatText(sourceMessage(bitRuntimeSource, "bit string too long for type bit varying({0})"), maximum));
        throw RuntimeException(sqlstate::StringDataLengthMismatch, formatText(sourceMessage(bitRuntimeSource, "bit string length {0} does not match type bit({1})"), available, maximum));
    }
    RuntimeString::refreshPrefix(result);
    return result;
}
//---------------------------------------------------------------------------
/// Compares two equally long byte runs by the lowest differing bit of the first differing byte
int32_t bitRuntimeCompareBytes(const uint8_t* x, uint32_t xAvailable, const uint8_t* y, uint32_t yAvailable, uint32_t bytes)
// Bytes beyond the data count as 0
{
    for (uint32_t index = 0; index < bytes; ++index) {
        uint8_t u = (index < xAvailable) ? x[index] : 0, v = (index < yAvailable) ? y[index] : 0;
        if (u == v) continue;
        uint8_t lowest = static_cast<uint8_t>((u ^ v) & -(u ^ v));
        return (u & lowest) ? 1 : -1;
    }
    return 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
int32_t BitRuntime::compare(RuntimeString a, RuntimeString b, int32_t aBits, int32_t bBits)
// Counts first, then the bytes; the lowest differing bit of the first differing byte decides
{
    BitRuntimeBits x = bitRuntimeBitsOf(a, aBits), y = bitRuntimeBitsOf(b, bBits);
    int32_t result = 0;
    if (x.bits != y.bits) {
        result = (x.bits < y.bits) ? -1 : 1;
    } else {
        result = bitRuntimeCompareBytes(x.data, x.available, y.data, y.available, bitRuntimeBytes(x.bits));
    }
    RuntimeString::releaseTemporary(a);
    RuntimeString::releaseTemporary(b);
    return result;
}
//---------------------------------------------------------------------------
RuntimeString BitRuntime::input(RuntimeString text, TypeWord type, bool* error)
// One bit a digit, as many digits as the type holds
{
    TemporaryRelease release{text};
    return bitRuntimeRead(text, type, error);
}
//---------------------------------------------------------------------------
void BitRuntime::output(OutputTarget* target, TypeWord type, RuntimeString value)
// A bit(n) value has its count in the type, others in the value
{
    TemporaryRelease release{value};
    bool fixed = typeword::id(type) == static_cast<uint8_t>(SqlTypeId::Bit) && !typeword::isArray(type);
    BitRuntimeBits bits = bitRuntimeBitsOf(value, fixed ? static_cast<int32_t>(typeword::modifier1(type)) : -1);
    target->prepare(bits.bits);
    char piece[64];
    uint32_t position = 0;
    do {
        uint32_t count = std::min<uint32_t>(64, bits.bits - position);
        for (uint32_t index = 0; index < count; ++index, ++position) {
            uint32_t byte = position / 8;
            piece[index] = (byte < bits.available && ((bits.data[byte] >> (position % 8)) & 1)) ? '1' : '0';
        }
        target->write(piece, count);
    } while (position < bits.bits);
}
//---------------------------------------------------------------------------
RuntimeString BitRuntime::cast(RuntimeString value, uint32_t sourceBits, uint32_t targetBits, uint32_t flags)
// Copies the common bytes and clears the bits past the target count
{
    TemporaryRelease release{value};
    BitRuntimeBits source = bitRuntimeBitsOf(value, (flags & SourceCounted) ? -1 : static_cast<int32_t>(sourceBits));
    bool varying = flags & TargetVarying;
    uint32_t bits = varying ? (targetBits ? std::min(targetBits, source.bits) : source.bits) : targetBits;
    RuntimeString result = bitRuntimeMake(bits, varying);
    uint8_t* data = bitRuntimeData(result, varying);
    uint32_t copied = std::min(bitRuntimeBytes(std::min(source.bits, bits)), source.available);
    if (copied) std::memcpy(data, source.data, copied);
    if (bits % 8) data[bits / 8] &= static_cast<uint8_t>((1u << (bits % 8)) - 1);
    RuntimeString::refreshPrefix(result);
    return result;
}
//---------------------------------------------------------------------------
RuntimeString BitRuntime::castForEq(RuntimeString value, bool* noMatch, uint32_t sourceBits, uint32_t targetBits, uint32_t flags)
// A target that cannot hold the source's count matches nothing
{
    uint32_t bits = (flags & SourceCounted) ? bitRuntimeBitsOf(value, -1).bits : sourceBits;
    bool varying = flags & TargetVarying;
    *noMatch = varying ? (targetBits && targetBits < bits) : (targetBits != bits);
    if (*noMatch) {
        RuntimeString::releaseTemporary(value);
        return RuntimeString{};
    }
    return cast(value, sourceBits, bits, flags);
}
//---------------------------------------------------------------------------
uint32_t BitRuntime::bitLengthVar(RuntimeString value)
// The stored count
{
    uint32_t bits = bitRuntimeBitsOf(value, -1).bits;
    RuntimeString::releaseTemporary(value);
    return bits;
}
//---------------------------------------------------------------------------
int32_t BitRuntime::compareBitPrefix(const RuntimeString& value, const uint8_t* key, uint32_t bits)
// At most the bytes the key holds take part
{
    BitRuntimeBits x = bitRuntimeBitsOf(value, static_cast<int32_t>(bits));
    uint32_t limit = 16;
    if (bits == 0xFFFFFFFFu) {
        uint32_t keyBits;
        std::memcpy(&keyBits, key, 4);
        if (x.bits != keyBits) return (x.bits < keyBits) ? -1 : 1;
        key += 4;
        limit = 12;
    }
    uint32_t bytes = std::min(bitRuntimeBytes(x.bits), limit);
    return bitRuntimeCompareBytes(x.data, x.available, key, limit, bytes);
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor BitRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &BitRuntime::input, 0);
const RuntimeFunctionDescriptor BitRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &BitRuntime::output, 0);
const RuntimeFunctionDescriptor BitRuntime::Descriptors::cast = RuntimeFunctionDescriptor::describe("cast", &BitRuntime::cast, 0);
const RuntimeFunctionDescriptor BitRuntime::Descriptors::castForEq = RuntimeFunctionDescriptor::describe("castForEq", &BitRuntime::castForEq, 0);
const RuntimeFunctionDescriptor BitRuntime::Descriptors::compare = RuntimeFunctionDescriptor::describe("compare", &BitRuntime::compare, 0);
const RuntimeFunctionDescriptor BitRuntime::Descriptors::bitLengthVar = RuntimeFunctionDescriptor::describe("bitLengthVar", &BitRuntime::bitLengthVar, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
