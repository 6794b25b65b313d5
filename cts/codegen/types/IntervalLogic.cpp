#include "cts/codegen/types/DateTimeOperations.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TimeRuntime.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include <algorithm>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using IntervalDescriptors = IntervalRuntime::Descriptors;
//---------------------------------------------------------------------------
/// Two intervals field by field: months, then days, then microseconds, each signed
class IntervalComparison final : public ComparisonOperation {
    /// IntervalRuntime::compareInterval of the payloads
    static IRInt32 order(const SQLValue& l, const SQLValue& r) { return IRInt32(l.codegen, emitRuntimeCall(*l.codegen, IntervalDescriptors::compareInterval, {l.value, r.value}).id); }

    public:
    /// Constructor
    constexpr IntervalComparison() : ComparisonOperation(false) {}
    IRBool equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return order(l, r) == 0; }
    IRBool lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return order(l, r) < 0; }
    IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return order(l, r) <= 0; }
    IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return order(l, r); }
};
//---------------------------------------------------------------------------
/// A unary function of an interval through one IntervalRuntime function
class IntervalCall final : public GuardedUnary {
    /// The run-time function
    const RuntimeFunctionDescriptor* function;
    /// The id of the result type; the argument's type when 0
    uint8_t result;
    /// The number of values the result takes; 0 for as many as the argument
    uint16_t cap;

    public:
    /// Constructor
    constexpr IntervalCall(const RuntimeFunctionDescriptor& function, uint8_t result, uint16_t cap) : function(&function), result(result), cap(cap) {}
    TypeWord resultType(TypeWord argument) const override { return result ? typeword::make(static_cast<SqlTypeId>(result), 0, 0, typeword::isNullable(argument)) : argument; }
    double distinctCount(double argumentDistinct) const override { return cap ? clampDistinct(argumentDistinct, cap) : argumentDistinct; }
    IRValue emitRaw(IRValue argument, TypeWord /*resultType*/, uint32_t /*mode*/) const override { return emitRuntimeCall(*argument.codegen, *function, {argument.id}); }
};
//---------------------------------------------------------------------------
/// A field of an interval computed inline from its parts, each read as
/// signed: -14 months are -1 year and -2 months, -90 seconds -1 minute and
/// -30 seconds. Hours are not carried into days, nor days into months.
class IntervalFieldExtract final : public GuardedUnary {
    public:
    /// The fields
    enum class Field : uint8_t { Day, Month, Year, Hour, Minute, Second };

    private:
    /// The field
    Field field;

