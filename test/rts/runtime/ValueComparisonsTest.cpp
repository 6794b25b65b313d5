/*
 * Checks comparison of runtime values at two levels: Value::compare, which yields an order, and
 * the SQL tests built around it, which yield three-valued codes. A comparison gives -1, 0 or 1, or
 * -2 where the types have no common order. The tables state just the order, and the expected
 * result of each test is derived from it. equalsForGrouping stands apart, as it answers with a
 * plain boolean even for NULL.
 */
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "test/rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace valuecomparisonstest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord unknownType = typeword::make(SqlTypeId::Unknown);
//---------------------------------------------------------------------------
/// Comparisons run inside a transaction
using ValueComparisonsTest = typetest::TypeRuntimeTest;
//---------------------------------------------------------------------------
/// The three-valued codes
constexpr uint8_t False = 0, Unknown = 1, True = 2;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ValueComparisonsTest, NullsOrderByNullsFirstAndMakeTestsUnknown) {
    // The NULL carries a nullable type and the five a non-nullable one, so the comparisons also
    // mix the nullability of their operands.
    Value null = Value::makeNull(nullableInteger), five = Value::makeInt32(integerType, 5);
    // The last argument says whether NULL comes first. It sets the absolute position of NULL, so
    // swapping the operands flips the sign: with true, NULL against 5 is -1 and 5 against NULL is
    // 1.
    EXPECT_EQ(Value::compare(null, five, nullptr, true), -1);
    EXPECT_EQ(Value::compare(null, five, nullptr, false), 1);
    EXPECT_EQ(Value::compare(five, null, nullptr, true), 1);
    EXPECT_EQ(Value::compare(five, null, nullptr, false), -1);
    // Two NULLs tie in an ordering, although an equality test on them would not be True.
    EXPECT_EQ(Value::compare(null, null, nullptr, false), 0);
    EXPECT_EQ(Value::equals(null, five, nullptr), Unknown);
    EXPECT_EQ(Value::notEquals(five, null, nullptr), Unknown);
    EXPECT_EQ(Value::less(null, five, nullptr), Unknown);
    // Unknown even though compare returns 0 for two NULLs: the tests have to look for NULL before
    // they use an order.
    EXPECT_EQ(Value::lessOrEqual(null, null, nullptr), Unknown);
    // Grouping needs a definite answer, so two NULLs fall into one group and a NULL never joins a
    // value.
    EXPECT_TRUE(Value::equalsForGrouping(null, null, nullptr));
    EXPECT_FALSE(Value::equalsForGrouping(null, five, nullptr));
}
//---------------------------------------------------------------------------
TEST_F(ValueComparisonsTest, OrdersAcrossTypes) {
    struct Case {
        const char* name;
        Value a, b;
        // compare(a, b)
        int32_t order;
    };
    // Numerics are given as scaled integers: 10 in numeric51 is 1.0 and 1500 in bigNumeric383 is
    // 1.500, so operands must be brought to one scale before they are compared. In the overflow
    // row the bigint 2^62 times 10^10 does not fit 64 bits, yet 5 at scale 10 must still come out
    // below it. NaN is ordered above numbers and equal to itself, unlike in IEEE comparison, which
    // gives sorting and grouping a total order. Trailing blanks do not count between text and
    // char.
    vector<Case> cases = {
        {"integers", Value::makeInt32(integerType, 1), Value::makeInt32(integerType, 2), -1},
        {"integer 1 and numeric 1.0", Value::makeInt32(integerType, 1), Value::makeInt64(numeric51, 10), 0},
        {"numeric 1.5 and smallint 1", Value::makeInt64(numeric51, 15), Value::makeInt16(smallIntType, 1), 1},
        {"double 2.5 and bigint 2", Value::makeDouble(doubleType, 2.5), Value::makeInt64(bigIntType, 2), 1},
        {"bigint 3 and double 3", Value::makeInt64(bigIntType, 3), Value::makeDouble(doubleType, 3.0), 0},
        {"NaN lies above an integer", Value::makeDouble(doubleType, nan("")), Value::makeInt32(integerType, 1), 1},
        {"an integer lies below NaN", Value::makeInt32(integerType, 1), Value::makeDouble(doubleType, nan("")), -1},
        {"NaN equals NaN", Value::makeDouble(doubleType, nan("")), Value::makeDouble(doubleType, nan("")), 0},
        {"numeric(18,10) and a bigint whose raise overflows", Value::makeInt64(numeric1810, 5), Value::makeInt64(bigIntType, int64_t(1) << 62), -1},
        {"bignumeric -0.001 and integer 0", Value::makeInt128(bigNumeric383, -1), Value::makeInt32(integerType, 0), -1},
        {"bignumeric and double", Value::makeInt128(bigNumeric383, 1500), Value::makeDouble(doubleType, 1.5), 0},
        {"false before true", Value::makeBool(boolType, false), Value::makeBool(boolType, true), -1},
        {"texts in byte order", Value::makeText(textType, "ab"), Value::makeText(textType, "abc"), -1},
        {"text with trailing blanks equals char", Value::makeText(textType, "abc  "), Value::makeText(charType, "abc"), 0},
        {"unknown equals unknown", Value::makeBool(unknownType, false), Value::makeBool(unknownType, false), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No operand here is NULL, so the NULL placement passed as false has no bearing on the
        // result.
        EXPECT_EQ(Value::compare(c.a, c.b, nullptr, false), c.order);
        // The tests must agree with the order. For 1 against 2 the order is -1, so equals is False
        // while notEquals, less and lessOrEqual are True; for order 0 equals and lessOrEqual are
        // True and the other two False.
        EXPECT_EQ(Value::equals(c.a, c.b, nullptr), c.order == 0 ? True : False);
        EXPECT_EQ(Value::notEquals(c.a, c.b, nullptr), c.order != 0 ? True : False);
        EXPECT_EQ(Value::less(c.a, c.b, nullptr), c.order < 0 ? True : False);
        EXPECT_EQ(Value::lessOrEqual(c.a, c.b, nullptr), c.order <= 0 ? True : False);
        EXPECT_EQ(Value::equalsForGrouping(c.a, c.b, nullptr), c.order == 0);
    }
}
//---------------------------------------------------------------------------
TEST_F(ValueComparisonsTest, TypesWithoutComparisonAreNotComparable) {
    struct Case {
        const char* name;
        Value a, b;
    };
    // What counts is the type, not the payload: the date and the integer are both built from the
    // 32-bit number 1, and still they have no order between them. The same goes for json and
    // jsonb, although both are held as strings.
    vector<Case> cases = {
        {"boolean and integer", Value::makeBool(boolType, true), Value::makeInt32(integerType, 1)},
        {"text and integer", Value::makeText(textType, "1"), Value::makeInt32(integerType, 1)},
        {"date and integer", Value::makeInt32(dateType, 1), Value::makeInt32(integerType, 1)},
        {"json and jsonb", Value::makeText(typeword::make(SqlTypeId::JSON), "1"), Value::makeText(typeword::make(SqlTypeId::JSONB), "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // -2 lies outside the range of real orders, so a caller that only looks at the sign would
        // take it for "less". It has to be told apart from -1 first.
        EXPECT_EQ(Value::compare(c.a, c.b, nullptr, true), -2);
        EXPECT_EQ(Value::equals(c.a, c.b, nullptr), Unknown);
        // Unknown as well, so notEquals is not simply true whenever equals is not True.
        EXPECT_EQ(Value::notEquals(c.a, c.b, nullptr), Unknown);
        EXPECT_EQ(Value::less(c.a, c.b, nullptr), Unknown);
        // Grouping has no third answer, so values that cannot be compared count as different.
        EXPECT_FALSE(Value::equalsForGrouping(c.a, c.b, nullptr));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
