/*
 * Checks the decoders that turn date, time and interval texts into separate fields, and the zone
 * offset that comes with them. A text is first split by tokenizeDateTime and its tokens go to
 * decodeDateTime, decodeTimeOnly or decodeInterval; ISO 8601 durations skip the tokens and are
 * decoded from the characters directly. The fixture's helpers reduce each outcome to an optional
 * vector of seven numbers, so that tables of texts can be compared with one line. Date order,
 * interval style, time zone and current time come from the fixture's session and transaction, and
 * a test sets them before it decodes. Two tests look past the optional: one at the status that
 * tells kinds of failure apart, the other at the exception raised on overflow.
 */
#include "infra/util/TimeZone.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/runtime/types/DateTimeDecoder.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace datetimedecodertest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A date and time as year, month, day, hour, minute, second, microseconds
using Fields = std::vector<int64_t>;
//---------------------------------------------------------------------------
Fields toFields(const BrokenDownTime& f) { return {f.year, f.month, f.day, f.hour, f.minute, f.second, f.microseconds}; }
// Puts the interval's fields in the same seven positions as a date and time, so both kinds of
// result are compared through one type. The values are copied as they are, without carrying
// seconds into minutes or months into years.
Fields toFields(const IntervalFields& f) { return {f.years, f.months, f.days, f.hours, f.minutes, f.seconds, f.microseconds}; }
/// Did a decoder succeed?
bool succeeded(bool valid) { return valid; }
// Together with the bool overload this lets one template accept decoders that report success in
// either way; for a status, Valid is the one value that counts as success.
bool succeeded(DateTimeStatus status) { return status == DateTimeStatus::Valid; }
//---------------------------------------------------------------------------
/// The decoders run in a transaction of a session whose settings a test changes
struct DateTimeDecoderTest : ::testing::Test {
    // Session, transaction and scope are declared in the order in which they point to each other,
    // so none outlives what it refers to.
    Session session;
    Transaction transaction{nullptr, &session};
    TransactionContextScope scope{&transaction};

    // A known starting zone keeps the tests that set none independent of the session's default.
    DateTimeDecoderTest() { session.settings.timeZone = findTimeZone("UTC"); }