    public:
    /// Constructor
    explicit constexpr IntervalFieldExtract(Field field) : field(field) {}
    TypeWord resultType(TypeWord argument) const override;
    double distinctCount(double argumentDistinct) const override;
    IRValue emitRaw(IRValue argument, TypeWord resultType, uint32_t mode) const override;
};
//---------------------------------------------------------------------------
TypeWord IntervalFieldExtract::resultType(TypeWord argument) const
// Seconds with their fraction as numeric(9, 6), the rest integer
{
    bool nullable = typeword::isNullable(argument);
    if (field == Field::Second) return typeword::make(SqlTypeId::Numeric, 9, 6, nullable);
    return typeword::make(SqlTypeId::Integer, 0, 0, nullable);
}
//---------------------------------------------------------------------------
double IntervalFieldExtract::distinctCount(double argumentDistinct) const
// The values a field takes; hours are unbounded
{
    switch (field) {
        case Field::Day: return clampDistinct(argumentDistinct, 30);
        case Field::Month: return clampDistinct(argumentDistinct, 12);
        case Field::Year: return clampDistinct(argumentDistinct, 100);
        case Field::Hour: return std::max(argumentDistinct / 10, 1.0);
        case Field::Minute: return clampDistinct(argumentDistinct, 60);
        case Field::Second: return clampDistinct(argumentDistinct, 600);
    }
    return argumentDistinct;
}
//---------------------------------------------------------------------------
IRValue IntervalFieldExtract::emitRaw(IRValue argument, TypeWord /*resultType*/, uint32_t mode) const
// Signed division and remainder truncating toward zero; more hours than an
// integer holds overflow in Strict mode
{
    CodeGen& codegen = *argument.codegen;
    IRData128 value(&codegen, argument.id);
    IRInt64 microseconds(value.extract(0));
    IRInt64 calendar(value.extract(1));
    IRInt32 months(calendar >> int64_t(32));
    switch (field) {
        case Field::Day: return IRInt32(calendar);
        case Field::Month: return months % 12;
        case Field::Year: return months / 12;
        case Field::Hour: {
            IRInt64 hours = microseconds / int64_t(3600000000);
            IRInt32 narrow(hours);
            if (mode == emitmode::Strict) codegen.branchToOverflow(IRInt64(narrow) != hours);
            return narrow;
        }
        case Field::Minute: return IRInt32((microseconds / int64_t(60000000)) % 60);
        case Field::Second: return microseconds % int64_t(60000000);
    }
    return IRInt32(calendar);
}
//---------------------------------------------------------------------------
constinit const IntervalComparison intervalComparison;
constinit const IntervalCall intervalAbs(IntervalDescriptors::abs, 0, 0), intervalNeg(IntervalDescriptors::neg, 0, 0), intervalSign(IntervalDescriptors::sign, tableId(SqlTypeId::Integer), 3), intervalJustifyDays(IntervalDescriptors::justifyDays, 0, 0), intervalJustifyHours(IntervalDescriptors::justifyHours, 0, 0), intervalJustifyInterval(IntervalDescriptors::justifyInterval, 0, 0), intervalEpoch(IntervalDescriptors::extractEpoch, tableId(SqlTypeId::Double), 0);
constinit const IntervalFieldExtract intervalDay(IntervalFieldExtract::Field::Day), intervalMonth(IntervalFieldExtract::Field::Month), intervalYear(IntervalFieldExtract::Field::Year), intervalHour(IntervalFieldExtract::Field::Hour), intervalMinute(IntervalFieldExtract::Field::Minute), intervalSecond(IntervalFieldExtract::Field::Second);
/// The arithmetic with an interval on the left (the date/time functions take
/// the date or time first), and truncation by a unit text on the left
constinit const TemporalBinary intervalAddDate(TimestampRuntime::Descriptors::addInterval, TemporalScale::Same, TemporalScale::Midnight, true, false, tableId(SqlTypeId::Timestamp)), intervalAddInterval(IntervalDescriptors::addInterval, TemporalScale::Same, TemporalScale::Same, false, false, 0), intervalAddTime(TimeRuntime::Descriptors::addInterval, TemporalScale::Same, TemporalScale::Same, true, false, tableId(SqlTypeId::Time)), intervalAddTimestamp(TimestampRuntime::Descriptors::addInterval, TemporalScale::Same, TemporalScale::Same, true, false, tableId(SqlTypeId::Timestamp)), intervalAddTimestampTZ(TimestampRuntime::Descriptors::addInterval, TemporalScale::Same, TemporalScale::Local, true, true, tableId(SqlTypeId::TimestampTZ)), intervalDivDouble(IntervalDescriptors::divDouble, TemporalScale::Same, TemporalScale::Same, false, false, 0), intervalMulDouble(IntervalDescriptors::mulDouble, TemporalScale::Same, TemporalScale::Same, false, false, 0), intervalSubInterval(IntervalDescriptors::subInterval, TemporalScale::Same, TemporalScale::Same, false, false, 0), intervalTrunc(IntervalDescriptors::dateTrunc, TemporalScale::Same, TemporalScale::Same, false, false, tableId(SqlTypeId::Interval));
/// A factor times an interval: the interval stays the function's first argument
constinit const TemporalBinary doubleMulInterval(IntervalDescriptors::mulDouble, TemporalScale::Same, TemporalScale::Same, true, false, tableId(SqlTypeId::Interval));
//---------------------------------------------------------------------------
/// The comparison of intervals
constexpr ComparisonEntry intervalComparisons[] = {{&intervalComparison, tableId(SqlTypeId::Interval), 0}};
/// The unary functions of intervals
constexpr FunctionEntry intervalFunctions[] = {
    {operation::Abs, &intervalAbs},
    {operation::Neg, &intervalNeg},
    {operation::Sign, &intervalSign},
    {operation::JustifyDays, &intervalJustifyDays},
    {operation::JustifyHours, &intervalJustifyHours},
    {operation::JustifyInterval, &intervalJustifyInterval},
    {operation::ExtractEpoch, &intervalEpoch},
    {operation::ExtractDay, &intervalDay},
    {operation::ExtractMonth, &intervalMonth},
    {operation::ExtractYear, &intervalYear},
    {operation::ExtractHour, &intervalHour},
    {operation::ExtractMinute, &intervalMinute},
    {operation::ExtractSecond, &intervalSecond}};
