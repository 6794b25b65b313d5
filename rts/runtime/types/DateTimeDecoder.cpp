#include "rts/runtime/types/DateTimeDecoder.hpp"
#include "infra/util/AsciiCase.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/TimeZone.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/ValueContext.hpp"
#include "rts/runtime/types/TimeUnits.hpp"
#include <cstring>
#include <limits>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
namespace keyword = datetimekeyword;
/// The unit named in messages
constexpr const char dateTimeDecoderSource[] = "rts/runtime/types/DateTimeDecoder";
//---------------------------------------------------------------------------
/// The highest Julian day number a text may name
constexpr int64_t maxJulianDay = 38245309;
//---------------------------------------------------------------------------
/// The settings of the current session, or null without one
const ValueSettings* sessionSettings()
// Tests and internal transactions may run without a session
{
    return currentValueSettings();
}
/// The session's DateStyle field order
DateOrder sessionDateOrder()
// YMD without a session
{
    const ValueSettings* settings = sessionSettings();
    return settings ? settings->dateOrder : DateOrder::YMD;
}
/// The session's IntervalStyle
IntervalStyle sessionIntervalStyle()
// sql_standard without a session
{
    const ValueSettings* settings = sessionSettings();
    return settings ? settings->intervalStyle : IntervalStyle::SqlStandard;
}
//---------------------------------------------------------------------------
/// Reads an unsigned Julian day number at cursor; false beyond the limit
bool readJulianDay(const char*& cursor, const char* end, int64_t& julianDay)
// A signed text is no day number
{
    if (cursor == end || !isAsciiDigit(*cursor)) return false;
    return readSignedNumber(cursor, end, julianDay) && julianDay <= maxJulianDay;
}
/// Sets the date fields of a Julian day number
void setJulianDate(BrokenDownTime& fields, int64_t julianDay)
// Through the calendar conversion
{
    julianDayToDate(julianDay, fields.year, fields.month, fields.day);
}
/// Splits microseconds since midnight into the time fields
void setTimeOfDay(BrokenDownTime& fields, int64_t microseconds)
// hour, minute, second, microseconds
{
    fields.hour = microseconds / (3600 * microsecondsPerSecond);
    microseconds %= 3600 * microsecondsPerSecond;
    fields.minute = microseconds / (60 * microsecondsPerSecond);
    microseconds %= 60 * microsecondsPerSecond;
    fields.second = microseconds / microsecondsPerSecond;
    fields.microseconds = microseconds % microsecondsPerSecond;
}
/// Is the hour at most 24, and 24 only at the full hour?
bool validHour(const BrokenDownTime& fields)
// 24:00:00 is the end of the day
{
    if (fields.hour > 24) return false;
    return fields.hour < 24 || (fields.minute == 0 && fields.second == 0 && fields.microseconds == 0);
}
/// Applies AM or PM (0 or 1; -1 for none) to the hour
bool applyMeridiem(BrokenDownTime& fields, int meridiem)
// 12 AM is midnight, 12 PM noon
{
    if (meridiem < 0) return true;
    if (fields.hour < 0 || fields.hour > 12) return false;
    if (meridiem == 0 && fields.hour == 12) {
        fields.hour = 0;
    } else if (meridiem == 1 && fields.hour != 12) {
        fields.hour += 12;
    }
    return true;
}
/// Reads the digits of a fraction of a day (after '.') as microseconds of the day
bool readDayFraction(const char* begin, const char* end, int64_t& microseconds)
// At most 99 characters, read as a decimal number
{
    if (end - begin > 98) return false;
    double fraction = 0, scale = 0.1;
    for (const char* cursor = begin; cursor < end; ++cursor, scale /= 10) {
        if (!isAsciiDigit(*cursor)) return false;
        fraction += (*cursor - '0') * scale;
    }
    microseconds = static_cast<int64_t>(fraction * static_cast<double>(microsecondsPerDay));
    if (microseconds >= microsecondsPerDay) microseconds = microsecondsPerDay - 1;
    return true;
}
/// The zone named by [begin, end), or null
const TimeZone* findNamedZone(const char* begin, const char* end)
// Compiled-in zones only
{
    return findTimeZone(std::string_view(begin, static_cast<size_t>(end - begin)));
}
/// The offset in seconds west of UTC of a zone abbreviation token, or null
const int32_t* findZoneAbbreviation(const DateTimeToken& token)
// Abbreviations have 1 to 4 letters
{
    return findTimeZoneAbbreviation(std::string_view(token.begin, static_cast<size_t>(token.end - token.begin)));
}
/// Is the token after index one that a time designator may precede?
bool timeFollows(const DateTimeTokens& tokens, unsigned index)
// A date, time or number token
{
    if (index + 1 >= tokens.count) return false;
    int32_t kind = tokens.tokens[index + 1].kind;
    return kind == DateTimeToken::Date || kind == DateTimeToken::Time || kind == DateTimeToken::Number;
}
//---------------------------------------------------------------------------
/// The walk over the tokens of a date, timestamp or time
class DateTimeWalk {
    public:
    /// The fields being filled
    BrokenDownTime& fields;
    /// The offset of a zone that the caller drops
    int32_t droppedZone = 0;
    /// The zone slot: the caller's, or droppedZone
    int32_t* zoneSlot;
    /// The field order
    DateOrder order;
    /// The filled fields and the two-digit and month-name flags
    DateFieldState state;
    /// The pending unit; 0 for none
    int32_t pendingUnit = 0;
    /// Was the date given as a Julian day?
    bool julian = false;
    /// Was BC given?
    bool bc = false;
    /// Was "dst" given?
    bool daylight = false;
    /// -1 none, 0 AM, 1 PM
    int meridiem = -1;
    /// The zone named in the text, or null
    const TimeZone* namedZone = nullptr;
    /// Did a well-formed field lie outside its range?
    bool outOfRange = false;

