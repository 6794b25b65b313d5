#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Microseconds per unit of clock time, the resolution of time and timestamp values
inline constexpr int64_t microsecondsPerSecond = 1000000;
inline constexpr int64_t microsecondsPerMinute = 60 * microsecondsPerSecond;
inline constexpr int64_t microsecondsPerHour = 60 * microsecondsPerMinute;
inline constexpr int64_t microsecondsPerDay = 24 * microsecondsPerHour;
//---------------------------------------------------------------------------
/// Reads one to six digits of a second's fraction at cursor as microseconds;
/// false when none or more follow
inline bool readMicrosecondDigits(const char*& cursor, const char* end, uint64_t& microseconds) {
    uint64_t value = 0;
    unsigned digits = 0;
    for (; cursor < end && *cursor >= '0' && *cursor <= '9'; ++cursor, ++digits) {
        if (digits == 6) return false;
        value = value * 10 + static_cast<uint64_t>(*cursor - '0');
    }
    if (!digits) return false;
    for (; digits < 6; ++digits) value *= 10;
    microseconds = value;
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
