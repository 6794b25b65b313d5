/*
 * Checks the date and time functions that take a list of arguments: the current times, the make
 * functions and OVERLAPS. The helper runNary looks up a function by operation and argument types,
 * then has emitNary generate its code, and returns a value or an SQLSTATE. The helper parametersOf
 * stops after the lookup and shows which parameter types were chosen. Results depend on the
 * session zone held by the fixture, so a test sets the zone before its first call.
 */
#include "cts/codegen/types/DateTimeFunctions.hpp"
#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/types/DateRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TimeRuntime.hpp"
#include "rts/runtime/types/TimestampRuntime.hpp"
#include "test/cts/codegen/types/DateTimeTestSupport.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace datetimefunctionstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::datetimetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using DateTimeFunctionsTest = DateTimeCodeTest;
constexpr uint64_t hourMicros = 3600000000;
// Used only to check that the lookup promotes a narrower integer.
constexpr TypeWord smallIntType = typeword::make(SqlTypeId::SmallInt);
//---------------------------------------------------------------------------
/// The function chosen for an operation and its parameter types
struct NaryCall {
    /// The function
    const NaryFunction* function;
    /// The parameter types
    vector<TypeWord> parameters;
};
//---------------------------------------------------------------------------
/// Emits the function on the arguments
void emitNary(void* state, SQLValue* arguments, SQLValue& output) {
    // The evaluation passes its state as an untyped pointer; it must be the NaryCall that runNary
    // filled in.
    auto* call = static_cast<const NaryCall*>(state);
    uint32_t count = static_cast<uint32_t>(call->parameters.size());
    TypeWord type = call->function->resultType(call->parameters.data(), count);
    // The code generator normally comes from the first argument. The current-time functions have
    // no arguments, so it is then taken from the output, which must already carry one.
    call->function->generate(output, *(count ? arguments[0].codegen : output.codegen), arguments, count, type, nullptr, 0, nullptr, 0, 2, nullptr);
}
//---------------------------------------------------------------------------
/// Runs an n-ary operation on arguments of its parameter types
Outcome runNary(uint32_t operation, vector<Value> arguments) {
    vector<TypeWord> types;
    for (const Value& argument : arguments) types.push_back(argument.type);
    NaryCall call;
    // The lookup also fills in the parameter types, which emitNary later needs for the result
    // type, so it has to run before the evaluation.
    call.function = findNaryFunction(operation, types.data(), static_cast<uint32_t>(types.size()), call.parameters);
    // The text "none" is not an SQLSTATE, so a failed lookup cannot be mistaken for an error
    // raised by the generated code.
    if (!call.function) return {nullopt, "none"};
    // The arguments go to the generated code unchanged, without any cast, so they must already
    // have the chosen parameter types. Nullability is part of the type word and has to match too.
    for (size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(arguments[i].type, call.parameters[i]) << "argument " << i << " needs a cast";
    TypeWord type = call.function->resultType(call.parameters.data(), static_cast<uint32_t>(types.size()));
    try {
        // The call lives on this stack frame and is passed by pointer, which holds because the
        // evaluation finishes before the function returns.
        return {evaluateValueOperation(type, static_cast<uint32_t>(arguments.size()), arguments.data(), &emitNary, &call, 0), {}};
    } catch (const RuntimeException& e) {
        // An error raised while running becomes part of the outcome, so that tests can compare its
        // SQLSTATE.
        return {nullopt, e.sqlState()};
    }
}
//---------------------------------------------------------------------------
/// The parameters chosen for argument types
vector<TypeWord> parametersOf(uint32_t operation, vector<TypeWord> types) {
    vector<TypeWord> parameters;
    // An empty list stands for "no function found", whatever the lookup may have left in the
    // vector. This is unambiguous only for operations that take parameters.
    if (!findNaryFunction(operation, types.data(), static_cast<uint32_t>(types.size()), parameters)) return {};
    return parameters;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(DateTimeFunctionsTest, CurrentTimesAreFixedForTheTransaction)
// Never NULL, equal to the runtime's in the same transaction, never folded
{
    // A zone other than UTC makes the local results differ from the UTC word of the current
    // timestamp.
    setZone("Asia/Tokyo");
    // Both sides can be compared for equality because the time is fixed for the transaction. The
    // helper wordOf also checks the exact type, which here is not nullable.
    EXPECT_EQ(wordOf(runNary(operation::LocalDate, {}), dateType), DateRuntime::getLocalDate());
    EXPECT_EQ(wordOf(runNary(operation::LocalTime, {}), timeType), TimeRuntime::getLocalTime());
    EXPECT_EQ(wordOf(runNary(operation::LocalTimestamp, {}), timestampType), TimestampRuntime::getLocalTimestamp());
    EXPECT_EQ(wordOf(runNary(operation::CurrentTimestamp, {}), timestampTZType), TimestampRuntime::getCurrentTimestamp());
    // The clock keeps running within the transaction, so it can only be expected to be no earlier
    // than the fixed current timestamp.
    EXPECT_GE(wordOf(runNary(operation::ClockTimestamp, {}), timestampTZType), TimestampRuntime::getCurrentTimestamp());
    for (uint32_t operation : {operation::LocalDate, operation::LocalTime, operation::LocalTimestamp, operation::CurrentTimestamp, operation::ClockTimestamp}) {
        vector<TypeWord> parameters;
        const NaryFunction* function = findNaryFunction(operation, nullptr, 0, parameters);
        ASSERT_NE(function, nullptr);
        // Starts as false so that the true expected below must have been set by foldConstants
        // itself. A false return alone would not show that folding was refused.
        bool refuse = false;
        EXPECT_FALSE(function->foldConstants(nullptr, 0, function->resultType(nullptr, 0), nullptr, refuse));
        EXPECT_TRUE(refuse) << operationName(operation).name;
    }
}
//---------------------------------------------------------------------------
TEST_F(DateTimeFunctionsTest, MakeFunctionsBuildFromFields)
// Strict over the fields; out-of-range fields raise 22008
{
    // Berlin is one hour ahead of UTC in January. Only the timestamptz variant below is affected
    // by this.
    setZone("Europe/Berlin");
    auto integer = [](int32_t v) { return Value::makeInt32(integerType, v); };
    auto seconds = [](double v) { return Value::makeDouble(doubleType, v); };
    // February 29 is accepted since 2020 is a leap year.
    EXPECT_EQ(wordOf(runNary(operation::MakeDate, {integer(2020), integer(2), integer(29)}), dateType), day(2020, 2, 29));
    EXPECT_EQ(runNary(operation::MakeDate, {integer(2020), integer(13), integer(1)}).state, "22008");
    // Hour 24 with no minutes or seconds is a valid time, the end of the day, and is kept as
    // 86400000000 instead of wrapping to 0. Hour 25 below is out of range.
    EXPECT_EQ(wordOf(runNary(operation::MakeTime, {integer(24), integer(0), seconds(0)}), timeType), 24 * hourMicros);
    // The fraction of the seconds is kept: 15.5 seconds become 15500000 microseconds, for a total
    // of 37815500000.
    EXPECT_EQ(wordOf(runNary(operation::MakeTime, {integer(10), integer(30), seconds(15.5)}), timeType), 10 * hourMicros + 30 * 60000000ULL + 15500000);
    EXPECT_EQ(runNary(operation::MakeTime, {integer(25), integer(0), seconds(0)}).state, "22008");
    EXPECT_EQ(wordOf(runNary(operation::MakeTimestamp, {integer(2020), integer(1), integer(1), integer(12), integer(0), seconds(0)}), timestampType), stamp(2020, 1, 1, 12));
    EXPECT_EQ(runNary(operation::MakeTimestamp, {integer(2020), integer(13), integer(1), integer(12), integer(0), seconds(0)}).state, "22008");
    // The fields are read as local time, so 12:00 in Berlin is stored as 11:00 UTC. The same
    // fields without a zone stay at 12:00 above.
    EXPECT_EQ(wordOf(runNary(operation::MakeTimestampTZ, {integer(2020), integer(1), integer(1), integer(12), integer(0), seconds(0)}), timestampTZType), stamp(2020, 1, 1, 11));
    // One NULL among valid fields is enough to make the whole date NULL.
    Outcome null = runNary(operation::MakeDate, {integer(2020), Value::makeNull(typeword::withNullable(integerType, true)), integer(1)});
    ASSERT_TRUE(null.value) << null.state;
    EXPECT_TRUE(null.value->isNull);
    // Narrower integers promote, and an integer second becomes a double
    EXPECT_EQ(parametersOf(operation::MakeTime, {smallIntType, integerType, integerType}), (vector<TypeWord>{integerType, integerType, doubleType}));
    // The lookup finds nothing when an argument is missing, and below it also refuses text in
    // place of an integer.
    EXPECT_TRUE(parametersOf(operation::MakeDate, {integerType, integerType}).empty());
    EXPECT_TRUE(parametersOf(operation::MakeDate, {integerType, integerType, textType}).empty());
}
//---------------------------------------------------------------------------
TEST_F(DateTimeFunctionsTest, OverlapsOfEveryKind)
// Interval ends become points after their starts; a period of NULL ends gives NULL
{
    setZone("America/New_York");
    struct Case {
        const char* name;
        // Two periods in the order start, end, start, end, where an end may be given as an
        // interval from its start.
        vector<Value> arguments;
        bool overlap;
    };
    // January 1 plus 3 days ends on January 4, before the other period starts on January 5; plus
    // one month it reaches February 1 and overlaps. For timestamptz, 17:00 UTC on March 7 is noon
    // in New York. One local day later is noon on March 8, but the clocks have gone forward, so
    // that is 16:00 UTC and not 17:00. A start at 16:30 UTC is therefore outside and one at 15:30
    // inside; adding 24 fixed hours would wrongly include 16:30.
    Case cases[] = {
        {"dates", {word(dateType, day(2020, 1, 1)), word(dateType, day(2020, 1, 10)), word(dateType, day(2020, 1, 5)), word(dateType, day(2020, 2, 1))}, true},
        {"date with an interval end", {word(dateType, day(2020, 1, 1)), interval(0, 3, 0), word(dateType, day(2020, 1, 5)), word(dateType, day(2020, 2, 1))}, false},
        {"date with a longer interval end", {word(dateType, day(2020, 1, 1)), interval(1, 0, 0), word(dateType, day(2020, 1, 5)), word(dateType, day(2020, 2, 1))}, true},
        {"times", {word(timeType, 10 * hourMicros), interval(0, 0, 2 * hourMicros), word(timeType, 11 * hourMicros), word(timeType, 13 * hourMicros)}, true},
        {"times apart", {word(timeType, 10 * hourMicros), interval(0, 0, hourMicros / 2), word(timeType, 11 * hourMicros), word(timeType, 13 * hourMicros)}, false},
        {"timestamps", {word(timestampType, stamp(2020, 1, 1)), word(timestampType, stamp(2020, 1, 2)), word(timestampType, stamp(2020, 1, 1, 23)), interval(0, 1, 0)}, true},
        {"timestamptz adding in local time", {word(timestampTZType, stamp(2020, 3, 7, 17)), interval(0, 1, 0), word(timestampTZType, stamp(2020, 3, 8, 16, 30)), word(timestampTZType, stamp(2020, 3, 9))}, false},
        {"timestamptz across the change", {word(timestampTZType, stamp(2020, 3, 7, 17)), interval(0, 1, 0), word(timestampTZType, stamp(2020, 3, 8, 15, 30)), word(timestampTZType, stamp(2020, 3, 9))}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = runNary(operation::Overlaps, c.arguments);
        ASSERT_TRUE(outcome.value) << outcome.state;
        EXPECT_EQ(outcome.value->getBool(), c.overlap);
        // Works on a copy, since the cases are constant. Both ends of the second period become
        // NULL, leaving nothing to compare with the first.
        vector<Value> withNull = c.arguments;
        // The NULL keeps the type of the value it replaces, so the lookup still sees the same
        // kinds of arguments, now nullable.
        withNull[2] = Value::makeNull(typeword::withNullable(withNull[2].type, true));
        withNull[3] = Value::makeNull(typeword::withNullable(withNull[3].type, true));
        Outcome null = runNary(operation::Overlaps, withNull);
        ASSERT_TRUE(null.value) << null.state;
        EXPECT_TRUE(null.value->isNull);
    }
    // The first argument decides between timestamp and timestamptz
    EXPECT_EQ(parametersOf(operation::Overlaps, {timestampTZType, intervalType, timestampType, dateType}), (vector<TypeWord>{timestampTZType, intervalType, timestampTZType, timestampTZType}));
    // The reverse case: a leading timestamp turns a later timestamptz into a timestamp, so the
    // order of the arguments matters.
    EXPECT_EQ(parametersOf(operation::Overlaps, {timestampType, timestampType, timestampTZType, intervalType}), (vector<TypeWord>{timestampType, timestampType, timestampType, intervalType}));
    // Periods made only of dates and intervals keep their types and are not widened to timestamps.
    EXPECT_EQ(parametersOf(operation::Overlaps, {dateType, dateType, dateType, intervalType}), (vector<TypeWord>{dateType, dateType, dateType, intervalType}));
    // An interval can only serve as an end, as it needs a start to be added to.
    EXPECT_TRUE(parametersOf(operation::Overlaps, {intervalType, dateType, dateType, dateType}).empty());
    // A time of day has no date, so it cannot be compared with a period of dates.
    EXPECT_TRUE(parametersOf(operation::Overlaps, {timeType, timeType, dateType, dateType}).empty());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
