#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRType.hpp"
//---------------------------------------------------------------------------
namespace talvo::signaturetypes {
//---------------------------------------------------------------------------
// The IR types of run-time function signatures, shared by every descriptor
// table. Inline variables, so they are initialised before the descriptors
// that a including unit defines after them.
inline const IRType voidType{};
inline const IRType boolType(IRTypeKind::Bool);
inline const IRType int8Type(IRTypeKind::Int8);
inline const IRType int16Type(IRTypeKind::Int16);
inline const IRType int32Type(IRTypeKind::Int32);
inline const IRType int64Type(IRTypeKind::Int64);
inline const IRType doubleType(IRTypeKind::Double);
/// A `TypeWord`
inline const IRType typeWordType(IRTypeKind::Int64);
/// A `RuntimeString` passed by value (two words)
inline const IRType stringType(IRTypeKind::Data128);
/// A signed 128-bit integer passed by value (two words, low word first)
inline const IRType int128Type(IRTypeKind::Data128);
/// The address of a `RuntimeString` slot
inline const IRType slotType(IRTypeKind::Data128, 1);
/// Any byte address
inline const IRType bytePointerType(IRTypeKind::Int8, 1);
/// The address of an `OutputTarget`
inline const IRType targetType(IRTypeKind::Int8, 1);
/// The address of a constant lookup table
inline const IRType tableType(IRTypeKind::Int8, 1);
/// The address of an error flag
inline const IRType errorFlagType(IRTypeKind::Bool, 1);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
