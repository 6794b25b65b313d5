#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The selection tables of 4-byte values. The range forms compare four
/// values per step with vector instructions and turn the 4-bit lane mask
/// into positions through nibblePositionTable; the unsigned table inverts
/// bit 31 of both sides so that signed lane comparisons order unsigned.
namespace selectiontables {
/// Signed 32-bit
extern const SelectionPrimitiveTable signed32;
/// Unsigned 32-bit
extern const SelectionPrimitiveTable unsigned32;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
