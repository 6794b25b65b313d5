#pragma once
//---------------------------------------------------------------------------
#include "infra/util/Setting.hpp"
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// log2 of the tuples per tile of newly created tile relations (taken mod 32)
extern TypedSetting<uint32_t> tuplesPerTileShiftSetting;
/// The number of tiles whose tuples are grouped together
extern TypedSetting<uint64_t> reorderCountSetting;
/// The percentage of a tile's documents a key path must occur in to be extracted
extern TypedSetting<uint32_t> globalThresholdSetting;
//---------------------------------------------------------------------------
/// The bytes of the two files of a tile relation (storage kind 3). Tuples are
/// numbered in insertion order and grouped into tiles of T = 2^shift tuples;
/// inside a tile every column is stored contiguously. Little-endian.
///
/// Data file: u64 tuple count, u64 capacity (tuple slots), the extracted-path
/// summary (64 slots of 92 bytes from byte 16), the frequent-path summary
/// (256 slots of 28 bytes from byte 5904), the tile shift record (u32 at
/// 13072), the exchange journal word (u64 at 13080), the rest zero, then
/// tile blocks from byte 14352. Tile k's block
/// is T x W + 16 bytes at 14352 + k x (T x W + 16): u64 tile info offset
/// (all ones without one), u64 latch word, then the tile data: the row
/// layout with every slot widened T times (column at row offset o with
/// width w holds tuple j at o x T + j x w; the null bytes of tuple j at
/// N x T + j x B).
///
/// String file: u64 used bytes, u64 capacity, then the area; string offsets
/// count from the area's first byte. Nothing in it is ever freed.
///
/// The exchange journal word is 0, or 1 + the string offset of the record
/// of a tuple exchange of a tile group's reorganisation in progress: u64
/// tuple numbers a and b, then the rows (in the relation layout, strings as
/// string offsets) that a and b receive. Opening the files completes an
/// exchange that a crash cut off, so that no tuple is lost or doubled.
///
/// The tile shift record holds shift + 1 of the tile size the relation was
/// created with; 0 (an unformatted header) records nothing. A relation is
/// always read with its recorded tile size, whatever the setting says now.
struct TileFormat {
    /// The data file header, summaries included
    static constexpr uint64_t dataHeaderSize = 14352;
    /// The string file header
    static constexpr uint64_t stringHeaderSize = 16;
    /// The header of a tile block
    static constexpr uint64_t tileHeaderSize = 16;
    /// The extracted-path summary's first slot
    static constexpr uint64_t extractedSummaryOffset = 16;
    /// The bytes of an extracted-path summary slot
    static constexpr uint64_t extractedSlotSize = 92;
    /// The extracted-path summary's slots
    static constexpr uint32_t extractedSlotCount = 64;
    /// The frequent-path summary's first slot
    static constexpr uint64_t frequentSummaryOffset = 5904;
    /// The bytes of a frequent-path summary slot
    static constexpr uint64_t frequentSlotSize = 28;
    /// The frequent-path summary's slots
    static constexpr uint32_t frequentSlotCount = 256;
    /// The tile shift record, first of the header's otherwise unused bytes
    static constexpr uint64_t tileShiftRecordOffset = 13072;
    /// The exchange journal word
    static constexpr uint64_t exchangeJournalOffset = 13080;
    /// The tile info offset of a tile without tile info
    static constexpr uint64_t noTileInfo = ~uint64_t(0);
    /// The latch word's bit of an exclusive writer
    static constexpr uint64_t writerLatchBit = uint64_t(1) << 63;
    /// The smallest step by which the string area grows
    static constexpr uint64_t minimumStringGrowth = 1024;

    static_assert(extractedSummaryOffset + extractedSlotCount * extractedSlotSize == frequentSummaryOffset);
    static_assert(frequentSummaryOffset + frequentSlotCount * frequentSlotSize == 13072);

    /// The tuples of a tile for a shift value: 1 << (shift mod 32)
    static constexpr uint64_t tuplesPerTile(uint32_t shift) { return uint64_t(1) << (shift % 32); }
    /// The bytes of a tile block, T x W + 16; raises 54000 beyond 64 bits
    static uint64_t tileBlockSize(uint32_t shift, uint64_t tupleWidth);
    /// The data file offset of a tile's block, 14352 + k x (T x W + 16);
    /// raises 54000 beyond 64 bits
    static uint64_t tileBlockOffset(uint64_t tile, uint32_t shift, uint64_t tupleWidth);
    /// The tile blocks after a growth from a blocks: a + max(1, a / 8)
    static constexpr uint64_t grownTileBlocks(uint64_t blocks) { return blocks + ((blocks / 8) ? blocks / 8 : 1); }
    /// The string area capacity after a request that does not fit: the
    /// larger of capacity + max(1024, capacity / 8) and used + request;
    /// raises 54000 beyond 64 bits
    static uint64_t grownStringCapacity(uint64_t capacity, uint64_t used, uint64_t request);
    /// The offset in the tile data of the value of tuple j in a slot of the
    /// given row offset and width (also the null bytes: N and B)
    static constexpr uint64_t tileSlotOffset(uint32_t rowOffset, uint32_t width, uint32_t shift, uint64_t j) { return uint64_t(rowOffset) * tuplesPerTile(shift) + j * width; }

    /// Do all tile blocks start 8-byte aligned (T x W a multiple of 8), as
    /// the atomic tile header fields need? Always from shift 3 on.
    static constexpr bool hasAlignedTileBlocks(uint32_t shift, uint64_t tupleWidth) { return (tuplesPerTile(shift) * (tupleWidth % 8)) % 8 == 0; }

