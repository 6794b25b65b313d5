#include "infra/util/TimeZone.hpp"
#include "infra/util/AsciiCase.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/TimeZoneTables.hpp"
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The Julian day number of the Unix epoch
constexpr std::int64_t unixEpochJulianDay = 2440588;
/// Seconds per day
constexpr std::int64_t secondsPerDay = 86400;
//---------------------------------------------------------------------------
constexpr std::int64_t julianDay(std::int64_t year, std::int64_t month, std::int64_t day)
// The Julian day number of a Gregorian date (Fliegel and Van Flandern)
{
    std::int64_t a = (month - 14) / 12;
    return (1461 * (year + 4800 + a)) / 4 + (367 * (month - 2 - 12 * a)) / 12 - (3 * ((year + 4900 + a) / 100)) / 4 + day - 32075;
}
//---------------------------------------------------------------------------
constexpr std::int64_t gregorianYear(std::int64_t unixSeconds)
// The Gregorian year of the date of a Unix time (Fliegel and Van Flandern, inverted)
{
    std::int64_t days = unixSeconds / secondsPerDay - (unixSeconds % secondsPerDay < 0);
    std::int64_t l = days + unixEpochJulianDay + 68569;
    std::int64_t n = 4 * l / 146097;
    l -= (146097 * n + 3) / 4;
    std::int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    std::int64_t j = 80 * l / 2447;
    return 100 * (n - 49) + i + j / 11;
}
static_assert(gregorianYear(0) == 1970 && gregorianYear(-1) == 1969 && gregorianYear(951782400) == 2000);
//---------------------------------------------------------------------------
constexpr bool isLeapYear(std::int64_t year)
// Divisible by 4, not by 100 unless by 400
{
    return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}
