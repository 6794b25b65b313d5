/*
 * Builds integer values and expression lists for tests of IN and quantified comparisons, and turns
 * expression trees and folded constants into short strings to compare against. The function text
 * handles the kinds that can hold a list and recurses through itself, and hands the remaining
 * kinds to describe. The list builders give slots without a parent, ready to be moved into an
 * expression under construction.
 */
#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/InExpression.hpp"
#include "cts/algebra/plan/PlanReader.hpp"
#include "cts/algebra/expressions/QuantifiedExpression.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "test/cts/algebra/OperationTestSupport.hpp"
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
// Builders and the compact text of the IN and quantified comparison tests
//---------------------------------------------------------------------------
namespace talvo::inlisttest {
//---------------------------------------------------------------------------
using namespace operationtest;
//---------------------------------------------------------------------------
/// An integer literal value
inline Value intValue(int32_t v, bool nullable = false) { return Value::makeInt32(typeOf(SqlTypeId::Integer, nullable), v); }
/// A NULL integer literal value
inline Value nullValue(bool nullable = true) { return Value::makeNull(typeOf(SqlTypeId::Integer, nullable)); }
//---------------------------------------------------------------------------
/// The compact text of a tree, with IN lists as "x IN (1, 2)" and quantified
/// comparisons as "x =some (1, 2)"
inline std::string text(Expression& e) {
    // Both the slot and the expression in it are dereferenced unchecked, so the index must name a
    // filled slot.
    auto child = [&e](uint32_t i) { return text(**e.getChildSlot(i)); };
    switch (e.getKind()) {
        case ExpressionKind::In: {
            auto& in = static_cast<InExpression&>(e);
            std::string result;
            // Several inputs are joined by commas without parentheses, as in "x, y IN (1, 2, 3,
            // 4)".
            for (uint32_t i = 0; i < in.getInputCount(); ++i) result += (i ? ", " : "") + child(i);
            result += in.isMatch() ? " MATCH (" : " IN (";
            // The values are printed as one flat list in stored order; row boundaries are not
            // marked when there is more than one input.
            for (size_t i = 0; i < in.getValues().size(); ++i) result += (i ? ", " : "") + in.getValues()[i].toText();
            return result + ")";
        }
        case ExpressionKind::Quantified: {
            auto& q = static_cast<QuantifiedExpression&>(e);
            std::string result = child(0) + " " + quantifiedModeName(static_cast<uint32_t>(q.getMode())) + " (";
            // Slot 0 holds the left side and the values follow it, so value i is child i + 1. For
            // "x =some (1, 2)" the slots are x, 1 and 2.
            for (uint32_t i = 0; i < q.getValueCount(); ++i) result += (i ? ", " : "") + child(i + 1);
            return result + ")";
        }
        // Handled here although describe knows comparisons too, because describe would recurse
        // into itself and print an IN operand as "?".
        case ExpressionKind::Compare: return "(" + child(0) + " " + comparisonModeName(static_cast<uint32_t>(static_cast<ComparisonExpression&>(e).getMode())) + " " + child(1) + ")";
        case ExpressionKind::Unary:
        case ExpressionKind::Nary: {
            std::string result = std::string(operationName(expressionOperation(e)).name) + "(";
            // The walk ends at the first missing or empty slot, so an operation without arguments
            // prints as its name and "()".
            for (uint32_t i = 0; e.getChildSlot(i) && e.getChildSlot(i)->get(); ++i) result += (i ? ", " : "") + child(i);
            return result + ")";
        }
        // From here down describe recurses into itself, so a list expression below a cast or a
        // binary operation shows as "?".
        default: return describe(e);
    }
}
//---------------------------------------------------------------------------
/// The text of a folded constant ("NULL", "true", "3"), "none" without value
inline std::string valueText(const std::optional<Value>& v) {
    // No value and a NULL value are different results: the first means that nothing was folded.
    // NULL is tested before the type so that getBool is reached only with a real value.
    if (!v) return "none";
    if (v->isNull) return "NULL";
    if (isTypeId(v->type, SqlTypeId::Bool)) return v->getBool() ? "true" : "false";
    return v->toText();
}
//---------------------------------------------------------------------------
/// A list of expressions as owned slots without parent
inline std::vector<ExpressionPtr> slots(std::vector<std::unique_ptr<Expression>> expressions) {
    std::vector<ExpressionPtr> result;
    // Each expression is moved out, which leaves the by-value argument holding null pointers. The
    // order is kept.
    for (auto& e : expressions) result.emplace_back(nullptr, std::move(e));
    return result;
}
/// Builds a list of expressions from owned pointers
template <typename... E>
std::vector<ExpressionPtr> exprs(E&&... expressions) {
    // Filled by push_back because an initializer list would have to copy the move-only pointers.
    // The fold below runs left to right, so the list has the order of the arguments.
    std::vector<std::unique_ptr<Expression>> result;
    (result.push_back(std::forward<E>(expressions)), ...);
    return slots(std::move(result));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
