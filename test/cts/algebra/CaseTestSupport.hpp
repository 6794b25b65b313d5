#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/CoalesceExpression.hpp"
#include "cts/algebra/expressions/GreatestLeastExpression.hpp"
#include "cts/algebra/expressions/NullIfExpression.hpp"
#include "cts/algebra/expressions/SearchedCaseExpression.hpp"
#include "cts/algebra/expressions/SimpleCaseExpression.hpp"
#include "test/cts/algebra/OperationTestSupport.hpp"
#include <functional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// Builders and a compact text form for the tests of COALESCE, NULLIF, both
// CASE kinds and GREATEST/LEAST
//---------------------------------------------------------------------------
namespace talvo::casetest {
//---------------------------------------------------------------------------
using namespace operationtest;
//---------------------------------------------------------------------------
/// The compact text of a tree, covering the conditional kinds and the
/// IN lookup; other kinds as the operation tests write them
inline std::string describeTree(Expression& e) {
    auto list = [](std::string text, auto& children) {
        for (size_t i = 0; i < children.size(); ++i) text += (i ? ", " : "") + describeTree(*children[i]);
        return text + ")";
    };
    auto elseText = [](const ExpressionPtr& elseResult) { return elseResult ? " else " + describeTree(*elseResult) : std::string(); };
    switch (e.getKind()) {
        case ExpressionKind::Coalesce: return list(std::string("coalesce("), static_cast<CoalesceExpression&>(e).getArguments());
        case ExpressionKind::GreatestLeast: {
            auto& g = static_cast<GreatestLeastExpression&>(e);
            return list(std::string(greatestLeastModeName(static_cast<uint32_t>(g.getMode()))) + "(", g.getValues());
        }
        case ExpressionKind::NullIf: {
            auto& n = static_cast<NullIfExpression&>(e);
            return "nullif(" + describeTree(*n.getInput()) + ", " + describeTree(*n.getCompare()) + ")";
        }
        case ExpressionKind::SimpleCase: {
            auto& c = static_cast<SimpleCaseExpression&>(e);
            std::string text = "case " + describeTree(*c.getInput());
            for (auto& entry : c.getCases()) text += " when " + describeTree(*entry.first) + " then " + describeTree(*entry.second);
            return text + elseText(c.getElse()) + " end";
        }
        case ExpressionKind::SearchedCase: {
            auto& c = static_cast<SearchedCaseExpression&>(e);
            std::string text = "case";
            for (auto& entry : c.getBranches()) text += " when " + describeTree(*entry.first) + " then " + describeTree(*entry.second);
            return text + elseText(c.getElse()) + " end";
        }
        case ExpressionKind::Compare: return "(" + describeTree(**e.getChildSlot(0)) + " " + comparisonModeName(static_cast<uint32_t>(static_cast<ComparisonExpression&>(e).getMode())) + " " + describeTree(**e.getChildSlot(1)) + ")";
        default: return describe(e);
    }
}
//---------------------------------------------------------------------------
/// A list of owned expressions
template <typename... Args>
std::vector<ExpressionPtr> expressions(Args... args) {
    std::vector<ExpressionPtr> result;
    (result.emplace_back(nullptr, std::move(args)), ...);
    return result;
}
/// A pair of owned expressions
inline ExpressionPair branch(std::unique_ptr<Expression> first, std::unique_ptr<Expression> second) {
    return {ExpressionPtr(nullptr, std::move(first)), ExpressionPtr(nullptr, std::move(second))};
}
/// A list of pairs
template <typename... Args>
std::vector<ExpressionPair> branches(Args... args) {
    std::vector<ExpressionPair> result;
    (result.push_back(std::move(args)), ...);
    return result;
}
/// The text of an expression after simplification in a mode and phase
inline std::string simplifiedText(std::unique_ptr<Expression> e, int32_t mode = 0, OptimizerPhase phase = OptimizerPhase::Simplify) {
    ExpressionPtr root(ExpressionParent(), std::move(e));
    root->simplify(nullptr, phase, nullptr, root, mode);
    return describeTree(*root);
}
/// Does every child of the tree have its parent as parent and its slot as owner slot?
inline bool linksHold(Expression& e) {
    for (uint32_t i = 0; auto* slot = e.getChildSlot(i); ++i) {
        if (!slot->get()) continue;
        if ((*slot)->getParentExpression() != &e || (*slot)->getOwnerSlot() != slot || !linksHold(**slot)) return false;
    }
    return true;
}
/// Write, read back and write again: an equal expression with the same hash, links and text
inline void expectPlanRoundTrip(const Expression& e) {
    std::string text = writeExpressionText(e);
    auto back = readExpressionText(text);
    ASSERT_TRUE(back) << text;
    EXPECT_TRUE(back->equals(e)) << text;
    EXPECT_EQ(back->getHash(), e.getHash()) << text;
    EXPECT_TRUE(linksHold(*back)) << text;
    EXPECT_EQ(writeExpressionText(*back), text);
}
/// A plan text that reading rejects, with the message
struct ReadError {
    /// The text
    std::string text;
    /// The message raised
    const char* message;
};
/// Reading each text raises its message
inline void expectReadErrors(const std::vector<ReadError>& cases) {
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(raised([&] { readExpressionText(c.text); }).second, c.message);
    }
}
/// The plan text of the Integer constant 1
inline const std::string integerOneText = R"({"expression":"const", "value":{"type":{"type":"Integer"}, "value":1}})";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