//---------------------------------------------------------------------------
constexpr std::int64_t ruleDay(const TimeZoneRule& rule, std::int64_t year)
// The Unix time of 00:00 UTC on the day a rule selects in a year
{
    std::int64_t day;
    if (rule.kind == 'M') {
        auto first = julianDay(year, rule.day, 1);
        auto firstWeekday = (first + 1) % 7;
        day = first + (rule.weekday - firstWeekday + 7) % 7;
        if (rule.week < 5) {
            day += 7 * (rule.week - 1);
        } else {
            auto nextMonth = (rule.day == 12) ? julianDay(year + 1, 1, 1) : julianDay(year, rule.day + 1, 1);
            day += (day + 28 < nextMonth) ? 28 : 21;
        }
    } else if (rule.kind == 'J') {
        day = julianDay(year, 1, 1) + rule.day - 1 + ((isLeapYear(year) && rule.day >= 60) ? 1 : 0);
    } else {
        day = julianDay(year, 1, 1) + rule.day;
    }
    return (day - unixEpochJulianDay) * secondsPerDay;
}
static_assert(ruleDay({'M', 3, 2, 0, 0}, 2040) == 2215036800);
//---------------------------------------------------------------------------
/// An entry of the abbreviation table
struct Abbreviation {
    /// 1 to 4 lower-case letters, little-endian; 0 = empty slot
    std::uint32_t key;
    /// Seconds west of UTC
    std::int32_t offset;
};
/// The number of slots of the abbreviation table
constexpr unsigned abbreviationSlots = 64;
//---------------------------------------------------------------------------
constexpr std::uint32_t abbreviationKey(std::string_view text)
// The packed key of 1 to 4 characters, folded to lower case
{
    std::uint32_t key = 0;
    for (std::size_t index = 0; index < text.size(); ++index) key |= static_cast<std::uint32_t>(static_cast<unsigned char>(asciiLower(text[index]))) << (8 * index);
    return key;
}
//---------------------------------------------------------------------------
constexpr unsigned abbreviationSlot(std::uint32_t key)
// The first slot probed for a key
{
    return static_cast<unsigned>((key * 0x9E3779B97F4A7C15ull) >> 58);
}
//---------------------------------------------------------------------------
constexpr std::array<Abbreviation, abbreviationSlots> buildAbbreviations()
// The open-addressing table of the zone abbreviations with fixed offsets
{
    struct Group {
        std::string_view names;
        std::int32_t offset;
    };
    constexpr Group groups[] = {
        {"nzdt", -46800}, {"nzst", -43200}, {"aedt", -39600}, {"acdt", -37800}, {"aest chst", -36000}, {"acst", -34200}, {"jst kst wit", -32400},
        {"awst hkt wita", -28800}, {"wib", -25200}, {"pkt", -18000}, {"eat eest idt msk", -10800}, {"cat cest eet ist mest sast wast", -7200},
        {"bst cet met wat west", -3600}, {"gmt uct utc wet z zulu", 0}, {"ndt", 9000}, {"adt", 10800}, {"nst", 12600}, {"ast edt", 14400},
        {"cdt est", 18000}, {"cst mdt", 21600}, {"mst pdt", 25200}, {"akdt pst", 28800}, {"akst hdt", 32400}, {"hst", 36000}, {"sst", 39600}};
    std::array<Abbreviation, abbreviationSlots> table{};
    for (auto& group : groups) {
        auto names = group.names;
        while (!names.empty()) {
            auto end = names.find(' ');
            auto key = abbreviationKey(names.substr(0, end));
            names.remove_prefix(end == std::string_view::npos ? names.size() : end + 1);
            auto slot = abbreviationSlot(key);
            while (table[slot].key) slot = (slot + 1) % abbreviationSlots;
            table[slot] = {key, group.offset};
        }
    }
    return table;
}
//---------------------------------------------------------------------------
constexpr auto abbreviations = buildAbbreviations();
//---------------------------------------------------------------------------
std::uint64_t nameHash(std::string_view name)
// The hash of a name folded to lower case, taken in 8-byte little-endian words
{
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (std::size_t start = 0; start < name.size(); start += 8) {
        std::uint64_t word = 0;
        for (std::size_t index = start; index < name.size() && index < start + 8; ++index)
            word |= static_cast<std::uint64_t>(static_cast<unsigned char>(asciiLower(name[index]))) << (8 * (index - start));
        hash = (word ^ std::rotl(hash, 17)) * 0x2545F4914F6CDD1Dull;
    }
    return hash;
}
//---------------------------------------------------------------------------
std::uint64_t checkedTimestamp(std::uint64_t timestamp, std::int64_t shiftSeconds)
// A timestamp moved by some seconds; numeric overflow outside the valid range
{
    auto result = static_cast<__int128>(timestamp) + static_cast<__int128>(shiftSeconds) * 1000000;
    if (result < static_cast<__int128>(TimeZone::minTimestamp) || result > static_cast<__int128>(TimeZone::maxTimestamp)) throwNumericOverflow();
    return static_cast<std::uint64_t>(result);
}
//---------------------------------------------------------------------------
std::int64_t unixSeconds(std::uint64_t timestamp)
// The Unix time in seconds of a timestamp
{
    return static_cast<std::int64_t>(timestamp / 1000000) + TimeZone::unixEpochSeconds;
}
//---------------------------------------------------------------------------
bool readFile(const char* path, std::string& content)
// The whole content of a file; false when it cannot be read
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}
//---------------------------------------------------------------------------
const TimeZone* zoneOfFirstLine(const char* path)
// The zone that the first line of a file names, or null
{
    std::string content;
    if (!readFile(path, content)) return nullptr;
    std::string_view line(content);
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return findTimeZone(line);
}
//---------------------------------------------------------------------------
const TimeZone* zoneOfLink(const char* path)
// The zone that a symbolic link into a zoneinfo tree names ("Europe/Berlin" for ../usr/share/zoneinfo/Europe/Berlin), or null
{
    char buffer[1024];
    auto length = ::readlink(path, buffer, sizeof(buffer));
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(buffer)) return nullptr;
    std::string_view target(buffer, static_cast<std::size_t>(length));
    static constexpr std::string_view marker = "zoneinfo/";
    auto position = target.rfind(marker);
    if (position == std::string_view::npos) return nullptr;
    auto name = target.substr(position + marker.size());
    // The alternative trees of the zone directory hold the same zones
    for (std::string_view tree : {"posix/", "right/"})
        if (name.starts_with(tree)) name.remove_prefix(tree.size());
    return findTimeZone(name);
}
//---------------------------------------------------------------------------
/// A reader of the big-endian fields of a zoneinfo file
class ZoneInfoReader {
    /// The file's bytes
    std::string_view data;
    /// The read position
    std::size_t position = 0;

