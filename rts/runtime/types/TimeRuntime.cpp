#include "rts/runtime/types/TimeRuntime.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/DateTimeDecoder.hpp"
#include "rts/runtime/types/TimeUnits.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include <cmath>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The unit named in messages
constexpr const char timeRuntimeSource[] = "rts/runtime/types/TimeRuntime";
/// Microseconds of a second, a minute, an hour and a day
constexpr uint64_t perSecond = 1000000, perMinute = 60 * perSecond, perHour = 60 * perMinute, perDay = 24 * perHour;
//---------------------------------------------------------------------------
/// Reads the decimal digits of [cursor, end) up to a non-digit; false for none
bool readDigits(const char*& cursor, const char* end, uint64_t& value)
// At most 9 digits, so the value cannot overflow
{
    const char* start = cursor;
    value = 0;
    while (cursor < end && *cursor >= '0' && *cursor <= '9' && cursor - start < 9) value = value * 10 + static_cast<uint64_t>(*cursor++ - '0');
    return cursor > start && (cursor == end || *cursor < '0' || *cursor > '9');
}
//---------------------------------------------------------------------------
/// The canonical form HH:MM:SS[.f], with one to six fraction digits; false
/// when the text has another form or is out of range
bool readCanonicalTime(const char* cursor, const char* end, uint64_t& result)
// Hour 24 only as 24:00:00, the end of the day
{
    uint64_t hour, minute, second, fraction = 0;
    if (!readDigits(cursor, end, hour) || cursor == end || *cursor++ != ':') return false;
    if (!readDigits(cursor, end, minute) || cursor == end || *cursor++ != ':') return false;
    if (!readDigits(cursor, end, second)) return false;
    if (cursor != end) {
        if (*cursor++ != '.' || !readMicrosecondDigits(cursor, end, fraction) || cursor != end) return false;
    }
    if (hour > 24 || minute > 59 || second > 59) return false;
    if (hour == 24) {
        if (minute || second || fraction) return false;
        result = perDay;
        return true;
    }
    result = hour * perHour + minute * perMinute + second * perSecond + fraction;
    return true;
}
//---------------------------------------------------------------------------
/// Any time text through the date/time decoder; a zone is dropped
DateTimeStatus readTime(const char* begin, const char* end, uint64_t& result)
// The fast path first
{
    if (readCanonicalTime(begin, end, result)) return DateTimeStatus::Valid;
    DateTimeTokens tokens;
    BrokenDownTime fields;
    if (!tokenizeDateTime(tokens, begin, end)) return DateTimeStatus::BadFormat;
    DateTimeStatus status = decodeTimeOnly(tokens, fields, nullptr);
    if (status != DateTimeStatus::Valid) return status;
    result = static_cast<uint64_t>(fields.hour * static_cast<int64_t>(perHour) + fields.minute * static_cast<int64_t>(perMinute) +
                                   fields.second * static_cast<int64_t>(perSecond) + fields.microseconds);
    // A leap second may reach 24:00:00 but not pass it: a time of day ends there
    if (result > perDay) return DateTimeStatus::FieldOutOfRange;
    return status;
}
//---------------------------------------------------------------------------
/// Moves a time of day forward or back by a magnitude of microseconds, modulo a day
uint64_t moveTime(uint64_t time, bool forward, uint64_t magnitude)
// The magnitude is reduced first so that nothing overflows
{
    uint64_t step = magnitude % perDay;
    if (forward) return time + step >= perDay ? time + step - perDay : time + step;
    return time >= step ? time - step : time + perDay - step;
}
/// The magnitude of a signed count, exact for the smallest value
uint64_t timeMagnitudeOf(int64_t value)
// Unsigned negation
{
    return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
char* TimeRuntime::formatTimeBackward(char* end, uint64_t microseconds)
// Fraction first, then seconds, minutes and hours
{
    uint64_t fraction = microseconds % perSecond;
    uint64_t seconds = microseconds / perSecond;
    char* cursor = formatFractionBackward(end, fraction, 6);
    cursor = formatDecimalBackwardPadded(cursor, seconds % 60, 2);
    *--cursor = ':';
    cursor = formatDecimalBackwardPadded(cursor, seconds / 60 % 60, 2);
    *--cursor = ':';
    return formatDecimalBackwardPadded(cursor, seconds / 3600, 2);
}
//---------------------------------------------------------------------------
uint64_t TimeRuntime::input(RuntimeString text, TypeWord /*type*/, bool* error)
// Trimmed, read, and the text released before a result or an error
{
    if (error) *error = false;
    const char* begin = text.data();
    const char* end = begin + text.length();
    while (begin < end && *begin == ' ') ++begin;
    while (begin < end && end[-1] == ' ') --end;
    uint64_t result;
    DateTimeStatus status = readTime(begin, end, result);
    if (status == DateTimeStatus::Valid) {
        RuntimeString::releaseTemporary(text);
        return result;
    }
    rejectDateTimeInput(status, "time", std::string_view(begin, end - begin), text, error);
    return 0;
}
//---------------------------------------------------------------------------
void TimeRuntime::output(OutputTarget* target, TypeWord /*type*/, uint64_t value)
// Built backwards in a local buffer, then one prepare and one write
{
    char buffer[maxTimeLength];
    char* end = buffer + sizeof(buffer);
    char* begin = formatTimeBackward(end, value);
    target->prepare(static_cast<uint64_t>(end - begin));
    target->write(begin, static_cast<uint64_t>(end - begin));
}
//---------------------------------------------------------------------------
uint64_t TimeRuntime::makeTime(int32_t hour, int32_t minute, double second)
// NaN fails every range comparison
{
    bool valid = hour >= 0 && hour <= 24 && minute >= 0 && minute <= 59 && second >= 0 && second < 60;
    double micros = valid ? std::rint(second * static_cast<double>(perSecond)) : 0;
    valid = valid && micros <= 59999999.0 && (hour < 24 || (minute == 0 && second == 0));
    if (!valid)
        throw RuntimeException(sqlstate::DatetimeFieldOverflow, formatText(sourceMessage(timeRuntimeSource, "time field value out of range: {0}-{1}-{2}"), hour, minute, second));
    return static_cast<uint64_t>(hour) * perHour + static_cast<uint64_t>(minute) * perMinute + static_cast<uint64_t>(micros);
}
//---------------------------------------------------------------------------
uint64_t TimeRuntime::getLocalTime()
// The time of day of the transaction's local timestamp
{
    return TimestampRuntime::getLocalTimestamp() % perDay;
}
//---------------------------------------------------------------------------
uint64_t TimeRuntime::addInterval(uint64_t time, IntervalValue interval)
// Days and months are ignored
{
    return moveTime(time, interval.microseconds >= 0, timeMagnitudeOf(interval.microseconds));
}
//---------------------------------------------------------------------------
uint64_t TimeRuntime::subInterval(uint64_t time, IntervalValue interval)
// The direction reversed, so that the smallest microseconds need no negation
{
    return moveTime(time, interval.microseconds < 0, timeMagnitudeOf(interval.microseconds));
}
//---------------------------------------------------------------------------
IntervalValue TimeRuntime::subTime(uint64_t a, uint64_t b)
// Both lie within a day, so the difference fits
{
    return {static_cast<int64_t>(a) - static_cast<int64_t>(b), 0, 0};
}
//---------------------------------------------------------------------------
// The descriptors
const RuntimeFunctionDescriptor TimeRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &TimeRuntime::input, 0);
const RuntimeFunctionDescriptor TimeRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &TimeRuntime::output, 0);
const RuntimeFunctionDescriptor TimeRuntime::Descriptors::makeTime = RuntimeFunctionDescriptor::describe("makeTime", &TimeRuntime::makeTime, 0);
const RuntimeFunctionDescriptor TimeRuntime::Descriptors::getLocalTime = RuntimeFunctionDescriptor::describe("getLocalTime", &TimeRuntime::getLocalTime, 0);
const RuntimeFunctionDescriptor TimeRuntime::Descriptors::addInterval = RuntimeFunctionDescriptor::describe("addInterval", &TimeRuntime::addInterval, 0);
const RuntimeFunctionDescriptor TimeRuntime::Descriptors::subInterval = RuntimeFunctionDescriptor::describe("subInterval", &TimeRuntime::subInterval, 0);
const RuntimeFunctionDescriptor TimeRuntime::Descriptors::subTime = RuntimeFunctionDescriptor::describe("subTime", &TimeRuntime::subTime, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
