/*
 * Evaluates n-ary expressions through generated code and checks the text of the results, then
 * checks that a function without an implementation for its argument types is refused. Arguments
 * are collected as plain expression pointers and wrapped by argumentsOf before they go into a
 * NaryExpression. The successful cases run through an ExpressionRun, while the refusal is provoked
 * directly at the compilation context.
 */
#include "cts/codegen/algebra/expressions/NaryTranslator.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "test/cts/codegen/algebra/TranslatorTestSupport.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace narytranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::expressiontest;
using talvo::generatedtest::nullableTextValue;
using talvo::generatedtest::textOf;
using std::string;
//---------------------------------------------------------------------------
namespace {
/// The arguments of an n-ary expression
std::vector<ExpressionPtr> argumentsOf(std::vector<std::unique_ptr<Expression>> expressions) {
    // The expressions are move-only, so they are moved out of the by-value parameter one at a
    // time, keeping their order.
    std::vector<ExpressionPtr> result;
    for (auto& expression : expressions) result.emplace_back(ExpressionParent(), std::move(expression));
    return result;
}
}
//---------------------------------------------------------------------------
TEST(NaryTranslator, CastsTheArgumentsAndKeepsTheConstants) {
    struct Case {
        const char* name;
        Value input;
        string expected;
    };
    // With the bounds 1 and 10, the input 5 lies inside and 50 outside; a NULL input makes the
    // whole result NULL instead of false.
    const Case cases[] = {
        {"inside", Value::makeInt32(nullableIntegerType, 5), "t"},
        {"outside", Value::makeInt32(nullableIntegerType, 50), "f"},
        {"NULL", Value::makeNull(nullableIntegerType), "NULL"},
    };
    for (const Case& c : cases) {
        IU iu(c.input.type, "x");
        std::vector<std::unique_ptr<Expression>> arguments;
        arguments.push_back(ref(iu));
        // The bounds are bigint while the column is an integer, so the arguments do not share a
        // type and the comparison depends on a cast.
        arguments.push_back(literal(Value::makeInt64(bigintType, 1)));
        arguments.push_back(literal(Value::makeInt64(bigintType, 10)));
        NaryExpression between(operation::Between, argumentsOf(std::move(arguments)));
        // The run holds pointers to the expression and the IU, so both must outlive it; input
        // values are matched to the IUs by position.
        ExpressionRun run{&between, {&iu}};
        EXPECT_EQ(textOf(runExpression(run, {c.input})), c.expected) << c.name;
    }
    IU text(nullableTextType, "t");
    std::vector<std::unique_ptr<Expression>> arguments;
    arguments.push_back(ref(text));
    arguments.push_back(literal(nullableTextValue("a")));
    arguments.push_back(literal(nullableTextValue("xyz")));
    NaryExpression replace(operation::Replace, argumentsOf(std::move(arguments)));
    ExpressionRun run{&replace, {&text}};
    // Each of the three letters a becomes xyz, so the 6 characters of the input grow to 12.
    EXPECT_EQ(textOf(runExpression(run, {nullableTextValue("banana")})), "bxyznxyznxyz");
}
//---------------------------------------------------------------------------
TEST(NaryTranslator, AFunctionMissingForTheTypesIsRefused) {
    CodeGen codegen(true);
    CompilationContext context(codegen, nullptr, false);
    Pipeline pipeline(nullptr, 0, nullptr);
    IU iu(typeword::make(SqlTypeId::Bool), "b");
    // As a plan read from JSON may hold it: the reading constructor derives no type
    NaryExpression replace(operation::Replace);
    // The arguments are put in after construction, so a boolean can stand where the function works
    // on text.
    replace.getArguments() = argumentsOf([&] {
        std::vector<std::unique_ptr<Expression>> arguments;
        arguments.push_back(ref(iu));
        arguments.push_back(literal(nullableTextValue("a")));
        arguments.push_back(literal(nullableTextValue("b")));
        return arguments;
    }());
    EXPECT_EQ(translatortest::caught([&] { context.createExpressionTranslator(&replace, &pipeline); }).first, sqlstate::FeatureNotSupported);
    // A refused expression must leave no translator behind in the pipeline.
    EXPECT_TRUE(pipeline.expressionTranslators.empty());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
