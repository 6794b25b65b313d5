/*
 * Offers short builders for join tests: column comparisons, n-ary conditions and the joins over
 * them. Ownership moves inwards at each step, from loose expressions through parentless slots into
 * the n-ary node or the join. A typical condition goes from compareIUs through expressionList and
 * makeAll into makeJoin.
 */
#pragma once
//---------------------------------------------------------------------------
#include "TestOperators.hpp"
#include "cts/algebra/expressions/ComparisonExpression.hpp"
#include "cts/algebra/expressions/ConstExpression.hpp"
#include "cts/algebra/plan/IU.hpp"
#include "cts/algebra/plan/IUEquivalence.hpp"
#include "cts/algebra/expressions/IURefExpression.hpp"
#include "cts/algebra/joins/Join.hpp"
#include "cts/algebra/expressions/NaryExpression.hpp"
#include "cts/algebra/plan/OperatorHashing.hpp"
#include "rts/runtime/types/Operations.hpp"
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// A comparison of two IUs
inline std::unique_ptr<Expression> compareIUs(IU* left, IU* right, ComparisonMode mode = ComparisonMode::Equal) {
    // The reference nodes are new for each call, so the same IU can be used in many comparisons.
    return std::make_unique<ComparisonExpression>(std::make_unique<IURefExpression>(left), std::make_unique<IURefExpression>(right), mode);
}
/// An owned expression as a detached slot
inline ExpressionPtr own(std::unique_ptr<Expression> expression) {
    // The null parent marks a slot that does not belong to an operator or expression yet.
    return ExpressionPtr(nullptr, std::move(expression));
}
/// A list of owned expressions
template <typename... T>
std::vector<std::unique_ptr<Expression>> expressionList(T... expressions) {
    // The arguments are taken by value and moved in one by one, in order, since unique pointers
    // cannot be copied out of an initializer list.
    std::vector<std::unique_ptr<Expression>> result;
    (result.push_back(std::move(expressions)), ...);
    return result;
}
/// An n-ary operation over the arguments, taken as they are (no flattening)
inline std::unique_ptr<Expression> makeNary(uint32_t op, std::vector<std::unique_ptr<Expression>> arguments) {
    std::vector<ExpressionPtr> slots;
    for (auto& argument : arguments) slots.push_back(own(std::move(argument)));
    // The node is constructed directly, so an "and" given as an argument of an "and" stays a
    // nested child.
    return std::make_unique<NaryExpression>(op, std::move(slots));
}
/// The "and" of the predicates
inline std::unique_ptr<Expression> makeAll(std::vector<std::unique_ptr<Expression>> predicates) {
    return makeNary(operation::And, std::move(predicates));
}
/// A new join of two operators
inline Join* makeJoin(Operator* left, Operator* right, std::unique_ptr<Expression> condition, JoinType type, bool sidesFixed = false) {
    // Takes ownership of both inputs, which must not be owned elsewhere. The join is returned as a
    // raw pointer, and the caller has to put it into an owning slot.
    return new Join(OperatorPtr(left), OperatorPtr(right), own(std::move(condition)), type, sidesFixed);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
