#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/selection/block/CompressedBlock.hpp"
#include <cstdint>
#include <optional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A compression kind with the byte length of its region before rounding
struct BlockStorageChoice {
    /// The kind
    BlockCompression kind;
    /// The region's length
    uint64_t size;
};
//---------------------------------------------------------------------------
/// Compresses tupleCount tuples of columnCount plain column vectors into a
/// block: fills the header buffer (CompressedBlock::byteSize(columnCount)
/// bytes) and returns the data area. columns[c] holds column c's values at
/// the width of its physical class (strings: RuntimeStrings whose pointer
/// words are relative to stringBase); columns[columnCount] is the shared null
/// area, read only when some type is nullable: tupleCount rows of
/// ceil(k / 8) bytes for k nullable columns, the j-th nullable column using
/// bit (j & 7) of byte j >> 3. Each column gets the smallest kind that fits
/// (ties keep the earlier candidate), or the requested kind where it is one
/// of the column's candidates. Only exhausted memory propagates.
std::vector<uint8_t> buildCompressedBlock(CompressedBlock* header, const TypeWord* types, uint32_t columnCount, const void* const* columns, uint64_t stringBase, uint32_t tupleCount, std::optional<BlockCompression> requested = std::nullopt);
/// The width rule of the truncation, frame-of-reference and dictionary-code
/// candidates: the family starting at plainFirst (without NULLs) or
/// nullFirst (with), for the magnitude m (the largest value, difference or
/// entry count); none when m + (hasNull ? 1 : 0) exceeds 2^32. A requested
/// kind of the family at least as wide as the fitting one is taken.
std::optional<BlockStorageChoice> chooseStorageWidth(BlockCompression plainFirst, BlockCompression nullFirst, uint64_t m, uint32_t tupleCount, bool hasNull, std::optional<BlockCompression> requested);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
