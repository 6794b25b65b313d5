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
}
//---------------------------------------------------------------------------
