#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The selection tables of the fixed-width integers, bool and the uniform
/// representation. The 8- and 16-bit range forms compare 16 or 8 values
/// per step with vector instructions; the 64-bit, 128-bit and bool range
/// forms test four values per iteration in straight-line code. The 128-bit
/// values are the low 64 bits (unsigned) followed by the high 64 bits
/// (signed). The uniform table reads no values: eq, le, ge and closedRange
/// keep every position (selectAll), the other comparisons none (selectNone).
namespace selectiontables {
/// Signed 8-bit
extern const SelectionPrimitiveTable signed8;
/// Unsigned 8-bit
extern const SelectionPrimitiveTable unsigned8;
/// Signed 16-bit
extern const SelectionPrimitiveTable signed16;
/// Unsigned 16-bit
extern const SelectionPrimitiveTable unsigned16;
/// Signed 64-bit
extern const SelectionPrimitiveTable signed64;
/// Unsigned 64-bit
extern const SelectionPrimitiveTable unsigned64;
/// Signed 128-bit
extern const SelectionPrimitiveTable signed128;
/// One byte, 0 false and 1 true
extern const SelectionPrimitiveTable boolean;
/// Values not read
extern const SelectionPrimitiveTable uniform;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
