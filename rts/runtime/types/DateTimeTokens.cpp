/*
 * Splits date, time and interval text into tokens and turns single tokens into calendar fields,
 * with two hashed keyword tables telling words apart. The tokenizer judges only the shape of a
 * token; the decode routines check its content and report through tokenMask which fields they
 * filled. Callers collect those masks, because the meaning of a bare number depends on the fields
 * known before it. Two-digit years, BC years and days of the year stay raw until validateDate,
 * which therefore has to run after the fields are collected. Timestamps and zone offsets are
 * computed on Julian day numbers, in microseconds.
 */
#include "rts/runtime/types/DateTimeTokens.hpp"
#include "infra/util/AsciiCase.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/TimeZone.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/ValueContext.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/TimeUnits.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include <bit>
#include <cstring>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The unit named in messages
constexpr const char dateTimeTokensSource[] = "rts/runtime/types/DateTimeTokens";
//---------------------------------------------------------------------------
/// An entry of a constant table; the length is taken from the literal
template <size_t n>
constexpr KeywordEntry keywordEntry(const char (&name)[n], uint16_t kind, int32_t value) { return {name, n - 1, kind, value}; }
//---------------------------------------------------------------------------
/// The constant entry arrays
namespace entries {
using namespace datetimekeyword;
/// The keywords of date and time texts
constexpr KeywordEntry dateKeywordEntries[] = {
    keywordEntry("-infinity", ReservedWord, MinusInfinity), keywordEntry("allballs", ReservedWord, AllBalls), keywordEntry("current", ReservedWord, Current),
    keywordEntry("epoch", ReservedWord, Epoch), keywordEntry("infinity", ReservedWord, Infinity), keywordEntry("invalid", ReservedWord, Invalid),
    keywordEntry("now", ReservedWord, Now), keywordEntry("today", ReservedWord, Today), keywordEntry("tomorrow", ReservedWord, Tomorrow),
    keywordEntry("undefined", ReservedWord, Invalid), keywordEntry("yesterday", ReservedWord, Yesterday),
    keywordEntry("ad", Era, 0), keywordEntry("bc", Era, 1), keywordEntry("am", Meridiem, 0), keywordEntry("pm", Meridiem, 1),
    keywordEntry("at", NoiseWord, 0), keywordEntry("on", NoiseWord, 0),
    keywordEntry("jan", MonthName, 1), keywordEntry("january", MonthName, 1), keywordEntry("feb", MonthName, 2), keywordEntry("february", MonthName, 2),
    keywordEntry("mar", MonthName, 3), keywordEntry("march", MonthName, 3), keywordEntry("apr", MonthName, 4), keywordEntry("april", MonthName, 4),
    keywordEntry("may", MonthName, 5), keywordEntry("jun", MonthName, 6), keywordEntry("june", MonthName, 6), keywordEntry("jul", MonthName, 7),
    keywordEntry("july", MonthName, 7), keywordEntry("aug", MonthName, 8), keywordEntry("august", MonthName, 8), keywordEntry("sep", MonthName, 9),
    keywordEntry("sept", MonthName, 9), keywordEntry("september", MonthName, 9), keywordEntry("oct", MonthName, 10), keywordEntry("october", MonthName, 10),
    keywordEntry("nov", MonthName, 11), keywordEntry("november", MonthName, 11), keywordEntry("dec", MonthName, 12), keywordEntry("december", MonthName, 12),
    keywordEntry("sun", Weekday, 0), keywordEntry("sunday", Weekday, 0), keywordEntry("mon", Weekday, 1), keywordEntry("monday", Weekday, 1),
    keywordEntry("tue", Weekday, 2), keywordEntry("tues", Weekday, 2), keywordEntry("tuesday", Weekday, 2), keywordEntry("wed", Weekday, 3),
    keywordEntry("weds", Weekday, 3), keywordEntry("wednesday", Weekday, 3), keywordEntry("thu", Weekday, 4), keywordEntry("thur", Weekday, 4),
    keywordEntry("thurs", Weekday, 4), keywordEntry("thursday", Weekday, 4), keywordEntry("fri", Weekday, 5), keywordEntry("friday", Weekday, 5),
    keywordEntry("sat", Weekday, 6), keywordEntry("saturday", Weekday, 6),
    keywordEntry("d", Unit, Day), keywordEntry("dow", Unit, DayOfWeek), keywordEntry("doy", Unit, DayOfYear), keywordEntry("h", Unit, Hour),
    keywordEntry("isodow", Unit, IsoDayOfWeek), keywordEntry("isoyear", Unit, IsoYear), keywordEntry("j", Unit, Julian), keywordEntry("jd", Unit, Julian),
    keywordEntry("julian", Unit, Julian), keywordEntry("m", Unit, Month), keywordEntry("mm", Unit, Minute), keywordEntry("s", Unit, Second),
    keywordEntry("y", Unit, Year),
    keywordEntry("dst", DaylightModifier, 3600), keywordEntry("t", TimeDesignator, TimeDesignatorField),
};
// The KeywordTable constructor writes one node per entry without a bounds check, so the number of
// words is pinned here. Adding a word means changing this count and making sure the table has a
// node for it.
static_assert(std::size(dateKeywordEntries) == 74);
//---------------------------------------------------------------------------
/// The unit words of interval texts
constexpr KeywordEntry intervalUnitEntries[] = {
    keywordEntry("@", NoiseWord, 0), keywordEntry("ago", Ago, 0), keywordEntry("invalid", ReservedWord, Invalid), keywordEntry("undefined", ReservedWord, Invalid),
    keywordEntry("s", Unit, Second), keywordEntry("sec", Unit, Second), keywordEntry("second", Unit, Second), keywordEntry("seconds", Unit, Second),
    keywordEntry("secs", Unit, Second),
    keywordEntry("m", Unit, Minute), keywordEntry("min", Unit, Minute), keywordEntry("mins", Unit, Minute), keywordEntry("minute", Unit, Minute),
    keywordEntry("minutes", Unit, Minute),
    keywordEntry("h", Unit, Hour), keywordEntry("hour", Unit, Hour), keywordEntry("hours", Unit, Hour), keywordEntry("hr", Unit, Hour), keywordEntry("hrs", Unit, Hour),
    keywordEntry("d", Unit, Day), keywordEntry("day", Unit, Day), keywordEntry("days", Unit, Day),
    keywordEntry("w", Unit, Week), keywordEntry("week", Unit, Week), keywordEntry("weeks", Unit, Week),
    keywordEntry("mon", Unit, Month), keywordEntry("mons", Unit, Month), keywordEntry("month", Unit, Month), keywordEntry("months", Unit, Month),
    keywordEntry("qtr", Unit, Quarter), keywordEntry("quarter", Unit, Quarter),
    keywordEntry("y", Unit, Year), keywordEntry("year", Unit, Year), keywordEntry("years", Unit, Year), keywordEntry("yr", Unit, Year), keywordEntry("yrs", Unit, Year),
    keywordEntry("dec", Unit, Decade), keywordEntry("decade", Unit, Decade), keywordEntry("decades", Unit, Decade), keywordEntry("decs", Unit, Decade),
    keywordEntry("c", Unit, Century), keywordEntry("cent", Unit, Century), keywordEntry("centuries", Unit, Century), keywordEntry("century", Unit, Century),
    keywordEntry("mil", Unit, Millennium), keywordEntry("millennia", Unit, Millennium), keywordEntry("millennium", Unit, Millennium),
    keywordEntry("millenniums", Unit, Millennium), keywordEntry("mils", Unit, Millennium),
    keywordEntry("ms", Unit, Millisecond), keywordEntry("msec", Unit, Millisecond), keywordEntry("msecs", Unit, Millisecond),
    keywordEntry("msecond", Unit, Millisecond), keywordEntry("mseconds", Unit, Millisecond), keywordEntry("millisecond", Unit, Millisecond),
    keywordEntry("milliseconds", Unit, Millisecond), keywordEntry("millisecon", Unit, Millisecond),
    keywordEntry("us", Unit, Microsecond), keywordEntry("usec", Unit, Microsecond), keywordEntry("usecs", Unit, Microsecond),
    keywordEntry("usecond", Unit, Microsecond), keywordEntry("useconds", Unit, Microsecond), keywordEntry("microsecond", Unit, Microsecond),
    keywordEntry("microseconds", Unit, Microsecond), keywordEntry("microsecon", Unit, Microsecond), keywordEntry("microsecons", Unit, Microsecond),
    keywordEntry("timezone", Unit, TimeZoneField), keywordEntry("timezone_h", Unit, TimeZoneHour), keywordEntry("timezone_m", Unit, TimeZoneMinute),
};
// Several spellings differ from the date table: "m" is a minute here but a month there, "mon" a
// month instead of Monday, and "dec" a decade instead of December. A lookup in the wrong table
// therefore succeeds with another meaning instead of failing.
static_assert(std::size(intervalUnitEntries) == 69);
}
//---------------------------------------------------------------------------
/// The hash of a name over 8-byte little-endian chunks, case folded
uint64_t hashName(const char* begin, const char* end)
// Folds each byte while packing the chunk
{
    // The start value is not zero, and an empty range returns it unchanged. Folding happens here
    // as well as in the comparison of find, since "JAN" and "jan" have to land in the same bucket.
    uint64_t h = 0xcbf29ce484222325ull;
    while (begin < end) {
        uint64_t chunk = 0;
        for (unsigned index = 0; index < 8 && begin < end; ++index, ++begin)
            chunk |= uint64_t(static_cast<unsigned char>(asciiLower(*begin))) << (8 * index);
        // Rotating the old hash before the xor makes the order of the chunks count. The
        // multiplication carries differences into the high bits, and those are the ones the tables
        // use to pick a bucket.
        h = (chunk ^ std::rotl(h, 17)) * 0x2545f4914f6cdd1dull;
    }
    // The last chunk is padded with zero bits and the length is not mixed in, so equal hashes
    // prove nothing; find still compares length and bytes.
    return h;
}
//---------------------------------------------------------------------------
/// Reads an unsigned run of digits into value; false for none or beyond 31 bits
bool readSmallNumber(const char*& cursor, const char* end, int64_t& value)
// The field routines take no value beyond the 32-bit range
{
    // On failure the cursor is not put back, unlike in readSignedNumber. decodeNumber relies on
    // this: an unmoved cursor means there was no number, a moved one that the number was too
    // large.
    const char* start = cursor;
    uint64_t magnitude = parseDecimalInteger(cursor, end, false);
    if (cursor == start || magnitude > uint64_t(std::numeric_limits<int32_t>::max())) return false;
    value = static_cast<int64_t>(magnitude);
    return true;
}
//---------------------------------------------------------------------------
/// Are all bytes of [begin, end) digits?
bool allDigits(const char* begin, const char* end)
// An empty range counts as all digits
{
    // Callers that need at least one digit have to test the length themselves, as
    // decodeNumberField does through its length conditions.
    for (; begin < end; ++begin)
        if (!isAsciiDigit(*begin)) return false;
    return true;
}
//---------------------------------------------------------------------------
/// The value of a run of digits known to be short enough
int64_t digitsValue(const char* begin, const char* end)
// At most 18 digits, so no overflow
{
    // The characters are not checked here, so callers run allDigits first. The longest run passed
    // by decodeNumberField is the year part: 14 digits less the four for month and day, so 10.
    int64_t value = 0;
    for (; begin < end; ++begin) value = value * 10 + (*begin - '0');
    return value;
}
//---------------------------------------------------------------------------
/// Splits a timestamp into date and time fields
void splitTimestamp(uint64_t timestamp, BrokenDownTime& fields)
// Day number, then the time of day
{
    // The timestamp counts microseconds from the midnight that starts Julian day 0. It is
    // unsigned, so quotient and remainder are the day and the time within it without any
    // correction for negative values.
    auto day = static_cast<int64_t>(timestamp / microsecondsPerDay);
    auto time = static_cast<int64_t>(timestamp % microsecondsPerDay);
    julianDayToDate(day, fields.year, fields.month, fields.day);
    fields.hour = time / (3600 * microsecondsPerSecond);
    fields.minute = time / (60 * microsecondsPerSecond) % 60;
    fields.second = time / microsecondsPerSecond % 60;
    fields.microseconds = time % microsecondsPerSecond;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const KeywordTable dateKeywords(entries::dateKeywordEntries, std::size(entries::dateKeywordEntries));
// The nodes point into the constexpr arrays above, which live as long as the program, so an entry
// returned by find stays valid.
const KeywordTable intervalUnits(entries::intervalUnitEntries, std::size(entries::intervalUnitEntries));
//---------------------------------------------------------------------------
KeywordTable::KeywordTable(const KeywordEntry* entries, unsigned count)
// Inserts each entry at the head of its bucket
{
    // For a power of two countr_zero is the logarithm, so the shift keeps just enough top bits to
    // index the buckets: 128 buckets, for example, would give a shift of 57 and 7 bits. Any other
    // bucket count would break this.
    constexpr unsigned shift = 64 - std::countr_zero(bucketCount);
    for (unsigned index = 0; index < count; ++index) {
        const KeywordEntry& entry = entries[index];
        unsigned bucket = static_cast<unsigned>(hashName(entry.name, entry.name + entry.length) >> shift);
        // The node links to the previous head before the bucket is redirected to it; swapping the
        // two lines would make the node point to itself. The chains end at null, so the buckets
        // have to be null before the first insertion. Were a name listed twice, the later entry
        // would be found.
        nodes[index] = {&entry, buckets[bucket]};
        buckets[bucket] = &nodes[index];
    }
}
//---------------------------------------------------------------------------
const KeywordEntry* KeywordTable::find(const KeywordTable& table, const char* begin, const char* end)
// Length first, then the case-folded bytes
{
    // This has to be the same shift as in the constructor, or lookups would search other buckets
    // than the ones filled.
    constexpr unsigned shift = 64 - std::countr_zero(bucketCount);
    auto length = static_cast<uint64_t>(end - begin);
    unsigned bucket = static_cast<unsigned>(hashName(begin, end) >> shift);
    for (const Node* node = table.buckets[bucket]; node; node = node->next) {
        // Besides being cheap, this test keeps the byte loop below within the stored name, as both
        // sides then have the same length.
        if (node->entry->length != length) continue;
        bool same = true;
        // Only the text is folded, not the stored name, so a table entry containing a capital
        // letter could never match.
        for (uint64_t index = 0; index < length && same; ++index) same = asciiLower(begin[index]) == node->entry->name[index];
        if (same) return node->entry;
    }
    return nullptr;
}
//---------------------------------------------------------------------------
bool tokenizeDateTime(DateTimeTokens& tokens, const char* begin, const char* end)
// One pass; each token is a byte range of the text
{
    // The tokens are filled in place, so after a false return the array holds the part read so
    // far. They point into the text and are usable only while it lives.
    tokens.count = 0;
    const char* cursor = begin;
    while (cursor < end) {
        auto c = static_cast<unsigned char>(*cursor);
        // The codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
        if (c == ' ' || (c >= 9 && c <= 13)) {
            ++cursor;
            continue;
        }
        // A control character or non-ASCII byte met here makes the whole text invalid instead of
        // acting as a separator.
        if (c < 32 || c >= 128) return false;
        bool startsToken = isAsciiDigit(c) || c == '.' || isAsciiLetter(c) || c == '+' || c == '-' || c == '@';
        // Other punctuation merely separates: "Jan 5, 2024" gives the tokens "Jan", "5" and
        // "2024", and the comma disappears.
        if (!startsToken) {
            ++cursor;
            continue;
        }
        // The test comes before the slot is touched, so the array is never overrun. Blanks and
        // punctuation after the last possible token are still accepted, since they start no new
        // one.
        if (tokens.count == DateTimeTokens::maxTokens) return false;
        DateTimeToken& token = tokens.tokens[tokens.count];
        token.begin = cursor;
        if (isAsciiDigit(c)) {
            while (cursor < end && isAsciiDigit(*cursor)) ++cursor;
            // A colon after leading digits decides for a time, and all following digits, colons
            // and dots are taken, as in "10:30:15.5". A malformed run such as "1::2" still becomes
            // a Time token and is left for decodeTime to reject.
            if (cursor < end && *cursor == ':') {
                token.kind = DateTimeToken::Time;
                while (cursor < end && (isAsciiDigit(*cursor) || *cursor == ':' || *cursor == '.')) ++cursor;
            } else if (cursor < end && (*cursor == '-' || *cursor == '/' || *cursor == '.')) {
                // The first delimiter is remembered because only the same character continues the
                // date. In "2024-01-15T04:05" the token ends before the T.
                char delimiter = *cursor++;
                if (cursor == end) {
                    token.kind = DateTimeToken::Date;
                } else if (isAsciiDigit(*cursor)) {
                    // A single dot is ambiguous, so "12.5" starts as a number; a second dot, as in
                    // "15.01.2024", turns it into a date below. With '-' or '/' two groups already
                    // make a date.
                    token.kind = delimiter == '.' ? DateTimeToken::Number : DateTimeToken::Date;
                    while (cursor < end && isAsciiDigit(*cursor)) ++cursor;
                    if (cursor < end && *cursor == delimiter) {
                        token.kind = DateTimeToken::Date;
                        while (cursor < end && (isAsciiDigit(*cursor) || *cursor == delimiter)) ++cursor;
                    }
                } else {
                    // This takes dates with a month name, such as "15-Jan-2024". A number followed
                    // by a delimiter and then a blank, such as "5. ", also ends up here as a Date.
                    token.kind = DateTimeToken::Date;
                    while (cursor < end && (isAsciiLetter(*cursor) || isAsciiDigit(*cursor) || *cursor == delimiter)) ++cursor;
                }
            } else {
                token.kind = DateTimeToken::Number;
            }
        } else if (c == '.') {
            // A lone "." becomes a Number token without digits; decodeNumber refuses it because no
            // number can be read at its start.
            token.kind = DateTimeToken::Number;
            ++cursor;
            while (cursor < end && isAsciiDigit(*cursor)) ++cursor;
        } else if (isAsciiLetter(c)) {
            token.kind = DateTimeToken::Word;
            while (cursor < end && isAsciiLetter(*cursor)) ++cursor;
            if (cursor < end) {
                char next = *cursor;
                // These delimiters join even a known word to what follows, so "Jan-15-2024" stays
                // in one piece.
                bool group = next == '-' || next == '.' || next == '/';
                // Before a digit or '+' the word is joined only if it is no date keyword. The T of
                // "T04:05:06" is one and stays a Word, so the time after it becomes a token of its
                // own, whereas "EST5EDT" is kept whole.
                if (!group && (next == '+' || isAsciiDigit(next))) group = !KeywordTable::find(dateKeywords, token.begin, cursor);
                if (group) {
                    // Zone names such as "America/New_York" get this kind too, hence the
                    // underscore among the accepted characters. A Date token that starts with a
                    // letter is therefore not necessarily a date.
                    token.kind = DateTimeToken::Date;
                    while (cursor < end && (isAsciiLetter(*cursor) || isAsciiDigit(*cursor) || std::strchr("+-./:_", *cursor))) ++cursor;
                }
            }
        } else if (c == '+' || c == '-') {
            ++cursor;
            if (cursor < end && isAsciiDigit(*cursor)) {
                // The token takes in further '-', '.' and ':' so that an offset like "+05:30"
                // stays together with its sign.
                token.kind = DateTimeToken::SignedNumber;
                ++cursor;
                while (cursor < end && (isAsciiDigit(*cursor) || *cursor == '-' || *cursor == '.' || *cursor == ':')) ++cursor;
            } else if (cursor < end && isAsciiLetter(*cursor)) {
                token.kind = DateTimeToken::Special;
                token.begin = cursor;
                while (cursor < end && isAsciiLetter(*cursor)) ++cursor;
            } else {
                // A sign has to be followed directly by a digit or a letter; "- 5" or a sign at
                // the end makes the whole text invalid.
                return false;
            }
        } else {
            token.kind = DateTimeToken::Special;
            ++cursor;
        }
        token.end = cursor;
        ++tokens.count;
    }
    return true;
}
//---------------------------------------------------------------------------
bool readSignedNumber(const char*& cursor, const char* end, int64_t& value)
// The magnitude must fit the signed range
{
    // Kept to undo the move on failure, so that the caller finds the cursor before the sign again.
    const char* start = cursor;
    bool negative = false;
    if (cursor < end && (*cursor == '+' || *cursor == '-')) negative = *cursor++ == '-';
    const char* digits = cursor;
    uint64_t magnitude = parseDecimalInteger(cursor, end, false);
    // Comparing with the position after the sign, not with start, makes a sign without digits
    // fail.
    if (cursor == digits || !applyNumberSign(magnitude, negative, value)) {
        cursor = start;
        return false;
    }
    return true;
}
//---------------------------------------------------------------------------
bool readFraction(const char* begin, const char* end, int64_t& value, unsigned digits)
// The digits, padded with zeros; the next one rounds half up
{
    int64_t read = 0;
    const char* cursor = begin;
    // The loop always runs over the requested number of places, so missing digits count as zero:
    // with six places "5" gives 500000 and an empty fraction gives 0.
    for (unsigned index = 0; index < digits; ++index) {
        int digit = 0;
        if (cursor < end) {
            if (!isAsciiDigit(*cursor)) return false;
            digit = *cursor++ - '0';
        }
        read = read * 10 + digit;
    }
    if (cursor < end) {
        if (!allDigits(cursor, end)) return false;
        // Only the first surplus digit decides. The carry is not limited: with six places
        // "9999995" yields 1000000, a full second, which callers have to tolerate.
        if (*cursor >= '5') ++read;
    }
    value = read;
    return true;
}
//---------------------------------------------------------------------------
bool decodeTime(const char* begin, const char* end, BrokenDownTime& fields, uint32_t& tokenMask, bool* outOfRange)
// h:m, h:m:s, h:m:s.f or m:s.f
{
    const char* cursor = begin;
    int64_t hour, minute, second = 0, microseconds = 0;
    // The numbers are read with a sign so that input like "10:-30" reaches the range check and can
    // be reported as out of range, not as bad format.
    if (!readSignedNumber(cursor, end, hour) || cursor == end || *cursor++ != ':') return false;
    if (!readSignedNumber(cursor, end, minute)) return false;
    // A dot after the second number means the text had no hours, so the values move down one
    // place: "10:30.5" is 0 hours, 10 minutes and 30.5 seconds.
    if (cursor < end && *cursor == '.') {
        if (!readFraction(cursor + 1, end, microseconds)) return false;
        second = minute;
        minute = hour;
        hour = 0;
    } else if (cursor < end) {
        if (*cursor++ != ':' || !readSignedNumber(cursor, end, second)) return false;
        if (cursor < end && (*cursor != '.' || !readFraction(cursor + 1, end, microseconds))) return false;
    }
    // Hours have no upper limit here, so "100:00:00" passes and a caller wanting a time of day has
    // to check that itself. Second 60 is accepted, and so is 1000000 microseconds, which
    // readFraction produces by rounding up.
    if (hour < 0 || minute < 0 || minute > 59 || second < 0 || second > 60 || microseconds > 1000000) {
        // The flag is only ever set, so the caller has to clear it beforehand; a false return with
        // the flag still clear means bad format.
        if (outOfRange) *outOfRange = true;
        return false;
    }
    // Everything was read into locals until here, so a failed call leaves the fields and the mask
    // as they were.
    fields.hour = hour;
    fields.minute = minute;
    fields.second = second;
    fields.microseconds = microseconds;
    tokenMask = fieldmask::AllTime;
    return true;
}
//---------------------------------------------------------------------------
bool decodeTimezone(const char* begin, const char* end, int32_t& seconds)
// ±h, ±hh, ±hhmm, ±h:mm, ±h:mm:ss
{
    if (begin == end || (*begin != '+' && *begin != '-')) return false;
    const char* cursor = begin + 1;
    int64_t hours, minutes = 0, secs = 0;
    if (!readSmallNumber(cursor, end, hours)) return false;
    // With a colon the first number is hours alone, whatever its length, and minutes and seconds
    // must follow their colons.
    if (cursor < end && *cursor == ':') {
        ++cursor;
        if (!readSmallNumber(cursor, end, minutes)) return false;
        if (cursor < end && *cursor == ':') {
            ++cursor;
            if (!readSmallNumber(cursor, end, secs)) return false;
        }
    } else if (end - begin > 3) {
        minutes = hours % 100;
        hours /= 100;
    }
    // The range check also stops longer undelimited runs: "+053015" splits into 530 hours and 15
    // minutes and is refused.
    if (cursor != end || hours > 23 || minutes > 59 || secs > 59) return false;
    auto total = static_cast<int32_t>(hours * 3600 + minutes * 60 + secs);
    // The sign is applied to the total, so in "-05:30" the minutes count westward too, giving
    // -19800. Positive values lie east of UTC.
    seconds = *begin == '-' ? -total : total;
    return true;
}
//---------------------------------------------------------------------------
bool decodeNumber(const char* begin, const char* end, const DateFieldState& state, DateOrder order, uint32_t& tokenMask, BrokenDownTime& fields, bool& twoDigitYear)
// The meaning follows from the date fields known so far and the field order
{
    using namespace fieldmask;
    tokenMask = 0;
    const char* cursor = begin;
    int64_t value;
    if (!readSmallNumber(cursor, end, value)) {
        if (cursor == begin || !isAsciiDigit(*begin)) return false;
        // Too long for a single field: only a concatenated group can take it
        return decodeNumberField(begin, end, state.mask, tokenMask, fields, twoDigitYear);
    }
    auto digits = cursor - begin;
    if (cursor < end) {
        if (*cursor != '.') return false;
        // A fraction on more than two digits belongs to a concatenated group. With the date
        // complete, "040506.789" becomes 04:05:06 and 789000 microseconds.
        if (digits > 2) return decodeNumberField(begin, end, state.mask, tokenMask, fields, twoDigitYear);
        if (!readFraction(cursor + 1, end, fields.microseconds)) return false;
    }
    // A three-character number right after the year is a day of the year. It is parked in
    // fields.day, and Month and Day are reported as well so that the date counts as complete;
    // validateDate later turns 2024 and "060" into February 29.
    if (end - begin == 3 && (state.mask & AllDate) == Year && value >= 1 && value <= 366) {
        tokenMask = DayOfYear | Month | Day;
        fields.day = value;
        return true;
    }
    bool longNumber = digits >= 3;
    // Each number depends on the ones before it. For "1/2/2024" in month-first order the steps are
    // Month, Day, Year; in day-first order they are Day, Month, Year.
    switch (state.mask & AllDate) {
        case 0:
            // Three or more digits cannot be a day or month, so a leading "2024" is the year under
            // any field order.
            if (longNumber || order == DateOrder::YMD) {
                tokenMask = Year;
            } else {
                tokenMask = order == DateOrder::DMY ? Day : Month;
            }
            break;
        case Year:
        case Day: tokenMask = Month; break;
        case Month:
            // After a month name, as in "Jan 2024", a long number is the year. After a numeric
            // month the next number is always the day.
            tokenMask = (state.monthNameSeen && (longNumber || order == DateOrder::YMD)) ? Year : Day;
            break;
        case Year | Month:
            // Under year-first order "15-Jan-2024" has first stored 15 as a two-digit year. The
            // long 2024 reveals the mistake, and 15 moves over to the day.
            if (state.monthNameSeen && longNumber && state.twoDigitYear) {
                // The earlier two-digit number was the day
                fields.day = fields.year;
                fields.year = value;
                twoDigitYear = false;
                // Only Day is reported, although the year changes too: Year is already in the
                // caller's mask, and decodeDate rejects a field reported twice.
                tokenMask = Day;
                return true;
            }
            tokenMask = Day;
            break;
        case Month | Day: tokenMask = Year; break;
        // With the date complete a further number can only be a time, such as "0405" for 04:05.
        case AllDate: return decodeNumberField(begin, end, state.mask, tokenMask, fields, twoDigitYear);
        // A year and a day known without the month end up here, as no rule assigns a number to
        // that state.
        default: return false;
    }
    if (tokenMask == Year) {
        fields.year = value;
        // The number of digits counts, not the value: "99" will be expanded to 1999 by
        // validateDate, while "0099" stays year 99.
        twoDigitYear = digits <= 2;
    } else if (tokenMask == Month) {
        fields.month = value;
    } else {
        fields.day = value;
    }
    return true;
}
//---------------------------------------------------------------------------
bool decodeNumberField(const char* begin, const char* end, uint32_t fieldMask, uint32_t& tokenMask, BrokenDownTime& fields, bool& twoDigitYear)
// yy(yy..)mmdd while the date is open, else hhmmss or hhmm
{
    using namespace fieldmask;
    tokenMask = 0;
    const char* digitsEnd = static_cast<const char*>(std::memchr(begin, '.', static_cast<size_t>(end - begin)));
    if (digitsEnd) {
        if (!readFraction(digitsEnd + 1, end, fields.microseconds)) return false;
    } else {
        digitsEnd = end;
    }
    auto length = digitsEnd - begin;
    if (!allDigits(begin, digitsEnd)) return false;
    // The last four digits are month and day and the rest is the year: "20240115" gives 2024, 1
    // and 15. An open date is enough, even if some of its fields are known, so the caller has to
    // compare tokenMask with its own mask for duplicates.
    if ((fieldMask & AllDate) != AllDate && length >= 6) {
        if (length > 14) return false;
        fields.day = digitsValue(digitsEnd - 2, digitsEnd);
        fields.month = digitsValue(digitsEnd - 4, digitsEnd - 2);
        fields.year = digitsValue(begin, digitsEnd - 4);
        // "240115" gives year 24, which validateDate expands to 2024. For other lengths the flag
        // keeps its value.
        if (length == 6) twoDigitYear = true;
        tokenMask = AllDate;
        return true;
    }
    // Four digits are never a date here, so they are read as hhmm even while the date is open.
    // Ranges are not checked: "2561" is returned as 25 hours and 61 minutes.
    if ((fieldMask & AllTime) != AllTime && (length == 6 || length == 4)) {
        fields.hour = digitsValue(begin, begin + 2);
        fields.minute = digitsValue(begin + 2, begin + 4);
        fields.second = length == 6 ? digitsValue(begin + 4, begin + 6) : 0;
        tokenMask = AllTime;
        return true;
    }
    return false;
}
//---------------------------------------------------------------------------
bool decodeDate(const char* begin, const char* end, DateFieldState& state, DateOrder order, uint32_t& tokenMask, BrokenDownTime& fields)
// Month names first, then the numbers in text order
{
    using namespace fieldmask;
    struct Field {
        const char* begin;
        const char* end;
    };
    constexpr unsigned maxFields = 25;
    Field parts[maxFields];
    unsigned count = 0;
    for (const char* cursor = begin; cursor < end;) {
        // Any character that is neither digit nor letter separates, and several in a row count as
        // one.
        if (!isAsciiDigit(*cursor) && !isAsciiLetter(*cursor)) {
            ++cursor;
            continue;
        }
        if (count == maxFields) return false;
        const char* start = cursor;
        // A part ends where letters and digits meet, so "15-Jan2024" splits into 15, Jan and 2024
        // without a second delimiter.
        bool letters = isAsciiLetter(*cursor);
        while (cursor < end && (letters ? isAsciiLetter(*cursor) : isAsciiDigit(*cursor))) ++cursor;
        parts[count++] = {start, cursor};
    }
    tokenMask = 0;
    // The mask grows in a local copy and state.mask stays unchanged; the caller adds tokenMask to
    // its own. The two flags in state are updated directly, even if the date fails later.
    uint32_t mask = state.mask;
    // Names are handled ahead of the numbers because they change how numbers are read: in
    // "15-Jan-2024" the 15 must already find the month taken.
    for (unsigned index = 0; index < count; ++index) {
        if (!isAsciiLetter(*parts[index].begin)) continue;
        const KeywordEntry* entry = KeywordTable::find(dateKeywords, parts[index].begin, parts[index].end);
        // Words other than month names are refused, and so is a month name when the month is
        // already known.
        if (!entry || entry->kind != datetimekeyword::MonthName || state.monthNameSeen || (mask & Month)) return false;
        fields.month = entry->value;
        state.monthNameSeen = true;
        mask |= Month;
        tokenMask |= Month;
    }
    for (unsigned index = 0; index < count; ++index) {
        if (isAsciiLetter(*parts[index].begin)) continue;
        // A snapshot is passed because decodeNumber writes state.twoDigitYear while it still needs
        // the flag left by the previous number.
        DateFieldState current{mask, state.monthNameSeen, state.twoDigitYear};
        uint32_t partMask;
        if (!decodeNumber(parts[index].begin, parts[index].end, current, order, partMask, fields, state.twoDigitYear)) return false;
        // A field given twice makes the date invalid instead of overwriting the earlier value.
        if (mask & partMask) return false;
        mask |= partMask;
        tokenMask |= partMask;
    }
    // The date must be complete, counting fields known before the call, and must contain no time.
    // In "2024-01-15-0405" the last group is read as a time, which is refused here.
    return (mask & AllDate) == AllDate && (tokenMask & ~(AllDate | DayOfYear)) == 0;
}
//---------------------------------------------------------------------------
int64_t dateToJulianDay(int64_t year, int64_t month, int64_t day)
// The integer formula of the proleptic Gregorian calendar
{
    // The year is counted from March, which puts the leap day at its end: a is 1 for January and
    // February, and these become months 10 and 11 of the previous year.
    int64_t a = (14 - month) / 12;
    // Adding 4800 keeps the value from going negative for years down to -4799, as integer division
    // would otherwise round the wrong way. Year 0 is 1 BC, the numbering validateDate produces.
    int64_t yy = year + 4800 - a;
    int64_t mm = month + 12 * a - 3;
    // The term (153 * mm + 2) / 5 is the number of days before month mm, counted from March. For
    // 2000-01-01, yy is 6799 and mm is 10, and the result is 2451545.
    return day + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}
//---------------------------------------------------------------------------
void julianDayToDate(int64_t julianDay, int64_t& year, int64_t& month, int64_t& day)
// The inverse integer algorithm
{
    int64_t a = julianDay + 32044;
    // The steps peel off centuries (b), years within the century (d) and March-based months (m),
    // with e as the day within that year. Day 2451545 gives b = 67, d = 99, e = 306 and m = 10.
    int64_t b = (4 * a + 3) / 146097;
    int64_t c = a - 146097 * b / 4;
    int64_t d = (4 * c + 3) / 1461;
    int64_t e = c - 1461 * d / 4;
    int64_t m = (5 * e + 2) / 153;
    day = e - (153 * m + 2) / 5 + 1;
    // Months 10 and 11 are January and February; m / 10 is 1 for them and moves the date into the
    // next calendar year. The example above ends as 2000-01-01.
    month = m + 3 - 12 * (m / 10);
    year = 100 * b + d - 4800 + m / 10;
}
//---------------------------------------------------------------------------
int64_t daysInMonth(int64_t year, int64_t month)
// Gregorian leap years
{
    static constexpr int8_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    // The month indexes the array directly and has to lie in 1 to 12. The leap rule also holds for
    // year 0 and below, since a remainder of zero does not depend on the sign.
    return days[month - 1] + (month == 2 && leap);
}
//---------------------------------------------------------------------------
bool validateDate(uint32_t mask, bool julian, bool twoDigitYear, bool bc, BrokenDownTime& fields)
// Year first, as the day of year and the month length depend on it
{
    using namespace fieldmask;
    // A date taken from a Julian day number already has its final year, so it is left alone.
    if ((mask & Year) && !julian) {
        // BC is tested before the two-digit rule, so "44 BC" becomes -43 and is not expanded to
        // 2044. As there is no year 0 in such texts, 1 BC maps to 0. The year is rewritten in
        // place, so this must run only once per date.
        if (bc) {
            if (fields.year <= 0) return false;
            fields.year = 1 - fields.year;
        } else if (twoDigitYear) {
            if (fields.year < 0) return false;
            // Two-digit years cover 1970 to 2069: 69 becomes 2069 and 70 becomes 1970. The digit
            // count matters, so "00" is 2000 while "0000" is refused below.
            if (fields.year < 70) {
                fields.year += 2000;
            } else if (fields.year < 100) {
                fields.year += 1900;
            }
        } else if (fields.year <= 0) {
            return false;
        }
    }
    // Uses the year expanded above and replaces all three fields, so the checks below see a real
    // month and day.
    if (mask & DayOfYear) julianDayToDate(dateToJulianDay(fields.year, 1, 1) + fields.day - 1, fields.year, fields.month, fields.day);
    if ((mask & Month) && (fields.month < 1 || fields.month > 12)) return false;
    if ((mask & Day) && (fields.day < 1 || fields.day > 31)) return false;
    // The month was checked two lines earlier, which keeps the lookup in daysInMonth within its
    // array. Without a complete date only the limit of 31 applies.
    if ((mask & AllDate) == AllDate && fields.day > daysInMonth(fields.year, fields.month)) return false;
    return true;
}
//---------------------------------------------------------------------------
void currentLocalDateTime(BrokenDownTime& fields, int32_t* offset)
// The transaction's timestamp in the session's zone
{
    uint64_t utc = TimestampRuntime::getCurrentTimestamp();
    uint64_t local = TimestampRuntime::getLocalTimestamp();
    splitTimestamp(local, fields);
    // The difference is taken on signed values because local time is behind UTC in western zones,
    // where an unsigned subtraction would wrap around.
    if (offset) *offset = static_cast<int32_t>((static_cast<int64_t>(local) - static_cast<int64_t>(utc)) / microsecondsPerSecond);
}
//---------------------------------------------------------------------------
int32_t zoneOffsetAt(const BrokenDownTime& fields, const TimeZone* zone)
// Local minus UTC at the local time of the fields
{
    // Days far outside the timestamp range would overflow the sum: checked before it
    int64_t day = dateToJulianDay(fields.year, fields.month, fields.day);
    auto overflow = [] { throw RuntimeException(sqlstate::NumericValueOutOfRange, sourceMessage(dateTimeTokensSource, "numeric overflow")); };
    // One day beyond the day of the largest timestamp is still allowed, as local time may run
    // ahead of UTC. This also bounds the products below.
    if (day < 0 || day > static_cast<int64_t>(TimeZone::maxTimestamp / microsecondsPerDay) + 1) overflow();
    int64_t local = day * microsecondsPerDay + fields.hour * 3600 * microsecondsPerSecond + fields.minute * 60 * microsecondsPerSecond +
                    fields.second * microsecondsPerSecond + fields.microseconds;
    // Checked before the cast to unsigned, which would turn a negative time into a huge one.
    if (local < 0) overflow();
    uint64_t utc = (zone ? zone : sessionTimeZone())->localToUtc(static_cast<uint64_t>(local));
    // Zones east of UTC give positive values: 12:00 local that is 10:00 UTC yields 7200. The
    // offset depends on the date in the fields because of daylight saving time.
    return static_cast<int32_t>((local - static_cast<int64_t>(utc)) / microsecondsPerSecond);
}
//---------------------------------------------------------------------------
const TimeZone* sessionTimeZone()
// Internal transactions may run without a session
{
    const ValueSettings* settings = currentValueSettings();
    // Settings that carry no zone are treated like a missing session, and both use UTC.
    const TimeZone* zone = settings ? settings->timeZone : nullptr;
    return zone ? zone : findTimeZone("UTC");
}
//---------------------------------------------------------------------------
std::string_view trimSpaces(const char* begin, const char* end)
// Only ' '
{
    while (begin < end && *begin == ' ') ++begin;
    while (begin < end && end[-1] == ' ') --end;
    // The view refers to the caller's bytes and copies nothing. A text made up of blanks gives an
    // empty view.
    return std::string_view(begin, end - begin);
}
//---------------------------------------------------------------------------
bool readDecimalDigits(const char*& cursor, const char* end, uint64_t& value)
// The shared decimal parser in its non-raising mode
{
    const char* start = cursor;
    value = parseDecimalInteger(cursor, end, false);
    // The result tells only whether anything was consumed; value is written in either case, and
    // its size is not limited as in readSmallNumber.
    return cursor != start;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
