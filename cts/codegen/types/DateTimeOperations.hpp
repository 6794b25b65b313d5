#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/BinaryFunction.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/UnaryFunction.hpp"
#include "rts/runtime/types/DateRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <array>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class Value;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
// Operations that the date, time, timestamp, timestamptz and interval units
// share. A timestamp is an unsigned 64-bit count of microseconds from the
// start of Julian day 0, a date the unsigned 32-bit day number of that
// count, a time the microseconds since midnight; a timestamptz has the
// timestamp encoding and denotes UTC.
//---------------------------------------------------------------------------
/// The microseconds of a day
inline constexpr uint64_t microsecondsPerDay = 86400000000;
/// The timestamp of 1970-01-01 00:00:00
inline constexpr uint64_t unixEpochTimestamp = 210866803200000000;
//---------------------------------------------------------------------------
/// How an operand of a date/time operation is adapted before the operation
/// reads it
enum class TemporalScale : uint8_t {
    /// As it is
    Same,
    /// A date as the timestamp of its midnight
    Midnight,
    /// A timestamptz as the session's local time
    Local,
    /// A timestamp as the instant of its local time in the session's zone
    Instant,
    /// A date as the instant of its local midnight in the session's zone
    MidnightInstant,
    /// A 32-bit integer negated
    Negated,
    /// A time as the interval of its microseconds
    TimeInterval
};
/// Does the adaptation call the session's zone conversion (which may fail)?
constexpr bool convertsZone(TemporalScale scale) { return scale == TemporalScale::Local || scale == TemporalScale::Instant || scale == TemporalScale::MidnightInstant; }
//---------------------------------------------------------------------------
/// What a cast into a date/time type makes of the timestamp it computes
enum class TemporalTarget : uint8_t {
    /// The day number
    Date,
    /// The time of day
    Time,
    /// The timestamp itself
    Timestamp,
    /// The local timestamp read as UTC
    TimestampTZ
};
//---------------------------------------------------------------------------
/// Emits TimestampRuntime::utcToLocal of a bare 64-bit value
IRUInt64 emitUtcToLocal(CodeGen& codegen, IRUInt64 value);
/// Emits TimestampRuntime::localToUtc of a bare 64-bit value
IRUInt64 emitLocalToUtc(CodeGen& codegen, IRUInt64 value);
/// A timestamptz moved by an interval through a TimestampRuntime addInterval
/// or subInterval: the months and days on the local wall clock of the
/// session's zone, the time as elapsed time
IRUInt64 emitZonedIntervalShift(CodeGen& codegen, const RuntimeFunctionDescriptor& function, IRUInt64 instant, IRValue interval);
/// The timestamp of a date's midnight: zext times the microseconds of a day
IRUInt64 midnightOf(IRValue date);
/// An operand adapted by a scale
IRValue adaptTemporal(IRValue value, TemporalScale scale);
//---------------------------------------------------------------------------
/// Two date/time values compared as unsigned 64-bit timestamps, each side
/// adapted first (Same, Midnight or Local); a date with a date compares the
/// zero-extended day numbers. A side read in local time is converted only
/// where neither value is NULL (branching).
class TemporalComparison final : public ComparisonOperation {
    /// The adaptation of the left operand
    TemporalScale left;
    /// The adaptation of the right operand
    TemporalScale right;
    /// Both operands as comparable 64-bit values
    void operands(const SQLValue& l, const SQLValue& r, IRUInt64& a, IRUInt64& b) const;

    public:
    /// Constructor
    constexpr TemporalComparison(TemporalScale left, TemporalScale right) : ComparisonOperation(convertsZone(left) || convertsZone(right)), left(left), right(right) {}
    IRBool equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override;
    IRBool lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override;
    IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override;
    IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* collation) const override;
};
//---------------------------------------------------------------------------
/// A date/time value converted: adapted to a timestamp by the source scale
/// (Same, Midnight or Local), then turned into the target
IRValue convertTemporal(IRValue from, TemporalScale source, TemporalTarget target);
/// Does converting between the scale and the target call the session's zone
/// (which refuses the zero payload of a NULL)?
constexpr bool convertsZone(TemporalScale source, TemporalTarget target) { return convertsZone(source) || target == TemporalTarget::TimestampTZ; }
//---------------------------------------------------------------------------
/// A cast between date/time types that does not involve the session's zone:
/// computed on the payload whether NULL or not; never fails
class TemporalCast final : public SimpleCast {
    /// The adaptation of the source
    TemporalScale source;
    /// The target's view of the timestamp
    TemporalTarget target;

