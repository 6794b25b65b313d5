/*
 * Sets up the operations on UTC instants, where the main concern is when to convert between the
 * stored instant and local time. Comparisons and differences stay on the instant scale and convert
 * the other operand, while field extraction and interval arithmetic move the instant to local time
 * because they depend on the calendar. The tables recording these choices are passed to the
 * TypeLogic base by the constructor of the one shared object. Constants follow the same division
 * in the overrides: an instant is kept, and a local value is converted once.
 */
#include "cts/codegen/types/DateTimeFunctions.hpp"
#include "cts/codegen/types/DateTimeOperations.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using TimestampTZDescriptors = TimestampRuntime::Descriptors;
//---------------------------------------------------------------------------
constinit const ZonedTemporalCast dateToTimestampTZ(TemporalScale::Midnight, TemporalTarget::TimestampTZ), timestampToTimestampTZ(TemporalScale::Same, TemporalTarget::TimestampTZ);
// The left side stays as stored in all three, and only the right is converted. A date becomes the
// instant of its local midnight: in a zone two hours ahead of UTC, 2 May compares as 1 May 22:00
// UTC.
constinit const TemporalComparison timestampTZWithDate(TemporalScale::Same, TemporalScale::MidnightInstant), timestampTZWithTimestamp(TemporalScale::Same, TemporalScale::Instant), timestampTZWithTimestampTZ(TemporalScale::Same, TemporalScale::Same);
// Fields depend on the zone, so the instant is made local first: 23:30 UTC on 1 May, two hours
// ahead, has hour 1 and day 2.
constinit const TimestampFields timestampTZFields(TemporalScale::Local);
// Adding or subtracting an interval works on local time, so that a day means a calendar day even
// where the offset changes. These two are also the only ones with the fifth argument true, as
// their left side is made local although the result is a timestamptz. Differences need no calendar
// and subtract instants, converting a timestamp on the right first.
constinit const TemporalBinary timestampTZAddInterval(TimestampTZDescriptors::addInterval, TemporalScale::Local, TemporalScale::Same, false, true, tableId(SqlTypeId::TimestampTZ)), timestampTZSubInterval(TimestampTZDescriptors::subInterval, TemporalScale::Local, TemporalScale::Same, false, true, tableId(SqlTypeId::TimestampTZ)), timestampTZAtTimeZone(TimestampTZDescriptors::atTimeZone, TemporalScale::Same, TemporalScale::Same, false, false, tableId(SqlTypeId::Timestamp)), timestampTZSubTimestamp(TimestampTZDescriptors::subTimestamp, TemporalScale::Same, TemporalScale::Instant, false, false, tableId(SqlTypeId::Interval)), timestampTZSubTimestampTZ(TimestampTZDescriptors::subTimestamp, TemporalScale::Same, TemporalScale::Same, false, false, tableId(SqlTypeId::Interval));
//---------------------------------------------------------------------------
/// The casts into timestamptz
constexpr CastEntry timestampTZCasts[] = {{&dateToTimestampTZ, tableId(SqlTypeId::Date), 0}, {&timestampToTimestampTZ, tableId(SqlTypeId::Timestamp), 0}};
/// The comparisons with timestamptz on the left
constexpr ComparisonEntry timestampTZComparisons[] = {{&timestampTZWithDate, tableId(SqlTypeId::Date), 0}, {&timestampTZWithTimestamp, tableId(SqlTypeId::Timestamp), 0}, {&timestampTZWithTimestampTZ, tableId(SqlTypeId::TimestampTZ), 0}};
/// The field extractions in local time
constexpr auto timestampTZFunctions = timestampFieldEntries(timestampTZFields);
/// The arithmetic in local time with timestamptz on the left, and AT TIME ZONE
constexpr BinaryFunctionEntry timestampTZBinaryFunctions[] = {
    {&timestampTZAddInterval, operation::Add, 0, tableId(SqlTypeId::Interval)},
    {&timestampTZAtTimeZone, operation::AtTimeZone, 0, tableId(SqlTypeId::Text)},
    {&timestampTZSubInterval, operation::Sub, 0, tableId(SqlTypeId::Interval)},
    {&timestampTZSubTimestamp, operation::Sub, 0, tableId(SqlTypeId::Timestamp)},
    {&timestampTZSubTimestampTZ, operation::Sub, 0, tableId(SqlTypeId::TimestampTZ)}};
//---------------------------------------------------------------------------
/// The logic of timestamp with time zone: UTC instants in 64 bits, read in
/// the session's zone wherever the calendar matters
class TimestampTZLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr TimestampTZLogic() : TypeLogic(PhysicalClass::UInt64, selectionTableKindOf(typeword::make(SqlTypeId::TimestampTZ)), {timestampTZCasts, timestampTZComparisons, timestampTZFunctions, timestampTZBinaryFunctions, timestampTZNaryFunctions}) {}

    // As both functions exist, text casts work in either direction; the type word passed along
    // with the call tells the runtime which type it handles.
    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &TimestampTZDescriptors::output : &TimestampTZDescriptors::input; }
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* collation) const override;
    // A result of 1 means value now holds an instant under the target type; 0 means it was not
    // touched.
    int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding) const override;
};
//---------------------------------------------------------------------------
int32_t TimestampTZLogic::compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const
// Two instants directly, else in local time
{
    // Operand order needs no handling here, since the helper looks at the types of both constants.
    return compareTemporalConstants(a, b);
}
//---------------------------------------------------------------------------
int32_t TimestampTZLogic::coerceConstant(Value& value, TypeWord target, int32_t /*rounding*/) const
// A timestamptz keeps its instant; dates and timestamps are local times converted now
{
    // Tested first so that an instant does not take the way through local time and back. In the
    // hour repeated when clocks go back, two instants share one local reading, and the return trip
    // could not tell them apart.
    if (isTypeId(value.type, SqlTypeId::TimestampTZ)) {
        // Only the type word is replaced, so this branch does not depend on the zone.
        value = Value::makePayload(target, value.payloadWord());
        return 1;
    }
    uint64_t local;
    // A value the helper cannot read as a local time ends here, before anything is written to
    // value.
    if (!localTimestampOfConstant(value, local)) return 0;
    // The zone's offset is applied at this point and the constant is fixed from then on. With a
    // zone two hours ahead, the date 2 May is read as 2 May 00:00 local and stored as 1 May 22:00
    // UTC.
    value = Value::makePayload(target, TimestampRuntime::localToUtc(local));
    return 1;
}
//---------------------------------------------------------------------------
constinit const TimestampTZLogic timestampTZLogicObject;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& timestampTZLogic()
// The unit's object
{
    // Callers share this object by reference; being constant, it can be used from several threads
    // without locking.
    return timestampTZLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
