/*
 * Checks the casts of a Value to another type word, in three tables of cases: castTo with a
 * result, castTo raising an error, and tryCastTo, which reports failure through a flag. The tables
 * belong together, because the same input can end differently: a numeric 2.50 becomes integer 3
 * under castTo but counts as failed under tryCastTo. Each loop builds no state of its own beyond
 * the result, and the fixture keeps a transaction open around it for the temporary strings that
 * casts to text may create.
 */
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/Value.hpp"
#include "test/rts/runtime/types/TypeRuntimeTestSupport.hpp"
#include "test/rts/runtime/ValueTestSupport.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace valuecaststest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::valuetest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr TypeWord nullableBigInt = typeword::make(SqlTypeId::BigInt, 0, 0, true);
constexpr TypeWord numeric42 = typeword::make(SqlTypeId::Numeric, 4, 2);
// Has no fractional digits, so 2.50 must lose its fraction here; unlike the cast to integer, which
// gives 3, this one gives 2.
constexpr TypeWord numeric20 = typeword::make(SqlTypeId::Numeric, 2, 0);
constexpr TypeWord numeric102 = typeword::make(SqlTypeId::Numeric, 10, 2);
// Scale 4 makes the 128-bit value 12345 stand for 1.2345, and integer -3 arrive as -3 * 10000 =
// -30000.
constexpr TypeWord bigNumeric204 = typeword::make(SqlTypeId::BigNumeric, 20, 4);
// With one fractional digit, 25 is 2.5, a tie that shows which way the cast to bigint rounds.
constexpr TypeWord bigNumeric201 = typeword::make(SqlTypeId::BigNumeric, 20, 1);
// Shorter than the two characters of "42", so the cast from integer has to cut the text to "4".
constexpr TypeWord varchar1 = typeword::make(SqlTypeId::Text, 1);
// Exactly as long as "-4200" with its sign, which therefore has to come through whole.
constexpr TypeWord varchar5 = typeword::make(SqlTypeId::Text, 5);
constexpr TypeWord nullableVarchar5 = typeword::make(SqlTypeId::Text, 5, 0, true);
//---------------------------------------------------------------------------
/// Casts run inside a transaction, whose pool holds the temporary strings
using ValueCastsTest = typetest::TypeRuntimeTest;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(ValueCastsTest, CastToGivesTheValueOfGeneratedCode) {
    struct Case {
        const char* name;
        Value value;
        TypeWord target;
        Value expected;
    };
    // Rounding depends on the pair of types. Numeric and bignumeric to an integer type round ties
    // away from zero: 2.50 gives 3, -2.50 gives -3, while 2.49 gives 2. A lower scale cuts digits
    // instead, so 1.2345 at scale 2 is stored as 123. Doubles are cut toward zero on their way to
    // integer types: 7.9 gives 7 and -1.7 gives -1.
    vector<Case> cases = {
        {"text to integer through the parse", Value::makeText(textType, "42"), integerType, Value::makeInt32(integerType, 42)},
        {"text to boolean through the parse", Value::makeText(textType, " yes "), boolType, Value::makeBool(boolType, true)},
        {"integer to text", Value::makeInt32(integerType, -42), textType, Value::makeText(textType, "-42")},
        {"boolean to text", Value::makeBool(boolType, true), textType, Value::makeText(textType, "true")},
        {"integer to varchar(5) through the generated cast", Value::makeInt32(integerType, -4200), varchar5, Value::makeText(varchar5, "-4200")},
        {"integer whose text is longer than varchar(1) is cut", Value::makeInt32(integerType, 42), varchar1, Value::makeText(varchar1, "4")},
        {"text to varchar(5) that fits", Value::makeText(textType, "abc"), varchar5, Value::makeText(varchar5, "abc")},
        {"NULL integer to nullable bigint", Value::makeNull(nullableInteger), nullableBigInt, Value::makeNull(nullableBigInt)},
        {"NULL text to nullable varchar(5) stays NULL", Value::makeNull(nullableText), nullableVarchar5, Value::makeNull(nullableVarchar5)},
        {"nullability alone relabels", Value::makeInt32(integerType, 3), nullableInteger, Value::makeInt32(nullableInteger, 3)},
        {"integer to bigint", Value::makeInt32(integerType, -7), bigIntType, Value::makeInt64(bigIntType, -7)},
        {"numeric 2.50 to integer rounds up", Value::makeInt64(numeric42, 250), integerType, Value::makeInt32(integerType, 3)},
        {"numeric -2.50 to integer rounds down", Value::makeInt64(numeric42, -250), integerType, Value::makeInt32(integerType, -3)},
        {"numeric 2.49 to integer", Value::makeInt64(numeric42, 249), integerType, Value::makeInt32(integerType, 2)},
        {"numeric 2.50 to numeric(2,0) truncates", Value::makeInt64(numeric42, 250), numeric20, Value::makeInt64(numeric20, 2)},
        {"numeric to a higher scale", Value::makeInt64(numeric42, 250), numeric102, Value::makeInt64(numeric102, 250)},
        {"double 1.5 to numeric(10,2)", Value::makeDouble(doubleType, 1.5), numeric102, Value::makeInt64(numeric102, 150)},
        {"double 2147483647 to integer", Value::makeDouble(doubleType, 2147483647.0), integerType, Value::makeInt32(integerType, 2147483647)},
        {"double 7.9 to integer truncates", Value::makeDouble(doubleType, 7.9), integerType, Value::makeInt32(integerType, 7)},
        {"double -1.7 to bigint truncates", Value::makeDouble(doubleType, -1.7), bigIntType, Value::makeInt64(bigIntType, -1)},
        {"numeric to double", Value::makeInt64(numeric42, -125), doubleType, Value::makeDouble(doubleType, -1.25)},
        {"bignumeric 1.2345 to numeric(10,2) truncates", Value::makeInt128(bigNumeric204, 12345), numeric102, Value::makeInt64(numeric102, 123)},
        {"bignumeric 2.5 to bigint rounds up", Value::makeInt128(bigNumeric201, 25), bigIntType, Value::makeInt64(bigIntType, 3)},
        {"bignumeric -2.5 to bigint rounds down", Value::makeInt128(bigNumeric201, -25), bigIntType, Value::makeInt64(bigIntType, -3)},
        {"integer to bignumeric", Value::makeInt32(integerType, -3), bigNumeric204, Value::makeInt128(bigNumeric204, -30000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameValue(c.value.castTo(c.target), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(ValueCastsTest, CastToRaisesTheErrorsOfGeneratedCode) {
    struct Case {
        const char* name;
        Value value;
        TypeWord target;
        const char* sqlState;
        // Compared as a whole together with the SQLSTATE, so a change of wording in the runtime
        // breaks the case even if the state stays the same.
        const char* message;
    };
    // The numeric limits sit just past the range: 2147483648 is one above the largest integer,
    // whose own cast succeeds in the test before. The value 214748364750 is 2147483647.50 at scale
    // 2 and fits until rounding lifts it to 2147483648. NaN has no integer value and raises the
    // same overflow. For char(3), "abcd" is already too long without its trailing blanks. Overlong
    // text raises here, whereas an integer's text is cut to the length.
    vector<Case> cases = {
        {"text that is no integer: the generated cast's error", Value::makeText(textType, "x"), integerType, "22P02", "invalid number format: invalid characters"},
        {"NULL into a type that is not nullable", Value::makeNull(nullableInteger), bigIntType, "23502", "null value violates not-null constraint"},
        {"bigint 2^40 to integer", Value::makeInt64(bigIntType, int64_t(1) << 40), integerType, "22003", "numeric overflow"},
        {"double 2147483648 to integer", Value::makeDouble(doubleType, 2147483648.0), integerType, "22003", "numeric overflow"},
        {"NaN to bigint", Value::makeDouble(doubleType, nan("")), bigIntType, "22003", "numeric overflow"},
        {"numeric rounding above the integer range", Value::makeInt64(numeric122, 214748364750), integerType, "22003", "numeric overflow"},
        {"overlong text to varchar(3)", Value::makeText(textType, "abcdef"), varchar3, "22P02", "invalid text format: text longer than specified"},
        {"overlong text to char(3)", Value::makeText(textType, "abcd  "), typeword::make(SqlTypeId::Char, 3), "22P02", "invalid text format: text longer than specified"},
        {"a pair without a cast", Value::makeText(typeword::make(SqlTypeId::JSON), "1"), integerType, "42846", "cannot cast type json to integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(raised([&] { c.value.castTo(c.target); }), make_pair(string(c.sqlState), string(c.message)));
    }
}
//---------------------------------------------------------------------------
TEST_F(ValueCastsTest, TryCastToReportsValuesWithoutRepresentation) {
    struct Case {
        const char* name;
        Value value;
        TypeWord target;
        bool failed;
        // Checked for failed casts too, since tryCastTo still returns a value of the target type
        // then.
        Value expected;
    };
    // The result of a failed cast into a type that is not nullable: a default-constructed Value
    // that carries just the target type. It is not a NULL, which such a type could not hold.
    Value emptyInteger;
    emptyInteger.type = integerType;
    Value emptyBigInt;
    emptyBigInt.type = bigIntType;
    // A NULL result does not by itself mean failure: 2^40 into nullable integer gives NULL with
    // the flag set, but a NULL input into nullable bigint gives NULL with the flag clear. Numerics
    // must convert exactly, so 200 at scale 2 gives 2 while 250 fails instead of rounding.
    // Overlong text sets the flag and still returns the first three characters, where castTo
    // raises 22P02.
    vector<Case> cases = {
        {"bigint 2^40 into integer", Value::makeInt64(bigIntType, int64_t(1) << 40), integerType, true, emptyInteger},
        {"bigint into nullable integer: NULL", Value::makeInt64(bigIntType, int64_t(1) << 40), nullableInteger, true, Value::makeNull(nullableInteger)},
        {"bigint that fits", Value::makeInt64(bigIntType, -5), integerType, false, Value::makeInt32(integerType, -5)},
        {"numeric 2.50 has no integer image", Value::makeInt64(numeric42, 250), integerType, true, emptyInteger},
        {"numeric 2.00 has one", Value::makeInt64(numeric42, 200), integerType, false, Value::makeInt32(integerType, 2)},
        {"NULL into a type that is not nullable", Value::makeNull(nullableInteger), bigIntType, true, emptyBigInt},
        {"NULL into a nullable type", Value::makeNull(nullableInteger), nullableBigInt, false, Value::makeNull(nullableBigInt)},
        {"overlong text into varchar(3): the generated check", Value::makeText(textType, "abcdef"), varchar3, true, Value::makeText(varchar3, "abc")},
        {"text that fits varchar(5)", Value::makeText(textType, "abc"), varchar5, false, Value::makeText(varchar5, "abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected outcome, so tryCastTo has to write the flag on
        // success as well as on failure.
        bool failed = !c.failed;
        Value result = c.value.tryCastTo(c.target, failed);
        EXPECT_EQ(failed, c.failed);
        expectSameValue(result, c.expected);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
