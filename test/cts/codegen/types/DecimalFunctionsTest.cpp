/*
 * Runs decimal operations through runBinary and runUnary and compares each outcome, a value or an
 * SQLSTATE, with one of three sources: tables worked by hand, a recomputation in 128-bit integers,
 * or the runtime's own rounding functions. A decimal travels as a scaled integer, 64 bits wide for
 * a numeric and 128 for a bignumeric, so 2.50 at scale 2 is 250. The grid comparison takes its
 * result types from the function it looks up, and the hand-written table of result types checks
 * those.
 */
#include "cts/codegen/types/DecimalFunctions.hpp"
#include "cts/codegen/types/DecimalConstants.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/BigNumericRuntime.hpp"
#include "rts/runtime/types/NumericRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "test/cts/codegen/types/NumberTestSupport.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace decimalfunctionstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::numbertest;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr int64_t int64Min = numeric_limits<int64_t>::min();
constexpr int64_t int64Max = numeric_limits<int64_t>::max();
//---------------------------------------------------------------------------
/// numeric(p, s)
constexpr TypeWord numeric(uint32_t p, uint16_t s, bool nullable = false) { return typeword::make(SqlTypeId::Numeric, p, s, nullable); }
/// bignumeric(p, s)
constexpr TypeWord bigNumeric(uint32_t p, uint16_t s, bool nullable = false) { return typeword::make(SqlTypeId::BigNumeric, p, s, nullable); }
//---------------------------------------------------------------------------
/// A decimal value of a type from its scaled integer
Value decimal(TypeWord type, int128 scaled) {
    // The type picks the storage width, whatever the size of the value. The cast in the other
    // branch drops the upper half, so a numeric's scaled integer must fit 64 bits, as exactOutcome
    // ensures before it calls this.
    if (isTypeId(type, SqlTypeId::BigNumeric)) return Value::makeInt128(type, scaled);
    return Value::makeInt64(type, static_cast<int64_t>(scaled));
}
//---------------------------------------------------------------------------
/// The scaled integer of a decimal value
int128 scaledOf(const Value& value) {
    return isTypeId(value.type, SqlTypeId::BigNumeric) ? value.getInt128() : value.getInt64();
}
//---------------------------------------------------------------------------
/// 10^n in 128 bits
int128 power(uint32_t n) {
    // n = 0 gives 1, and 10^38 is the largest power a signed 128-bit integer holds. n is unsigned,
    // so a scale difference passed in must not be negative, or it wraps to a huge count.
    int128 result = 1;
    while (n--) result *= 10;
    return result;
}
//---------------------------------------------------------------------------
/// The exact result of a decimal operation as an outcome of the result type:
/// the value, or the SQLSTATE of a zero divisor or of a result beyond 64 bits for a numeric
Outcome exactOutcome(uint32_t op, const Value& l, const Value& r, TypeWord resultType) {
    uint32_t s1 = scaleOfType(l.type), s2 = scaleOfType(r.type), scale = scaleOfType(resultType);
    int128 a = scaledOf(l), b = scaledOf(r), result = 0;
    switch (op) {
        // 1.5 at scale 1 plus 2.50 at scale 2 becomes 15 * 10 + 250 * 1 = 400, or 4.00. The result
        // scale must be no smaller than s1 and s2.
        case operation::Add: result = a * power(scale - s1) + b * power(scale - s2); break;
        case operation::Sub: result = a * power(scale - s1) - b * power(scale - s2); break;
        case operation::Mul:
            // Leaving 128 bits already counts as overflow: -10^25 times itself, from the grid,
            // would be 10^50 against a limit near 1.7 * 10^38.
            if (__builtin_mul_overflow(a, b, &result)) return {nullopt, "22003"};
            // The raw product has s1 + s2 digits after the point. The division cuts those beyond
            // the result scale, toward zero and without rounding: for two bignumeric(38, 10) and a
            // result scale of 6, 14 digits go.
            result /= power(s1 + s2 - scale);
            break;
        case operation::Rem: {
            // A remainder needs both operands at one scale: 1.5 % 0.40 becomes 150 % 40 = 30, or
            // 0.30, while the raw 15 % 40 would leave 15.
            uint32_t common = max(s1, s2);
            int128 divisor = b * power(common - s2);
            if (!divisor) return {nullopt, "22012"};
            // The C++ remainder takes the sign of the dividend, so -0.75 % 2.0 stays -0.75. In 128
            // bits, int64Min % -1 is 0 without the overflow of a 64-bit %.
            result = (a * power(common - s1)) % divisor / power(common - scale);
            break;
        }
        case operation::Div: {
            if (!b) return {nullopt, "22012"};
            // Dividing the scaled integers gives a quotient of scale s1 - s2, so the dividend
            // needs scale + s2 - s1 more digits. The casts keep a negative difference from
            // wrapping.
            int32_t raise = int32_t(scale + s2) - int32_t(s1);
            int128 dividend = a, divisor = b;
            if (raise >= 0 && __builtin_mul_overflow(a, power(uint32_t(raise)), &dividend)) return {nullopt, "22003"};
            // Scaling up the divisor, and not cutting the dividend, keeps every digit for the
            // rounding below.
            if (raise < 0) divisor = b * power(uint32_t(-raise));
            // Rounded half away from zero
            int128 rest = dividend % divisor, restMagnitude = rest < 0 ? -rest : rest, divisorMagnitude = divisor < 0 ? -divisor : divisor;
            result = dividend / divisor;
            // Comparing the rest with what is missing to the divisor tests for half or more
            // without doubling the rest, which might overflow. The direction comes from the signs
            // of rest and divisor, since a quotient of 0 has lost its sign. For -1 / 128 at scale
            // 6, -1000000 / 128 gives -7812 with rest -64; 64 >= 128 - 64 holds, so the result is
            // -7813.
            if (restMagnitude >= divisorMagnitude - restMagnitude) result += (rest < 0) != (divisor < 0) ? -1 : 1;
            break;
        }
    }
    // Must come before decimal(), whose cast would hide the overflow. The test is on the 64-bit
    // range, not on the declared precision.
    if (!isTypeId(resultType, SqlTypeId::BigNumeric) && (result > int64Max || result < int64Min)) return {nullopt, "22003"};
    return {decimal(resultType, result), {}};
}
//---------------------------------------------------------------------------
/// A name of a decimal value for traces
string describe(const Value& value) {
    return sqlTypeSpelling(value.type) + " " + value.toText();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(DecimalFunctionsTest, ResultTypes)
// Digits before and after the point by operation; 20 digits and more make a bignumeric
{
    struct Case {
        uint32_t operation;
        TypeWord left, right, expected;
    };
    // Rows below the cap can be worked by hand. numeric(5, 2) + numeric(5, 3) keeps the larger of
    // 3 and 2 digits before the point, one more for a carry, and the larger scale: 4 + 3 digits
    // make numeric(7, 3). numeric(10, 2) / numeric(10, 2) has 8 + 2 digits before the point and 2
    // + 10 + 1 after it, which makes bignumeric(23, 13).
    Case cases[] = {
        {operation::Add, numeric(5, 2), numeric(5, 3), numeric(7, 3)},
        {operation::Sub, numeric(18, 0), numeric(18, 0), numeric(19, 0)},
        {operation::Add, numeric(19, 0), numeric(19, 0), bigNumeric(20, 0)},
        {operation::Sum, numeric(18, 2), numeric(18, 2), numeric(18, 2)},
        {operation::Add, bigNumeric(38, 10), bigNumeric(38, 0), bigNumeric(38, 0)},
        {operation::Mul, numeric(18, 2), numeric(3, 1), bigNumeric(21, 3)},
        {operation::Mul, bigNumeric(38, 10), bigNumeric(38, 10), bigNumeric(38, 6)},
        {operation::Mul, bigNumeric(20, 18), bigNumeric(20, 18), bigNumeric(40, 34)},
        {operation::Div, numeric(3, 2), numeric(1, 0), numeric(7, 6)},
        {operation::Div, numeric(10, 0), numeric(1, 0), numeric(16, 6)},
        {operation::Div, numeric(19, 0), numeric(1, 0), bigNumeric(25, 6)},
        {operation::Div, bigNumeric(38, 10), bigNumeric(38, 0), bigNumeric(38, 10)},
        // The quotient holds its digits within the cap, and later operations keep its scale
        {operation::Div, bigNumeric(38, 6), bigNumeric(10, 0), bigNumeric(38, 6)},
        {operation::Add, bigNumeric(38, 6), bigNumeric(10, 0), bigNumeric(38, 6)},
        {operation::Sub, bigNumeric(10, 0), bigNumeric(38, 6), bigNumeric(38, 6)},
        {operation::Sum, bigNumeric(38, 6), bigNumeric(38, 6), bigNumeric(38, 6)},
        {operation::Add, bigNumeric(30, 6), bigNumeric(10, 0), bigNumeric(31, 6)},
        {operation::Div, numeric(10, 2), numeric(10, 2), bigNumeric(23, 13)},
        {operation::Div, bigNumeric(38, 0), bigNumeric(2, 1), bigNumeric(38, 6)},
        {operation::IDiv, numeric(2, 1), numeric(1, 0), numeric(1, 0)},
        {operation::IDiv, bigNumeric(38, 10), bigNumeric(38, 0), bigNumeric(28, 0)},
        {operation::Rem, numeric(5, 1), numeric(5, 2), numeric(5, 2)},
        {operation::Rem, numeric(19, 0), numeric(19, 1), numeric(19, 1)},
        {operation::Rem, bigNumeric(38, 0), bigNumeric(38, 30), bigNumeric(38, 30)},
        // A rounding may carry into one more digit, where the width leaves room
        {operation::Round2, numeric(7, 3), integerType, numeric(8, 3)},
        {operation::Round2, numeric(19, 3), integerType, numeric(19, 3)},
        {operation::Round2, bigNumeric(30, 3), integerType, bigNumeric(31, 3)},
        {operation::Trunc2, numeric(7, 3), integerType, numeric(7, 3)},
        // A quotient of 19 digits may exceed 64 bits; its integral part fits them
        {operation::Div, numeric(4, 2), numeric(12, 2), bigNumeric(19, 15)},
        {operation::IDiv, numeric(4, 2), numeric(12, 2), numeric(4, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(string(operationName(c.operation).name) + " of " + sqlTypeSpelling(c.left) + ", " + sqlTypeSpelling(c.right));
        const BinaryFunction* function = findBinaryFunction(c.operation, c.left, c.right);
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(function->resultType(c.left, c.right), c.expected);
        // One nullable operand makes the result nullable, and precision and scale must not move
        // with the flag.
        EXPECT_EQ(function->resultType(typeword::withNullable(c.left, true), c.right), typeword::withNullable(c.expected, true));
    }
}
//---------------------------------------------------------------------------
TEST(DecimalFunctionsTest, ArithmeticOverAGridAgreesWithExactArithmetic)
// add, sub, mul, div and rem of numerics and bignumerics against 128-bit arithmetic, overflow and zero divisors included
{
    // The numbers are scaled integers, so 99999 in numeric(5, 2) is 999.99, the largest value of
    // that type. The ends of the 64-bit range provoke overflow, and the zeros serve as zero
    // divisors.
    vector<Value> grid;
    for (int64_t v : {int64_t(0), int64_t(1), int64_t(-1), int64_t(99999), int64_t(-12345), int64_t(250)}) grid.push_back(Value::makeInt64(numeric(5, 2), v));
    for (int64_t v : {int64_t(0), int64_t(4), int64_t(-999), int64_t(15)}) grid.push_back(Value::makeInt64(numeric(3, 1), v));
    for (int64_t v : {int64Max, int64Min, int64_t(-1), int64_t(7), int64_t(0)}) grid.push_back(Value::makeInt64(numeric(19, 0), v));
    for (int64_t v : {int64_t(999999999999999999), int64_t(-5), int64_t(3)}) grid.push_back(Value::makeInt64(numeric(18, 4), v));
    // Pairs are formed within one grid, so no numeric meets a bignumeric here. int64Max * 1000,
    // -10^25 and 10^19 do not fit 64 bits, so arithmetic on the lower half alone would show.
    vector<Value> bigGrid;
    for (int128 v : {int128(0), int128(1), int128(-1), int128(int64Max) * 1000, -power(25), int128(45)}) bigGrid.push_back(Value::makeInt128(bigNumeric(30, 2), v));
    for (int128 v : {int128(7), int128(-3), power(19)}) bigGrid.push_back(Value::makeInt128(bigNumeric(20, 0), v));
    for (int128 v : {int128(40), int128(-15)}) bigGrid.push_back(Value::makeInt128(bigNumeric(22, 3), v));
    for (uint32_t op : {operation::Add, operation::Sub, operation::Mul, operation::Div, operation::Rem}) {
        for (const vector<Value>* values : {&grid, &bigGrid})
            for (const Value& l : *values)
                for (const Value& r : *values) {
                    SCOPED_TRACE(string(operationName(op).name) + " of " + describe(l) + ", " + describe(r));
                    const BinaryFunction* function = findBinaryFunction(op, l.type, r.type);
                    ASSERT_NE(function, nullptr);
                    // With the type taken from the looked-up function, this loop checks the values
                    // for a given type, and ResultTypes checks the type. The run below must be
                    // Strict, because exactOutcome reports a zero divisor as 22012 and a Lenient
                    // run does not.
                    Outcome expected = exactOutcome(op, l, r, function->resultType(l.type, r.type));
                    expectOutcome(runBinary(op, emitmode::Strict, l, r), expected.value, expected.state);
                }
    }
}
//---------------------------------------------------------------------------
TEST(DecimalFunctionsTest, EdgeCases)
// Remainders raise the operand of the smaller scale; -1 divisors and zero divisors by mode
{
    using emitmode::Lenient;
    using emitmode::Strict;
    // An SQLSTATE goes with an expected nullopt, and so do the Lenient rows for a zero divisor. A
    // NULL result is instead a value from makeNull that carries its type.
    struct Case {
        const char* name;
        uint32_t operation;
        uint32_t mode;
        Value left, right;
        const char* state;
        optional<Value> expected;
    };
    // int64Max raised by one digit leaves 64 bits, yet its remainder by 15 is 10, or 1.0.
    // 9999999999 * 999999999 is nearly 10^19: 19 digits, but above int64Max of about 9.22 * 10^18,
    // hence 22003. 5.999999 / 2 = 2.9999995 would round to 3.000000 at scale 6, so idiv must cut
    // the exact quotient to give 2. The last row divides NULL by 0 in Strict mode and expects
    // NULL, not 22012.
    Case cases[] = {
        {"a remainder raises the dividend", operation::Rem, Strict, decimal(numeric(2, 1), 15), decimal(numeric(3, 2), 40), "", decimal(numeric(3, 2), 30)},
        {"a remainder raises the divisor", operation::Rem, Strict, decimal(numeric(3, 2), -75), decimal(numeric(2, 1), 20), "", decimal(numeric(3, 2), -75)},
        {"a bignumeric remainder raises the dividend", operation::Rem, Strict, decimal(bigNumeric(20, 1), 15), decimal(bigNumeric(21, 2), 40), "", decimal(bigNumeric(21, 2), 30)},
        {"the most negative value % -1", operation::Rem, Strict, decimal(numeric(19, 0), int64Min), decimal(numeric(19, 0), -1), "", decimal(numeric(19, 0), 0)},
        {"a remainder raised beyond 64 bits", operation::Rem, Strict, decimal(numeric(19, 0), int64Max), decimal(numeric(2, 1), 15), "", decimal(numeric(2, 1), 10)},
        {"the most negative value / -1 is wide", operation::Div, Strict, decimal(numeric(19, 0), int64Min), decimal(numeric(1, 0), -1), "", decimal(bigNumeric(25, 6), -int128(int64Min) * 1000000)},
        {"division by zero", operation::Div, Strict, decimal(numeric(5, 0), 5), decimal(numeric(1, 0), 0), "22012", nullopt},
        {"division by zero without trap", operation::Div, Lenient, decimal(numeric(5, 0), 5), decimal(numeric(1, 0), 0), "", nullopt},
        {"remainder by zero without trap", operation::Rem, Lenient, decimal(numeric(5, 0), 5), decimal(numeric(1, 0), 0), "", nullopt},
        {"bignumeric division by zero", operation::Div, Strict, decimal(bigNumeric(20, 0), 5), decimal(bigNumeric(20, 0), 0), "22012", nullopt},
        {"bignumeric remainder by zero", operation::Rem, Strict, decimal(bigNumeric(20, 0), 5), decimal(bigNumeric(20, 0), 0), "22012", nullopt},
        {"the largest bignumeric + 1", operation::Add, Strict, decimal(bigNumeric(38, 0), numeric_limits<int128>::max()), decimal(bigNumeric(38, 0), 1), "22003", nullopt},
        {"a numeric product beyond 64 bits", operation::Mul, Strict, decimal(numeric(10, 0), 9999999999), decimal(numeric(9, 0), 999999999), "22003", nullopt},
        {"a quotient rounds half away from zero", operation::Div, Strict, decimal(numeric(3, 0), -1), decimal(numeric(3, 0), 128), "", decimal(numeric(9, 6), -7813)},
        {"a bignumeric quotient rounds half away from zero", operation::Div, Strict, decimal(bigNumeric(38, 6), 2000000), decimal(bigNumeric(1, 0), 3), "", decimal(bigNumeric(38, 6), 666667)},
        {"idiv truncates a quotient that rounds to the next integer", operation::IDiv, Strict, decimal(bigNumeric(38, 6), 5999999), decimal(bigNumeric(1, 0), 2), "", decimal(bigNumeric(32, 0), 2)},
        {"idiv truncates", operation::IDiv, Strict, decimal(numeric(2, 1), -75), decimal(numeric(1, 0), 2), "", decimal(numeric(1, 0), -3)},
        {"bignumeric idiv truncates", operation::IDiv, Strict, decimal(bigNumeric(20, 1), 75), decimal(bigNumeric(20, 0), 2), "", decimal(bigNumeric(19, 0), 3)},
        {"a NULL operand is not divided", operation::Div, Strict, Value::makeNull(numeric(5, 0, true)), decimal(numeric(1, 0), 0), "", Value::makeNull(numeric(11, 6, true))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectOutcome(runBinary(c.operation, c.mode, c.left, c.right), c.expected, c.state);
    }
}
//---------------------------------------------------------------------------
TEST(DecimalFunctionsTest, UnaryFunctions)
// abs and neg trap on the most negative value in Strict mode; sign at the operand's scale, or an integer for bignumeric
{
    using emitmode::Lenient;
    using emitmode::Strict;
    struct Case {
        uint32_t operation;
        uint32_t mode;
        Value argument;
        const char* state;
        optional<Value> expected;
    };
    // -2^63 has no positive counterpart in 64 bits: Strict traps, while Lenient hands back the
    // same value. Sign gives 1 at the operand's scale, so -3.50 yields -100 at scale 2. Rounding
    // 9.99 gives 10.00, which needs a fourth digit, and the floor of -9.5 gives -10.0 likewise.
    // Trunc moves toward zero and scale 0 has nothing to round, so those rows keep their
    // precision.
    Case cases[] = {
        {operation::Neg, Strict, decimal(numeric(19, 0), int64Min), "22003", nullopt},
        {operation::Abs, Strict, decimal(numeric(19, 0), int64Min), "22003", nullopt},
        {operation::Neg, Lenient, decimal(numeric(19, 0), int64Min), "", decimal(numeric(19, 0), int64Min)},
        {operation::Abs, Strict, decimal(numeric(5, 2), -350), "", decimal(numeric(5, 2), 350)},
        {operation::Abs, Strict, decimal(bigNumeric(38, 2), numeric_limits<int128>::min()), "22003", nullopt},
        {operation::Neg, Strict, decimal(bigNumeric(38, 2), -power(30)), "", decimal(bigNumeric(38, 2), power(30))},
        {operation::Sign, Strict, decimal(numeric(5, 2), -350), "", decimal(numeric(5, 2), -100)},
        {operation::Sign, Strict, decimal(numeric(5, 2), 0), "", decimal(numeric(5, 2), 0)},
        {operation::Sign, Strict, decimal(numeric(19, 18), 7), "", decimal(numeric(19, 18), power(18))},
        {operation::Sign, Strict, decimal(bigNumeric(38, 2), -power(30)), "", Value::makeInt32(integerType, -1)},
        {operation::Sign, Strict, Value::makeNull(bigNumeric(38, 2, true)), "", Value::makeNull(nullableInteger)},
        {operation::Round, Strict, Value::makeNull(numeric(5, 2, true)), "", Value::makeNull(numeric(6, 2, true))},
        {operation::Round, Strict, decimal(numeric(3, 2), 999), "", decimal(numeric(4, 2), 1000)},
        {operation::Floor, Strict, decimal(numeric(2, 1), -95), "", decimal(numeric(3, 1), -100)},
        {operation::Ceil, Strict, decimal(numeric(3, 0), 999), "", decimal(numeric(3, 0), 999)},
        {operation::Trunc, Strict, decimal(numeric(3, 2), 999), "", decimal(numeric(3, 2), 900)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(string(operationName(c.operation).name) + " of " + describe(c.argument));
        expectOutcome(runUnary(c.operation, c.mode, c.argument), c.expected, c.state);
    }
    // abs folds x and -x into one value, so 10 distinct inputs are expected to leave 5.
    EXPECT_EQ(findFunction(operation::Abs, numeric(5, 2))->distinctCount(10), 5);
    // Sign has the results -1, 0 and 1; the count of 3 is not capped by the 2 inputs.
    EXPECT_EQ(findFunction(operation::Sign, bigNumeric(30, 2))->distinctCount(2), 3);
}
//---------------------------------------------------------------------------
TEST(DecimalFunctionsTest, RoundingsAgreeWithTheRuntimes)
// ceil, floor, round, trunc, round2 and trunc2 give what the runtime functions give
{
    // Pairs an operation with the runtime functions of both widths. The member numeric hides the
    // type helper of that name inside this struct alone, and the loop below uses both.
    struct Rounding {
        uint32_t operation;
        function<int64_t(int64_t, uint32_t)> numeric;
        function<int128(int128, uint32_t)> big;
        /// The precision of the numeric(5,2) result
        uint32_t precision;
    };
    // Ceil, floor and round can carry 999.99 or -999.99 to a magnitude of 1000.00, hence six
    // digits; trunc stops at 999.00 and needs five.
    Rounding roundings[] = {
        {operation::Ceil, &NumericRuntime::ceil, &BigNumericRuntime::ceil, 6},
        {operation::Floor, &NumericRuntime::floor, &BigNumericRuntime::floor, 6},
        {operation::Round, &NumericRuntime::round, &BigNumericRuntime::round, 6},
        {operation::Trunc, &NumericRuntime::trunc, &BigNumericRuntime::trunc, 5},
    };
    // At scale 2, 250 and -250 are ties, and 249 and -251 lie just beside one. The digit loop
    // further down reads the same integers at scale 3, where 250 is 0.250.
    const int64_t values[] = {0, 250, -250, 249, -251, 99999, -99999};
    for (const Rounding& rounding : roundings)
        for (int64_t v : values) {
            SCOPED_TRACE(string(operationName(rounding.operation).name) + " of " + to_string(v));
            expectOutcome(runUnary(rounding.operation, emitmode::Strict, decimal(numeric(5, 2), v)), decimal(numeric(rounding.precision, 2), rounding.numeric(v, 2)), "");
            // Going from scale 2 to 22 takes 20 more digits, so 250 * 10^20 is still 2.50, but the
            // nonzero values now exceed 64 bits. At 38 digits the type has no room for a carry
            // digit, so operand and result types agree.
            int128 wide = int128(v) * power(20);
            expectOutcome(runUnary(rounding.operation, emitmode::Strict, decimal(bigNumeric(38, 22), wide)), decimal(bigNumeric(38, 22), rounding.big(wide, 22)), "");
        }
    for (int64_t v : values)
        for (int32_t digits : {-2, 0, 1, 5}) {
            SCOPED_TRACE(to_string(v) + " to " + to_string(digits) + " digits");
            Value places = Value::makeInt32(integerType, digits);
            // The scale stays 3 whatever the digits: 0.249 to 1 digit is 0.200, stored as 200.
            // Round2 widens the precision by one for a carry, and Trunc2 does not.
            expectOutcome(runBinary(operation::Round2, emitmode::Strict, decimal(numeric(7, 3), v), places), decimal(numeric(8, 3), NumericRuntime::round2(v, digits, 3)), "");
            expectOutcome(runBinary(operation::Trunc2, emitmode::Strict, decimal(numeric(7, 3), v), places), decimal(numeric(7, 3), NumericRuntime::trunc2(v, digits, 3)), "");
            expectOutcome(runBinary(operation::Round2, emitmode::Strict, decimal(bigNumeric(30, 3), v), places), decimal(bigNumeric(31, 3), BigNumericRuntime::round2(v, digits, 3)), "");
            expectOutcome(runBinary(operation::Trunc2, emitmode::Strict, decimal(bigNumeric(30, 3), v), places), decimal(bigNumeric(30, 3), BigNumericRuntime::trunc2(v, digits, 3)), "");
        }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