    /// Constructor
    DateTimeWalk(BrokenDownTime& fields, int32_t* zoneSlot) : fields(fields), zoneSlot(zoneSlot ? zoneSlot : &droppedZone), order(sessionDateOrder()) {
        fields = {};
        *this->zoneSlot = 0;
    }
    /// The outcome of a failed walk or validation
    DateTimeStatus failure() const { return outOfRange ? DateTimeStatus::FieldOutOfRange : DateTimeStatus::BadFormat; }

    /// Adds the fields of a token; false when they were filled already
    bool fill(uint32_t tokenMask) {
        if (state.mask & tokenMask) return false;
        state.mask |= tokenMask;
        return true;
    }
    /// A date token of a date or timestamp
    bool dateToken(const DateTimeToken& token, uint32_t& tokenMask);
    /// A number token after a unit word or prefix; timeOnly restricts the units
    bool unitNumber(const DateTimeToken& token, bool timeOnly, uint32_t& tokenMask);
    /// A number token without a unit, of a date or timestamp
    bool plainNumber(const DateTimeToken& token, uint32_t& tokenMask);
    /// A word or special token of a date or timestamp
    bool word(const DateTimeTokens& tokens, unsigned index, uint32_t& tokenMask);
    /// A word or special token of a time
    bool timeWord(const DateTimeTokens& tokens, unsigned index, uint32_t& tokenMask);
    /// A time token
    bool timeToken(const DateTimeToken& token, uint32_t& tokenMask);
    /// A number token of a time
    bool timeNumber(const DateTimeToken& token, uint32_t& tokenMask);
    /// Takes every token in order; false at the first invalid one or for no token
    bool walkTokens(const DateTimeTokens& tokens, bool timeOnly);
};
//---------------------------------------------------------------------------
bool DateTimeWalk::dateToken(const DateTimeToken& token, uint32_t& tokenMask)
// A Julian day with zone, time digits with zone, a date, or a zone name
{
    if (pendingUnit == keyword::Julian) {
        const char* cursor = token.begin;
        int64_t julianDay;
        if (!readJulianDay(cursor, token.end, julianDay) || !decodeTimezone(cursor, token.end, *zoneSlot)) return false;
        setJulianDate(fields, julianDay);
        julian = true;
        pendingUnit = 0;
        tokenMask = fieldmask::AllDate | fieldmask::AllTime | fieldmask::Zone;
        return true;
    }
    bool designated = pendingUnit == keyword::TimeDesignatorField;
    if (pendingUnit != 0 && !designated) return false;
    if (!designated && (state.mask & (fieldmask::Month | fieldmask::Day)) != (fieldmask::Month | fieldmask::Day)) return decodeDate(token.begin, token.end, state, order, tokenMask, fields);
    if (designated || isAsciiDigit(*token.begin)) {
        pendingUnit = 0;
        if ((state.mask & fieldmask::AllTime) == fieldmask::AllTime) return false;
        const char* dash = static_cast<const char*>(std::memchr(token.begin, '-', static_cast<size_t>(token.end - token.begin)));
        if (!dash || !decodeTimezone(dash, token.end, *zoneSlot)) return false;
        if (!decodeNumberField(token.begin, dash, state.mask | fieldmask::AllDate, tokenMask, fields, state.twoDigitYear)) return false;
        tokenMask |= fieldmask::Zone;
        return true;
    }
    namedZone = findNamedZone(token.begin, token.end);
    tokenMask = fieldmask::Zone;
    return namedZone != nullptr;
}
//---------------------------------------------------------------------------
bool DateTimeWalk::timeToken(const DateTimeToken& token, uint32_t& tokenMask)
// Clock time, possibly after 't'
{
    if (pendingUnit != 0 && pendingUnit != keyword::TimeDesignatorField) return false;
    pendingUnit = 0;
    if (!decodeTime(token.begin, token.end, fields, tokenMask, &outOfRange)) return false;
    if (validHour(fields)) return true;
    outOfRange = true;
    return false;
}
//---------------------------------------------------------------------------
bool DateTimeWalk::unitNumber(const DateTimeToken& token, bool timeOnly, uint32_t& tokenMask)
// The unit gives the number its meaning
{
    int32_t unit = pendingUnit;
    pendingUnit = 0;
    if (timeOnly && (unit == keyword::Day || unit == keyword::Month || unit == keyword::Year || unit == keyword::Julian)) return false;
    const char* cursor = token.begin;
    int64_t value;
    if (!readSignedNumber(cursor, token.end, value)) return false;
    if (unit == keyword::TimeDesignatorField) {
        if (!decodeNumberField(token.begin, token.end, state.mask | fieldmask::AllDate, tokenMask, fields, state.twoDigitYear)) return false;
        return tokenMask == fieldmask::AllTime;
    }
    if (cursor < token.end) {
        if (*cursor != '.') return false;
        if (unit == keyword::Second) {
            if (!readFraction(cursor + 1, token.end, fields.microseconds)) return false;
            fields.second = value;
            tokenMask = fieldmask::Second | fieldmask::Millisecond | fieldmask::Microsecond;
            return true;
        }
        if (unit != keyword::Julian || value < 0 || value > maxJulianDay) return false;
        int64_t microseconds;
        if (!readDayFraction(cursor + 1, token.end, microseconds)) return false;
        setJulianDate(fields, value);
        setTimeOfDay(fields, microseconds);
        julian = true;
        tokenMask = fieldmask::AllDate | fieldmask::AllTime;
        return true;
    }
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return false;
    switch (unit) {
        case keyword::Second: fields.second = value; tokenMask = fieldmask::Second; return true;
        case keyword::Minute: fields.minute = value; tokenMask = fieldmask::Minute; return true;
        case keyword::Hour: fields.hour = value; tokenMask = fieldmask::Hour; return true;
        case keyword::Day: fields.day = value; tokenMask = fieldmask::Day; return true;
        case keyword::Month:
            // 'm' after a month and an hour means minutes
            if ((state.mask & (fieldmask::Month | fieldmask::Hour)) == (fieldmask::Month | fieldmask::Hour)) {
                fields.minute = value;
                tokenMask = fieldmask::Minute;
            } else {
                fields.month = value;
                tokenMask = fieldmask::Month;
            }
            return true;
        case keyword::Year: fields.year = value; tokenMask = fieldmask::Year; return true;
        case keyword::Julian:
            if (value < 0 || value > maxJulianDay) return false;
            setJulianDate(fields, value);
            julian = true;
            tokenMask = fieldmask::AllDate;
            return true;
        case keyword::TimeZoneField:
            if (!decodeTimezone(token.begin, token.end, *zoneSlot)) return false;
            tokenMask = fieldmask::Zone;
            return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
bool DateTimeWalk::plainNumber(const DateTimeToken& token, uint32_t& tokenMask)
// Long digit groups are concatenated fields, short ones single fields
{
    auto length = token.end - token.begin;
    const char* point = static_cast<const char*>(std::memchr(token.begin, '.', static_cast<size_t>(length)));
    if (point) {
        if (!(state.mask & fieldmask::AllDate)) return decodeDate(token.begin, token.end, state, order, tokenMask, fields);
        if (point - token.begin > 2 || (length >= 6 && !(state.mask & fieldmask::AllTime))) return decodeNumberField(token.begin, token.end, state.mask, tokenMask, fields, state.twoDigitYear);
    } else if (length >= 6 && (!(state.mask & fieldmask::AllDate) || !(state.mask & fieldmask::AllTime))) {
        return decodeNumberField(token.begin, token.end, state.mask, tokenMask, fields, state.twoDigitYear);
    }
    return decodeNumber(token.begin, token.end, state, order, tokenMask, fields, state.twoDigitYear);
}
//---------------------------------------------------------------------------
bool DateTimeWalk::word(const DateTimeTokens& tokens, unsigned index, uint32_t& tokenMask)
// Keywords first, then zone names
{
    const DateTimeToken& token = tokens.tokens[index];
    if (const int32_t* secondsWest = findZoneAbbreviation(token)) {
        *zoneSlot = -*secondsWest;
        tokenMask = fieldmask::Zone;
        return true;
    }
    const KeywordEntry* entry = KeywordTable::find(dateKeywords, token.begin, token.end);
    if (!entry) {
        namedZone = findNamedZone(token.begin, token.end);
        tokenMask = fieldmask::Zone;
        return namedZone != nullptr;
    }
    switch (entry->kind) {
        case keyword::ReservedWord:
            switch (entry->value) {
                case keyword::Epoch:
                    fields = {1970, 1, 1, 0, 0, 0, 0};
                    tokenMask = fieldmask::AllDate | fieldmask::AllTime | fieldmask::Zone;
                    return true;
                case keyword::Now:
                    currentLocalDateTime(fields, zoneSlot);
                    tokenMask = fieldmask::AllDate | fieldmask::AllTime | fieldmask::Zone;
                    return true;
                case keyword::Today:
                case keyword::Yesterday:
                case keyword::Tomorrow: {
                    BrokenDownTime now;
                    currentLocalDateTime(now, nullptr);
                    int64_t shift = entry->value == keyword::Today ? 0 : (entry->value == keyword::Yesterday ? -1 : 1);
                    setJulianDate(fields, dateToJulianDay(now.year, now.month, now.day) + shift);
                    tokenMask = fieldmask::AllDate;
                    return true;
                }
                case keyword::AllBalls:
                    setTimeOfDay(fields, 0);
                    tokenMask = fieldmask::AllTime | fieldmask::Zone;
                    return true;
                default: return false;
            }
        case keyword::Era: bc = entry->value == 1; return true;
        case keyword::Meridiem: meridiem = entry->value; return true;
        case keyword::MonthName:
            tokenMask = fieldmask::Month;
            if ((state.mask & fieldmask::Month) && !state.monthNameSeen && !(state.mask & fieldmask::Day) && fields.month >= 1 && fields.month <= 31) {
                // The number read as a month was the day
                fields.day = fields.month;
                tokenMask = fieldmask::Day;
            }
            state.monthNameSeen = true;
            fields.month = entry->value;
            return true;
        case keyword::NoiseWord: return true;
        case keyword::Unit: pendingUnit = entry->value; return true;
        case keyword::Weekday: tokenMask = fieldmask::Weekday; return true;
        case keyword::TimeDesignator:
            if ((state.mask & fieldmask::AllDate) != fieldmask::AllDate || !timeFollows(tokens, index)) return false;
            pendingUnit = entry->value;
            return true;
        case keyword::DaylightModifier:
            // Daylight time of a zone given by offset: one hour further east
            if (!(state.mask & fieldmask::Zone) || namedZone || daylight) return false;
            daylight = true;
            *zoneSlot += entry->value;
            return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
bool DateTimeWalk::timeWord(const DateTimeTokens& tokens, unsigned index, uint32_t& tokenMask)
// Only the keywords that make sense for a time of day
{
    const DateTimeToken& token = tokens.tokens[index];
    if (findZoneAbbreviation(token)) {
        tokenMask = fieldmask::Zone;
        return true;
    }
    const KeywordEntry* entry = KeywordTable::find(dateKeywords, token.begin, token.end);
    if (!entry) {
        tokenMask = fieldmask::Zone;
        return findNamedZone(token.begin, token.end) != nullptr;
    }
    switch (entry->kind) {
        case keyword::ReservedWord:
            if (entry->value == keyword::Now) {
                BrokenDownTime now;
                currentLocalDateTime(now, nullptr);
                fields.hour = now.hour;
                fields.minute = now.minute;
                fields.second = now.second;
                fields.microseconds = now.microseconds;
            } else if (entry->value == keyword::AllBalls) {
                setTimeOfDay(fields, 0);
            } else {
                return false;
            }
            tokenMask = fieldmask::AllTime;
            return true;
        case keyword::Era:
        case keyword::NoiseWord: return true;
        case keyword::Meridiem: meridiem = entry->value; return true;
        case keyword::Unit: pendingUnit = entry->value; return true;
        case keyword::TimeDesignator:
            if (!timeFollows(tokens, index)) return false;
            pendingUnit = entry->value;
            return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
bool DateTimeWalk::timeNumber(const DateTimeToken& token, uint32_t& tokenMask)
// Only hhmmss and hhmm groups and fractions make sense: the date counts as complete
{
    if (pendingUnit) return unitNumber(token, true, tokenMask);
    if (token.end - token.begin > 4) return decodeNumberField(token.begin, token.end, state.mask | fieldmask::AllDate, tokenMask, fields, state.twoDigitYear);
    DateFieldState complete = state;
    complete.mask |= fieldmask::AllDate;
    return decodeNumber(token.begin, token.end, complete, order, tokenMask, fields, state.twoDigitYear);
}
//---------------------------------------------------------------------------
bool DateTimeWalk::walkTokens(const DateTimeTokens& tokens, bool timeOnly)
// Each token's fields must be new
{
    if (tokens.count == 0) return false;
    for (unsigned index = 0; index < tokens.count; ++index) {
        const DateTimeToken& token = tokens.tokens[index];
        uint32_t tokenMask = 0;
        bool valid;
        switch (token.kind) {
            case DateTimeToken::Date: valid = !timeOnly && dateToken(token, tokenMask); break;
            case DateTimeToken::Time: valid = timeToken(token, tokenMask); break;
            case DateTimeToken::SignedNumber:
                valid = decodeTimezone(token.begin, token.end, *zoneSlot);
                tokenMask = fieldmask::Zone;
                break;
            case DateTimeToken::Number:
                if (timeOnly) {
                    valid = timeNumber(token, tokenMask);
                } else {
                    valid = pendingUnit ? unitNumber(token, false, tokenMask) : plainNumber(token, tokenMask);
                }
                break;
            default: valid = timeOnly ? timeWord(tokens, index, tokenMask) : word(tokens, index, tokenMask); break;
        }
        if (!valid || !fill(tokenMask)) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
/// A fraction f of a unit as the count f * scale: millionths in ISO 8601
/// intervals, and units of 10^-18 in the unit words of other intervals, so
/// that a fraction of a long unit keeps its microseconds ('0.0000001 hours'
/// is 360 microseconds)
struct UnitFraction {
    /// The count, signed like the number
    int64_t count;
    /// The count of a whole unit
    int64_t scale;
};
/// The digits that the unit words' fractions are read with
constexpr unsigned unitFractionDigits = 18;
/// The scale of the unit words' fractions
constexpr int64_t unitFractionScale = 1000000000000000000;
/// The millionths of an ISO 8601 number as a fraction
UnitFraction millionthsOf(int64_t millionths) { return {millionths, microsecondsPerSecond}; }
/// numerator / denominator rounded half away from zero; denominator > 0
int64_t roundedQuotient(__int128 numerator, __int128 denominator)
// Truncation of the magnitude plus half
{
    __int128 half = denominator / 2;
    return static_cast<int64_t>(numerator < 0 ? -((-numerator + half) / denominator) : (numerator + half) / denominator);
}
/// Adds a fraction of a unit of s seconds: integer seconds and microseconds,
/// the microseconds rounded
void addFractionSeconds(IntervalFields& fields, UnitFraction fraction, int64_t unitSeconds)
// In 128 bits: count * s * 10^6 / scale microseconds
{
    int64_t microseconds = roundedQuotient(static_cast<__int128>(fraction.count) * unitSeconds * microsecondsPerSecond, fraction.scale);
    fields.seconds += microseconds / microsecondsPerSecond;
    fields.microseconds += microseconds % microsecondsPerSecond;
}
/// Adds a fraction of a unit of days times days per unit: whole days to
/// days, the rest to seconds
void addFractionDays(IntervalFields& fields, UnitFraction fraction, int64_t daysPerUnit)
// The rest of a day goes on as seconds
{
    __int128 dayCount = static_cast<__int128>(fraction.count) * daysPerUnit;
    fields.days += static_cast<int64_t>(dayCount / fraction.scale);
    addFractionSeconds(fields, {static_cast<int64_t>(dayCount % fraction.scale), fraction.scale}, 86400);
}
/// Adds a fraction of a unit of years times years per unit to the months, truncated
void addFractionMonths(IntervalFields& fields, UnitFraction fraction, int64_t yearsPerUnit)
// In 128 bits
{
    fields.months += static_cast<int64_t>(static_cast<__int128>(fraction.count) * 12 * yearsPerUnit / fraction.scale);
}
/// field += value * scale; false on overflow
bool addScaled(int64_t& field, int64_t value, int64_t scale)
// Checked arithmetic
{
    int64_t product;
    return !__builtin_mul_overflow(value, scale, &product) && !__builtin_add_overflow(field, product, &field);
}
/// Negates all fields
void negate(IntervalFields& fields)
// Used by "ago"
{
    for (int64_t* field : {&fields.years, &fields.months, &fields.days, &fields.hours, &fields.minutes, &fields.seconds, &fields.microseconds}) *field = -*field;
}
//---------------------------------------------------------------------------
/// Adds a number with its unit to an interval; false for a unit without meaning
bool addIntervalNumber(IntervalFields& fields, int32_t unit, int64_t value, UnitFraction fraction, bool hasFraction, uint32_t& tokenMask)
// The fraction carries the sign of the number
{
    switch (unit) {
        case keyword::Second:
            if (!addScaled(fields.seconds, value, 1)) return false;
            fields.microseconds += roundedQuotient(static_cast<__int128>(fraction.count) * microsecondsPerSecond, fraction.scale);
            tokenMask = hasFraction ? (fieldmask::Second | fieldmask::Millisecond | fieldmask::Microsecond) : fieldmask::Second;
            return true;
        case keyword::Minute:
        case keyword::Hour:
        case keyword::Day:
        case keyword::Week:
        case keyword::Month: {
            // Whole units to their field, the fraction to seconds or to days and seconds
            struct Rule {
                int64_t IntervalFields::*field;
                int64_t scale;
                int64_t fractionSeconds;
                int64_t fractionDays;
                uint32_t mask;
            };
            static constexpr Rule rules[] = {
                {&IntervalFields::minutes, 1, 60, 0, fieldmask::Minute}, {&IntervalFields::hours, 1, 3600, 0, fieldmask::Hour}, {&IntervalFields::days, 1, 86400, 0, fieldmask::Day},
                {&IntervalFields::days, 7, 0, 7, fieldmask::Week}, {&IntervalFields::months, 1, 0, 30, fieldmask::Month},
            };
            static_assert(keyword::Month - keyword::Minute == 4 && keyword::Week - keyword::Minute == 3);
            const Rule& rule = rules[unit - keyword::Minute];
            if (!addScaled(fields.*rule.field, value, rule.scale)) return false;
            if (rule.fractionDays) {
                addFractionDays(fields, fraction, rule.fractionDays);
            } else {
                addFractionSeconds(fields, fraction, rule.fractionSeconds);
            }
            tokenMask = rule.mask;
            return true;
        }
        case keyword::Year:
        case keyword::Decade:
        case keyword::Century:
        case keyword::Millennium: {
            int64_t years = unit == keyword::Year ? 1 : (unit == keyword::Decade ? 10 : (unit == keyword::Century ? 100 : 1000));
            if (!addScaled(fields.years, value, years)) return false;
            addFractionMonths(fields, fraction, years);
            tokenMask = unit == keyword::Year ? fieldmask::Year : (unit == keyword::Decade ? fieldmask::Decade : (unit == keyword::Century ? fieldmask::Century : fieldmask::Millennium));
            return true;
        }
        case keyword::Millisecond:
            fields.seconds += value / 1000;
            fields.microseconds += (value % 1000) * 1000 + roundedQuotient(static_cast<__int128>(fraction.count) * 1000, fraction.scale);
            tokenMask = fieldmask::Millisecond;
            return true;
        case keyword::Microsecond:
            if (!addScaled(fields.microseconds, value, 1)) return false;
            fields.microseconds += roundedQuotient(fraction.count, fraction.scale);
            tokenMask = fieldmask::Microsecond;
            return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
/// A number of an interval: n, n.f or the year-month form y-m
bool intervalNumber(const DateTimeToken& token, int32_t unit, IntervalFields& fields, uint32_t& tokenMask)
// The fraction takes the sign of the number
{
    const char* cursor = token.begin;
    int64_t value;
    if (!readSignedNumber(cursor, token.end, value)) return false;
    bool negative = *token.begin == '-';
    if (cursor < token.end && *cursor == '-') {
        ++cursor;
        if (cursor == token.end || !isAsciiDigit(*cursor)) return false;
        int64_t month;
        if (!readSignedNumber(cursor, token.end, month) || cursor != token.end || month > 11) return false;
        int64_t months = value * 12 + (negative ? -month : month);
        constexpr int64_t low = std::numeric_limits<int32_t>::min(), high = std::numeric_limits<int32_t>::max();
        if (value < low || value > high || months < low || months > high) return false;
        fields.months += months;
        tokenMask = fieldmask::Month;
        return true;
    }
    UnitFraction fraction{0, unitFractionScale};
    bool hasFraction = cursor < token.end;
    if (hasFraction) {
        if (*cursor != '.' || !readFraction(cursor + 1, token.end, fraction.count, unitFractionDigits)) return false;
        if (negative) fraction.count = -fraction.count;
    }
    return addIntervalNumber(fields, unit, value, fraction, hasFraction, tokenMask);
}
//---------------------------------------------------------------------------
/// Reads an ISO 8601 number: optional '-', digits below 2^32, optional
/// fraction as signed millionths; digits receives the count of integer digits
bool readIso8601Number(const char*& cursor, const char* end, int64_t& value, int64_t& millionths, long& digits)
// Fraction digits beyond the sixth must be zeros
{
    bool negative = cursor < end && *cursor == '-';
    const char* start = cursor + negative;
    const char* p = start;
    uint64_t magnitude = 0;
    while (p < end && isAsciiDigit(*p) && magnitude < (uint64_t(1) << 32)) magnitude = magnitude * 10 + uint64_t(*p++ - '0');
    if (p == start || magnitude >= (uint64_t(1) << 32)) return false;
    digits = p - start;
    millionths = 0;
    if (p < end && *p == '.') {
        ++p;
        for (unsigned index = 0; index < 6; ++index) millionths = millionths * 10 + ((p < end && isAsciiDigit(*p)) ? *p++ - '0' : 0);
        for (; p < end && isAsciiDigit(*p); ++p)
            if (*p != '0') return false;
    }
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (negative) millionths = -millionths;
    cursor = p;
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
DateTimeStatus decodeDateTime(const DateTimeTokens& tokens, BrokenDownTime& fields, int32_t* zoneSlot)
// One pass over the tokens, then validation and the zone offset
{
    DateTimeWalk walk(fields, zoneSlot);
    if (!walk.walkTokens(tokens, false)) return walk.failure();
    if ((walk.state.mask & fieldmask::AllDate) != fieldmask::AllDate) return DateTimeStatus::BadFormat;
    if (!validateDate(walk.state.mask, walk.julian, walk.state.twoDigitYear, walk.bc, fields) || !applyMeridiem(fields, walk.meridiem))
        return DateTimeStatus::FieldOutOfRange;
    if (zoneSlot) {
        if (walk.namedZone) {
            *zoneSlot = zoneOffsetAt(fields, walk.namedZone);
        } else if (!(walk.state.mask & fieldmask::Zone)) {
            *zoneSlot = zoneOffsetAt(fields, nullptr);
        }
    }
    return DateTimeStatus::Valid;
}
//---------------------------------------------------------------------------
DateTimeStatus decodeTimeOnly(const DateTimeTokens& tokens, BrokenDownTime& fields, int32_t* zoneSlot)
// As decodeDateTime, restricted to the fields of a time of day
{
    DateTimeWalk walk(fields, zoneSlot);
    if (!walk.walkTokens(tokens, true)) return walk.failure();
    if ((walk.state.mask & fieldmask::AllTime) != fieldmask::AllTime) return DateTimeStatus::BadFormat;
    if (!applyMeridiem(fields, walk.meridiem)) return DateTimeStatus::FieldOutOfRange;
    if (fields.minute < 0 || fields.minute > 59 || fields.second < 0 || fields.second > 60 || fields.microseconds < 0 || fields.microseconds > 1000000)
        return DateTimeStatus::FieldOutOfRange;
    if (fields.hour < 0 || !validHour(fields)) return DateTimeStatus::FieldOutOfRange;
    return DateTimeStatus::Valid;
}
//---------------------------------------------------------------------------
void rejectDateTimeInput(DateTimeStatus status, std::string_view typeName, std::string_view trimmed, RuntimeString text, bool* error)
// The message is made before the text that it quotes is released
{
    if (error) {
        RuntimeString::releaseTemporary(text);
        *error = true;
        return;
    }
    RuntimeException exception =
        status == DateTimeStatus::FieldOutOfRange
            ? RuntimeException(sqlstate::DatetimeFieldOverflow, formatText(sourceMessage(dateTimeDecoderSource, "date/time field value out of range: '{0}'"), trimmed))
            : RuntimeException(sqlstate::InvalidDatetimeFormat, formatText(sourceMessage(dateTimeDecoderSource, "invalid {0} literal '{1}'"), typeName, trimmed));
    RuntimeString::releaseTemporary(text);
    throw exception;
}
//---------------------------------------------------------------------------
bool decodeInterval(const DateTimeTokens& tokens, IntervalFields& fields)
// Last token first, so that a unit word precedes its number
{
    fields = {};
    uint32_t mask = 0;
    int32_t pendingUnit = 0;
    bool ago = false;
    for (unsigned index = tokens.count; index-- > 0;) {
        const DateTimeToken& token = tokens.tokens[index];
        uint32_t tokenMask = 0;
        bool clock = token.kind == DateTimeToken::Time ||
                     (token.kind == DateTimeToken::SignedNumber && std::memchr(token.begin, ':', static_cast<size_t>(token.end - token.begin)));
        if (clock) {
            bool negative = token.kind == DateTimeToken::SignedNumber && *token.begin == '-';
            const char* begin = token.begin + (token.kind == DateTimeToken::SignedNumber);
            BrokenDownTime time;
            if (!decodeTime(begin, token.end, time, tokenMask)) return false;
            int64_t sign = negative ? -1 : 1;
            fields.hours = sign * time.hour;
            fields.minutes = sign * time.minute;
            fields.seconds = sign * time.second;
            fields.microseconds = sign * time.microseconds;
            pendingUnit = keyword::Day;
        } else if (token.kind == DateTimeToken::Word || token.kind == DateTimeToken::Special) {
            const KeywordEntry* entry = KeywordTable::find(intervalUnits, token.begin, token.end);
            if (!entry) return false;
            if (entry->kind == keyword::Unit) {
                pendingUnit = entry->value;
            } else if (entry->kind == keyword::Ago) {
                ago = true;
                pendingUnit = 0;
            } else if (entry->kind != keyword::NoiseWord) {
                return false;
            }
        } else {
            int32_t unit = pendingUnit ? pendingUnit : keyword::Second;
            if (!intervalNumber(token, unit, fields, tokenMask)) return false;
            if (unit == keyword::Hour) pendingUnit = keyword::Day;
        }
        if (mask & tokenMask) return false;
        mask |= tokenMask;
    }
    if (!mask) return false;
    if (sessionIntervalStyle() == IntervalStyle::SqlStandard && *tokens.tokens[0].begin == '-') {
        bool moreSigns = false;
        for (unsigned index = 1; index < tokens.count; ++index) moreSigns |= *tokens.tokens[index].begin == '-' || *tokens.tokens[index].begin == '+';
        if (!moreSigns) {
            // The leading sign applies to every field
            for (int64_t* field : {&fields.years, &fields.months, &fields.days, &fields.hours, &fields.minutes, &fields.seconds, &fields.microseconds})
                if (*field > 0) *field = -*field;
        }
    }
    if (ago) negate(fields);
    return true;
}
//---------------------------------------------------------------------------
bool decodeIso8601Interval(const char* begin, const char* end, IntervalFields& fields)
// Designators, or the alternative forms, per part
{
    fields = {};
    if (end - begin < 2 || *begin != 'P') return false;
    const char* cursor = begin + 1;
    bool datePart = true;
    bool designatorSeen = false;
    while (cursor < end) {
        if (*cursor == 'T') {
            datePart = false;
            designatorSeen = false;
            ++cursor;
            continue;
        }
        int64_t value, millionths;
        long digits;
        bool negative = *cursor == '-';
        if (!readIso8601Number(cursor, end, value, millionths, digits)) return false;
        char unit = cursor < end ? *cursor : '\0';
        if (datePart) {
            switch (unit) {
                case 'Y':
                    fields.years += value;
                    addFractionMonths(fields, millionthsOf(millionths), 1);
                    break;
                case 'M':
                    fields.months += value;
                    addFractionDays(fields, millionthsOf(millionths), 30);
                    break;
                case 'W':
                    fields.days += value * 7;
                    addFractionDays(fields, millionthsOf(millionths), 7);
                    break;
                case 'D':
                    fields.days += value;
                    addFractionSeconds(fields, millionthsOf(millionths), 86400);
                    break;
                case 'T':
                case '\0':
                    // YYYYMMDD
                    if (designatorSeen || digits != 8 || negative || millionths) return false;
                    fields.years += value / 10000;
                    fields.months += value / 100 % 100;
                    fields.days += value % 100;
                    continue;
                case '-': {
                    // years-months-days
                    if (designatorSeen) return false;
                    fields.years += value;
                    addFractionMonths(fields, millionthsOf(millionths), 1);
                    ++cursor;
                    if (!readIso8601Number(cursor, end, value, millionths, digits)) return false;
                    fields.months += value;
                    addFractionDays(fields, millionthsOf(millionths), 30);
                    if (cursor < end && *cursor == '-') {
                        ++cursor;
                        if (!readIso8601Number(cursor, end, value, millionths, digits)) return false;
                        fields.days += value;
                        addFractionSeconds(fields, millionthsOf(millionths), 86400);
                    }
                    if (cursor < end && *cursor != 'T') return false;
                    designatorSeen = true;
                    continue;
                }
                default: return false;
            }
        } else {
            switch (unit) {
                case 'H':
                    fields.hours += value;
                    addFractionSeconds(fields, millionthsOf(millionths), 3600);
                    break;
                case 'M':
                    fields.minutes += value;
                    addFractionSeconds(fields, millionthsOf(millionths), 60);
                    break;
                case 'S':
                    fields.seconds += value;
                    fields.microseconds += millionths;
                    break;
                case '\0':
                    // HHMMSS
                    if (designatorSeen || digits != 6 || negative) return false;
                    fields.hours += value / 10000;
                    fields.minutes += value / 100 % 100;
                    fields.seconds += value % 100;
                    fields.microseconds += millionths;
                    continue;
                case ':': {
                    // hours:minutes:seconds
                    if (designatorSeen) return false;
                    fields.hours += value;
                    addFractionSeconds(fields, millionthsOf(millionths), 3600);
                    ++cursor;
                    if (!readIso8601Number(cursor, end, value, millionths, digits)) return false;
                    fields.minutes += value;
                    addFractionSeconds(fields, millionthsOf(millionths), 60);
                    if (cursor < end) {
                        if (*cursor != ':') return false;
                        ++cursor;
                        if (!readIso8601Number(cursor, end, value, millionths, digits)) return false;
                        fields.seconds += value;
                        fields.microseconds += millionths;
                    }
                    if (cursor != end) return false;
                    designatorSeen = true;
                    continue;
                }
                default: return false;
            }
        }
        designatorSeen = true;
        ++cursor;
    }
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
