#include "cts/codegen/algebra/expressions/ComparisonTranslator.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include <gtest/gtest.h>
#include <optional>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace comparisontranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::expressiontest;
using talvo::generatedtest::textOf;
using std::string;
//---------------------------------------------------------------------------
namespace {
/// The comparison of two integers (nullopt: NULL) as generated code computes it
string compareIntegers(std::optional<int32_t> l, std::optional<int32_t> r, ComparisonMode mode, string* program = nullptr) {
    auto value = [](std::optional<int32_t> v) { return v ? Value::makeInt32(nullableIntegerType, *v) : Value::makeNull(nullableIntegerType); };
    IU a(nullableIntegerType, "a"), b(nullableIntegerType, "b");
    ComparisonExpression comparison(ref(a), ref(b), mode);
    ExpressionRun run{&comparison, {&a, &b}};
    string result = textOf(runExpression(run, {value(l), value(r)}));
    if (program) *program = run.program;
    return result;
}
}
//---------------------------------------------------------------------------
TEST(ComparisonTranslator, EveryCodeWithNulls) {
    const std::optional<int32_t> operands[] = {1, 2, std::nullopt};
    for (uint32_t code = 0; code < 8; ++code) {
        auto mode = static_cast<ComparisonMode>(code);
        for (auto l : operands)
            for (auto r : operands) {
                string expected;
                if (mode == ComparisonMode::Is || mode == ComparisonMode::IsNot) {
                    bool same = (!l && !r) || (l && r && *l == *r);
                    expected = (same == (mode == ComparisonMode::Is)) ? "t" : "f";
                } else if (!l || !r) {
                    expected = "NULL";
                } else {
                    bool holds = false;
                    switch (mode) {
                        case ComparisonMode::Equal: holds = *l == *r; break;
                        case ComparisonMode::NotEqual: holds = *l != *r; break;
                        case ComparisonMode::Less: holds = *l < *r; break;
                        case ComparisonMode::LessOrEqual: holds = *l <= *r; break;
                        case ComparisonMode::Greater: holds = *l > *r; break;
                        case ComparisonMode::GreaterOrEqual: holds = *l >= *r; break;
                        default: break;
                    }
                    expected = holds ? "t" : "f";
                }
                EXPECT_EQ(compareIntegers(l, r, mode), expected) << comparisonModeName(code) << " " << (l ? std::to_string(*l) : "NULL") << " " << (r ? std::to_string(*r) : "NULL");
            }
    }
}
//---------------------------------------------------------------------------
TEST(ComparisonTranslator, GreaterIsLessWithTheOperandsSwapped) {
    for (auto [greater, less] : {std::pair{ComparisonMode::Greater, ComparisonMode::Less}, std::pair{ComparisonMode::GreaterOrEqual, ComparisonMode::LessOrEqual}}) {
        string swapped, direct;
        compareIntegers(1, 2, greater, &swapped);
        IU a(nullableIntegerType, "a"), b(nullableIntegerType, "b");
        ComparisonExpression comparison(ref(b), ref(a), less);
        ExpressionRun run{&comparison, {&a, &b}};
        runExpression(run, {Value::makeInt32(nullableIntegerType, 1), Value::makeInt32(nullableIntegerType, 2)});
        EXPECT_EQ(swapped, run.program);
    }
}
//---------------------------------------------------------------------------
TEST(ComparisonTranslator, TextsCompareUnderTheCollation) {
    Collation caseInsensitive = parseCollationName("en_US_CI");
    struct Case {
        const char* l;
        const char* r;
        const Collation* collation;
        string expected;
    };
    const Case cases[] = {{"abc", "ABC", nullptr, "f"}, {"abc", "ABC", &caseInsensitive, "t"}, {"abc", "abd", &caseInsensitive, "f"}};
    for (const Case& c : cases) {
        IU a(nullableTextType, "a"), b(nullableTextType, "b");
        ComparisonExpression comparison(ref(a), ref(b), ComparisonMode::Equal, c.collation ? *c.collation : Collation{});
        ExpressionRun run{&comparison, {&a, &b}};
        EXPECT_EQ(textOf(runExpression(run, {generatedtest::nullableTextValue(c.l), generatedtest::nullableTextValue(c.r)})), c.expected) << c.l << " = " << c.r;
    }
}
//---------------------------------------------------------------------------
TEST(ComparisonTranslator, TheOperandsTranslatorsComeFirstInOperandOrder) {
    CodeGen codegen(true);
    CompilationContext context(codegen, nullptr, false);
    Pipeline pipeline(nullptr, 0, nullptr);
    IU a(integerType, "a"), b(integerType, "b");
    ComparisonExpression comparison(ref(a), ref(b), ComparisonMode::Less);
    ExpressionTranslator* translator = context.createExpressionTranslator(&comparison, &pipeline);
    ASSERT_EQ(pipeline.expressionTranslators.size(), 3u);
    EXPECT_EQ(pipeline.expressionTranslators[0]->expression, comparison.getLeft().get());
    EXPECT_EQ(pipeline.expressionTranslators[1]->expression, comparison.getRight().get());
    EXPECT_EQ(pipeline.expressionTranslators[2], translator);
    EXPECT_EQ(context.expressionTranslators.size(), 3u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
