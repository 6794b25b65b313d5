#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Expression;
class IU;
//---------------------------------------------------------------------------
// Band joins turn a predicate v BETWEEN y - c1 AND y + c2 around into
// y BETWEEN v - c2 AND v + c1. These helpers recognise an IU shifted by
// constants and move the shift to the other side of a comparison.
//---------------------------------------------------------------------------
/// Is the expression a reference to iu, possibly inside nested additions of
/// a constant (on either side) or subtractions of a constant (on the right)?
/// Only exact shifts count: integers and numerics shifted by such constants,
/// and dates shifted by days; a double or interval shift does not invert
/// exactly. Exactly the expressions that isolateIU can take apart.
bool isShiftedIU(const Expression& expression, const IU* iu);
/// Can isolateIU move the shifts of shifted onto a value of otherType
/// without an overflow that the original comparison could not raise? Holds
/// for smallint and integer values (isolateIU widens them to bigint) and
/// integer shift constants below 2^62 in all.
bool isShiftMovableOnto(const Expression& shifted, TypeWord otherType);
/// Rewrites the comparison side ∘ other so that target stands alone: each
/// constant added to side is subtracted from other, each constant
/// subtracted from side is added to it, outermost first. The result is the
/// rewritten other (target compared with it holds exactly when side compared
/// with other did); null when side has another form. A smallint or integer
/// other is widened to bigint before the first constant moves over. Both
/// arguments are taken apart on the way; the caller destroys what remains in
/// them.
std::unique_ptr<Expression> isolateIU(std::unique_ptr<Expression>& other, std::unique_ptr<Expression>& side, const IU* target);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
