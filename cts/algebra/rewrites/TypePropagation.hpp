#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
//---------------------------------------------------------------------------
/// Passes a narrowed type of changed upward: parent expressions recompute
/// their types while they change; an operator reached at the top refines
/// the IUs it computes from them, and so on through the plan (NullabilityWorklist)
void propagateTypeChange(Expression& changed);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
