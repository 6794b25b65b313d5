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
/// Run-time functions of the date type. A date is the Julian Day Number of
/// the proleptic Gregorian calendar, from 38 (4713-01-01 BC) to 38245309
/// (99999-12-31); broken-down years are astronomical (0 is 1 BC).
struct DateRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// The smallest valid date, 4713-01-01 BC
    static constexpr uint32_t minDate = 38;
    /// The largest valid date, 99999-12-31
    static constexpr uint32_t maxDate = 38245309;

    /// Reads date text: the canonical form directly, other texts through the
    /// date/time decoder. Invalid text raises 22P02, or with an error flag
    /// sets it and returns 0. A temporary text is released.
    static uint32_t input(RuntimeString text, TypeWord type, bool* error);
    /// Writes YYYY-MM-DD, years before 1 AD with " BC"
    static void output(OutputTarget* target, TypeWord type, uint32_t date);

    /// The year, BC years negative (1 BC is -1)
    static int32_t extractYear(uint32_t date);
    /// The month, 1-12
    static int32_t extractMonth(uint32_t date);
    /// The day of the month, 1-31
    static int32_t extractDay(uint32_t date);
    /// The quarter, 1-4
    static int32_t extractQuarter(uint32_t date);
    /// The astronomical year / 10, truncated toward zero
    static int32_t extractDecade(uint32_t date);
    /// The century, BC centuries negative
    static int32_t extractCentury(uint32_t date);
    /// The millennium, BC millennia negative
    static int32_t extractMillennium(uint32_t date);
    /// The weekday, 0 Sunday ... 6 Saturday
    static int32_t extractDow(uint32_t date);
    /// The weekday, 1 Monday ... 7 Sunday
    static int32_t extractIsoDow(uint32_t date);
    /// The day of the year, 1-366
    static int32_t extractDoy(uint32_t date);
    /// The ISO 8601 week number, 1-53
    static int32_t extractWeek(uint32_t date);
    /// The ISO 8601 week-numbering year, BC years negative without a year 0
    static int32_t extractIsoYear(uint32_t date);

    /// The transaction's current date in the session's zone
    static uint32_t getLocalDate();
    /// The date of a year (1-99999), month and day; otherwise 22008
    static uint32_t makeDate(int32_t year, int32_t month, int32_t day);
    /// date + days; a result outside the valid dates raises 22008
    static uint32_t addDate(uint32_t date, int32_t days);
    /// a - b as an interval of days
    static IntervalValue subDate(uint32_t a, uint32_t b);
    /// Do the periods [s1, e1] and [s2, e2], each with its ends ordered, overlap?
    static bool overlaps(uint32_t s1, uint32_t e1, uint32_t s2, uint32_t e2);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of DateRuntime that generated code calls
struct DateRuntime::Descriptors {
    static const RuntimeFunctionDescriptor input;
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor extractYear;
    static const RuntimeFunctionDescriptor extractMonth;
    static const RuntimeFunctionDescriptor extractDay;
    static const RuntimeFunctionDescriptor extractQuarter;
    static const RuntimeFunctionDescriptor extractDecade;
    static const RuntimeFunctionDescriptor extractCentury;
    static const RuntimeFunctionDescriptor extractMillennium;
    static const RuntimeFunctionDescriptor extractDow;
    static const RuntimeFunctionDescriptor extractIsoDow;
    static const RuntimeFunctionDescriptor extractDoy;
    static const RuntimeFunctionDescriptor extractWeek;
    static const RuntimeFunctionDescriptor extractIsoYear;
    static const RuntimeFunctionDescriptor getLocalDate;
    static const RuntimeFunctionDescriptor makeDate;
    static const RuntimeFunctionDescriptor addDate;
    static const RuntimeFunctionDescriptor subDate;
    static const RuntimeFunctionDescriptor overlaps;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
