#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The conjuncts of the disjuncts of a disjunction, one list per disjunct
using TermLists = std::vector<std::vector<ExpressionPtr>>;
//---------------------------------------------------------------------------
/// Moves the conjuncts that occur in every list out of the lists and returns
/// them (their copies in the other lists are destroyed). A list left empty
/// turns all lists into one list holding TRUE. With fewer than two lists, or
/// nothing in common, returns nothing and leaves the lists alone.
std::vector<ExpressionPtr> extractCommonConjuncts(TermLists& lists);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
