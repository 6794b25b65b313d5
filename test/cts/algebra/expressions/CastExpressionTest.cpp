/*
 * Builds small cast trees over the fixture's columns and over constants, then checks what
 * simplification, equality, estimation and the plan text make of them. The trees come from one
 * helper, which constructs the node and then sets the or-null flag. That flag decides the outcome
 * of a failed conversion: with it a constant folds to NULL, without it to an error node that keeps
 * the cast's type. Simplification may replace the root itself, so the tests inspect the pointer it
 * hands back and not the tree they passed in.
 */
#include "cts/algebra/expressions/CastExpression.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ErrorExpression.hpp"
#include "test/cts/algebra/OperationTestSupport.hpp"
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace castexpressiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operationtest;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using CastExpressionTest = OperationTest;
//---------------------------------------------------------------------------
/// A cast, or-null when asked
unique_ptr<Expression> cast(unique_ptr<Expression> input, TypeWord target, bool ornull = false) {
    auto result = make_unique<CastExpression>(std::move(input), target);
    // The flag is set after construction and also makes the result type nullable, since a failed
    // conversion then yields NULL: a target of non-nullable bigint reports nullable bigint.
    if (ornull) result->setOrNull();
    return result;
}
//---------------------------------------------------------------------------
TEST_F(CastExpressionTest, Simplification)
// Removal of casts to the own type and folding of constants
{
    struct Case {
        const char* name;
        // A builder and not a finished tree, because simplification consumes its input; the tree
        // is also built inside the loop, under the trace that names the case.
        function<unique_ptr<Expression>()> build;
        const char* expected;
        // Checked apart from the text, which leaves the target type out: the nullable integer cast
        // and the bigint cast both print as "cast(y)".
        TypeWord type;
    };
    TypeWord integer = typeOf(SqlTypeId::Integer), bigint = typeOf(SqlTypeId::BigInt);
    // y is a non-nullable integer, so a cast to exactly that type vanishes, while a target that
    // differs only in nullability keeps its node.
    Case cases[] = {
        {"to the operand's exact type", [&] { return cast(ref(y), integer); }, "y", integer},
        {"only the nullability differs", [&] { return cast(ref(y), typeOf(SqlTypeId::Integer, true)); }, "cast(y)", typeOf(SqlTypeId::Integer, true)},
        {"to a wider type", [&] { return cast(ref(y), bigint); }, "cast(y)", bigint},
        {"a constant", [&] { return cast(intConst(12), bigint); }, "12", bigint},
        {"a text constant", [&] { return cast(textConst("34"), integer); }, "34", integer},
        {"an inconvertible constant, or NULL", [&] { return cast(textConst("abc"), integer, true); }, "NULL", typeOf(SqlTypeId::Integer, true)},
        {"out of range, or NULL", [&] { return cast(bigConst(1000000000000), integer, true); }, "NULL", typeOf(SqlTypeId::Integer, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpressionPtr root = simplified(c.build());
        EXPECT_EQ(describe(*root), c.expected);
        EXPECT_EQ(root->getType(), c.type);
    }
}
//---------------------------------------------------------------------------
TEST_F(CastExpressionTest, InconvertibleConstantFoldsToAnError)
// A plain cast raises the conversion error only when evaluated
{
    struct Case {
        const char* name;
        function<unique_ptr<Expression>()> build;
        const char* state;
    };
    // 1000000000000 lies beyond 2147483647, the largest 32-bit integer, so it is a well-formed
    // number that still fails, with another state than the unreadable text.
    Case cases[] = {
        {"text", [] { return cast(textConst("abc"), typeOf(SqlTypeId::Integer)); }, "22P02"},
        {"out of range", [] { return cast(bigConst(1000000000000), typeOf(SqlTypeId::Integer)); }, "22003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpressionPtr root = simplified(c.build());
        // Has to stop the test on failure, because the static_cast below is valid only for an
        // error node.
        ASSERT_EQ(root->getKind(), ExpressionKind::Error);
        EXPECT_EQ(RuntimeException::sqlState(static_cast<ErrorExpression&>(*root).getCode()), c.state);
        EXPECT_EQ(root->getType(), typeOf(SqlTypeId::Integer));
    }
}
//---------------------------------------------------------------------------
TEST_F(CastExpressionTest, OrNullTakesPartInEquality)
// Equal operands and types are equal casts only with the same flag
{
    // Nullable on purpose: the or-null flag makes its cast nullable anyway, so with a non-nullable
    // target the two casts would already differ by type and the flag would go untested.
    TypeWord target = typeOf(SqlTypeId::BigInt, true);
    auto plain = cast(ref(x), target), orNull = cast(ref(x), target, true);
    EXPECT_FALSE(plain->equals(*orNull));
    EXPECT_NE(plain->getHash(), orNull->getHash());
    EXPECT_TRUE(orNull->equals(*cast(ref(x), target, true)));
    EXPECT_EQ(cast(ref(y), typeOf(SqlTypeId::BigInt), true)->getType(), target);
    EXPECT_TRUE(plain->isStrict());
    EXPECT_TRUE(cast(intConst(1), target)->isConstant());
}
//---------------------------------------------------------------------------
TEST_F(CastExpressionTest, EstimateCopiesTheOperands)
// The same distinct count in an estimate of its own
{
    x.estimate = makeDistinctEstimate(20);
    auto converted = cast(ref(x), typeOf(SqlTypeId::BigInt, true));
    shared_ptr<ColumnEstimate> estimate = converted->getEstimate(nullptr);
    ASSERT_TRUE(estimate);
    // Compares the shared pointers, not the contents: a change to the cast's estimate must not
    // reach the column's.
    EXPECT_NE(estimate, x.estimate);
    EXPECT_EQ(estimate->kind(), ColumnEstimate::Kind::Distinct);
    EXPECT_DOUBLE_EQ(estimate->distinctCount(), 20);
}
//---------------------------------------------------------------------------
TEST_F(CastExpressionTest, PlanRoundTrip)
// "ornull" is written only when set; reading without it gives a plain cast
{
    auto plain = cast(intConst(5), typeOf(SqlTypeId::BigInt));
    string plainText = writeExpressionText(*plain);
    EXPECT_EQ(plainText.find("ornull"), string::npos) << plainText;
    auto orNull = cast(intConst(5), typeOf(SqlTypeId::BigInt), true);
    string orNullText = writeExpressionText(*orNull);
    EXPECT_NE(orNullText.find("\"ornull\":true"), string::npos) << orNullText;
    // Raw pointers are borrowed here, as an initializer list cannot hold move-only unique_ptr
    // values without copying them; both owners outlive the loop.
    for (auto* original : {plain.get(), orNull.get()}) {
        auto copy = readExpressionText(writeExpressionText(*original));
        // Equality includes the or-null flag, so a reader that dropped it would fail here for the
        // second cast.
        EXPECT_TRUE(copy->equals(*original));
        EXPECT_EQ(writeExpressionText(*copy), writeExpressionText(*original));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
