#include "cts/ir/IRType.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/ValueContext.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/DateTimeDecoder.hpp"
#include "rts/runtime/types/DateTimeTokens.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include "rts/runtime/types/TimeUnits.hpp"
#include <cstring>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The unit named in messages
constexpr const char intervalRuntimeIOSource[] = "rts/runtime/types/IntervalRuntimeIO";
/// The largest magnitude of a 32-bit field
constexpr uint64_t maxField32 = 2147483647;
//---------------------------------------------------------------------------
/// Text built backwards from its end in a fixed buffer, long enough for the
/// longest interval text of any style
class BackwardText {
    /// The bytes; the text is [position, buffer + capacity)
    char buffer[128];
    /// The first byte of the text
    char* position = buffer + sizeof(buffer);

    public:
    /// Is the text empty?
    bool empty() const { return position == buffer + sizeof(buffer); }
    /// The text
    std::string_view view() const { return std::string_view(position, buffer + sizeof(buffer) - position); }
    /// Puts a character in front
    void put(char c) { *--position = c; }
    /// Puts a word in front
    void put(std::string_view text) {
        position -= text.size();
        memcpy(position, text.data(), text.size());
    }
    /// Puts the decimal digits of a value in front, at least minDigits of them
    void putNumber(uint64_t value, unsigned minDigits = 1) { position = formatDecimalBackwardPadded(position, value, minDigits); }
    /// Puts seconds in front, followed by the fraction's digits without trailing zeros
    void putSeconds(uint64_t seconds, uint64_t fraction, unsigned minDigits) {
        position = formatFractionBackward(position, fraction, 6);
        putNumber(seconds, minDigits);
    }
    /// Puts a sign in front unless it is 0
    void putSign(char sign) {
        if (sign) put(sign);
    }
};
//---------------------------------------------------------------------------
/// The magnitudes and signs of a value's groups as every style writes them
struct IntervalText {
    /// |months| as years and months of the year, |days|, and |microseconds| as
    /// hours, minutes of the hour, seconds of the minute and microseconds of the second
    uint64_t years, mon, dd, hours, min, sec, frac;
    /// The sign in front of each group, or 0
    char monthSign, daySign, timeSign;

