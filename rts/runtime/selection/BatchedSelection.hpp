#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct NullIndicator;
//---------------------------------------------------------------------------
/// The positions whose value satisfies the comparison op of the table, or
/// is NULL: the sorted union of the primitive's result and selectNull's,
/// computed in batches of 1024 positions with scratch on the stack.
/// Readers use it with ne for IS DISTINCT FROM a non-NULL constant on a
/// nullable column. positions (count ascending entries; a dense list may be
/// given by its two ends) is overwritten with the result; returns its
/// length. The pass-through words reach the primitive and the null test alike.
uint32_t runSelectionBatched(const SelectionPrimitiveTable& table, SelectionOp op, uint32_t count, uint32_t* positions, const void* column, const void* constants, const uint8_t* stringBase, TypeWord typeWord, ResolvedCollation collation, const uint8_t* nullBase, const NullIndicator& nullIndicator);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
