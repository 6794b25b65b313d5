#pragma once
//---------------------------------------------------------------------------
#include "cts/semana/QueryTestSupport.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/aggregation/GroupBy.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/QuantifiedExpression.hpp"
#include "cts/algebra/scans/Scan.hpp"
#include "cts/algebra/expressions/Select.hpp"
#include "cts/algebra/expressions/UnaryExpression.hpp"
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::semanatest {
//---------------------------------------------------------------------------
/// The name of an IU in descriptions: its own name, else the column name of
/// the scan producing it, else the kind of its producer
inline std::string describedIUName(IU* iu) {
    if (!iu->name.empty()) return iu->name;
    if (auto* scan = dynamic_cast<Scan*>(iu->producer))
        for (auto& attribute : scan->getAttributes())
            if (attribute.iu.get() == iu) return attribute.name;
    return iu->producer ? operatorKindName(static_cast<unsigned>(iu->producer->getKind())) : "?";
}
//---------------------------------------------------------------------------
/// An expression as text: IU references by describedIUName ("?" when
/// nullable), constants by value, comparisons infix in parentheses, unary
/// operations as op<code>(...), quantified comparisons by their direction,
/// other kinds by kind number over their children
inline std::string expressionText(Expression& e) {
    std::vector<std::string> children;
    for (uint32_t i = 0; ExpressionPtr* child = e.getChildSlot(i); ++i)
        if (child->get()) children.push_back(expressionText(**child));
    auto list = [&] {
        std::string text;
        for (size_t i = 0; i < children.size(); ++i) text += (i ? ", " : "") + children[i];
        return text;
    };
    switch (e.getKind()) {
        case ExpressionKind::IURef: {
            IU* iu = static_cast<IURefExpression&>(e).getIU();
            return describedIUName(iu) + (typeword::isNullable(e.getType()) ? "?" : "");
        }
        case ExpressionKind::Const: {
            auto& value = static_cast<ConstExpression&>(e).getValue();
            if (value.isNull) return "NULL";
            if (typeword::id(e.getType()) == static_cast<uint8_t>(SqlTypeId::Bool)) return value.getBool() ? "true" : "false";
            return value.toText();
        }
        case ExpressionKind::Compare: return "(" + children[0] + " " + comparisonModeName(static_cast<uint32_t>(static_cast<ComparisonExpression&>(e).getMode())) + " " + children[1] + ")";
        case ExpressionKind::Unary: return "op" + std::to_string(static_cast<UnaryExpression&>(e).getOperation()) + "(" + list() + ")";
        case ExpressionKind::Quantified: return std::string(quantifiedModeName(static_cast<uint32_t>(static_cast<QuantifiedExpression&>(e).getMode()))) + "(" + list() + ")";
        default: return "kind" + std::to_string(static_cast<uint32_t>(e.getKind())) + "(" + list() + ")";
    }
}
//---------------------------------------------------------------------------
/// The operator tree with the details subqueries decide: joins as
/// "<type>[<condition>]", selects as "select[<condition>]", groupings as
/// "groupby:<mode>", other operators by kind name
inline std::string describeJoinPlan(Operator* op) {
    if (!op) return "-";
    std::string text = operatorKindName(static_cast<unsigned>(op->getKind()));
    if (op->getKind() == OperatorKind::Join) {
        auto* join = static_cast<Join*>(op);
        text = std::string(joinTypeName(static_cast<uint32_t>(join->getType()))) + "[" + expressionText(*join->getCondition()) + "]";
    } else if (op->getKind() == OperatorKind::Select) {
        text += "[" + expressionText(*static_cast<Select*>(op)->condition) + "]";
    } else if (op->getKind() == OperatorKind::GroupBy) {
        text += std::string(":") + groupingModeName(static_cast<uint32_t>(static_cast<GroupBy*>(op)->groupingMode));
    }
    std::vector<std::string> inputs;
    for (unsigned i = 0; Operator* input = op->getInput(i); ++i) inputs.push_back(describeJoinPlan(input));
    if (inputs.empty()) return text;
    text += "(";
    for (size_t i = 0; i < inputs.size(); ++i) text += (i ? "," : "") + inputs[i];
    return text + ")";
}
//---------------------------------------------------------------------------
/// The first operator that reads an IU produced outside its own subtree
/// (what a dependent join leaves behind), described, or "none". The magic
/// input of an unnested join reads the join's left input by design and is
/// not visited.
inline std::string findDependentRead(Operator* op) {
    std::vector<ExpressionPtr*> slots;
    op->collectExpressions(slots);
    std::vector<Expression*> pending;
    for (auto* slot : slots)
        if (slot->get()) pending.push_back(slot->get());
    while (!pending.empty()) {
        Expression* e = pending.back();
        pending.pop_back();
        for (uint32_t i = 0; ExpressionPtr* child = e->getChildSlot(i); ++i)
            if (child->get()) pending.push_back(child->get());
        if (e->getKind() != ExpressionKind::IURef) continue;
        IU* iu = static_cast<IURefExpression*>(e)->getIU();
        if (!iu->producer || iu->producer->findRoot() != op->findRoot() || op->lowestCommonAncestor(iu->producer) != op)
            return std::string(operatorKindName(static_cast<unsigned>(op->getKind()))) + " reads " + describedIUName(iu);
    }
    Operator* magic = op->getKind() == OperatorKind::Join ? static_cast<Join*>(op)->getMagic() : nullptr;
    for (unsigned i = 0; Operator* input = op->getInput(i); ++i) {
        if (input == magic) continue;
        std::string found = findDependentRead(input);
        if (found != "none") return found;
    }
    return "none";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
