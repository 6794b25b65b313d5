#pragma once
#include <string_view>
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class TimeZone;
enum class DateOrder : uint8_t;
//---------------------------------------------------------------------------
/// One token of a date/time text: a byte range of the caller's text
struct DateTimeToken {
    /// The kinds of tokens
    enum Kind : int32_t {
        /// A group joined by '-', '/' or '.', or a word group such as a zone name
        Date = 0,
        /// Digits joined by ':'
        Time = 1,
        /// Digits, possibly with one '.'
        Number = 2,
        /// A run of letters
        Word = 3,
        /// A sign followed by digits
        SignedNumber = 4,
        /// A word that followed a sign, or '@'
        Special = 5
    };

    /// The first byte
    const char* begin;
    /// The end (exclusive)
    const char* end;
    /// The kind
    int32_t kind;
};
//---------------------------------------------------------------------------
/// The tokens of a date/time text, in text order
struct DateTimeTokens {
    /// The most tokens a text may have
    static constexpr unsigned maxTokens = 32;

    /// The tokens
    DateTimeToken tokens[maxTokens];
    /// The number of tokens
    unsigned count = 0;
};
//---------------------------------------------------------------------------
/// Cuts [begin, end) into tokens; false for a text that is not a date/time text
bool tokenizeDateTime(DateTimeTokens& tokens, const char* begin, const char* end);
//---------------------------------------------------------------------------
/// The kinds, reserved-word codes and field codes of keyword entries
namespace datetimekeyword {
/// Kinds
inline constexpr uint16_t ReservedWord = 1;
inline constexpr uint16_t Era = 2;
inline constexpr uint16_t Meridiem = 3;
inline constexpr uint16_t MonthName = 4;
inline constexpr uint16_t NoiseWord = 5;
inline constexpr uint16_t Unit = 6;
inline constexpr uint16_t DaylightModifier = 8;
inline constexpr uint16_t Weekday = 9;
inline constexpr uint16_t TimeDesignator = 10;
inline constexpr uint16_t Ago = 11;
/// Reserved-word codes
inline constexpr int32_t Invalid = 7;
inline constexpr int32_t Current = 8;
inline constexpr int32_t MinusInfinity = 9;
inline constexpr int32_t Infinity = 10;
inline constexpr int32_t Epoch = 11;
inline constexpr int32_t Now = 12;
inline constexpr int32_t Yesterday = 13;
inline constexpr int32_t Today = 14;
inline constexpr int32_t Tomorrow = 15;
inline constexpr int32_t AllBalls = 16;
/// Field codes of units and prefixes; also the value of the time designator
inline constexpr int32_t TimeDesignatorField = 3;
inline constexpr int32_t TimeZoneField = 4;
inline constexpr int32_t Second = 18;
inline constexpr int32_t Minute = 19;
inline constexpr int32_t Hour = 20;
inline constexpr int32_t Day = 21;
inline constexpr int32_t Week = 22;
inline constexpr int32_t Month = 23;
inline constexpr int32_t Quarter = 24;
inline constexpr int32_t Year = 25;
inline constexpr int32_t Decade = 26;
inline constexpr int32_t Century = 27;
inline constexpr int32_t Millennium = 28;
inline constexpr int32_t Millisecond = 29;
inline constexpr int32_t Microsecond = 30;
inline constexpr int32_t Julian = 31;
inline constexpr int32_t DayOfWeek = 32;
inline constexpr int32_t DayOfYear = 33;
inline constexpr int32_t TimeZoneHour = 34;
inline constexpr int32_t TimeZoneMinute = 35;
inline constexpr int32_t IsoYear = 36;
inline constexpr int32_t IsoDayOfWeek = 37;
}
//---------------------------------------------------------------------------
/// One keyword: its lower-case name, kind and value
struct KeywordEntry {
    /// The name, lower-case ASCII, zero-terminated
    const char* name;
    /// The length of the name
    uint32_t length;
    /// The kind (datetimekeyword)
    uint16_t kind;
    /// The value: a code, a month, a weekday, ...
    int32_t value;
};
//---------------------------------------------------------------------------
/// A read-only keyword table with whole-name lookup, ASCII case folded on
/// the searched text; built by a static initialiser
class KeywordTable {
    /// The bucket count; a power of two
    static constexpr unsigned bucketCount = 128;
    /// One entry in a bucket chain
    struct Node {
        /// The entry
        const KeywordEntry* entry;
        /// The next node of the bucket, or null
        const Node* next;
    };

    /// The chain heads
    const Node* buckets[bucketCount] = {};
    /// The nodes, one per entry
    Node nodes[bucketCount] = {};

    public:
    /// Constructor; count must be below the bucket count
    KeywordTable(const KeywordEntry* entries, unsigned count);
    KeywordTable(const KeywordTable&) = delete;
    KeywordTable& operator=(const KeywordTable&) = delete;

