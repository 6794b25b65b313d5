#include "cts/codegen/types/TypeLogic.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "test/cts/codegen/types/NumberTestSupport.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace numericlogictest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::numbertest;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// numeric(p, s)
constexpr TypeWord numeric(uint32_t p, uint16_t s, bool nullable = false) { return typeword::make(SqlTypeId::Numeric, p, s, nullable); }
/// bignumeric(p, s)
constexpr TypeWord bigNumeric(uint32_t p, uint16_t s) { return typeword::make(SqlTypeId::BigNumeric, p, s); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(NumericLogicTest, CastsIntoNumericKeepThePrecision)
// A value of more digits than the target's precision fails as an overflow; lowering the scale truncates
{
    using emitmode::Lenient;
    using emitmode::Strict;
    struct Case {
        const char* name;
        Value from;
        TypeWord target;
        uint32_t mode;
        const char* state;
        optional<Value> expected;
    };
    Case cases[] = {
        {"too many digits", Value::makeInt64(numeric(7, 2), 1234567), numeric(5, 2), Strict, "22003", nullopt},
        {"too many digits, negative", Value::makeInt64(numeric(7, 2), -1234567), numeric(5, 2), Strict, "22003", nullopt},
        {"too many digits without trap is NULL", Value::makeInt64(numeric(7, 2), 1234567), numeric(5, 2, true), Lenient, "", Value::makeNull(numeric(5, 2, true))},
        {"the largest value that fits", Value::makeInt64(numeric(7, 2), 99999), numeric(5, 2), Strict, "", Value::makeInt64(numeric(5, 2), 99999)},
        {"a raised scale beyond the precision", Value::makeInt64(numeric(5, 0), 1000), numeric(5, 2), Strict, "22003", nullopt},
        {"a raised scale within the precision", Value::makeInt64(numeric(5, 0), 999), numeric(5, 2), Strict, "", Value::makeInt64(numeric(5, 2), 99900)},
        {"a lowered scale truncates", Value::makeInt64(numeric(4, 2), 250), numeric(2, 0), Strict, "", Value::makeInt64(numeric(2, 0), 2)},
        {"a lowered scale truncates toward zero", Value::makeInt64(numeric(4, 2), -299), numeric(2, 0), Strict, "", Value::makeInt64(numeric(2, 0), -2)},
        {"a lowered scale beyond the precision", Value::makeInt64(numeric(6, 2), 123456), numeric(3, 1), Strict, "22003", nullopt},
        {"nineteen digits are never checked", Value::makeInt64(numeric(19, 0), numeric_limits<int64_t>::max()), numeric(19, 0), Strict, "", Value::makeInt64(numeric(19, 0), numeric_limits<int64_t>::max())},
        {"into integer rounds half away from zero", Value::makeInt64(numeric(4, 2), 250), integerType, Strict, "", Value::makeInt32(integerType, 3)},
        {"into integer rounds half away from zero, negative", Value::makeInt64(numeric(4, 2), -250), integerType, Strict, "", Value::makeInt32(integerType, -3)},
        {"into integer rounds down below the half", Value::makeInt64(numeric(4, 2), 249), integerType, Strict, "", Value::makeInt32(integerType, 2)},
        {"into integer beyond its range", Value::makeInt64(numeric(11, 1), 21474836475), integerType, Strict, "22003", nullopt},
        {"into integer beyond its range without trap", Value::makeInt64(numeric(11, 1), 21474836475), nullableInteger, Lenient, "", Value::makeNull(nullableInteger)},
        {"a bignumeric with a lowered scale truncates", Value::makeInt128(bigNumeric(30, 5), -250000), numeric(18, 0), Strict, "", Value::makeInt64(numeric(18, 0), -2)},
        {"a bignumeric with a lowered scale truncates without trap", Value::makeInt128(bigNumeric(30, 5), -250000), numeric(18, 0, true), Lenient, "", Value::makeInt64(numeric(18, 0, true), -2)},
        {"a bignumeric beyond 64 bits", Value::makeInt128(bigNumeric(30, 5), int128(1) << 100), numeric(18, 0), Strict, "22003", nullopt},
        {"a bignumeric beyond the precision", Value::makeInt128(bigNumeric(30, 1), 123456789012345), numeric(10, 2), Strict, "22003", nullopt},
        {"an integer beyond the precision", Value::makeInt32(integerType, 2147483647), numeric(10, 2), Strict, "22003", nullopt},
        {"a double beyond the precision", Value::makeDouble(doubleType, 1e8), numeric(10, 2), Strict, "22003", nullopt},
        {"a double beyond the precision without trap is NULL", Value::makeDouble(doubleType, -1e8), numeric(10, 2, true), Lenient, "", Value::makeNull(numeric(10, 2, true))},
        {"the largest double that fits", Value::makeDouble(doubleType, 99999999.99), numeric(10, 2), Strict, "", Value::makeInt64(numeric(10, 2), 9999999999)},
        {"an integer beyond the precision without trap is NULL", Value::makeInt64(bigIntType, -100000000), numeric(10, 2, true), Lenient, "", Value::makeNull(numeric(10, 2, true))},
        {"a bignumeric into integer rounds half away from zero", Value::makeInt128(bigNumeric(30, 5), -250000), integerType, Strict, "", Value::makeInt32(integerType, -3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectOutcome(runCast(c.from, c.target, c.mode), c.expected, c.state);
        // Constant folding agrees with the generated cast (its policy is 2 - the emit mode)
        try {
            Value folded = c.from.castTo(c.target, emitmode::Strict - c.mode);
            EXPECT_EQ(c.state, string());
            if (c.expected) EXPECT_TRUE(Value::equalsForGrouping(folded, *c.expected, nullptr)) << folded.toText();
        } catch (const RuntimeException& e) {
            EXPECT_EQ(e.sqlState(), c.state);
        }
    }
}
//---------------------------------------------------------------------------
TEST(NumericLogicTest, CoercedNumericLiteralsKeepThePrecision)
// A numeric literal beyond the target's precision is out of range on the side of its sign
{
    struct Case {
        int64_t scaled;
        TypeWord source, target;
        int32_t rounding, code;
        int64_t stored;
    };
    Case cases[] = {
        {1234567, numeric(7, 2), numeric(5, 2), 0, 5, 0},
        {1234567, numeric(7, 2), numeric(5, 2), 1, 4, 0},
        {-1234567, numeric(7, 2), numeric(5, 2), 2, 4, 0},
        {-1234567, numeric(7, 2), numeric(5, 2), 1, 5, 0},
        {12345, numeric(7, 2), numeric(5, 2), 0, 1, 12345},
        {-5, numeric(2, 1), numeric(3, 0), 1, 3, -1},
        {-5, numeric(2, 1), numeric(3, 0), 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_string(c.scaled) + " into " + sqlTypeSpelling(c.target) + " rounding " + to_string(c.rounding));
        Value value = Value::makeInt64(c.source, c.scaled);
        EXPECT_EQ(logicForType(c.target).coerceConstant(value, c.target, c.rounding), c.code);
        if (c.code >= 1 && c.code <= 3) {
            EXPECT_EQ(value.type, c.target);
            EXPECT_EQ(value.getInt64(), c.stored);
        } else {
            EXPECT_EQ(value.type, c.source);
        }
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
