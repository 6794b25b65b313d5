/*
 * Checks the steps that turn date and time text into numbers, from keyword lookup and cutting a
 * text into tokens, through decoding a single token, to validation and Julian day conversion. The
 * tests share no state; nearly all walk a local table of cases and name the current row with
 * SCOPED_TRACE, so that a failure tells which input caused it. The readers and decoders take a
 * begin and an end pointer, return whether the text was valid and write their results through
 * reference arguments, which are compared for valid rows. A date passes two stages: decodeDate
 * finds the fields and validateDate then judges and completes them.
 */
#include "rts/runtime/types/DateTimeTokens.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace datetimetokenstest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The tokens of a text as "kind:text" words, or "invalid"
std::string describeTokens(const std::string& text)
// Kinds by their first letter: d t n w s x (special)
{
    DateTimeTokens tokens;
    if (!tokenizeDateTime(tokens, text.data(), text.data() + text.size())) return "invalid";
    std::string result;
    for (unsigned index = 0; index < tokens.count; ++index) {
        const DateTimeToken& token = tokens.tokens[index];
        if (!result.empty()) result += ' ';
        // The kind serves as an index, so the letters must stay in the order of the kind values: 0
        // prints d and 5 prints x. A new kind needs its letter here, as index 6 would append the
        // terminating zero byte.
        result += "dtnwsx"[token.kind];
        result += ':';
        result.append(token.begin, token.end);
    }
    // A valid text without tokens gives an empty string, which keeps it apart from a refused one.
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DateTimeTokens, KeywordLookupFoldsCaseAndMatchesWholeNames)
{
    // The kind -1 stands for a name that must not be found; the value is then ignored.
    struct Case {
        const char* table;
        std::string name;
        int kind;
        int value;
    };
    // A name can differ in meaning between the tables: m is Month among the date keywords but
    // Minute among the interval units, where mon is the month. Near misses matter as much as hits:
    // janu is a prefix of january, yet must find nothing, and neither may the empty name. Some
    // shortened forms such as millisecon do count as names, whereas millisecondss does not.
    const Case cases[] = {
        {"date", "Jan", datetimekeyword::MonthName, 1},
        {"date", "JAN", datetimekeyword::MonthName, 1},
        {"date", "january", datetimekeyword::MonthName, 1},
        {"date", "janu", -1, 0},
        {"date", "SEPT", datetimekeyword::MonthName, 9},
        {"date", "thurs", datetimekeyword::Weekday, 4},
        {"date", "-infinity", datetimekeyword::ReservedWord, datetimekeyword::MinusInfinity},
        {"date", "undefined", datetimekeyword::ReservedWord, datetimekeyword::Invalid},
        {"date", "mm", datetimekeyword::Unit, datetimekeyword::Minute},
        {"date", "m", datetimekeyword::Unit, datetimekeyword::Month},
        {"date", "DST", datetimekeyword::DaylightModifier, 3600},
        {"date", "T", datetimekeyword::TimeDesignator, 3},
        {"date", "sec", -1, 0},
        {"date", "", -1, 0},
        {"interval", "Microsecons", datetimekeyword::Unit, datetimekeyword::Microsecond},
        {"interval", "millisecon", datetimekeyword::Unit, datetimekeyword::Millisecond},
        {"interval", "m", datetimekeyword::Unit, datetimekeyword::Minute},
        {"interval", "mon", datetimekeyword::Unit, datetimekeyword::Month},
        {"interval", "dec", datetimekeyword::Unit, datetimekeyword::Decade},
        {"interval", "AGO", datetimekeyword::Ago, 0},
        {"interval", "@", datetimekeyword::NoiseWord, 0},
        {"interval", "timezone_m", datetimekeyword::Unit, datetimekeyword::TimeZoneMinute},
        {"interval", "qtr", datetimekeyword::Unit, datetimekeyword::Quarter},
        {"interval", "january", -1, 0},
        {"interval", "millisecondss", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.name);
        // Only the exact word date selects dateKeywords; every other word falls to intervalUnits.
        const KeywordTable& table = std::string(c.table) == "date" ? dateKeywords : intervalUnits;
        const KeywordEntry* entry = KeywordTable::find(table, c.name.data(), c.name.data() + c.name.size());
        // Rows without a match end here, before the entry is dereferenced.
        if (c.kind < 0) {
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        // ASSERT leaves the test on a null entry, as the next two checks read through the pointer.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->kind, c.kind);
        EXPECT_EQ(entry->value, c.value);
    }
}
//---------------------------------------------------------------------------
TEST(DateTimeTokens, TokenizerCutsTextsIntoTypedTokens)
{
    struct Case {
        std::string text;
        std::string tokens;
    };
    // Shape decides the kind, not meaning: Europe/Berlin and UTC+5 are d tokens too. One dot
    // leaves a number, 2001.02, while a second one makes a date, 2001.02.03. A letter right after
    // plain digits ends the number, so 20010203T040506 gives three tokens. In 08-Jan-99 the
    // letters follow a dash and stay inside the date, but the T after 2001-02-03 becomes a word of
    // its own. A sign needs something directly behind it, hence "+ 5" is refused, and before
    // infinity it is missing from the token's text.
    const Case cases[] = {
        {"2001/02/03", "d:2001/02/03"},
        {"2001-02-03 04:05:06", "d:2001-02-03 t:04:05:06"},
        {"2001.02", "n:2001.02"},
        {"2001.02.03", "d:2001.02.03"},
        {"12:30:15.5", "t:12:30:15.5"},
        {"feb 3, 2001", "w:feb n:3 n:2001"},
        {"08-Jan-99", "d:08-Jan-99"},
        {"Jan-08-99", "d:Jan-08-99"},
        {"2001-", "d:2001-"},
        {".5", "n:.5"},
        {"20010203T040506", "n:20010203 w:T n:040506"},
        {"2001-02-03T04:05:06", "d:2001-02-03 w:T t:04:05:06"},
        {"J2451545", "w:J n:2451545"},
        {"Europe/Berlin", "d:Europe/Berlin"},
        {"UTC+5", "d:UTC+5"},
        {"04:05 +05:30", "t:04:05 s:+05:30"},
        {"-1 2:00:00", "s:-1 t:2:00:00"},
        {"1-2", "d:1-2"},
        {"-infinity", "x:infinity"},
        {"@ 1 day ago", "x:@ n:1 w:day w:ago"},
        {"\t1\r\n day\v", "n:1 w:day"},
        {"(1) [day]", "n:1 w:day"},
        {"", ""},
        {"+ 5", "invalid"},
        {"-", "invalid"},
        {"1 d\xc3\xa4y", "invalid"},
        {std::string("1\0day", 5), "invalid"},
        {"1\x1f", "invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The row with a zero byte is built with an explicit length of 5, since a plain literal
        // would end at the zero and leave the valid text 1. Tab, line breaks and vertical tab
        // separate tokens, whereas the control character 0x1f and bytes outside ASCII make the
        // text invalid.
        EXPECT_EQ(describeTokens(c.text), c.tokens);
    }
}
//---------------------------------------------------------------------------
TEST(DateTimeTokens, ThirtyThirdTokenMakesTextInvalid)
{
    // Each round adds one number token and one blank, which gives exactly 32 tokens, the most that
    // are accepted.
    std::string text;
    for (unsigned index = 0; index < 32; ++index) text += "1 ";
    DateTimeTokens tokens;
    // One tokens object serves all three calls, so tokenizeDateTime has to count from zero each
    // time: were the 32 carried over, the next call would have no room left.
    ASSERT_TRUE(tokenizeDateTime(tokens, text.data(), text.data() + text.size()));
    EXPECT_EQ(tokens.count, 32u);
    // Separators alone do not start a token
    text += ",;";
    EXPECT_TRUE(tokenizeDateTime(tokens, text.data(), text.data() + text.size()));
    // This digit starts the token that no longer fits. The whole text is refused then, not cut
    // down to 32 tokens.
    text += "1";
    EXPECT_FALSE(tokenizeDateTime(tokens, text.data(), text.data() + text.size()));
}
//---------------------------------------------------------------------------
TEST(DateTimeTokens, FractionsRoundAtTheSeventhDigit)
{
    // The digits are those behind the decimal point, without the point itself. The value -1 marks
    // a text that must be refused.
    struct Case {
        std::string digits;
        int64_t microseconds;
    };
    // Six digits give the microseconds and the seventh alone decides the rounding: 1234565 has a 5
    // there and gives 123457, while in 12345649999 it is a 4 and the nines behind it change
    // nothing. Fewer digits are scaled up, so 5 is 500000. Rounding can reach a full second, as
    // 9999995 gives 1000000, and a caller has to expect that value. Characters past the seventh
    // digit are still checked: the x spoils 1234567x.
    const Case cases[] = {
        {"", 0}, {"5", 500000}, {"000001", 1}, {"1234564", 123456}, {"1234565", 123457}, {"9999995", 1000000}, {"12345649999", 123456},
        {"12a", -1}, {"1234567x", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        // -2 is neither a possible result nor the mark -1, so a success that stores nothing would
        // be noticed.
        int64_t microseconds = -2;
        bool valid = readFraction(c.digits.data(), c.digits.data() + c.digits.size(), microseconds);
        EXPECT_EQ(valid, c.microseconds >= 0);
        if (valid) {
            EXPECT_EQ(microseconds, c.microseconds);
        }
    }
}
//---------------------------------------------------------------------------
TEST(DateTimeTokens, SignedNumbers)
{
    // The consumed count is how far the cursor moves, sign included.
    struct Case {
        std::string text;
        bool valid;
        int64_t value;
        size_t consumed;
    };
    // Reading stops at the first character that is not a digit, so 42x succeeds and leaves the x
    // to the caller. The smallest int64_t must be readable although 9223372036854775808 does not
    // fit as a positive int64_t; the same digits without the minus overflow and fail.
    const Case cases[] = {
        {"42x", true, 42, 2}, {"+7", true, 7, 2}, {"-9223372036854775808", true, INT64_MIN, 20}, {"9223372036854775808", false, 0, 0}, {"-", false, 0, 0}, {"x1", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* cursor = c.text.data();
        int64_t value = 0;
        EXPECT_EQ(readSignedNumber(cursor, c.text.data() + c.text.size(), value), c.valid);
        // Checked for failures too: the cursor must then stand at the start, even if a sign or
        // nineteen digits were seen, so that a caller can try another reading from the same place.
        EXPECT_EQ(static_cast<size_t>(cursor - c.text.data()), c.consumed);
        if (c.valid) {
            EXPECT_EQ(value, c.value);
        }
    }
}
//---------------------------------------------------------------------------
TEST(DateTimeTokens, ClockTimes)
{
    struct Case {
        std::string text;
        bool valid;
        BrokenDownTime time;
    };
    // The fields of BrokenDownTime are year, month, day, hour, minute, second and microseconds.
    // Two numbers mean hour and minute unless a fraction follows: 4:05.5 is minute 4 and second
    // 5.5. The limits are wide, with hour 99 and second 60 accepted, but minute 60 and second 61
    // refused. 12:00:59.9999999 rounds to 1000000 microseconds and stays at second 59, so nothing
    // is carried here. A plus before a number is accepted, a minus is not.
    const Case cases[] = {
        {"12:30", true, {0, 0, 0, 12, 30, 0, 0}},
        {"12:30:15.5", true, {0, 0, 0, 12, 30, 15, 500000}},
        {"4:05.5", true, {0, 0, 0, 0, 4, 5, 500000}},
        {"12:00:60", true, {0, 0, 0, 12, 0, 60, 0}},
        {"12:00:59.9999999", true, {0, 0, 0, 12, 0, 59, 1000000}},
        {"+1:+2:+3", true, {0, 0, 0, 1, 2, 3, 0}},
        {"99:00", true, {0, 0, 0, 99, 0, 0, 0}},
        {"12:60", false, {}},
        {"12:00:61", false, {}},
        {"-1:00", false, {}},
        {"1:-5", false, {}},
        {"12:", false, {}},
        {"12:30:15:1", false, {}},
        {"12:30x", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BrokenDownTime time;
        uint32_t mask = 0;
        ASSERT_EQ(decodeTime(c.text.data(), c.text.data() + c.text.size(), time, mask), c.valid);
        if (!c.valid) continue;
        // Even 12:30 reports the whole group of time fields; the second it does not name counts as
        // given and is 0.
        EXPECT_EQ(mask, fieldmask::AllTime);
        EXPECT_EQ(time.hour, c.time.hour);
        EXPECT_EQ(time.minute, c.time.minute);
        EXPECT_EQ(time.second, c.time.second);
        EXPECT_EQ(time.microseconds, c.time.microseconds);
    }
}
//---------------------------------------------------------------------------
TEST(DateTimeTokens, ZoneOffsets)
{
    struct Case {
        std::string text;
        bool valid;
        int32_t seconds;
    };
    // Without colons the number of digits decides: -8 and -08 are hours, while +0530 is hours and
    // minutes, 5 * 3600 + 30 * 60 = 19800. The sign is required and holds for the whole offset.
    // Hours end at 23, minutes and seconds at 59, and a colon needs digits behind it.
    const Case cases[] = {
        {"+0530", true, 19800}, {"+05:30", true, 19800}, {"-8", true, -28800}, {"-08", true, -28800}, {"+5:30:15", true, 19815},
        {"-0000", true, 0}, {"+23:59", true, 86340}, {"+24", false, 0}, {"+0560", false, 0}, {"+5:30:60", false, 0},
        {"5", false, 0}, {"+", false, 0}, {"+5x", false, 0}, {"+5:", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Not zero, so the row -0000 passes only if decodeTimezone really writes its result.
        int32_t seconds = 12345;
        EXPECT_EQ(decodeTimezone(c.text.data(), c.text.data() + c.text.size(), seconds), c.valid);
        if (c.valid) {
            EXPECT_EQ(seconds, c.seconds);
        }
    }
}
//---------------------------------------------------------------------------
TEST(DateTimeTokens, DateTokensFollowTheFieldOrder)
{
    struct Case {
        std::string text;
        DateOrder order;
        bool valid;
        int64_t year, month, day;
    };
    // The order settles what the text leaves open: 1/2/2001 is 1 February under DMY and 2 January
    // under MDY, but fails under YMD, where 2001 would be the day. A leading four-digit year wins
    // over the order, so 2001-02-03 reads the same under DMY and MDY. A month name leaves two
    // numbers to place: 08-Jan-99 under YMD would be year 8 and day 99. 2001.034 is a year with a
    // day of the year, and 34 less the 31 days of January is 3 February.
    const Case cases[] = {
        {"1/2/2001", DateOrder::DMY, true, 2001, 2, 1},
        {"1/2/2001", DateOrder::MDY, true, 2001, 1, 2},
        {"1/2/2001", DateOrder::YMD, false, 0, 0, 0},
        {"2001-02-03", DateOrder::DMY, true, 2001, 2, 3},
        {"2001-02-03", DateOrder::MDY, true, 2001, 2, 3},
        {"01/02/03", DateOrder::YMD, true, 2001, 2, 3},
        {"01/02/03", DateOrder::MDY, true, 2003, 1, 2},
        {"08-Jan-99", DateOrder::DMY, true, 1999, 1, 8},
        {"08-Jan-99", DateOrder::YMD, false, 0, 0, 0},
        {"Jan-08-99", DateOrder::YMD, false, 0, 0, 0},
        {"99-Jan-08", DateOrder::YMD, true, 1999, 1, 8},
        {"Feb-03-2001", DateOrder::YMD, true, 2001, 2, 3},
        {"2001.034", DateOrder::YMD, true, 2001, 2, 3},
        {"2004.366", DateOrder::YMD, true, 2004, 12, 31},
        {"2001-02-30", DateOrder::YMD, false, 0, 0, 0},
        {"2000-02-29", DateOrder::YMD, true, 2000, 2, 29},
        {"1900-02-29", DateOrder::YMD, false, 0, 0, 0},
        {"2001-13-01", DateOrder::YMD, false, 0, 0, 0},
        {"2001-jan-feb", DateOrder::YMD, false, 0, 0, 0},
        {"2001-at-03", DateOrder::YMD, false, 0, 0, 0},
        {"2001-02", DateOrder::YMD, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " order " + std::to_string(static_cast<int>(c.order)));
        BrokenDownTime fields;
        DateFieldState state;
        uint32_t mask = 0;
        bool valid = decodeDate(c.text.data(), c.text.data() + c.text.size(), state, c.order, mask, fields);
        // validateDate needs two things from decodeDate: the mask of the fields found and the
        // two-digit mark that lets 99 become 1999. It is skipped after a failed decode, and a date
        // counts as valid only if both calls accept it.
        if (valid) valid = validateDate(mask, false, state.twoDigitYear, false, fields);
        ASSERT_EQ(valid, c.valid);
        if (!valid) continue;
        EXPECT_EQ(fields.year, c.year);
        EXPECT_EQ(fields.month, c.month);
        EXPECT_EQ(fields.day, c.day);
    }
}
//---------------------------------------------------------------------------
TEST(DateTimeTokens, ConcatenatedDigits)
{
    // The filled mask holds the fields that earlier tokens have supplied, and it decides how a run
    // of digits is read.
    struct Case {
        std::string text;
        uint32_t filled;
        bool valid;
        BrokenDownTime fields;
        bool twoDigitYear;
    };
    constexpr uint32_t date = fieldmask::AllDate;
    // With nothing filled, runs of six, eight or nine digits are dates cut from the right: two
    // digits for the day, two for the month, the rest for the year, so 120010203 has the year
    // 12001. Only the two-digit year sets the flag. Once the date is filled, six digits are hour,
    // minute and second, and a fraction may follow. Four digits are a time even without a date.
    // Five digits after a date fit no form, and nothing is accepted when both groups are filled.
    const Case cases[] = {
        {"010203", 0, true, {1, 2, 3, 0, 0, 0, 0}, true},
        {"20010203", 0, true, {2001, 2, 3, 0, 0, 0, 0}, false},
        {"120010203", 0, true, {12001, 2, 3, 0, 0, 0, 0}, false},
        {"040506", date, true, {0, 0, 0, 4, 5, 6, 0}, false},
        {"040506.25", date, true, {0, 0, 0, 4, 5, 6, 250000}, false},
        {"0405", date, true, {0, 0, 0, 4, 5, 0, 0}, false},
        {"04050", date, false, {}, false},
        {"0405", 0, true, {0, 0, 0, 4, 5, 0, 0}, false},
        {"040506", date | fieldmask::AllTime, false, {}, false},
        {"0405x6", date, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BrokenDownTime fields;
        uint32_t mask = 0;
        bool twoDigitYear = false;
        ASSERT_EQ(decodeNumberField(c.text.data(), c.text.data() + c.text.size(), c.filled, mask, fields, twoDigitYear), c.valid);
        if (!c.valid) continue;
        // A nonzero expected year tells a date row from a time row, so a date row needs a year
        // other than 0.
        EXPECT_EQ(mask, c.fields.year ? date : fieldmask::AllTime);
        // All seven fields are compared for both kinds of row, so a time has to leave the date
        // fields at 0 and a date the time fields.
        EXPECT_EQ(fields.year, c.fields.year);
        EXPECT_EQ(fields.month, c.fields.month);
        EXPECT_EQ(fields.day, c.fields.day);
        EXPECT_EQ(fields.hour, c.fields.hour);
        EXPECT_EQ(fields.minute, c.fields.minute);
        EXPECT_EQ(fields.second, c.fields.second);
        EXPECT_EQ(fields.microseconds, c.fields.microseconds);
        EXPECT_EQ(twoDigitYear, c.twoDigitYear);
    }
}
//---------------------------------------------------------------------------
TEST(DateTimeTokens, ValidationMakesYearsAstronomical)
{
    struct Case {
        int64_t year;
        bool twoDigit;
        bool bc;
        bool valid;
        int64_t result;
    };
    // Two-digit years below 70 fall into the 2000s, those from 70 to 99 into the 1900s; 100 lies
    // outside and stays as it is despite the mark. With BC, year n becomes 1 - n: 1 BC is 0 and 44
    // BC is -43, so the count runs on without a gap. A written year 0 is refused for that reason,
    // except as a two-digit year, where it is 2000.
    const Case cases[] = {
        {69, true, false, true, 2069}, {70, true, false, true, 1970}, {99, true, false, true, 1999}, {0, true, false, true, 2000},
        {100, true, false, true, 100}, {1, false, true, true, 0}, {44, false, true, true, -43}, {0, false, true, false, 0},
        {0, false, false, false, 0}, {-5, true, false, false, 0}, {5, false, false, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + (c.twoDigit ? " two-digit" : "") + (c.bc ? " BC" : ""));
        // 1 January exists in every year, so the year alone decides the outcome.
        BrokenDownTime fields{c.year, 1, 1, 0, 0, 0, 0};
        ASSERT_EQ(validateDate(fieldmask::AllDate, false, c.twoDigit, c.bc, fields), c.valid);
        if (c.valid) {
            EXPECT_EQ(fields.year, c.result);
        }
    }
    // A Julian day's year is taken as it is
    BrokenDownTime fields{-4712, 1, 1, 0, 0, 0, 0};
    // The second argument makes the difference: it was false in the rows above, and there the
    // negative year -5 was refused.
    EXPECT_TRUE(validateDate(fieldmask::AllDate, true, false, false, fields));
    EXPECT_EQ(fields.year, -4712);
}
//---------------------------------------------------------------------------
TEST(DateTimeTokens, JulianDayNumbers)
{
    struct Case {
        int64_t year, month, day, julianDay;
    };
    // The dates follow the Gregorian calendar even before 1582, with year 0 for 1 BC, so day 0 is
    // 24 November of -4713 and year 0 has a 29 February. The last row can be followed by hand from
    // the first: 2451545 plus 366 days for 2000, 31 for January and 2 more is 2451944.
    const Case cases[] = {
        {2000, 1, 1, 2451545}, {1970, 1, 1, 2440588}, {-4713, 11, 24, 0}, {1582, 10, 15, 2299161}, {0, 2, 29, 1721119}, {2001, 2, 3, 2451944},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.julianDay);
        EXPECT_EQ(dateToJulianDay(c.year, c.month, c.day), c.julianDay);
        int64_t year, month, day;
        julianDayToDate(c.julianDay, year, month, day);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
    }
    // Every day of four centuries maps back to itself, one day apart
    int64_t previous = dateToJulianDay(1899, 12, 31);
    // The leap year rule repeats after 400 years, so this span meets each case of it: 2000 is a
    // leap year, 1900, 2100 and 2200 are not. daysInMonth is tested along the way, as a month one
    // day short would make the next date jump by two.
    for (int64_t year = 1900; year < 2300; ++year)
        for (int64_t month = 1; month <= 12; ++month)
            for (int64_t day = 1; day <= daysInMonth(year, month); ++day) {
                int64_t julianDay = dateToJulianDay(year, month, day);
                // ASSERT ends the test at the first wrong day, where EXPECT could repeat one error
                // for up to 146097 days.
                ASSERT_EQ(julianDay, previous + 1) << year << '-' << month << '-' << day;
                previous = julianDay;
                int64_t y, m, d;
                julianDayToDate(julianDay, y, m, d);
                ASSERT_TRUE(y == year && m == month && d == day) << julianDay;
            }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