    /// The tile shift recorded in a data file header. An unformatted header
    /// (no record) receives the setting's current value when it holds no
    /// tiles yet (capacity 0), and is refused otherwise; a record above 32
    /// is refused. Refusals raise 58030 naming the file.
    static uint32_t useRecordedTileShift(uint8_t* dataHeader, std::string_view fileName);
    /// Formats a new data file header: everything zero but the tile shift record
    static void formatDataHeader(uint8_t* dataHeader, uint32_t shift);
};
//---------------------------------------------------------------------------
/// The 16-byte header at the start of a tile block in the mapped data file:
/// u64 tile info offset (TileFormat::noTileInfo until the tile info is
/// published), u64 latch word (0 free, n > 0 readers, the top bit a writer).
/// Both are changed only atomically; the block must be 8-byte aligned
/// (TileFormat::hasAlignedTileBlocks).
struct TileHeader {
    /// The tile info offset
    static std::atomic_ref<uint64_t> tileInfoOffset(uint8_t* block) { return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(block)); }
    /// The latch word
    static std::atomic_ref<uint64_t> latchWord(uint8_t* block) { return std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(block + 8)); }
    /// Prepares the header of a fresh tile: no tile info, latch free
    static void initialize(uint8_t* block) {
        tileInfoOffset(block).store(TileFormat::noTileInfo, std::memory_order_relaxed);
        latchWord(block).store(0, std::memory_order_release);
    }
};
//---------------------------------------------------------------------------
/// HyperLogLog registers of the tiles format (64 one-byte registers)
struct TileSketch {
    /// Raises register h >> 58 to the leading zero bits of ((h << 6) | 32) + 1
    static void add(uint8_t registers[64], uint64_t hash);
    /// The hash of a 1-, 2-, 4- or 8-byte value, zero-extended
    static uint64_t hashFixed(uint64_t value);
    /// The hash of a string's bytes, or of the 16 bytes of a 16-byte value
    static uint64_t hashBytes(std::string_view bytes);
    /// Records a tuple without a value: register 0 rises to at least 59 for
    /// the fixed widths; the hash of 16 zero bytes for 16-byte and string kinds
    static void addMissing(uint8_t registers[64], bool sixteenByteOrString);
    /// Merges registers by byte-wise maximum
    static void merge(uint8_t target[64], const uint8_t source[64]);
};
//---------------------------------------------------------------------------
/// An encoded key path: u16 component count, then each component's bytes
/// followed by one zero byte; array elements by their decimal index
struct TileKeyPath {
    /// The most components a path can have
    static constexpr uint64_t maxComponents = 65535;
    /// Encodes components; raises 54000 for more than maxComponents
    /// components and 22023 for a component that holds a zero byte
    static std::string encode(const std::vector<std::string>& components);
    /// The components of an encoded path; raises XX000 for bytes that are no encoded path
    static std::vector<std::string> decode(std::string_view path);
    /// Are the bytes an encoded path (count and terminators agree)?
    static bool isValid(std::string_view path);
    /// The array index a component names as paths name elements (decimal,
    /// no leading zero, at most 2^31 - 1); -1 for a component that names
    /// only members. An object member of such a name has the same path
    static int32_t elementIndex(std::string_view component);
};
//---------------------------------------------------------------------------
/// The fields both path summaries' slots begin with
struct PathSummarySlot {
    /// Approximate count: tiles that extracted the path, or occurrences
    uint64_t count = 0;
    /// String offset of the path bytes
    uint64_t pathOffset = 0;
    /// The last tile that extracted or counted the path
    uint64_t lastTile = 0;
    /// The path's length; 0 for a free slot
    uint32_t pathLength = 0;

    /// Is the slot free?
    bool isFree() const { return !pathLength; }
    /// Reads the fields from the slot's first 28 bytes
    void loadFields(const uint8_t* slot);
    /// Writes the fields into the slot's first 28 bytes
    void storeFields(uint8_t* slot) const;
};
//---------------------------------------------------------------------------
/// A slot of the extracted-path summary in the data file header: count is
/// the tiles that extracted the path, the path lies inside a tile info
struct ExtractedPathSlot : PathSummarySlot {
    /// Distinct-value sketch merged over the tiles that extracted the path
    uint8_t registers[64] = {};

    /// Reads slot i of a data file header
    static ExtractedPathSlot load(const uint8_t* dataHeader, uint32_t i);
    /// Writes the slot as slot i of a data file header
    void store(uint8_t* dataHeader, uint32_t i) const;
};
//---------------------------------------------------------------------------
/// A slot of the frequent-path summary in the data file header: count is
/// the path's occurrences, the path a copy of its own
struct FrequentPathSlot : PathSummarySlot {
    /// Reads slot i of a data file header
    static FrequentPathSlot load(const uint8_t* dataHeader, uint32_t i);
    /// Writes the slot as slot i of a data file header
    void store(uint8_t* dataHeader, uint32_t i) const;
};
//---------------------------------------------------------------------------
/// The slot a path that is in no slot replaces (Space-Saving): the smallest
/// count + last tile (unsigned 64-bit sum), the highest slot among equals, so
/// that free slots fill from the last one down. Slot is either summary's slot type.
template <typename Slot>
uint32_t summarySlotToReplace(const Slot* slots, uint32_t slotCount) {
    uint32_t chosen = 0;
    for (uint32_t index = 1; index < slotCount; ++index)
        if (slots[index].count + slots[index].lastTile <= slots[chosen].count + slots[chosen].lastTile) chosen = index;
    return chosen;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
