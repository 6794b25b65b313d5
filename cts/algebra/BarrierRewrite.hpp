#pragma once
//---------------------------------------------------------------------------
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IUEquivalence;
class Operator;
class OperatorPtr;
//---------------------------------------------------------------------------
/// The IU rewrite of a sink, a barrier over its input (which may be empty):
/// unless the equivalence settles the subtree, the input is rewritten with a
/// copy of the equivalence and the sink's own expressions are remapped
/// through the copy's substitutions; the copy is then discarded, so nothing
/// learned below the sink reaches the plan above it
void rewriteIUsBelowBarrier(Operator& sink, OperatorPtr& input, IUEquivalence& equivalence, OperatorPtr& self, std::vector<Operator*>& pinned);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
