#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
//---------------------------------------------------------------------------
/// Passes a narrowed type of changed upward: parent expressions recompute
/// their types while they change; an operator reached at the top recomputes
/// the types of its produced IUs, and every IU whose type changed passes the
/// change on to the parents of its references in turn
void propagateTypeChange(Expression& changed);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
