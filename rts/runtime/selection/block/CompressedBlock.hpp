#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstddef>
#include <cstdint>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// A compressed block holds the tuples of several columns in two buffers:
// the header (a CompressedBlock: one header word, then one 64-byte
// BlockColumn per column) and the data area, one byte vector with one
// region per column in column order, each region padded with zeros to a
// multiple of 16 bytes. All integers are little-endian. NULL is never a
// bitmap: it is the AllNull kind, a sentinel value or the all-ones code.
//---------------------------------------------------------------------------
/// How a column's region is compressed; kinds 16 to 28 are the NULL-capable
/// twins of kinds 1 to 13 (twin = kind + 15)
enum class BlockCompression : uint8_t {
    /// One value that every tuple has
    Single = 0,
    /// Values truncated to 1, 2, 4 or 8 bytes (doubles: 16- and 32-bit floats)
    Truncated8 = 1,
    Truncated16 = 2,
    Truncated32 = 3,
    Truncated64 = 4,
    /// Unsigned offsets of 1, 2 or 4 bytes from minValue
    Offset8 = 5,
    Offset16 = 6,
    Offset32 = 7,
    /// Sorted distinct values, then one code of 1, 2 or 4 bytes per tuple
    Dictionary8 = 8,
    Dictionary16 = 9,
    Dictionary32 = 10,
    /// String dictionaries with 64-bit offsets
    WideDictionary8 = 11,
    WideDictionary16 = 12,
    WideDictionary32 = 13,
    /// The plain values (strings: only when every one is inline)
    Uncompressed = 14,
    /// Every tuple is NULL; the region is empty
    AllNull = 15,
    Truncated8N = 16,
    Truncated16N = 17,
    Truncated32N = 18,
    Truncated64N = 19,
    Offset8N = 20,
    Offset16N = 21,
    Offset32N = 22,
    Dictionary8N = 23,
    Dictionary16N = 24,
    Dictionary32N = 25,
    WideDictionary8N = 26,
    WideDictionary16N = 27,
    WideDictionary32N = 28
};
/// The distance from a kind to its NULL-capable twin
inline constexpr uint8_t blockNullTwinDistance = 15;
//---------------------------------------------------------------------------
/// The description of one column of a block
struct BlockColumn {
    /// Always zero
    uint64_t reserved;
    /// The column's type (bit 0: nullable)
    TypeWord type;
    /// The BlockCompression of the region
    uint8_t compression;
    /// Zero
    uint8_t padding[7];
    /// The smallest non-NULL value as the column kernel summarises it; the
    /// base of the offset kinds (its low bytes at the class width)
    uint8_t minValue[16];
    /// The largest non-NULL value
    uint8_t maxValue[16];
    /// The offset of the region from the start of the data area
    uint64_t dataOffset;

    /// The compression as the enumeration
    BlockCompression kind() const { return static_cast<BlockCompression>(compression); }
};
static_assert(sizeof(BlockColumn) == 64);
static_assert(offsetof(BlockColumn, compression) == 16 && offsetof(BlockColumn, minValue) == 24 && offsetof(BlockColumn, maxValue) == 40 && offsetof(BlockColumn, dataOffset) == 56);
//---------------------------------------------------------------------------
/// The header buffer of a block: the header word (tupleCount in bits 0-31,
/// columnCount in bits 32-63) followed by columnCount BlockColumns. The
/// storage is the caller's, byteSize(columnCount) bytes, 8-byte aligned.
struct CompressedBlock {
    /// The header word
    uint64_t header;

