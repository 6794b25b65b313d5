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
/// Run-time functions of the types timestamp and timestamptz. Both hold
/// microseconds since 00:00 of Julian day 0; a timestamptz holds UTC and is
/// shown in the session's zone, a timestamp holds a wall-clock time. Valid
/// values run from TimeZone::minTimestamp to TimeZone::maxTimestamp.
struct TimestampRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// Reads a timestamp text (timestamptz when the type says so): the
    /// canonical form directly, other forms through the date/time decoder.
    /// Invalid text raises 22P02, or with an error flag sets it and returns 0.
    /// A temporary text is released.
    static uint64_t input(RuntimeString text, TypeWord type, bool* error);
    /// Writes YYYY-MM-DD[ BC] HH:MM:SS[.ffffff]; a timestamptz in the
    /// session's zone followed by its offset
    static void output(OutputTarget* target, TypeWord type, uint64_t value);
    /// The timestamp of the given fields (negative years are BC); out of range raises 22008
    static uint64_t makeTimestamp(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, double second);
    /// Adds the microseconds, then the days, then the months (day of month
    /// clamped); leaving the valid range raises 22003
    static uint64_t addInterval(uint64_t timestamp, IntervalValue interval);
    /// addInterval of the negated interval
    static uint64_t subInterval(uint64_t timestamp, IntervalValue interval);
    /// timestamp + a time of day; above the maximum raises 22003
    static uint64_t addToTimestamp(uint64_t timestamp, uint64_t time);
    /// timestamp - a time of day; below the minimum raises 22003
    static uint64_t subFromTimestamp(uint64_t timestamp, uint64_t time);
    /// The difference a - b as an interval of microseconds only
    static IntervalValue subTimestamp(uint64_t a, uint64_t b);
    /// The difference a - b with its whole days as days, the rest as time of the same sign
    static IntervalValue subTimestampDays(uint64_t a, uint64_t b);
    /// The wall clock now, UTC, at every call
    static uint64_t getCurrentTimestampRaw();
    /// The current transaction's timestamp, UTC: the clock read once per
    /// transaction, the first store winning (the wall clock without a transaction)
    static uint64_t getCurrentTimestamp();
    /// The current transaction's timestamp in the session's zone, cached as getCurrentTimestamp
    static uint64_t getLocalTimestamp();
    /// The session zone's local time of a UTC timestamp
    static uint64_t utcToLocal(uint64_t timestamp);
    /// The UTC timestamp of a local time of the session's zone
    static uint64_t localToUtc(uint64_t timestamp);
    /// The local time of a UTC timestamp in the named zone; an unknown
    /// name raises 22023. A temporary name is released.
    static uint64_t atTimeZone(uint64_t timestamp, RuntimeString zone);
    /// The UTC timestamp of a local time in the named zone; errors and
    /// release as for atTimeZone
    static uint64_t atTimeZoneToUtc(uint64_t timestamp, RuntimeString zone);
    /// The timestamp truncated to the start of a unit ("hour", "week",
    /// ...); an unknown unit raises 22023. A temporary unit is released.
    static uint64_t dateTrunc(RuntimeString unit, uint64_t timestamp);
    /// Do the periods [s1, e1] and [s2, e2], each with its ends ordered first, overlap?
    static bool overlaps(uint64_t start1, uint64_t end1, uint64_t start2, uint64_t end2);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of TimestampRuntime that generated code calls
struct TimestampRuntime::Descriptors {
    static const RuntimeFunctionDescriptor input;
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor makeTimestamp;
    static const RuntimeFunctionDescriptor addInterval;
    static const RuntimeFunctionDescriptor subInterval;
    static const RuntimeFunctionDescriptor addToTimestamp;
    static const RuntimeFunctionDescriptor subFromTimestamp;
    static const RuntimeFunctionDescriptor subTimestamp;
    static const RuntimeFunctionDescriptor subTimestampDays;
    static const RuntimeFunctionDescriptor getCurrentTimestampRaw;
    static const RuntimeFunctionDescriptor getCurrentTimestamp;
    static const RuntimeFunctionDescriptor getLocalTimestamp;
    static const RuntimeFunctionDescriptor utcToLocal;
    static const RuntimeFunctionDescriptor localToUtc;
    static const RuntimeFunctionDescriptor atTimeZone;
    static const RuntimeFunctionDescriptor atTimeZoneToUtc;
    static const RuntimeFunctionDescriptor dateTrunc;
    static const RuntimeFunctionDescriptor overlaps;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