    /// The entry named by [begin, end), or null
    static const KeywordEntry* find(const KeywordTable& table, const char* begin, const char* end);
};
//---------------------------------------------------------------------------
/// The keywords of date and time texts
extern const KeywordTable dateKeywords;
/// The unit words of interval texts
extern const KeywordTable intervalUnits;
//---------------------------------------------------------------------------
/// A date and time split into fields; years are astronomical after validation
struct BrokenDownTime {
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    int64_t hour = 0;
    int64_t minute = 0;
    int64_t second = 0;
    int64_t microseconds = 0;
};
//---------------------------------------------------------------------------
/// A duration split into fields
struct IntervalFields {
    int64_t years = 0;
    int64_t months = 0;
    int64_t days = 0;
    int64_t hours = 0;
    int64_t minutes = 0;
    int64_t seconds = 0;
    int64_t microseconds = 0;
};
//---------------------------------------------------------------------------
/// The bits of a field mask: the fields a token has filled
namespace fieldmask {
inline constexpr uint32_t Microsecond = 1;
inline constexpr uint32_t Millisecond = 2;
inline constexpr uint32_t Second = 4;
inline constexpr uint32_t Minute = 8;
inline constexpr uint32_t Hour = 16;
inline constexpr uint32_t Day = 32;
inline constexpr uint32_t Week = 64;
inline constexpr uint32_t Month = 128;
inline constexpr uint32_t Year = 256;
inline constexpr uint32_t Decade = 512;
inline constexpr uint32_t Century = 1024;
inline constexpr uint32_t Millennium = 2048;
inline constexpr uint32_t DayOfYear = 4096;
inline constexpr uint32_t Weekday = 8192;
inline constexpr uint32_t Zone = 16384;
/// Day, month and year
inline constexpr uint32_t AllDate = Day | Month | Year;
/// Microsecond to hour
inline constexpr uint32_t AllTime = Microsecond | Millisecond | Second | Minute | Hour;
}
//---------------------------------------------------------------------------
/// The state that the number and date routines share with their decoder
struct DateFieldState {
    /// The fields filled so far
    uint32_t mask = 0;
    /// Was a month name read?
    bool monthNameSeen = false;
    /// Did the year come from a token of at most two digits?
    bool twoDigitYear = false;
};
//---------------------------------------------------------------------------
/// Reads an optional sign and a run of decimal digits at cursor into value
/// and moves cursor past them; false for no digit or an overflow
bool readSignedNumber(const char*& cursor, const char* end, int64_t& value);
/// Reads the digits of [begin, end) (the text after a '.') as a count of
/// 10^-digits units, microseconds by default, rounding half up at the next
/// digit; false for a non-digit
bool readFraction(const char* begin, const char* end, int64_t& value, unsigned digits = 6);
/// Reads a clock time h:m[:s][.f] or h:m.f into the time fields; tokenMask
/// becomes all time fields. outOfRange, when given, tells a well-formed
/// time with a field out of range from a malformed one.
bool decodeTime(const char* begin, const char* end, BrokenDownTime& fields, uint32_t& tokenMask, bool* outOfRange = nullptr);
/// Reads a zone offset starting with '+' or '-' as seconds east of UTC
bool decodeTimezone(const char* begin, const char* end, int32_t& seconds);
/// Reads one number token by the fields known so far and the field order;
/// tokenMask becomes the fields it fills
bool decodeNumber(const char* begin, const char* end, const DateFieldState& state, DateOrder order, uint32_t& tokenMask, BrokenDownTime& fields, bool& twoDigitYear);
/// Reads a group of concatenated digits (yymmdd, yyyymmdd, hhmmss, hhmm,
/// with an optional fraction); tokenMask becomes the fields it fills
bool decodeNumberField(const char* begin, const char* end, uint32_t fieldMask, uint32_t& tokenMask, BrokenDownTime& fields, bool& twoDigitYear);
/// Reads a date token of letter and digit runs; tokenMask becomes the
/// fields it fills, state.monthNameSeen and twoDigitYear are updated
bool decodeDate(const char* begin, const char* end, DateFieldState& state, DateOrder order, uint32_t& tokenMask, BrokenDownTime& fields);
/// Makes the year astronomical, turns a day of year into month and day and
/// checks the ranges of the filled date fields
bool validateDate(uint32_t mask, bool julian, bool twoDigitYear, bool bc, BrokenDownTime& fields);
/// The Julian Day Number of a proleptic Gregorian date
int64_t dateToJulianDay(int64_t year, int64_t month, int64_t day);
/// The proleptic Gregorian date of a Julian Day Number
void julianDayToDate(int64_t julianDay, int64_t& year, int64_t& month, int64_t& day);
/// The number of days of a month
int64_t daysInMonth(int64_t year, int64_t month);
/// Fills fields with the transaction's current local date and time of the
/// session's zone; offset, when not null, receives local - UTC in seconds
void currentLocalDateTime(BrokenDownTime& fields, int32_t* offset);
/// The offset local - UTC in seconds of a zone (the session's when null) at
/// the local time of fields
int32_t zoneOffsetAt(const BrokenDownTime& fields, const TimeZone* zone);
/// The session's time zone; UTC without a session or zone
const TimeZone* sessionTimeZone();
/// The text between begin and end without leading and trailing ' '
std::string_view trimSpaces(const char* begin, const char* end);
/// Reads a run of decimal digits at cursor; false without one or beyond 64 bits
bool readDecimalDigits(const char*& cursor, const char* end, uint64_t& value);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
