/*
 * Exercises COALESCE over columns and constants, from the shortening of its argument list to its
 * type, constant value, hash, estimate and plan text. The cases lean on nullability: x and z can
 * be NULL, while y and the integer constants cannot, and this decides where a list ends and
 * whether the result can be NULL. Types are cached in the nodes, so a changed column reaches the
 * COALESCE only after its reference and then the node itself have been updated, in that order.
 * Trees that simplification may replace are examined through the owning root pointer.
 */
#include "cts/algebra/expressions/CoalesceExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "test/cts/algebra/CaseTestSupport.hpp"
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace coalesceexpressiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::casetest;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
class CoalesceExpressionTest : public OperationTest {
    protected:
    /// Integer, nullable
    IU z{typeOf(SqlTypeId::Integer, true), "z"};

    /// COALESCE over the arguments
    template <typename... Args>
    static unique_ptr<CoalesceExpression> coalesce(Args... args) { return make_unique<CoalesceExpression>(expressions(std::move(args)...)); }
};
//---------------------------------------------------------------------------
TEST_F(CoalesceExpressionTest, Simplify)
// NULL constants go, the list ends after an argument that is never NULL, short lists collapse
{
    struct Case {
        const char* name;
        function<unique_ptr<Expression>()> build;
        const char* expected;
    };
    // In the first case the NULL goes, x stays because it may be NULL, 5 stays as the last
    // argument that can be reached, and z behind it is cut, which leaves coalesce(x, 5). When one
    // argument remains, it takes the place of the whole node; when none remains, the result is a
    // NULL constant.
    Case cases[] = {
        {"leading NULL and a constant cut", [&] { return coalesce(nullConst(SqlTypeId::Integer), ref(x), intConst(5), ref(z)); }, "coalesce(x, 5)"},
        {"constant after NULL", [&] { return coalesce(nullConst(SqlTypeId::Integer), intConst(5), ref(z)); }, "5"},
        {"only NULLs", [&] { return coalesce(nullConst(SqlTypeId::Integer), nullConst(SqlTypeId::Integer)); }, "NULL"},
        {"single argument", [&] { return coalesce(ref(x)); }, "x"},
        {"non-nullable column cuts", [&] { return coalesce(ref(x), ref(y), ref(z)); }, "coalesce(x, y)"},
        {"nullable columns stay", [&] { return coalesce(ref(x), ref(z)); }, "coalesce(x, z)"},
        {"NULLs between columns", [&] { return coalesce(ref(x), nullConst(SqlTypeId::Integer), ref(z), nullConst(SqlTypeId::Integer)); }, "coalesce(x, z)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(simplifiedText(c.build()), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST_F(CoalesceExpressionTest, SimplifiedListKeepsLinks)
// Removing arguments moves the later ones down with their owner slots and parent
{
    // The six arguments shrink to three, and the survivors move by different distances: x from
    // slot 1 to 0, z from 3 to 1, the constant from 4 to 2. A link left pointing at an old slot
    // would show up in the link check.
    ExpressionPtr root(ExpressionParent(), coalesce(nullConst(SqlTypeId::Integer), ref(x), nullConst(SqlTypeId::Integer), ref(z), intConst(1), ref(x)));
    // The root is passed along as its own slot, so that simplification could put another node in
    // its place.
    root->simplify(nullptr, OptimizerPhase::Simplify, nullptr, root, 0);
    ASSERT_EQ(describeTree(*root), "coalesce(x, z, 1)");
    EXPECT_TRUE(linksHold(*root));
    // A hash over the former six arguments would not describe the three that remain, so none may
    // count as valid after the list has changed.
    EXPECT_FALSE(root->hasValidHash());
}
//---------------------------------------------------------------------------
TEST_F(CoalesceExpressionTest, TypeRule)
// The first argument's type, not nullable when any argument is not nullable
{
    auto numeric = [](bool nullable) { return typeword::make(SqlTypeId::Numeric, 10, 2, nullable); };
    IU a{numeric(true), "a"}, b{numeric(false), "b"}, c{typeword::make(SqlTypeId::Numeric, 12, 4, true), "c"};
    // Only nullability is combined across the arguments. Precision and scale come from the first
    // one alone: numeric(10,2) before numeric(12,4) gives numeric(10,2), and the reverse order
    // gives numeric(12,4).
    EXPECT_EQ(coalesce(ref(a), ref(b))->getType(), numeric(false));
    EXPECT_EQ(coalesce(ref(a), ref(c))->getType(), numeric(true));
    EXPECT_EQ(coalesce(ref(c), ref(a))->getType(), typeword::make(SqlTypeId::Numeric, 12, 4, true));
}
//---------------------------------------------------------------------------
TEST_F(CoalesceExpressionTest, UpdateTypeAfterArgumentLosesNullability)
// The type changes only through updateType
{
    auto e = coalesce(ref(x), ref(z));
    // The return value reports whether the type changed, not whether the call succeeded.
    EXPECT_FALSE(e->updateType());
    z.type = typeOf(SqlTypeId::Integer);
    // The column reference holds a type of its own, so it must be refreshed before the COALESCE,
    // which derives its type from its arguments. In the other order the parent would still see a
    // nullable z.
    ASSERT_TRUE((*e->getChildSlot(1))->updateType());
    EXPECT_EQ(e->getType(), typeOf(SqlTypeId::Integer, true));
    EXPECT_TRUE(e->updateType());
    EXPECT_EQ(e->getType(), typeOf(SqlTypeId::Integer));
    EXPECT_FALSE(e->updateType());
}
//---------------------------------------------------------------------------
TEST_F(CoalesceExpressionTest, EvaluateConstant)
// The first constant that is not NULL; no value after a non-constant or beyond 16 arguments when cheap
{
    auto value = coalesce(nullConst(SqlTypeId::Integer), intConst(3), intConst(4))->evaluateConstant(false);
    // Guards the accesses below, as an empty optional must not be dereferenced.
    ASSERT_TRUE(value);
    EXPECT_EQ(value->getInt32(), 3);
    // Not nullable although the first argument is NULL, because the constant 3 makes the type of
    // the whole expression non-nullable.
    EXPECT_EQ(value->type, typeOf(SqlTypeId::Integer));

    auto allNull = coalesce(nullConst(SqlTypeId::Integer), nullConst(SqlTypeId::Integer));
    value = allNull->evaluateConstant(false);
    ASSERT_TRUE(value);
    // A value that is NULL differs from an empty optional: the first means the result is known to
    // be NULL, the second that no constant result is known.
    EXPECT_TRUE(value->isNull);
    EXPECT_EQ(value->type, allNull->getType());

    // x may hold a value at run time and would then win, so the constant behind it decides
    // nothing.
    EXPECT_FALSE(coalesce(ref(x), intConst(3))->evaluateConstant(false));

    // Sixteen NULLs and then 1 make 17 arguments, one over the limit of the cheap evaluation, and
    // the only usable value comes last. The cheap call gives up, while the full one walks the
    // whole list and finds 1.
    vector<ExpressionPtr> arguments;
    for (int i = 0; i < 16; ++i) arguments.emplace_back(nullptr, nullConst(SqlTypeId::Integer));
    arguments.emplace_back(nullptr, intConst(1));
    CoalesceExpression longList(std::move(arguments));
    EXPECT_FALSE(longList.evaluateConstant(true));
    value = longList.evaluateConstant(false);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->getInt32(), 1);
}
//---------------------------------------------------------------------------
TEST_F(CoalesceExpressionTest, EqualityAndHash)
// The argument order is part of equality and hash; a copy is equal
{
    auto a = coalesce(ref(x), ref(z));
    auto b = coalesce(ref(x), ref(z));
    auto swapped = coalesce(ref(z), ref(x));
    EXPECT_TRUE(a->equals(*b));
    EXPECT_EQ(a->getHash(), b->getHash());
    EXPECT_FALSE(a->equals(*swapped));
    // Unequal hashes are not owed to unequal expressions in general, but a combination that
    // ignored the order, such as a plain sum, would collide for these two lists.
    EXPECT_NE(a->getHash(), swapped->getHash());
    // The longer list begins with the same two arguments, so comparing just the common prefix
    // would wrongly report equality.
    EXPECT_FALSE(a->equals(*coalesce(ref(x), ref(z), ref(y))));

    auto copy = a->clone(nullptr);
    EXPECT_TRUE(copy->equals(*a));
    EXPECT_EQ(copy->getHash(), a->getHash());
    EXPECT_TRUE(linksHold(*copy));
}
//---------------------------------------------------------------------------
TEST_F(CoalesceExpressionTest, Flags)
// Constant only when every argument is; never strict
{
    // The whole flag word is compared, so a strict bit would fail the test too. COALESCE cannot be
    // strict because a NULL argument does not make its result NULL: coalesce(NULL, 1) is 1.
    EXPECT_EQ(coalesce(intConst(1), intConst(2))->getFlags(), expressionflags::isConstant | expressionflags::isValid);
    EXPECT_EQ(coalesce(intConst(1), ref(x))->getFlags(), expressionflags::isValid);
}
//---------------------------------------------------------------------------
TEST_F(CoalesceExpressionTest, Estimate)
// One plus the sum of the arguments' distinct counts minus one
{
    x.estimate = makeDistinctEstimate(4);
    z.estimate = makeDistinctEstimate(10);
    // With 4, 10 and one distinct values this is 1 + 3 + 9 + 0 = 13; the constant adds nothing.
    EXPECT_DOUBLE_EQ(coalesce(ref(x), ref(z), intConst(1))->getEstimate(nullptr)->distinctCount(), 1 + 3 + 9 + 0);
}
//---------------------------------------------------------------------------
TEST_F(CoalesceExpressionTest, ChildSlots)
// One slot per argument, then null
{
    auto e = coalesce(ref(x), ref(z));
    EXPECT_EQ(describeTree(**e->getChildSlot(0)), "x");
    EXPECT_EQ(describeTree(**e->getChildSlot(1)), "z");
    // Code that walks the children can stop at this null instead of asking for their number.
    EXPECT_EQ(e->getChildSlot(2), nullptr);
}
//---------------------------------------------------------------------------
TEST_F(CoalesceExpressionTest, PlanRoundTrip)
// Written and read back gives an equal expression with the same text
{
    // Left unsimplified on purpose, since simplification would reduce it to 7 and no COALESCE
    // would be written.
    auto e = coalesce(nullConst(SqlTypeId::Integer), intConst(7));
    string text = writeExpressionText(*e);
    EXPECT_NE(text.find("\"expression\":\"coalesce\""), string::npos) << text;
    expectPlanRoundTrip(*e);
}
//---------------------------------------------------------------------------
TEST_F(CoalesceExpressionTest, ReadingErrors)
// "values" is required and must be a non-empty array
{
    // The cases fail at successive stages: the key is missing, its value is no array, the array is
    // empty. An empty list has to be refused because the type is taken from the first argument.
    expectReadErrors({
        {R"({"expression": "coalesce"})", "unknown entry"},
        {R"({"expression": "coalesce", "values": 1})", "array expected"},
        {R"({"expression": "coalesce", "values": []})", "coalesce without arguments"},
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