    /// The bytes of a header buffer for a column count
    static constexpr size_t byteSize(uint32_t columnCount) { return 8 + sizeof(BlockColumn) * static_cast<size_t>(columnCount); }
    /// The number of tuples
    uint32_t tupleCount() const { return static_cast<uint32_t>(header); }
    /// The number of columns
    uint32_t columnCount() const { return static_cast<uint32_t>(header >> 32); }
    /// A column
    const BlockColumn& column(uint32_t index) const { return reinterpret_cast<const BlockColumn*>(this + 1)[index]; }
    /// A column, for the builder
    BlockColumn& column(uint32_t index) { return reinterpret_cast<BlockColumn*>(this + 1)[index]; }
};
static_assert(sizeof(CompressedBlock) == 8);
//---------------------------------------------------------------------------
/// Helpers shared by the block builder, the block scan and the unpacking
namespace block {
//---------------------------------------------------------------------------
/// Is a physical class signed (the signed integers and the 128-bit values)?
constexpr bool isSignedClass(PhysicalClass physicalClass) {
    return physicalClass == PhysicalClass::Int16 || physicalClass == PhysicalClass::Int32 || physicalClass == PhysicalClass::Int64 || physicalClass == PhysicalClass::Data128;
}
/// Is a physical class, given as its byte, signed?
constexpr bool isSignedClass(uint8_t physicalClass) { return isSignedClass(static_cast<PhysicalClass>(physicalClass)); }
/// The kind as its byte
constexpr uint8_t kindByte(BlockCompression kind) { return static_cast<uint8_t>(kind); }
/// The kind without NULLs of a NULL-capable twin; other kinds stay
constexpr uint8_t plainKind(uint8_t kind) { return kind >= 16 && kind <= 28 ? kind - blockNullTwinDistance : kind; }
/// Is the kind one of the NULL-capable twins?
constexpr bool isNullTwin(uint8_t kind) { return kind >= 16 && kind <= 28; }
/// Is the plain kind a truncation (1 to 4)?
constexpr bool isTruncated(uint8_t plain) { return plain >= 1 && plain <= 4; }
/// Is the plain kind a frame of reference (5 to 7)?
constexpr bool isOffset(uint8_t plain) { return plain >= 5 && plain <= 7; }
/// Is the plain kind a dictionary (8 to 13)?
constexpr bool isDictionary(uint8_t plain) { return plain >= 8 && plain <= 13; }
/// Are the offsets of a string dictionary kind 64 bits wide?
constexpr bool isWideDictionary(uint8_t plain) { return plain >= 11 && plain <= 13; }
/// The stored width of a truncated (1, 2, 4, 8) or offset kind (1, 2, 4)
constexpr uint32_t storedWidth(uint8_t plain) { return 1u << (isOffset(plain) ? plain - 5 : plain - 1); }
/// The code width (1, 2, 4) of a dictionary kind
constexpr uint32_t codeWidth(uint8_t plain) { return 1u << ((plain - 8) % 3); }
/// All ones of a width of at most 8 bytes
constexpr uint64_t allOnes(uint32_t width) { return width >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * width)) - 1; }
/// The most negative value of a width as its unsigned pattern
constexpr uint64_t signedMinimum(uint32_t width) { return uint64_t(1) << (8 * width - 1); }
//---------------------------------------------------------------------------
/// An unsigned little-endian integer of width 1, 2, 4 or 8 bytes
inline uint64_t loadUnsigned(const void* address, uint32_t width)
// Zero-extended
{
    uint64_t value = 0;
    std::memcpy(&value, address, width);
    return value;
}
/// A signed little-endian integer of width 1, 2, 4 or 8 bytes
inline int64_t loadSigned(const void* address, uint32_t width)
// Sign-extended from the top bit of the width
{
    uint64_t value = loadUnsigned(address, width);
    unsigned shift = 64 - 8 * width;
    return static_cast<int64_t>(value << shift) >> shift;
}
/// Stores the low width bytes of a value
inline void storeLow(void* address, uint64_t value, uint32_t width) { std::memcpy(address, &value, width); }
//---------------------------------------------------------------------------
/// The BlockHalfFloat of the bits of a 32-bit float: 1 sign, 5 exponent
/// (bias 15, exponent 31 ordinary) and 10 mantissa bits; the mantissa is
/// truncated and exponents out of range are not handled
constexpr uint16_t encodeHalfFloat(uint32_t x) { return static_cast<uint16_t>(((x >> 16) & 0x8000u) | ((((x & 0x7F800000u) - 0x38000000u) >> 13) & 0x7C00u) | ((x >> 13) & 0x3FFu)); }
/// The bits of the 32-bit float of a BlockHalfFloat: always a normal number
constexpr uint32_t decodeHalfFloat(uint16_t h) { return ((uint32_t(h) << 16) & 0x80000000u) | (((uint32_t(h) & 0x7C00u) + 0x1C000u) << 13) | ((uint32_t(h) << 13) & 0x7FE000u); }
/// The double of a BlockHalfFloat
inline double halfFloatValue(uint16_t h) { return static_cast<double>(__builtin_bit_cast(float, decodeHalfFloat(h))); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