/// The binary functions of intervals
constexpr BinaryFunctionEntry intervalBinaryFunctions[] = {
    {&intervalAddDate, operation::Add, 0, tableId(SqlTypeId::Date)},
    {&intervalAddInterval, operation::Add, 0, tableId(SqlTypeId::Interval)},
    {&intervalAddTime, operation::Add, 0, tableId(SqlTypeId::Time)},
    {&intervalAddTimestamp, operation::Add, 0, tableId(SqlTypeId::Timestamp)},
    {&intervalAddTimestampTZ, operation::Add, 0, tableId(SqlTypeId::TimestampTZ)},
    {&intervalDivDouble, operation::Div, 0, tableId(SqlTypeId::Double)},
    {&intervalMulDouble, operation::Mul, 0, tableId(SqlTypeId::Double)},
    {&intervalSubInterval, operation::Sub, 0, tableId(SqlTypeId::Interval)},
    {&intervalAddInterval, operation::Sum, 0, tableId(SqlTypeId::Interval)},
    {&intervalTrunc, operation::DateTrunc, 1, tableId(SqlTypeId::Text)},
    {&doubleMulInterval, operation::Mul, 1, tableId(SqlTypeId::Double)}};
//---------------------------------------------------------------------------
/// The interval of a literal's payload
IntervalValue intervalOfConstant(const Value& value)
// The payload holds the two words as generated code does
{
    IntervalValue result;
    std::memcpy(&result, value.payload, sizeof(result));
    return result;
}
//---------------------------------------------------------------------------
/// The logic of interval: months, days and microseconds in 128 bits, never
/// carried into each other except by the justify functions
class IntervalLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr IntervalLogic() : TypeLogic(PhysicalClass::Data128, selectionTableKindOf(typeword::make(SqlTypeId::Interval)), {{}, intervalComparisons, intervalFunctions, intervalBinaryFunctions}) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &IntervalDescriptors::output : &IntervalDescriptors::input; }
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* collation) const override;
    int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding) const override;
};
//---------------------------------------------------------------------------
int32_t IntervalLogic::compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const
// The run-time order, only with intervals
{
    if (!isTypeId(b.type, SqlTypeId::Interval)) return -2;
    return IntervalRuntime::compareInterval(intervalOfConstant(a), intervalOfConstant(b));
}
//---------------------------------------------------------------------------
int32_t IntervalLogic::coerceConstant(Value& value, TypeWord target, int32_t /*rounding*/) const
// An interval takes the target's type word; nothing else converts
{
    if (!isTypeId(value.type, SqlTypeId::Interval)) return 0;
    value.type = target;
    return 1;
}
//---------------------------------------------------------------------------
constinit const IntervalLogic intervalLogicObject;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& intervalLogic()
// The unit's object
{
    return intervalLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
