#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputTarget;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// An interval value as generated code holds it in two 64-bit words: word 0
/// the microseconds, word 1 the days (low half) and the months (high half).
/// The three parts are independent and may differ in sign; only the justify
/// functions move one part into another (a month as 30 days, a day as 86400
/// seconds).
struct IntervalValue {
    /// The time part
    int64_t microseconds;
    /// The days
    int32_t days;
    /// The months
    int32_t months;

    /// Do all three parts agree?
    bool operator==(const IntervalValue& other) const = default;
};
static_assert(sizeof(IntervalValue) == 16, "an interval is two 64-bit words");
//---------------------------------------------------------------------------
/// Run-time functions of the interval type: comparison, sign, arithmetic,
/// justification, epoch extraction, truncation and the text output in the
/// four interval styles of the session.
struct IntervalRuntime {
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// Microseconds of a day
    static constexpr int64_t microsecondsPerDay = 86400000000;

    /// Lexicographic on (months, days, microseconds), not normalised; -1, 0 or 1
    static int32_t compareInterval(IntervalValue a, IntervalValue b);
    /// -1 if any part is negative, else 1 if any part is positive, else 0
    static int32_t sign(IntervalValue a);
    /// Every part made non-negative; a smallest part raises 22008
    static IntervalValue abs(IntervalValue a);
    /// Every part negated; a smallest part raises 22008
    static IntervalValue neg(IntervalValue a);
    /// The part-wise sum; an overflowing part raises 22003
    static IntervalValue addInterval(IntervalValue a, IntervalValue b);
    /// The part-wise difference; an overflowing part raises 22003
    static IntervalValue subInterval(IntervalValue a, IntervalValue b);
    /// The interval scaled by x; fractions of months and days carry down,
    /// NaN or a result out of range raises 22003
    static IntervalValue mulDouble(IntervalValue a, double x);
    /// The interval divided by x; 0 raises 22012, NaN or a result out of range 22003
    static IntervalValue divDouble(IntervalValue a, double x);
    /// Whole 30-day spans of the days moved to the months, signs made to agree;
    /// months out of range raise 22008 (as in the other justifications)
    static IntervalValue justifyDays(IntervalValue a);
    /// Whole days of the microseconds moved to the days, signs made to agree
    static IntervalValue justifyHours(IntervalValue a);
    /// Both justifications, signs made to agree across all three parts
    static IntervalValue justifyInterval(IntervalValue a);
    /// The magnitude in seconds, each part by its absolute value, a year of 365.25 days
    static double extractEpoch(IntervalValue a);
    /// The interval truncated toward zero to a unit ("hour", "year", ...);
    /// weeks and unknown units raise 22023. A temporary unit text is released.
    static IntervalValue dateTrunc(RuntimeString unit, IntervalValue a);

    /// Writes the text of a value in the session's interval style (sql_standard without a session)
    static void output(OutputTarget* target, TypeWord type, IntervalValue value);
    /// Reads interval text: the plain numeric forms, text with units or ISO
    /// 8601, without normalising. Invalid text raises 22P02, or with an error
    /// flag sets it and returns a zero interval. A temporary text is released.
    static IntervalValue input(RuntimeString text, TypeWord type, bool* error);

    /// Qualifier fields of inputQualified
    enum Field : uint32_t { Year = 0,
                            Month = 1,
                            Day = 2,
                            Hour = 3,
                            Minute = 4,
                            Second = 5 };
    /// Reads the text of a literal with a field qualifier (INTERVAL '1-2' YEAR
    /// TO MONTH): the parts from startField through endField in the form
    /// year-month day hour:minute:second[.ffffff]; a leading sign holds for
    /// all parts. Other text raises 22P02.
    static IntervalValue inputQualified(const char* begin, const char* end, Field startField, Field endField);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of IntervalRuntime that generated code calls
struct IntervalRuntime::Descriptors {
    static const RuntimeFunctionDescriptor compareInterval;
    static const RuntimeFunctionDescriptor sign;
    static const RuntimeFunctionDescriptor abs;
    static const RuntimeFunctionDescriptor neg;
    static const RuntimeFunctionDescriptor addInterval;
    static const RuntimeFunctionDescriptor subInterval;
    static const RuntimeFunctionDescriptor mulDouble;
    static const RuntimeFunctionDescriptor divDouble;
    static const RuntimeFunctionDescriptor justifyDays;
    static const RuntimeFunctionDescriptor justifyHours;
    static const RuntimeFunctionDescriptor justifyInterval;
    static const RuntimeFunctionDescriptor extractEpoch;
    static const RuntimeFunctionDescriptor dateTrunc;
    static const RuntimeFunctionDescriptor output;
    static const RuntimeFunctionDescriptor input;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
