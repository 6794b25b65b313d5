#include "cts/codegen/algebra/expressions/ConstTranslator.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace consttranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::expressiontest;
using talvo::generatedtest::textOf;
using std::string;
//---------------------------------------------------------------------------
TEST(ConstTranslator, LiteralsBecomeConstantsThatMayBeCached) {
    const Value cases[] = {Value::makeInt32(integerType, -12), Value::makeNull(nullableIntegerType), generatedtest::nullableTextValue("short"), generatedtest::nullableTextValue("a text longer than twelve bytes")};
    for (const Value& value : cases) {
        ConstExpression constant(value);
        ExpressionRun run{&constant, {}};
        EXPECT_EQ(textOf(runExpression(run, {})), value.toText());
        EXPECT_EQ(run.marker, 2);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