    /// Splits a value
    explicit IntervalText(IntervalValue v) {
        uint64_t mm = v.months < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(v.months)) : static_cast<uint64_t>(v.months);
        uint64_t t = v.microseconds < 0 ? 0 - static_cast<uint64_t>(v.microseconds) : static_cast<uint64_t>(v.microseconds);
        years = mm / 12;
        mon = mm % 12;
        dd = v.days < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(v.days)) : static_cast<uint64_t>(v.days);
        hours = t / microsecondsPerHour;
        min = t / microsecondsPerMinute % 60;
        sec = t / microsecondsPerSecond % 60;
        frac = t % microsecondsPerSecond;
        monthSign = v.months < 0 ? '-' : 0;
        daySign = v.days < 0 ? '-' : (v.days > 0 && v.months < 0) ? '+' : 0;
        timeSign = v.microseconds < 0 ? '-' : (v.days < 0 || (v.days == 0 && v.months < 0)) ? '+' : 0;
    }
};
//---------------------------------------------------------------------------
/// Puts "<count> <singular>" or "<count> <singular>s" in front; with a space after it when the text is not empty
void putCounted(BackwardText& text, uint64_t count, std::string_view singular)
// The plural adds an 's'
{
    if (!text.empty()) text.put(' ');
    if (count != 1) text.put('s');
    text.put(singular);
    text.put(' ');
    text.putNumber(count);
}
//---------------------------------------------------------------------------
/// Puts the clock form of the time part in front: h:mm:ss[.ffffff], hours at least two digits
void putClock(BackwardText& text, const IntervalText& parts)
// Seconds first, as the text grows backwards
{
    text.putSeconds(parts.sec, parts.frac, 2);
    text.put(':');
    text.putNumber(parts.min, 2);
    text.put(':');
    text.putNumber(parts.hours, 2);
    text.putSign(parts.timeSign);
}
//---------------------------------------------------------------------------
/// The text of a value in the sql_standard style
void writeSqlStandard(BackwardText& text, IntervalValue v)
// years-mon dd clock; a pure month count alone
{
    IntervalText parts(v);
    bool onlyMonths = v.months != 0 && v.days == 0 && v.microseconds == 0;
    if (!onlyMonths) {
        putClock(text, parts);
        if (v.days != 0 || v.months != 0) {
            text.put(' ');
            text.putNumber(parts.dd);
            text.putSign(parts.daySign);
        }
    }
    if (v.months != 0) {
        if (!text.empty()) text.put(' ');
        text.putNumber(parts.mon);
        text.put('-');
        text.putNumber(parts.years);
        text.putSign(parts.monthSign);
    }
}
//---------------------------------------------------------------------------
/// The text of a value in the postgres or postgres_verbose style
void writePostgres(BackwardText& text, IntervalValue v, bool verbose)
// Words after the counts; the time part as a clock or, verbose, in words.
// These styles read every number with its own sign, so each count of a
// negative group carries the '-' ('-1 year -1 mon' reads back as -13 months).
{
    IntervalText parts(v);
    char timeCountSign = parts.timeSign == '-' ? '-' : 0;
    if (v.microseconds != 0) {
        if (verbose) {
            bool first = !parts.hours && !parts.min;
            if (parts.sec || parts.frac) {
                text.put(parts.sec == 1 && !parts.frac ? "sec" : "secs");
                text.put(' ');
                text.putSeconds(parts.sec, parts.frac, 1);
                text.putSign(first ? parts.timeSign : timeCountSign);
            }
            if (parts.min) {
                putCounted(text, parts.min, "min");
                text.putSign(parts.hours ? timeCountSign : parts.timeSign);
            }
            if (parts.hours) {
                putCounted(text, parts.hours, "hour");
                text.putSign(parts.timeSign);
            }
        } else {
            putClock(text, parts);
        }
    }
    if (v.days != 0 || v.months == 0) {
        putCounted(text, parts.dd, "day");
        text.putSign(parts.daySign);
    }
    if (v.months != 0) {
        if (parts.mon) {
            putCounted(text, parts.mon, "mon");
            text.putSign(parts.monthSign);
        }
        if (parts.years) {
            putCounted(text, parts.years, "year");
            text.putSign(parts.monthSign);
        }
    }
}
//---------------------------------------------------------------------------
/// Puts "[-]<count><designator>" in front when count is not zero
void putDesignated(BackwardText& text, uint64_t count, char designator, bool negative)
// Nothing for zero
{
    if (!count) return;
    text.put(designator);
    text.putNumber(count);
    if (negative) text.put('-');
}
//---------------------------------------------------------------------------
/// The text of a value in the iso_8601 style
void writeIso8601(BackwardText& text, IntervalValue v)
// P[nY][nM][nD][T[nH][nM][nS]]; the reader takes a '-' before every number
// of a negative part and no '+', so each number carries its own '-'
{
    IntervalText parts(v);
    bool negativeTime = parts.timeSign == '-', negativeMonths = parts.monthSign == '-';
    if (v.microseconds != 0) {
        if (parts.sec || parts.frac) {
            text.put('S');
            text.putSeconds(parts.sec, parts.frac, 1);
            if (negativeTime) text.put('-');
        }
        putDesignated(text, parts.min, 'M', negativeTime);
        putDesignated(text, parts.hours, 'H', negativeTime);
        text.put('T');
    }
    if (v.days != 0 || v.months == 0) {
        text.put('D');
        text.putNumber(parts.dd);
        if (parts.daySign == '-') text.put('-');
    }
    if (v.months != 0) {
        putDesignated(text, parts.mon, 'M', negativeMonths);
        putDesignated(text, parts.years, 'Y', negativeMonths);
    }
    text.put('P');
}
//---------------------------------------------------------------------------
/// The interval style of the current session; sql_standard without one
IntervalStyle currentIntervalStyle()
// A transaction without a session, or no transaction, has the default
{
    const ValueSettings* settings = currentValueSettings();
    return settings ? settings->intervalStyle : IntervalStyle::SqlStandard;
}
//---------------------------------------------------------------------------
/// The message of an unreadable interval text
std::string invalidIntervalMessage(std::string_view text)
// The text quoted
{
    return formatText(sourceMessage(intervalRuntimeIOSource, "invalid interval literal '{0}'"), text);
}
//---------------------------------------------------------------------------
/// Reads '-' or '+' at cursor into negative; a missing sign keeps negative
void readSign(const char*& cursor, const char* end, bool& negative)
// A sign holds until the next one
{
    if (cursor < end && (*cursor == '-' || *cursor == '+')) negative = *cursor++ == '-';
}
//---------------------------------------------------------------------------
/// Reads a separator character at cursor
bool readSeparator(const char*& cursor, const char* end, char separator)
// One character
{
    if (cursor == end || *cursor != separator) return false;
    ++cursor;
    return true;
}
//---------------------------------------------------------------------------
/// Reads ".f" (one to six digits) at cursor when it starts there; 0 without
bool readMicroseconds(const char*& cursor, const char* end, uint64_t& fraction)
// No point: no fraction
{
    fraction = 0;
    if (cursor == end || *cursor != '.') return true;
    ++cursor;
    return readMicrosecondDigits(cursor, end, fraction);
}
//---------------------------------------------------------------------------
/// The magnitude with a sign, as a 32-bit field; false when it does not fit
bool signedField32(uint64_t magnitude, bool negative, int32_t& field)
// 2^31 fits only as a negative value
{
    if (magnitude > maxField32 + negative) return false;
    field = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
    return true;
}
//---------------------------------------------------------------------------
/// The microseconds of a clock h:mi:s.f with a sign; the limits of hours, minutes and seconds checked
bool clockMicroseconds(uint64_t hours, uint64_t minutes, uint64_t seconds, uint64_t fraction, bool negative, int64_t& microseconds)
// Hours below 2^31 keep the sum within 63 bits
{
    if (hours > maxField32 || minutes >= 60 || seconds >= 60) return false;
    uint64_t magnitude = hours * microsecondsPerHour + minutes * microsecondsPerMinute + seconds * microsecondsPerSecond + fraction;
    microseconds = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}
