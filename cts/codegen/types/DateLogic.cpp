/*
 * Assembles what the compiler knows about the date type: casts into it, comparisons, field
 * extractions and arithmetic, each a constant object that a table lists by operand type or
 * operation. DateLogic passes these tables to its base class, together with the n-ary functions
 * defined elsewhere, and adds the handling of constants; dateLogic() gives access to the single
 * object. A date is a 32-bit day number and is scaled to its midnight in microseconds where it
 * meets a timestamp. Being constant-initialised, the objects are ready before any dynamic
 * initialiser runs.
 */
#include "cts/codegen/types/DateTimeFunctions.hpp"
#include "cts/codegen/types/DateTimeOperations.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/DateRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using DateDescriptors = DateRuntime::Descriptors;
using TimestampDescriptors = TimestampRuntime::Descriptors;
//---------------------------------------------------------------------------
constinit const TemporalCast timestampToDate(TemporalScale::Same, TemporalTarget::Date);
// Unlike a plain timestamp, the value goes to the local scale before the day is taken, because one
// instant can fall on different calendar days in UTC and in the local zone.
constinit const ZonedTemporalCast timestampTZToDate(TemporalScale::Local, TemporalTarget::Date);
// The two scales belong to the left and right operand, and only the date is converted. Day 2
// against a timestamp compares as 2 * 86,400,000,000 = 172,800,000,000 microseconds; two dates
// compare by day number directly. Against a timestamptz the midnight must become an instant first,
// as the other side is one.
constinit const TemporalComparison dateWithDate(TemporalScale::Same, TemporalScale::Same), dateWithTimestamp(TemporalScale::Midnight, TemporalScale::Same), dateWithTimestampTZ(TemporalScale::MidnightInstant, TemporalScale::Same);
/// The calendar fields of a date
constinit const DayFieldExtract dateCentury(DateDescriptors::extractCentury, TemporalScale::Same, true, 3), dateDay(DateDescriptors::extractDay, TemporalScale::Same, true, 30), dateDecade(DateDescriptors::extractDecade, TemporalScale::Same, true, 20), dateDow(DateDescriptors::extractDow, TemporalScale::Same, true, 7), dateDoy(DateDescriptors::extractDoy, TemporalScale::Same, true, 365), dateIsoDow(DateDescriptors::extractIsoDow, TemporalScale::Same, true, 7), dateIsoYear(DateDescriptors::extractIsoYear, TemporalScale::Same, true, 100), dateMillennium(DateDescriptors::extractMillennium, TemporalScale::Same, true, 2), dateMonth(DateDescriptors::extractMonth, TemporalScale::Same, true, 12), dateQuarter(DateDescriptors::extractQuarter, TemporalScale::Same, true, 4), dateWeek(DateDescriptors::extractWeek, TemporalScale::Same, true, 53), dateYear(DateDescriptors::extractYear, TemporalScale::Same, true, 100);
// The calendar fields above take the day number as it is; the epoch starts from the date's
// midnight instead.
constinit const EpochExtract dateEpoch(TemporalScale::Midnight);
/// The arithmetic with a date on the left
constinit const TemporalBinary dateAddDays(DateDescriptors::addDate, TemporalScale::Same, TemporalScale::Same, false, false, tableId(SqlTypeId::Date)), dateSubDays(DateDescriptors::addDate, TemporalScale::Same, TemporalScale::Negated, false, false, tableId(SqlTypeId::Date)), dateSubDate(DateDescriptors::subDate, TemporalScale::Same, TemporalScale::Same, false, false, tableId(SqlTypeId::Interval)), dateAddInterval(TimestampDescriptors::addInterval, TemporalScale::Midnight, TemporalScale::Same, false, false, tableId(SqlTypeId::Timestamp)), dateSubInterval(TimestampDescriptors::subInterval, TemporalScale::Midnight, TemporalScale::Same, false, false, tableId(SqlTypeId::Timestamp)), dateAddTime(TimestampDescriptors::addToTimestamp, TemporalScale::Midnight, TemporalScale::Same, false, false, tableId(SqlTypeId::Timestamp)), dateSubTime(TimestampDescriptors::subFromTimestamp, TemporalScale::Midnight, TemporalScale::Same, false, false, tableId(SqlTypeId::Timestamp));
/// A number of days plus a date: the date stays the function's first argument
constinit const TemporalBinary daysAddDate(DateDescriptors::addDate, TemporalScale::Same, TemporalScale::Same, true, false, tableId(SqlTypeId::Date));
//---------------------------------------------------------------------------
/// The casts into date
constexpr CastEntry dateCasts[] = {{&timestampToDate, tableId(SqlTypeId::Timestamp), 0}, {&timestampTZToDate, tableId(SqlTypeId::TimestampTZ), 0}};
/// The comparisons with date on the left
constexpr ComparisonEntry dateComparisons[] = {{&dateWithDate, tableId(SqlTypeId::Date), 0}, {&dateWithTimestamp, tableId(SqlTypeId::Timestamp), 0}, {&dateWithTimestampTZ, tableId(SqlTypeId::TimestampTZ), 0}};
/// The field extractions
constexpr FunctionEntry dateFunctions[] = {
    {operation::ExtractCentury, &dateCentury},
    {operation::ExtractDay, &dateDay},
    {operation::ExtractDecade, &dateDecade},
    {operation::ExtractDow, &dateDow},
    {operation::ExtractDoy, &dateDoy},
    {operation::ExtractEpoch, &dateEpoch},
    {operation::ExtractIsoDow, &dateIsoDow},
    {operation::ExtractIsoYear, &dateIsoYear},
    {operation::ExtractMillennium, &dateMillennium},
    {operation::ExtractMonth, &dateMonth},
    {operation::ExtractQuarter, &dateQuarter},
    {operation::ExtractWeek, &dateWeek},
    {operation::ExtractYear, &dateYear}};
