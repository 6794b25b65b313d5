#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <span>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A yearly change to or from daylight-saving time, as a POSIX TZ string
/// gives it
struct TimeZoneRule {
    /// 'M' (month, week, weekday), 'J' (day 1 to 365 without February 29),
    /// any other value a zero-based day of the year; 0 in zones without rules
    std::uint32_t kind;
    /// The month, or the day for 'J' and zero-based days
    std::uint32_t day;
    /// The week for 'M', 1 to 5 (5 = the last such weekday of the month)
    std::uint32_t week;
    /// The weekday for 'M', 0 = Sunday
    std::int32_t weekday;
    /// Seconds after local midnight at which the change happens; may be
    /// negative or exceed a day
    std::int32_t time;
};
//---------------------------------------------------------------------------
/// A compiled-in time zone. Zones live as long as the process; callers keep
/// plain pointers to them. Timestamps are unsigned microseconds since
/// 4714-11-24 BC 00:00 (Julian day 0, proleptic Gregorian).
class TimeZone {
    /// The canonical spelling of the name; static text
    std::string_view name;
    /// The POSIX TZ string of the zone's data; static text
    std::string_view footer;
    /// Transition times, Unix seconds, ascending
    const std::int64_t* transitionTimes;
    /// The time type that starts at each transition
    const std::uint8_t* transitionTypes;
    /// Time types: (UTC offset in seconds, east positive) * 2 + 1 when daylight time
    const std::int32_t* timeTypes;
    /// The number of transitions, at least 1
    std::uint32_t transitionCount;
    /// The number of time types, at least 1
    std::uint32_t typeCount;
    /// The offsets after the last transition, seconds west of UTC
    std::int32_t standardOffset, daylightOffset;
    /// The yearly changes after the last transition
    TimeZoneRule startRule, endRule;
    /// Is the name a link to another zone of the database?
    bool link;

    /// Which offset applies to a UTC instant after the last transition?
    /// Seconds east of UTC
    std::int32_t ruleOffset(std::int64_t t) const;
    /// The UTC offset (seconds east) of the time type in effect at the UTC instant t
    std::int32_t offsetAt(std::int64_t t) const;
    /// The first change of the UTC offset after the UTC instant t: its
    /// instant and the offset from then on; false when none follows
    bool nextChange(std::int64_t t, std::int64_t& instant, std::int32_t& offset) const;

    public:
    /// Constructor for the compiled-in tables
    constexpr TimeZone(std::string_view name, std::string_view footer, const std::int64_t* transitionTimes, const std::uint8_t* transitionTypes,
                       const std::int32_t* timeTypes, std::uint32_t transitionCount, std::uint32_t typeCount, std::int32_t standardOffset,
                       std::int32_t daylightOffset, TimeZoneRule startRule, TimeZoneRule endRule, bool link)
        : name(name), footer(footer), transitionTimes(transitionTimes), transitionTypes(transitionTypes), timeTypes(timeTypes),
          transitionCount(transitionCount), typeCount(typeCount), standardOffset(standardOffset), daylightOffset(daylightOffset),
          startRule(startRule), endRule(endRule), link(link) {}
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

    /// The smallest valid timestamp (4713-01-01 BC 00:00)
    static constexpr std::uint64_t minTimestamp = 3283200000000ull;
    /// The largest valid timestamp (99999-12-31 23:59:59.999999)
    static constexpr std::uint64_t maxTimestamp = 0x2DDB918C71F93FFFull;
    /// The Unix time in seconds of timestamp 0
    static constexpr std::int64_t unixEpochSeconds = -210866803200ll;

    /// The name, as SHOW TimeZone prints it
    constexpr std::string_view getName() const { return name; }
    /// The POSIX TZ string that describes the zone after its last transition
    constexpr std::string_view getFooter() const { return footer; }
    /// Is the name a link to another zone of the database?
    constexpr bool isLink() const { return link; }
    /// The transition times, Unix seconds, ascending
    std::span<const std::int64_t> getTransitionTimes() const { return {transitionTimes, transitionCount}; }
    /// The time type that starts at each transition
    std::span<const std::uint8_t> getTransitionTypes() const { return {transitionTypes, transitionCount}; }
    /// The time types: (UTC offset in seconds, east positive) * 2 + 1 when daylight time
    std::span<const std::int32_t> getTimeTypes() const { return {timeTypes, typeCount}; }
    /// Do the transitions and time types equal the given ones?
    bool hasTransitions(std::span<const std::int64_t> times, std::span<const std::uint8_t> types, std::span<const std::int32_t> timeTypes) const;

    /// The local time of a UTC timestamp; numeric overflow outside the valid range
    std::uint64_t utcToLocal(std::uint64_t timestamp) const;
    /// The UTC offset in seconds (east positive) in effect at a UTC timestamp
    std::int32_t offsetAtTimestamp(std::uint64_t timestamp) const;
    /// Does the UTC offset change less than the given number of seconds
    /// before or after a UTC timestamp?
    bool changesOffsetNear(std::uint64_t timestamp, std::int64_t seconds) const;
    /// The UTC timestamp of a local time; numeric overflow outside the valid
    /// range. A local time that a change of the offset skips or repeats
    /// takes the later of its two readings: one skipped by a change forward
    /// counts in the offset before it, one repeated by a change back in the
    /// offset after it.
    std::uint64_t localToUtc(std::uint64_t timestamp) const;
};
//---------------------------------------------------------------------------
/// The compiled-in zone of a name compared without regard to ASCII case, or
/// null. The name never reaches the file system.
const TimeZone* findTimeZone(std::string_view name);
/// Every compiled-in zone
std::span<const TimeZone> allTimeZones();
/// The offset of a zone abbreviation (1 to 4 letters, any case) in seconds
/// west of UTC, or null
const std::int32_t* findTimeZoneAbbreviation(std::string_view abbreviation);
/// The zone of the system, determined once per process from the TZ
/// environment variable, /etc/timezone and /etc/localtime, else GMT
const TimeZone* systemTimeZone();
/// The zone that the given sources name, as systemTimeZone determines it;
/// tz is the value of TZ or null, the paths are those of the zone-name file
/// and the local-time file
const TimeZone* determineSystemTimeZone(const char* tz, const char* timezonePath, const char* localtimePath);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
