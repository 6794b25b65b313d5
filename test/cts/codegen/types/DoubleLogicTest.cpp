/*
 * Holds the double functions of generated code against C++ arithmetic, the mathematics library and
 * DoubleRuntime, over operands that include both zeros, very large and very small numbers, the
 * infinities and NaN. A lambda computes each expected value; expectedOf runs it and turns a
 * RuntimeException into an SQLSTATE, and expectDouble compares the two outcomes. NULL operands
 * take a separate path through expectOutcome, because expectDouble rejects a NULL result. Division
 * by zero is checked against fixed numbers instead of lambdas.
 */
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "test/cts/codegen/types/NumberTestSupport.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace doublelogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::numbertest;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord nullableDouble = typeword::make(SqlTypeId::Double, 0, 0, true);
constexpr double inf = numeric_limits<double>::infinity();
// As a name of the inner namespace, this is found before the nan function that using namespace std
// brings in.
constexpr double nan = numeric_limits<double>::quiet_NaN();
/// The grid of double operands
const double doubleGrid[] = {0.0, -0.0, 0.5, -2.25, 3.0, 1e300, -1e-300, inf, -inf, nan};
//---------------------------------------------------------------------------
/// The expected outcome of a computation that may raise
Outcome expectedOf(const function<double()>& compute) {
    // The computation has to run inside the try, so callers pass a function and not a number.
    // Exceptions other than RuntimeException pass through to the test.
    try {
        return {Value::makeDouble(doubleType, compute()), {}};
    } catch (const RuntimeException& e) {
        return {nullopt, e.sqlState()};
    }
}
//---------------------------------------------------------------------------
/// Expects generated code to give the expected double bit for bit (any NaN for NaN)
void expectDouble(const Outcome& outcome, const Outcome& expected) {
    ASSERT_EQ(outcome.state, expected.state);
    // Where the computation raised there is no number to compare, and the equal SQLSTATE suffices.
    if (!expected.value) return;
    ASSERT_TRUE(outcome.value);
    ASSERT_FALSE(outcome.value->isNull);
    double got = outcome.value->getDouble(), want = expected.value->getDouble();
    // NaN is unequal to itself, so EXPECT_EQ would fail on a correct NaN. Its sign and payload are
    // not compared.
    if (isnan(want)) {
        EXPECT_TRUE(isnan(got)) << got;
    } else {
        EXPECT_EQ(got, want);
        // 0.0 == -0.0 holds, so EXPECT_EQ alone would accept a zero of the wrong sign.
        EXPECT_EQ(signbit(got), signbit(want)) << got;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DoubleLogicTest, UnaryFunctionsOverTheGrid)
// Inline functions, the mathematics library and the runtime's functions agree with the C++ ones
{
    struct Case {
        uint32_t operation;
        function<double(double)> compute;
    };
    // The exact forms matter at the edges. For abs, 0.0 - x turns both zeros into 0.0, where -x
    // would turn 0.0 into -0.0; neg needs that flip and so uses -x. In sign, NaN fails both
    // comparisons and gives 0.0, as do both zeros. The last four rows call the runtime, where
    // expectedOf catches what it raises.
    Case cases[] = {
        {operation::Abs, [](double x) { return x <= 0.0 ? 0.0 - x : x; }},
        {operation::Neg, [](double x) { return -x; }},
        {operation::Sign, [](double x) { return x < 0.0 ? -1.0 : (x > 0.0 ? 1.0 : 0.0); }},
        {operation::Acos, [](double x) { return acos(x); }},
        {operation::Asin, [](double x) { return asin(x); }},
        {operation::Atan, [](double x) { return atan(x); }},
        {operation::Ceil, [](double x) { return ceil(x); }},
        {operation::Cos, [](double x) { return cos(x); }},
        {operation::Cot, [](double x) { return 1.0 / tan(x); }},
        {operation::Exp, [](double x) { return exp(x); }},
        {operation::Floor, [](double x) { return floor(x); }},
        {operation::Round, [](double x) { return round(x); }},
        {operation::Sin, [](double x) { return sin(x); }},
        {operation::Tan, [](double x) { return tan(x); }},
        {operation::Trunc, [](double x) { return trunc(x); }},
        {operation::Cbrt, [](double x) { return DoubleRuntime::cbrt(x); }},
        {operation::Log, [](double x) { return DoubleRuntime::log(x); }},
        {operation::Log10, [](double x) { return DoubleRuntime::log10(x); }},
        {operation::Sqrt, [](double x) { return DoubleRuntime::sqrt(x); }},
    };
    for (const Case& c : cases) {
        for (double x : doubleGrid) {
            // to_string prints six decimals, so -1e-300 reads like -0.0 in a failure trace.
            SCOPED_TRACE(string(operationName(c.operation).name) + "(" + to_string(x) + ")");
            expectDouble(runUnary(c.operation, emitmode::Strict, Value::makeDouble(doubleType, x)), expectedOf([&] { return c.compute(x); }));
        }
        // NULL stays NULL; the runtime's functions are not called for it
        SCOPED_TRACE(string(operationName(c.operation).name) + "(NULL)");
        expectOutcome(runUnary(c.operation, emitmode::Strict, Value::makeNull(nullableDouble)), Value::makeNull(nullableDouble), "");
    }
    // abs(-0.0) is 0.0, as fabs gives
    Outcome absOfMinusZero = runUnary(operation::Abs, emitmode::Strict, Value::makeDouble(doubleType, -0.0));
    // This expectation is fixed, so it holds even if the lambda for abs above changes.
    ASSERT_TRUE(absOfMinusZero.value);
    EXPECT_FALSE(signbit(absOfMinusZero.value->getDouble()));
}
//---------------------------------------------------------------------------
TEST(DoubleLogicTest, BinaryFunctionsOverTheGrid)
// IEEE arithmetic but for a zero divisor; the truncated remainder and quotient; calls of the library and the runtime
{
    struct Case {
        uint32_t operation;
        function<double(double, double)> compute;
    };
    // IDiv takes off the remainder before it divides: -2.25 by 0.5 gives (-2.25 + 0.25) / 0.5 =
    // -4. Truncating x / y would differ for an infinite x, where fmod gives NaN but inf / 3.0 is
    // inf. Rem keeps the sign of the dividend, as fmod does.
    Case cases[] = {
        {operation::Add, [](double x, double y) { return x + y; }},
        {operation::Sum, [](double x, double y) { return x + y; }},
        {operation::Sub, [](double x, double y) { return x - y; }},
        {operation::Mul, [](double x, double y) { return x * y; }},
        {operation::Div, [](double x, double y) { return x / y; }},
        {operation::Rem, [](double x, double y) { return fmod(x, y); }},
        {operation::IDiv, [](double x, double y) { return (x - fmod(x, y)) / y; }},
        {operation::Pow, [](double x, double y) { return pow(x, y); }},
        {operation::Atan2, [](double x, double y) { return atan2(x, y); }},
        {operation::LogBase, [](double x, double y) { return DoubleRuntime::logBase(x, y); }},
    };
    for (const Case& c : cases) {
        for (double x : doubleGrid)
            for (double y : doubleGrid) {
                SCOPED_TRACE(string(operationName(c.operation).name) + "(" + to_string(x) + ", " + to_string(y) + ")");
                expectDouble(runBinary(c.operation, emitmode::Strict, Value::makeDouble(doubleType, x), Value::makeDouble(doubleType, y)), expectedOf([&] { return c.compute(x, y); }));
            }
        SCOPED_TRACE(string(operationName(c.operation).name) + " with NULL");
        expectOutcome(runBinary(c.operation, emitmode::Strict, Value::makeDouble(doubleType, 2.0), Value::makeNull(nullableDouble)), Value::makeNull(nullableDouble), "");
        // NULL wins over a zero divisor: Div, Rem and IDiv with 0.0 on the right are expected to
        // give NULL too.
        expectOutcome(runBinary(c.operation, emitmode::Lenient, Value::makeNull(nullableDouble), Value::makeDouble(doubleType, 0.0)), Value::makeNull(nullableDouble), "");
    }
}
//---------------------------------------------------------------------------
TEST(DoubleLogicTest, DivisionByZero)
// A zero divisor of either sign gives the IEEE result in every mode; NULL stays NULL
{
    // A missing x or y stands for NULL, and result is then a filler that is not read.
    struct Case {
        uint32_t operation;
        uint32_t mode;
        optional<double> x, y;
        double result;
    };
    // The sign of the zero counts, so 1.0 / -0.0 is -inf. A remainder by zero is NaN, and so is an
    // integer quotient computed from it. 1 / 1e-320 would be 1e320, above the largest double of
    // about 1.8e308, and so overflows to inf although the divisor is not zero.
    Case cases[] = {
        {operation::Div, emitmode::Strict, 1.0, 0.0, inf},
        {operation::Div, emitmode::Strict, -1.0, 0.0, -inf},
        {operation::Div, emitmode::Strict, 1.0, -0.0, -inf},
        {operation::Div, emitmode::Strict, 0.0, 0.0, nan},
        {operation::Div, emitmode::Strict, inf, 0.0, inf},
        {operation::Div, emitmode::Strict, nan, 0.0, nan},
        {operation::Rem, emitmode::Strict, 5.0, 0.0, nan},
        {operation::IDiv, emitmode::Strict, 5.0, -0.0, nan},
        {operation::Div, emitmode::Lenient, 1.0, 0.0, inf},
        {operation::Div, emitmode::Unchecked, -1.0, 0.0, -inf},
        // A tiny divisor is no zero
        {operation::Div, emitmode::Strict, 1.0, 1e-320, inf},
        {operation::Div, emitmode::Strict, 7.0, -2.0, -3.5},
        // A NULL operand gives NULL
        {operation::Div, emitmode::Strict, nullopt, 0.0, 0.0},
        {operation::Rem, emitmode::Strict, 1.0, nullopt, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(string(operationName(c.operation).name) + " mode " + to_string(c.mode) + " of " + (c.x ? to_string(*c.x) : "NULL") + ", " + (c.y ? to_string(*c.y) : "NULL"));
        Value x = c.x ? Value::makeDouble(doubleType, *c.x) : Value::makeNull(nullableDouble);
        Value y = c.y ? Value::makeDouble(doubleType, *c.y) : Value::makeNull(nullableDouble);
        Outcome outcome = runBinary(c.operation, c.mode, x, y);
        // These rows must leave the loop body here, as expectDouble would fail on their NULL.
        if (!c.x || !c.y) {
            expectOutcome(outcome, Value::makeNull(nullableDouble), "");
            continue;
        }
        // The expected state is that of a run without an error, so a 22012 for a zero divisor
        // fails the row in Strict mode too.
        expectDouble(outcome, Outcome{Value::makeDouble(doubleType, c.result), ""});
    }
}
//---------------------------------------------------------------------------
TEST(DoubleLogicTest, RoundingToDigits)
// round2 and trunc2 take an integer number of digits and give what the runtime gives
{
    // Negative digits count places before the point, so -2 means hundreds. The infinities and NaN
    // of the grid go through each of these as well.
    const int32_t digits[] = {-2, 0, 1, 3};
    for (double x : doubleGrid)
        for (int32_t d : digits) {
            SCOPED_TRACE(to_string(x) + " to " + to_string(d));
            Value value = Value::makeDouble(doubleType, x), places = Value::makeInt32(integerType, d);
            expectDouble(runBinary(operation::Round2, emitmode::Strict, value, places), expectedOf([&] { return DoubleRuntime::round2(x, d); }));
            expectDouble(runBinary(operation::Trunc2, emitmode::Strict, value, places), expectedOf([&] { return DoubleRuntime::trunc2(x, d); }));
        }
    // The number of digits has to be an integer: with a double in its place the lookup finds no
    // function.
    EXPECT_EQ(findBinaryFunction(operation::Round2, doubleType, doubleType), nullptr);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
