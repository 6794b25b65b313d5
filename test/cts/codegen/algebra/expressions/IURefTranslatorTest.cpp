#include "cts/codegen/algebra/expressions/IURefTranslator.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace ireftranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::expressiontest;
using talvo::generatedtest::textOf;
using std::string;
//---------------------------------------------------------------------------
TEST(IURefTranslator, AReferenceTypedNotNullDropsTheIndicator) {
    struct Case {
        TypeWord referenceType;
        bool hasNullIndicator;
    };
    const Case cases[] = {{nullableIntegerType, true}, {integerType, false}};
    for (const Case& c : cases) {
        IU iu(nullableIntegerType, "x");
        IURefExpression reference(&iu);
        reference.setType(c.referenceType);
        ExpressionRun run{&reference, {&iu}};
        EXPECT_EQ(textOf(runExpression(run, {Value::makeInt32(nullableIntegerType, 3)})), "3");
        EXPECT_EQ(run.hasNullIndicator, c.hasNullIndicator);
        EXPECT_EQ(run.marker, 1);
    }
    IU iu(nullableIntegerType, "x");
    IURefExpression reference(&iu);
    ExpressionRun run{&reference, {&iu}};
    EXPECT_EQ(textOf(runExpression(run, {Value::makeNull(nullableIntegerType)})), "NULL");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
