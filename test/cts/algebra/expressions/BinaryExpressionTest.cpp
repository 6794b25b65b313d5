/*
 * Checks binary arithmetic expressions from construction to plan text: result types, constant
 * folding, errors during folding, equality with hashing, and the round trip through a plan. The
 * tests build trees with the helper binary, and simplified takes such a tree over and returns the
 * rewritten root. Results are compared through describe, which gives the tree as text, and through
 * the type, as the text alone does not show it.
 */
#include "cts/algebra/expressions/BinaryExpression.hpp"
#include "cts/algebra/expressions/ErrorExpression.hpp"
#include "test/cts/algebra/OperationTestSupport.hpp"
#include <functional>
#include <gtest/gtest.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace binaryexpressiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operationtest;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using BinaryExpressionTest = OperationTest;
//---------------------------------------------------------------------------
/// A binary operation
unique_ptr<Expression> binary(uint32_t operation, unique_ptr<Expression> left, unique_ptr<Expression> right) { return make_unique<BinaryExpression>(operation, std::move(left), std::move(right)); }
//---------------------------------------------------------------------------
TEST_F(BinaryExpressionTest, Simplification)
// Folding through generated code and NULL operands
{
    // The case stores a function instead of a tree, because simplified consumes the tree it is
    // given. A mode of 2 simplifies the expression as a condition, 0 as a plain value.
    struct Case {
        const char* name;
        function<unique_ptr<Expression>()> build;
        int32_t mode;
        const char* expected;
        TypeWord type;
    };
    TypeWord integer = typeOf(SqlTypeId::Integer), nullableInteger = typeOf(SqlTypeId::Integer, true), boolean = typeOf(SqlTypeId::Bool);
    // Folding must keep the type of the expression: 6 * 7 with a bigint operand is a bigint 42,
    // and a folded NULL stays a nullable integer. One NULL operand is enough to fold, even if the
    // other is a column. As a condition NULL counts as not fulfilled, so the result becomes false
    // of type bool. Division rounds towards zero: -7 / 2 is -3, not -4. In y + 2 * 3 only the
    // inner product is constant, which leaves add(y, 6).
    Case cases[] = {
        {"1 + 2", [] { return binary(operation::Add, intConst(1), intConst(2)); }, 0, "3", integer},
        {"7 - 9", [] { return binary(operation::Sub, intConst(7), intConst(9)); }, 0, "-2", integer},
        {"6 * 7 as bigint", [] { return binary(operation::Mul, smallConst(6), bigConst(7)); }, 0, "42", typeOf(SqlTypeId::BigInt)},
        {"-7 / 2 truncates", [] { return binary(operation::Div, intConst(-7), intConst(2)); }, 0, "-3", integer},
        {"x + NULL", [&] { return binary(operation::Add, ref(x), nullConst(SqlTypeId::Integer)); }, 0, "NULL", nullableInteger},
        {"NULL * y", [&] { return binary(operation::Mul, nullConst(SqlTypeId::Integer), ref(y)); }, 0, "NULL", nullableInteger},
        {"x + NULL as a condition", [&] { return binary(operation::Add, ref(x), nullConst(SqlTypeId::Integer)); }, 2, "false", boolean},
        {"1 + NULL folds", [] { return binary(operation::Add, intConst(1), nullConst(SqlTypeId::Integer)); }, 0, "NULL", nullableInteger},
        {"y - 1 stays", [&] { return binary(operation::Sub, ref(y), intConst(1)); }, 0, "sub(y, 1)", integer},
        {"operands simplified", [&] { return binary(operation::Add, ref(y), binary(operation::Mul, intConst(2), intConst(3))); }, 0, "add(y, 6)", integer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpressionPtr root = simplified(c.build(), c.mode);
        EXPECT_EQ(describe(*root), c.expected);
        // The text 42 would be the same for integer and bigint, so the type needs its own check.
        EXPECT_EQ(root->getType(), c.type);
    }
}
//---------------------------------------------------------------------------
TEST_F(BinaryExpressionTest, FoldingErrorsBecomeErrorExpressions)
// The error of the generated code, raised only when evaluated
{
    // A null message means that only the SQL state is compared.
    struct Case {
        const char* name;
        function<unique_ptr<Expression>()> build;
        const char* state;
        const char* message;
    };
    // The cases overflow in the type of the operands: 2147483647 is the largest 32-bit integer,
    // and -32768 / -1 = 32768 is one above the largest smallint. The latter is the one quotient of
    // two smallints that does not fit.
    Case cases[] = {
        {"1 / 0", [] { return binary(operation::Div, intConst(1), intConst(0)); }, "22012", "division by zero"},
        {"2147483647 + 1", [] { return binary(operation::Add, intConst(2147483647), intConst(1)); }, "22003", nullptr},
        {"-32768 / -1", [] { return binary(operation::Div, smallConst(-32768), smallConst(-1)); }, "22003", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto expression = c.build();
        // The type must be read before the expression is moved away; it is compared with that of
        // the error expression below.
        TypeWord type = expression->getType();
        ExpressionPtr root = simplified(std::move(expression));
        // This has to be an ASSERT, since the cast below is valid only for an error expression.
        ASSERT_EQ(root->getKind(), ExpressionKind::Error);
        auto& error = static_cast<ErrorExpression&>(*root);
        EXPECT_EQ(RuntimeException::sqlState(error.getCode()), c.state);
        if (c.message) {
            EXPECT_EQ(error.getMessage(), c.message);
        }
        // The error takes the place of the operation in the tree, so the surrounding expression
        // must still find the type it was built with.
        EXPECT_EQ(error.getType(), type);
    }
}
//---------------------------------------------------------------------------
TEST_F(BinaryExpressionTest, OperandOrderMatters)
// a - b and b - a, a + b and b + a hash differently and are not equal
{
    // Both columns have the same type, so the two expressions differ in nothing but the operand
    // order.
    IU a(typeOf(SqlTypeId::Integer), "a"), c(typeOf(SqlTypeId::Integer), "c");
    // Addition is included although it commutes: equality here is structural and does not look for
    // swapped operands.
    for (uint32_t operation : {operation::Sub, operation::Add}) {
        SCOPED_TRACE(operationName(operation).name);
        auto forward = binary(operation, ref(a), ref(c)), backward = binary(operation, ref(c), ref(a));
        EXPECT_NE(forward->getHash(), backward->getHash());
        EXPECT_FALSE(forward->equals(*backward));
        // The second tree is built anew, so equality must come from the operation and the columns,
        // not from the identity of the nodes.
        EXPECT_TRUE(forward->equals(*binary(operation, ref(a), ref(c))));
        // Equal expressions need equal hashes, or a lookup by hash would miss them.
        EXPECT_EQ(forward->getHash(), binary(operation, ref(a), ref(c))->getHash());
    }
}
//---------------------------------------------------------------------------
TEST_F(BinaryExpressionTest, TypesAndFlags)
// The wider operand type, nullable when either operand is
{
    EXPECT_EQ(binary(operation::Add, ref(x), ref(y))->getType(), typeOf(SqlTypeId::Integer, true));
    EXPECT_EQ(binary(operation::Add, ref(s), ref(y))->getType(), typeOf(SqlTypeId::Integer));
    // The bigint constant widens the result even though it is the right operand.
    EXPECT_EQ(binary(operation::Add, ref(y), bigConst(1))->getType(), typeOf(SqlTypeId::BigInt));
    EXPECT_TRUE(binary(operation::Add, ref(x), ref(y))->isStrict());
    EXPECT_FALSE(binary(operation::Add, ref(x), ref(y))->isConstant());
    // An operation is constant only if its operands are; the line above has column references and
    // is not.
    EXPECT_TRUE(binary(operation::Add, intConst(1), intConst(2))->isConstant());
    // Unsuitable operand types are refused while the expression is built, before any
    // simplification, with the SQL state for an unsupported feature.
    EXPECT_EQ(raised([&] { binary(operation::Add, ref(b), ref(x)); }).first, "0A000");
    // The same state is raised for an operation that this class does not take, whatever its
    // operands.
    EXPECT_EQ(raised([&] { binary(70 /* datetrunc */, ref(x), ref(y)); }).first, "0A000");
}
//---------------------------------------------------------------------------
TEST_F(BinaryExpressionTest, PlanRoundTrip)
// Written and read under the operation's name; the type is recomputed
{
    // The operand types differ, so a reader that simply took the type of the left operand would be
    // noticed below.
    auto original = binary(operation::Add, intConst(1), bigConst(2));
    string text = writeExpressionText(*original);
    EXPECT_NE(text.find("\"expression\":\"add\""), string::npos) << text;
    auto copy = readExpressionText(text);
    EXPECT_EQ(copy->getType(), typeOf(SqlTypeId::BigInt));
    EXPECT_TRUE(copy->equals(*original));
    // Writing the copy again also covers details of the text that equals might not compare.
    EXPECT_EQ(writeExpressionText(*copy), text);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
