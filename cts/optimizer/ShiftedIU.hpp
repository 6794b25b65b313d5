#pragma once
//---------------------------------------------------------------------------
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
class IU;
//---------------------------------------------------------------------------
// Band joins turn a predicate v BETWEEN y - c1 AND y + c2 around into
// y BETWEEN v - c2 AND v + c1. These helpers recognise an IU shifted by
// constants and undo the shift on another expression.
//---------------------------------------------------------------------------
/// Is the expression a reference to iu, possibly inside nested additions of
/// a constant (on either side) or subtractions of a constant (on the right)?
bool isShiftedIU(const Expression& expression, const IU* iu);
/// Undoes the constant additions and subtractions of bound on value,
/// outermost first (an addition becomes a subtraction and the reverse); the
/// result once bound is reduced to iu, null when bound has another form
std::unique_ptr<Expression> invertShift(std::unique_ptr<Expression> value, const Expression& bound, const IU* iu);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
