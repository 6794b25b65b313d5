/*
 * Checks time zone lookup, conversion between UTC and local time, and the choice of the system's
 * zone. Timestamps are unsigned counts of microseconds; timestampOf() builds them from calendar
 * dates with its own arithmetic, so expected values do not rest on the conversions being tested.
 * zone() turns a name into a zone and throws for an unknown one, which fails the test with that
 * name. The system zone tests pass determineSystemTimeZone() a TZ value and two paths in a
 * temporary directory, where they write or link files before asking for the zone's name.
 */
#include "infra/util/TimeZone.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace timezonetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A date and time of day
struct DateTime {
    int64_t year, month, day, hour, minute, second = 0;
};
//---------------------------------------------------------------------------
uint64_t timestampOf(DateTime t) {
    // Days since 1970-01-01 of a proleptic Gregorian date
    int64_t y = t.year - (t.month <= 2);
    // Years are counted from March, so a leap day comes last in its year, and January and February
    // belong to the year before. Division truncates toward zero, hence the shift by 399 that
    // rounds negative years down: year -1 falls in era -1, not 0.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yearOfEra = y - era * 400;
    // (153 * m + 2) / 5 is the number of days before month m, with March as 0. For 1 July 2017, m
    // is 4 and 614 / 5 gives 122, the days of March to June.
    int64_t dayOfYear = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
    // An era of 400 years has 146097 days, and 719468 days lie between 1 March of year 0 and
    // 1970-01-01. For 1 July 2017: 5 * 146097 + 17 * 365 + 4 - 0 + 122 - 719468 = 17348.
    int64_t days = era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
    int64_t unix = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
    return static_cast<uint64_t>(unix - TimeZone::unixEpochSeconds) * 1000000;
}
//---------------------------------------------------------------------------
const TimeZone& zone(string_view name) {
    auto result = findTimeZone(name);
    if (!result) throw runtime_error("unknown zone " + string(name));
    return *result;
}
//---------------------------------------------------------------------------
TEST(TimeZone, FindByNameWithoutRegardToCase) {
    struct Case {
        string_view name;
        string_view expected;
    };
    // An empty expected name means that the lookup gives null. A name has to match as a whole,
    // apart from case, so prefixes, added characters and file paths find nothing.
    Case cases[] = {
        {"Europe/Berlin", "Europe/Berlin"},
        {"europe/berlin", "Europe/Berlin"},
        {"AMERICA/NEW_YORK", "America/New_York"},
        {"America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires"},
        {"utc", "UTC"},
        {"gmt", "GMT"},
        {"Etc/UTC", "Etc/UTC"},
        {"Zulu", "Zulu"},
        {"Etc/GMT-14", "Etc/GMT-14"},
        {"posixrules", "posixrules"},
        {"localtime", "localtime"},
        {"Factory", "Factory"},
        {"", ""},
        {"Mars/Olympus_Mons", ""},
        {"Europe", ""},
        {"Europe/Berlin/", ""},
        {"Europe/Berli", ""},
        {"Europe/Berlin ", ""},
        {" UTC", ""},
        {"../../../etc/passwd", ""},
        {"/etc/localtime", ""},
        {"posix/Europe/Berlin", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = findTimeZone(c.name);
        EXPECT_EQ(found ? found->getName() : string_view(), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(TimeZone, EveryZoneIsFoundByItsNameInEitherCase) {
    auto zones = allTimeZones();
    EXPECT_GT(zones.size(), 590u);
    for (auto& z : zones) {
        SCOPED_TRACE(z.getName());
        // Comparing addresses asks for more than equal names: the lookup has to return the very
        // object in the list, not a copy.
        EXPECT_EQ(findTimeZone(z.getName()), &z);
        string upper(z.getName());
        for (auto& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(findTimeZone(upper), &z);
        EXPECT_FALSE(z.getTransitionTimes().empty());
        EXPECT_FALSE(z.getTimeTypes().empty());
    }
}
//---------------------------------------------------------------------------
TEST(TimeZone, UtcToLocal) {
    struct Case {
        string_view zone;
        DateTime utc;
        int32_t offset; // seconds east of UTC
        bool roundTrip; // false for the earlier of two instants of one local time
    };
    Case cases[] = {
        {"Europe/Berlin", {2017, 7, 1, 12, 0}, 7200, true},
        {"Europe/Berlin", {2017, 1, 1, 12, 0}, 3600, true},
        // After the last transition the yearly rules decide
        {"Europe/Berlin", {2040, 3, 25, 0, 59, 59}, 3600, true},
        {"Europe/Berlin", {2040, 3, 25, 1, 0}, 7200, true},
        {"Europe/Berlin", {2040, 10, 28, 0, 59, 59}, 7200, false},
        {"Europe/Berlin", {2040, 10, 28, 1, 0}, 3600, true},
        {"America/New_York", {2037, 7, 1, 12, 0}, -14400, true},
        {"America/New_York", {1900, 1, 1, 12, 0}, -18000, true},
        {"America/New_York", {2040, 3, 11, 6, 59, 59}, -18000, true},
        {"America/New_York", {2040, 3, 11, 7, 0}, -14400, true},
        {"America/New_York", {2040, 11, 4, 5, 59, 59}, -14400, false},
        {"America/New_York", {2040, 11, 4, 6, 0}, -18000, true},
        {"US/Eastern", {2040, 7, 1, 12, 0}, -14400, true},
        {"posixrules", {2040, 7, 1, 12, 0}, -14400, true},
        {"Asia/Kolkata", {2040, 1, 1, 0, 0}, 19800, true},
        {"Asia/Kolkata", {1960, 6, 1, 0, 0}, 19800, true},
        // Southern hemisphere: daylight time wraps around the year's end
        {"Australia/Sydney", {2017, 1, 15, 0, 0}, 39600, true},
        {"Australia/Sydney", {2017, 7, 15, 0, 0}, 36000, true},
        {"Australia/Sydney", {2040, 1, 15, 0, 0}, 39600, true},
        {"Australia/Sydney", {2040, 7, 15, 0, 0}, 36000, true},
        // Rule times before local midnight and at it
        {"America/Nuuk", {2040, 3, 25, 0, 59, 59}, -7200, true},
        {"America/Nuuk", {2040, 3, 25, 1, 0}, -3600, true},
        {"America/Nuuk", {2040, 10, 28, 0, 59, 59}, -3600, false},
        {"America/Nuuk", {2040, 10, 28, 1, 0}, -7200, true},
        {"Pacific/Chatham", {2050, 1, 1, 0, 0}, 49500, true},
        {"Africa/Casablanca", {2090, 6, 1, 12, 0}, 3600, true},
        {"UTC", {2040, 6, 1, 12, 0}, 0, true},
        {"localtime", {2040, 6, 1, 12, 0}, 0, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.zone) + " " + to_string(c.utc.year) + "-" + to_string(c.utc.month) + "-" + to_string(c.utc.day));
        auto& z = zone(c.zone);
        auto utc = timestampOf(c.utc);
        auto local = z.utcToLocal(utc);
        // The unsigned subtraction wraps for zones west of UTC, and the cast to signed restores
        // the sign: an offset of -14400 seconds is a difference of -14400000000 microseconds.
        EXPECT_EQ(static_cast<int64_t>(local - utc) / 1000000, c.offset);
        // 02:59:59 on 28 October 2040 occurs twice in Berlin, at 00:59:59 and at 01:59:59 UTC.
        // localToUtc() picks the later instant, so converting the earlier one there and back ends
        // an hour off.
        if (c.roundTrip) {
            EXPECT_EQ(z.localToUtc(local), utc);
        }
    }
}
//---------------------------------------------------------------------------
TEST(TimeZone, LocalToUtcAroundChanges) {
    struct Case {
        string_view zone;
        DateTime local;
        DateTime utc;
    };
    // Later local times can give earlier instants around a gap. Helsinki skips from 03:00 to 04:00
    // on 31 March 2024: 03:30 is read at +2 and gives 01:30 UTC, while 04:00 is read at +3 and
    // gives 01:00 UTC.
    Case cases[] = {
        // Local times just after the change to daylight time, within and beyond the transitions
        {"America/New_York", {2017, 3, 12, 3, 30}, {2017, 3, 12, 7, 30}},
        {"America/New_York", {2040, 3, 11, 3, 30}, {2040, 3, 11, 7, 30}},
        {"America/New_York", {2040, 3, 11, 1, 30}, {2040, 3, 11, 6, 30}},
        // A skipped local time counts in the offset before the change, a
        // repeated one in the offset after it: the later reading either way
        {"America/New_York", {2040, 3, 11, 2, 30}, {2040, 3, 11, 7, 30}},
        {"America/New_York", {2040, 11, 4, 1, 30}, {2040, 11, 4, 6, 30}},
        {"America/New_York", {2040, 11, 4, 0, 59}, {2040, 11, 4, 4, 59}},
        {"Europe/Helsinki", {2024, 3, 31, 3, 30}, {2024, 3, 31, 1, 30}},
        {"Europe/Helsinki", {2024, 3, 31, 2, 59}, {2024, 3, 31, 0, 59}},
        {"Europe/Helsinki", {2024, 3, 31, 4, 0}, {2024, 3, 31, 1, 0}},
        {"Europe/Helsinki", {2024, 10, 27, 3, 30}, {2024, 10, 27, 1, 30}},
        {"Europe/Helsinki", {2024, 10, 27, 2, 59}, {2024, 10, 26, 23, 59}},
        {"Australia/Sydney", {2040, 4, 1, 2, 30}, {2040, 3, 31, 16, 30}},
        {"Australia/Sydney", {2040, 10, 7, 2, 30}, {2040, 10, 6, 16, 30}},
        {"America/New_York", {2040, 11, 4, 2, 30}, {2040, 11, 4, 7, 30}},
        {"Europe/Berlin", {2040, 3, 25, 1, 30}, {2040, 3, 25, 0, 30}},
        {"Europe/Berlin", {2040, 3, 25, 3, 30}, {2040, 3, 25, 1, 30}},
        {"Europe/Berlin", {2040, 10, 28, 3, 30}, {2040, 10, 28, 2, 30}},
        {"Australia/Sydney", {2040, 1, 15, 11, 0}, {2040, 1, 15, 0, 0}},
        {"Asia/Kolkata", {2040, 1, 1, 5, 30}, {2040, 1, 1, 0, 0}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.zone) + " " + to_string(c.local.year) + "-" + to_string(c.local.month) + "-" + to_string(c.local.day) + " " +
                     to_string(c.local.hour) + ":" + to_string(c.local.minute));
        EXPECT_EQ(zone(c.zone).localToUtc(timestampOf(c.local)), timestampOf(c.utc));
    }
}
//---------------------------------------------------------------------------
TEST(TimeZone, ResultsAtTheLimits) {
    // Before the first transition a zone keeps its local mean time (New York
    // -4:56:02, Berlin +0:53:28); in December of year 99999 the rules give
    // standard time (New York -5:00, Berlin +1:00)
    constexpr uint64_t second = 1000000;
    struct Case {
        string_view zone;
        uint64_t timestamp;
        bool toLocal;
        bool overflows;
        uint64_t expected;
    };
    // The sign of the offset decides which direction leaves the range: at the maximum, Berlin adds
    // 3600 seconds toward local time and overflows, but subtracts them toward UTC and stays
    // inside. New York's 4:56:02 is 4 * 3600 + 56 * 60 + 2 = 17762 seconds, Berlin's 53:28 is
    // 3208. The last row shows that the input is checked too: UTC adds nothing, yet one past the
    // maximum is refused.
    Case cases[] = {
        {"Europe/Berlin", TimeZone::maxTimestamp, true, true, 0},
        {"Europe/Berlin", TimeZone::maxTimestamp, false, false, TimeZone::maxTimestamp - 3600 * second},
        {"America/New_York", TimeZone::maxTimestamp, true, false, TimeZone::maxTimestamp - 18000 * second},
        {"America/New_York", TimeZone::maxTimestamp, false, true, 0},
        {"America/New_York", TimeZone::minTimestamp, true, true, 0},
        {"America/New_York", TimeZone::minTimestamp, false, false, TimeZone::minTimestamp + 17762 * second},
        {"Europe/Berlin", TimeZone::minTimestamp, true, false, TimeZone::minTimestamp + 3208 * second},
        {"Europe/Berlin", TimeZone::minTimestamp, false, true, 0},
        {"UTC", TimeZone::maxTimestamp, true, false, TimeZone::maxTimestamp},
        {"UTC", TimeZone::maxTimestamp, false, false, TimeZone::maxTimestamp},
        {"UTC", TimeZone::minTimestamp, true, false, TimeZone::minTimestamp},
        {"UTC", TimeZone::maxTimestamp + 1, true, true, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(string(c.zone) + (c.toLocal ? " to local " : " to UTC ") + to_string(c.timestamp));
        auto& z = zone(c.zone);
        try {
            uint64_t result = c.toLocal ? z.utcToLocal(c.timestamp) : z.localToUtc(c.timestamp);
            if (c.overflows)
                ADD_FAILURE() << "no overflow, result " << result;
            else
                EXPECT_EQ(result, c.expected);
        } catch (const RuntimeException& e) {
            EXPECT_TRUE(c.overflows) << "unexpected error " << e.what();
            EXPECT_EQ(e.getCode(), sqlstate::NumericValueOutOfRange);
        }
    }
}
//---------------------------------------------------------------------------
TEST(TimeZone, Abbreviations) {
    struct Case {
        string_view text;
        bool found;
        int32_t offset;
    };
    // Offsets here are seconds west of UTC, the opposite sign of those in the UtcToLocal test: EST
    // is 18000 and CEST -7200. At 9000, ndt is two and a half hours west.
    Case cases[] = {
        {"EST", true, 18000}, {"utc", true, 0}, {"CEST", true, -7200}, {"Cest", true, -7200}, {"nzdt", true, -46800}, {"nzst", true, -43200},
        {"acdt", true, -37800}, {"chst", true, -36000}, {"wita", true, -28800}, {"ndt", true, 9000}, {"nst", true, 12600}, {"akst", true, 32400},
        {"sst", true, 39600}, {"wet", true, 0}, {"msk", true, -10800}, {"ESTT", false, 0}, {"CESTX", false, 0}, {"", false, 0}, {"e", false, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto offset = findTimeZoneAbbreviation(c.text);
        // Null, not 0, marks an unknown abbreviation, since 0 is the real offset of utc and wet.
        ASSERT_EQ(offset != nullptr, c.found);
        if (offset) {
            EXPECT_EQ(*offset, c.offset);
        }
    }
}
//---------------------------------------------------------------------------
/// Temporary files that name the system's zone
class SystemTimeZoneTest : public ::testing::Test {
    protected:
    /// The directory of the files
    string directory;
    /// The paths of the zone-name file and of the local-time file
    string timezonePath, localtimePath;

    void SetUp() override {
        // mkdtemp() replaces the X characters in place, which needs a writable array rather than a
        // pointer to a literal. The two files are not created here, so a test starts with neither
        // present.
        char pattern[] = "/tmp/talvo-timezone-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        timezonePath = directory + "/timezone";
        localtimePath = directory + "/localtime";
    }
    // rmdir() removes only an empty directory, so the files go first. unlink() on a file that a
    // test did not make just fails, and on a link it removes the link, not its target.
    void TearDown() override {
        unlink(timezonePath.c_str());
        unlink(localtimePath.c_str());
        rmdir(directory.c_str());
    }
    /// Write a file
    static void write(const string& path, string_view content) {
        ofstream out(path, ios::binary);
        out << content;
    }
    /// The name of the zone that the files and a TZ value give
    string_view determine(const char* tz) { return determineSystemTimeZone(tz, timezonePath.c_str(), localtimePath.c_str())->getName(); }
    /// A zoneinfo file (version 2) with the data of a zone and a footer
    static string zoneInfoOf(const TimeZone& zone, string_view footer) {
        string data;
        // Appends the low bytes of the value, highest first, as zoneinfo files store numbers:
        // put(258, 4) appends 0, 0, 1, 2.
        auto put = [&](uint64_t value, unsigned bytes) {
            for (unsigned index = bytes; index-- > 0;) data += static_cast<char>(value >> (8 * index));
        };
        // A header takes 5 + 15 + 6 * 4 = 44 bytes. The first three counts are 0 because the data
        // has no indicators and no leap seconds; the last is the length of the abbreviation text,
        // one byte.
        auto header = [&](uint64_t transitions, uint64_t types) {
            data += "TZif2";
            data.append(15, '\0');
            for (uint64_t count : {uint64_t(0), uint64_t(0), uint64_t(0), transitions, types, uint64_t(1)}) put(count, 4);
        };
        // An empty 32-bit block with one type, then the 64-bit data
        header(0, 1);
        // The 6 bytes are the block's one type, the 1 its abbreviation text. Readers of the 64-bit
        // data skip this block by the counts in its header, so the sizes have to agree.
        data.append(6 + 1, '\0');
        header(zone.getTransitionTimes().size(), zone.getTimeTypes().size());
        for (auto time : zone.getTransitionTimes()) put(static_cast<uint64_t>(time), 8);
        for (auto type : zone.getTransitionTypes()) put(type, 1);
        for (auto type : zone.getTimeTypes()) {
            // A time type holds the offset in seconds above a lowest bit for daylight time: 14401
            // splits into 7200 and 1. The 0 after them is the position of the one empty
            // abbreviation that the types share.
            put(static_cast<uint32_t>(type >> 1), 4);
            put(type & 1, 1);
            put(0, 1);
        }
        data += '\0';
        data += '\n';
        data += footer;
        data += '\n';
        return data;
    }
};
//---------------------------------------------------------------------------
TEST_F(SystemTimeZoneTest, Sources) {
    EXPECT_EQ(determine(nullptr), "GMT");
    EXPECT_EQ(determine("Europe/Berlin"), "Europe/Berlin");
    EXPECT_EQ(determine(":asia/tokyo"), "Asia/Tokyo");
    EXPECT_EQ(determine("Nowhere/Special"), "GMT");
    write(timezonePath, "Europe/Paris\n");
    // An unknown TZ value does not end the search: the zone-name file comes next, and its newline
    // is not part of the name. The next check shows that a known TZ value wins over that file.
    EXPECT_EQ(determine("Nowhere/Special"), "Europe/Paris");
    EXPECT_EQ(determine("UTC"), "UTC");
    write(timezonePath, "Nowhere/Special\n");
    EXPECT_EQ(determine(nullptr), "GMT");
}
//---------------------------------------------------------------------------
TEST_F(SystemTimeZoneTest, LocalTimeFile) {
    // A link into the zone directory names the full zone
    ASSERT_EQ(symlink("/usr/share/zoneinfo/America/New_York", localtimePath.c_str()), 0);
    EXPECT_EQ(determine(nullptr), "America/New_York");
    unlink(localtimePath.c_str());
    // Seen from the temporary directory, this link leads below /tmp/usr and not to the system's
    // zones, so the name has to come from the link's text. The posix/ part is dropped, as no zone
    // is found under a name with it.
    ASSERT_EQ(symlink("../usr/share/zoneinfo/posix/Europe/Berlin", localtimePath.c_str()), 0);
    EXPECT_EQ(determine(nullptr), "Europe/Berlin");
    // write() would follow the link and open its target, so the link has to go before a regular
    // file takes its place.
    unlink(localtimePath.c_str());

    // A copy of a zone's data names the zone rather than a link or its footer's abbreviation
    auto& newYork = zone("America/New_York");
    write(localtimePath, zoneInfoOf(newYork, newYork.getFooter()));
    EXPECT_EQ(determine(nullptr), "America/New_York");
    auto& kolkata = zone("Asia/Kolkata");
    write(localtimePath, zoneInfoOf(kolkata, kolkata.getFooter()));
    EXPECT_EQ(determine(nullptr), "Asia/Kolkata");

    // Otherwise the abbreviation that starts the footer
    write(localtimePath, zoneInfoOf(newYork, "CET-1CEST,M3.5.0,M10.5.0/3"));
    // New York's transitions with another footer no longer count as that zone, so the footer takes
    // part in the comparison. CET is the part of the footer before the offset.
    EXPECT_EQ(determine(nullptr), "CET");
    // The last line serves as a footer even without zoneinfo data before it, and its letters up to
    // the first digit name the zone.
    write(localtimePath, "not a zoneinfo file\nEST5EDT,M3.2.0,M11.1.0\n");
    EXPECT_EQ(determine(nullptr), "EST");
    write(localtimePath, "x\n<UTC>0\n");
    EXPECT_EQ(determine(nullptr), "UTC");
    // Without a closing newline the last line does not count as a footer, so the result is GMT and
    // not EST.
    write(localtimePath, "x\nEST5EDT");
    EXPECT_EQ(determine(nullptr), "GMT");
}
//---------------------------------------------------------------------------
TEST(TimeZone, SystemZoneIsDeterminedOnce) {
    // Which zone this is depends on the machine, so the test compares pointers: a repeated call
    // and a lookup by name have to give the same object.
    auto zone = systemTimeZone();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(systemTimeZone(), zone);
    EXPECT_EQ(findTimeZone(zone->getName()), zone);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
