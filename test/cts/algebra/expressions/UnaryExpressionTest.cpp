/*
 * Checks how unary operations, such as negation and the tests for NULL, are simplified, typed,
 * compared and written to plan text. The trees are built from references, constants and
 * comparisons, and simplification takes them over and returns the root that is left, which may be
 * of another kind. Most results are compared as text; kind, type, parent links and equality are
 * checked where the text does not show them.
 */
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "test/cts/algebra/OperationTestSupport.hpp"
#include <gtest/gtest.h>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace unaryexpressiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operationtest;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using UnaryExpressionTest = OperationTest;
//---------------------------------------------------------------------------
/// A unary operation
unique_ptr<Expression> unary(uint32_t operation, unique_ptr<Expression> input) { return make_unique<UnaryExpression>(operation, std::move(input)); }
//---------------------------------------------------------------------------
TEST_F(UnaryExpressionTest, Simplification)
// The rules in order, each as the tree it leaves
{
    using enum ComparisonMode;
    // Negating a comparison flips its mode and stays correct for NULL: both x < y and x >= y are
    // NULL if an operand is. "is" never yields NULL, so it turns into "is not". The null tests use
    // the type: y can't be NULL, so isnotnull(y) is true without knowing its value, while x is
    // nullable and keeps the test. Constant operands are evaluated, and not NULL stays NULL.
    SimplificationCase cases[] = {
        {"not not", [&] { return unary(operation::Not, unary(operation::Not, ref(b))); }, 0, "b"},
        {"not <", [&] { return unary(operation::Not, compare(ref(x), Less, ref(y))); }, 0, "(x >= y)"},
        {"not =", [&] { return unary(operation::Not, compare(ref(x), Equal, ref(y))); }, 0, "(x <> y)"},
        {"not is", [&] { return unary(operation::Not, compare(ref(x), Is, ref(y))); }, 0, "(x is not y)"},
        {"not >", [&] { return unary(operation::Not, compare(ref(x), Greater, ref(y))); }, 0, "(x <= y)"},
        {"not of a reference stays", [&] { return unary(operation::Not, ref(b)); }, 0, "not(b)"},
        {"isnotnull of a non-nullable operand", [&] { return unary(operation::IsNotNull, ref(y)); }, 0, "true"},
        {"isnotnull of a nullable operand", [&] { return unary(operation::IsNotNull, ref(x)); }, 0, "isnotnull(x)"},
        {"isnull of a nullable operand", [&] { return unary(operation::IsNull, ref(x)); }, 0, "isnull(x)"},
        {"falseornull", [&] { return unary(operation::FalseOrNull, ref(x)); }, 0, "falseornull(x)"},
        {"falseornull as a condition", [&] { return unary(operation::FalseOrNull, ref(x)); }, 2, "false"},
        {"trueornull", [&] { return unary(operation::TrueOrNull, ref(x)); }, 0, "trueornull(x)"},
        {"trueornull as a condition", [&] { return unary(operation::TrueOrNull, ref(x)); }, 2, "isnotnull(x)"},
        {"not true", [&] { return unary(operation::Not, boolConst(true)); }, 0, "false"},
        {"not NULL", [&] { return unary(operation::Not, nullConst(SqlTypeId::Bool)); }, 0, "NULL"},
        {"not NULL as a condition", [&] { return unary(operation::Not, nullConst(SqlTypeId::Bool)); }, 2, "false"},
        {"isnull NULL", [&] { return unary(operation::IsNull, nullConst(SqlTypeId::Integer)); }, 0, "true"},
        {"isnull 5", [&] { return unary(operation::IsNull, intConst(5)); }, 0, "false"},
        {"trueornull NULL", [&] { return unary(operation::TrueOrNull, nullConst(SqlTypeId::Integer)); }, 0, "NULL"},
        {"falseornull 5", [&] { return unary(operation::FalseOrNull, intConst(5)); }, 0, "false"},
        {"not of a folded comparison", [&] { return unary(operation::Not, compare(intConst(1), Less, intConst(2))); }, 0, "false"},
    };
    // The number in a case is passed on to simplification, and 2 marks a condition, where NULL
    // counts like false. There falseornull(x) can never pass and becomes false, while
    // trueornull(x) passes exactly for x that is not NULL and becomes isnotnull(x). With 0 the two
    // outcomes must stay distinct, so both are kept.
    expectSimplifications(cases);
}
//---------------------------------------------------------------------------
TEST_F(UnaryExpressionTest, TrueOrNullInAConditionBecomesNotNullable)
// The operation changes in place with a non-nullable bool type
{
    // x is nullable, so trueornull(x) starts out with a nullable type that has to be replaced
    // together with the operation.
    ExpressionPtr root = simplified(unary(operation::TrueOrNull, ref(x)), 2);
    EXPECT_EQ(root->getKind(), ExpressionKind::Unary);
    EXPECT_EQ(root->getType(), typeOf(SqlTypeId::Bool));
    // The changed expression must match a newly built one, otherwise two forms of the same test
    // would not be recognized as equal.
    EXPECT_TRUE(root->equals(*unary(operation::IsNotNull, ref(x))));
}
//---------------------------------------------------------------------------
TEST_F(UnaryExpressionTest, NotOfADisjunctionBecomesAConjunction)
// Each argument is negated and simplified (x < 1 became x <= 0 first); an "and" under "not" stays
{
    // The arguments start without a parent, and the disjunction takes over the whole vector when
    // it is built.
    vector<ExpressionPtr> arguments;
    arguments.emplace_back(ExpressionParent(), compare(ref(x), ComparisonMode::Less, intConst(1)));
    arguments.emplace_back(ExpressionParent(), ref(b));
    arguments.emplace_back(ExpressionParent(), compare(ref(y), ComparisonMode::Equal, intConst(2)));
    ExpressionPtr root = simplified(unary(operation::Not, make_unique<NaryExpression>(operation::Or, std::move(arguments))));
    // The three arguments turn out differently: x <= 0 flips to x > 0, y = 2 flips to y <> 2, and
    // b has no opposite form and is wrapped in a "not". Their order is kept.
    EXPECT_EQ(describe(*root), "and((x > 0), not(b), (y <> 2))");
    Expression* conjunction = root.get();
    // The arguments now hang below another expression than the one they were built for. A parent
    // link left behind would lead later rewrites that walk upwards to the wrong place.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(conjunction->getChildSlot(i)->get()->getParentExpression(), conjunction);

    vector<ExpressionPtr> both;
    both.emplace_back(ExpressionParent(), ref(b));
    both.emplace_back(ExpressionParent(), compare(ref(y), ComparisonMode::Equal, intConst(2)));
    ExpressionPtr kept = simplified(unary(operation::Not, make_unique<NaryExpression>(operation::And, std::move(both))));
    // Nothing is pushed down here, so even y = 2, which could be flipped, keeps its mode.
    EXPECT_EQ(describe(*kept), "not(and(b, (y = 2)))");
}
//---------------------------------------------------------------------------
TEST_F(UnaryExpressionTest, TypesAndFlags)
// isnull/isnotnull are never NULL; only isnotnull keeps strictness among the null tests
{
    // Nullability follows the operand except for the null tests: isnull(x) can't be NULL although
    // x can, trueornull(x) can, and falseornull(y) can't because y can't. not(b) is nullable
    // because b is.
    EXPECT_EQ(unary(operation::IsNull, ref(x))->getType(), typeOf(SqlTypeId::Bool));
    EXPECT_EQ(unary(operation::TrueOrNull, ref(x))->getType(), typeOf(SqlTypeId::Bool, true));
    EXPECT_EQ(unary(operation::FalseOrNull, ref(y))->getType(), typeOf(SqlTypeId::Bool));
    EXPECT_EQ(unary(operation::Not, ref(b))->getType(), typeOf(SqlTypeId::Bool, true));
    // isnotnull gives false for NULL and still counts as strict, while isnull gives true and does
    // not. Strict here must not be read as "NULL in, NULL out".
    EXPECT_TRUE(unary(operation::IsNotNull, ref(x))->isStrict());
    EXPECT_FALSE(unary(operation::IsNull, ref(x))->isStrict());
    EXPECT_TRUE(unary(operation::Not, ref(b))->isStrict());
    // Whether the operation is constant depends on its input.
    EXPECT_TRUE(unary(operation::Not, boolConst(true))->isConstant());
    EXPECT_TRUE(isNegation(unary(operation::Not, ref(b)).get()));
    EXPECT_FALSE(isNegation(unary(operation::IsNull, ref(b)).get()));
    // Both expressions have the same operand, so the operation itself has to enter the hash and
    // the comparison.
    EXPECT_NE(unary(operation::IsNull, ref(x))->getHash(), unary(operation::IsNotNull, ref(x))->getHash());
    EXPECT_FALSE(unary(operation::IsNull, ref(x))->equals(*unary(operation::IsNotNull, ref(x))));
}
//---------------------------------------------------------------------------
TEST_F(UnaryExpressionTest, OperationsWithoutFunctionAreNotSupported)
// 0A000 where no function exists: octetlength and not of an integer
{
    // The lambdas do nothing but build the expression, so the error comes from the construction
    // and no unsupported operation ever gets into a tree. x is an integer, and "not" exists for
    // bool operands as the other tests show.
    EXPECT_EQ(raised([&] { unary(51 /* octetlength */, ref(x)); }).first, "0A000");
    EXPECT_EQ(raised([&] { unary(operation::Not, ref(x)); }).first, "0A000");
}
//---------------------------------------------------------------------------
TEST_F(UnaryExpressionTest, PlanRoundTrip)
// Written and read under the operation's name
{
    auto original = unary(operation::Not, boolConst(true));
    string text = writeExpressionText(*original);
    // The text must carry the name and not the operation's number. The whole text is printed if
    // the name is not found.
    EXPECT_NE(text.find("\"expression\":\"not\""), string::npos) << text;
    auto copy = readExpressionText(text);
    // A copy of another kind would make the cast below invalid, so the test stops here.
    ASSERT_EQ(copy->getKind(), ExpressionKind::Unary);
    EXPECT_EQ(static_cast<UnaryExpression&>(*copy).getOperation(), operation::Not);
    EXPECT_TRUE(copy->equals(*original));
    // Writing the copy again shows that reading lost nothing the text contains, beyond what equals
    // compares.
    EXPECT_EQ(writeExpressionText(*copy), text);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
