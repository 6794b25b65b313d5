#include "rts/runtime/types/TimestampRuntime.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/TimeZone.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/ValueContext.hpp"
#include "rts/runtime/types/DateTimeDecoder.hpp"
#include "rts/runtime/types/TimeRuntime.hpp"
#include "rts/runtime/types/TimeUnits.hpp"
#include <atomic>
#include <cmath>
#include <string>
#include <string_view>
#include <sys/time.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The unit named in messages
constexpr const char timestampRuntimeSource[] = "rts/runtime/types/TimestampRuntime";
/// The range of astronomical years
constexpr int64_t minYear = -4712, maxYear = 99999;
//---------------------------------------------------------------------------
/// Is the type timestamptz (and not an array of it)?
bool isTimestampTZ(TypeWord type)
// The id decides
{
    return typeword::id(type) == static_cast<uint8_t>(SqlTypeId::TimestampTZ) && !typeword::isArray(type);
}
//---------------------------------------------------------------------------
/// Is a signed value a valid timestamp?
bool inRange(__int128 value)
// Both ends included
{
    return value >= static_cast<__int128>(TimeZone::minTimestamp) && value <= static_cast<__int128>(TimeZone::maxTimestamp);
}
//---------------------------------------------------------------------------
/// The value when it is a valid timestamp, else numeric overflow
uint64_t checked(__int128 value)
// Raised where the arithmetic leaves the range
{
    if (!inRange(value)) RuntimeFunctions::throwOverflow();
    return static_cast<uint64_t>(value);
}
//---------------------------------------------------------------------------
/// Reads decimal digits up to a non-digit; false for none or more than 9
bool readDigits(const char*& cursor, const char* end, int64_t& value)
// At most 9 digits, so the value cannot overflow
{
    const char* start = cursor;
    value = 0;
    while (cursor < end && *cursor >= '0' && *cursor <= '9') {
        if (cursor - start == 9) return false;
        value = value * 10 + (*cursor++ - '0');
    }
    return cursor > start;
}
//---------------------------------------------------------------------------
/// Consumes the character c at cursor
bool readChar(const char*& cursor, const char* end, char c)
// False at the end or for another character
{
    if (cursor == end || *cursor != c) return false;
    ++cursor;
    return true;
}
//---------------------------------------------------------------------------
/// The canonical form written by output; local receives the wall-clock
/// value, offset the seconds east of a zone suffix when hasOffset is set.
/// yearSlack widens the years by that many at both ends (the local time of a
/// timestamptz near an end of the range lies beyond it).
bool readCanonicalTimestamp(const char* cursor, const char* end, int64_t yearSlack, uint64_t& local, bool& hasOffset, int64_t& offset)
// year-month-day [BC ]hh:mm:ss[.ffffff | +hh[:mm]]; zone hours as the decoder takes them, up to 23
{
    int64_t year, month, day, hour, minute, second, fraction = 0;
    // A year of one or two digits follows the date order and gains a century,
    // and a month of three digits is a day of year: both are the decoder's
    const char* yearStart = cursor;
    if (!readDigits(cursor, end, year) || cursor - yearStart < 3 || !readChar(cursor, end, '-')) return false;
    const char* monthStart = cursor;
    if (!readDigits(cursor, end, month) || cursor - monthStart > 2 || !readChar(cursor, end, '-') || !readDigits(cursor, end, day) || !readChar(cursor, end, ' ')) return false;
    if (end - cursor >= 3 && std::string_view(cursor, 3) == "BC ") {
        // Year 0 is 1 BC, so "0000 BC" names no year: the decoder rejects it
        if (year == 0) return false;
        year = 1 - year;
        cursor += 3;
    }
    if (!readDigits(cursor, end, hour) || !readChar(cursor, end, ':') || !readDigits(cursor, end, minute) || !readChar(cursor, end, ':') ||
        !readDigits(cursor, end, second))
        return false;
    hasOffset = false;
    if (readChar(cursor, end, '.')) {
        const char* digits = cursor;
        if (end - digits != 6 || !readDigits(cursor, end, fraction)) return false;
    } else if (cursor != end) {
        int64_t sign = *cursor == '+' ? 1 : *cursor == '-' ? -1 : 0;
        int64_t zoneHours, zoneMinutes = 0;
        if (!sign || !readDigits(++cursor, end, zoneHours) || zoneHours > 23) return false;
        if (readChar(cursor, end, ':') && (!readDigits(cursor, end, zoneMinutes) || zoneMinutes > 59)) return false;
        hasOffset = true;
        offset = sign * (zoneHours * 3600 + zoneMinutes * 60);
    }
    if (cursor != end || year < minYear - yearSlack || year > maxYear + yearSlack || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;
    if (hour > 24 || minute > 59 || second > 59 || (hour == 24 && (minute || second || fraction))) return false;
    // 24:00:00 is the end of the day: midnight of the next one, which must exist
    if (hour == 24 && year == maxYear + yearSlack && month == 12 && day == 31) return false;
    local = static_cast<uint64_t>(dateToJulianDay(year, month, day) * microsecondsPerDay + hour * microsecondsPerHour + minute * microsecondsPerMinute + second * microsecondsPerSecond + fraction);
    return true;
}
//---------------------------------------------------------------------------
/// The outcome of a value that is valid when it lies in the timestamp range
DateTimeStatus rangeStatus(__int128 value)
// A well-formed text beyond the range has a field out of range
{
    return inRange(value) ? DateTimeStatus::Valid : DateTimeStatus::FieldOutOfRange;
}
//---------------------------------------------------------------------------
/// Reads a timestamp text as timestamp or timestamptz; a timestamp drops a zone
DateTimeStatus readTimestamp(const char* begin, const char* end, bool withZone, uint64_t& result)
// The fast path first, then the decoder. A timestamptz's local year may lie
// one beyond the range, as output writes it, when its UTC value is in range.
{
    uint64_t local;
    bool hasOffset;
    int64_t offset = 0, yearSlack = withZone ? 1 : 0;
    if (readCanonicalTimestamp(begin, end, yearSlack, local, hasOffset, offset)) {
        if (!withZone) {
            result = local;
            return DateTimeStatus::Valid;
        }
        if (!hasOffset) {
            result = sessionTimeZone()->localToUtc(local);
            return DateTimeStatus::Valid;
        }
        __int128 utc = static_cast<__int128>(local) - offset * microsecondsPerSecond;
        result = static_cast<uint64_t>(utc);
        return rangeStatus(utc);
    }
    DateTimeTokens tokens;
    BrokenDownTime fields;
    int32_t zone = 0;
    if (!tokenizeDateTime(tokens, begin, end)) return DateTimeStatus::BadFormat;
    DateTimeStatus status = decodeDateTime(tokens, fields, withZone ? &zone : nullptr);
    if (status != DateTimeStatus::Valid) return status;
    if (fields.year < minYear - yearSlack || fields.year > maxYear + yearSlack) return DateTimeStatus::FieldOutOfRange;
    __int128 value = static_cast<__int128>(dateToJulianDay(fields.year, fields.month, fields.day)) * microsecondsPerDay + fields.hour * microsecondsPerHour +
                     fields.minute * microsecondsPerMinute + fields.second * microsecondsPerSecond + fields.microseconds;
    if (withZone) value -= static_cast<__int128>(zone) * microsecondsPerSecond;
    result = static_cast<uint64_t>(value);
    return rangeStatus(value);
}
//---------------------------------------------------------------------------
/// The text of a temporary or persistent string argument
std::string_view viewOf(const RuntimeString& text)
// The bytes stay with the string
{
    return std::string_view(text.data(), text.length());
}
//---------------------------------------------------------------------------
/// The compiled-in zone of a name given to AT TIME ZONE
const TimeZone* namedTimeZone(RuntimeString zone)
// The name is released before a result or an error
{
    const TimeZone* found = findTimeZone(viewOf(zone));
    if (!found) {
        std::string message = formatText(sourceMessage(timestampRuntimeSource, "time zone \"{0}\" not recognized"), viewOf(zone));
        RuntimeString::releaseTemporary(zone);
        throw RuntimeException(sqlstate::InvalidParameterValue, message);
    }
    RuntimeString::releaseTemporary(zone);
    return found;
}
//---------------------------------------------------------------------------
/// Moves a timestamp by months, clamping the day of month and keeping the time of day
uint64_t moveMonths(uint64_t timestamp, int64_t months)
// Carries into years; a year out of range is an overflow
{
    int64_t dayNumber = static_cast<int64_t>(timestamp / microsecondsPerDay), time = static_cast<int64_t>(timestamp % microsecondsPerDay);
    int64_t year, month, day;
    julianDayToDate(dayNumber, year, month, day);
    int64_t total = year * 12 + (month - 1) + months;
    int64_t newYear = total >= 0 ? total / 12 : -((-total + 11) / 12);
    int64_t newMonth = total - newYear * 12 + 1;
    if (newYear < minYear || newYear > maxYear) RuntimeFunctions::throwOverflow();
    if (day > daysInMonth(newYear, newMonth)) day = daysInMonth(newYear, newMonth);
    return checked(static_cast<__int128>(dateToJulianDay(newYear, newMonth, day)) * microsecondsPerDay + time);
}
//---------------------------------------------------------------------------
/// Adds microseconds, days and months in this order, each step checked
uint64_t shiftTimestamp(uint64_t timestamp, __int128 microseconds, int64_t days, int64_t months)
// Days before months: 2001-01-31 + '1 mon 1 day' is 2001-03-01
{
    uint64_t result = checked(static_cast<__int128>(timestamp) + microseconds);
    result = checked(static_cast<__int128>(result) + static_cast<__int128>(days) * microsecondsPerDay);
    return months ? moveMonths(result, months) : result;
}
//---------------------------------------------------------------------------
/// A unit of dateTrunc and the field it truncates to
enum class TruncationField { Microsecond, Millisecond, Second, Minute, Hour, Day, Week, Month, Quarter, Year, Decade, Century, Millennium };
/// The unit words of dateTrunc
struct TruncationWord {
    std::string_view word;
    TruncationField field;
};
constexpr TruncationWord truncationWords[] = {
    {"microsecond", TruncationField::Microsecond}, {"microseconds", TruncationField::Microsecond},
    {"millisecond", TruncationField::Millisecond}, {"milliseconds", TruncationField::Millisecond},
    {"second", TruncationField::Second}, {"seconds", TruncationField::Second},
    {"minute", TruncationField::Minute}, {"minutes", TruncationField::Minute},
    {"hour", TruncationField::Hour}, {"hours", TruncationField::Hour},
    {"day", TruncationField::Day}, {"days", TruncationField::Day},
    {"week", TruncationField::Week}, {"weeks", TruncationField::Week},
    {"month", TruncationField::Month}, {"months", TruncationField::Month},
    {"quarter", TruncationField::Quarter},
    {"year", TruncationField::Year}, {"years", TruncationField::Year},
    {"decade", TruncationField::Decade}, {"decades", TruncationField::Decade},
    {"century", TruncationField::Century}, {"centuries", TruncationField::Century},
    {"millennium", TruncationField::Millennium}, {"millennia", TruncationField::Millennium}, {"millenniums", TruncationField::Millennium},
};
//---------------------------------------------------------------------------
/// The timestamp truncated to the start of a unit
uint64_t truncateTimestamp(TruncationField field, uint64_t timestamp)
// Units up to a day by the step; longer ones through the date
{
    static constexpr int64_t steps[] = {1, 1000, microsecondsPerSecond, microsecondsPerMinute, microsecondsPerHour, microsecondsPerDay};
    auto index = static_cast<unsigned>(field);
    if (index < std::size(steps)) return checked(static_cast<__int128>(timestamp - timestamp % static_cast<uint64_t>(steps[index])));
    int64_t dayNumber = static_cast<int64_t>(timestamp / microsecondsPerDay);
    // Julian day 0 was a Monday
    if (field == TruncationField::Week) return checked(static_cast<__int128>(dayNumber - dayNumber % 7) * microsecondsPerDay);
    int64_t year, month, day;
    julianDayToDate(dayNumber, year, month, day);
    switch (field) {
        case TruncationField::Month: break;
        case TruncationField::Quarter: month = (month - 1) / 3 * 3 + 1; break;
        case TruncationField::Year: month = 1; break;
        case TruncationField::Decade: year = year / 10 * 10, month = 1; break;
        case TruncationField::Century: year = year / 100 * 100, month = 1; break;
        default: year = year / 1000 * 1000, month = 1; break;
    }
    return checked(static_cast<__int128>(dateToJulianDay(year, month, 1)) * microsecondsPerDay);
}
//---------------------------------------------------------------------------
/// Fills a current-timestamp cell once: the first compare-and-swap against 0 wins
uint64_t fillOnce(std::atomic<uint64_t>& cell, uint64_t (*compute)())
// Every racer returns the stored value
{
    uint64_t value = cell.load();
    if (value) return value;
    uint64_t expected = 0;
    cell.compare_exchange_strong(expected, compute());
    return cell.load();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t TimestampRuntime::input(RuntimeString text, TypeWord type, bool* error)
// Trimmed, read, and the text released before a result or an error
{
    if (error) *error = false;
    bool withZone = isTimestampTZ(type);
    const char* begin = text.data();
    const char* end = begin + text.length();
    while (begin < end && *begin == ' ') ++begin;
    while (begin < end && end[-1] == ' ') --end;
    uint64_t result = 0;
    DateTimeStatus status;
    try {
        status = readTimestamp(begin, end, withZone, result);
    } catch (const RuntimeException& error) {
        // A local time whose UTC value leaves the range is out of range
        if (error.getCode() != sqlstate::NumericValueOutOfRange) {
            RuntimeString::releaseTemporary(text);
            throw;
        }
        status = DateTimeStatus::FieldOutOfRange;
    }
    if (status == DateTimeStatus::Valid) {
        RuntimeString::releaseTemporary(text);
        return result;
    }
    rejectDateTimeInput(status, withZone ? "timestamptz" : "timestamp", std::string_view(begin, end - begin), text, error);
    return 0;
}
//---------------------------------------------------------------------------
void TimestampRuntime::output(OutputTarget* target, TypeWord type, uint64_t value)
// Built backwards in a local buffer, then one prepare and one write
{
    char buffer[64];
    char* end = buffer + sizeof(buffer);
    char* cursor = end;
    uint64_t local = value;
    if (isTimestampTZ(type)) {
        // The offset is applied unchecked: a stored value near an end of the
        // range prints as its local time beyond that end instead of failing
        int32_t offset = sessionTimeZone()->offsetAtTimestamp(value);
        local = static_cast<uint64_t>(static_cast<int64_t>(value) + int64_t(offset) * int64_t(microsecondsPerSecond));
        uint64_t seconds = (local >= value ? local - value : value - local) / microsecondsPerSecond;
        // Local mean time has offsets with seconds; dropping them would move the instant on reading back
        if (seconds % 60) {
            cursor = formatDecimalBackwardPadded(cursor, seconds % 60, 2);
            *--cursor = ':';
        }
        if (seconds % 3600) {
            cursor = formatDecimalBackwardPadded(cursor, seconds / 60 % 60, 2);
            *--cursor = ':';
        }
        cursor = formatDecimalBackwardPadded(cursor, seconds / 3600, 2);
        *--cursor = local >= value ? '+' : '-';
    }
    cursor = TimeRuntime::formatTimeBackward(cursor, local % microsecondsPerDay);
    *--cursor = ' ';
    int64_t year, month, day;
    julianDayToDate(static_cast<int64_t>(local / microsecondsPerDay), year, month, day);
    if (year <= 0) {
        cursor -= 3;
        std::char_traits<char>::copy(cursor, " BC", 3);
        year = 1 - year;
    }
    cursor = formatDecimalBackwardPadded(cursor, static_cast<uint64_t>(day), 2);
    *--cursor = '-';
    cursor = formatDecimalBackwardPadded(cursor, static_cast<uint64_t>(month), 2);
    *--cursor = '-';
    cursor = formatDecimalBackwardPadded(cursor, static_cast<uint64_t>(year), 4);
    target->prepare(static_cast<uint64_t>(end - cursor));
    target->write(cursor, static_cast<uint64_t>(end - cursor));
}
//---------------------------------------------------------------------------
uint64_t TimestampRuntime::makeTimestamp(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, double second)
// NaN fails every range comparison; the rounded second is not capped
{
    int64_t astronomical = year < 0 ? int64_t(year) + 1 : year;
    bool valid = year != 0 && astronomical >= minYear && astronomical <= maxYear && month >= 1 && month <= 12 && day >= 1 &&
                 day <= daysInMonth(astronomical, month) && hour >= 0 && hour <= 24 && minute >= 0 && minute <= 59 && second >= 0 && second < 60 &&
                 (hour < 24 || (minute <= 0 && second <= 0));
    if (!valid)
        throw RuntimeException(sqlstate::DatetimeFieldOverflow, formatText(sourceMessage(timestampRuntimeSource, "timestamp field value out of range: {0}-{1}-{2} {3}:{4}:{5}"), year, month, day, hour, minute, second));
    // 24:00:00 is midnight of the next day, which must exist
    if (hour == 24 && astronomical == maxYear && month == 12 && day == 31)
        throw RuntimeException(sqlstate::DatetimeFieldOverflow, formatText(sourceMessage(timestampRuntimeSource, "timestamp field value out of range: {0}-{1}-{2} {3}:{4}:{5}"), year, month, day, hour, minute, second));
    return static_cast<uint64_t>(dateToJulianDay(astronomical, month, day) * microsecondsPerDay + hour * microsecondsPerHour + minute * microsecondsPerMinute +
                                 static_cast<int64_t>(std::rint(second * microsecondsPerSecond)));
}
//---------------------------------------------------------------------------
uint64_t TimestampRuntime::addInterval(uint64_t timestamp, IntervalValue interval)
// Microseconds, days, months
{
    return shiftTimestamp(timestamp, interval.microseconds, interval.days, interval.months);
}
//---------------------------------------------------------------------------
uint64_t TimestampRuntime::subInterval(uint64_t timestamp, IntervalValue interval)
// The negated parts, widened so that the smallest values negate
{
    return shiftTimestamp(timestamp, -static_cast<__int128>(interval.microseconds), -static_cast<int64_t>(interval.days), -static_cast<int64_t>(interval.months));
}
//---------------------------------------------------------------------------
uint64_t TimestampRuntime::addToTimestamp(uint64_t timestamp, uint64_t time)
// Checked against the maximum
{
    return checked(static_cast<__int128>(timestamp) + time);
}
//---------------------------------------------------------------------------
uint64_t TimestampRuntime::subFromTimestamp(uint64_t timestamp, uint64_t time)
// Checked against the minimum
{
    return checked(static_cast<__int128>(timestamp) - time);
}
//---------------------------------------------------------------------------
IntervalValue TimestampRuntime::subTimestamp(uint64_t a, uint64_t b)
// Both are below 2^62, so the difference fits
{
    return {static_cast<int64_t>(a) - static_cast<int64_t>(b), 0, 0};
}
//---------------------------------------------------------------------------
IntervalValue TimestampRuntime::subTimestampDays(uint64_t a, uint64_t b)
// The days of the timestamp range fit the days part
{
    return IntervalRuntime::justifyHours(subTimestamp(a, b));
}
//---------------------------------------------------------------------------
uint64_t TimestampRuntime::getCurrentTimestampRaw()
// gettimeofday, shifted from the Unix epoch
{
    timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<uint64_t>(now.tv_sec) * microsecondsPerSecond + static_cast<uint64_t>(now.tv_usec) + static_cast<uint64_t>(-TimeZone::unixEpochSeconds) * microsecondsPerSecond;
}
//---------------------------------------------------------------------------
uint64_t TimestampRuntime::getCurrentTimestamp()
// The transaction's UTC cell; the wall clock without a transaction
{
    ValueContext* context = currentValueContext();
    if (!context || !context->currentTimestamp) return getCurrentTimestampRaw();
    return fillOnce(*context->currentTimestamp, &getCurrentTimestampRaw);
}
//---------------------------------------------------------------------------
uint64_t TimestampRuntime::getLocalTimestamp()
// The transaction's local cell, derived from its UTC cell
{
    auto local = [] { return sessionTimeZone()->utcToLocal(getCurrentTimestamp()); };
    ValueContext* context = currentValueContext();
    if (!context || !context->localTimestamp) return local();
    return fillOnce(*context->localTimestamp, local);
}
//---------------------------------------------------------------------------
uint64_t TimestampRuntime::utcToLocal(uint64_t timestamp)
// The session's zone
{
    return sessionTimeZone()->utcToLocal(timestamp);
}
//---------------------------------------------------------------------------
uint64_t TimestampRuntime::localToUtc(uint64_t timestamp)
// The session's zone
{
    return sessionTimeZone()->localToUtc(timestamp);
}
//---------------------------------------------------------------------------
uint64_t TimestampRuntime::atTimeZone(uint64_t timestamp, RuntimeString zone)
// The local time of the instant in the zone
{
    return namedTimeZone(zone)->utcToLocal(timestamp);
}
//---------------------------------------------------------------------------
uint64_t TimestampRuntime::atTimeZoneToUtc(uint64_t timestamp, RuntimeString zone)
// The instant of the zone's local time
{
    return namedTimeZone(zone)->localToUtc(timestamp);
}
//---------------------------------------------------------------------------
uint64_t TimestampRuntime::dateTrunc(RuntimeString unit, uint64_t timestamp)
// The unit word matched exactly
{
    std::string_view word = viewOf(unit);
    for (const TruncationWord& entry : truncationWords)
        if (entry.word == word) {
            RuntimeString::releaseTemporary(unit);
            return truncateTimestamp(entry.field, timestamp);
        }
    std::string message = formatText(sourceMessage(timestampRuntimeSource, "timestamp units \"{0}\" not recognized"), word);
    RuntimeString::releaseTemporary(unit);
    throw RuntimeException(sqlstate::InvalidParameterValue, message);
}
//---------------------------------------------------------------------------
bool TimestampRuntime::overlaps(uint64_t start1, uint64_t end1, uint64_t start2, uint64_t end2)
// The ends of each period ordered first
{
    uint64_t lo1 = std::min(start1, end1), hi1 = std::max(start1, end1);
    uint64_t lo2 = std::min(start2, end2), hi2 = std::max(start2, end2);
    return lo2 < lo1 ? lo1 < hi2 : (lo1 == lo2 || lo2 < hi1);
}
//---------------------------------------------------------------------------
// The descriptors
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &TimestampRuntime::input, 0);
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &TimestampRuntime::output, 0);
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::makeTimestamp = RuntimeFunctionDescriptor::describe("makeTimestamp", &TimestampRuntime::makeTimestamp, 0);
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::addInterval = RuntimeFunctionDescriptor::describe("addInterval", &TimestampRuntime::addInterval, 0);
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::subInterval = RuntimeFunctionDescriptor::describe("subInterval", &TimestampRuntime::subInterval, 0);
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::addToTimestamp = RuntimeFunctionDescriptor::describe("addToTimestamp", &TimestampRuntime::addToTimestamp, 0);
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::subFromTimestamp = RuntimeFunctionDescriptor::describe("subFromTimestamp", &TimestampRuntime::subFromTimestamp, 0);
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::subTimestamp = RuntimeFunctionDescriptor::describe("subTimestamp", &TimestampRuntime::subTimestamp, 0);
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::subTimestampDays = RuntimeFunctionDescriptor::describe("subTimestampDays", &TimestampRuntime::subTimestampDays, 0);
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::getCurrentTimestampRaw = RuntimeFunctionDescriptor::describe("getCurrentTimestampRaw", &TimestampRuntime::getCurrentTimestampRaw, 0);
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::getCurrentTimestamp = RuntimeFunctionDescriptor::describe("getCurrentTimestamp", &TimestampRuntime::getCurrentTimestamp, 0);
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::getLocalTimestamp = RuntimeFunctionDescriptor::describe("getLocalTimestamp", &TimestampRuntime::getLocalTimestamp, 0);
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::utcToLocal = RuntimeFunctionDescriptor::describe("utcToLocal", &TimestampRuntime::utcToLocal, 0);
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::localToUtc = RuntimeFunctionDescriptor::describe("localToUtc", &TimestampRuntime::localToUtc, 0);
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::atTimeZone = RuntimeFunctionDescriptor::describe("atTimeZone", &TimestampRuntime::atTimeZone, 0);
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::atTimeZoneToUtc = RuntimeFunctionDescriptor::describe("atTimeZoneToUtc", &TimestampRuntime::atTimeZoneToUtc, 0);
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::dateTrunc = RuntimeFunctionDescriptor::describe("dateTrunc", &TimestampRuntime::dateTrunc, 0);
const RuntimeFunctionDescriptor TimestampRuntime::Descriptors::overlaps = RuntimeFunctionDescriptor::describe("overlaps", &TimestampRuntime::overlaps, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