    public:
    /// Constructor
    constexpr TemporalCast(TemporalScale source, TemporalTarget target) : source(source), target(target) {}
    IRValue convert(IRValue from, TypeWord sourceType, TypeWord to) const override;
};
//---------------------------------------------------------------------------
/// A cast from or into timestamptz: converted in the session's zone only
/// where the value is not NULL; fails only where the zone's shift leaves the
/// timestamp range (the run-time function raises)
class ZonedTemporalCast final : public ValueCast {
    /// The adaptation of the source
    TemporalScale source;
    /// The target's view of the timestamp
    TemporalTarget target;

    public:
    /// Constructor
    constexpr ZonedTemporalCast(TemporalScale source, TemporalTarget target) : source(source), target(target) {}
    SQLValue convertValue(const SQLValue& from, TypeWord to, uint32_t mode) const override;
    SQLValue convertValueChecked(const SQLValue& from, TypeWord to, IRBool& failure) const override;
};
//---------------------------------------------------------------------------
/// A field extraction of a date/time value read on a scale: integer,
/// nullable as the argument, its distinct count clamped to the values the
/// field takes. Guarded as the family is, but never computed on a NULL read
/// in local time, whose zero payload has no local time.
class TemporalField : public GuardedUnary {
    protected:
    /// The adaptation of the argument
    TemporalScale scale;
    /// The number of values the field takes; 0 for as many as the argument
    uint16_t cap;

    public:
    /// Constructor
    constexpr TemporalField(TemporalScale scale, uint16_t cap) : scale(scale), cap(cap) {}
    TypeWord resultType(TypeWord argument) const override;
    double distinctCount(double argumentDistinct) const override;
    SQLValue emit(const SQLValue& argument, uint32_t mode) const override;
};
//---------------------------------------------------------------------------
/// A field of the calendar day: the day number of the value (a date, or a
/// timestamp adapted by the scale and divided into days) handed to a
/// DateRuntime function
class DayFieldExtract final : public TemporalField {
    /// The DateRuntime function
    const RuntimeFunctionDescriptor* function;
    /// Is the argument a date?
    bool date;

    public:
    /// Constructor
    constexpr DayFieldExtract(const RuntimeFunctionDescriptor& function, TemporalScale scale, bool date, uint16_t cap) : TemporalField(scale, cap), function(&function), date(date) {}
    IRValue emitRaw(IRValue argument, TypeWord resultType, uint32_t mode) const override;
};
//---------------------------------------------------------------------------
/// A field of the time of day, inline: (t udiv divisor) urem modulus of the
/// adapted value, truncated to integer
class TimeFieldExtract final : public TemporalField {
    /// The divisor
    uint64_t divisor;
    /// The modulus
    uint64_t modulus;

    public:
    /// Constructor
    constexpr TimeFieldExtract(uint64_t divisor, uint64_t modulus, TemporalScale scale, uint16_t cap) : TemporalField(scale, cap), divisor(divisor), modulus(modulus) {}
    IRValue emitRaw(IRValue argument, TypeWord resultType, uint32_t mode) const override;
};
//---------------------------------------------------------------------------
/// The seconds since 1970-01-01 00:00:00 of the adapted value as a
/// numeric(18, 6) (its microseconds, wrapping modulo 2^64)
class EpochExtract final : public TemporalField {
    public:
    /// Constructor
    explicit constexpr EpochExtract(TemporalScale scale) : TemporalField(scale, 0) {}
    TypeWord resultType(TypeWord argument) const override;
    IRValue emitRaw(IRValue argument, TypeWord resultType, uint32_t mode) const override;
};
//---------------------------------------------------------------------------
/// A binary date/time operation through one run-time function: both
/// operands adapted, the right one passed first when swapped, the result
/// read from local time into UTC when asked. Runs only where neither
/// operand is NULL.
class TemporalBinary final : public GuardedBinary {
    /// The run-time function
    const RuntimeFunctionDescriptor* function;
    /// The adaptation of the left operand
    TemporalScale left;
    /// The adaptation of the right operand
    TemporalScale right;
    /// Is the right operand the function's first argument?
    bool swapped;
    /// Is the result local time to be converted to UTC?
    bool toUtc;
    /// The id of the result type; the left type when 0
    uint8_t result;

