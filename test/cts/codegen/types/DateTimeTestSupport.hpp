#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/BinaryFunction.hpp"
#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/UnaryFunction.hpp"
#include "infra/util/TimeZone.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/session/Session.hpp"
#include "rts/runtime/types/DateRuntime.hpp"
#include "rts/runtime/types/DateTimeTokens.hpp"
#include "rts/runtime/types/IntervalRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypeLookups.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
// Runs the generated code of the date and time types on the bytecode VM.
//---------------------------------------------------------------------------
namespace talvo::datetimetest {
//---------------------------------------------------------------------------
inline constexpr TypeWord dateType = typeword::make(SqlTypeId::Date);
inline constexpr TypeWord timeType = typeword::make(SqlTypeId::Time);
inline constexpr TypeWord timestampType = typeword::make(SqlTypeId::Timestamp);
inline constexpr TypeWord timestampTZType = typeword::make(SqlTypeId::TimestampTZ);
inline constexpr TypeWord intervalType = typeword::make(SqlTypeId::Interval);
inline constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
inline constexpr TypeWord doubleType = typeword::make(SqlTypeId::Double);
inline constexpr TypeWord textType = typeword::make(SqlTypeId::Text);
inline constexpr uint64_t dayMicros = 86400000000;
//---------------------------------------------------------------------------
/// Generated code runs in a transaction of a session whose zone a test sets
struct DateTimeCodeTest : ::testing::Test {
    /// The session
    Session session;
    /// The transaction
    Transaction transaction{nullptr, &session};
    /// Makes the transaction current
    TransactionContextScope scope{&transaction};

