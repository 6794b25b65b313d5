/*
 * Checks the results of NULLIF and also the shape of the code generated for it. Each case runs an
 * expression through runExpression and then searches the text in run.program for branches and for
 * calls that free strings. Computed strings, bound columns, constants and parameters are covered
 * separately, because who owns the input string decides whether it may be freed.
 */
#include "cts/codegen/algebra/expressions/NullIfTranslator.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "test/cts/codegen/algebra/TextParameterSupport.hpp"
#include "cts/algebra/expressions/NullIfExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace nulliftranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::expressiontest;
using talvo::generatedtest::nullableTextValue;
using talvo::generatedtest::textOf;
using std::string;
//---------------------------------------------------------------------------
TEST(NullIfTranslator, NullExactlyWhenTheInputIsNullOrEqual) {
    Value null = Value::makeNull(nullableIntegerType);
    auto integer = [](int32_t v) { return Value::makeInt32(nullableIntegerType, v); };
    struct Case {
        Value input, compare;
        string expected;
    };
    // A NULL on the compare side equals nothing, so the input 1 passes through; a NULL input gives
    // NULL whatever it is compared with.
    const Case cases[] = {{integer(1), integer(1), "NULL"}, {integer(1), integer(2), "1"}, {null, integer(1), "NULL"}, {integer(1), null, "1"}, {null, null, "NULL"}};
    for (const Case& c : cases) {
        IU a(nullableIntegerType, "a"), b(nullableIntegerType, "b");
        NullIfExpression nullIf(ref(a), ref(b));
        ExpressionRun run{&nullIf, {&a, &b}};
        EXPECT_EQ(textOf(runExpression(run, {c.input, c.compare})), c.expected) << c.input.toText() << ", " << c.compare.toText();
        // The program text is searched after the evaluation above, which has to come first.
        EXPECT_EQ(countOf(run.program, "  condbr "), 0u) << "no control flow for a value that is not a string";
    }
}
//---------------------------------------------------------------------------
TEST(NullIfTranslator, AComputedStringIsFreedWhenEqualAndHandedOnOtherwise) {
    struct Case {
        const char* input;
        string expected;
    };
    // The input is uppercased before the comparison with X, so x becomes equal and yields NULL,
    // while y and yy come out as Y and YY.
    const Case cases[] = {{"x", "NULL"}, {"y", "Y"}, {"yy", "YY"}};
    for (const Case& c : cases) {
        IU a(nullableTextType, "a");
        NullIfExpression nullIf(std::make_unique<UnaryExpression>(operation::Upper, ref(a)), literal(nullableTextValue("X")));
        ExpressionRun run{&nullIf, {&a}};
        EXPECT_EQ(textOf(runExpression(run, {nullableTextValue(c.input)})), c.expected) << c.input;
        // This counts calls in the program text, not calls executed, so the number is 1 for equal
        // and unequal inputs alike.
        EXPECT_EQ(countOf(run.program, "call void freeTransient"), 1u) << run.program;
        EXPECT_EQ(countOf(run.program, "makeTransientTemporary ("), 1u);
        EXPECT_EQ(run.marker, 0) << "the consumer owns the result";
    }
    // Here the input is a plain column reference, so no new string is made and there is nothing
    // for the expression to free.
    IU a(nullableTextType, "a");
    NullIfExpression bound(ref(a), literal(nullableTextValue("X")));
    ExpressionRun run{&bound, {&a}};
    EXPECT_EQ(textOf(runExpression(run, {nullableTextValue("X")})), "NULL");
    EXPECT_EQ(textOf(runExpression(run, {nullableTextValue("Z")})), "Z");
    EXPECT_EQ(countOf(run.program, "freeTransient"), 0u) << "a bound string is owned elsewhere";
}
//---------------------------------------------------------------------------
TEST(NullIfTranslator, ConstantsFoldWithoutBranches) {
    struct Case {
        const char* input;
        const char* compare;
        string expected;
    };
    // Both sides are literals and no IU is bound, so even for strings the outcome needs no branch
    // at run time.
    const Case cases[] = {{"same", "same", "NULL"}, {"one", "other", "one"}};
    for (const Case& c : cases) {
        NullIfExpression nullIf(literal(nullableTextValue(c.input)), literal(nullableTextValue(c.compare)));
        ExpressionRun run{&nullIf, {}};
        EXPECT_EQ(textOf(runExpression(run, {})), c.expected) << c.input;
        EXPECT_EQ(countOf(run.program, "  condbr "), 0u) << run.program;
    }
}
//---------------------------------------------------------------------------
TEST(NullIfTranslator, AParameterInputIsNeverFreed) {
    // Equal and unequal: neither path may free the buffer's string
    const char* compares[] = {"a parameter longer than inline", "another text longer than inline"};
    // The first text equals the parameter and gives NULL, the second differs and gives the
    // parameter's text back.
    for (const char* compare : compares) {
        TextParameter parameter("a parameter longer than inline");
        NullIfExpression nullIf(parameter.param(), literal(nullableTextValue(compare)));
        ExpressionRun run{&nullIf, {}, &parameter.acceptor};
        string expected = parameter.text == compare ? "NULL" : parameter.text;
        EXPECT_EQ(textOf(runExpression(run, {})), expected) << compare;
        EXPECT_EQ(countOf(run.program, "freeTransient"), 0u) << run.program;
        // Running a second time reads the same parameter again, which would go wrong had the first
        // run released its string.
        EXPECT_EQ(textOf(runExpression(run, {})), expected) << "the parameter survives its use";
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