//---------------------------------------------------------------------------
/// Reads ':' mi ':' s ['.' ffffff] after the hours into the time part
bool readClockRest(const char*& cursor, const char* end, uint64_t hours, bool negative, int64_t& microseconds)
// The hours have been read
{
    uint64_t minutes, seconds, fraction;
    return readSeparator(cursor, end, ':') && readDecimalDigits(cursor, end, minutes) && readSeparator(cursor, end, ':') && readDecimalDigits(cursor, end, seconds) && readMicroseconds(cursor, end, fraction) && clockMicroseconds(hours, minutes, seconds, fraction, negative, microseconds);
}
//---------------------------------------------------------------------------
/// Reads the plain numeric forms of interval text without tokenizing:
/// n (days), y-m [d [h:mi:s]], d h:mi:s and h:mi:s, each group with an
/// optional sign that also holds for later unsigned groups; false for any
/// other text. daysOutOfRange is set for a closing day count beyond 32
/// bits, which no other reading may take (the unit decoder would read a
/// lone number as seconds).
bool readPlainInterval(const char* cursor, const char* end, IntervalValue& result, bool& daysOutOfRange)
// Group by group from the left
{
    result = {0, 0, 0};
    daysOutOfRange = false;
    bool negative = false;
    uint64_t number;
    readSign(cursor, end, negative);
    if (!readDecimalDigits(cursor, end, number)) return false;
    if (cursor < end && *cursor == ':') return readClockRest(cursor, end, number, negative, result.microseconds) && cursor == end;
    if (cursor < end && *cursor == '-') {
        ++cursor;
        uint64_t months;
        if (!readDecimalDigits(cursor, end, months) || number > maxField32 || months > maxField32 || !signedField32(number * 12 + months, negative, result.months)) return false;
        if (cursor == end) return true;
        if (!readSeparator(cursor, end, ' ')) return false;
        readSign(cursor, end, negative);
        if (!readDecimalDigits(cursor, end, number)) return false;
    }
    if (!signedField32(number, negative, result.days)) {
        daysOutOfRange = cursor == end;
        return false;
    }
    if (cursor == end) return true;
    if (!readSeparator(cursor, end, ' ')) return false;
    readSign(cursor, end, negative);
    return readDecimalDigits(cursor, end, number) && readClockRest(cursor, end, number, negative, result.microseconds) && cursor == end;
}
//---------------------------------------------------------------------------
/// Combines decoded fields into a value; false when a part overflows
bool combineFields(const IntervalFields& fields, IntervalValue& result)
// Every product and sum checked
{
    int64_t microseconds = fields.microseconds, part, months;
    auto addProduct = [&](int64_t count, int64_t unit) { return !__builtin_mul_overflow(count, unit, &part) && !__builtin_add_overflow(microseconds, part, &microseconds); };
    if (!addProduct(fields.seconds, microsecondsPerSecond) || !addProduct(fields.minutes, microsecondsPerMinute) || !addProduct(fields.hours, microsecondsPerHour)) return false;
    if (fields.days < INT32_MIN || fields.days > INT32_MAX) return false;
    if (__builtin_mul_overflow(fields.years, int64_t(12), &months) || __builtin_add_overflow(months, fields.months, &months) || months < INT32_MIN || months > INT32_MAX) return false;
    result = {microseconds, static_cast<int32_t>(fields.days), static_cast<int32_t>(months)};
    return true;
}
//---------------------------------------------------------------------------
/// Reads interval text of any form: the plain numeric forms, text with units, ISO 8601
bool readInterval(const char* begin, const char* end, IntervalValue& result)
// The fast path, then the tokens and the unit decoder, then the ISO 8601 reader
{
    bool daysOutOfRange;
    if (readPlainInterval(begin, end, result, daysOutOfRange)) return true;
    if (daysOutOfRange) return false;
    IntervalFields fields;
    DateTimeTokens tokens;
    if (!tokenizeDateTime(tokens, begin, end) || !decodeInterval(tokens, fields)) {
        fields = IntervalFields();
        if (!decodeIso8601Interval(begin, end, fields)) return false;
    }
    return combineFields(fields, result);
}
//---------------------------------------------------------------------------
/// Reads a lone signed number as the count of the qualifier's last field,
/// with a fraction only for seconds; the count is bounded by the field only
bool readLoneNumber(const char* cursor, const char* end, IntervalRuntime::Field field, IntervalValue& result)
// '90' minute is an hour and a half, '100.5' second 1:40.5
{
    bool negative = false;
    uint64_t count, fraction = 0;
    readSign(cursor, end, negative);
    if (!readDecimalDigits(cursor, end, count)) return false;
    if (field == IntervalRuntime::Second && !readMicroseconds(cursor, end, fraction)) return false;
    if (cursor != end) return false;
    result = {0, 0, 0};
    int64_t units = 0;
    switch (field) {
        case IntervalRuntime::Year: return count <= maxField32 && signedField32(count * 12, negative, result.months);
        case IntervalRuntime::Month: return signedField32(count, negative, result.months);
        case IntervalRuntime::Day: return signedField32(count, negative, result.days);
        case IntervalRuntime::Hour: units = microsecondsPerHour; break;
        case IntervalRuntime::Minute: units = microsecondsPerMinute; break;
        case IntervalRuntime::Second: units = microsecondsPerSecond; break;
    }
    uint64_t magnitude;
    if (count > static_cast<uint64_t>(INT64_MAX) || __builtin_mul_overflow(count, static_cast<uint64_t>(units), &magnitude) || __builtin_add_overflow(magnitude, fraction, &magnitude) || magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
    result.microseconds = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void IntervalRuntime::output(OutputTarget* target, TypeWord /*type*/, IntervalValue value)
// Built backwards, then one prepare and one write
{
    BackwardText text;
    switch (currentIntervalStyle()) {
        case IntervalStyle::SqlStandard: writeSqlStandard(text, value); break;
        case IntervalStyle::Postgres: writePostgres(text, value, false); break;
        case IntervalStyle::PostgresVerbose: writePostgres(text, value, true); break;
        case IntervalStyle::Iso8601: writeIso8601(text, value); break;
    }
    std::string_view result = text.view();
    target->prepare(result.size());
    target->write(result.data(), result.size());
}
//---------------------------------------------------------------------------
IntervalValue IntervalRuntime::input(RuntimeString text, TypeWord /*type*/, bool* error)
// Trimmed, read, and the text released before a result or an error
{
    if (error) *error = false;
    std::string_view trimmed = trimSpaces(text.data(), text.data() + text.length());
    IntervalValue result;
    if (readInterval(trimmed.data(), trimmed.data() + trimmed.size(), result)) {
        RuntimeString::releaseTemporary(text);
        return result;
    }
    if (error) {
        RuntimeString::releaseTemporary(text);
        *error = true;
        return {0, 0, 0};
    }
    std::string message = invalidIntervalMessage(trimmed);
    RuntimeString::releaseTemporary(text);
    throw RuntimeException(sqlstate::InvalidTextRepresentation, message);
}
//---------------------------------------------------------------------------
IntervalValue IntervalRuntime::inputQualified(const char* begin, const char* end, Field startField, Field endField)
// Field by field from the start field, each after its separator
{
    std::string_view trimmed = trimSpaces(begin, end);
    const char* cursor = trimmed.data();
    const char* limit = cursor + trimmed.size();
    // The fields read, by Field; the sign in force for the months, the days and the time part
    uint64_t values[6] = {};
    uint64_t fraction = 0;
    bool negative = false, monthsNegative = false, daysNegative = false, timeNegative = false;
    static constexpr char separators[6] = {0, '-', ' ', ' ', ':', ':'};
    bool valid = startField <= endField && endField <= Second;
    for (unsigned field = startField; valid && field <= endField; ++field) {
        if (field != startField) valid = readSeparator(cursor, limit, separators[field]);
        if (field == startField || field == Hour) readSign(cursor, limit, negative);
        (field <= Month ? monthsNegative : field == Day ? daysNegative : timeNegative) = negative;
        valid = valid && readDecimalDigits(cursor, limit, values[field]);
    }
    if (valid && endField == Second) valid = readMicroseconds(cursor, limit, fraction);
    IntervalValue result{0, 0, 0};
    valid = valid && cursor == limit && values[Year] <= maxField32 && values[Month] <= maxField32 && values[Day] <= maxField32;
    valid = valid && signedField32(values[Year] * 12 + values[Month], monthsNegative, result.months);
    valid = valid && signedField32(values[Day], daysNegative, result.days);
    valid = valid && clockMicroseconds(values[Hour], values[Minute], values[Second], fraction, timeNegative, result.microseconds);
    if (!valid && startField <= endField && endField <= Second) valid = readLoneNumber(trimmed.data(), limit, endField, result);
    if (!valid) throw RuntimeException(sqlstate::InvalidTextRepresentation, invalidIntervalMessage(trimmed));
    return result;
}
//---------------------------------------------------------------------------
// The descriptors of the text functions
const RuntimeFunctionDescriptor IntervalRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &IntervalRuntime::output, 0);
const RuntimeFunctionDescriptor IntervalRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &IntervalRuntime::input, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
