#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/types/IntervalRuntime.hpp"
#include <cstdint>
#include <limits>
#include <ostream>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Shows a value as months, days and microseconds in failure messages
inline void PrintTo(const IntervalValue& value, std::ostream* out) {
    *out << "{" << value.months << " mon, " << value.days << " days, " << value.microseconds << " us}";
}
//---------------------------------------------------------------------------
namespace typetest {
//---------------------------------------------------------------------------
/// Microseconds of an hour, a minute and a second
inline constexpr int64_t hour = 3600000000, minute = 60000000, second = 1000000;
/// The extremes of the parts
inline constexpr int32_t min32 = std::numeric_limits<int32_t>::min(), max32 = std::numeric_limits<int32_t>::max();
inline constexpr int64_t min64 = std::numeric_limits<int64_t>::min(), max64 = std::numeric_limits<int64_t>::max();
//---------------------------------------------------------------------------
/// An interval from its parts, largest first
inline IntervalValue interval(int32_t months, int32_t days, int64_t microseconds) {
    return {microseconds, days, months};
}
//---------------------------------------------------------------------------
}
}
//---------------------------------------------------------------------------
