#include "cts/codegen/types/DateTimeFunctions.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/codegen/types/DateTimeOperations.hpp"
#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/NullHandling.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/DateRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TimeRuntime.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Converts an argument to a type: the same id at no cost, else by
/// promotion at its rank; false when it does not convert
bool convertArgument(TypeWord argument, SqlTypeId target, std::vector<TypeWord>& parameters, uint32_t& cost)
// Through the promotion table
{
    TypeWord out = 0;
    int32_t rank = 0;
    if (!promotionRank(argument, out, tableId(target), rank)) return false;
    parameters.push_back(out);
    cost += static_cast<uint32_t>(rank);
    return true;
}
//---------------------------------------------------------------------------
/// The current date or time: one run-time call, never NULL, never folded
class CurrentTimeFunction final : public NaryFunction {
    /// The run-time function
    const RuntimeFunctionDescriptor* function;
    /// The result type
    SqlTypeId type;

    public:
    /// Constructor
    constexpr CurrentTimeFunction(const RuntimeFunctionDescriptor& function, SqlTypeId type) : function(&function), type(type) {}
    TypeWord resultType(const TypeWord* /*parameters*/, uint32_t /*count*/) const override { return typeword::make(type); }
    std::shared_ptr<ColumnEstimate> buildEstimate(const std::shared_ptr<ColumnEstimate>* /*estimates*/, uint32_t /*count*/, const Value* /*values*/, uint32_t /*valueCount*/) const override { return makeUnknownEstimate(); }
    void generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* constants, uint32_t constantCount, const IRPtr* state, uint32_t stateSlot, int32_t mode, const Collation* collation) const override;
    std::optional<Value> foldConstants(const Value* values, uint32_t count, TypeWord resultType, const Collation* collation, bool& refuse) const override;
};
//---------------------------------------------------------------------------
void CurrentTimeFunction::generate(SQLValue& result, CodeGen& codegen, const SQLValue* /*arguments*/, uint32_t /*count*/, TypeWord resultType, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const
// The call's value
{
    result = SQLValue{&codegen, emitRuntimeCall(codegen, *function, {}).id, SQLValue::noValue, resultType, 0};
}
//---------------------------------------------------------------------------
std::optional<Value> CurrentTimeFunction::foldConstants(const Value* /*values*/, uint32_t /*count*/, TypeWord /*resultType*/, const Collation* /*collation*/, bool& refuse) const
// The time of compiling is not the time of running
{
    refuse = true;
    return {};
}
//---------------------------------------------------------------------------
/// A date or time built from integer fields and, for times, double seconds:
/// NULL when any field is, else the run-time function's value (read from
/// local time into UTC for timestamptz)
class MakeTimeFunction final : public NaryFunction {
    /// The run-time function
    const RuntimeFunctionDescriptor* function;
    /// The result type
    SqlTypeId type;
    /// The number of fields
    uint8_t fields;
    /// Is the last field the seconds as a double?
    bool seconds;

    public:
    /// Constructor
    constexpr MakeTimeFunction(const RuntimeFunctionDescriptor& function, SqlTypeId type, uint8_t fields, bool seconds) : function(&function), type(type), fields(fields), seconds(seconds) {}
    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override;
    TypeWord resultType(const TypeWord* parameters, uint32_t count) const override { return typeword::make(type, 0, 0, anyNullable(parameters, count)); }
    void generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* constants, uint32_t constantCount, const IRPtr* state, uint32_t stateSlot, int32_t mode, const Collation* collation) const override;
};
//---------------------------------------------------------------------------
bool MakeTimeFunction::matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const
// Integers, the seconds a double; an untyped NULL becomes a nullable value
// of its field's type and costs one conversion
{
    parameters.clear();
    cost = 0;
    if (count != fields) return false;
    for (uint32_t i = 0; i < count; ++i) {
        SqlTypeId field = (seconds && i + 1 == count) ? SqlTypeId::Double : SqlTypeId::Integer;
        if (isTypeId(arguments[i], SqlTypeId::Unknown)) {
            parameters.push_back(typeword::make(field, 0, 0, true));
            ++cost;
        } else if (!convertArgument(arguments[i], field, parameters, cost)) {
            return false;
        }
    }
    return true;
}
//---------------------------------------------------------------------------
void MakeTimeFunction::generate(SQLValue& result, CodeGen& /*codegen*/, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const
// Strict over all fields
{
    struct Call {
        const MakeTimeFunction* self;
        TypeWord type;
    } call{this, resultType};
    const Call* captured = &call;
    result = emitStrictNary(arguments, count, resultType, [captured](const SQLValue* values, uint32_t n) {
        CodeGen& codegen = *values[0].codegen;
        uint32_t ids[6];
        for (uint32_t i = 0; i < n; ++i) ids[i] = values[i].value;
        IRValue value(&codegen, codegen.callRuntime(*captured->self->function, ids, n));
        if (captured->self->type == SqlTypeId::TimestampTZ) value = emitLocalToUtc(codegen, IRUInt64(&codegen, value.id));
        return SQLValue{&codegen, value.id, SQLValue::noValue, captured->type, 0};
    });
}
//---------------------------------------------------------------------------
/// Do two periods overlap? Each period is a start and an end or an interval
/// after the start; NULL only where the NULL ends leave the answer open
class OverlapsFunction final : public NaryFunction {
    /// The type of the starts: date, time or timestamp (which also takes timestamptz)
    SqlTypeId type;

    public:
    /// Constructor
    explicit constexpr OverlapsFunction(SqlTypeId type) : type(type) {}
    bool matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const override;
    TypeWord resultType(const TypeWord* parameters, uint32_t count) const override { return typeword::make(SqlTypeId::Bool, 0, 0, anyNullable(parameters, count)); }
    void generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* constants, uint32_t constantCount, const IRPtr* state, uint32_t stateSlot, int32_t mode, const Collation* collation) const override;
};
//---------------------------------------------------------------------------
bool OverlapsFunction::matches(const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters, uint32_t& cost) const
// Starts of the type, ends of the type or intervals; timestamps follow the first argument
{
    parameters.clear();
    cost = 0;
    if (count != 4) return false;
    SqlTypeId starts = type;
    if (type == SqlTypeId::Timestamp && isTypeId(arguments[0], SqlTypeId::TimestampTZ)) starts = SqlTypeId::TimestampTZ;
    for (uint32_t i = 0; i < 4; ++i) {
        TypeWord argument = arguments[i];
        if ((i & 1) && isTypeId(argument, SqlTypeId::Interval)) {
            parameters.push_back(argument);
            continue;
        }
        if (convertArgument(argument, starts, parameters, cost)) continue;
        // Dates, timestamps and timestamptz convert into either timestamp type by a cast
        bool timestamps = type == SqlTypeId::Timestamp && (isTypeId(argument, SqlTypeId::Date) || isTypeId(argument, SqlTypeId::Timestamp) || isTypeId(argument, SqlTypeId::TimestampTZ));
        if (!timestamps) return false;
        parameters.push_back(typeword::make(starts, 0, 0, typeword::isNullable(argument)));
        cost += 2;
    }
    return true;
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The end of a period given as an interval after its start
uint32_t emitOverlapsIntervalEnd(CodeGen& codegen, SqlTypeId type, const SQLValue& start, uint32_t interval)
// Dates through midnight, times and timestamps directly; timestamptz in its zone
{
    IRValue value(&codegen, start.value);
    switch (type) {
        case SqlTypeId::Date: return IRUInt32(IRUInt64(&codegen, emitRuntimeCall(codegen, TimestampRuntime::Descriptors::addInterval, {midnightOf(value).id, interval}).id) / microsecondsPerDay).id;
        case SqlTypeId::Time: return emitRuntimeCall(codegen, TimeRuntime::Descriptors::addInterval, {value.id, interval}).id;
        default:
            if (isTypeId(start.type, SqlTypeId::TimestampTZ)) return emitZonedIntervalShift(codegen, TimestampRuntime::Descriptors::addInterval, IRUInt64(&codegen, value.id), IRValue(&codegen, interval)).id;
            return emitRuntimeCall(codegen, TimestampRuntime::Descriptors::addInterval, {value.id, interval}).id;
    }
}
//---------------------------------------------------------------------------
/// A truth value of three-valued logic as two flags that are never both set
struct OverlapsTruth {
    /// Known to be true
    IRBool isTrue;
    /// Known to be false
    IRBool isFalse;
};
//---------------------------------------------------------------------------
/// The three-valued evaluation of OVERLAPS over ends that may be NULL
class OverlapsWithNulls {
    /// The code generator
    CodeGen& codegen;
    /// Are the ends 32-bit day numbers?
    bool days;

    /// a and b
    IRBool both(IRBool a, IRBool b) const { return IRBool(&codegen, a.select(b.id, IRBool(codegen, false).id)); }
    /// a or b
    IRBool either(IRBool a, IRBool b) const { return IRBool(&codegen, a.select(IRBool(codegen, true).id, b.id)); }
    /// a < b on the ends' representation
    IRBool less(uint32_t a, uint32_t b) const { return days ? IRUInt32(&codegen, a) < IRUInt32(&codegen, b) : IRUInt64(&codegen, a) < IRUInt64(&codegen, b); }

    public:
    /// An end: its value and whether it is NULL
    struct End {
        uint32_t value;
        IRBool isNull;
    };

    /// Constructor
    OverlapsWithNulls(CodeGen& codegen, bool days) : codegen(codegen), days(days) {}

    /// The null indicator of a value, false when it has none
    IRBool nullOf(const SQLValue& value) const { return value.isNull == SQLValue::noValue ? IRBool(codegen, false) : IRBool(&codegen, value.isNull); }
    /// Orders a period: a NULL start, or a start after a known end, trades places with the end
    void order(End& start, End& end) const {
        IRBool swap = either(start.isNull, both(!end.isNull, less(end.value, start.value)));
        End first{swap.select(end.value, start.value), IRBool(&codegen, swap.select(end.isNull.id, start.isNull.id))};
        End second{swap.select(start.value, end.value), IRBool(&codegen, swap.select(start.isNull.id, end.isNull.id))};
        start = first;
        end = second;
    }
    /// A comparison of two ends; unknown when either is NULL. kind: 0 a < b, 1 a <= b, 2 a = b
    OverlapsTruth compare(const End& a, const End& b, unsigned kind) const {
        IRBool known = !either(a.isNull, b.isNull);
        IRBool holds = kind == 0 ? less(a.value, b.value) : kind == 1 ? !less(b.value, a.value) : both(!less(a.value, b.value), !less(b.value, a.value));
        return {both(known, holds), both(known, !holds)};
    }
    /// Conjunction, disjunction and negation
    OverlapsTruth conjunction(const OverlapsTruth& a, const OverlapsTruth& b) const { return {both(a.isTrue, b.isTrue), either(a.isFalse, b.isFalse)}; }
    OverlapsTruth disjunction(const OverlapsTruth& a, const OverlapsTruth& b) const { return {either(a.isTrue, b.isTrue), both(a.isFalse, b.isFalse)}; }
    static OverlapsTruth negation(const OverlapsTruth& a) { return {a.isFalse, a.isTrue}; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void OverlapsFunction::generate(SQLValue& result, CodeGen& codegen, const SQLValue* arguments, uint32_t count, TypeWord resultType, const Value* /*constants*/, uint32_t /*constantCount*/, const IRPtr* /*state*/, uint32_t /*stateSlot*/, int32_t /*mode*/, const Collation* /*collation*/) const
// Interval ends become points after their starts. Without NULLs one run-time
// call; with them the periods are ordered (a NULL start trading places with
// its end) and (s1 > s2 and not (s1 >= e2 and e1 >= e2)) or (s2 > s1 and not
// (s2 >= e1 and e2 >= e1)) or (s1 = s2 and (e1 <> e2 or e1 = e2)) is
// evaluated in three-valued logic
{
    if (anyNullable(arguments, count)) {
        OverlapsWithNulls logic(codegen, type == SqlTypeId::Date);
        OverlapsWithNulls::End ends[4];
        for (uint32_t i = 0; i < 4; ++i) {
            SQLValue value = arguments[i];
            if ((i & 1) && isTypeId(value.type, SqlTypeId::Interval)) {
                struct Frame {
                    SqlTypeId type;
                    TypeWord startType;
                } frame{type, arguments[i - 1].type};
                const Frame* captured = &frame;
                // The end is NULL where the start or the interval is, even after a start that cannot be
                TypeWord endType = typeword::withNullable(arguments[i - 1].type, typeword::isNullable(arguments[i - 1].type) || typeword::isNullable(value.type));
                value = emitStrictBinary(arguments[i - 1], value, endType, [captured](const SQLValue& start, const SQLValue& interval) {
                    CodeGen& codegen = *start.codegen;
                    return SQLValue{&codegen, emitOverlapsIntervalEnd(codegen, captured->type, start, interval.value), SQLValue::noValue, captured->startType, 0};
                });
            }
            ends[i] = {value.value, logic.nullOf(value)};
        }
        logic.order(ends[0], ends[1]);
        logic.order(ends[2], ends[3]);
        auto& [s1, e1, s2, e2] = ends;
        OverlapsTruth first = logic.conjunction(logic.compare(s2, s1, 0), OverlapsWithNulls::negation(logic.conjunction(logic.compare(e2, s1, 1), logic.compare(e2, e1, 1))));
        OverlapsTruth second = logic.conjunction(logic.compare(s1, s2, 0), OverlapsWithNulls::negation(logic.conjunction(logic.compare(e1, s2, 1), logic.compare(e1, e2, 1))));
        OverlapsTruth third = logic.conjunction(logic.compare(s1, s2, 2), logic.disjunction(OverlapsWithNulls::negation(logic.compare(e1, e2, 2)), logic.compare(e1, e2, 2)));
        OverlapsTruth answer = logic.disjunction(logic.disjunction(first, second), third);
        IRBool unknown = !IRBool(&codegen, answer.isTrue.select(IRBool(codegen, true).id, answer.isFalse.id));
        result = SQLValue{&codegen, answer.isTrue.id, unknown.id, resultType, 0};
        return;
    }
    struct Call {
        SqlTypeId type;
        TypeWord resultType;
    } call{type, resultType};
    const Call* captured = &call;
    result = emitStrictNary(arguments, count, resultType, [captured](const SQLValue* values, uint32_t /*n*/) {
        CodeGen& codegen = *values[0].codegen;
        uint32_t ids[4];
        for (uint32_t i = 0; i < 4; ++i) ids[i] = values[i].value;
        for (uint32_t end = 1; end < 4; end += 2)
            if (isTypeId(values[end].type, SqlTypeId::Interval)) ids[end] = emitOverlapsIntervalEnd(codegen, captured->type, values[end - 1], ids[end]);
        const RuntimeFunctionDescriptor& overlaps = captured->type == SqlTypeId::Date ? DateRuntime::Descriptors::overlaps : TimestampRuntime::Descriptors::overlaps;
        return SQLValue{&codegen, codegen.callRuntime(overlaps, ids, 4), SQLValue::noValue, captured->resultType, 0};
    });
}
//---------------------------------------------------------------------------
constinit const CurrentTimeFunction localDateFunction(DateRuntime::Descriptors::getLocalDate, SqlTypeId::Date), localTimeFunction(TimeRuntime::Descriptors::getLocalTime, SqlTypeId::Time), localTimestampFunction(TimestampRuntime::Descriptors::getLocalTimestamp, SqlTypeId::Timestamp), clockTimestampFunction(TimestampRuntime::Descriptors::getCurrentTimestampRaw, SqlTypeId::TimestampTZ), currentTimestampFunction(TimestampRuntime::Descriptors::getCurrentTimestamp, SqlTypeId::TimestampTZ);
constinit const MakeTimeFunction makeDateFunction(DateRuntime::Descriptors::makeDate, SqlTypeId::Date, 3, false), makeTimeFunction(TimeRuntime::Descriptors::makeTime, SqlTypeId::Time, 3, true), makeTimestampFunction(TimestampRuntime::Descriptors::makeTimestamp, SqlTypeId::Timestamp, 6, true), makeTimestampTZFunction(TimestampRuntime::Descriptors::makeTimestamp, SqlTypeId::TimestampTZ, 6, true);
constinit const OverlapsFunction dateOverlapsFunction(SqlTypeId::Date), timeOverlapsFunction(SqlTypeId::Time), timestampOverlapsFunction(SqlTypeId::Timestamp);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const NaryFunctionEntry dateNaryFunctions[3] = {{operation::LocalDate, &localDateFunction}, {operation::MakeDate, &makeDateFunction}, {operation::Overlaps, &dateOverlapsFunction}};
const NaryFunctionEntry timeNaryFunctions[3] = {{operation::LocalTime, &localTimeFunction}, {operation::MakeTime, &makeTimeFunction}, {operation::Overlaps, &timeOverlapsFunction}};
const NaryFunctionEntry timestampNaryFunctions[3] = {{operation::LocalTimestamp, &localTimestampFunction}, {operation::MakeTimestamp, &makeTimestampFunction}, {operation::Overlaps, &timestampOverlapsFunction}};
const NaryFunctionEntry timestampTZNaryFunctions[3] = {{operation::ClockTimestamp, &clockTimestampFunction}, {operation::CurrentTimestamp, &currentTimestampFunction}, {operation::MakeTimestampTZ, &makeTimestampTZFunction}};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
