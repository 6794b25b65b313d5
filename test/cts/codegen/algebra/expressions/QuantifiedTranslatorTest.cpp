#include "cts/codegen/algebra/expressions/QuantifiedTranslator.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "test/cts/codegen/algebra/TextParameterSupport.hpp"
#include "cts/algebra/expressions/ErrorExpression.hpp"
#include "cts/algebra/expressions/QuantifiedExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace quantifiedtranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::expressiontest;
using talvo::generatedtest::nullableIntegerValue;
using talvo::generatedtest::nullableTextValue;
using talvo::generatedtest::textOf;
using std::string;
//---------------------------------------------------------------------------
namespace {
/// A list element: an integer, NULL, or an error raised when evaluated
struct Element {
    /// The kind
    enum Kind { Number, Null, Raise } kind;
    /// The number
    int32_t number = 0;
};
/// An integer element
Element number(int32_t value) { return {Element::Number, value}; }
/// A NULL element
const Element null{Element::Null};
/// An element that raises division by zero when reached
const Element raise{Element::Raise};
/// x mode (elements)
std::unique_ptr<QuantifiedExpression> quantified(IU& x, QuantifiedMode mode, const std::vector<Element>& elements) {
    std::vector<ExpressionPtr> values;
    for (const Element& element : elements) {
        std::unique_ptr<Expression> value;
        switch (element.kind) {
            case Element::Number: value = literal(nullableIntegerValue(element.number)); break;
            case Element::Null: value = literal(Value::makeNull(nullableIntegerType)); break;
            case Element::Raise: value = std::make_unique<ErrorExpression>(nullableIntegerType, static_cast<uint32_t>(sqlstate::DivisionByZero), "division by zero"); break;
        }
        values.emplace_back(nullptr, std::move(value));
    }
    return std::make_unique<QuantifiedExpression>(ref(x), std::move(values), mode, Collation{});
}
}
//---------------------------------------------------------------------------
TEST(QuantifiedTranslator, ThreeValuedResultsStopAtTheFirstDecisiveComparison) {
    using enum QuantifiedMode;
    struct Case {
        std::optional<int32_t> x;
        QuantifiedMode mode;
        std::vector<Element> elements;
        string expected;
    };
    const Case cases[] = {
        {5, AllGreater, {number(1), number(2), number(3)}, "t"},
        {5, AllGreater, {number(1), number(7), raise}, "f"},
        {5, AllGreater, {number(1), null}, "NULL"},
        {5, SomeEqual, {number(1), number(5), raise}, "t"},
        {5, SomeEqual, {number(1), null}, "NULL"},
        {5, SomeEqual, {number(1), number(2)}, "f"},
        {std::nullopt, SomeEqual, {raise, number(1)}, "NULL"},
        {std::nullopt, AllLess, {raise}, "NULL"},
        {5, AllNotEqual, {number(1), number(2)}, "t"},
        {5, AllNotEqual, {number(1), number(5), raise}, "f"},
        {5, AllEqual, {number(5), number(5)}, "t"},
        {5, AllLessOrEqual, {number(5), number(6)}, "t"},
        {5, AllLess, {number(6), number(5)}, "f"},
        {5, AllGreaterOrEqual, {number(5), number(4)}, "t"},
        {5, SomeNotEqual, {number(5), number(6)}, "t"},
        {5, SomeLess, {number(5), number(4)}, "f"},
        {5, SomeLessOrEqual, {number(4), number(5)}, "t"},
        {5, SomeGreater, {number(5), null}, "NULL"},
        {5, SomeGreaterOrEqual, {number(6), number(5)}, "t"},
        {5, AllEqual, {}, "t"},
        {5, SomeEqual, {}, "f"},
    };
    for (const Case& c : cases) {
        IU x(nullableIntegerType, "x");
        auto expression = quantified(x, c.mode, c.elements);
        ExpressionRun run{expression.get(), {&x}};
        Value input = c.x ? nullableIntegerValue(*c.x) : Value::makeNull(nullableIntegerType);
        EXPECT_EQ(textOf(runExpression(run, {input})), c.expected) << quantifiedModeName(static_cast<uint32_t>(c.mode)) << " over " << c.elements.size() << " values, input " << input.toText();
    }
}
//---------------------------------------------------------------------------
TEST(QuantifiedTranslator, AReachedErrorIsRaised) {
    IU x(nullableIntegerType, "x");
    auto expression = quantified(x, QuantifiedMode::AllGreater, {number(1), raise, number(2)});
    ExpressionRun run{expression.get(), {&x}};
    EXPECT_EQ(raisedBy(run, {nullableIntegerValue(5)}), std::make_pair(string("22012"), string("division by zero")));
}
//---------------------------------------------------------------------------
TEST(QuantifiedTranslator, ANotNullableTypeHasNoNullOutcome) {
    IU x(integerType, "x");
    std::vector<ExpressionPtr> values;
    values.emplace_back(nullptr, literal(Value::makeInt32(integerType, 1)));
    values.emplace_back(nullptr, literal(Value::makeInt32(integerType, 9)));
    QuantifiedExpression expression(ref(x), std::move(values), QuantifiedMode::SomeGreater, Collation{});
    ASSERT_FALSE(typeword::isNullable(expression.getType()));
    ExpressionRun run{&expression, {&x}};
    EXPECT_EQ(textOf(runExpression(run, {Value::makeInt32(integerType, 5)})), "t");
    EXPECT_EQ(textOf(runExpression(run, {Value::makeInt32(integerType, 0)})), "f");
    EXPECT_FALSE(run.hasNullIndicator) << run.program;
    EXPECT_EQ(countOf(run.program, "phi"), 1u) << run.program;
}
//---------------------------------------------------------------------------
TEST(QuantifiedTranslator, AComputedStringInputIsFreedOnceAndAParameterNever) {
    struct Case {
        const char* input;
        string expected;
    };
    const Case cases[] = {{"ab", "f"}, {"xy", "t"}};
    for (const Case& c : cases) {
        IU s(nullableTextType, "s");
        std::vector<ExpressionPtr> values;
        values.emplace_back(nullptr, literal(nullableTextValue("AB")));
        values.emplace_back(nullptr, literal(nullableTextValue("CD")));
        QuantifiedExpression expression(std::make_unique<UnaryExpression>(operation::Upper, ref(s)), std::move(values), QuantifiedMode::AllNotEqual, Collation{});
        ExpressionRun run{&expression, {&s}};
        EXPECT_EQ(textOf(runExpression(run, {nullableTextValue(c.input)})), c.expected) << c.input;
        EXPECT_EQ(countOf(run.program, "call void freeTransient"), 1u) << run.program;
    }
    TextParameter parameter("a parameter longer than inline");
    std::vector<ExpressionPtr> values;
    values.emplace_back(nullptr, literal(nullableTextValue("other text")));
    values.emplace_back(nullptr, parameter.param());
    QuantifiedExpression expression(parameter.param(), std::move(values), QuantifiedMode::SomeEqual, Collation{});
    ExpressionRun run{&expression, {}, &parameter.acceptor};
    EXPECT_EQ(textOf(runExpression(run, {})), "t");
    EXPECT_EQ(countOf(run.program, "freeTransient"), 0u) << run.program;
    EXPECT_EQ(countOf(run.program, "makeTemporaryTransient"), 0u) << run.program;
    EXPECT_EQ(textOf(runExpression(run, {})), "t") << "the parameter survives its use";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
