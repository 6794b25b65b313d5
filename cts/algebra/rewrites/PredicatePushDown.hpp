#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/plan/Operator.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExpressionPtr;
class Select;
//---------------------------------------------------------------------------
// PushDownPredicates moves filter predicates towards the operators that produce their
// IUs. A select splits its condition into conjuncts and hands each to
// pushDownPredicate, then applies the rules of its input's kind
// (Select::pushDownConjuncts); the constant propagation of Map hands over
// comparisons that became predicates on a single column.
//---------------------------------------------------------------------------
/// Moves the conjunct in slot, a predicate of the select op over input, into
/// a new select directly above the operator producing every IU it reads, or
/// above the highest barrier between op and that producer. An equality with
/// a constant also lets the uses of the column outside the filtered subtree
/// read the constant. True when the conjunct moved (slot is then empty);
/// false when it reads no IU or IUs of several producers, or would land
/// directly above input.
bool pushDownPredicate(Operator* op, Operator* input, ExpressionPtr& slot);
/// New references to the targets of the select's prefilterFor; the select
/// that receives them becomes their owner
std::vector<OperatorRef> copyOperatorRefs(const Select& select);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
