#include "rts/runtime/types/IntervalRuntime.hpp"
#include "rts/runtime/types/TimeUnits.hpp"
#include "cts/ir/IRType.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include <cmath>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The unit named in messages
constexpr const char intervalRuntimeSource[] = "rts/runtime/types/IntervalRuntime";
/// Seconds of a day, as a double
constexpr double secondsPerDay = 86400.0;
/// The days of a month wherever a month is converted
constexpr int32_t daysPerMonth = 30;
//---------------------------------------------------------------------------
/// Raises the error of a justified or negated part that leaves its range
[[noreturn]] void throwIntervalOutOfRange()
// The datetime field overflow of the interval type
{
    throw RuntimeException(sqlstate::DatetimeFieldOverflow, sourceMessage(intervalRuntimeSource, "interval out of range"));
}
//---------------------------------------------------------------------------
/// -a, an error for the smallest value
template <typename T>
T checkedNegate(T a)
// 0 - a overflows exactly for the smallest value
{
    T result;
    if (__builtin_sub_overflow(T(0), a, &result)) throwIntervalOutOfRange();
    return result;
}
//---------------------------------------------------------------------------
/// a + b, an error when the sum leaves the range
template <typename T>
T checkedAdd(T a, T b)
// Overflow-checked
{
    T result;
    if (__builtin_add_overflow(a, b, &result)) throwIntervalOutOfRange();
    return result;
}
//---------------------------------------------------------------------------
/// Is v a number in the range of int32_t (before truncation)?
bool fitsInt32(double v)
// NaN fails both comparisons
{
    return v >= -2147483648.0 && v <= 2147483647.0;
}
//---------------------------------------------------------------------------
/// Is v a number that converts to int64_t?
bool fitsInt64(double v)
// 2^63 itself is out of range
{
    return v >= -9223372036854775808.0 && v < 9223372036854775808.0;
}
//---------------------------------------------------------------------------
/// The fraction of v, with the sign of v
double fractionOf(double v)
// v - trunc(v)
{
    return v - std::trunc(v);
}
//---------------------------------------------------------------------------
/// The interval of scaled parts: m months, d days and microseconds as
/// doubles; fractions of months become days and fractions of days seconds.
/// A part out of its range (or NaN) raises numeric overflow.
IntervalValue fromScaledParts(double m, double d, double microseconds)
// Month fraction in days to the microsecond, day fractions in seconds, whole days of those carried up
{
    if (!fitsInt32(m) || !fitsInt32(d)) RuntimeFunctions::throwOverflow();
    double monthRemainder = std::rint(fractionOf(m) * daysPerMonth * microsecondsPerSecond) / microsecondsPerSecond;
    double seconds = std::rint((fractionOf(d) + fractionOf(monthRemainder)) * secondsPerDay * microsecondsPerSecond) / microsecondsPerSecond;
    double carriedDays = 0;
    if (std::fabs(seconds) >= secondsPerDay) {
        carriedDays = std::trunc(seconds / secondsPerDay);
        seconds -= carriedDays * secondsPerDay;
    }
    // The fraction of the month remainder went into the seconds: only its whole days are added, or a
    // remainder and days of opposite signs would lose or gain a day
    double days = std::trunc(monthRemainder) + std::trunc(d) + carriedDays;
    double time = std::rint(microseconds + seconds * microsecondsPerSecond);
    if (!fitsInt32(days) || !fitsInt64(time)) RuntimeFunctions::throwOverflow();
    return {static_cast<int64_t>(time), static_cast<int32_t>(days), static_cast<int32_t>(std::trunc(m))};
}
//---------------------------------------------------------------------------
/// The three-way comparison of two signed numbers
template <typename T>
int32_t compareParts(T a, T b)
// -1, 0 or 1
{
    return (a > b) - (a < b);
}
//---------------------------------------------------------------------------
/// Moves the whole days of the time part to the days (days out of range are an error)
void moveWholeDays(IntervalValue& a)
// The time part keeps its sign; whole days of an i64 time part fit in 27 bits
{
    a.days = checkedAdd(a.days, static_cast<int32_t>(a.microseconds / IntervalRuntime::microsecondsPerDay));
    a.microseconds %= IntervalRuntime::microsecondsPerDay;
}
//---------------------------------------------------------------------------
/// Moves the whole 30-day spans of the days to the months (months out of range are an error)
void moveWholeMonths(IntervalValue& a)
// The days keep their sign
{
    a.months = checkedAdd(a.months, a.days / daysPerMonth);
    a.days %= daysPerMonth;
}
//---------------------------------------------------------------------------
/// Gives the time part the sign of the days by moving one day; the time part is less than a day
void alignTimeWithDays(IntervalValue& a)
// Days of the other sign stay away from the ends of their range
{
    if (a.days > 0 && a.microseconds < 0) {
        a.days -= 1;
        a.microseconds += IntervalRuntime::microsecondsPerDay;
    } else if (a.days < 0 && a.microseconds > 0) {
        a.days += 1;
        a.microseconds -= IntervalRuntime::microsecondsPerDay;
    }
}
//---------------------------------------------------------------------------
/// A unit of dateTrunc. With a microsecond step the time part is truncated
/// to it and days and months are kept; without, the time part becomes 0 and
/// a month step makes the days 0 and truncates the months to its multiple
/// (no month step: days and months are kept).
struct TruncationUnit {
    /// The unit's word
    std::string_view word;
    /// The step of the time part, or 0
    int64_t microsecondStep;
    /// The step of the months, or 0
    int32_t monthStep;
};
/// The units of dateTrunc (weeks are refused separately)
constexpr TruncationUnit truncationUnits[] = {
    {"microsecond", 1, 0}, {"microseconds", 1, 0},
    {"millisecond", 1000, 0}, {"milliseconds", 1000, 0},
    {"second", 1000000, 0}, {"seconds", 1000000, 0},
    {"minute", 60000000, 0}, {"minutes", 60000000, 0},
    {"hour", 3600000000, 0}, {"hours", 3600000000, 0},
    {"day", 0, 0}, {"days", 0, 0},
    {"month", 0, 1}, {"months", 0, 1},
    {"quarter", 0, 3},
    {"year", 0, 12}, {"years", 0, 12},
    {"decade", 0, 120}, {"decades", 0, 120},
    {"century", 0, 1200}, {"centuries", 0, 1200},
    {"millennium", 0, 12000}, {"millennia", 0, 12000}, {"millenniums", 0, 12000},
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
int32_t IntervalRuntime::compareInterval(IntervalValue a, IntervalValue b)
// Months decide first, then days, then microseconds
{
    if (a.months != b.months) return compareParts(a.months, b.months);
    if (a.days != b.days) return compareParts(a.days, b.days);
    return compareParts(a.microseconds, b.microseconds);
}
//---------------------------------------------------------------------------
int32_t IntervalRuntime::sign(IntervalValue a)
// Any negative part makes the interval negative
{
    if (a.microseconds < 0 || a.months < 0 || a.days < 0) return -1;
    return (a.microseconds || a.months || a.days) ? 1 : 0;
}
//---------------------------------------------------------------------------
IntervalValue IntervalRuntime::abs(IntervalValue a)
// Part by part; a smallest part has no magnitude in its range
{
    return {a.microseconds < 0 ? checkedNegate(a.microseconds) : a.microseconds, a.days < 0 ? checkedNegate(a.days) : a.days, a.months < 0 ? checkedNegate(a.months) : a.months};
}
//---------------------------------------------------------------------------
IntervalValue IntervalRuntime::neg(IntervalValue a)
// Part by part; a smallest part has no negation in its range
{
    return {checkedNegate(a.microseconds), checkedNegate(a.days), checkedNegate(a.months)};
}
//---------------------------------------------------------------------------
IntervalValue IntervalRuntime::addInterval(IntervalValue a, IntervalValue b)
// Part by part, each checked
{
    IntervalValue result;
    if (__builtin_add_overflow(a.microseconds, b.microseconds, &result.microseconds) || __builtin_add_overflow(a.days, b.days, &result.days) || __builtin_add_overflow(a.months, b.months, &result.months))
        RuntimeFunctions::throwOverflow();
    return result;
}
//---------------------------------------------------------------------------
IntervalValue IntervalRuntime::subInterval(IntervalValue a, IntervalValue b)
// Part by part, each checked
{
    IntervalValue result;
    if (__builtin_sub_overflow(a.microseconds, b.microseconds, &result.microseconds) || __builtin_sub_overflow(a.days, b.days, &result.days) || __builtin_sub_overflow(a.months, b.months, &result.months))
        RuntimeFunctions::throwOverflow();
    return result;
}
//---------------------------------------------------------------------------
IntervalValue IntervalRuntime::mulDouble(IntervalValue a, double x)
// Each part scaled, the fractions carried down
{
    return fromScaledParts(a.months * x, a.days * x, static_cast<double>(a.microseconds) * x);
}
//---------------------------------------------------------------------------
IntervalValue IntervalRuntime::divDouble(IntervalValue a, double x)
// Each part divided, the fractions carried down
{
    if (x == 0) RuntimeFunctions::throwDiv0();
    return fromScaledParts(a.months / x, a.days / x, static_cast<double>(a.microseconds) / x);
}
//---------------------------------------------------------------------------
IntervalValue IntervalRuntime::justifyDays(IntervalValue a)
// Whole 30-day spans to the months, then the signs of months and days made to agree
{
    moveWholeMonths(a);
    if (a.months > 0 && a.days < 0) {
        a.months -= 1;
        a.days += daysPerMonth;
    } else if (a.months < 0 && a.days > 0) {
        a.months += 1;
        a.days -= daysPerMonth;
    }
    return a;
}
//---------------------------------------------------------------------------
IntervalValue IntervalRuntime::justifyHours(IntervalValue a)
// Whole days of the time part to the days, then the signs of days and time made to agree
{
    moveWholeDays(a);
    alignTimeWithDays(a);
    return a;
}
//---------------------------------------------------------------------------
IntervalValue IntervalRuntime::justifyInterval(IntervalValue a)
// Both moves first, then the signs made to agree from the months down. When
// days and time part have one sign, the days are moved to the months first
// too, so that days near the end of their range can take the time's days.
{
    if ((a.days > 0 && a.microseconds > 0) || (a.days < 0 && a.microseconds < 0)) moveWholeMonths(a);
    moveWholeDays(a);
    moveWholeMonths(a);
    if (a.months > 0 && (a.days < 0 || (a.days == 0 && a.microseconds < 0))) {
        a.days += daysPerMonth;
        a.months -= 1;
    } else if (a.months < 0 && (a.days > 0 || (a.days == 0 && a.microseconds > 0))) {
        a.days -= daysPerMonth;
        a.months += 1;
    }
    alignTimeWithDays(a);
    return a;
}
//---------------------------------------------------------------------------
double IntervalRuntime::extractEpoch(IntervalValue a)
// Every field with its sign: a negative interval lasts negative seconds, and
// months count as whole years of 365.25 days and the remaining 30-day months
{
    return static_cast<double>(a.microseconds) / microsecondsPerSecond + static_cast<double>(a.days) * secondsPerDay + static_cast<double>(a.months % 12) * (daysPerMonth * secondsPerDay) + static_cast<double>(a.months / 12) * (365.25 * secondsPerDay);
}
//---------------------------------------------------------------------------
IntervalValue IntervalRuntime::dateTrunc(RuntimeString unit, IntervalValue a)
// Looks the unit up; the message is built before the text is released
{
    std::string_view word = unit.view();
    const TruncationUnit* found = nullptr;
    for (auto& candidate : truncationUnits)
        if (candidate.word == word) found = &candidate;
    if (!found) {
        bool weeks = word == "week" || word == "weeks";
        std::string message = weeks ? std::string(sourceMessage(intervalRuntimeSource, "interval units \"weeks\" not supported because months usually have fractional weeks")) : formatText(sourceMessage(intervalRuntimeSource, "timestamp units \"{0}\" not recognized"), word);
        RuntimeString::releaseTemporary(unit);
        throw RuntimeException(sqlstate::InvalidParameterValue, message);
    }
    RuntimeString::releaseTemporary(unit);
    if (found->microsecondStep) {
        a.microseconds -= a.microseconds % found->microsecondStep;
        return a;
    }
    a.microseconds = 0;
    if (found->monthStep) {
        a.days = 0;
        a.months -= a.months % found->monthStep;
    }
    return a;
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor IntervalRuntime::Descriptors::compareInterval = RuntimeFunctionDescriptor::describe("compareInterval", &IntervalRuntime::compareInterval, 0);
const RuntimeFunctionDescriptor IntervalRuntime::Descriptors::sign = RuntimeFunctionDescriptor::describe("sign", &IntervalRuntime::sign, 0);
const RuntimeFunctionDescriptor IntervalRuntime::Descriptors::abs = RuntimeFunctionDescriptor::describe("abs", &IntervalRuntime::abs, 0);
const RuntimeFunctionDescriptor IntervalRuntime::Descriptors::neg = RuntimeFunctionDescriptor::describe("neg", &IntervalRuntime::neg, 0);
const RuntimeFunctionDescriptor IntervalRuntime::Descriptors::addInterval = RuntimeFunctionDescriptor::describe("addInterval", &IntervalRuntime::addInterval, 0);
const RuntimeFunctionDescriptor IntervalRuntime::Descriptors::subInterval = RuntimeFunctionDescriptor::describe("subInterval", &IntervalRuntime::subInterval, 0);
const RuntimeFunctionDescriptor IntervalRuntime::Descriptors::mulDouble = RuntimeFunctionDescriptor::describe("mulDouble", &IntervalRuntime::mulDouble, 0);
const RuntimeFunctionDescriptor IntervalRuntime::Descriptors::divDouble = RuntimeFunctionDescriptor::describe("divDouble", &IntervalRuntime::divDouble, 0);
const RuntimeFunctionDescriptor IntervalRuntime::Descriptors::justifyDays = RuntimeFunctionDescriptor::describe("justifyDays", &IntervalRuntime::justifyDays, 0);
const RuntimeFunctionDescriptor IntervalRuntime::Descriptors::justifyHours = RuntimeFunctionDescriptor::describe("justifyHours", &IntervalRuntime::justifyHours, 0);
const RuntimeFunctionDescriptor IntervalRuntime::Descriptors::justifyInterval = RuntimeFunctionDescriptor::describe("justifyInterval", &IntervalRuntime::justifyInterval, 0);
const RuntimeFunctionDescriptor IntervalRuntime::Descriptors::extractEpoch = RuntimeFunctionDescriptor::describe("extractEpoch", &IntervalRuntime::extractEpoch, 0);
const RuntimeFunctionDescriptor IntervalRuntime::Descriptors::dateTrunc = RuntimeFunctionDescriptor::describe("dateTrunc", &IntervalRuntime::dateTrunc, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
