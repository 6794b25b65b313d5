#include "rts/runtime/types/NumericRuntime.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Int128Logic.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include <algorithm>
#include <limits>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
static constexpr const char numericRuntimeSource[] = "rts/runtime/types/NumericRuntime";
//---------------------------------------------------------------------------
using namespace numbertext;
//---------------------------------------------------------------------------
/// The most fraction digits a text may carry before only zeros follow
constexpr unsigned maxFractionDigits = 18;
/// The largest power of ten that fits a signed 64-bit value
constexpr unsigned maxPowerOfTen = 18;
//---------------------------------------------------------------------------
/// The scale of a type word; an array type word has none
inline unsigned scaleOf(TypeWord type)
// The second modifier
{
    return typeword::isArray(type) ? 0 : typeword::modifier2(type);
}
//---------------------------------------------------------------------------
/// |value| as unsigned, so that the smallest value works
inline uint64_t magnitudeOf(int64_t value)
// Negation in unsigned arithmetic
{
    return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}
//---------------------------------------------------------------------------
/// 10^n for n up to 19, as unsigned
inline uint64_t powerOfTen(unsigned n)
// From the reciprocal table
{
    return Int128Logic::pow10Table64[n].power;
}
//---------------------------------------------------------------------------
using Rounding = BigIntRuntime::Rounding;
//---------------------------------------------------------------------------
/// value rounded to a multiple of 10^digits in the given direction
int64_t roundToPowerOfTen(int64_t value, uint32_t digits, Rounding rounding)
// A result that rounds beyond 64 bits raises 22003
{
    return BigIntRuntime::roundToPowerOfTen(value, digits, rounding, sourceMessage(numericRuntimeSource, "numeric overflow"));
}
//---------------------------------------------------------------------------
/// The rounding of round2 and trunc2: digits decimal places at scale
int64_t roundToDigits(int64_t value, int32_t digits, uint32_t scale, Rounding rounding)
// Nothing to drop when the scale has no more places than asked for
{
    int64_t dropped = int64_t(scale) - digits;
    if (dropped <= 0) return value;
    return roundToPowerOfTen(value, static_cast<uint32_t>(std::min<int64_t>(dropped, 20)), rounding);
}
//---------------------------------------------------------------------------
/// Reads a number text at scale; null message on success
int64_t parseNumericText(const char* begin, const char* end, unsigned scale, const char*& message)
// The digit parser never raises here, so that the caller can release the text first
{
    message = nullptr;
    auto [digits, textEnd, negative] = splitNumberSign(begin, end);
    end = textEnd;
    const char* cursor = digits;
    uint64_t integer = parseDecimalInteger(cursor, end, false);
    if (cursor == digits) {
        message = integerDigitsFailure(digits, end);
        return 0;
    }
    uint64_t fraction = 0;
    unsigned fractionDigits = 0;
    if (cursor < end && *cursor == '.') {
        const char* fractionBegin = ++cursor;
        fraction = parseDecimalInteger(cursor, std::min(end, fractionBegin + maxFractionDigits), false);
        fractionDigits = static_cast<unsigned>(cursor - fractionBegin);
        for (; cursor < end && *cursor >= '0' && *cursor <= '9'; ++cursor)
            if (*cursor != '0') {
                message = lossOfPrecisionMessage;
                return 0;
            }
    }
    uint64_t exponent = 0;
    if (cursor < end) {
        if (*cursor != 'e' && *cursor != 'E') {
            message = invalidCharactersMessage;
            return 0;
        }
        const char* exponentBegin = ++cursor;
        exponent = parseDecimalInteger(cursor, end, false);
        if (cursor == exponentBegin && cursor < end && *cursor >= '0' && *cursor <= '9') {
            message = outsideRangeMessage;
            return 0;
        }
        if (cursor == exponentBegin || cursor != end) {
            message = invalidCharactersMessage;
            return 0;
        }
    }
    // The target number of fraction digits; a huge exponent is out of range anyway
    uint64_t target = scale + std::min<uint64_t>(exponent, uint64_t(1) << 32);
    while (target < fractionDigits && fraction % 10 == 0) {
        fraction /= 10;
        --fractionDigits;
    }
    if (target < fractionDigits) {
        message = lossOfPrecisionMessage;
        return 0;
    }
    uint64_t magnitude;
    if (__builtin_mul_overflow(integer, powerOfTen(fractionDigits), &magnitude) || __builtin_add_overflow(magnitude, fraction, &magnitude) ||
        target - fractionDigits > maxPowerOfTen || __builtin_mul_overflow(magnitude, powerOfTen(target - fractionDigits), &magnitude)) {
        message = outsideRangeMessage;
        return 0;
    }
    int64_t result;
    if (!applyNumberSign(magnitude, negative, result)) {
        message = outsideRangeMessage;
        return 0;
    }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void NumericRuntime::output(OutputTarget* target, TypeWord type, int64_t value)
// Digits backwards into a buffer of the exact worst-case size
{
    unsigned scale = scaleOf(type);
    // Sign, 20 digits, point and the zeros of a scale beyond the digits
    size_t size = scale + 24;
    char local[64];
    std::unique_ptr<char[]> large;
    char* buffer = local;
    if (size > sizeof(local)) {
        large = std::make_unique<char[]>(size);
        buffer = large.get();
    }
    char* end = buffer + size;
    char* begin = formatFixedPointBackward(end, magnitudeOf(value), scale);
    if (value < 0) *--begin = '-';
    target->prepare(end - begin);
    target->write(begin, end - begin);
}
//---------------------------------------------------------------------------
bool NumericRuntime::exceedsPrecision(int64_t value, TypeWord type)
// 19 digits are bounded by the 64 bits only
{
    unsigned precision = typeword::isArray(type) ? 0 : typeword::modifier1(type);
    return precision && precision < 19 && magnitudeOf(value) >= powerOfTen(precision);
}
//---------------------------------------------------------------------------
int64_t NumericRuntime::input(RuntimeString text, TypeWord type, bool* error)
// Parses, releases the text, then reports
{
    if (error) *error = false;
    const char* message;
    const char* data = text.data();
    int64_t result = parseNumericText(data, data + text.length(), scaleOf(type), message);
    RuntimeString::releaseTemporary(text);
    // A value of more digits than the precision is not of the type
    bool beyond = !message && exceedsPrecision(result, type);
    if (!message && !beyond) return result;
    if (error) {
        *error = true;
        return 0;
    }
    if (beyond) throw RuntimeException(sqlstate::NumericValueOutOfRange, sourceMessage(numericRuntimeSource, "numeric field overflow"));
    throw RuntimeException(sqlstate::InvalidTextRepresentation, message);
}
//---------------------------------------------------------------------------
int64_t NumericRuntime::ceil(int64_t value, uint32_t scale)
// Toward positive infinity
{
    return roundToPowerOfTen(value, scale, Rounding::Ceiling);
}
//---------------------------------------------------------------------------
int64_t NumericRuntime::floor(int64_t value, uint32_t scale)
// Toward negative infinity
{
    return roundToPowerOfTen(value, scale, Rounding::Floor);
}
//---------------------------------------------------------------------------
int64_t NumericRuntime::round(int64_t value, uint32_t scale)
// Halves away from zero
{
    return roundToPowerOfTen(value, scale, Rounding::HalfAwayFromZero);
}
//---------------------------------------------------------------------------
int64_t NumericRuntime::trunc(int64_t value, uint32_t scale)
// Toward zero
{
    return roundToPowerOfTen(value, scale, Rounding::TowardZero);
}
//---------------------------------------------------------------------------
int64_t NumericRuntime::round2(int64_t value, int32_t digits, uint32_t scale)
// Halves away from zero
{
    return roundToDigits(value, digits, scale, Rounding::HalfAwayFromZero);
}
//---------------------------------------------------------------------------
int64_t NumericRuntime::trunc2(int64_t value, int32_t digits, uint32_t scale)
// Toward zero
{
    return roundToDigits(value, digits, scale, Rounding::TowardZero);
}
//---------------------------------------------------------------------------
int64_t NumericRuntime::rescale(int64_t value, TypeWord from, TypeWord to)
// Up-scales multiply with an overflow check, down-scales truncate toward zero
{
    unsigned fromScale = scaleOf(from);
    unsigned toScale = scaleOf(to);
    if (fromScale < toScale) {
        unsigned shift = toScale - fromScale;
        int64_t result = 0;
        if (value && (shift > maxPowerOfTen || __builtin_mul_overflow(value, static_cast<int64_t>(powerOfTen(shift)), &result)))
            throw RuntimeException(sqlstate::NumericValueOutOfRange, sourceMessage(numericRuntimeSource, "numeric overflow"));
        return result;
    }
    return Int128Logic::divPow10(value, fromScale - toScale);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor NumericRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &NumericRuntime::output, 0);
const RuntimeFunctionDescriptor NumericRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &NumericRuntime::input, 0);
const RuntimeFunctionDescriptor NumericRuntime::Descriptors::ceil = RuntimeFunctionDescriptor::describe("ceil", &NumericRuntime::ceil, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor NumericRuntime::Descriptors::floor = RuntimeFunctionDescriptor::describe("floor", &NumericRuntime::floor, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor NumericRuntime::Descriptors::round = RuntimeFunctionDescriptor::describe("round", &NumericRuntime::round, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor NumericRuntime::Descriptors::trunc = RuntimeFunctionDescriptor::describe("trunc", &NumericRuntime::trunc, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor NumericRuntime::Descriptors::round2 = RuntimeFunctionDescriptor::describe("round2", &NumericRuntime::round2, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor NumericRuntime::Descriptors::trunc2 = RuntimeFunctionDescriptor::describe("trunc2", &NumericRuntime::trunc2, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor NumericRuntime::Descriptors::rescale = RuntimeFunctionDescriptor::describe("rescale", &NumericRuntime::rescale, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
