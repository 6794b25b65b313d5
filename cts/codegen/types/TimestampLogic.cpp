/*
 * Describes how local timestamps are cast, compared, split into fields and combined with
 * intervals, zones and other temporal types. Every operation object names the scale each operand
 * must be brought to first, which lets one set of operation classes serve dates, local times and
 * UTC instants alike. The tables built from these objects go to the TypeLogic base when the single
 * constant object is constructed. Constants take a separate path through two overrides, which rely
 * on shared helpers to put differing types on one scale before comparing or converting.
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
using TimestampDescriptors = TimestampRuntime::Descriptors;
//---------------------------------------------------------------------------
constinit const TemporalCast dateToTimestamp(TemporalScale::Midnight, TemporalTarget::Timestamp);
// The stored instant is shifted into local time, so the same timestamptz can give different
// timestamps in different zones. The cast from date needs no zone, which is why it uses the plain
// cast class.
constinit const ZonedTemporalCast timestampTZToTimestamp(TemporalScale::Local, TemporalTarget::Timestamp);
// Each pair meets on one scale before comparing. A date on the right is raised to its midnight, so
// 2 May 00:00 equals the date 2 May, but 2 May 00:01 is greater. Against a timestamptz it is the
// left side that moves, to an instant, and the right stays as stored.
constinit const TemporalComparison timestampWithDate(TemporalScale::Same, TemporalScale::Midnight), timestampWithTimestamp(TemporalScale::Same, TemporalScale::Same), timestampWithTimestampTZ(TemporalScale::Instant, TemporalScale::Same);
// The payload is already local, so fields are read from it without a zone shift. This one object
// supplies the whole extraction table below.
constinit const TimestampFields timestampFields(TemporalScale::Same);
// The two subtractions both give an interval but call different runtime functions: two local
// timestamps use the variant with days, while a timestamptz on the right first turns the left into
// an instant and uses the plain one. AT TIME ZONE turns the type around, from a local time to a
// timestamptz.
constinit const TemporalBinary timestampAddInterval(TimestampDescriptors::addInterval, TemporalScale::Same, TemporalScale::Same, false, false, tableId(SqlTypeId::Timestamp)), timestampSubInterval(TimestampDescriptors::subInterval, TemporalScale::Same, TemporalScale::Same, false, false, tableId(SqlTypeId::Timestamp)), timestampSubTimestamp(TimestampDescriptors::subTimestampDays, TemporalScale::Same, TemporalScale::Same, false, false, tableId(SqlTypeId::Interval)), timestampSubTimestampTZ(TimestampDescriptors::subTimestamp, TemporalScale::Instant, TemporalScale::Same, false, false, tableId(SqlTypeId::Interval)), timestampTrunc(TimestampDescriptors::dateTrunc, TemporalScale::Same, TemporalScale::Same, false, false, tableId(SqlTypeId::Timestamp)), timestampAtTimeZone(TimestampDescriptors::atTimeZoneToUtc, TemporalScale::Same, TemporalScale::Same, false, false, tableId(SqlTypeId::TimestampTZ));
//---------------------------------------------------------------------------
/// The casts into timestamp
constexpr CastEntry timestampCasts[] = {{&dateToTimestamp, tableId(SqlTypeId::Date), 0}, {&timestampTZToTimestamp, tableId(SqlTypeId::TimestampTZ), 0}};
/// The comparisons with timestamp on the left
constexpr ComparisonEntry timestampComparisons[] = {{&timestampWithDate, tableId(SqlTypeId::Date), 0}, {&timestampWithTimestamp, tableId(SqlTypeId::Timestamp), 0}, {&timestampWithTimestampTZ, tableId(SqlTypeId::TimestampTZ), 0}};
/// The field extractions
constexpr auto timestampFunctions = timestampFieldEntries(timestampFields);
/// The arithmetic with timestamp on the left, truncation by a unit text on
/// the left, and the instant of a local time in a named zone
constexpr BinaryFunctionEntry timestampBinaryFunctions[] = {
    {&timestampAddInterval, operation::Add, 0, tableId(SqlTypeId::Interval)},
    {&timestampSubInterval, operation::Sub, 0, tableId(SqlTypeId::Interval)},
    {&timestampSubTimestamp, operation::Sub, 0, tableId(SqlTypeId::Timestamp)},
    {&timestampSubTimestampTZ, operation::Sub, 0, tableId(SqlTypeId::TimestampTZ)},
    {&timestampTrunc, operation::DateTrunc, 1, tableId(SqlTypeId::Text)},
    {&timestampAtTimeZone, operation::AtTimeZone, 0, tableId(SqlTypeId::Text)}};
//---------------------------------------------------------------------------
/// The logic of timestamp without time zone: microseconds in 64 bits,
/// compared with dates at their midnight and with timestamptz in local time
class TimestampLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr TimestampLogic() : TypeLogic(PhysicalClass::UInt64, selectionTableKindOf(typeword::make(SqlTypeId::Timestamp)), {timestampCasts, timestampComparisons, timestampFunctions, timestampBinaryFunctions, timestampNaryFunctions}) {}

    // The flag picks the direction: true for writing text, false for parsing it. Neither is null,
    // so casts between timestamp and text are supported.
    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &TimestampDescriptors::output : &TimestampDescriptors::input; }
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* collation) const override;
    // Gives 1 once value holds a timestamp payload under the target type, or 0 with value
    // unchanged.
    int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding) const override;
};
//---------------------------------------------------------------------------
int32_t TimestampLogic::compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const
// On the local timestamp scale
{
    // The same helper serves timestamptz constants, so a mixed pair follows one set of rules
    // whichever side comes first.
    return compareTemporalConstants(a, b);
}
//---------------------------------------------------------------------------
int32_t TimestampLogic::coerceConstant(Value& value, TypeWord target, int32_t /*rounding*/) const
// Dates convert exactly into local time, timestamptz away from changes of the zone's offset
{
    // Left unset here and read only after the helper reports success.
    uint64_t timestamp;
    // Exactness matters because local time is ambiguous around an offset change. When clocks go
    // back from 03:00 to 02:00, two instants an hour apart both read 02:30, so one local value
    // could not stand for just one of them. Such constants are refused and stay as they are.
    if (!exactLocalTimestampOfConstant(value, timestamp)) return 0;
    // A date arrives here as its midnight, so 2 May becomes 2 May 00:00:00 in microseconds.
    value = Value::makePayload(target, timestamp);
    return 1;
}
//---------------------------------------------------------------------------
constinit const TimestampLogic timestampLogicObject;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& timestampLogic()
// The unit's object
{
    // The same constant object is returned on every call and holds no per-query state.
    return timestampLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
