#include "infra/osdep/Clock.hpp"
#include <ctime>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint64_t monotonicNanos()
// Read the coarse monotonic clock, or the precise one where it is missing
{
    static const clockid_t clock = [] {
        timespec probe;
        return clock_gettime(CLOCK_MONOTONIC_COARSE, &probe) == 0 ? CLOCK_MONOTONIC_COARSE : CLOCK_MONOTONIC;
    }();
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
