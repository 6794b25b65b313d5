/*
 * Checks the three leaf expressions for constants, parameters and errors: their equality, hashes,
 * flags, evaluation and copies, and their way through the plan JSON and back. They differ in what
 * they promise: a constant has a value and equals any constant with the same content, a parameter
 * is flagged constant but yields no value, and an error equals only itself. The JSON tests write
 * an expression, look for fragments in the text, read it back and compare. Errors have to be
 * compared field by field there, because equality would fail even for a perfect copy.
 */
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "test/cts/algebra/PlanJsonTestSupport.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/expressions/ErrorExpression.hpp"
#include "cts/algebra/expressions/ParamExpression.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace constexpressiontest {
//---------------------------------------------------------------------------
using namespace talvo;
using talvo::test::readExpressionText;
using talvo::test::writeExpressionText;
//---------------------------------------------------------------------------
namespace {
// These type words are the variants that are not nullable. The tests set the lowest bit with | 1
// to get the nullable type, so integerType | 1 is an integer that may be NULL.
constexpr TypeWord integerType = typeword::make(SqlTypeId::Integer);
constexpr TypeWord boolType = typeword::make(SqlTypeId::Bool);
constexpr TypeWord textType = typeword::make(SqlTypeId::Text);
}
//---------------------------------------------------------------------------
TEST(ConstExpression, Equality) {
    struct Case {
        const char* name;
        Value a;
        Value b;
        bool equal;
    };
    // The type takes part in equality, so two NULLs that differ only in the nullable bit are
    // unequal. In the row with NULL and 0 both types are the same, and only the null flag tells
    // the two apart.
    const Case cases[] = {
        {"same integer", Value::makeInt32(integerType, 5), Value::makeInt32(integerType, 5), true},
        {"other integer", Value::makeInt32(integerType, 5), Value::makeInt32(integerType, 6), false},
        {"two NULLs", Value::makeNull(integerType | 1), Value::makeNull(integerType | 1), true},
        {"NULLs differing in nullability", Value::makeNull(integerType | 1), Value::makeNull(integerType), false},
        {"NULL and value", Value::makeNull(integerType | 1), Value::makeInt32(integerType | 1, 0), false},
        {"text", Value::makeText(textType, "abc"), Value::makeText(textType, "abc"), true},
        {"other text", Value::makeText(textType, "abc"), Value::makeText(textType, "abd"), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConstExpression a(c.a), b(c.b);
        EXPECT_EQ(a.equals(b), c.equal);
        // The guarded comparison differs from the plain one for volatile expressions. Constants
        // are not volatile, so both must give the same answer here.
        EXPECT_EQ(a.equalsGuarded(b), c.equal);
        // Equal expressions must have equal hashes. The reverse is not checked, because different
        // values may collide.
        if (c.equal) {
            EXPECT_EQ(a.getHash(), b.getHash());
        }
        // The whole flag word is compared, so an additional bit such as isVolatile would fail as
        // well.
        EXPECT_EQ(a.getFlags(), expressionflags::isConstant | expressionflags::isStrict | expressionflags::isValid);
    }
}
//---------------------------------------------------------------------------
TEST(ConstExpression, MakeConstants) {
    // The type passed in is not nullable. The function adds the nullable bit itself, both to the
    // expression and to the value it stores.
    auto null = makeNullConstant(integerType);
    EXPECT_EQ(null->getType(), integerType | 1);
    EXPECT_TRUE(null->getValue().isNull);
    EXPECT_EQ(null->getValue().type, integerType | 1);

    auto truth = makeBoolConstant(true);
    EXPECT_EQ(truth->getType(), boolType);
    EXPECT_FALSE(truth->getValue().isNull);
    EXPECT_TRUE(truth->getValue().getBool());
    EXPECT_FALSE(makeBoolConstant(false)->getValue().getBool());
}
//---------------------------------------------------------------------------
TEST(ConstExpression, NullBecomesFalseOnlyInConditions) {
    ExpressionPtr slot(nullptr, makeNullConstant(boolType));
    // Fills the cached hash first. Without this the later check that the hash was dropped would
    // prove nothing.
    slot->updateHash();
    // In mode 0 a NULL stays NULL, and since nothing changed the cached hash stays valid.
    slot->simplify(nullptr, OptimizerPhase::Simplify, nullptr, slot, 0);
    // The reference is used again after the second simplify call, so the test relies on the
    // constant being changed in place. If the slot received a new node, the reference would
    // dangle.
    auto& constant = static_cast<ConstExpression&>(*slot);
    EXPECT_TRUE(constant.getValue().isNull);
    EXPECT_TRUE(constant.hasValidHash());

    // Mode 2 is the condition case, where NULL and false have the same effect, so the value turns
    // into false.
    slot->simplify(nullptr, OptimizerPhase::Simplify, nullptr, slot, 2);
    EXPECT_FALSE(constant.getValue().isNull);
    EXPECT_FALSE(constant.getValue().getBool());
    // The type keeps its nullable bit although the value is no longer NULL, so the change is
    // limited to the value.
    EXPECT_EQ(constant.getValue().type, boolType | 1);
    EXPECT_EQ(constant.getType(), boolType | 1);
    // The hash covers the value, so the one computed for NULL must not survive the change.
    EXPECT_FALSE(constant.hasValidHash());
}
//---------------------------------------------------------------------------
TEST(ConstExpression, EvaluatesCopiesAndEstimates) {
    ConstExpression constant(Value::makeInt32(integerType, 9));
    auto value = constant.evaluateConstant(true);
    // Stops the test before an empty optional would be dereferenced.
    ASSERT_TRUE(value);
    EXPECT_EQ(value->getInt32(), 9);
    auto copy = constant.clone(nullptr);
    EXPECT_TRUE(copy->equals(constant));
    auto estimate = constant.getEstimate(nullptr);
    EXPECT_EQ(estimate->kind(), ColumnEstimate::Kind::Constant);
    EXPECT_EQ(estimate->distinctCount(), 1.0);
    // Asking again must return the same estimate object, not a new one with equal content.
    EXPECT_EQ(constant.getEstimate(nullptr), estimate);
}
//---------------------------------------------------------------------------
TEST(ParamExpression, ConstantButNeverFolds) {
    ParamExpression param(2, integerType);
    // Constant does not imply a known value: the flag is set, yet evaluation returns nothing. Code
    // that sees isConstant still has to handle an empty result. Unlike a constant, a parameter
    // does not carry isStrict.
    EXPECT_EQ(param.getFlags(), expressionflags::isConstant | expressionflags::isValid);
    EXPECT_FALSE(param.evaluateConstant(false).has_value());
    ExpressionPtr slot(nullptr, std::make_unique<ParamExpression>(2, integerType));
    // A fold without a value reports false and must leave the slot alone, which the next check
    // confirms.
    EXPECT_FALSE(slot->foldToConstant(slot, 0, false));
    EXPECT_TRUE(slot->equals(param));
    // Both the number and the full type belong to the identity of a parameter, including the
    // nullable bit.
    EXPECT_FALSE(ParamExpression(3, integerType).equals(param));
    EXPECT_FALSE(ParamExpression(2, integerType | 1).equals(param));
    EXPECT_EQ(param.getEstimate(nullptr)->distinctCount(), 1.0);
    EXPECT_TRUE(param.clone(nullptr)->equals(param));
}
//---------------------------------------------------------------------------
TEST(ErrorExpression, EqualOnlyToItself) {
    ErrorExpression error(integerType, 3452582, "division by zero");
    ErrorExpression same(integerType, 3452582, "division by zero");
    EXPECT_TRUE(error.equals(error));
    // Same type, code and message, but a different object, so the two are unequal. The volatile
    // flag checked below fits this: separate errors must not be merged as duplicates.
    EXPECT_FALSE(error.equals(same));
    EXPECT_FALSE(error.equalsGuarded(same));
    // Even a clone is unequal to its source, so its content has to be checked through the getters.
    auto copy = error.clone(nullptr);
    EXPECT_FALSE(copy->equals(error));
    auto& copied = static_cast<ErrorExpression&>(*copy);
    EXPECT_EQ(copied.getCode(), 3452582u);
    EXPECT_EQ(copied.getMessage(), "division by zero");
    EXPECT_EQ(copied.getType(), integerType);
    EXPECT_NE(error.getHash(), same.getHash());
    EXPECT_EQ(error.getFlags(), expressionflags::isVolatile | expressionflags::isStrict | expressionflags::isValid);
    // Evaluating an error yields no value and does not throw here.
    EXPECT_FALSE(error.evaluateConstant(false).has_value());
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
TEST(ConstExpression, PlanJson) {
    struct Case {
        const char* name;
        Value value;
        std::vector<std::string> contains;
        std::vector<std::string> lacks;
    };
    // The fragments pin down the text format. A NULL ends right after its null field, without a
    // value, while other values have no null field, as the double row checks. The double is
    // written as an integer and not as 1.0, a 128 bit value is split over value and value2, and a
    // quote inside a text is escaped.
    const Case cases[] = {
        {"NULL integer", Value::makeNull(integerType | 1), {"\"null\":true}}"}, {"\"null\":true, \"value\""}},
        {"double", Value::makeDouble(typeword::make(SqlTypeId::Double), 1.0), {"4607182418800017408"}, {"\"null\""}},
        {"128 bits", Value::makePayload(typeword::make(SqlTypeId::BigNumeric, 38, 2), 5, 7), {"\"value\":5, \"value2\":7"}, {}},
        {"text", Value::makeText(textType, "a\"b"), {"\"value\":\"a\\\"b\""}, {}},
        {"bool", Value::makeBool(boolType, true), {"\"value\":true"}, {}},
        {"integer", Value::makeInt32(integerType, -12), {"\"value\":-12"}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConstExpression constant(c.value);
        std::string text = writeExpressionText(constant);
        SCOPED_TRACE(text);
        EXPECT_NE(text.find("\"expression\":\"const\""), std::string::npos);
        for (auto& part : c.contains) EXPECT_NE(text.find(part), std::string::npos) << part;
        for (auto& part : c.lacks) EXPECT_EQ(text.find(part), std::string::npos) << part;
        auto back = readExpressionText(text);
        // Checked with ASSERT so that an expression of another kind is not compared any further.
        ASSERT_EQ(back->getKind(), ExpressionKind::Const);
        EXPECT_TRUE(back->equals(constant));
        // Writing the result again must give the same text, which also catches differences that
        // equals does not look at.
        EXPECT_EQ(writeExpressionText(*back), text);
    }
}
//---------------------------------------------------------------------------
TEST(ParamExpression, PlanJson) {
    // The nullable type matters here: equals compares the whole type, so losing the bit on the way
    // through the text would fail the test.
    ParamExpression param(4, integerType | 1);
    std::string text = writeExpressionText(param);
    EXPECT_NE(text.find("\"expression\":\"param\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"id\":4"), std::string::npos) << text;
    auto back = readExpressionText(text);
    EXPECT_TRUE(back->equals(param));
}
//---------------------------------------------------------------------------
TEST(ErrorExpression, PlanJson) {
    ErrorExpression error(integerType, 3452582, "division by zero");
    std::string text = writeExpressionText(error);
    EXPECT_NE(text.find("\"code\":3452582, \"message\":\"division by zero\""), std::string::npos) << text;
    auto back = readExpressionText(text);
    // The fields are compared one by one, since an error that was read back is a new object and
    // never equals the original.
    auto& read = static_cast<ErrorExpression&>(*back);
    EXPECT_EQ(read.getCode(), 3452582u);
    EXPECT_EQ(read.getMessage(), "division by zero");
    EXPECT_EQ(read.getType(), integerType);

    // A code of 0 is left out of the text, and the reader must fill in 0 again when the field is
    // absent.
    ErrorExpression noCode(integerType, 0, "x");
    std::string noCodeText = writeExpressionText(noCode);
    EXPECT_EQ(noCodeText.find("\"code\""), std::string::npos) << noCodeText;
    EXPECT_EQ(static_cast<ErrorExpression&>(*readExpressionText(noCodeText)).getCode(), 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
