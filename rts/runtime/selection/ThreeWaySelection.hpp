#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The selection tables whose values a three-way comparison of the type
/// runtimes orders, one call (or two for a range) per value, the range
/// forms unrolled by four
namespace selectiontables {
/// Doubles by DoubleRuntime::compare: NaN equal to NaN and above every number
extern const SelectionPrimitiveTable doubles;
/// 16-byte intervals by IntervalRuntime::compareInterval
extern const SelectionPrimitiveTable interval;
/// bit(n) strings by BitRuntime::compare with n from the column's type word (0 for arrays)
extern const SelectionPrimitiveTable bit;
/// bit varying strings by BitRuntime::compare with the counts read from the values
extern const SelectionPrimitiveTable bitVarying;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
