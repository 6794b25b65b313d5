#include "cts/codegen/types/DateTimeOperations.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "infra/util/TimeZone.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/DateTimeTokens.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
IRUInt64 emitUtcToLocal(CodeGen& codegen, IRUInt64 value)
// One run-time call in the session's zone
{
    return IRUInt64(&codegen, emitRuntimeCall(codegen, TimestampRuntime::Descriptors::utcToLocal, {value.id}).id);
}
//---------------------------------------------------------------------------
IRUInt64 emitLocalToUtc(CodeGen& codegen, IRUInt64 value)
// One run-time call in the session's zone
{
    return IRUInt64(&codegen, emitRuntimeCall(codegen, TimestampRuntime::Descriptors::localToUtc, {value.id}).id);
}
//---------------------------------------------------------------------------
IRUInt64 emitZonedIntervalShift(CodeGen& codegen, const RuntimeFunctionDescriptor& function, IRUInt64 instant, IRValue interval)
// The calendar part in local time and back to UTC, skipped when it is zero
// (a repeated local hour would not come back to the same instant, and an
// instant near an end of the range may have no local time inside it), then
// the time part, so that an hour across a change of the zone's offset is
// still an hour
{
    IRData128 parts(&codegen, interval.id);
    IRUInt64 months = parts.extract(1);
    IRVariable moved = IRVariable::temp(codegen, IRType(IRTypeKind::Int64));
    moved.store(instant);
    struct Shift {
        CodeGen& codegen;
        const RuntimeFunctionDescriptor& function;
        IRUInt64 instant, months;
        const IRVariable& moved;
    } shift{codegen, function, instant, months, moved};
    const Shift* captured = &shift;
    codegen.ifThen(months != 0, [captured] {
        CodeGen& cg = captured->codegen;
        IRValue calendar = IRData128::build(IRUInt64(cg, 0), captured->months);
        IRUInt64 local = emitUtcToLocal(cg, captured->instant);
        captured->moved.store(emitLocalToUtc(cg, IRUInt64(&cg, emitRuntimeCall(cg, captured->function, {local.id, calendar.id}).id)));
    });
    IRUInt64 movedInstant(&codegen, moved.load());
    IRValue elapsed = IRData128::build(parts.extract(0), IRUInt64(codegen, 0));
    return IRUInt64(&codegen, emitRuntimeCall(codegen, function, {movedInstant.id, elapsed.id}).id);
}
//---------------------------------------------------------------------------
IRUInt64 midnightOf(IRValue date)
// Unsigned 64-bit product of the zero-extended day number
{
    return IRUInt64(IRUInt32(date.codegen, date.id)) * microsecondsPerDay;
}
//---------------------------------------------------------------------------
IRValue adaptTemporal(IRValue value, TemporalScale scale)
// By the scale
{
    CodeGen& codegen = *value.codegen;
    switch (scale) {
        case TemporalScale::Same: break;
        case TemporalScale::Midnight: return midnightOf(value);
        case TemporalScale::Local: return emitUtcToLocal(codegen, IRUInt64(&codegen, value.id));
        case TemporalScale::Instant: return emitLocalToUtc(codegen, IRUInt64(&codegen, value.id));
        case TemporalScale::MidnightInstant: return emitLocalToUtc(codegen, midnightOf(value));
        case TemporalScale::Negated: return IRInt32(codegen, 0) - IRInt32(&codegen, value.id);
        case TemporalScale::TimeInterval: return IRData128::build(IRUInt64(&codegen, value.id), IRUInt64(codegen, 0));
    }
    return value;
}
//---------------------------------------------------------------------------
void TemporalComparison::operands(const SQLValue& l, const SQLValue& r, IRUInt64& a, IRUInt64& b) const
// A 32-bit day number left as it is is zero-extended
{
    auto widen = [](const SQLValue& v, TemporalScale scale) {
        IRValue adapted = adaptTemporal(IRValue(v.codegen, v.value), scale);
        if (scale == TemporalScale::Same && logicForType(v.type).physicalClass() == static_cast<uint8_t>(PhysicalClass::UInt32)) return IRUInt64(IRUInt32(adapted.codegen, adapted.id));
        return IRUInt64(adapted.codegen, adapted.id);
    };
    a = widen(l, left);
    b = widen(r, right);
}
//---------------------------------------------------------------------------
IRBool TemporalComparison::equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const
// cmpeq
{
    IRUInt64 a, b;
    operands(l, r, a, b);
    return a == b;
}
//---------------------------------------------------------------------------
IRBool TemporalComparison::lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const
// cmpult
{
    IRUInt64 a, b;
    operands(l, r, a, b);
    return a < b;
}
//---------------------------------------------------------------------------
IRBool TemporalComparison::lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const
// cmpule
{
    IRUInt64 a, b;
    operands(l, r, a, b);
    return a <= b;
}
//---------------------------------------------------------------------------
IRInt32 TemporalComparison::compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const
// zext(b < a) - zext(a < b)
{
    IRUInt64 a, b;
    operands(l, r, a, b);
    return threeWay(b < a, a < b);
}
//---------------------------------------------------------------------------
IRValue convertTemporal(IRValue from, TemporalScale source, TemporalTarget target)
// Through the timestamp scale
{
    CodeGen& codegen = *from.codegen;
    IRUInt64 timestamp(&codegen, adaptTemporal(from, source).id);
    switch (target) {
        case TemporalTarget::Date: return IRUInt32(timestamp / microsecondsPerDay);
        case TemporalTarget::Time: return timestamp % microsecondsPerDay;
        case TemporalTarget::Timestamp: return timestamp;
        case TemporalTarget::TimestampTZ: return emitLocalToUtc(codegen, timestamp);
    }
    return timestamp;
}
//---------------------------------------------------------------------------
IRValue TemporalCast::convert(IRValue from, TypeWord /*sourceType*/, TypeWord /*to*/) const
// The shared conversion
{
    return convertTemporal(from, source, target);
}
//---------------------------------------------------------------------------
SQLValue ZonedTemporalCast::convertValue(const SQLValue& from, TypeWord to, uint32_t /*mode*/) const
// The shared conversion of a value that is not NULL
{
    return SQLValue{from.codegen, convertTemporal(IRValue(from.codegen, from.value), source, target).id, SQLValue::noValue, to, 0};
}
//---------------------------------------------------------------------------
SQLValue ZonedTemporalCast::convertValueChecked(const SQLValue& from, TypeWord to, IRBool& failure) const
// Every value has an image; a shift beyond the range raises in the run-time function
{
    failure = IRBool();
    return convertValue(from, to, emitmode::Strict);
}
//---------------------------------------------------------------------------
double clampDistinct(double distinct, double cap)
// At least 1, at most cap
{
    return std::min(std::max(distinct, 1.0), cap);
}
//---------------------------------------------------------------------------
TypeWord TemporalField::resultType(TypeWord argument) const
// Integer, nullable as the argument
{
    return typeword::make(SqlTypeId::Integer, 0, 0, typeword::isNullable(argument));
}
//---------------------------------------------------------------------------
double TemporalField::distinctCount(double argumentDistinct) const
// Clamped to the field's values
{
    return cap ? clampDistinct(argumentDistinct, cap) : argumentDistinct;
}
//---------------------------------------------------------------------------
SQLValue TemporalField::emit(const SQLValue& argument, uint32_t mode) const
// Local time: strict in every mode; otherwise the family's handling
{
    if (scale != TemporalScale::Local) return GuardedUnary::emit(argument, mode);
    struct Call {
        const TemporalField* function;
        TypeWord type;
        uint32_t mode;
    } call{this, resultType(argument.type), mode};
    const Call* captured = &call;
    return emitStrictUnary(argument, call.type, [captured](const SQLValue& value) { return SQLValue{value.codegen, captured->function->emitRaw(IRValue(value.codegen, value.value), captured->type, captured->mode).id, SQLValue::noValue, captured->type, 0}; });
}
//---------------------------------------------------------------------------
IRValue DayFieldExtract::emitRaw(IRValue argument, TypeWord /*resultType*/, uint32_t /*mode*/) const
// The day number, then the run-time function
{
    CodeGen& codegen = *argument.codegen;
    uint32_t days = argument.id;
    if (!date) days = IRUInt32(IRUInt64(&codegen, adaptTemporal(argument, scale).id) / microsecondsPerDay).id;
    return emitRuntimeCall(codegen, *function, {days});
}
//---------------------------------------------------------------------------
IRValue TimeFieldExtract::emitRaw(IRValue argument, TypeWord /*resultType*/, uint32_t /*mode*/) const
// Unsigned division and remainder
{
    IRUInt64 t(argument.codegen, adaptTemporal(argument, scale).id);
    if (divisor != 1) t = t / divisor;
    return IRInt32(t % modulus);
}
//---------------------------------------------------------------------------
TypeWord EpochExtract::resultType(TypeWord argument) const
// numeric(18, 6), nullable as the argument
{
    return typeword::make(SqlTypeId::Numeric, 18, 6, typeword::isNullable(argument));
}
//---------------------------------------------------------------------------
IRValue EpochExtract::emitRaw(IRValue argument, TypeWord /*resultType*/, uint32_t /*mode*/) const
// The microseconds since the Unix epoch are the scaled seconds
{
    IRUInt64 t(argument.codegen, adaptTemporal(argument, scale).id);
    return IRInt64(t - unixEpochTimestamp);
}
//---------------------------------------------------------------------------
TypeWord TemporalBinary::resultType(TypeWord leftType, TypeWord rightType) const
// The fixed type or the left's, nullable when either operand is
{
    bool nullable = anyNullable(leftType, rightType);
    if (!result) return typeword::withNullable(leftType, nullable);
    return typeword::make(static_cast<SqlTypeId>(result), 0, 0, nullable);
}
//---------------------------------------------------------------------------
SQLValue TemporalBinary::emitRaw(const SQLValue& l, const SQLValue& r, TypeWord resultType, uint32_t /*mode*/) const
// Adapt and call; an instant moved by an interval comes back to UTC
{
    CodeGen& codegen = *l.codegen;
    if (toUtc) {
        // An instant and an interval, in either order
        const SQLValue &instant = swapped ? r : l, &interval = swapped ? l : r;
        return SQLValue{&codegen, emitZonedIntervalShift(codegen, *function, IRUInt64(&codegen, instant.value), IRValue(&codegen, interval.value)).id, SQLValue::noValue, resultType, 0};
    }
    IRValue a = adaptTemporal(IRValue(&codegen, l.value), left), b = adaptTemporal(IRValue(&codegen, r.value), right);
    if (swapped) std::swap(a, b);
    return SQLValue{&codegen, emitRuntimeCall(codegen, *function, {a.id, b.id}).id, SQLValue::noValue, resultType, 0};
}
//---------------------------------------------------------------------------
bool localTimestampOfConstant(const Value& value, uint64_t& out)
// The session's zone converts a timestamptz
{
    if (typeword::isArray(value.type)) return false;
    uint64_t word = value.payloadWord();
    switch (static_cast<SqlTypeId>(typeword::id(value.type))) {
        case SqlTypeId::Date: out = static_cast<uint32_t>(word) * microsecondsPerDay; return true;
        case SqlTypeId::Timestamp: out = word; return true;
        case SqlTypeId::TimestampTZ: out = TimestampRuntime::utcToLocal(word); return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
bool exactLocalTimestampOfConstant(const Value& value, uint64_t& out)
// Offsets lie within 26 hours of each other, so with one offset for three
// days around the instant the local times within two days of its reading
// convert with that offset and all others lie on their own side of it
{
    constexpr int64_t margin = 3 * 86400;
    if (!typeword::isArray(value.type) && isTypeId(value.type, SqlTypeId::TimestampTZ) && sessionTimeZone()->changesOffsetNear(value.payloadWord(), margin)) return false;
    return localTimestampOfConstant(value, out);
}
//---------------------------------------------------------------------------
int32_t compareTemporalConstants(const Value& a, const Value& b)
// With a timestamptz on either side as instants, the other side's local time
// taken in the session's zone as the cast does; any other pair in local time
{
    uint64_t x, y;
    if (!localTimestampOfConstant(a, x) || !localTimestampOfConstant(b, y)) return -2;
    bool instantA = isTypeId(a.type, SqlTypeId::TimestampTZ), instantB = isTypeId(b.type, SqlTypeId::TimestampTZ);
    if (instantA || instantB) {
        x = instantA ? a.payloadWord() : TimestampRuntime::localToUtc(x);
        y = instantB ? b.payloadWord() : TimestampRuntime::localToUtc(y);
    }
    return (x > y) - (x < y);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