    public:
    /// Constructor
    constexpr TemporalBinary(const RuntimeFunctionDescriptor& function, TemporalScale left, TemporalScale right, bool swapped, bool toUtc, uint8_t result) : function(&function), left(left), right(right), swapped(swapped), toUtc(toUtc), result(result) {}
    TypeWord resultType(TypeWord leftType, TypeWord rightType) const override;
    SQLValue emitRaw(const SQLValue& l, const SQLValue& r, TypeWord resultType, uint32_t mode) const override;
};
//---------------------------------------------------------------------------
/// The eighteen field extractions of a timestamp read on a scale (Same for
/// timestamp, Local for timestamptz); the epoch is always that of the value
/// itself
struct TimestampFields {
    /// The calendar fields through DateRuntime
    DayFieldExtract century, day, decade, dow, doy, isoDow, isoYear, millennium, month, quarter, week, year;
    /// The fields of the time of day
    TimeFieldExtract hour, microseconds, milliseconds, minute, second;
    /// The seconds since 1970
    EpochExtract epoch;

    /// Constructor
    explicit constexpr TimestampFields(TemporalScale scale)
        : century(DateRuntime::Descriptors::extractCentury, scale, false, 3), day(DateRuntime::Descriptors::extractDay, scale, false, 30), decade(DateRuntime::Descriptors::extractDecade, scale, false, 20), dow(DateRuntime::Descriptors::extractDow, scale, false, 7), doy(DateRuntime::Descriptors::extractDoy, scale, false, 365), isoDow(DateRuntime::Descriptors::extractIsoDow, scale, false, 7), isoYear(DateRuntime::Descriptors::extractIsoYear, scale, false, 100), millennium(DateRuntime::Descriptors::extractMillennium, scale, false, 2), month(DateRuntime::Descriptors::extractMonth, scale, false, 12), quarter(DateRuntime::Descriptors::extractQuarter, scale, false, 4), week(DateRuntime::Descriptors::extractWeek, scale, false, 53), year(DateRuntime::Descriptors::extractYear, scale, false, 100), hour(3600000000, 24, scale, 24), microseconds(1, 60000000, scale, 1000), milliseconds(1000, 60000, scale, 1000), minute(60000000, 60, scale, 60), second(1000000, 60, scale, 60), epoch(TemporalScale::Same) {}
};
//---------------------------------------------------------------------------
/// The function table entries of timestamp fields, in operation order
constexpr std::array<FunctionEntry, 18> timestampFieldEntries(const TimestampFields& f) {
    return {{{operation::ExtractCentury, &f.century},
        {operation::ExtractDay, &f.day},
        {operation::ExtractDecade, &f.decade},
        {operation::ExtractDow, &f.dow},
        {operation::ExtractDoy, &f.doy},
        {operation::ExtractEpoch, &f.epoch},
        {operation::ExtractHour, &f.hour},
        {operation::ExtractIsoDow, &f.isoDow},
        {operation::ExtractIsoYear, &f.isoYear},
        {operation::ExtractMicroseconds, &f.microseconds},
        {operation::ExtractMillennium, &f.millennium},
        {operation::ExtractMilliseconds, &f.milliseconds},
        {operation::ExtractMinute, &f.minute},
        {operation::ExtractMonth, &f.month},
        {operation::ExtractQuarter, &f.quarter},
        {operation::ExtractSecond, &f.second},
        {operation::ExtractWeek, &f.week},
        {operation::ExtractYear, &f.year}}};
}
//---------------------------------------------------------------------------
/// The value of a date, timestamp or timestamptz literal on the local
/// timestamp scale (a date at its midnight, a timestamptz converted in the
/// session's zone now); false for other types and arrays
bool localTimestampOfConstant(const Value& value, uint64_t& out);
/// localTimestampOfConstant where a column of local times compares with the
/// result as with the literal, converted to instants; false as well for a
/// timestamptz near a change of the session zone's offset, where local times
/// are skipped or repeated
bool exactLocalTimestampOfConstant(const Value& value, uint64_t& out);
/// Compares a date, timestamp or timestamptz literal with another: two
/// timestamptz as instants, otherwise on the local timestamp scale; -2 when
/// b is not one of the three
int32_t compareTemporalConstants(const Value& a, const Value& b);
/// Clamps a distinct count into [1, cap]
double clampDistinct(double distinct, double cap);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