    /// The fields that decode gives for the tokens of a text, or none when
    /// the text is invalid
    template <typename Result, typename Decode>
    static std::optional<Fields> decoded(const std::string& text, Decode decode) {
        DateTimeTokens tokens;
        Result fields;
        // The decoder runs only if the text could be split. A refusal by either step gives the
        // same empty result, so a caller that needs the reason has to call the two steps itself.
        if (!tokenizeDateTime(tokens, text.data(), text.data() + text.size()) || !succeeded(decode(tokens, fields))) return std::nullopt;
        return toFields(fields);
    }
    /// The fields of a date/timestamp text; zone receives the zone slot when given
    static std::optional<Fields> dateTime(const std::string& text, int32_t* zone = nullptr) {
        // Binds the zone pointer so that the decoder has the two-argument form the template calls.
        // A null pointer means that a zone in the text is still parsed but its offset is not
        // reported.
        return decoded<BrokenDownTime>(text, [zone](const DateTimeTokens& tokens, BrokenDownTime& fields) { return decodeDateTime(tokens, fields, zone); });
    }
    /// The fields of a time text
    static std::optional<Fields> timeOnly(const std::string& text) {
        return decoded<BrokenDownTime>(text, [](const DateTimeTokens& tokens, BrokenDownTime& fields) { return decodeTimeOnly(tokens, fields, nullptr); });
    }
    /// The fields of an interval text
    static std::optional<Fields> interval(const std::string& text) { return decoded<IntervalFields>(text, decodeInterval); }
    /// The fields of an ISO 8601 duration, or none
    static std::optional<Fields> iso8601(const std::string& text) {
        // Works on the raw character range, so the rules for splitting tokens play no part in
        // these results.
        IntervalFields fields;
        if (!decodeIso8601Interval(text.data(), text.data() + text.size(), fields)) return std::nullopt;
        return toFields(fields);
    }
    /// Sets the transaction's timestamp to a UTC date and time
    void setNow(int64_t year, int64_t month, int64_t day, int64_t hour) {
        // The count is in microseconds from Julian day 0, built from whole days and whole hours in
        // UTC.
        transaction.currentTimestamp = static_cast<uint64_t>(dateToJulianDay(year, month, day) * 86400000000 + hour * 3600000000);
        // Resetting this with the instant keeps a local time of an earlier zone or hour out of the
        // next decode.
        transaction.localTimestamp = 0;
    }
};
//---------------------------------------------------------------------------
const DateOrder allOrders[] = {DateOrder::YMD, DateOrder::DMY, DateOrder::MDY};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(DateTimeDecoderTest, SpellingsOfOneDateUnderEveryOrder)
{
    // Each text settles its own field order through a month name, a four-digit year in front or
    // eight digits in a row, so the session's date order must make no difference.
    const std::string texts[] = {"feb 3 2001", "3 feb 2001", "2001-02-03", "20010203", "February 3, 2001", "2001.02.03", "FEB 03 2001 AD", "Saturday 2001-02-03"};
    for (DateOrder order : allOrders) {
        session.settings.dateOrder = order;
        for (const std::string& text : texts) {
            SCOPED_TRACE(text + " order " + std::to_string(static_cast<int>(order)));
            EXPECT_EQ(dateTime(text), Fields({2001, 2, 3, 0, 0, 0, 0}));
        }
        SCOPED_TRACE(static_cast<int>(order));
        // Six digits in a row are read as year, month, day under every order too, and the
        // two-digit year 99 becomes 1999.
        EXPECT_EQ(dateTime("990108"), Fields({1999, 1, 8, 0, 0, 0, 0}));
    }
}
//---------------------------------------------------------------------------
TEST_F(DateTimeDecoderTest, DatesAndTimestamps)
{
    struct Case {
        std::string text;
        // Each row brings its own order, as the same text can be valid under one order and refused
        // under another: "08-Jan-99" needs the day first, "99-Jan-08" the year first.
        DateOrder order;
        // Years are astronomical, so 44 BC appears as -43. An empty optional marks a text that
        // must be refused.
        std::optional<Fields> fields;
    };
    const auto invalid = std::nullopt;
    // Two-digit years pivot at 70: 69 is 2069 and 70 is 1970. Hour 24 is kept as 24 and not moved
    // to the next day, and it is valid only with nothing after it. In "J2451545.5" the half is
    // counted from midnight and gives 12:00. The letter m means month after a year but minute
    // after an hour, as the two rows starting with "y 2001" show. A second date, time, weekday or
    // zone makes the text invalid.
    const Case cases[] = {
        {"01/02/03", DateOrder::YMD, Fields{2001, 2, 3, 0, 0, 0, 0}},
        {"01/02/03", DateOrder::DMY, Fields{2003, 2, 1, 0, 0, 0, 0}},
        {"01/02/03", DateOrder::MDY, Fields{2003, 1, 2, 0, 0, 0, 0}},
        {"Jan-08-99", DateOrder::YMD, invalid},
        {"08-Jan-99", DateOrder::YMD, invalid},
        {"99-Jan-08", DateOrder::YMD, Fields{1999, 1, 8, 0, 0, 0, 0}},
        {"08-Jan-99", DateOrder::DMY, Fields{1999, 1, 8, 0, 0, 0, 0}},
        {"Jan-08-99", DateOrder::MDY, Fields{1999, 1, 8, 0, 0, 0, 0}},
        {"1 feb 2001", DateOrder::MDY, Fields{2001, 2, 1, 0, 0, 0, 0}},
        {"1/1/69", DateOrder::MDY, Fields{2069, 1, 1, 0, 0, 0, 0}},
        {"1/1/70", DateOrder::MDY, Fields{1970, 1, 1, 0, 0, 0, 0}},
        {"2001-02-03 04:05:06 PM", DateOrder::YMD, Fields{2001, 2, 3, 16, 5, 6, 0}},
        {"2001-02-03 12:00 AM", DateOrder::YMD, Fields{2001, 2, 3, 0, 0, 0, 0}},
        {"2001-02-03 12:30 pm", DateOrder::YMD, Fields{2001, 2, 3, 12, 30, 0, 0}},
        {"2001-02-03 13:00 PM", DateOrder::YMD, invalid},
        {"2001-02-03 04:05:06.789", DateOrder::YMD, Fields{2001, 2, 3, 4, 5, 6, 789000}},
        {"2001-02-03 24:00:00", DateOrder::YMD, Fields{2001, 2, 3, 24, 0, 0, 0}},
        {"2001-02-03 24:00:01", DateOrder::YMD, invalid},
        {"2001-02-03T04:05:06", DateOrder::YMD, Fields{2001, 2, 3, 4, 5, 6, 0}},
        {"20010203T040506", DateOrder::YMD, Fields{2001, 2, 3, 4, 5, 6, 0}},
        {"20010203 040506", DateOrder::YMD, Fields{2001, 2, 3, 4, 5, 6, 0}},
        {"T04:05:06", DateOrder::YMD, invalid},
        {"2001-02-03 T", DateOrder::YMD, invalid},
        {"J2451545", DateOrder::YMD, Fields{2000, 1, 1, 0, 0, 0, 0}},
        {"J2451545.5", DateOrder::YMD, Fields{2000, 1, 1, 12, 0, 0, 0}},
        {"julian 2451545 04:05", DateOrder::YMD, Fields{2000, 1, 1, 4, 5, 0, 0}},
        {"J38245310", DateOrder::YMD, invalid},
        {"y 2001 m 2 d 3 h 4 mm 5 s 6", DateOrder::YMD, Fields{2001, 2, 3, 4, 5, 6, 0}},
        {"y 2001 m 2 d 3 h 4 m 5", DateOrder::YMD, Fields{2001, 2, 3, 4, 5, 0, 0}},
        {"2001 2.034", DateOrder::YMD, invalid},
        {"2001 034", DateOrder::YMD, Fields{2001, 2, 3, 0, 0, 0, 0}},
        {"Jan 1 44 BC", DateOrder::MDY, Fields{-43, 1, 1, 0, 0, 0, 0}},
        {"Jan 1 0 BC", DateOrder::MDY, invalid},
        {"epoch", DateOrder::YMD, Fields{1970, 1, 1, 0, 0, 0, 0}},
        {"2001-02-03 allballs", DateOrder::YMD, Fields{2001, 2, 3, 0, 0, 0, 0}},
        {"infinity", DateOrder::YMD, invalid},
        {"-infinity", DateOrder::YMD, invalid},
        {"current", DateOrder::YMD, invalid},
        {"", DateOrder::YMD, invalid},
        {"04:05:06", DateOrder::YMD, invalid},
        {"2001-02-03 2001-02-04", DateOrder::YMD, invalid},
        {"2001-02-03 04:05 06:07", DateOrder::YMD, invalid},
        {"2001-02-03 monday tuesday", DateOrder::YMD, invalid},
        {"2001-02-30", DateOrder::YMD, invalid},
        {"2001-02-03 04:05 Japan", DateOrder::YMD, Fields{2001, 2, 3, 4, 5, 0, 0}},
        {"2001-02-03 04:05 Nowhere", DateOrder::YMD, invalid},
        {"2001-02-03 04:05 EST", DateOrder::YMD, Fields{2001, 2, 3, 4, 5, 0, 0}},
        {"2001-02-03 04:05 +05", DateOrder::YMD, Fields{2001, 2, 3, 4, 5, 0, 0}},
        {"2001-02-03 04:05 Z", DateOrder::YMD, Fields{2001, 2, 3, 4, 5, 0, 0}},
        {"2001-02-03 04:05 +05 +06", DateOrder::YMD, invalid},
        {"2001-02-03 04:05 dst", DateOrder::YMD, invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " order " + std::to_string(static_cast<int>(c.order)));
        session.settings.dateOrder = c.order;
        // No zone slot is passed, so "+05" leaves 04:05 as written, while an unknown zone name or
        // a lone "dst" still makes the text invalid.
        EXPECT_EQ(dateTime(c.text), c.fields);
    }
}
//---------------------------------------------------------------------------
TEST_F(DateTimeDecoderTest, ZonesOfTimestampsWithZone)
{
    session.settings.timeZone = findTimeZone("America/New_York");
    // Without this check a zone that could not be found would surface as a set of puzzling offsets
    // further down.
    ASSERT_NE(session.settings.timeZone, nullptr);
    struct Case {
        std::string text;
        std::optional<Fields> fields;
        // The offset in seconds east of UTC: +05:30 is 5 * 3600 + 30 * 60 = 19800, and EST is -5 *
        // 3600 = -18000.
        int32_t zone;
    };
    // The fields stay as written and are not shifted by the offset. A text without a zone gets the
    // session zone's offset for its own date, -18000 in February but -14400 in July when New York
    // has daylight saving time. A "dst" after a numeric offset adds an hour, so "+01 dst" is 7200.
    // "epoch" reports 0 although the session is not in UTC.
    const Case cases[] = {
        {"2001-02-03 04:05 EST", Fields{2001, 2, 3, 4, 5, 0, 0}, -18000},
        {"2001-02-03 04:05 utc", Fields{2001, 2, 3, 4, 5, 0, 0}, 0},
        {"2001-02-03 04:05 GMT", Fields{2001, 2, 3, 4, 5, 0, 0}, 0},
        {"2001-02-03 04:05:06 +05:30", Fields{2001, 2, 3, 4, 5, 6, 0}, 19800},
        {"2001-02-03 04:05:06-8", Fields{2001, 2, 3, 4, 5, 6, 0}, -28800},
        {"2001-02-03 04:05", Fields{2001, 2, 3, 4, 5, 0, 0}, -18000},
        {"2001-07-03 04:05", Fields{2001, 7, 3, 4, 5, 0, 0}, -14400},
        {"2001-07-03 04:05 Europe/Berlin", Fields{2001, 7, 3, 4, 5, 0, 0}, 7200},
        {"2001-02-03 040506-0300", Fields{2001, 2, 3, 4, 5, 6, 0}, -10800},
        {"2001-02-03 04:05 +01 dst", Fields{2001, 2, 3, 4, 5, 0, 0}, 7200},
        {"2001-02-03 04:05 dst", std::nullopt, 0},
        {"J2451545+02", Fields{2000, 1, 1, 0, 0, 0, 0}, 7200},
        {"epoch", Fields{1970, 1, 1, 0, 0, 0, 0}, 0},
        {"2001-02-03 04:05 +05 +06", std::nullopt, 0},
        {"2001-02-03 04:05 Z", Fields{2001, 2, 3, 4, 5, 0, 0}, 0},
        {"2001-02-03 04:05 zulu", Fields{2001, 2, 3, 4, 5, 0, 0}, 0},
        {"2001-02-03 04:05 GMT+1", std::nullopt, 0},
        {"2001-02-03 04:05 +24", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at a value that no row expects, so a decoder that succeeds without writing the
        // slot is noticed.
        int32_t zone = 12345;
        auto fields = dateTime(c.text, &zone);
        EXPECT_EQ(fields, c.fields);
        // For a refused text the offset is not compared, so the 0 in those rows carries no
        // meaning.
        if (fields) {
            EXPECT_EQ(zone, c.zone);
        }
    }
}
//---------------------------------------------------------------------------
TEST_F(DateTimeDecoderTest, ZonesOfClientTextsAreDroppedWithoutAZoneSlot)
{
    // With a session zone other than UTC, an offset of 0 can only come from the text itself and
    // not from the session.
    session.settings.timeZone = findTimeZone("America/New_York");
    struct Case {
        std::string text;
        Fields fields;
        int32_t zone;
    };
    // A zone may follow a date without a time, and BC may come before or after the zone. Fractions
    // are scaled to microseconds, so ".1" is 100000 and ".123" is 123000. The letters T and Z are
    // accepted in lower case as well.
    const Case cases[] = {
        {"2024-02-29 +00", {2024, 2, 29, 0, 0, 0, 0}, 0},
        {"2024-02-29 -05", {2024, 2, 29, 0, 0, 0, 0}, -18000},
        {"2024-02-29 +05:30", {2024, 2, 29, 0, 0, 0, 0}, 19800},
        {"0044-03-15 BC +00", {-43, 3, 15, 0, 0, 0, 0}, 0},
        {"2024-02-29 13:14:15+00", {2024, 2, 29, 13, 14, 15, 0}, 0},
        {"2024-02-29 13:14:15.1+00", {2024, 2, 29, 13, 14, 15, 100000}, 0},
        {"2024-02-29 13:14:15.123456+00", {2024, 2, 29, 13, 14, 15, 123456}, 0},
        {"2024-02-29 13:14:15.123-05", {2024, 2, 29, 13, 14, 15, 123000}, -18000},
        {"2024-02-29 13:14:15+0530", {2024, 2, 29, 13, 14, 15, 0}, 19800},
        {"2024-02-29 13:14:15 UTC", {2024, 2, 29, 13, 14, 15, 0}, 0},
        {"2024-02-29T13:14:15.123+00:00", {2024, 2, 29, 13, 14, 15, 123000}, 0},
        {"2024-02-29T13:14:15.123456Z", {2024, 2, 29, 13, 14, 15, 123456}, 0},
        {"2024-02-29t13:14:15z", {2024, 2, 29, 13, 14, 15, 0}, 0},
        {"0044-03-15 13:14:15.123456+00 BC", {-43, 3, 15, 13, 14, 15, 123456}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t zone = 12345;
        // Decodes with the slot first, because the next line reads what this call stored.
        EXPECT_EQ(dateTime(c.text, &zone), c.fields);
        EXPECT_EQ(zone, c.zone);
        // The same text without a slot must give identical fields, which shows that asking for the
        // zone changes nothing else.
        EXPECT_EQ(dateTime(c.text), c.fields);
    }
    // Reuses the case type for times of day. The date fields are 0, and the zone column is not
    // compared because timeOnly passes no slot.
    const Case times[] = {
        {"13:14:15+00", {0, 0, 0, 13, 14, 15, 0}, 0},
        {"13:14:15-05", {0, 0, 0, 13, 14, 15, 0}, 0},
        {"13:14:15.123456+05:30", {0, 0, 0, 13, 14, 15, 123456}, 0},
        {"13:14:15.5-0330", {0, 0, 0, 13, 14, 15, 500000}, 0},
        {"13:14:15Z", {0, 0, 0, 13, 14, 15, 0}, 0},
        {"13:14:15 UTC", {0, 0, 0, 13, 14, 15, 0}, 0},
    };
    for (const Case& c : times) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(timeOnly(c.text), c.fields);
    }
}
//---------------------------------------------------------------------------
TEST_F(DateTimeDecoderTest, FailuresTellAFieldOutOfRangeFromAMalformedText)
{
    // A field out of range means that the text has a known form but names a value that does not
    // exist; a bad format means that the form itself is not understood.
    constexpr auto bad = DateTimeStatus::BadFormat, range = DateTimeStatus::FieldOutOfRange;
    struct Case {
        std::string text;
        // Chooses the decoder: true for decodeTimeOnly, false for decodeDateTime.
        bool timeOnly;
        DateTimeStatus status;
    };
    // 30 February and minute 60 are out of range, while an unknown word or an incomplete date such
    // as "2024-02" is a bad format. An offset of +25 also counts as a bad format, not as a range
    // error. A full timestamp given to the time decoder is a bad format, although the other
    // decoder would take it.
    const Case cases[] = {
        {"2024-02-30", false, range},
        {"2023-02-29 +00", false, range},
        {"2024-13-01", false, range},
        {"0000-01-01", false, range},
        {"2024-02-29 25:00:00", false, range},
        {"2024-02-29 13:60:00+00", false, range},
        {"2024-02-29 24:00:01", false, range},
        {"2024-02-29 13:00 PM", false, range},
        {"garbage", false, bad},
        {"2024-02-29 13:14:15+00 garbage", false, bad},
        {"2024-02-29 13:14:15+25", false, bad},
        {"2024-02-29 13:14:15 +00 +01", false, bad},
        {"2024-02", false, bad},
        {"25:00:00", true, range},
        {"13:60:00", true, range},
        {"13:14:61", true, range},
        {"13:00 PM", true, range},
        {"13:14:15 garbage", true, bad},
        {"13:14:15+25", true, bad},
        {"2024-02-29 13:14:15", true, bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The two steps are called by hand here, because the decoded helper would fold both kinds
        // of failure into one empty result.
        DateTimeTokens tokens;
        BrokenDownTime fields;
        // Every text in the table must at least split into tokens; this makes sure that the status
        // compared below comes from the decoder.
        ASSERT_TRUE(tokenizeDateTime(tokens, c.text.data(), c.text.data() + c.text.size()));
        EXPECT_EQ(c.timeOnly ? decodeTimeOnly(tokens, fields, nullptr) : decodeDateTime(tokens, fields, nullptr), c.status);
    }
}
//---------------------------------------------------------------------------
TEST_F(DateTimeDecoderTest, ZoneConversionOutsideTheTimestampRangeOverflows)
{
    // The texts name no zone, so filling the slot requires the session zone's offset at that local
    // time, and this lookup is what leaves the timestamp range.
    session.settings.timeZone = findTimeZone("America/New_York");
    // The range is left in three ways: by a year of eight digits, at Julian day 0, where the
    // timestamp count begins, and by an hour count of 2147483647.
    for (const std::string text : {"99999999-01-01 00:00", "4714-11-24 00:00 BC", "2001-02-03 h 2147483647"}) {
        SCOPED_TRACE(text);
        int32_t zone;
        try {
            dateTime(text, &zone);
            // Reached only if decoding returned normally; without it a missing exception would let
            // the test pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), "22003");
            EXPECT_STREQ(e.what(), "numeric overflow");
        }
    }
    // Without a zone slot no conversion takes place
    EXPECT_EQ(dateTime("99999999-01-01 00:00"), Fields({99999999, 1, 1, 0, 0, 0, 0}));
}
//---------------------------------------------------------------------------
TEST_F(DateTimeDecoderTest, RelativeDaysFollowTheTransactionAndTheSessionZone)
{
    struct Case {
        const char* zone;
        // The hour is in UTC; the expected fields are in the row's own zone.
        int64_t hour;
        std::string text;
        Fields fields;
    };
    // At 03:00 UTC New York is still at 22:00 on the day before, so both words give 2 February
    // there. "today" sets the time to midnight, or leaves room for a time in the text, while "now"
    // keeps the time of day.
    const Case cases[] = {
        {"UTC", 10, "today", {2001, 2, 3, 0, 0, 0, 0}},
        {"UTC", 10, "tomorrow", {2001, 2, 4, 0, 0, 0, 0}},
        {"UTC", 10, "yesterday 04:05", {2001, 2, 2, 4, 5, 0, 0}},
        {"UTC", 10, "now", {2001, 2, 3, 10, 0, 0, 0}},
        {"America/New_York", 3, "today", {2001, 2, 2, 0, 0, 0, 0}},
        {"America/New_York", 3, "now", {2001, 2, 2, 22, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        session.settings.timeZone = findTimeZone(c.zone);
        // Runs after the zone has changed, since it also clears the local timestamp that belongs
        // to the previous case.
        setNow(2001, 2, 3, c.hour);
        EXPECT_EQ(dateTime(c.text), c.fields);
    }
    int32_t zone = 0;
    // Relies on what the last row of the table left behind, New York at 03:00 UTC. A row added
    // after it would change the result expected here.
    EXPECT_EQ(dateTime("now", &zone), Fields({2001, 2, 2, 22, 0, 0, 0}));
    EXPECT_EQ(zone, -18000);
}
//---------------------------------------------------------------------------
TEST_F(DateTimeDecoderTest, TimesOfDay)
{
    struct Case {
        std::string text;
        std::optional<Fields> fields;
    };
    const auto invalid = std::nullopt;
    // Four digits are hour and minute, six add the second. Second 60 is accepted and kept as 60,
    // and 24:00:00 is the latest value, with even one microsecond more refused. Europe/Berlin,
    // whose offset changes during the year, is refused without a date, while EST and Japan pass.
    // Words that stand for a date, such as "today" or "epoch", are refused, but "allballs" is
    // midnight.
    const Case cases[] = {
        {"04:05:06", Fields{0, 0, 0, 4, 5, 6, 0}},
        {"04:05:06.5", Fields{0, 0, 0, 4, 5, 6, 500000}},
        {"040506", Fields{0, 0, 0, 4, 5, 6, 0}},
        {"0405", Fields{0, 0, 0, 4, 5, 0, 0}},
        {"040506.25", Fields{0, 0, 0, 4, 5, 6, 250000}},
        {"4:05 PM", Fields{0, 0, 0, 16, 5, 0, 0}},
        {"12:00 AM", Fields{0, 0, 0, 0, 0, 0, 0}},
        {"13:00 AM", invalid},
        {"T040506", Fields{0, 0, 0, 4, 5, 6, 0}},
        {"T", invalid},
        {"allballs", Fields{0, 0, 0, 0, 0, 0, 0}},
        {"24:00:00", Fields{0, 0, 0, 24, 0, 0, 0}},
        {"24:00:00.000001", invalid},
        {"25:00", invalid},
        {"12:00:60", Fields{0, 0, 0, 12, 0, 60, 0}},
        {"04:05 Japan", Fields{0, 0, 0, 4, 5, 0, 0}},
        {"04:05 Europe/Berlin", invalid},
        {"04:05 EST", Fields{0, 0, 0, 4, 5, 0, 0}},
        {"04:05 +05", Fields{0, 0, 0, 4, 5, 0, 0}},
        {"04:05 dst", invalid},
        {"04:05 feb", invalid},
        {"04:05 monday", invalid},
        {"2001-02-03 04:05", invalid},
        {"today", invalid},
        {"epoch", invalid},
        {"h 4 mm 5 s 6", invalid},
        {"d 1 04:05", invalid},
        {"04:05 12", invalid},
        {"", invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The trace above names the text, as the compared number lists alone would not tell which
        // row failed.
        EXPECT_EQ(timeOnly(c.text), c.fields);
    }
}
//---------------------------------------------------------------------------
TEST_F(DateTimeDecoderTest, IntervalsWithUnits)
{
    struct Case {
        std::string text;
        IntervalStyle style;
        // Fields are expected as the decoder leaves them: half a day stays 43200 seconds and is
        // not turned into 12 hours.
        std::optional<Fields> fields;
    };
    const auto invalid = std::nullopt;
    // The two styles differ in how far a leading minus reaches. In "-1 2:00:00" it covers the
    // hours as well under SqlStandard, giving -2, but only the day under Postgres, giving +2. An
    // explicit sign on the time ends the difference.
    constexpr IntervalStyle standard = IntervalStyle::SqlStandard, postgres = IntervalStyle::Postgres;
    // A fraction moves into smaller units, with 30 days to a month: 1.5 months is 1 month 15 days,
    // and 1.25 weeks is 8.75 days, so 8 days and 0.75 * 86400 = 64800 seconds. The tenth in 1.1
    // centuries becomes 120 months. "1-2" is years and months, held as 14 months, so the month
    // part must stay below 12. "ago" negates the units on both sides of it. A repeated unit is
    // refused, and so is a millennium count whose product with 1000 overflows 64 bits.
    const Case cases[] = {
        {"1 day 2 hours", postgres, Fields{0, 0, 1, 2, 0, 0, 0}},
        {"1 d 2 h", postgres, Fields{0, 0, 1, 2, 0, 0, 0}},
        {"1 2:00:00", postgres, Fields{0, 0, 1, 2, 0, 0, 0}},
        {"1 day ago 2 hours", postgres, Fields{0, 0, -1, -2, 0, 0, 0}},
        {"@ 3 minutes ago", postgres, Fields{0, 0, 0, 0, -3, 0, 0}},
        {"1.5 us", postgres, Fields{0, 0, 0, 0, 0, 0, 2}},
        {"1.5 months", postgres, Fields{0, 1, 15, 0, 0, 0, 0}},
        {"1.5 days", postgres, Fields{0, 0, 1, 0, 0, 43200, 0}},
        {"-1.5 days", postgres, Fields{0, 0, -1, 0, 0, -43200, 0}},
        {"1.25 weeks", postgres, Fields{0, 0, 8, 0, 0, 64800, 0}},
        {"1.5 hours", postgres, Fields{0, 0, 0, 1, 0, 1800, 0}},
        {"2.5 minutes", postgres, Fields{0, 0, 0, 0, 2, 30, 0}},
        {"1.5 years", postgres, Fields{1, 6, 0, 0, 0, 0, 0}},
        {"1.1 centuries", postgres, Fields{100, 120, 0, 0, 0, 0, 0}},
        {"2 millennium 3 decades", postgres, Fields{2030, 0, 0, 0, 0, 0, 0}},
        {"1500 ms", postgres, Fields{0, 0, 0, 0, 0, 1, 500000}},
        {"1.5 ms", postgres, Fields{0, 0, 0, 0, 0, 0, 1500}},
        {"3", postgres, Fields{0, 0, 0, 0, 0, 3, 0}},
        {"3.25", postgres, Fields{0, 0, 0, 0, 0, 3, 250000}},
        {"2 weeks ago", postgres, Fields{0, 0, -14, 0, 0, 0, 0}},
        {"1-2", postgres, Fields{0, 14, 0, 0, 0, 0, 0}},
        {"-1-6", postgres, Fields{0, -18, 0, 0, 0, 0, 0}},
        {"1-12", postgres, invalid},
        {"10:30", postgres, Fields{0, 0, 0, 10, 30, 0, 0}},
        {"-1 2:00:00", standard, Fields{0, 0, -1, -2, 0, 0, 0}},
        {"-1 2:00:00", postgres, Fields{0, 0, -1, 2, 0, 0, 0}},
        {"-1 +2:00:00", standard, Fields{0, 0, -1, 2, 0, 0, 0}},
        {"-1 +2:00:00", postgres, Fields{0, 0, -1, 2, 0, 0, 0}},
        {"1 -2:00:00", postgres, Fields{0, 0, 1, -2, 0, 0, 0}},
        {"1 quarter", postgres, invalid},
        {"1 day 1 day", postgres, invalid},
        {"1 invalid", postgres, invalid},
        {"1 fortnight", postgres, invalid},
        {"ago", postgres, invalid},
        {"", postgres, invalid},
        {"99999999999 years", postgres, Fields{99999999999, 0, 0, 0, 0, 0, 0}},
        {"9223372036854775807 millennium", postgres, invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " style " + std::to_string(static_cast<int>(c.style)));
        // Set for every row, because the style of the previous row would otherwise still apply.
        session.settings.intervalStyle = c.style;
        EXPECT_EQ(interval(c.text), c.fields);
    }
}
//---------------------------------------------------------------------------
TEST_F(DateTimeDecoderTest, Iso8601Durations)
{
    struct Case {
        std::string text;
        std::optional<Fields> fields;
    };
    const auto invalid = std::nullopt;
    // One result shared by the designator form, the form with separators and the compact digit
    // form, which must agree.
    const Fields mixed{1, 2, 3, 4, 5, 6, 500000};
    // M is months before the T and minutes after it. Unlike interval texts with units, a repeated
    // designator adds up, so "P1Y1Y" is 2 years. 1.5 weeks is 10.5 days and becomes 10 days and
    // 43200 seconds. A seventh decimal is accepted only when it is zero, so no precision is lost
    // silently. The largest day count tested is 4294967295, and one more is refused. Lower case
    // letters, a trailing blank and a number without a designator are refused too.
    const Case cases[] = {
        {"P1Y2M3DT4H5M6.5S", mixed},
        {"P0001-02-03T04:05:06.5", mixed},
        {"P00010203T040506.5", mixed},
        {"PT1.1234567S", invalid},
        {"PT1.1234560S", Fields{0, 0, 0, 0, 0, 1, 123456}},
        {"P1H", invalid},
        {"P", invalid},
        {"p1d", invalid},
        {"P1Y1Y", Fields{2, 0, 0, 0, 0, 0, 0}},
        {"P1DT", Fields{0, 0, 1, 0, 0, 0, 0}},
        {"P1.5Y", Fields{1, 6, 0, 0, 0, 0, 0}},
        {"P1.5M", Fields{0, 1, 15, 0, 0, 0, 0}},
        {"P1.5W", Fields{0, 0, 10, 0, 0, 43200, 0}},
        {"P1.5D", Fields{0, 0, 1, 0, 0, 43200, 0}},
        {"PT1.5H", Fields{0, 0, 0, 1, 0, 1800, 0}},
        {"PT1.5M", Fields{0, 0, 0, 0, 1, 30, 0}},
        {"P-1DT-2H", Fields{0, 0, -1, -2, 0, 0, 0}},
        {"PT-1.5S", Fields{0, 0, 0, 0, 0, -1, -500000}},
        {"P0001-02", Fields{1, 2, 0, 0, 0, 0, 0}},
        {"PT01:30", Fields{0, 0, 0, 1, 30, 0, 0}},
        {"P1Y2-3", invalid},
        {"PT1H02:03:04", invalid},
        {"P1X", invalid},
        {"P1", invalid},
        {"PT12345", invalid},
        {"P1234567", invalid},
        {"P4294967296D", invalid},
        {"P4294967295D", Fields{0, 0, 4294967295, 0, 0, 0, 0}},
        {"P1D ", invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(iso8601(c.text), c.fields);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
