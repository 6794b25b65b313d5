#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class IUMapping;
class IUSet;
class Operator;
class OperatorPtr;
//---------------------------------------------------------------------------
/// The IUs with a use that are visible at op's output
IUSet computeAvailableIUs(Operator* op);
/// Puts a temp scan that owns op into op's slot under parent
void shareSubtree(Operator* parent, Operator* op, OperatorPtr& slot);
/// Replaces the operator in slot, a repetition of first whose IUs mapping
/// maps onto first's, by a temp scan of first made shared and materialised
void replaceByEqualSubtree(OperatorPtr& slot, Operator* first, IUMapping& mapping);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
