#include "cts/codegen/algebra/expressions/UnaryTranslator.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <limits>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace unarytranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::expressiontest;
using talvo::generatedtest::textOf;
using std::string;
//---------------------------------------------------------------------------
TEST(UnaryTranslator, AppliesTheFunctionWithRunTimeErrors) {
    struct Case {
        const char* name;
        uint32_t operation;
        Value input;
        string expected;
    };
    const Case cases[] = {
        {"neg", operation::Neg, Value::makeInt32(nullableIntegerType, 5), "-5"},
        {"neg of NULL", operation::Neg, Value::makeNull(nullableIntegerType), "NULL"},
        {"neg overflows", operation::Neg, Value::makeInt32(nullableIntegerType, std::numeric_limits<int32_t>::min()), "raised 22003"},
        {"sqrt of a promoted integer", operation::Sqrt, Value::makeInt32(integerType, 16), "4"},
        {"upper", operation::Upper, generatedtest::nullableTextValue("abc"), "ABC"},
    };
    for (const Case& c : cases) {
        IU iu(c.input.type, "x");
        UnaryExpression unary(c.operation, ref(iu));
        ExpressionRun run{&unary, {&iu}};
        EXPECT_EQ(textOf(runExpression(run, {c.input})), c.expected) << c.name;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
