#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputTarget;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// Run-time functions of the time type: a time of day without zone, held as
/// microseconds since midnight (0 to 86400000000, the end only from input
/// of a leap second or makeTime(24, 0, 0)).
struct TimeRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// Reads a time text: HH:MM:SS[.ffffff] directly, other forms through the
    /// date/time decoder. Invalid text raises 22P02, or with an error flag
    /// sets it and returns 0. A temporary text is released.
    static uint64_t input(RuntimeString text, TypeWord type, bool* error);
    /// Writes HH:MM:SS, with '.' and six digits when there is a fraction
    static void output(OutputTarget* target, TypeWord type, uint64_t value);
    /// The time of the given fields; out of range raises 22008
    static uint64_t makeTime(int32_t hour, int32_t minute, double second);
    /// The transaction's current local time of day in the session's zone
    static uint64_t getLocalTime();
    /// The time moved forward by the interval's microseconds, modulo a day
    static uint64_t addInterval(uint64_t time, IntervalValue interval);
    /// The time moved back by the interval's microseconds, modulo a day
    static uint64_t subInterval(uint64_t time, IntervalValue interval);
    /// The difference a - b as an interval of microseconds only
    static IntervalValue subTime(uint64_t a, uint64_t b);

    /// The most characters formatTimeBackward writes
    static constexpr unsigned maxTimeLength = 22;
    /// Writes HH:MM:SS[.ffffff] of microseconds of the day so that it ends
    /// just before end; returns the first character
    static char* formatTimeBackward(char* end, uint64_t microseconds);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of TimeRuntime that generated code calls
struct TimeRuntime::Descriptors {
    static const RuntimeFunctionDescriptor input;
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor makeTime;
    static const RuntimeFunctionDescriptor getLocalTime;
    static const RuntimeFunctionDescriptor addInterval;
    static const RuntimeFunctionDescriptor subInterval;
    static const RuntimeFunctionDescriptor subTime;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
