/*
 * Builds typed values from C++ scalars and bytes, and reads the scalars back. Scalars pass bit for
 * bit through the 16-byte payload, strings through the owned text, and the type word alone says
 * which of the two holds the value. Typed makers check the type's physical class in debug builds.
 * The getters check neither class nor NULL flag, so a caller tests both first and picks the getter
 * of the stored width.
 */
#include "rts/runtime/Value.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include <algorithm>
#include <cassert>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <type_traits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Checks in debug builds that a maker fits the type's physical class
void assertClass(TypeWord type, std::initializer_list<PhysicalClass> classes)
// Debug check only
{
    // With NDEBUG the assert expands to nothing, which would leave this variable unused.
    [[maybe_unused]] PhysicalClass actual = physicalClassOf(type);
    assert(std::find(classes.begin(), classes.end(), actual) != classes.end());
}
//---------------------------------------------------------------------------
/// A value of a payload type from the bits of T
template <typename T>
Value makeBits(TypeWord type, T bits)
// Unused payload bytes stay 0
{
    Value result;
    result.type = type;
    // T may have at most 16 bytes, the payload's size. On a little-endian machine the int16_t 258
    // becomes the bytes 2, 1 and then 14 zeros.
    std::memcpy(result.payload, &bits, sizeof(T));
    return result;
}
//---------------------------------------------------------------------------
/// The low bytes of the payload as T
template <typename T>
T readBits(const uint8_t* payload)
// memcpy keeps the access aligned-agnostic
{
    T bits;
    std::memcpy(&bits, payload, sizeof(T));
    return bits;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Value Value::makeNull(TypeWord type)
// Payload 0, empty text
{
    Value result;
    result.type = type;
    // The getters ignore this flag: a NULL integer reads as 0, just like a real 0.
    result.isNull = 1;
    return result;
}
//---------------------------------------------------------------------------
Value Value::makePayload(TypeWord type, uint64_t low, uint64_t high)
// Raw bits, low word first
{
    // No class check here, as the caller vouches for the bits. Low 1 and high 2 read back through
    // getInt128 as 2 * 2^64 + 1.
    Value result = makeBits(type, low);
    std::memcpy(result.payload + 8, &high, sizeof(high));
    return result;
}
//---------------------------------------------------------------------------
Value Value::makeBool(TypeWord type, bool value)
// One byte
{
    assertClass(type, {PhysicalClass::Bool});
    // The explicit uint8_t keeps the write to one byte; the conditional itself is an int and would
    // write four.
    return makeBits<uint8_t>(type, value ? 1 : 0);
}
//---------------------------------------------------------------------------
Value Value::makeInt16(TypeWord type, int16_t value)
// Two bytes
{
    assertClass(type, {PhysicalClass::Int16});
    return makeBits(type, value);
}
//---------------------------------------------------------------------------
Value Value::makeInt32(TypeWord type, int32_t value)
// Four bytes
{
    assertClass(type, {PhysicalClass::Int32, PhysicalClass::UInt32});
    // The upper bytes are not sign-extended: -1 gives a payloadWord of 4294967295.
    return makeBits(type, value);
}
//---------------------------------------------------------------------------
Value Value::makeInt64(TypeWord type, int64_t value)
// Eight bytes
{
    assertClass(type, {PhysicalClass::Int64, PhysicalClass::UInt64});
    return makeBits(type, value);
}
//---------------------------------------------------------------------------
Value Value::makeInt128(TypeWord type, int128 value)
// Sixteen bytes, low word first
{
    assertClass(type, {PhysicalClass::Data128});
    return makeBits(type, value);
}
//---------------------------------------------------------------------------
Value Value::makeDouble(TypeWord type, double value)
// Eight bytes
{
    assertClass(type, {PhysicalClass::Double});
    return makeBits(type, value);
}
//---------------------------------------------------------------------------
Value Value::makeText(TypeWord type, std::string_view bytes)
// A copy of the bytes
{
    assertClass(type, {PhysicalClass::String});
    Value result;
    result.type = type;
    // The length comes from the view, so zero bytes inside the text are kept, and the caller's
    // buffer may go away afterwards.
    result.text = bytes;
    return result;
}
//---------------------------------------------------------------------------
uint64_t Value::payloadWord() const
// Bytes 0-7
{
    return readBits<uint64_t>(payload);
}
//---------------------------------------------------------------------------
int16_t Value::getInt16() const
// Bytes 0-1
{
    return readBits<int16_t>(payload);
}
//---------------------------------------------------------------------------
int32_t Value::getInt32() const
// Bytes 0-3
{
    // The sign survives only at the stored width: a makeInt16 of -1 reads here as 65535.
    return readBits<int32_t>(payload);
}
//---------------------------------------------------------------------------
int64_t Value::getInt64() const
// Bytes 0-7
{
    return readBits<int64_t>(payload);
}
//---------------------------------------------------------------------------
int128 Value::getInt128() const
// Bytes 0-15
{
    // A 64-bit -1 reads here as 2^64 - 1, because its high word is 0.
    return readBits<int128>(payload);
}
//---------------------------------------------------------------------------
double Value::getDouble() const
// Bytes 0-7
{
    // Reinterprets the bits and converts nothing: an int64_t 1 reads as a tiny denormal, not as
    // 1.0.
    return readBits<double>(payload);
}
}
//---------------------------------------------------------------------------
