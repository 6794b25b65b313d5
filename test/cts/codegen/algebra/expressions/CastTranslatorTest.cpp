/*
 * Casts a bound value in generated code and compares the text of the result, a failure reading as
 * "raised" and its SQLSTATE. The first test covers conversions that succeed, fail, or give NULL
 * instead of failing; the second shows that a cast which changes nothing hands its input through.
 */
#include "cts/codegen/algebra/expressions/CastTranslator.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "cts/algebra/expressions/CastExpression.hpp"
#include <gtest/gtest.h>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace casttranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::expressiontest;
using talvo::generatedtest::textOf;
using std::string;
//---------------------------------------------------------------------------
TEST(CastTranslator, ConvertsWithTheSqlStateOfAFailure) {
    struct Case {
        const char* name;
        Value input;
        TypeWord target;
        bool orNull;
        string expected;
    };
    // Text that is no number raises 22P02, while 2 to the power of 40 is a valid bigint beyond the
    // largest integer 2147483647 and raises 22003. Both are repeated with OR NULL, where the
    // target is nullable because the result can then be NULL.
    const Case cases[] = {
        {"integer to bigint", Value::makeInt32(integerType, 5), bigintType, false, "5"},
        {"text to integer", generatedtest::nullableTextValue("12"), nullableIntegerType, false, "12"},
        {"NULL text to integer", Value::makeNull(nullableTextType), nullableIntegerType, false, "NULL"},
        {"malformed text", generatedtest::nullableTextValue("abc"), nullableIntegerType, false, "raised 22P02"},
        {"malformed text OR NULL", generatedtest::nullableTextValue("abc"), nullableIntegerType, true, "NULL"},
        {"bigint out of range", Value::makeInt64(bigintType, int64_t(1) << 40), integerType, false, "raised 22003"},
        {"bigint out of range OR NULL", Value::makeInt64(bigintType, int64_t(1) << 40), nullableIntegerType, true, "NULL"},
    };
    for (const Case& c : cases) {
        // The IU takes the type of the input value, so inputs that are not nullable are also
        // translated as such.
        IU iu(c.input.type, "x");
        CastExpression cast(ref(iu), c.target);
        if (c.orNull) cast.setOrNull();
        ExpressionRun run{&cast, {&iu}};
        EXPECT_EQ(textOf(runExpression(run, {c.input})), c.expected) << c.name;
    }
}
//---------------------------------------------------------------------------
TEST(CastTranslator, ACastToTheSameTypeOrItsNullableFormEmitsNothing) {
    // The source cannot be NULL in either round; only the nullability of the target differs.
    for (TypeWord target : {integerType, nullableIntegerType}) {
        IU iu(integerType, "x");
        CastExpression cast(ref(iu), target);
        ExpressionRun run{&cast, {&iu}};
        EXPECT_EQ(textOf(runExpression(run, {Value::makeInt32(integerType, 7)})), "7");
        EXPECT_EQ(run.marker, 1) << "the bound value itself";
        // This holds for the nullable target too: the input is never NULL, so there is no null
        // state to carry.
        EXPECT_FALSE(run.hasNullIndicator);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
