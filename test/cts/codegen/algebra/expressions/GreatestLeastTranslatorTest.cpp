#include "cts/codegen/algebra/expressions/GreatestLeastTranslator.hpp"
#include "test/cts/codegen/algebra/ExpressionTestSupport.hpp"
#include "cts/algebra/expressions/GreatestLeastExpression.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <gtest/gtest.h>
#include <deque>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace greatestleasttranslatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::expressiontest;
using talvo::generatedtest::nullableTextValue;
using talvo::generatedtest::textOf;
using std::string;
//---------------------------------------------------------------------------
/// GREATEST or LEAST over the given arguments
std::unique_ptr<GreatestLeastExpression> extremeOf(GreatestLeastMode mode, std::vector<std::unique_ptr<Expression>> arguments, const Collation& collation = {}) {
    std::vector<ExpressionPtr> slots;
    for (auto& argument : arguments) slots.emplace_back(ExpressionParent(), std::move(argument));
    return std::make_unique<GreatestLeastExpression>(std::move(slots), collation, mode);
}
//---------------------------------------------------------------------------
/// The text of the extreme of integer arguments, 0 standing for NULL
string integerExtreme(GreatestLeastMode mode, const std::vector<int32_t>& values) {
    std::deque<IU> ius;
    std::vector<std::unique_ptr<Expression>> arguments;
    std::vector<IU*> bound;
    std::vector<Value> inputs;
    for (int32_t value : values) {
        ius.emplace_back(nullableIntegerType, "a");
        arguments.push_back(ref(ius.back()));
        bound.push_back(&ius.back());
        inputs.push_back(value ? Value::makeInt32(nullableIntegerType, value) : Value::makeNull(nullableIntegerType));
    }
    auto extreme = extremeOf(mode, std::move(arguments));
    ExpressionRun run{extreme.get(), bound};
    return textOf(runExpression(run, inputs));
}
//---------------------------------------------------------------------------
TEST(GreatestLeastTranslator, TheExtremeIgnoringNulls) {
    constexpr auto G = GreatestLeastMode::Greatest;
    constexpr auto L = GreatestLeastMode::Least;
    struct Case {
        GreatestLeastMode mode;
        std::vector<int32_t> values;
        string expected;
    };
    const Case cases[] = {
        {G, {0, 1, 0}, "1"}, {G, {0, 0}, "NULL"}, {L, {2, 1, 3}, "1"}, {G, {2, 1, 3}, "3"}, {G, {-5}, "-5"}, {G, {0}, "NULL"},
        {L, {0, 4, 0, -2}, "-2"}, {L, {4, 0}, "4"}, {G, {3, 3, 3}, "3"}, {L, {-1, 0, -7, 9}, "-7"},
    };
    for (const Case& c : cases) EXPECT_EQ(integerExtreme(c.mode, c.values), c.expected) << (c.mode == G ? "greatest" : "least") << " of " << c.values.size();
}
//---------------------------------------------------------------------------
TEST(GreatestLeastTranslator, MixedNullabilityAndConstants) {
    IU a(nullableIntegerType, "a"), b(integerType, "b");
    auto extreme = extremeOf(GreatestLeastMode::Least, [&] {
        std::vector<std::unique_ptr<Expression>> arguments;
        arguments.push_back(ref(a));
        arguments.push_back(ref(b));
        arguments.push_back(literal(Value::makeInt32(integerType, 10)));
        return arguments;
    }());
    ExpressionRun run{extreme.get(), {&a, &b}};
    EXPECT_EQ(textOf(runExpression(run, {Value::makeNull(nullableIntegerType), Value::makeInt32(integerType, 12)})), "10");
    EXPECT_EQ(textOf(runExpression(run, {Value::makeInt32(nullableIntegerType, 11), Value::makeInt32(integerType, 12)})), "10");
    EXPECT_EQ(textOf(runExpression(run, {Value::makeInt32(nullableIntegerType, 1), Value::makeInt32(integerType, 12)})), "1");
    EXPECT_EQ(textOf(runExpression(run, {Value::makeNull(nullableIntegerType), Value::makeInt32(integerType, -3)})), "-3");
}
//---------------------------------------------------------------------------
TEST(GreatestLeastTranslator, EqualStringsUnderTheCollationKeepTheFirst) {
    Collation caseInsensitive = parseCollationName("en_US_CI");
    struct Case {
        GreatestLeastMode mode;
        const char *a, *b;
        string expected;
    };
    const Case cases[] = {{GreatestLeastMode::Greatest, "abc", "ABC", "abc"}, {GreatestLeastMode::Greatest, "ABC", "abc", "ABC"}, {GreatestLeastMode::Least, "ABC", "abc", "ABC"}, {GreatestLeastMode::Greatest, "abc", "ABD", "ABD"}};
    for (const Case& c : cases) {
        IU a(nullableTextType, "a"), b(nullableTextType, "b");
        std::vector<std::unique_ptr<Expression>> arguments;
        arguments.push_back(ref(a));
        arguments.push_back(ref(b));
        auto extreme = extremeOf(c.mode, std::move(arguments), caseInsensitive);
        ExpressionRun run{extreme.get(), {&a, &b}};
        EXPECT_EQ(textOf(runExpression(run, {nullableTextValue(c.a), nullableTextValue(c.b)})), c.expected) << c.a << " " << c.b;
    }
}
//---------------------------------------------------------------------------
TEST(GreatestLeastTranslator, ComputedStringsNotChosenAreFreedAndTheResultHandedOn) {
    struct Case {
        GreatestLeastMode mode;
        Value a, b, c;
        string expected;
    };
    Value null = Value::makeNull(nullableTextType);
    const Case cases[] = {
        {GreatestLeastMode::Greatest, nullableTextValue("b"), nullableTextValue("a long text beyond the inline size"), nullableTextValue("c"), "C"},
        {GreatestLeastMode::Least, nullableTextValue("b"), nullableTextValue("a long text beyond the inline size"), nullableTextValue("c"), "A LONG TEXT BEYOND THE INLINE SIZE"},
        {GreatestLeastMode::Greatest, null, nullableTextValue("x"), null, "X"},
        {GreatestLeastMode::Least, null, null, null, "NULL"},
    };
    for (const Case& c : cases) {
        IU a(nullableTextType, "a"), b(nullableTextType, "b"), x(nullableTextType, "c");
        std::vector<std::unique_ptr<Expression>> arguments;
        for (IU* iu : {&a, &b, &x}) arguments.push_back(std::make_unique<UnaryExpression>(operation::Upper, ref(*iu)));
        auto extreme = extremeOf(c.mode, std::move(arguments));
        ExpressionRun run{extreme.get(), {&a, &b, &x}};
        EXPECT_EQ(textOf(runExpression(run, {c.a, c.b, c.c})), c.expected);
        // Each of the two comparisons frees the loser on each of its two paths
        EXPECT_EQ(countOf(run.program, "call void freeTransient"), 4u) << run.program;
        EXPECT_EQ(countOf(run.program, "makeTransientTemporary ("), 1u);
        EXPECT_EQ(run.marker, 0) << "the consumer owns the result";
    }
    // Bound strings are compared in place
    IU a(nullableTextType, "a"), b(nullableTextType, "b");
    std::vector<std::unique_ptr<Expression>> arguments;
    arguments.push_back(ref(a));
    arguments.push_back(ref(b));
    auto bound = extremeOf(GreatestLeastMode::Greatest, std::move(arguments));
    ExpressionRun run{bound.get(), {&a, &b}};
    EXPECT_EQ(textOf(runExpression(run, {nullableTextValue("p"), nullableTextValue("q")})), "q");
    EXPECT_EQ(countOf(run.program, "freeTransient"), 0u) << run.program;

    // A bound and a computed string: whichever wins, the result is right and the copy is freed only where it loses
    struct Mixed {
        const char *bound, *computed;
        string expected;
    };
    const Mixed mixed[] = {{"zz", "a", "zz"}, {"AA", "b", "B"}, {"B", "b", "B"}};
    for (const Mixed& m : mixed) {
        IU p(nullableTextType, "p"), q(nullableTextType, "q");
        std::vector<std::unique_ptr<Expression>> both;
        both.push_back(ref(p));
        both.push_back(std::make_unique<UnaryExpression>(operation::Upper, ref(q)));
        auto extreme = extremeOf(GreatestLeastMode::Greatest, std::move(both));
        ExpressionRun mixedRun{extreme.get(), {&p, &q}};
        EXPECT_EQ(textOf(runExpression(mixedRun, {nullableTextValue(m.bound), nullableTextValue(m.computed)})), m.expected) << m.bound << " " << m.computed;
        EXPECT_EQ(countOf(mixedRun.program, "call void freeTransient"), 1u) << mixedRun.program;
        EXPECT_EQ(countOf(mixedRun.program, "makeTransientTemporary ("), 1u);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
