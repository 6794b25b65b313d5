#include "cts/codegen/algebra/expressions/SearchedCaseTranslator.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ErrorExpression.hpp"
#include "cts/algebra/expressions/SearchedCaseExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace searchedcasetranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::expressiontest;
using talvo::generatedtest::nullableIntegerValue;
using talvo::generatedtest::nullableTextValue;
using talvo::generatedtest::textOf;
using std::string;
//---------------------------------------------------------------------------
namespace {
/// A {first, second} pair of detached expressions
ExpressionPair exprPair(std::unique_ptr<Expression> first, std::unique_ptr<Expression> second) { return {ExpressionPtr(nullptr, std::move(first)), ExpressionPtr(nullptr, std::move(second))}; }
/// x < bound
std::unique_ptr<Expression> below(IU& x, int32_t bound) { return std::make_unique<ComparisonExpression>(ref(x), literal(nullableIntegerValue(bound)), ComparisonMode::Less); }
/// CASE WHEN x < 0 THEN 'negative' WHEN x < 10 THEN 'small' [ELSE 'large'] END
std::unique_ptr<SearchedCaseExpression> sizeCase(IU& x, bool withElse) {
    std::vector<ExpressionPair> branches;
    branches.push_back(exprPair(below(x, 0), literal(nullableTextValue("negative"))));
    branches.push_back(exprPair(below(x, 10), literal(nullableTextValue("small"))));
    return std::make_unique<SearchedCaseExpression>(std::move(branches), withElse ? literal(nullableTextValue("large")) : nullptr);
}
}
//---------------------------------------------------------------------------
TEST(SearchedCaseTranslator, TheFirstTrueConditionWinsAndNullCountsAsFalse) {
    struct Case {
        Value x;
        bool withElse;
        string expected;
    };
    Value null = Value::makeNull(nullableIntegerType);
    const Case cases[] = {{nullableIntegerValue(-5), true, "negative"}, {nullableIntegerValue(3), true, "small"}, {nullableIntegerValue(10), true, "large"}, {null, true, "large"}, {nullableIntegerValue(10), false, "NULL"}, {null, false, "NULL"}, {nullableIntegerValue(-1), false, "negative"}};
    for (const Case& c : cases) {
        IU x(nullableIntegerType, "x");
        auto expression = sizeCase(x, c.withElse);
        ExpressionRun run{expression.get(), {&x}};
        EXPECT_EQ(textOf(runExpression(run, {c.x})), c.expected) << c.x.toText() << (c.withElse ? " with else" : "");
        EXPECT_EQ(countOf(run.program, "  condbr "), 2u) << run.program;
    }
}
//---------------------------------------------------------------------------
TEST(SearchedCaseTranslator, AConstantTrueFirstConditionGeneratesItsResultWithoutBranching) {
    IU x(nullableIntegerType, "x");
    std::vector<ExpressionPair> branches;
    branches.push_back(exprPair(literal(Value::makeBool(typeword::make(SqlTypeId::Bool), true)), literal(nullableTextValue("always"))));
    SearchedCaseExpression expression(std::move(branches), literal(nullableTextValue("never")));
    ExpressionRun run{&expression, {&x}};
    EXPECT_EQ(textOf(runExpression(run, {nullableIntegerValue(1)})), "always");
    EXPECT_EQ(countOf(run.program, "  condbr "), 0u) << run.program;
}
//---------------------------------------------------------------------------
TEST(SearchedCaseTranslator, OnlyTheChosenResultRaisesItsError) {
    IU x(nullableIntegerType, "x");
    std::vector<ExpressionPair> branches;
    branches.push_back(exprPair(below(x, 0), std::make_unique<ErrorExpression>(nullableTextType, static_cast<uint32_t>(sqlstate::DivisionByZero), "division by zero")));
    SearchedCaseExpression expression(std::move(branches), literal(nullableTextValue("fine")));
    ExpressionRun run{&expression, {&x}};
    EXPECT_EQ(textOf(runExpression(run, {nullableIntegerValue(1)})), "fine");
    EXPECT_EQ(raisedBy(run, {nullableIntegerValue(-1)}), std::make_pair(string("22012"), string("division by zero")));
}
//---------------------------------------------------------------------------
TEST(SearchedCaseTranslator, AResultComputedOnOnePathIsNotReusedOnAnother) {
    // upper(s) appears as the result of both branches; each path computes its own
    IU x(nullableIntegerType, "x"), s(nullableTextType, "s");
    std::vector<ExpressionPair> branches;
    branches.push_back(exprPair(below(x, 0), std::make_unique<UnaryExpression>(operation::Upper, ref(s))));
    branches.push_back(exprPair(below(x, 10), std::make_unique<UnaryExpression>(operation::Upper, ref(s))));
    SearchedCaseExpression expression(std::move(branches), nullptr);
    ExpressionRun run{&expression, {&x, &s}};
    EXPECT_EQ(textOf(runExpression(run, {nullableIntegerValue(5), nullableTextValue("abc")})), "ABC");
    EXPECT_EQ(textOf(runExpression(run, {nullableIntegerValue(-5), nullableTextValue("abc")})), "ABC");
    EXPECT_EQ(textOf(runExpression(run, {nullableIntegerValue(50), nullableTextValue("abc")})), "NULL");
    EXPECT_EQ(run.marker, 0) << "the consumer owns a computed string";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
