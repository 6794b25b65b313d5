#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include "test/cts/algebra/OperationTestSupport.hpp"
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <span>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// Builders and the compact text of trees with n-ary and IN expressions
//---------------------------------------------------------------------------
namespace talvo::narytest {
//---------------------------------------------------------------------------
/// An n-ary operation over the arguments
template <typename... Arguments>
std::unique_ptr<Expression> nary(uint32_t operation, Arguments... arguments) {
    std::vector<ExpressionPtr> list;
    (list.emplace_back(nullptr, std::move(arguments)), ...);
    return std::make_unique<NaryExpression>(operation, std::move(list));
}
/// "and" over the arguments
template <typename... Arguments>
std::unique_ptr<Expression> conj(Arguments... arguments) { return nary(operation::And, std::move(arguments)...); }
/// "or" over the arguments
template <typename... Arguments>
std::unique_ptr<Expression> disj(Arguments... arguments) { return nary(operation::Or, std::move(arguments)...); }
/// A collated n-ary operation
template <typename... Arguments>
std::unique_ptr<Expression> collated(uint32_t operation, const Collation& collation, Arguments... arguments) {
    std::vector<ExpressionPtr> list;
    (list.emplace_back(nullptr, std::move(arguments)), ...);
    return std::make_unique<NaryExpression>(operation, std::move(list), collation);
}
/// A unary operation
inline std::unique_ptr<Expression> unary(uint32_t operation, std::unique_ptr<Expression> input) { return std::make_unique<UnaryExpression>(operation, std::move(input)); }
/// A double constant
inline std::unique_ptr<Expression> doubleConst(double v) { return std::make_unique<ConstExpression>(Value::makeDouble(operationtest::typeOf(SqlTypeId::Double), v)); }
/// A call of "random"
inline std::unique_ptr<Expression> randomCall() { return nary(operation::Random); }
//---------------------------------------------------------------------------
/// The compact text of a tree, with IN lists as in(inputs; rows)
inline std::string describeTree(Expression& e) {
    auto child = [&e](uint32_t i) { return describeTree(**e.getChildSlot(i)); };
    switch (e.getKind()) {
        case ExpressionKind::Compare: return "(" + child(0) + " " + comparisonModeName(static_cast<uint32_t>(static_cast<ComparisonExpression&>(e).getMode())) + " " + child(1) + ")";
        case ExpressionKind::Unary:
        case ExpressionKind::Nary: {
            std::string text = std::string(operationName(expressionOperation(e)).name) + "(";
            for (uint32_t i = 0; e.getChildSlot(i) && e.getChildSlot(i)->get(); ++i) text += (i ? ", " : "") + child(i);
            return text + ")";
        }
        case ExpressionKind::In: {
            auto& in = static_cast<InExpression&>(e);
            std::string text = "in(";
            for (uint32_t i = 0; i < in.getInputCount(); ++i) text += (i ? ", " : "") + describeTree(*in.getInput(i));
            text += ";";
            for (uint32_t i = 0; i < in.getValues().size(); ++i) {
                const Value& v = in.getValues()[i];
                text += (i % in.getInputCount() ? "," : " ") + (v.isNull ? std::string("NULL") : v.toText());
            }
            return text + ")";
        }
        default: return operationtest::describe(e);
    }
}
//---------------------------------------------------------------------------
/// Simplifies e in a root slot and describes the result
inline std::string simplifiedText(std::unique_ptr<Expression> e, int32_t mode = 0, OptimizerPhase phase = OptimizerPhase::Simplify) {
    ExpressionPtr root(ExpressionParent(), std::move(e));
    root->simplify(nullptr, phase, nullptr, root, mode);
    return describeTree(*root);
}
//---------------------------------------------------------------------------
/// A simplification case: the expression, the mode and phase, the text of the result
struct RewriteCase {
    /// The case
    const char* name;
    /// Builds the expression
    std::function<std::unique_ptr<Expression>()> build;
    /// The simplification mode
    int32_t mode;
    /// The optimizer phase
    OptimizerPhase phase;
    /// The describeTree text of the result
    const char* expected;
};
/// Simplifies every case in a root slot and checks the result and that it stays the root
inline void expectRewrites(std::span<const RewriteCase> cases) {
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpressionPtr root(ExpressionParent(), c.build());
        root->simplify(nullptr, c.phase, nullptr, root, c.mode);
        EXPECT_EQ(describeTree(*root), c.expected);
        EXPECT_EQ(root->getOwnerSlot(), &root);
        EXPECT_TRUE(root->getParent().isNull());
    }
}
//---------------------------------------------------------------------------
/// The fixture: a transaction, integer, bool and text IUs
class NaryTest : public operationtest::OperationTest {
    protected:
    /// Integer, not nullable
    IU z{operationtest::typeOf(SqlTypeId::Integer), "z"};
    /// Bool, not nullable
    IU p{operationtest::typeOf(SqlTypeId::Bool), "p"};
    /// Bool, not nullable
    IU q{operationtest::typeOf(SqlTypeId::Bool), "q"};
    /// Bool, not nullable
    IU r{operationtest::typeOf(SqlTypeId::Bool), "r"};
    /// Text, not nullable
    IU t{operationtest::typeOf(SqlTypeId::Text), "t"};
    /// Text, nullable
    IU tn{operationtest::typeOf(SqlTypeId::Text, true), "tn"};
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