    /// Constructor: the zone UTC
    DateTimeCodeTest() { session.settings.timeZone = findTimeZone("UTC"); }
    /// Sets the session's zone
    void setZone(const char* name) { session.settings.timeZone = findTimeZone(name); }
};
//---------------------------------------------------------------------------
/// The day number of a calendar date
inline uint32_t day(int64_t year, int64_t month, int64_t dayOfMonth) { return static_cast<uint32_t>(dateToJulianDay(year, month, dayOfMonth)); }
/// The timestamp of a calendar date and a time of day
inline uint64_t stamp(int64_t year, int64_t month, int64_t dayOfMonth, uint64_t hour = 0, uint64_t minute = 0, uint64_t microseconds = 0) { return day(year, month, dayOfMonth) * dayMicros + (hour * 60 + minute) * 60000000 + microseconds; }
/// A value of a type held in 64 bits or less
inline Value word(TypeWord type, uint64_t bits) { return Value::makePayload(type, bits); }
/// An interval value
inline Value interval(int32_t months, int32_t days, int64_t microseconds, bool nullable = false) { return Value::makePayload(typeword::withNullable(intervalType, nullable), static_cast<uint64_t>(microseconds), static_cast<uint32_t>(days) | (static_cast<uint64_t>(static_cast<uint32_t>(months)) << 32)); }
/// The interval of a value
inline IntervalValue intervalOf(const Value& value) {
    IntervalValue result;
    std::memcpy(&result, value.payload, sizeof(result));
    return result;
}
/// The interval runtime form of three fields
inline IntervalValue intervalValue(int32_t months, int32_t days, int64_t microseconds) { return IntervalValue{microseconds, days, months}; }
//---------------------------------------------------------------------------
/// A generated value, or the SQLSTATE it raised
struct Outcome {
    /// The value when nothing was raised
    std::optional<Value> value;
    /// The SQLSTATE raised
    std::string state;
};
//---------------------------------------------------------------------------
/// What an emitted operation runs
struct EmitState {
    /// The unary function, or null
    const UnaryFunction* unary = nullptr;
    /// The binary function, or null
    const BinaryFunction* binary = nullptr;
    /// The cast, or null
    const CastOperation* cast = nullptr;
    /// The comparison: 0 compare, 1 equal, 2 less, 3 less or equal
    int comparison = 0;
    /// The result type
    TypeWord resultType = 0;
    /// The emit mode
    uint32_t mode = 2;
};
//---------------------------------------------------------------------------
/// Emits what the state names on the arguments
inline void emitDateTimeOperation(void* state, SQLValue* arguments, SQLValue& output) {
    auto* s = static_cast<const EmitState*>(state);
    if (s->unary) {
        output = s->unary->emit(arguments[0], s->mode);
    } else if (s->binary) {
        output = s->binary->emit(arguments[0], arguments[1], s->mode);
    } else if (s->cast) {
        output = s->cast->cast(arguments[0], s->resultType, s->mode);
    } else {
        switch (s->comparison) {
            case 0: output = SQLValue{arguments[0].codegen, emitCompare(arguments[0], arguments[1], nullptr, true).id, SQLValue::noValue, integerType, 0}; break;
            case 1: output = emitEqual(arguments[0], arguments[1], nullptr); break;
            case 2: output = emitLess(arguments[0], arguments[1], nullptr); break;
            default: output = emitLessOrEqual(arguments[0], arguments[1], nullptr); break;
        }
    }
}
//---------------------------------------------------------------------------
/// Runs an emitted operation on the VM
inline Outcome runState(const EmitState& state, Value* arguments, uint32_t count) {
    try {
        return {evaluateValueOperation(state.resultType, count, arguments, &emitDateTimeOperation, const_cast<EmitState*>(&state), 0), {}};
    } catch (const RuntimeException& e) {
        return {std::nullopt, e.sqlState()};
    }
}
//---------------------------------------------------------------------------
/// Runs the unary operation of the argument's type
inline Outcome runUnary(uint32_t operation, Value argument, uint32_t mode = 2) {
    EmitState state;
    state.unary = findFunction(operation, argument.type);
    if (!state.unary) return {std::nullopt, "none"};
    state.resultType = state.unary->resultType(argument.type);
    state.mode = mode;
    return runState(state, &argument, 1);
}
//---------------------------------------------------------------------------
/// Runs the binary operation found for the exact operand types
inline Outcome runBinary(uint32_t operation, Value left, Value right) {
    EmitState state;
    state.binary = findBinaryFunction(operation, left.type, right.type);
    if (!state.binary) return {std::nullopt, "none"};
    state.resultType = state.binary->resultType(left.type, right.type);
    Value arguments[2] = {std::move(left), std::move(right)};
    return runState(state, arguments, 2);
}
//---------------------------------------------------------------------------
/// Runs the cast of the value into a type
inline Outcome runCast(Value argument, TypeWord to) {
    EmitState state;
    state.cast = findCast(argument.type, to);
    if (!state.cast) return {std::nullopt, "none"};
    state.resultType = to;
    return runState(state, &argument, 1);
}
//---------------------------------------------------------------------------
/// Runs a generated comparison: 0 three-way (NULL first), 1 =, 2 <, 3 <=
inline Outcome runComparison(int comparison, Value left, Value right) {
    EmitState state;
    state.comparison = comparison;
    state.resultType = comparison ? typeword::make(SqlTypeId::Bool, 0, 0, typeword::isNullable(left.type) || typeword::isNullable(right.type)) : integerType;
    Value arguments[2] = {std::move(left), std::move(right)};
    return runState(state, arguments, 2);
}
//---------------------------------------------------------------------------
/// The 64-bit word of an outcome, checking its type
inline uint64_t wordOf(const Outcome& outcome, TypeWord type) {
    EXPECT_TRUE(outcome.value) << outcome.state;
    if (!outcome.value) return 0;
    EXPECT_EQ(outcome.value->type, type);
    return outcome.value->payloadWord();
}
//---------------------------------------------------------------------------
/// A calendar field and its run-time function on the day number
struct DayField {
    /// The operation
    uint32_t operation;
    /// The run-time function
    int32_t (*runtime)(uint32_t);
};
/// The calendar fields that dates and timestamps share
inline const DayField dayFields[] = {
    {operation::ExtractCentury, &DateRuntime::extractCentury},
    {operation::ExtractDay, &DateRuntime::extractDay},
    {operation::ExtractDecade, &DateRuntime::extractDecade},
    {operation::ExtractDow, &DateRuntime::extractDow},
    {operation::ExtractDoy, &DateRuntime::extractDoy},
    {operation::ExtractIsoDow, &DateRuntime::extractIsoDow},
    {operation::ExtractIsoYear, &DateRuntime::extractIsoYear},
    {operation::ExtractMillennium, &DateRuntime::extractMillennium},
    {operation::ExtractMonth, &DateRuntime::extractMonth},
    {operation::ExtractQuarter, &DateRuntime::extractQuarter},
    {operation::ExtractWeek, &DateRuntime::extractWeek},
    {operation::ExtractYear, &DateRuntime::extractYear},
};
//---------------------------------------------------------------------------
/// Checks the generated casts of a value into text and back
inline void expectTextRoundTrip(const Value& value, const std::string& text) {
    Outcome written = runCast(value, textType);
    ASSERT_TRUE(written.value) << written.state;
    EXPECT_EQ(written.value->text, text);
    Outcome read = runCast(Value::makeText(textType, text), value.type);
    ASSERT_TRUE(read.value) << read.state;
    EXPECT_EQ(std::memcmp(read.value->payload, value.payload, sizeof(value.payload)), 0) << text;
}
//---------------------------------------------------------------------------
/// Checks all four generated comparisons of two values that are not NULL
/// against an expected order, and the constant comparison against it
inline void expectOrder(const Value& left, const Value& right, int32_t order) {
    Outcome three = runComparison(0, left, right), equal = runComparison(1, left, right), less = runComparison(2, left, right), lessOrEqual = runComparison(3, left, right);
    ASSERT_TRUE(three.value && equal.value && less.value && lessOrEqual.value) << three.state << equal.state << less.state << lessOrEqual.state;
    EXPECT_EQ(three.value->getInt32(), order);
    EXPECT_EQ(equal.value->getBool(), order == 0);
    EXPECT_EQ(less.value->getBool(), order < 0);
    EXPECT_EQ(lessOrEqual.value->getBool(), order <= 0);
    EXPECT_EQ(Value::compare(left, right, nullptr, true), order);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
