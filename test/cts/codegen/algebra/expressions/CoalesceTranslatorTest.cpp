/*
 * Runs COALESCE in generated code and checks the value, whether the result carries a null
 * indicator, and who owns a computed string. It also counts branches, phis and frees in the
 * program text, to show that the translation leaves out work the argument types or constants make
 * needless. The helpers collect arguments in order and move them into the expression, which then
 * owns them. The IUs stay with the test and must live as long as the expression.
 */
#include "cts/codegen/algebra/expressions/CoalesceTranslator.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "cts/algebra/expressions/CoalesceExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace coalescetranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::expressiontest;
using talvo::generatedtest::nullableTextValue;
using talvo::generatedtest::textOf;
using std::string;
//---------------------------------------------------------------------------
/// COALESCE over the given arguments
std::unique_ptr<CoalesceExpression> coalesceOf(std::vector<std::unique_ptr<Expression>> arguments) {
    // The order of the slots is the order of the arguments, and so decides which value wins.
    std::vector<ExpressionPtr> slots;
    for (auto& argument : arguments) slots.emplace_back(ExpressionParent(), std::move(argument));
    return std::make_unique<CoalesceExpression>(std::move(slots));
}
//---------------------------------------------------------------------------
/// A list of arguments
template <class... T>
std::vector<std::unique_ptr<Expression>> argumentsOf(T&&... arguments) {
    // The pointers are pushed one by one since a braced list would have to copy them, and a
    // unique_ptr can only be moved. The fold over the comma keeps them in order from left to
    // right.
    std::vector<std::unique_ptr<Expression>> result;
    (result.push_back(std::forward<T>(arguments)), ...);
    return result;
}
//---------------------------------------------------------------------------
TEST(CoalesceTranslator, TheFirstArgumentThatIsNotNull) {
    Value null = Value::makeNull(nullableIntegerType);
    auto integer = [](int32_t v) { return Value::makeInt32(nullableIntegerType, v); };
    struct Case {
        Value a, b, c;
        string expected;
    };
    // The winner is the first argument in two cases, the second in two, the third in one, and none
    // in the last kind. The cases with NULL after the winner show that a later NULL does not
    // overwrite a value already found.
    const Case cases[] = {{integer(1), integer(2), integer(3), "1"}, {null, integer(2), integer(3), "2"}, {null, null, integer(3), "3"}, {null, null, null, "NULL"}, {integer(1), null, null, "1"}, {null, integer(2), null, "2"}};
    for (const Case& c : cases) {
        IU a(nullableIntegerType, "a"), b(nullableIntegerType, "b"), x(nullableIntegerType, "c");
        auto coalesce = coalesceOf(argumentsOf(ref(a), ref(b), ref(x)));
        ExpressionRun run{coalesce.get(), {&a, &b, &x}};
        EXPECT_EQ(textOf(runExpression(run, {c.a, c.b, c.c})), c.expected) << c.a.toText() << ", " << c.b.toText() << ", " << c.c.toText();
        // The indicator is there even when the values are not NULL, because it depends on the
        // types, and all three arguments are nullable.
        EXPECT_TRUE(run.hasNullIndicator);
    }
}
//---------------------------------------------------------------------------
TEST(CoalesceTranslator, ANonNullableArgumentEndsTheTranslation) {
    // The IU of the second argument is never bound: translating it would fail
    IU a(integerType, "a"), unbound(nullableIntegerType, "unbound");
    auto coalesce = coalesceOf(argumentsOf(ref(a), ref(unbound)));
    // Only a is bound, so the run succeeds only if the translation stops after the first argument.
    ExpressionRun run{coalesce.get(), {&a}};
    EXPECT_EQ(textOf(runExpression(run, {Value::makeInt32(integerType, 5)})), "5");
    // An argument that cannot be NULL needs no test, hence no conditional branch.
    EXPECT_EQ(countOf(run.program, "condbr"), 0u) << run.program;
    EXPECT_EQ(countOf(run.program, "phi"), 0u) << "a single incoming value needs no phi";
}
//---------------------------------------------------------------------------
TEST(CoalesceTranslator, ANonNullableLaterArgumentMakesTheResultNotNullable) {
    IU a(nullableIntegerType, "a"), b(integerType, "b");
    auto coalesce = coalesceOf(argumentsOf(ref(a), ref(b)));
    // One argument that cannot be NULL is enough to rule out a NULL result. The type is asserted
    // first, as the missing indicator below follows from it.
    ASSERT_FALSE(typeword::isNullable(coalesce->getType()));
    ExpressionRun run{coalesce.get(), {&a, &b}};
    EXPECT_EQ(textOf(runExpression(run, {Value::makeNull(nullableIntegerType), Value::makeInt32(integerType, 7)})), "7");
    EXPECT_FALSE(run.hasNullIndicator);
    // The run before took b because a was NULL; this one takes a = 6 and ignores b = 7, so both
    // ways of getting the result are executed.
    EXPECT_EQ(textOf(runExpression(run, {Value::makeInt32(nullableIntegerType, 6), Value::makeInt32(integerType, 7)})), "6");
}
//---------------------------------------------------------------------------
TEST(CoalesceTranslator, ConstantNullsAndSingleArgumentsNeedNoMerge) {
    IU a(nullableIntegerType, "a");
    // The leading NULL is a constant, known while translating, so a is the only argument that can
    // supply a value. Running with 4 and with NULL shows that both its value and its null state
    // come through.
    auto afterNull = coalesceOf(argumentsOf(literal(Value::makeNull(nullableIntegerType)), ref(a)));
    ExpressionRun run{afterNull.get(), {&a}};
    EXPECT_EQ(textOf(runExpression(run, {Value::makeInt32(nullableIntegerType, 4)})), "4");
    EXPECT_EQ(textOf(runExpression(run, {Value::makeNull(nullableIntegerType)})), "NULL");
    EXPECT_EQ(countOf(run.program, "phi"), 0u) << "the constant NULL brings no value: " << run.program;

    // A lone argument is the result whether or not it is NULL, so nothing has to be merged.
    auto single = coalesceOf(argumentsOf(ref(a)));
    ExpressionRun alone{single.get(), {&a}};
    EXPECT_EQ(textOf(runExpression(alone, {Value::makeNull(nullableIntegerType)})), "NULL");
    EXPECT_EQ(textOf(runExpression(alone, {Value::makeInt32(nullableIntegerType, 3)})), "3");
    EXPECT_EQ(countOf(alone.program, "phi"), 0u) << alone.program;
}
//---------------------------------------------------------------------------
TEST(CoalesceTranslator, ComputedStringsFoundNullAreFreedAndTheResultHandedOn) {
    struct Case {
        Value a, b;
        string expected;
    };
    Value null = Value::makeNull(nullableTextType);
    const Case cases[] = {{nullableTextValue("x"), nullableTextValue("y"), "X"}, {null, nullableTextValue("y"), "Y"}, {null, null, "NULL"}};
    for (const Case& c : cases) {
        IU a(nullableTextType, "a"), b(nullableTextType, "b");
        // Upper computes new strings, unlike a plain reference to an IU, so the generated code has
        // temporaries to look after.
        auto coalesce = coalesceOf(argumentsOf(std::make_unique<UnaryExpression>(operation::Upper, ref(a)), std::make_unique<UnaryExpression>(operation::Upper, ref(b))));
        ExpressionRun run{coalesce.get(), {&a, &b}};
        EXPECT_EQ(textOf(runExpression(run, {c.a, c.b})), c.expected) << c.a.toText();
        // This counts calls in the program text, not calls made during the run, so it is 1 in all
        // three cases. The result of the second upper is not freed here even when it is NULL, as
        // it is the last argument and becomes the result.
        EXPECT_EQ(countOf(run.program, "call void freeTemporary"), 1u) << "the first upper on its NULL path only: " << run.program;
        // A directly bound value would be marked 1, as for a cast that changes nothing; 0 marks
        // one the consumer has to free.
        EXPECT_EQ(run.marker, 0) << "the consumer owns the computed result";
    }
    // Bound strings belong to their producer
    IU a(nullableTextType, "a"), b(nullableTextType, "b");
    auto bound = coalesceOf(argumentsOf(ref(a), ref(b)));
    ExpressionRun run{bound.get(), {&a, &b}};
    // The first argument is NULL and the second a long string with storage outside the value, the
    // kind for which a free by the wrong owner would matter.
    EXPECT_EQ(textOf(runExpression(run, {null, nullableTextValue("text long enough to live outside the value")})), "text long enough to live outside the value");
    // The search leaves out the call prefix used above, so any mention of the function in the
    // program would be found.
    EXPECT_EQ(countOf(run.program, "freeTemporary"), 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
