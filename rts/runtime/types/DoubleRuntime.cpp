#include "rts/runtime/types/DoubleRuntime.hpp"
#include "cts/ir/IRType.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/ValueContext.hpp"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
static constexpr const char doubleRuntimeSource[] = "rts/runtime/types/DoubleRuntime";
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
/// Raises the logarithm error when x or base is zero or negative; NaN passes
void checkLogarithmArguments(double x, double base)
// Zero wins over negative; -0 counts as zero
{
    if (x == 0 || base == 0) throw RuntimeException(sqlstate::InvalidArgumentForLogarithm, sourceMessage(doubleRuntimeSource, "cannot take logarithm of zero"));
    if (x < 0 || base < 0) throw RuntimeException(sqlstate::InvalidArgumentForLogarithm, sourceMessage(doubleRuntimeSource, "cannot take logarithm of a negative number"));
}
//---------------------------------------------------------------------------
/// The integer part of count * (value - from) / (to - from) for a value
/// between the finite bounds from and to
double bucketsBelow(double from, double value, double to, int32_t count)
// Halves the operands when the span overflows, divides first when the product does
{
    double part = value - from, whole = to - from;
    if (std::isinf(whole)) {
        part = value / 2 - from / 2;
        whole = to / 2 - from / 2;
    }
    double product = part * count;
    return std::trunc(std::isinf(product) ? part / whole * count : product / whole);
}
//---------------------------------------------------------------------------
/// x rounded to d decimal places by a rounding function of doubles
double roundToPlaces(double x, int32_t d, double (*rounding)(double))
// Divides by the power of ten for places left of the point, so that p stays a
// whole number. Powers of ten beyond the double range must not turn a finite
// x into an infinity or NaN: places left of every digit give a zero of x's
// sign, and a value whose scaled form exceeds the range (from 2^52 on a double
// has no fraction at all) has no digits to drop. Places right of the point
// scale in two steps, so that tiny values keep their digits past 10^308.
{
    if (!std::isfinite(x)) return x;
    if (d <= 0) {
        double p = std::pow(10.0, -static_cast<double>(d));
        double q = rounding(x / p);
        return std::isinf(p) ? q : q * p;
    }
    if (std::fabs(x) >= 0x1p52) return x;
    int32_t first = std::min(d, 308);
    double p1 = std::pow(10.0, static_cast<double>(first)), p2 = std::pow(10.0, static_cast<double>(d - first));
    double scaled = x * p1 * p2;
    if (!std::isfinite(scaled)) return x;
    return rounding(scaled) / p2 / p1;
}
//---------------------------------------------------------------------------
/// Parses the whole text as a double; false when it is not a valid number
bool parseDouble(std::string_view text, double& result)
// The standard conversion accepts the decimal, infinity and NaN forms in any case
{
    if (text.empty()) return false;
    size_t start = (text[0] == '-') ? 1 : 0;
    // A lone '-', and a second sign that the conversion would take as the value's own
    if (start == text.size() || text[start] == '-' || text[start] == '+') return false;
    const char* end = text.data() + text.size();
    auto [rest, error] = std::from_chars(text.data(), end, result, std::chars_format::general);
    return error == std::errc() && rest == end;
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
int32_t DoubleRuntime::compare(double a, double b)
// NaN sorts last
{
    if (std::isnan(a)) return std::isnan(b) ? 0 : 1;
    if (std::isnan(b)) return -1;
    return (a < b) ? -1 : ((a > b) ? 1 : 0);
}
//---------------------------------------------------------------------------
double DoubleRuntime::cbrt(double x)
// Defined everywhere
{
    return std::cbrt(x);
}
//---------------------------------------------------------------------------
double DoubleRuntime::sqrt(double x)
// Negative arguments are an error, NaN passes
{
    if (x < 0) throw RuntimeException(sqlstate::InvalidArgumentForPowerFunction, sourceMessage(doubleRuntimeSource, "cannot take square root of a negative number"));
    return std::sqrt(x);
}
//---------------------------------------------------------------------------
double DoubleRuntime::log(double x)
// Domain check, then ln
{
    checkLogarithmArguments(x, 1);
    return std::log(x);
}
//---------------------------------------------------------------------------
double DoubleRuntime::log10(double x)
// Domain check, then log10
{
    checkLogarithmArguments(x, 1);
    return std::log10(x);
}
//---------------------------------------------------------------------------
double DoubleRuntime::logBase(double x, double base)
// A base of 1 divides by zero without an error
{
    checkLogarithmArguments(x, base);
    if (base == 10) return std::log10(x);
    return std::log(x) / std::log(base);
}
//---------------------------------------------------------------------------
double DoubleRuntime::round2(double x, int32_t d)
// Half away from zero
{
    return roundToPlaces(x, d, [](double value) { return std::round(value); });
}
//---------------------------------------------------------------------------
double DoubleRuntime::trunc2(double x, int32_t d)
// Toward zero
{
    return roundToPlaces(x, d, [](double value) { return std::trunc(value); });
}
//---------------------------------------------------------------------------
int32_t DoubleRuntime::widthBucket(double operand, double low, double high, int32_t count)
// Buckets count from the low bound, whichever side it lies on
{
    if (count <= 0) throw RuntimeException(sqlstate::InvalidArgumentForWidthBucketFunction, sourceMessage(doubleRuntimeSource, "count must be greater than zero"));
    if (std::isnan(operand) || std::isnan(low) || std::isnan(high))
        throw RuntimeException(sqlstate::InvalidArgumentForWidthBucketFunction, sourceMessage(doubleRuntimeSource, "operand, lower bound, and upper bound cannot be NaN"));
    if (std::isinf(low) || std::isinf(high)) throw RuntimeException(sqlstate::InvalidArgumentForWidthBucketFunction, sourceMessage(doubleRuntimeSource, "lower and upper bounds must be finite"));
    if (low == high) throw RuntimeException(sqlstate::InvalidArgumentForWidthBucketFunction, sourceMessage(doubleRuntimeSource, "lower bound cannot equal upper bound"));
    bool ascending = low < high;
    if (ascending ? (operand < low) : (operand > low)) return 0;
    if (ascending ? (operand > high) : (operand < high)) {
        if (count == INT32_MAX) throw RuntimeException(sqlstate::NumericValueOutOfRange, sourceMessage(doubleRuntimeSource, "numeric overflow"));
        return count + 1;
    }
    double e = ascending ? bucketsBelow(low, operand, high, count) : bucketsBelow(high, operand, low, count);
    if (e >= count) return ascending ? count : 1;
    int32_t bucket = static_cast<int32_t>(e);
    return ascending ? bucket + 1 : count - bucket;
}
//---------------------------------------------------------------------------
void DoubleRuntime::output(OutputTarget* target, TypeWord /*type*/, double value)
// By the session's extra_float_digits, the shortest text when the target
// asks for an exact one (binary results); the sign of -0 is kept
{
    const ValueSettings* settings = currentValueSettings();
    int32_t extraDigits = settings ? settings->extraFloatDigits : ValueSettings().extraFloatDigits;
    char buffer[32];
    std::string_view text;
    if (std::isnan(value)) {
        text = "NaN";
    } else if (std::isinf(value)) {
        text = (value < 0) ? "-Infinity" : "Infinity";
    } else if (extraDigits > 0 || target->wantsExactDouble()) {
        text = shortestDoubleText(buffer, value);
    } else {
        auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, std::max(15 + extraDigits, 1));
        text = std::string_view(buffer, result.ptr - buffer);
    }
    target->prepare(text.size());
    target->write(text.data(), text.size());
}
//---------------------------------------------------------------------------
std::string_view DoubleRuntime::shortestDoubleText(char (&buffer)[32], double value)
// The digits of the shortest scientific form decide; its exponent chooses
// the notation as %g does with 15 digits
{
    auto scientific = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific);
    std::string_view digits(buffer, scientific.ptr - buffer);
    auto mark = digits.find('e');
    int exponent = 0;
    std::from_chars(digits.data() + mark + 1 + (digits[mark + 1] == '+'), digits.data() + digits.size(), exponent);
    if (exponent < -4 || exponent >= 15) return digits;
    auto fixed = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
    return std::string_view(buffer, fixed.ptr - buffer);
}
//---------------------------------------------------------------------------
bool DoubleRuntime::toDecimal(double value, uint32_t scale, __int128& result, int32_t* dropped)
// From the digits and the exponent of the shortest scientific form d.ddde+XX
{
    if (!std::isfinite(value)) return false;
    char buffer[32];
    const char* end = std::to_chars(buffer, buffer + sizeof(buffer), std::fabs(value), std::chars_format::scientific).ptr;
    const char* mark = std::find(static_cast<const char*>(buffer), end, 'e');
    const char* point = std::find(static_cast<const char*>(buffer), mark, '.');
    unsigned __int128 digits = 0;
    for (const char* position = buffer; position < mark; ++position)
        if (position != point) digits = digits * 10 + static_cast<unsigned>(*position - '0');
    int32_t exponent = 0;
    std::from_chars(mark + 1 + (mark[1] == '+'), end, exponent);
    int32_t shift = exponent - static_cast<int32_t>(point == mark ? 0 : mark - point - 1) + static_cast<int32_t>(scale);
    constexpr unsigned __int128 limit = static_cast<unsigned __int128>(1) << 127;
    if (dropped) *dropped = 0;
    if (shift >= 0) {
        for (int32_t step = 0; step < shift && digits; ++step) {
            if (digits > limit / 10) return false;
            digits *= 10;
        }
    } else {
        unsigned __int128 power = 1;
        int32_t step = 0;
        for (; step < -shift && power <= digits; ++step) power *= 10;
        // Stopped early, the whole power exceeds ten times the digits
        unsigned __int128 quotient = (step < -shift) ? 0 : digits / power, remainder = (step < -shift) ? digits : digits % power;
        if (dropped)
            *dropped = remainder ? (value < 0 ? -1 : 1) : 0;
        else
            quotient += (step == -shift && remainder * 2 >= power);
        digits = quotient;
    }
    if (digits >= limit) return false;
    result = (value < 0) ? -static_cast<__int128>(digits) : static_cast<__int128>(digits);
    return true;
}
//---------------------------------------------------------------------------
double DoubleRuntime::input(RuntimeString text, TypeWord /*type*/, bool* error)
// Parses, releases the text, then reports
{
    double result = 0;
    bool valid = parseDouble(text.view(), result);
    RuntimeString::releaseTemporary(text);
    if (valid) return result;
    if (!error) throw RuntimeException(sqlstate::InvalidTextRepresentation, sourceMessage(doubleRuntimeSource, "invalid number format: invalid characters"));
    *error = true;
    return 0;
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor DoubleRuntime::Descriptors::compare = RuntimeFunctionDescriptor::describe("compare", &DoubleRuntime::compare, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor DoubleRuntime::Descriptors::cbrt = RuntimeFunctionDescriptor::describe("cbrt", &DoubleRuntime::cbrt, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor DoubleRuntime::Descriptors::sqrt = RuntimeFunctionDescriptor::describe("sqrt", &DoubleRuntime::sqrt, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor DoubleRuntime::Descriptors::log = RuntimeFunctionDescriptor::describe("log", &DoubleRuntime::log, 0);
const RuntimeFunctionDescriptor DoubleRuntime::Descriptors::log10 = RuntimeFunctionDescriptor::describe("log10", &DoubleRuntime::log10, 0);
const RuntimeFunctionDescriptor DoubleRuntime::Descriptors::logBase = RuntimeFunctionDescriptor::describe("logBase", &DoubleRuntime::logBase, 0);
const RuntimeFunctionDescriptor DoubleRuntime::Descriptors::round2 = RuntimeFunctionDescriptor::describe("round2", &DoubleRuntime::round2, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor DoubleRuntime::Descriptors::trunc2 = RuntimeFunctionDescriptor::describe("trunc2", &DoubleRuntime::trunc2, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor DoubleRuntime::Descriptors::widthBucket = RuntimeFunctionDescriptor::describe("widthBucket", &DoubleRuntime::widthBucket, 0);
const RuntimeFunctionDescriptor DoubleRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &DoubleRuntime::output, 0);
const RuntimeFunctionDescriptor DoubleRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &DoubleRuntime::input, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
