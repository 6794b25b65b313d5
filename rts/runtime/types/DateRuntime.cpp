#include "infra/util/FormatText.hpp"
#include "infra/util/Int128Logic.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/DateRuntime.hpp"
#include "rts/runtime/types/DateTimeDecoder.hpp"
#include "rts/runtime/types/DateTimeTokens.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The unit named in messages
constexpr const char dateRuntimeSource[] = "rts/runtime/types/DateRuntime";
/// The smallest and largest astronomical year of a date
constexpr int64_t minYear = -4712;
constexpr int64_t maxYear = 99999;
//---------------------------------------------------------------------------
/// The day number of an astronomical year, month and day, when valid
bool validDate(int64_t year, int64_t month, int64_t day, uint32_t& date)
// Year range first, so that the calendar sees sane values only
{
    if (year < minYear || year > maxYear || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;
    date = static_cast<uint32_t>(dateToJulianDay(year, month, day));
    return true;
}
//---------------------------------------------------------------------------
/// Reads the canonical form digits-digits-digits[ BC]; false for any other text
bool readCanonicalDate(std::string_view text, uint32_t& date)
// No tokenizing and no keyword lookups
{
    const char* cursor = text.data();
    const char* end = cursor + text.size();
    uint64_t year, month, day;
    // A year of one or two digits follows the date order and gains a century,
    // and a month of three digits is a day of year: both are the decoder's
    const char* start = cursor;
    if (!readDecimalDigits(cursor, end, year) || cursor - start < 3 || cursor == end || *cursor++ != '-') return false;
    start = cursor;
    if (!readDecimalDigits(cursor, end, month) || cursor - start > 2 || cursor == end || *cursor++ != '-') return false;
    if (!readDecimalDigits(cursor, end, day)) return false;
    bool bc = false;
    if (cursor != end) {
        if (std::string_view(cursor, end - cursor) != " BC") return false;
        bc = true;
    }
    // Year 0 is 1 BC, so "0000 BC" names no year: the decoder rejects it
    if ((bc && year == 0) || year > static_cast<uint64_t>(maxYear) || month > 12 || day > 31) return false;
    int64_t astronomical = bc ? 1 - static_cast<int64_t>(year) : static_cast<int64_t>(year);
    return validDate(astronomical, static_cast<int64_t>(month), static_cast<int64_t>(day), date);
}
//---------------------------------------------------------------------------
/// Reads any other date text through the date/time decoder
DateTimeStatus decodeDateText(std::string_view text, uint32_t& date)
// Time fields and zones are dropped
{
    DateTimeTokens tokens;
    BrokenDownTime fields;
    if (!tokenizeDateTime(tokens, text.data(), text.data() + text.size())) return DateTimeStatus::BadFormat;
    DateTimeStatus status = decodeDateTime(tokens, fields, nullptr);
    if (status != DateTimeStatus::Valid) return status;
    return validDate(fields.year, fields.month, fields.day, date) ? DateTimeStatus::Valid : DateTimeStatus::FieldOutOfRange;
}
//---------------------------------------------------------------------------
/// The astronomical year, month and day of a date
struct CalendarDate {
    int64_t year, month, day;

    /// Constructor
    explicit CalendarDate(uint32_t date) { julianDayToDate(date, year, month, day); }
};
//---------------------------------------------------------------------------
/// A BC-numbered year of an astronomical one: no year 0
int32_t eraYear(int64_t year)
// 0 is 1 BC
{
    return static_cast<int32_t>(year > 0 ? year : year - 1);
}
//---------------------------------------------------------------------------
/// The ISO weekday of a day number, 1 Monday ... 7 Sunday
int64_t isoWeekday(int64_t date)
// Day number 0 was a Monday
{
    return date % 7 + 1;
}
//---------------------------------------------------------------------------
/// The ISO weeks of a year: 53 when it starts on a Thursday, or on a Wednesday in a leap year
int64_t isoWeeksOfYear(int64_t year)
// By the weekday of January 1
{
    int64_t first = isoWeekday(dateToJulianDay(year, 1, 1));
    return (first == 4 || (first == 3 && daysInMonth(year, 2) == 29)) ? 53 : 52;
}
//---------------------------------------------------------------------------
/// The ISO week and the astronomical ISO year of a date
void isoWeekOf(uint32_t date, int64_t& week, int64_t& isoYear)
// By the day of the year less the ISO weekday
{
    CalendarDate calendar(date);
    int64_t doy = date - dateToJulianDay(calendar.year, 1, 1) + 1;
    int64_t d = doy - isoWeekday(date);
    if (d < -3) {
        isoYear = calendar.year - 1;
        week = isoWeeksOfYear(isoYear);
        return;
    }
    week = (d + 10) / 7;
    isoYear = calendar.year;
    if (d > 360 && week > isoWeeksOfYear(calendar.year)) {
        week = 1;
        isoYear = calendar.year + 1;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t DateRuntime::input(RuntimeString text, TypeWord /*type*/, bool* error)
// Fast path for the canonical form, then the decoder; the text released before a result or an error
{
    if (error) *error = false;
    std::string_view trimmed = trimSpaces(text.data(), text.data() + text.length());
    uint32_t date = 0;
    DateTimeStatus status = readCanonicalDate(trimmed, date) ? DateTimeStatus::Valid : decodeDateText(trimmed, date);
    if (status == DateTimeStatus::Valid) {
        RuntimeString::releaseTemporary(text);
        return date;
    }
    rejectDateTimeInput(status, "date", trimmed, text, error);
    return 0;
}
//---------------------------------------------------------------------------
void DateRuntime::output(OutputTarget* target, TypeWord /*type*/, uint32_t date)
// Built backwards in a local buffer, then one prepare and one write
{
    CalendarDate calendar(date);
    bool bc = calendar.year <= 0;
    uint64_t year = static_cast<uint64_t>(bc ? 1 - calendar.year : calendar.year);
    char buffer[32];
    char* end = buffer + sizeof(buffer);
    char* begin = end;
    if (bc) {
        begin -= 3;
        std::char_traits<char>::copy(begin, " BC", 3);
    }
    begin = formatDecimalBackwardPadded(begin, static_cast<uint64_t>(calendar.day), 2);
    *--begin = '-';
    begin = formatDecimalBackwardPadded(begin, static_cast<uint64_t>(calendar.month), 2);
    *--begin = '-';
    begin = formatDecimalBackwardPadded(begin, year, 4);
    uint64_t length = static_cast<uint64_t>(end - begin);
    target->prepare(length);
    target->write(begin, length);
}
//---------------------------------------------------------------------------
int32_t DateRuntime::extractYear(uint32_t date)
// BC numbering
{
    return eraYear(CalendarDate(date).year);
}
//---------------------------------------------------------------------------
int32_t DateRuntime::extractMonth(uint32_t date)
// From the calendar
{
    return static_cast<int32_t>(CalendarDate(date).month);
}
//---------------------------------------------------------------------------
int32_t DateRuntime::extractDay(uint32_t date)
// From the calendar
{
    return static_cast<int32_t>(CalendarDate(date).day);
}
//---------------------------------------------------------------------------
int32_t DateRuntime::extractQuarter(uint32_t date)
// Three months each
{
    return static_cast<int32_t>((CalendarDate(date).month + 2) / 3);
}
//---------------------------------------------------------------------------
int32_t DateRuntime::extractDecade(uint32_t date)
// C++ division truncates toward zero
{
    return static_cast<int32_t>(CalendarDate(date).year / 10);
}
//---------------------------------------------------------------------------
int32_t DateRuntime::extractCentury(uint32_t date)
// 1 BC and 100 BC are -1, 101 BC is -2
{
    int64_t year = CalendarDate(date).year;
    return static_cast<int32_t>(year > 0 ? (year + 99) / 100 : (year - 100) / 100);
}
//---------------------------------------------------------------------------
int32_t DateRuntime::extractMillennium(uint32_t date)
// As the century, by thousands
{
    int64_t year = CalendarDate(date).year;
    return static_cast<int32_t>(year > 0 ? (year + 999) / 1000 : (year - 1000) / 1000);
}
//---------------------------------------------------------------------------
int32_t DateRuntime::extractDow(uint32_t date)
// Day number 0 was a Monday
{
    return static_cast<int32_t>((static_cast<uint64_t>(date) + 1) % 7);
}
//---------------------------------------------------------------------------
int32_t DateRuntime::extractIsoDow(uint32_t date)
// Sunday is 7
{
    return static_cast<int32_t>(isoWeekday(date));
}
//---------------------------------------------------------------------------
int32_t DateRuntime::extractDoy(uint32_t date)
// Of the calendar date
{
    CalendarDate calendar(date);
    return dayOfYear({static_cast<int32_t>(calendar.year), static_cast<uint32_t>(calendar.month), static_cast<int32_t>(calendar.day)});
}
//---------------------------------------------------------------------------
int32_t DateRuntime::extractWeek(uint32_t date)
// ISO 8601 week
{
    int64_t week, isoYear;
    isoWeekOf(date, week, isoYear);
    return static_cast<int32_t>(week);
}
//---------------------------------------------------------------------------
int32_t DateRuntime::extractIsoYear(uint32_t date)
// ISO 8601 year in BC numbering
{
    int64_t week, isoYear;
    isoWeekOf(date, week, isoYear);
    return eraYear(isoYear);
}
//---------------------------------------------------------------------------
uint32_t DateRuntime::getLocalDate()
// The day of the transaction's local timestamp
{
    return static_cast<uint32_t>(TimestampRuntime::getLocalTimestamp() / IntervalRuntime::microsecondsPerDay);
}
//---------------------------------------------------------------------------
uint32_t DateRuntime::makeDate(int32_t year, int32_t month, int32_t day)
// No BC years here
{
    uint32_t date;
    if (year <= 0 || !validDate(year, month, day, date))
        throw RuntimeException(sqlstate::DatetimeFieldOverflow, formatText(sourceMessage(dateRuntimeSource, "date field value out of range: {0}-{1}-{2}"), year, month, day));
    return date;
}
//---------------------------------------------------------------------------
uint32_t DateRuntime::addDate(uint32_t date, int32_t days)
// In 64 bits, then checked against the valid dates
{
    int64_t result = static_cast<int64_t>(date) + days;
    if (result < minDate || result > maxDate) throw RuntimeException(sqlstate::DatetimeFieldOverflow, sourceMessage(dateRuntimeSource, "date out of range"));
    return static_cast<uint32_t>(result);
}
//---------------------------------------------------------------------------
IntervalValue DateRuntime::subDate(uint32_t a, uint32_t b)
// Days only
{
    return {0, static_cast<int32_t>(static_cast<int64_t>(a) - static_cast<int64_t>(b)), 0};
}
//---------------------------------------------------------------------------
bool DateRuntime::overlaps(uint32_t s1, uint32_t e1, uint32_t s2, uint32_t e2)
// Each period's ends ordered first
{
    uint32_t lo1 = s1 < e1 ? s1 : e1, hi1 = s1 < e1 ? e1 : s1;
    uint32_t lo2 = s2 < e2 ? s2 : e2, hi2 = s2 < e2 ? e2 : s2;
    if (lo2 < lo1) return lo1 < hi2;
    return lo1 == lo2 || lo2 < hi1;
}
//---------------------------------------------------------------------------
// The descriptors
const RuntimeFunctionDescriptor DateRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &DateRuntime::input, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &DateRuntime::output, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::extractYear = RuntimeFunctionDescriptor::describe("extractYear", &DateRuntime::extractYear, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::extractMonth = RuntimeFunctionDescriptor::describe("extractMonth", &DateRuntime::extractMonth, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::extractDay = RuntimeFunctionDescriptor::describe("extractDay", &DateRuntime::extractDay, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::extractQuarter = RuntimeFunctionDescriptor::describe("extractQuarter", &DateRuntime::extractQuarter, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::extractDecade = RuntimeFunctionDescriptor::describe("extractDecade", &DateRuntime::extractDecade, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::extractCentury = RuntimeFunctionDescriptor::describe("extractCentury", &DateRuntime::extractCentury, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::extractMillennium = RuntimeFunctionDescriptor::describe("extractMillennium", &DateRuntime::extractMillennium, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::extractDow = RuntimeFunctionDescriptor::describe("extractDow", &DateRuntime::extractDow, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::extractIsoDow = RuntimeFunctionDescriptor::describe("extractIsoDow", &DateRuntime::extractIsoDow, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::extractDoy = RuntimeFunctionDescriptor::describe("extractDoy", &DateRuntime::extractDoy, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::extractWeek = RuntimeFunctionDescriptor::describe("extractWeek", &DateRuntime::extractWeek, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::extractIsoYear = RuntimeFunctionDescriptor::describe("extractIsoYear", &DateRuntime::extractIsoYear, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::getLocalDate = RuntimeFunctionDescriptor::describe("getLocalDate", &DateRuntime::getLocalDate, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::makeDate = RuntimeFunctionDescriptor::describe("makeDate", &DateRuntime::makeDate, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::addDate = RuntimeFunctionDescriptor::describe("addDate", &DateRuntime::addDate, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::subDate = RuntimeFunctionDescriptor::describe("subDate", &DateRuntime::subDate, 0);
const RuntimeFunctionDescriptor DateRuntime::Descriptors::overlaps = RuntimeFunctionDescriptor::describe("overlaps", &DateRuntime::overlaps, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
