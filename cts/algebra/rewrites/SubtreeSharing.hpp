#pragma once
//---------------------------------------------------------------------------
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IU;
class IUMapping;
class IURefExpression;
class IUSet;
class Operator;
class OperatorPtr;
//---------------------------------------------------------------------------
/// The IUs with a use that are visible at op's output
IUSet computeAvailableIUs(Operator* op);
/// The uses of iu whose operator lies outside the subtree of op (or that belong to no operator)
std::vector<IURefExpression*> collectUsesOutside(IU* iu, Operator* op);
/// Puts a temp scan that owns op into op's slot under parent
void shareSubtree(Operator* parent, Operator* op, OperatorPtr& slot);
/// Replaces the operator in slot, a repetition of first whose IUs mapping
/// maps onto first's, by a temp scan of first made shared and materialised
void replaceByEqualSubtree(OperatorPtr& slot, Operator* first, IUMapping& mapping);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
