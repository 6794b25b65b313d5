#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// Predicates travel through the optimizer as lists of conjuncts. These
// functions turn a predicate into its conjuncts and back and combine two
// predicates, folding the bool constants TRUE and FALSE on the way. A NULL
// bool constant is neither TRUE nor FALSE.
//---------------------------------------------------------------------------
/// Is the expression the non-NULL scalar bool constant truth?
bool isBoolConstant(const Expression* expression, bool truth);
/// One predicate equivalent to the conjunction of the list: TRUE for none,
/// a FALSE of the list at once (the rest stays in the list), the single
/// predicate, or an "and" over the list. Consumes the list otherwise.
ExpressionPtr makeConjunction(std::vector<ExpressionPtr>& predicates);
/// The conjuncts of a predicate with nested "and"s flattened, left to
/// right, without TRUE constants; consumes the predicate
std::vector<ExpressionPtr> splitConjunction(ExpressionPtr predicate);
/// The conjunction of two predicates; moves from the arguments it uses, an
/// "and" whose arguments it took over stays with the caller (emptied)
ExpressionPtr makeAnd(ExpressionPtr& a, ExpressionPtr& b);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
