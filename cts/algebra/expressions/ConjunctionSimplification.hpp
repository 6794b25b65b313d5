#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/expressions/Expression.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Moves every expression that equals no earlier one into the result, in
/// order; the duplicates stay behind in expressions for the caller to
/// destroy. Volatile expressions are never duplicates: each evaluation counts.
std::vector<ExpressionPtr> removeDuplicateExpressions(std::vector<ExpressionPtr>& expressions);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
