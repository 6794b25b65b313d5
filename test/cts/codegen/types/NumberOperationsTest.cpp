#include "cts/codegen/types/NumberOperations.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "test/cts/codegen/types/NumberTestSupport.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace numberoperationstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::numbertest;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord nullableSmallInt = typeword::make(SqlTypeId::SmallInt, 0, 0, true);
constexpr TypeWord nullableBigInt = typeword::make(SqlTypeId::BigInt, 0, 0, true);
constexpr int64_t int64Min = numeric_limits<int64_t>::min();
constexpr int64_t int64Max = numeric_limits<int64_t>::max();
//---------------------------------------------------------------------------
/// An integer value of a type of any width
Value integerOf(TypeWord type, int64_t value) {
    switch (typeword::id(type)) {
        case static_cast<uint8_t>(SqlTypeId::SmallInt): return Value::makeInt16(type, static_cast<int16_t>(value));
        case static_cast<uint8_t>(SqlTypeId::Integer): return Value::makeInt32(type, static_cast<int32_t>(value));
        default: return Value::makeInt64(type, value);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(NumberOperationsTest, IntegerUnaryFunctions)
// abs and neg trap on the minimum only in Strict mode; sign, bitnot and the rounding identities never fail
{
    using emitmode::Lenient;
    using emitmode::Strict;
    struct Case {
        uint32_t operation;
        TypeWord type;
        uint32_t mode;
        int64_t argument;
        const char* state;
        int64_t expected;
    };
    Case cases[] = {
        {operation::Abs, smallIntType, Strict, -32768, "22003", 0},
        {operation::Abs, smallIntType, Lenient, -32768, "", -32768},
        {operation::Abs, smallIntType, Strict, -5, "", 5},
        {operation::Neg, smallIntType, Strict, -32768, "22003", 0},
        {operation::Neg, smallIntType, Lenient, -32768, "", -32768},
        {operation::Abs, integerType, Strict, numeric_limits<int32_t>::min(), "22003", 0},
        {operation::Abs, integerType, Strict, 7, "", 7},
        {operation::Neg, integerType, Strict, numeric_limits<int32_t>::max(), "", -numeric_limits<int32_t>::max()},
        {operation::Abs, bigIntType, Strict, int64Min, "22003", 0},
        {operation::Neg, bigIntType, Lenient, int64Min, "", int64Min},
        {operation::Neg, bigIntType, Strict, int64Max, "", -int64Max},
        {operation::Sign, smallIntType, Strict, -5, "", -1},
        {operation::Sign, integerType, Strict, 0, "", 0},
        {operation::Sign, bigIntType, Strict, int64Max, "", 1},
        {operation::Sign, bigIntType, Strict, int64Min, "", -1},
        {operation::BitNot, smallIntType, Strict, 0, "", -1},
        {operation::BitNot, integerType, Strict, 5, "", -6},
        {operation::BitNot, bigIntType, Strict, int64Min, "", int64Max},
        {operation::Ceil, integerType, Strict, -9, "", -9},
        {operation::Floor, bigIntType, Strict, int64Min, "", int64Min},
        {operation::Round, integerType, Strict, 12, "", 12},
        {operation::Trunc, bigIntType, Strict, -3, "", -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(string(operationName(c.operation).name) + " of " + sqlTypeSpelling(c.type) + " " + to_string(c.argument));
        optional<Value> expected;
        if (!*c.state) expected = integerOf(c.type, c.expected);
        expectOutcome(runUnary(c.operation, c.mode, integerOf(c.type, c.argument)), expected, c.state);
    }
    // NULL passes through every function; a Strict abs of NULL computes nothing
    for (uint32_t op : {operation::Abs, operation::Neg, operation::Sign, operation::BitNot}) {
        SCOPED_TRACE(operationName(op).name);
        expectOutcome(runUnary(op, Strict, Value::makeNull(nullableSmallInt)), Value::makeNull(nullableSmallInt), "");
        expectOutcome(runUnary(op, Lenient, Value::makeNull(nullableBigInt)), Value::makeNull(nullableBigInt), "");
    }
    // Smallint has no rounding identities or factorial; bigint no factorial
    EXPECT_EQ(findFunction(operation::Ceil, smallIntType), nullptr);
    EXPECT_EQ(findFunction(operation::Factorial, bigIntType), nullptr);
    EXPECT_EQ(findFunction(operation::Sign, smallIntType)->distinctCount(1000), 1000);
    EXPECT_EQ(findFunction(operation::Sign, smallIntType)->distinctCount(2), 3);
    EXPECT_EQ(findFunction(operation::Abs, integerType)->distinctCount(1), 1);
    EXPECT_EQ(findFunction(operation::Abs, integerType)->distinctCount(10), 5);
}
//---------------------------------------------------------------------------
TEST(NumberOperationsTest, IntegerFactorial)
// A bigint of the runtime's value; NULL is never handed to the runtime
{
    TypeWord nullableBigIntResult = typeword::make(SqlTypeId::BigInt, 0, 0, true);
    expectOutcome(runUnary(operation::Factorial, emitmode::Strict, Value::makeInt32(integerType, 5)), Value::makeInt64(bigIntType, 120), "");
    expectOutcome(runUnary(operation::Factorial, emitmode::Strict, Value::makeInt32(integerType, 20)), Value::makeInt64(bigIntType, 2432902008176640000), "");
    expectOutcome(runUnary(operation::Factorial, emitmode::Strict, Value::makeInt32(integerType, 21)), nullopt, "22003");
    expectOutcome(runUnary(operation::Factorial, emitmode::Lenient, Value::makeNull(nullableInteger)), Value::makeNull(nullableBigIntResult), "");
}
//---------------------------------------------------------------------------
TEST(NumberOperationsTest, IntegerBinaryFunctions)
// Bitwise operations and shifts in the operands' width; bigint's idiv and rounding to digits
{
    struct Case {
        uint32_t operation;
        TypeWord type;
        int64_t left, right;
        const char* state;
        int64_t expected;
    };
    Case cases[] = {
        {operation::BitAnd, integerType, 12, 10, "", 8},
        {operation::BitOr, integerType, 12, 10, "", 14},
        {operation::BitXor, bigIntType, 12, 10, "", 6},
        {operation::BitAnd, bigIntType, -1, int64Min, "", int64Min},
        {operation::ShiftLeft, integerType, 1, 31, "", numeric_limits<int32_t>::min()},
        {operation::ShiftRight, integerType, -16, 2, "", -4},
        {operation::ShiftLeft, bigIntType, 3, 62, "", int64_t(uint64_t(3) << 62)},
        {operation::ShiftRight, bigIntType, int64Min, 63, "", -1},
        {operation::Add, integerType, 2147483647, 1, "22003", 0},
        {operation::Add, bigIntType, 2147483647, 1, "", 2147483648},
        {operation::Div, integerType, numeric_limits<int32_t>::min(), -1, "22003", 0},
        {operation::Rem, integerType, numeric_limits<int32_t>::min(), -1, "", 0},
        {operation::Div, integerType, 7, 0, "22012", 0},
        {operation::IDiv, bigIntType, -7, 2, "", -3},
        {operation::IDiv, bigIntType, 7, 0, "22012", 0},
        {operation::Sub, smallIntType, -32768, 1, "22003", 0},
        {operation::Mul, smallIntType, 200, -163, "", -32600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(string(operationName(c.operation).name) + " of " + sqlTypeSpelling(c.type) + " " + to_string(c.left) + ", " + to_string(c.right));
        optional<Value> expected;
        if (!*c.state) expected = integerOf(c.type, c.expected);
        expectOutcome(runBinary(c.operation, emitmode::Strict, integerOf(c.type, c.left), integerOf(c.type, c.right)), expected, c.state);
    }
    EXPECT_EQ(findBinaryFunction(operation::BitAnd, smallIntType, smallIntType), nullptr);
    EXPECT_EQ(findBinaryFunction(operation::IDiv, integerType, integerType), nullptr);
    // Bitwise operations combine the null indicators
    expectOutcome(runBinary(operation::BitOr, emitmode::Strict, Value::makeNull(nullableInteger), Value::makeInt32(integerType, 1)), Value::makeNull(nullableInteger), "");
}
//---------------------------------------------------------------------------
TEST(NumberOperationsTest, BigIntRoundingToDigits)
// round2 and trunc2 give what the runtime gives, the digits an integer
{
    struct Case {
        int64_t value;
        int32_t digits;
    };
    Case cases[] = {{1234567, -2}, {-1250, -2}, {1249, -2}, {99, 1}, {int64Max, -1}, {-987654321, -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(to_string(c.value) + " to " + to_string(c.digits));
        Value value = Value::makeInt64(bigIntType, c.value), digits = Value::makeInt32(integerType, c.digits);
        for (bool round : {true, false}) {
            optional<Value> expected;
            string state;
            try {
                expected = Value::makeInt64(bigIntType, round ? BigIntRuntime::round2(c.value, c.digits) : BigIntRuntime::trunc2(c.value, c.digits));
            } catch (const RuntimeException& e) {
                state = e.sqlState();
            }
            expectOutcome(runBinary(round ? operation::Round2 : operation::Trunc2, emitmode::Strict, value, digits), expected, state);
        }
    }
}
//---------------------------------------------------------------------------
TEST(NumberOperationsTest, DoubleIntoIntegerCasts)
// Truncation toward zero; a value whose truncation leaves the range (NaN included) numeric overflow, or NULL without trap
{
    using emitmode::Lenient;
    using emitmode::Strict;
    constexpr double nan = numeric_limits<double>::quiet_NaN();
    struct Case {
        double from;
        TypeWord target;
        uint32_t mode;
        const char* state;
        int64_t expected;
    };
    Case cases[] = {
        {32767.0, smallIntType, Strict, "", 32767},
        {-1.7, smallIntType, Strict, "", -1},
        {1.7, smallIntType, Strict, "", 1},
        {-32768.0, smallIntType, Strict, "", -32768},
        {32767.5, smallIntType, Strict, "", 32767},
        {-32768.5, smallIntType, Strict, "", -32768},
        {32768.0, smallIntType, Strict, "22003", 0},
        {-32769.0, smallIntType, Strict, "22003", 0},
        {nan, smallIntType, Strict, "22003", 0},
        {2147483647.0, integerType, Strict, "", 2147483647},
        {2147483647.5, integerType, Strict, "", 2147483647},
        {2147483648.0, integerType, Strict, "22003", 0},
        {-2147483648.0, integerType, Strict, "", numeric_limits<int32_t>::min()},
        {-2147483648.9, integerType, Strict, "", numeric_limits<int32_t>::min()},
        {-2147483649.0, integerType, Strict, "22003", 0},
        {nan, integerType, Strict, "22003", 0},
        {9223372036854775807.0, bigIntType, Strict, "22003", 0},
        {9223372036854774784.0, bigIntType, Strict, "", 9223372036854774784},
        {-9223372036854775808.0, bigIntType, Strict, "", int64Min},
        {-numeric_limits<double>::infinity(), bigIntType, Strict, "22003", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_string(c.from) + " into " + sqlTypeSpelling(c.target));
        optional<Value> expected;
        if (!*c.state) expected = integerOf(c.target, c.expected);
        expectOutcome(runCast(Value::makeDouble(doubleType, c.from), c.target, c.mode), expected, c.state);
        // Without trap a value out of range becomes NULL
        TypeWord nullable = typeword::withNullable(c.target, true);
        optional<Value> lenient = *c.state ? Value::makeNull(nullable) : integerOf(nullable, c.expected);
        expectOutcome(runCast(Value::makeDouble(doubleType, c.from), nullable, Lenient), lenient, "");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
