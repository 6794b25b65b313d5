#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/selection/block/CompressedBlock.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// Unpacking materialises requested columns of chosen rows of a block into
// plain vectors: element j of outputs[i] is the value of requested column
// i in the j-th row, at the width of the column's physical class (strings
// as RuntimeStrings that borrow the data area, storage class 0). The NULLs
// of the m nullable requested occurrences go to one row-major bitmap at
// outputs[k] (k requested columns): (m + 7) / 8 bytes per row, the n-th
// nullable occurrence owning bit n & 7 of byte n >> 3; it is cleared first
// and left alone when m is 0. A NULL row's element holds the decoded
// sentinel, zero for dictionaries, or nothing for numeric AllNull columns.
// The caller keeps columns, rows and output sizes within the block.
//---------------------------------------------------------------------------
/// The rows begin .. end - 1
struct RowRange {
    /// The first row
    uint32_t begin;
    /// Behind the last row
    uint32_t end;
};
static_assert(sizeof(RowRange) == 8);
//---------------------------------------------------------------------------
/// Unpacks the rows of a position list: strictly ascending rows, or a
/// dense range given by its two ends (last = first + count - 1), which
/// goes to the range path without reading the entries between
void unpackPositions(const CompressedBlock& block, const uint8_t* dataArea, uint32_t positionCount, const uint32_t* positions, uint32_t columnCount, const uint32_t* columns, void* const* outputs);
/// Unpacks the rows begin .. end - 1
void unpackRowRange(const CompressedBlock& block, const uint8_t* dataArea, uint32_t begin, uint32_t end, uint32_t columnCount, const uint32_t* columns, void* const* outputs);
/// Unpacks a range of rows
void unpackDenseRange(RowRange range, const CompressedBlock& block, const uint8_t* dataArea, uint32_t columnCount, const uint32_t* columns, void* const* outputs);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
