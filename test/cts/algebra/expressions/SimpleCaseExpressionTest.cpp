/*
 * Checks the simple CASE, which compares one input with a list of values: its simplification,
 * constant evaluation, child slots, typing, estimates and plan text. The trees are built by a
 * helper that takes over the input, the value and result pairs and an optional ELSE. Several tests
 * turn on the same distinction, namely whether a comparison can be decided from constants or has
 * to wait for a row. Others follow the optional ELSE, whose absence affects the type, the equality
 * and the written text.
 */
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/SimpleCaseExpression.hpp"
#include "test/cts/algebra/CaseTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace simplecaseexpressiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::casetest;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using SimpleCaseExpressionTest = OperationTest;
//---------------------------------------------------------------------------
/// A simple CASE
unique_ptr<SimpleCaseExpression> simpleCase(unique_ptr<Expression> input, vector<ExpressionPair> cases, unique_ptr<Expression> elseResult = nullptr, const Collation& collation = {}) {
    // A missing ELSE is passed on as a null pointer and not replaced by a NULL constant, so the
    // tests can tell the two forms apart.
    return make_unique<SimpleCaseExpression>(std::move(input), std::move(cases), std::move(elseResult), collation);
}
//---------------------------------------------------------------------------
TEST_F(SimpleCaseExpressionTest, Simplify)
// Constant case values are converted to the input's type, decided against a constant input, or dropped when they never match
{
    struct Case {
        const char* name;
        function<unique_ptr<Expression>()> build;
        const char* expected;
    };
    // A COALESCE with one argument simplifies to that argument. If x comes out, the ELSE was
    // itself simplified when it replaced the CASE; otherwise the COALESCE would still show.
    auto coalesceX = [&] { return make_unique<CoalesceExpression>(expressions(ref(x))); };
    // For the constant input 2, the value 1 is ruled out and 2 matches, giving b. If the column x
    // comes first, nothing may be decided after it, since x could be 2 and would then win. Against
    // the integer y, 5000000000 exceeds the largest 32-bit integer 2147483647 and can never match,
    // while the bigint 7 fits and is converted. Once no case is left, the ELSE replaces the CASE,
    // or NULL if there is none.
    Case cases[] = {
        {"NULL input takes the simplified ELSE", [&] { return simpleCase(nullConst(SqlTypeId::Integer), branches(branch(intConst(1), textConst("a"))), coalesceX()); }, "x"},
        {"NULL input without ELSE", [&] { return simpleCase(nullConst(SqlTypeId::Integer), branches(branch(intConst(1), textConst("a")))); }, "NULL"},
        {"constant input matches", [&] { return simpleCase(intConst(2), branches(branch(intConst(1), textConst("a")), branch(intConst(2), textConst("b"))), textConst("c")); }, "b"},
        {"constant input matches nothing", [&] { return simpleCase(intConst(3), branches(branch(intConst(1), textConst("a")), branch(intConst(2), textConst("b"))), textConst("c")); }, "c"},
        {"no decisions after a column value", [&] { return simpleCase(intConst(2), branches(branch(ref(x), textConst("a")), branch(intConst(2), textConst("b")))); }, "case 2 when x then a when 2 then b end"},
        {"values that cannot match go, exact ones convert",
         [&] { return simpleCase(ref(y), branches(branch(numericConst(15, 2, 1), textConst("a")), branch(bigConst(5000000000), textConst("b")), branch(bigConst(7), textConst("c"))), textConst("d")); },
         "case y when 7 then c else d end"},
        {"NULL of another type goes", [&] { return simpleCase(ref(y), branches(branch(nullConst(SqlTypeId::Integer), textConst("a")), branch(intConst(1), textConst("b")))); }, "case y when 1 then b end"},
        {"NULL of the input's type stays", [&] { return simpleCase(ref(x), branches(branch(nullConst(SqlTypeId::Integer), textConst("a")))); }, "case x when NULL then a end"},
        {"every case gone leaves the ELSE", [&] { return simpleCase(ref(y), branches(branch(numericConst(15, 2, 1), textConst("a"))), coalesceX()); }, "x"},
        {"every case gone without ELSE", [&] { return simpleCase(ref(y), branches(branch(numericConst(15, 2, 1), textConst("a")))); }, "NULL"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(simplifiedText(c.build()), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(SimpleCaseExpressionTest, ConvertedValueHasInputType)
// A bigint case value becomes an integer constant of the input's type; links stay right
{
    // The first value can never equal an integer and is dropped, so the converted 7 should be the
    // single case left.
    auto root = simplified(simpleCase(ref(y), branches(branch(numericConst(15, 2, 1), textConst("a")), branch(bigConst(7), textConst("c")))));
    ASSERT_EQ(root->getKind(), ExpressionKind::SimpleCase);
    auto& result = static_cast<SimpleCaseExpression&>(*root);
    ASSERT_EQ(result.getCases().size(), 1u);
    // The comparison runs in the type of the input, so the constant needs that type and not just
    // the same printed text.
    EXPECT_EQ(result.getCases()[0].first->getType(), y.type);
    EXPECT_TRUE(linksHold(*root));
    // Dropping and converting cases changes the content, so a hash computed earlier must not be
    // kept. A stale one would make equal expressions look different.
    EXPECT_FALSE(root->hasValidHash());
}
//---------------------------------------------------------------------------
TEST_F(SimpleCaseExpressionTest, EvaluateConstant)
// The first equal case's constant result; no value past 16 cases when cheap
{
    vector<ExpressionPair> cases;
    // The values 1 to 17 have the results 101 to 117. The input 17 matches the last case alone,
    // one past the cheap limit of 16, so cheap evaluation returns nothing and the full one 117.
    for (int i = 1; i <= 17; ++i) cases.push_back(branch(intConst(i), intConst(100 + i)));
    auto e = simpleCase(intConst(17), std::move(cases));
    EXPECT_FALSE(e->evaluateConstant(true));
    auto value = e->evaluateConstant(false);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->getInt32(), 117);

    auto noMatch = simpleCase(intConst(5), branches(branch(intConst(1), intConst(10))));
    // One case is within the cheap limit. Nothing matches and there is no ELSE, so the result is a
    // known NULL of the CASE's type, not a missing value.
    value = noMatch->evaluateConstant(true);
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->isNull);
    EXPECT_EQ(value->type, noMatch->getType());
    // The match is certain here, but its result is a column. In the next line the result is
    // constant, but the input is not.
    EXPECT_FALSE(simpleCase(intConst(1), branches(branch(intConst(1), ref(x))))->evaluateConstant(false));
    EXPECT_FALSE(simpleCase(ref(x), branches(branch(intConst(1), intConst(2))))->evaluateConstant(false));
}
//---------------------------------------------------------------------------
TEST_F(SimpleCaseExpressionTest, ChildSlots)
// 0 the input, then value and result per case, then the ELSE slot even when empty
{
    // Case i has its value in slot 1 + 2i and its result in slot 2 + 2i. With one case, the ELSE
    // slot is therefore number 3.
    auto e = simpleCase(ref(x), branches(branch(intConst(1), ref(y))));
    EXPECT_EQ(describeTree(**e->getChildSlot(0)), "x");
    EXPECT_EQ(describeTree(**e->getChildSlot(1)), "1");
    EXPECT_EQ(describeTree(**e->getChildSlot(2)), "y");
    // An empty ELSE still has a slot; the null pointer for slot 4 is what ends a walk over the
    // children.
    ASSERT_NE(e->getChildSlot(3), nullptr);
    EXPECT_FALSE(*e->getChildSlot(3));
    EXPECT_EQ(e->getChildSlot(4), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(SimpleCaseExpressionTest, TypeEqualityAndHash)
// The type is the first result's, nullable when a result is or no ELSE
// catches the rest; the collation is compared whole
{
    // The results are y and then x, so the nullability comes from the second result even when
    // there is an ELSE.
    auto build = [&](const Collation& collation, bool withElse) { return simpleCase(ref(x), branches(branch(intConst(1), ref(y)), branch(intConst(2), ref(x))), withElse ? intConst(0) : nullptr, collation); };
    // The names agree in their first eight characters, so comparing only that much would make the
    // two trees equal.
    Collation a = parseCollationName("sr_Cyrl_BA"), b = parseCollationName("sr_Cyrl_ME");
    auto e = build(a, true);
    EXPECT_EQ(e->getType(), x.type);
    // With y as the only branch result and a constant ELSE the type is y.type; dropping the ELSE
    // turns it into x.type.
    EXPECT_EQ(simpleCase(ref(x), branches(branch(intConst(1), ref(y))), intConst(0), a)->getType(), y.type);
    EXPECT_EQ(simpleCase(ref(x), branches(branch(intConst(1), ref(y))), nullptr, a)->getType(), x.type);
    EXPECT_TRUE(e->equals(*build(a, true)));
    EXPECT_EQ(e->getHash(), build(a, true)->getHash());
    EXPECT_FALSE(e->equals(*build(b, true)));
    // The missing ELSE is tested on either side, as the comparison has to cope with a null child
    // both in itself and in the other tree.
    EXPECT_FALSE(e->equals(*build(a, false)));
    EXPECT_FALSE(build(a, false)->equals(*e));
    auto copy = e->clone(nullptr);
    EXPECT_TRUE(copy->equals(*e));
    EXPECT_TRUE(linksHold(*copy));
    // The flags are compared as a whole, so a further flag picked up from a child would fail here.
    EXPECT_EQ(e->getFlags(), expressionflags::isValid);
}
//---------------------------------------------------------------------------
TEST_F(SimpleCaseExpressionTest, Estimate)
// The combined distinct count of the results, capped by the input's
{
    // The results could supply far more than 3 distinct values, but the input x has just 3, and
    // one input value leads to one case. The input's count is therefore the limit.
    x.estimate = makeDistinctEstimate(3);
    y.estimate = makeDistinctEstimate(50);
    auto capped = simpleCase(ref(x), branches(branch(intConst(1), ref(y)), branch(intConst(2), ref(y))));
    EXPECT_DOUBLE_EQ(capped->getEstimate(nullptr)->distinctCount(), 3);
    // The sum starts at 1, and each result adds its distinct count less one: 0 for the constant 5,
    // and 2 for x both as a result and as the ELSE. That makes 5, well below the 50 of the input
    // y, so the cap does not apply.
    auto results = simpleCase(ref(y), branches(branch(intConst(1), intConst(5)), branch(intConst(2), ref(x))), ref(x));
    EXPECT_DOUBLE_EQ(results->getEstimate(nullptr)->distinctCount(), 1 + 0 + 2 + 2);
}
//---------------------------------------------------------------------------
TEST_F(SimpleCaseExpressionTest, PlanRoundTrip)
// Written and read back gives an equal CASE; no "else" key without ELSE
{
    for (bool withElse : {false, true}) {
        SCOPED_TRACE(withElse ? "with ELSE" : "without ELSE");
        // The collation is given so that the round trip covers it too: equality compares it, and
        // losing it in the text would make the trees differ.
        auto e = simpleCase(textConst("k"), branches(branch(textConst("a"), intConst(1)), branch(textConst("b"), intConst(2))), withElse ? intConst(3) : nullptr, parseCollationName("en_US_CI"));
        string text = writeExpressionText(*e);
        EXPECT_EQ(text.find("\"else\"") != string::npos, withElse) << text;
        expectPlanRoundTrip(*e);
    }
}
//---------------------------------------------------------------------------
TEST_F(SimpleCaseExpressionTest, ReadingErrors)
// The required members and their shapes
{
    // The texts go from missing members to wrong shapes: first the input is absent, then the
    // cases; then the cases are no array, hold a number, or lack a result. An empty list has the
    // right shape but is refused on its own, as the type is taken from the first result.
    expectReadErrors({
        {R"({"expression":"simplecase", "cases":[]})", "unknown entry"},
        {R"({"expression":"simplecase", "input":)" + integerOneText + "}", "unknown entry"},
        {R"({"expression":"simplecase", "input":)" + integerOneText + R"(, "cases":1})", "array expected"},
        {R"({"expression":"simplecase", "input":)" + integerOneText + R"(, "cases":[1]})", "object expected"},
        {R"({"expression":"simplecase", "input":)" + integerOneText + R"(, "cases":[{"value":)" + integerOneText + "}]}", "unknown entry"},
        {R"({"expression":"simplecase", "input":)" + integerOneText + R"(, "cases":[]})", "case without branches"},
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
