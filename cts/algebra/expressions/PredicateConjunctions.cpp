/*
 * Converts between a single predicate and a list of conjuncts, and joins two predicates into one.
 * Ownership moves along with the expressions: slots whose content was used are left empty, and
 * results come back detached from any parent. TRUE is dropped as the neutral element, whereas
 * FALSE decides a conjunction when one is built but remains an ordinary conjunct when one is
 * split. The order of conjuncts is kept by splitting but not always by building.
 */
#include "cts/algebra/expressions/PredicateConjunctions.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/expressions/ExpressionChildren.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/Operations.hpp"
#include "rts/runtime/types/TypeLogic.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The "and" in a slot, or null
NaryExpression* asAnd(const ExpressionPtr& slot)
// An n-ary expression of operation "and"
{
    if (!slot || slot->getKind() != ExpressionKind::Nary) return nullptr;
    auto* nary = static_cast<NaryExpression*>(slot.get());
    return nary->getOperation() == operation::And ? nary : nullptr;
}
//---------------------------------------------------------------------------
/// A new detached "and" over the list
ExpressionPtr makeAndNode(std::vector<ExpressionPtr> list)
// The list is moved into it
{
    // The null first argument means no parent yet; an expression that holds children passes itself
    // there.
    return ExpressionPtr(nullptr, std::make_unique<NaryExpression>(operation::And, std::move(list)));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool isBoolConstant(const Expression* expression, bool truth)
// Not NULL, scalar bool, the value
{
    const Value* value = constantValue(expression);
    // NULL is ruled out before the bool is read. A negative answer for one truth value does not
    // imply the other, so callers test for both.
    return value && !value->isNull && isTypeId(value->type, SqlTypeId::Bool) && value->getBool() == truth;
}
//---------------------------------------------------------------------------
ExpressionPtr makeConjunction(std::vector<ExpressionPtr>& predicates)
// A TRUE gives way to the last predicate, which is examined next
{
    for (size_t index = 0; index < predicates.size();) {
        if (isBoolConstant(predicates[index].get(), true)) {
            // For [TRUE, p, q] the swap and pop give [q, p], and index stays at 0 so that q is
            // tested too. The order of the list is therefore not stable. The size check avoids
            // swapping the last element with itself.
            if (index + 1 < predicates.size()) predicates[index].swap(predicates.back());
            predicates.pop_back();
        } else if (isBoolConstant(predicates[index].get(), false)) {
            // The slot at index remains in the list but is now empty, and TRUE constants before it
            // are already gone.
            return ExpressionPtr(nullptr, predicates[index].release());
        } else {
            ++index;
        }
    }
    if (predicates.empty()) return ExpressionPtr(nullptr, makeBoolConstant(true));
    // The caller's list keeps its one slot, emptied, rather than becoming empty.
    if (predicates.size() == 1) return ExpressionPtr(nullptr, predicates.front().release());
    return makeAndNode(std::move(predicates));
}
//---------------------------------------------------------------------------
std::vector<ExpressionPtr> splitConjunction(ExpressionPtr predicate)
// An explicit stack: the first argument of an "and" is popped next
{
    std::vector<ExpressionPtr> result;
    std::vector<std::unique_ptr<Expression>> stack;
    // The predicate must not be empty, as each popped expression is dereferenced. Keeping pending
    // nodes here instead of recursing means deep nesting cannot exhaust the call stack.
    stack.push_back(predicate.release());
    while (!stack.empty()) {
        std::unique_ptr<Expression> top = std::move(stack.back());
        stack.pop_back();
        // A predicate that is just TRUE thus gives an empty list, which makeConjunction turns back
        // into TRUE.
        if (isBoolConstant(top.get(), true)) continue;
        if (top->getKind() == ExpressionKind::Nary && static_cast<NaryExpression&>(*top).getOperation() == operation::And) {
            auto& arguments = static_cast<NaryExpression&>(*top).getArguments();
            // Pushed in reverse to come off in order: and(and(a, b), c) leaves c below the inner
            // "and", which then leaves c, b, a, so the result is a, b, c. The emptied node is
            // freed with top.
            for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) stack.push_back(argument->release());
            continue;
        }
        result.emplace_back(nullptr, std::move(top));
    }
    return result;
}
//---------------------------------------------------------------------------
ExpressionPtr makeAnd(ExpressionPtr& a, ExpressionPtr& b)
// The first applicable rule wins
{
    // FALSE wins even over a NULL constant, as NULL and FALSE is FALSE. The argument not returned
    // stays with the caller.
    if (isBoolConstant(a.get(), true) || isBoolConstant(b.get(), false)) return ExpressionPtr(nullptr, b.release());
    if (isBoolConstant(b.get(), true) || isBoolConstant(a.get(), false)) return ExpressionPtr(nullptr, a.release());
    // The left side is tried first. With p and and(q, r) the result is and(q, r, p); if both are
    // "and"s, the right one is appended whole and stays nested until splitConjunction flattens it.
    for (auto [node, other] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        if (NaryExpression* conjunction = asAnd(*node)) {
            std::vector<ExpressionPtr> list = std::move(conjunction->getArguments());
            conjunction->getArguments().clear();
            // The caller still holds this node, and what was derived from its former arguments no
            // longer applies.
            conjunction->invalidate();
            list.emplace_back(nullptr, other->release());
            return makeAndNode(std::move(list));
        }
    }
    std::vector<ExpressionPtr> list;
    list.emplace_back(nullptr, a.release());
    list.emplace_back(nullptr, b.release());
    return makeAndNode(std::move(list));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
