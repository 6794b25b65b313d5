#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class Expression;
struct ScanComputation;
//---------------------------------------------------------------------------
/// The IR values a tile body computes for one scan computation: where the
/// tile keeps the computation's key path and how far it can be trusted.
/// Every value is absent for a computation without a key path
struct TilePathState {
    /// The null byte of the first tuple: data start + null offset x T + null
    /// bit / 8; absent when no value is ever read from the column
    IRValue nullPointer;
    /// The column: data start + column offset x T; absent likewise
    IRValue columnPointer;
    /// The null bytes per tuple (u64)
    IRValue nullByte;
    /// The extraction kind of the stored column (u32)
    IRValue jtype;
    /// The nested computations served from extracted columns (u32)
    IRValue coveredCount;
    /// The uses of the computation's IU (u32 constant)
    IRValue useCount;
    /// The access kind (u8), narrowed to what the scan may deliver
    IRValue supported;
    /// The null bit's mask in its byte (u8)
    IRValue nullMask;
    /// The string area the column's long strings are offsets into (u64)
    IRValue strings;
};
//---------------------------------------------------------------------------
/// The key path of an access expression: u16 component count, then each
/// component's text and a zero byte, outermost first. The walk follows
/// nested accesses and, with computations, an access to a computation's IU
/// into that computation's expression. Empty when the expression names no
/// path, also when one access of the chain has a key that names no
/// component (not a constant, NULL, a negative or fractional position)
std::string tilePathKey(const Expression* expression, const std::vector<ScanComputation>* computations);
//---------------------------------------------------------------------------
/// Emits the per-tile set-up of the computations after the tile's JSONB
/// reader was initialised; localState points to the reader, the scratch
/// layout record follows it. Fills one state per computation (none without
/// computations) and returns the tile condition: false when a computation
/// whose NULLs are of no use is absent from the whole tile. A computation
/// keeps a column of its own document column only where the column's
/// values give what the access itself would give: read as they are, or
/// converted by the run-time load of the requested type (Double, Text,
/// BigInt, Numeric), which converts a stored value as the access converts
/// the document's; a key that could be an array position as well as a
/// member name parses the documents. Otherwise its kind is narrowed to
/// "absent" or "parse the documents"
IRBool emitTilePrologue(CodeGen& codegen, const std::vector<ScanComputation>* computations, IRPtr localState, uint64_t tuplesPerTile, std::vector<TilePathState>& states);
//---------------------------------------------------------------------------
/// Emits the load of computation index for the tuple at local position
/// localTid of the tile, typed as requested (made nullable); accessKind
/// receives the effective access kind (u8). NULL with kind 0 means "compute
/// from the document", NULL with kind 3 likewise; any other result is the
/// access's value
SQLValue loadTilePathAttribute(CodeGen& codegen, const std::vector<TilePathState>& states, uint32_t index, IRUInt64 localTid, IRValue& accessKind, TypeWord requested);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
