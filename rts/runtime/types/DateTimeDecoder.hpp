#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/types/DateTimeTokens.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The decoders turn tokens into broken-down fields and report success only;
// the type input functions raise the errors. They read the DateStyle order,
// the IntervalStyle and the TimeZone of the current session (the defaults
// without one); the calling thread must be inside a transaction context.
//---------------------------------------------------------------------------
/// Decodes a date or timestamp. zoneSlot, when not null, accepts a zone and
/// receives its offset in seconds east of UTC (timestamptz input); without
/// it zone offsets and abbreviations are invalid.
bool decodeDateTime(const DateTimeTokens& tokens, BrokenDownTime& fields, int32_t* zoneSlot);
/// Decodes a time of day; the time input passes no zone slot
bool decodeTimeOnly(const DateTimeTokens& tokens, BrokenDownTime& fields, int32_t* zoneSlot);
/// Decodes a duration written with units ('1 day 2 hours ago', '1 2:00:00')
bool decodeInterval(const DateTimeTokens& tokens, IntervalFields& fields);
/// Decodes an ISO 8601 duration ('P1Y2M3DT4H5M6.5S', 'P0001-02-03T04:05:06')
/// read directly from [begin, end)
bool decodeIso8601Interval(const char* begin, const char* end, IntervalFields& fields);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
