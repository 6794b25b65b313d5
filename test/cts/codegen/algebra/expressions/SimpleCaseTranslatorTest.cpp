#include "cts/codegen/algebra/expressions/SimpleCaseTranslator.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "test/cts/codegen/algebra/TextParameterSupport.hpp"
#include "cts/algebra/expressions/SimpleCaseExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace simplecasetranslatortest {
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
/// A WHEN value: an integer, or NULL when absent
using When = std::optional<int32_t>;
/// CASE x WHEN w0 THEN r0 ... [ELSE otherwise] END over integer WHEN values
std::unique_ptr<SimpleCaseExpression> integerCase(IU& x, const std::vector<std::pair<When, const char*>>& whens, const char* otherwise) {
    std::vector<ExpressionPair> cases;
    for (auto& [when, result] : whens) cases.push_back(exprPair(literal(when ? nullableIntegerValue(*when) : Value::makeNull(nullableIntegerType)), literal(nullableTextValue(result))));
    return std::make_unique<SimpleCaseExpression>(ref(x), std::move(cases), otherwise ? literal(nullableTextValue(otherwise)) : nullptr);
}
}
//---------------------------------------------------------------------------
TEST(SimpleCaseTranslator, TwoWhenValuesCompareAndMoreSwitch) {
    struct Case {
        std::vector<std::pair<When, const char*>> whens;
        const char* otherwise;
        size_t switches;
        std::vector<std::pair<Value, string>> expected;
    };
    Value null = Value::makeNull(nullableIntegerType);
    auto v = [](int32_t value) { return nullableIntegerValue(value); };
    const Case cases[] = {
        {{{1, "one"}, {2, "two"}}, "other", 0, {{v(1), "one"}, {v(2), "two"}, {v(3), "other"}, {null, "other"}}},
        {{{1, "one"}, {2, "two"}}, nullptr, 0, {{v(3), "NULL"}, {null, "NULL"}}},
        {{{1, "one"}, {2, "two"}, {3, "three"}}, "other", 1, {{v(1), "one"}, {v(3), "three"}, {v(4), "other"}, {null, "other"}}},
        {{{1, "one"}, {2, "two"}, {3, "three"}}, nullptr, 1, {{v(0), "NULL"}, {null, "NULL"}, {v(2), "two"}}},
        // A NULL WHEN value is never matched, not by 0 nor by NULL
        {{{std::nullopt, "null"}, {5, "five"}, {6, "six"}}, "other", 1, {{v(0), "other"}, {null, "other"}, {v(6), "six"}}},
        {{{std::nullopt, "null"}, {5, "five"}}, "other", 0, {{v(0), "other"}, {null, "other"}, {v(5), "five"}}},
    };
    for (const Case& c : cases) {
        for (auto& [input, expected] : c.expected) {
            IU x(nullableIntegerType, "x");
            auto expression = integerCase(x, c.whens, c.otherwise);
            ExpressionRun run{expression.get(), {&x}};
            EXPECT_EQ(textOf(runExpression(run, {input})), expected) << c.whens.size() << " values, input " << input.toText();
            EXPECT_EQ(countOf(run.program, "  switch "), c.switches) << run.program;
        }
    }
}
//---------------------------------------------------------------------------
TEST(SimpleCaseTranslator, TheFirstWhenWinsAndEqualResultsShareOneBlock) {
    IU x(nullableIntegerType, "x");
    auto expression = integerCase(x, {{1, "a"}, {1, "b"}, {2, "a"}, {3, "c"}}, nullptr);
    ExpressionRun run{expression.get(), {&x}};
    EXPECT_EQ(textOf(runExpression(run, {nullableIntegerValue(1)})), "a");
    EXPECT_EQ(textOf(runExpression(run, {nullableIntegerValue(2)})), "a");
    EXPECT_EQ(textOf(runExpression(run, {nullableIntegerValue(3)})), "c");
    EXPECT_EQ(textOf(runExpression(run, {nullableIntegerValue(4)})), "NULL");
    // Keys 1, 2 and 3; two distinct result blocks and the else block meet in the join
    size_t at = run.program.find("  switch ");
    ASSERT_NE(at, string::npos) << run.program;
    string switchLine = run.program.substr(at, run.program.find('\n', at) - at);
    EXPECT_EQ(countOf(switchLine, "i32 "), 3u) << switchLine;
    EXPECT_EQ(countOf(run.program, "  br "), 3u) << run.program;
}
//---------------------------------------------------------------------------
TEST(SimpleCaseTranslator, AComputedStringInputIsFreedOnceAfterTheJoin) {
    struct Case {
        const char* input;
        string expected;
    };
    const Case cases[] = {{"ab", "first"}, {"cd", "second"}, {"ef", "other"}};
    for (const Case& c : cases) {
        IU s(nullableTextType, "s");
        std::vector<ExpressionPair> whens;
        whens.push_back(exprPair(literal(nullableTextValue("AB")), literal(nullableTextValue("first"))));
        whens.push_back(exprPair(literal(nullableTextValue("CD")), literal(nullableTextValue("second"))));
        whens.push_back(exprPair(literal(nullableTextValue("XY")), literal(nullableTextValue("third"))));
        SimpleCaseExpression expression(std::make_unique<UnaryExpression>(operation::Upper, ref(s)), std::move(whens), literal(nullableTextValue("other")));
        ExpressionRun run{&expression, {&s}};
        EXPECT_EQ(textOf(runExpression(run, {nullableTextValue(c.input)})), c.expected) << c.input;
        EXPECT_EQ(countOf(run.program, "call void freeTransient"), 1u) << run.program;
        EXPECT_EQ(countOf(run.program, "  switch "), 0u) << "strings are compared";
    }
}
//---------------------------------------------------------------------------
TEST(SimpleCaseTranslator, AParameterInputIsNeverFreed) {
    TextParameter parameter("a parameter longer than inline");
    std::vector<ExpressionPair> whens;
    whens.push_back(exprPair(literal(nullableTextValue("other text")), literal(nullableTextValue("matched"))));
    SimpleCaseExpression expression(parameter.param(), std::move(whens), parameter.param());
    ExpressionRun run{&expression, {}, &parameter.acceptor};
    EXPECT_EQ(textOf(runExpression(run, {})), parameter.text);
    EXPECT_EQ(countOf(run.program, "freeTransient"), 0u) << run.program;
    EXPECT_EQ(countOf(run.program, "makeTemporaryTransient"), 0u) << run.program;
    EXPECT_EQ(textOf(runExpression(run, {})), parameter.text) << "the parameter survives its use";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