/// The arithmetic with date on the left, and integer + date
constexpr BinaryFunctionEntry dateBinaryFunctions[] = {
    {&dateAddDays, operation::Add, 0, tableId(SqlTypeId::Integer)},
    {&dateAddInterval, operation::Add, 0, tableId(SqlTypeId::Interval)},
    {&dateAddTime, operation::Add, 0, tableId(SqlTypeId::Time)},
    {&dateSubDate, operation::Sub, 0, tableId(SqlTypeId::Date)},
    {&dateSubDays, operation::Sub, 0, tableId(SqlTypeId::Integer)},
    {&dateSubInterval, operation::Sub, 0, tableId(SqlTypeId::Interval)},
    {&dateSubTime, operation::Sub, 0, tableId(SqlTypeId::Time)},
    {&daysAddDate, operation::Add, 1, tableId(SqlTypeId::Integer)}};
//---------------------------------------------------------------------------
/// The logic of date: day numbers in 32 bits, compared with timestamps at
/// their midnight
class DateLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr DateLogic() : TypeLogic(PhysicalClass::UInt32, selectionTableKindOf(typeword::make(SqlTypeId::Date)), {dateCasts, dateComparisons, dateFunctions, dateBinaryFunctions, dateNaryFunctions}) {}

    // Picks between two static descriptors, so the result is never null and the caller does not
    // own it.
    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &DateDescriptors::output : &DateDescriptors::input; }
    // The collation is ignored, as the order of dates does not depend on one.
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* collation) const override;
    // Turns the constant into a date of type target and reports how: 0 not convertible, 1 exact, 2
    // rounded up, 3 rounded down, 5 refused as inexact. A rounding of 0 demands an exact value, 2
    // rounds up and other values round down. This method replaces value only for the codes 1 to 3.
    int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding) const override;
};
//---------------------------------------------------------------------------
int32_t DateLogic::compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const
// On the local timestamp scale, the date at its midnight
{
    // Putting both sides on one scale lets a date be compared with a timestamp constant: day 10
    // equals the timestamp at its midnight and is less than one a microsecond later.
    return compareTemporalConstants(a, b);
}
//---------------------------------------------------------------------------
int32_t DateLogic::coerceConstant(Value& value, TypeWord target, int32_t rounding) const
// A timestamp with a time of day is inexact: rounded down or up as asked, refused when exact is asked
{
    uint64_t timestamp;
    // The timestamp is read only after success, so a constant without an exact local timestamp
    // leaves here with code 0.
    if (!exactLocalTimestampOfConstant(value, timestamp)) return 0;
    // Unsigned division drops the time of day, so this is already the day rounded down.
    uint64_t day = timestamp / microsecondsPerDay;
    int32_t code = 1;
    // Day 10 at 06:00 is 885,600,000,000 microseconds: the quotient is 10 and the remainder
    // 21,600,000,000. Exact mode returns 5, rounding up gives day 11 with code 2, and rounding
    // down keeps day 10 with code 3. At midnight the remainder is 0 and the code stays 1 whatever
    // the rounding.
    if (timestamp % microsecondsPerDay) {
        // Returns before the assignment below, so the caller still holds its original constant.
        if (rounding == 0) return 5;
        code = 3;
        // The next day's midnight is the first date not before the timestamp.
        if (rounding == 2) {
            ++day;
            code = 2;
        }
    }
    // The result takes the caller's type word unchanged, and the day is stored in the 32 bits that
    // dates occupy.
    value = Value::makePayload(target, static_cast<uint32_t>(day));
    return code;
}
//---------------------------------------------------------------------------
constinit const DateLogic dateLogicObject;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& dateLogic()
// The unit's object
{
    // Each call returns the same object with static storage, so the reference can be kept.
    return dateLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
