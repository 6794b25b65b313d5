/*
 * Builds the operation tables for time of day and hands them, through the constructor of one
 * constant object, to the shared TypeLogic base. Each table entry pairs a constant operation
 * object with the operation code or the other operand's type that selects it, so supporting
 * another pairing means adding an object and an entry. Code for run-time values comes from these
 * operation objects, while constants known at compile time are compared and retyped directly on
 * their payload word by the two overrides. Callers reach all of it through the accessor at the
 * end.
 */
#include "cts/codegen/types/DateTimeFunctions.hpp"
#include "cts/codegen/types/DateTimeOperations.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TimeRuntime.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constinit const TemporalCast timestampToTime(TemporalScale::Same, TemporalTarget::Time);
// The payload is a UTC instant, so it is moved to local time before the day is cut off. At 23:30
// UTC in a zone two hours ahead the result is 01:30, not 23:30.
constinit const ZonedTemporalCast timestampTZToTime(TemporalScale::Local, TemporalTarget::Time);
// Both sides are already microseconds since midnight, so neither needs a change of scale.
constinit const TemporalComparison timeWithTime(TemporalScale::Same, TemporalScale::Same);
/// The fields of a time of day; hours modulo 25, so that the end of the day is hour 24
constinit const TimeFieldExtract timeHour(3600000000, 25, TemporalScale::Same, 24), timeMicroseconds(1, 60000000, TemporalScale::Same, 1000), timeMilliseconds(1000, 60000, TemporalScale::Same, 1000), timeMinute(60000000, 60, TemporalScale::Same, 60), timeSecond(1000000, 60, TemporalScale::Same, 60);
/// The arithmetic with time on the left, and truncation by a unit text on the left
constinit const TemporalBinary timeAddDate(TimestampRuntime::Descriptors::addToTimestamp, TemporalScale::Same, TemporalScale::Midnight, true, false, tableId(SqlTypeId::Timestamp)), timeAddInterval(TimeRuntime::Descriptors::addInterval, TemporalScale::Same, TemporalScale::Same, false, false, 0), timeSubInterval(TimeRuntime::Descriptors::subInterval, TemporalScale::Same, TemporalScale::Same, false, false, 0), timeSubTime(TimeRuntime::Descriptors::subTime, TemporalScale::Same, TemporalScale::Same, false, false, tableId(SqlTypeId::Interval)), timeTrunc(IntervalRuntime::Descriptors::dateTrunc, TemporalScale::Same, TemporalScale::TimeInterval, false, false, tableId(SqlTypeId::Interval));
//---------------------------------------------------------------------------
/// The casts into time
constexpr CastEntry timeCasts[] = {{&timestampToTime, tableId(SqlTypeId::Timestamp), 0}, {&timestampTZToTime, tableId(SqlTypeId::TimestampTZ), 0}};
/// The comparison of times
constexpr ComparisonEntry timeComparisons[] = {{&timeWithTime, tableId(SqlTypeId::Time), 0}};
/// The field extractions
constexpr FunctionEntry timeFunctions[] = {
    {operation::ExtractHour, &timeHour},
    {operation::ExtractMicroseconds, &timeMicroseconds},
    {operation::ExtractMilliseconds, &timeMilliseconds},
    {operation::ExtractMinute, &timeMinute},
    {operation::ExtractSecond, &timeSecond}};
/// The binary functions of time
constexpr BinaryFunctionEntry timeBinaryFunctions[] = {
    {&timeAddDate, operation::Add, 0, tableId(SqlTypeId::Date)},
    {&timeAddInterval, operation::Add, 0, tableId(SqlTypeId::Interval)},
    {&timeSubInterval, operation::Sub, 0, tableId(SqlTypeId::Interval)},
    {&timeSubTime, operation::Sub, 0, tableId(SqlTypeId::Time)},
    {&timeTrunc, operation::DateTrunc, 1, tableId(SqlTypeId::Text)}};
//---------------------------------------------------------------------------
/// The logic of time without time zone: microseconds since midnight in 64
/// bits, up to and including 24:00:00
class TimeLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr TimeLogic() : TypeLogic(PhysicalClass::UInt64, selectionTableKindOf(typeword::make(SqlTypeId::Time)), {timeCasts, timeComparisons, timeFunctions, timeBinaryFunctions, timeNaryFunctions}) {}

    // Both directions are present, so the text casts, which raise an unsupported cast when this
    // gives null, work for time both ways.
    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &TimeRuntime::Descriptors::output : &TimeRuntime::Descriptors::input; }
    // Gives -1, 0 or 1 for the order of a and b, and -2 where b is not a time. The type of a is
    // not tested, so the caller must pass a time there.
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* collation) const override;
    // Gives 1 after rewriting value in place, and 0 with value left as it was.
    int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding) const override;
};
//---------------------------------------------------------------------------
int32_t TimeLogic::compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const
// Only with times: unsigned
{
    // The result -2 lies outside the three ordering results, so it cannot be mistaken for "less".
    if (!isTypeId(b.type, SqlTypeId::Time)) return -2;
    // The end of the day, 24:00:00, is 86400000000 and does not fit in 32 bits; it sorts after the
    // other times of the day.
    uint64_t x = a.payloadWord(), y = b.payloadWord();
    // Subtracting the two tests avoids the wrap of an unsigned x - y: 01:00 against 02:00 is
    // 3600000000 against 7200000000, giving 0 - 1 = -1.
    return (x > y) - (x < y);
}
//---------------------------------------------------------------------------
int32_t TimeLogic::coerceConstant(Value& value, TypeWord target, int32_t /*rounding*/) const
// A time takes the target's type word; nothing else converts
{
    if (!isTypeId(value.type, SqlTypeId::Time)) return 0;
    // The payload is read before the assignment replaces value. Only the type word changes, for
    // instance in its nullability, and the microseconds stay the same.
    value = Value::makePayload(target, value.payloadWord());
    return 1;
}
//---------------------------------------------------------------------------
constinit const TimeLogic timeLogicObject;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& timeLogic()
// The unit's object
{
    // The object is constant-initialized, so this reference is usable even while other units run
    // their static initializers.
    return timeLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
