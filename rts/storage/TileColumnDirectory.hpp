#pragma once
//---------------------------------------------------------------------------
#include "infra/util/SmallVector.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The Bloom filter over the key paths of one tile: bit i is bit
/// 7 - (i & 7) of byte i >> 3 (most significant first). Sized for about 1%
/// false positives; bits are set and tested by double hashing.
class TileKeyFilter {
    public:
    /// The filter bits
    std::vector<uint8_t> bytes;
    /// The number of hash functions
    uint8_t hashCount = 0;
    /// The number of bits in use
    uint64_t bitCount = 0;

    /// An empty filter for n distinct paths: trunc(n ln 100 / (ln 2)^2) bits,
    /// bits / 8 + 1 bytes, trunc(bits / n x ln 2) hash functions; no bits
    /// and no hash functions for n = 0
    static std::unique_ptr<TileKeyFilter> forPathCount(uint64_t n);
    /// Sets the bits of a path
    void add(std::string_view path);
    /// False when the path is certainly absent
    bool mayContain(std::string_view path) const;
};
//---------------------------------------------------------------------------
/// One extracted column of a tile: a key path of a jsonb column whose values
/// the tile also stores as a typed column
struct TileColumnEntry {
    /// HyperLogLog registers over the column's values in the tile
    uint8_t registers[64] = {};
    /// The relation column number of the jsonb column the path belongs to
    uint32_t column = 0;
    /// The JSON value type code of the values (the leading byte of a jsonb
    /// value: 0-2 booleans and null, 5 float, 6 decimal, 8 timestamp, 9
    /// char, 32 string, 64 integer, 128 object, 160 array)
    uint8_t typeCode = 0;
    /// The scale of a decimal type code (low 4 bits used)
    uint8_t typeScale = 0;
    /// 1 when no document of the tile holds at the path a value that does
    /// not convert to the column's type (JSON null does not convert)
    uint8_t exact = 0;
    /// 0 when every non-NULL document of the tile yields a converted value
    uint8_t hasGaps = 1;
    /// The key path in its encoded form (see TileKeyPath)
    SmallVector<uint8_t, 64> name;

    /// Constructor; an entry without a name
    TileColumnEntry() = default;
    /// Copy constructor
    TileColumnEntry(const TileColumnEntry& other) { *this = other; }
    /// Move constructor
    TileColumnEntry(TileColumnEntry&& other) noexcept = default;
    /// Copy assignment
    TileColumnEntry& operator=(const TileColumnEntry& other);
    /// Move assignment; copies the name, which is short as a rule
    TileColumnEntry& operator=(TileColumnEntry&& other) { return *this = static_cast<const TileColumnEntry&>(other); }
    /// Constructor
    TileColumnEntry(uint32_t column, uint8_t typeCode, uint8_t typeScale, std::string_view name);
    /// The name as bytes
    std::string_view nameView() const { return {reinterpret_cast<const char*>(name.begin()), name.size()}; }
    /// Replaces the name
    void setName(std::string_view newName);
};
//---------------------------------------------------------------------------
/// The extracted columns of one tile and its key filter: the tile info. In
/// the tiles format it is stored once per tile in the string file, directly
/// in front of the tile's extracted column data, as one block:
///
///   u32 S (the block's size), u64 blockEnd, u32 entry count e, e entries of
///   {u32 76 + name length, u32 column, u8 typeCode, u8 typeScale,
///   64 registers, u8 exact, u8 hasGaps, name bytes}, then u32 filter bit
///   count (0 without a filter), u32 filter byte length, u32 hash count and
///   the filter bytes when both counts are non-zero. Little-endian, no
///   padding: S = 16 + sum(76 + name length) + 12 + filter bytes.
///
/// blockEnd is the position just past the block; the tiles format stores
/// the string offset of the tile's extracted column data there, so the
/// positions nameAddress gives are string offsets too.
class TileColumnDirectory {
    public:
    /// The bytes in front of the entries
    static constexpr uint32_t prefixSize = 16;
    /// The fixed bytes of an entry before its name
    static constexpr uint32_t entryFixedSize = 76;
    /// The bytes of the filter's trailer
    static constexpr uint32_t trailerSize = 12;

    /// The position just past the stored block
    uint64_t blockEnd = 0;
    /// The entries, in column order
    std::vector<TileColumnEntry> entries;
    /// The key filter, or null
    std::unique_ptr<TileKeyFilter> keyFilter;

    /// The size S of the stored block; raises 54000 when it does not fit in
    /// 32 bits (names too long for the format)
    uint32_t serializedSize() const;
    /// Writes the block into serializedSize() bytes at destination
    void serialize(uint8_t* destination) const;
    /// Reads a block of at most available bytes: replaces blockEnd, appends
    /// the stored entries and replaces the filter when the stored bit count
    /// is non-zero. A block that runs past available bytes or whose parts do
    /// not add up raises XX000 and leaves the directory unchanged.
    void deserialize(const uint8_t* source, uint64_t available);
    /// The position of entry a's stored name inside the block that ends at blockEnd
    uint64_t nameAddress(uint32_t a) const;
    /// Per entry, in order, its name and the nullable SQL type of its values
    std::vector<std::pair<std::string_view, TypeWord>> columnTypes() const;
};
//---------------------------------------------------------------------------
/// The names of the tiles format's description of a tile
using TileInfo = TileColumnDirectory;
using ExtractedColumn = TileColumnEntry;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
