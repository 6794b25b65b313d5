#include <dlfcn.h>
#include <time.h>
//---------------------------------------------------------------------------
// Preloaded into a server process (LD_PRELOAD) by the tests of waits with a
// timeout: the process's wall clock (CLOCK_REALTIME) runs 5 ms behind in
// every other 50 ms, so that it steps 5 ms forward and back ten times a
// second, as a clock set by a time service does. The kernel's own wall
// clock and every other clock stay as they are.
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The size of a step
constexpr long stepNanos = 5'000'000;
/// How long the clock stays on one side of a step
constexpr long periodNanos = 50'000'000;
/// The signature of clock_gettime
using ClockGetTime = int (*)(clockid_t, timespec*);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
extern "C" int clock_gettime(clockid_t clock, timespec* time)
// The C library's answer, moved back in the even periods of the wall clock
{
    static const auto next = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
    int result = next(clock, time);
    if (result != 0 || clock != CLOCK_REALTIME) return result;
    long nanos = time->tv_sec * 1'000'000'000L + time->tv_nsec;
    if ((nanos / periodNanos) % 2 == 0) nanos -= stepNanos;
    time->tv_sec = nanos / 1'000'000'000L;
    time->tv_nsec = nanos % 1'000'000'000L;
    return result;
}
//---------------------------------------------------------------------------