    public:
    /// Constructor
    explicit ZoneInfoReader(std::string_view data) : data(data) {}
    /// Are count more bytes there?
    bool has(std::size_t count) const { return count <= data.size() - position; }
    /// Skip bytes
    void skip(std::size_t count) { position += count; }
    /// The next big-endian integer of some bytes
    std::uint64_t next(unsigned bytes) {
        std::uint64_t value = 0;
        for (unsigned index = 0; index < bytes; ++index) value = (value << 8) | static_cast<unsigned char>(data[position++]);
        return value;
    }
    /// The rest of the data
    std::string_view rest() const { return data.substr(position); }
};
//---------------------------------------------------------------------------
const TimeZone* zoneOfZoneInfo(std::string_view content)
// The zone whose compiled-in data equals that of a zoneinfo file (version 2 or later), preferring zones over links; null when none
{
    ZoneInfoReader reader(content);
    if (!reader.has(44) || !content.starts_with("TZif") || content[4] < '2') return nullptr;
    std::uint64_t counts[6];
    auto readHeader = [&]() {
        reader.skip(20);
        for (auto& count : counts) count = reader.next(4);
    };
    readHeader();
    // Skip the 32-bit data block
    reader.skip(counts[3] * 5 + counts[4] * 6 + counts[5] + counts[2] * 8 + counts[1] + counts[0]);
    if (!reader.has(44)) return nullptr;
    readHeader();
    auto [utcCount, standardCount, leapCount, transitionCount, typeCount, charCount] = counts;
    if (transitionCount > 65535 || typeCount > 255 || !reader.has(transitionCount * 9 + typeCount * 6 + charCount + leapCount * 12 + standardCount + utcCount)) return nullptr;
    std::vector<std::int64_t> times;
    std::vector<std::uint8_t> types;
    std::vector<std::int32_t> timeTypes;
    for (std::uint64_t index = 0; index < transitionCount; ++index) times.push_back(static_cast<std::int64_t>(reader.next(8)));
    for (std::uint64_t index = 0; index < transitionCount; ++index) types.push_back(static_cast<std::uint8_t>(reader.next(1)));
    for (std::uint64_t index = 0; index < typeCount; ++index) {
        auto offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(reader.next(4)));
        auto daylight = reader.next(1) != 0;
        reader.skip(1);
        timeTypes.push_back(offset * 2 + (daylight ? 1 : 0));
    }
    reader.skip(charCount + leapCount * 12 + standardCount + utcCount);
    // The footer is the line between two line ends
    auto footer = reader.rest();
    if (footer.size() < 2 || footer.front() != '\n' || footer.back() != '\n') return nullptr;
    footer = footer.substr(1, footer.size() - 2);
    // The tables give a zone without transitions one at -2^59
    if (times.empty()) {
        times.push_back(-(std::int64_t(1) << 59));
        types.push_back(0);
    }
    const TimeZone* found = nullptr;
    for (auto& zone : allTimeZones())
        if (zone.getFooter() == footer && zone.hasTransitions(times, types, timeTypes) && (!found || (found->isLink() && !zone.isLink()))) found = &zone;
    return found;
}
//---------------------------------------------------------------------------
const TimeZone* zoneOfFooterName(std::string_view content)
// The zone named by the abbreviation that starts the last line of a zoneinfo file, or null
{
    if (content.size() <= 2 || content.back() != '\n') return nullptr;
    content.remove_suffix(1);
    auto line = content.substr(content.rfind('\n') + 1);
    std::string_view name;
    if (line.starts_with('<')) {
        auto end = line.find('>');
        if (end == std::string_view::npos) return nullptr;
        name = line.substr(1, end - 1);
    } else {
        std::size_t end = 0;
        while (end < line.size() && ((line[end] >= 'A' && line[end] <= 'Z') || (line[end] >= 'a' && line[end] <= 'z'))) ++end;
        name = line.substr(0, end);
    }
    return findTimeZone(name);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool TimeZone::hasTransitions(std::span<const std::int64_t> times, std::span<const std::uint8_t> types, std::span<const std::int32_t> timeTypes) const
// Compare the run of transitions and the time types
{
    return times.size() == transitionCount && types.size() == transitionCount && timeTypes.size() == typeCount &&
        std::equal(times.begin(), times.end(), transitionTimes) && std::equal(types.begin(), types.end(), transitionTypes) &&
        std::equal(timeTypes.begin(), timeTypes.end(), this->timeTypes);
}
//---------------------------------------------------------------------------
std::int32_t TimeZone::ruleOffset(std::int64_t t) const
// Daylight time lies between the start and the end instant of t's year, which may wrap around the year's end
{
    if (standardOffset == daylightOffset) return -standardOffset;
    auto year = gregorianYear(t);
    std::int64_t start = ruleDay(startRule, year) + startRule.time + standardOffset, end = ruleDay(endRule, year) + endRule.time + daylightOffset;
    bool daylight = (start < end) ? (start <= t && t < end) : (t < end || t >= start);
    return -(daylight ? daylightOffset : standardOffset);
}
//---------------------------------------------------------------------------
std::int32_t TimeZone::offsetAt(std::int64_t t) const
// Bisect for the last transition at or before t
{
    // The type used before the first transition: type 0 when it is standard time, else the first standard type
    std::uint32_t initialType = 0;
    if (timeTypes[0] & 1) {
        for (std::uint32_t type = 1; type < typeCount; ++type)
            if (!(timeTypes[type] & 1)) {
                initialType = type;
                break;
            }
    }
    auto utcOffset = [&](std::uint32_t type) { return timeTypes[type] >> 1; };
    auto passed = std::upper_bound(transitionTimes, transitionTimes + transitionCount, t) - transitionTimes;
    if (passed == 0) return utcOffset(initialType);
    if (passed == transitionCount) return ruleOffset(t);
    return utcOffset(transitionTypes[passed - 1]);
}
//---------------------------------------------------------------------------
bool TimeZone::nextChange(std::int64_t t, std::int64_t& instant, std::int32_t& offset) const
// The next transition, else the next start or end of daylight time of the rules in t's year or the next
{
    const std::int64_t* next = std::upper_bound(transitionTimes, transitionTimes + transitionCount, t);
    if (next != transitionTimes + transitionCount) {
        instant = *next;
    } else {
        if (standardOffset == daylightOffset) return false;
        bool found = false;
        for (auto year = gregorianYear(t); year <= gregorianYear(t) + 1; ++year)
            for (std::int64_t change : {ruleDay(startRule, year) + startRule.time + standardOffset, ruleDay(endRule, year) + endRule.time + daylightOffset})
                if (change > t && (!found || change < instant)) {
                    instant = change;
                    found = true;
                }
        if (!found) return false;
    }
    offset = offsetAt(instant);
    return true;
}
//---------------------------------------------------------------------------
std::uint64_t TimeZone::utcToLocal(std::uint64_t timestamp) const
// Add the UTC offset in effect at the instant
{
    return checkedTimestamp(timestamp, offsetAtTimestamp(timestamp));
}
//---------------------------------------------------------------------------
std::int32_t TimeZone::offsetAtTimestamp(std::uint64_t timestamp) const
// By the instant's Unix seconds
{
    return offsetAt(unixSeconds(timestamp));
}
//---------------------------------------------------------------------------
bool TimeZone::changesOffsetNear(std::uint64_t timestamp, std::int64_t seconds) const
// Transitions that keep the offset (a change of name only) do not count
{
    std::int64_t t = unixSeconds(timestamp), from = t - seconds, instant = 0;
    std::int32_t offset = offsetAt(from), after = 0;
    while (nextChange(from, instant, after) && instant < t + seconds) {
        if (after != offset) return true;
        from = instant;
    }
    return false;
}
//---------------------------------------------------------------------------
std::uint64_t TimeZone::localToUtc(std::uint64_t timestamp) const
// Offsets lie within a day and changes lie days apart, so the change that
// matters is the first one after the instant a day before the local time.
// Each of the offsets around it gives a reading; one that falls on its own
// side of the change is the answer, else (a skipped or repeated local time)
// the later one.
{
    std::int64_t local = unixSeconds(timestamp), dayBefore = local - 86400;
    std::int32_t before = offsetAt(dayBefore), after = 0;
    std::int64_t change = 0;
    std::int32_t offset = before;
    if (nextChange(dayBefore, change, after)) {
        bool beforeHolds = local - before < change, afterHolds = local - after >= change;
        if (beforeHolds != afterHolds) offset = beforeHolds ? before : after;
        else offset = std::min(before, after);
    }
    return checkedTimestamp(timestamp, -static_cast<std::int64_t>(offset));
}
//---------------------------------------------------------------------------
const TimeZone* findTimeZone(std::string_view name)
// Scan the name's hash bucket
{
    auto bucket = nameHash(name) >> 54;
    for (auto index = timezonetables::bucketStarts[bucket], end = timezonetables::bucketStarts[bucket + 1]; index < end; ++index)
        if (equalsAsciiFolded(timezonetables::zones[index].getName(), name)) return &timezonetables::zones[index];
    return nullptr;
}
//---------------------------------------------------------------------------
std::span<const TimeZone> allTimeZones()
// The whole table
{
    return {timezonetables::zones, timezonetables::bucketStarts[timezonetables::bucketCount]};
}
//---------------------------------------------------------------------------
const std::int32_t* findTimeZoneAbbreviation(std::string_view abbreviation)
// Probe upward from the key's slot, wrapping around once
{
    if (abbreviation.empty() || abbreviation.size() > 4) return nullptr;
    auto key = abbreviationKey(abbreviation);
    auto start = abbreviationSlot(key);
    for (unsigned step = 0; step < abbreviationSlots; ++step) {
        auto& entry = abbreviations[(start + step) % abbreviationSlots];
        if (entry.key == key) return &entry.offset;
        if (!entry.key) return nullptr;
    }
    return nullptr;
}
//---------------------------------------------------------------------------
const TimeZone* determineSystemTimeZone(const char* tz, const char* timezonePath, const char* localtimePath)
// TZ, then the zone-name file, then the local-time file (its link, its data, the name in its footer), else GMT
{
    if (tz) {
        std::string_view name(tz);
        if (name.starts_with(':')) name.remove_prefix(1);
        if (auto zone = findTimeZone(name)) return zone;
    }
    if (auto zone = zoneOfFirstLine(timezonePath)) return zone;
    if (auto zone = zoneOfLink(localtimePath)) return zone;
    std::string content;
    if (readFile(localtimePath, content)) {
        if (auto zone = zoneOfZoneInfo(content)) return zone;
        if (auto zone = zoneOfFooterName(content)) return zone;
    }
    return findTimeZone("GMT");
}
//---------------------------------------------------------------------------
const TimeZone* systemTimeZone()
// Determined once
{
    static const TimeZone* const zone = determineSystemTimeZone(std::getenv("TZ"), "/etc/timezone", "/etc/localtime");
    return zone;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
