#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/types/DateTimeTokens.hpp"
#include <cstdint>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeString;
//---------------------------------------------------------------------------
// The decoders turn tokens into broken-down fields and report the outcome;
// the type input functions raise the errors. They read the DateStyle order,
// the IntervalStyle and the TimeZone of the current session (the defaults
// without one); the calling thread must be inside a transaction context.
//---------------------------------------------------------------------------
/// The outcome of decoding a date or time text
enum class DateTimeStatus : uint8_t {
    /// The fields are filled
    Valid,
    /// The text is no date or time
    BadFormat,
    /// The text is well formed but a field lies outside its range
    FieldOutOfRange
};
//---------------------------------------------------------------------------
/// Decodes a date or timestamp. A zone (offset, abbreviation or name) is
/// always accepted; zoneSlot, when not null, receives its offset in seconds
/// east of UTC (timestamptz input), else the zone is read and dropped.
DateTimeStatus decodeDateTime(const DateTimeTokens& tokens, BrokenDownTime& fields, int32_t* zoneSlot);
/// Decodes a time of day; a zone is read and dropped as for decodeDateTime
DateTimeStatus decodeTimeOnly(const DateTimeTokens& tokens, BrokenDownTime& fields, int32_t* zoneSlot);
/// Ends the input of a text that did not decode (status not Valid), its
/// argument released first: an error flag is set, else 22008 is raised for a
/// field out of range and 22007 naming the type otherwise
void rejectDateTimeInput(DateTimeStatus status, std::string_view typeName, std::string_view trimmed, RuntimeString text, bool* error);
/// Decodes a duration written with units ('1 day 2 hours ago', '1 2:00:00')
bool decodeInterval(const DateTimeTokens& tokens, IntervalFields& fields);
/// Decodes an ISO 8601 duration ('P1Y2M3DT4H5M6.5S', 'P0001-02-03T04:05:06')
/// read directly from [begin, end)
bool decodeIso8601Interval(const char* begin, const char* end, IntervalFields& fields);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
