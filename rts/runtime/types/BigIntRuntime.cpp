#include "rts/runtime/types/BigIntRuntime.hpp"
#include "cts/ir/IRType.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Int128Logic.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <algorithm>
#include <cstring>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
static constexpr const char bigIntRuntimeSource[] = "rts/runtime/types/BigIntRuntime";
//---------------------------------------------------------------------------
using namespace numbertext;
/// The message of a fraction in an integer text
constexpr const char* nonIntegerMessage = sourceMessage(bigIntRuntimeSource, "invalid number format: non-integer value not allowed");
//---------------------------------------------------------------------------
/// 10^0 ... 10^18
constexpr int64_t powersOfTen[] = {1ll, 10ll, 100ll, 1000ll, 10000ll, 100000ll, 1000000ll, 10000000ll, 100000000ll, 1000000000ll, 10000000000ll, 100000000000ll, 1000000000000ll, 10000000000000ll, 100000000000000ll, 1000000000000000ll, 10000000000000000ll, 100000000000000000ll, 1000000000000000000ll};
//---------------------------------------------------------------------------
/// Eight ASCII characters in one word, the first in the lowest byte
constexpr uint64_t zeroBytes = 0x3030303030303030ull;
//---------------------------------------------------------------------------
/// Are all eight bytes ASCII digits?
inline bool allDigits(uint64_t chunk)
// The high nibble is 3 before and after adding 6
{
    constexpr uint64_t highNibbles = 0xF0F0F0F0F0F0F0F0ull;
    return ((chunk & highNibbles) | (((chunk + 0x0606060606060606ull) & highNibbles) >> 4)) == 0x3333333333333333ull;
}
//---------------------------------------------------------------------------
/// The value of eight ASCII digits, the first the most significant
inline uint64_t convertEightDigits(uint64_t chunk)
// Pairs, then quadruples, then the whole
{
    chunk -= zeroBytes;
    chunk = (chunk * 10) + (chunk >> 8);
    return (((chunk & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) + (((chunk >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
}
//---------------------------------------------------------------------------
/// value * 10^count + digits; false on a 64-bit overflow of product or sum
inline bool appendDigits(uint64_t& value, unsigned count, uint64_t digits)
// Both steps are checked
{
    uint64_t product;
    if (__builtin_mul_overflow(value, static_cast<uint64_t>(powersOfTen[count]), &product)) return false;
    return !__builtin_add_overflow(product, digits, &value);
}
//---------------------------------------------------------------------------
/// Raises an invalid number text
[[noreturn]] void raiseInvalid(const char* message)
// SQLSTATE 22P02
{
    throw RuntimeException(sqlstate::InvalidTextRepresentation, message);
}
//---------------------------------------------------------------------------
/// Reads an optionally signed integer between spaces; null message on success
int64_t parseSignedText(const char* begin, const char* end, const char*& message)
// The digit parser never raises here, so that the caller can release the text first
{
    message = nullptr;
    auto [digits, textEnd, negative] = splitNumberSign(begin, end);
    end = textEnd;
    const char* cursor = digits;
    uint64_t magnitude = parseDecimalInteger(cursor, end, false);
    if (cursor == digits) {
        message = integerDigitsFailure(digits, end);
        return 0;
    }
    if (cursor < end) {
        if (*cursor != '.') {
            message = invalidCharactersMessage;
            return 0;
        }
        for (++cursor; cursor < end; ++cursor)
            if (*cursor != '0') {
                message = nonIntegerMessage;
                return 0;
            }
    }
    int64_t result;
    if (!applyNumberSign(magnitude, negative, result)) {
        message = outsideRangeMessage;
        return 0;
    }
    return result;
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SignedNumberText splitNumberSign(const char* begin, const char* end)
// Trim, then take the sign
{
    while (begin < end && *begin == ' ') ++begin;
    while (begin < end && end[-1] == ' ') --end;
    bool negative = false;
    if (begin < end && (*begin == '-' || *begin == '+')) negative = (*begin++ == '-');
    return {begin, end, negative};
}
//---------------------------------------------------------------------------
bool applyNumberSign(uint64_t magnitude, bool negative, int64_t& result)
// The magnitude may reach 2^63 only for a negative value
{
    if (magnitude > uint64_t(std::numeric_limits<int64_t>::max()) + negative) return false;
    result = static_cast<int64_t>(negative ? (0 - magnitude) : magnitude);
    return true;
}
//---------------------------------------------------------------------------
const char* integerDigitsFailure(const char* begin, const char* end)
// No digits, too many of them, or another character
{
    if (begin == end) return sourceMessage(bigIntRuntimeSource, noDigitsMessage);
    if (*begin >= '0' && *begin <= '9') return sourceMessage(bigIntRuntimeSource, outsideRangeMessage);
    return sourceMessage(bigIntRuntimeSource, invalidCharactersMessage);
}
//---------------------------------------------------------------------------
uint64_t parseDecimalInteger(const char*& cursor, const char* end, bool raise)
// Whole chunks of eight digits, then the leading digits of the last chunk
{
    const char* position = cursor;
    if (position == end) {
        if (raise) raiseInvalid(noDigitsMessage);
        return 0;
    }
    uint64_t value = 0;
    bool overflow = false;
    while (end - position >= 8) {
        uint64_t chunk;
        memcpy(&chunk, position, 8);
        if (!allDigits(chunk)) break;
        if (!appendDigits(value, 8, convertEightDigits(chunk))) {
            overflow = true;
            break;
        }
        position += 8;
    }
    if (!overflow) {
        // At most eight bytes remain to look at; the copy stays inside the text
        unsigned available = static_cast<unsigned>(std::min<ptrdiff_t>(end - position, 8));
        unsigned count = 0;
        while (count < available && position[count] >= '0' && position[count] <= '9') ++count;
        if (count) {
            uint64_t chunk = 0;
            memcpy(&chunk, position, count);
            // Move the digits to the top and fill the bottom with leading zeros
            chunk = (chunk << (8 * (8 - count))) | (zeroBytes >> (8 * count));
            if (appendDigits(value, count, convertEightDigits(chunk))) position += count;
            else overflow = true;
        }
    }
    if (overflow) {
        if (raise) raiseInvalid(outsideRangeMessage);
        return 0;
    }
    if (position == cursor) {
        if (raise) raiseInvalid(invalidCharactersMessage);
        return 0;
    }
    cursor = position;
    return value;
}
//---------------------------------------------------------------------------
void BigIntRuntime::output(OutputTarget* target, TypeWord /*type*/, int64_t value)
// The magnitude is taken unsigned, so the smallest value works
{
    char buffer[24];
    char* end = buffer + sizeof(buffer);
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char* begin = formatDecimalBackward(end, magnitude);
    if (value < 0) *--begin = '-';
    target->prepare(end - begin);
    target->write(begin, end - begin);
}
//---------------------------------------------------------------------------
int64_t BigIntRuntime::input(RuntimeString text, TypeWord /*type*/, bool* error)
// Parses, releases the text, then reports
{
    if (error) *error = false;
    const char* message;
    const char* data = text.data();
    int64_t result = parseSignedText(data, data + text.length(), message);
    RuntimeString::releaseTemporary(text);
    if (!message) return result;
    if (error) {
        *error = true;
        return 0;
    }
    raiseInvalid(message);
}
//---------------------------------------------------------------------------
int64_t BigIntRuntime::inputInRange(RuntimeString text, TypeWord type, bool* error, int64_t lowest, int64_t highest)
// The text is released by input
{
    int64_t value = input(text, type, error);
    if (value >= lowest && value <= highest) return value;
    if (error) {
        *error = true;
        return 0;
    }
    raiseInvalid(outsideRangeMessage);
}
//---------------------------------------------------------------------------
int64_t BigIntRuntime::round2(int64_t value, int32_t digits)
// Half away from zero on the magnitude
{
    if (digits >= 0) return value;
    uint32_t places = static_cast<uint32_t>(-int64_t(digits));
    return roundToPowerOfTen(value, places, Rounding::HalfAwayFromZero, sourceMessage(bigIntRuntimeSource, "bigint out of range"));
}
//---------------------------------------------------------------------------
int64_t BigIntRuntime::trunc2(int64_t value, int32_t digits)
// Toward zero, which never leaves the range
{
    if (digits >= 0) return value;
    uint32_t places = static_cast<uint32_t>(-int64_t(digits));
    return roundToPowerOfTen(value, places, Rounding::TowardZero, sourceMessage(bigIntRuntimeSource, "bigint out of range"));
}
//---------------------------------------------------------------------------
int64_t BigIntRuntime::roundToPowerOfTen(int64_t value, uint32_t digits, Rounding rounding, const char* overflowMessage)
// Quotient and remainder of the magnitude, one step away from zero where the
// direction asks, then the product with an overflow check. 10^19 is the
// largest step of 64 bits; beyond it the quotient is 0 and every remainder
// lies below half a step.
{
    if (!digits) return value;
    constexpr uint32_t maxStepDigits = 19;
    auto magnitudeOf = [](int64_t number) { return number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number); };
    uint64_t magnitude = magnitudeOf(value);
    bool wide = digits > maxStepDigits;
    uint64_t step = wide ? 0 : Int128Logic::pow10Table64[digits].power;
    // The reciprocal table divides by up to 10^18, 10^19 takes a plain division
    uint64_t quotient = 0;
    if (digits < maxStepDigits) quotient = magnitudeOf(Int128Logic::divPow10(value, digits));
    else if (!wide) quotient = magnitude / step;
    uint64_t remainder = magnitude - quotient * step;
    bool awayFromZero = false;
    switch (rounding) {
        case Rounding::Ceiling: awayFromZero = value > 0 && remainder; break;
        case Rounding::Floor: awayFromZero = value < 0 && remainder; break;
        case Rounding::HalfAwayFromZero: awayFromZero = !wide && remainder >= step / 2; break;
        case Rounding::TowardZero: break;
    }
    quotient += awayFromZero;
    if (!quotient) return 0;
    uint64_t result;
    uint64_t limit = value < 0 ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    if (wide || __builtin_mul_overflow(quotient, step, &result) || result > limit) throw RuntimeException(sqlstate::NumericValueOutOfRange, overflowMessage);
    return static_cast<int64_t>(value < 0 ? 0 - result : result);
}
//---------------------------------------------------------------------------
bool BigIntRuntime::probeInTable(const void* table, int64_t value)
// Linear probing from the home slot up to the probe limit
{
    constexpr int64_t emptySlot = std::numeric_limits<int64_t>::min();
    if (value == emptySlot) return false;
    uint64_t header;
    memcpy(&header, table, sizeof(header));
    uint64_t home = probeHash(static_cast<uint64_t>(value)) >> (header & 63);
    return probeSlots(static_cast<const int64_t*>(table) + 1, home, header >> 32, value, emptySlot);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor BigIntRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &BigIntRuntime::output, 0);
const RuntimeFunctionDescriptor BigIntRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &BigIntRuntime::input, 0);
const RuntimeFunctionDescriptor BigIntRuntime::Descriptors::round2 = RuntimeFunctionDescriptor::describe("round2", &BigIntRuntime::round2, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigIntRuntime::Descriptors::trunc2 = RuntimeFunctionDescriptor::describe("trunc2", &BigIntRuntime::trunc2, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor BigIntRuntime::Descriptors::probeInTable = RuntimeFunctionDescriptor::describe("probeInTable", &BigIntRuntime::probeInTable, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
