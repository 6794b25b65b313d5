#include "rts/runtime/selection/block/BlockUnpack.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <type_traits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
using namespace block;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The rows of a position list
struct ListRows {
    /// The positions
    const uint32_t* positions;
    /// Their number
    uint32_t count;
    /// The row of element j
    uint32_t row(uint32_t j) const { return positions[j]; }
};
/// The rows of a range
struct RangeRows {
    /// The first row
    uint32_t begin;
    /// The number of rows
    uint32_t count;
    /// The row of element j
    uint32_t row(uint32_t j) const { return begin + j; }
};
//---------------------------------------------------------------------------
/// Where a column's NULL bits go: byte + j x stride for row j; byte null
/// when there is no bitmap
struct NullTarget {
    /// The column's byte in row 0
    uint8_t* byte;
    /// The column's bit
    uint8_t mask;
    /// The bytes per row
    uint32_t stride;

    /// Marks element j NULL
    void mark(uint32_t j) const { byte[static_cast<uint64_t>(j) * stride] |= mask; }
};
//---------------------------------------------------------------------------
/// Writes element j of each row from decode(row, element), which returns
/// whether the row is NULL; one loop per (class, kind)
template <typename E, typename Rows, typename Decode>
inline void decodeRows(uint8_t* out, const Rows& rows, const NullTarget& nulls, Decode&& decode)
// Elements through memcpy: outputs need not be aligned
{
    for (uint32_t j = 0; j < rows.count; ++j) {
        E element;
        bool isNull = decode(rows.row(j), element);
        std::memcpy(out + static_cast<uint64_t>(j) * sizeof(E), &element, sizeof(E));
        if (isNull) nulls.mark(j);
    }
}
//---------------------------------------------------------------------------
/// A value of type E read from possibly unaligned memory
template <typename E>
inline E loadValue(const uint8_t* address)
// memcpy compiles to a plain load
{
    E value;
    std::memcpy(&value, address, sizeof(E));
    return value;
}
//---------------------------------------------------------------------------
/// Marks every row NULL
template <typename Rows>
void markAll(const Rows& rows, const NullTarget& nulls)
// AllNull columns are always nullable
{
    for (uint32_t j = 0; j < rows.count; ++j) nulls.mark(j);
}
//---------------------------------------------------------------------------
/// Decodes a dictionary of fixed-width entries with codes of type Code
template <typename E, typename Code, typename Rows>
void decodeDictionary(const uint8_t* region, uint8_t* out, const Rows& rows, const NullTarget& nulls, bool nullTwin)
// A code >= n is NULL in the twins and gives a zero element
{
    const uint32_t n = loadValue<uint32_t>(region);
    const uint8_t* entries = region + 4;
    const uint8_t* codes = entries + static_cast<uint64_t>(n) * sizeof(E);
    if (!nullTwin) {
        decodeRows<E>(out, rows, nulls, [&](uint32_t r, E& e) {
            e = loadValue<E>(entries + static_cast<uint64_t>(loadValue<Code>(codes + sizeof(Code) * static_cast<uint64_t>(r))) * sizeof(E));
            return false;
        });
        return;
    }
    decodeRows<E>(out, rows, nulls, [&](uint32_t r, E& e) {
        uint32_t code = loadValue<Code>(codes + sizeof(Code) * static_cast<uint64_t>(r));
        if (code >= n) {
            e = E{};
            return true;
        }
        e = loadValue<E>(entries + static_cast<uint64_t>(code) * sizeof(E));
        return false;
    });
}
//---------------------------------------------------------------------------
/// Decodes a truncated or offset kind of an integer class into E
template <typename E, typename Stored, typename Rows>
void decodeNarrow(const uint8_t* region, uint8_t* out, const Rows& rows, const NullTarget& nulls, bool nullTwin, uint64_t base)
// Stored is the item's type with its class's signedness (offsets unsigned)
{
    constexpr Stored sentinel = std::is_signed_v<Stored> ? static_cast<Stored>(uint64_t(1) << (8 * sizeof(Stored) - 1)) : static_cast<Stored>(~Stored(0));
    auto item = [&](uint32_t r) { return loadValue<Stored>(region + sizeof(Stored) * static_cast<uint64_t>(r)); };
    auto widen = [&](Stored stored) {
        // Signed items widen through int64 (and to 128 bits with their sign)
        if constexpr (std::is_signed_v<Stored>) return static_cast<E>(static_cast<int64_t>(stored));
        else return static_cast<E>(static_cast<uint64_t>(stored) + base);
    };
    if (!nullTwin) {
        decodeRows<E>(out, rows, nulls, [&](uint32_t r, E& e) {
            e = widen(item(r));
            return false;
        });
    } else {
        decodeRows<E>(out, rows, nulls, [&](uint32_t r, E& e) {
            Stored stored = item(r);
            e = widen(stored);
            return stored == sentinel;
        });
    }
}
//---------------------------------------------------------------------------
/// Decodes a truncated kind (signedness of the class) or an offset kind
template <typename E, bool isSigned, typename Rows>
void decodeStoredWidth(const BlockColumn& column, const uint8_t* region, uint8_t* out, const Rows& rows, const NullTarget& nulls)
// By the stored width
{
    uint8_t plain = plainKind(column.compression);
    bool nullTwin = isNullTwin(column.compression);
    if (isOffset(plain)) {
        uint64_t base = loadUnsigned(column.minValue, sizeof(E) < 8 ? sizeof(E) : 8);
        switch (storedWidth(plain)) {
            case 1: return decodeNarrow<E, uint8_t>(region, out, rows, nulls, nullTwin, base);
            case 2: return decodeNarrow<E, uint16_t>(region, out, rows, nulls, nullTwin, base);
            default: return decodeNarrow<E, uint32_t>(region, out, rows, nulls, nullTwin, base);
        }
    }
    using S8 = std::conditional_t<isSigned, int8_t, uint8_t>;
    using S16 = std::conditional_t<isSigned, int16_t, uint16_t>;
    using S32 = std::conditional_t<isSigned, int32_t, uint32_t>;
    using S64 = std::conditional_t<isSigned, int64_t, uint64_t>;
    switch (storedWidth(plain)) {
        case 1: return decodeNarrow<E, S8>(region, out, rows, nulls, nullTwin, 0);
        case 2: return decodeNarrow<E, S16>(region, out, rows, nulls, nullTwin, 0);
        case 4: return decodeNarrow<E, S32>(region, out, rows, nulls, nullTwin, 0);
        default: return decodeNarrow<E, S64>(region, out, rows, nulls, nullTwin, 0);
    }
}
//---------------------------------------------------------------------------
/// Decodes the narrowed doubles: BlockHalfFloat or 32-bit floats
template <typename Rows>
void decodeFloats(const BlockColumn& column, const uint8_t* region, uint8_t* out, const Rows& rows, const NullTarget& nulls)
// NULL: the pattern 0xFFFF, or a float equal to negative infinity
{
    bool nullTwin = isNullTwin(column.compression);
    if (plainKind(column.compression) == kindByte(BlockCompression::Truncated16)) {
        decodeRows<double>(out, rows, nulls, [&](uint32_t r, double& e) {
            uint16_t stored = loadValue<uint16_t>(region + 2 * static_cast<uint64_t>(r));
            e = halfFloatValue(stored);
            return nullTwin && stored == 0xFFFF;
        });
        return;
    }
    decodeRows<double>(out, rows, nulls, [&](uint32_t r, double& e) {
        float stored = loadValue<float>(region + 4 * static_cast<uint64_t>(r));
        e = stored;
        return nullTwin && stored == -__builtin_inff();
    });
}
//---------------------------------------------------------------------------
/// Decodes a column of a fixed-width class into elements E
template <typename E, bool isSigned, typename Rows>
void decodeFixedColumn(const BlockColumn& column, const uint8_t* dataArea, uint8_t* out, const Rows& rows, const NullTarget& nulls)
// One dispatch on the kind, then the kind's loop
{
    const uint8_t* region = dataArea + column.dataOffset;
    const uint8_t kind = column.compression, plain = plainKind(kind);
    if (kind == kindByte(BlockCompression::Single)) {
        E value = loadValue<E>(region);
        if constexpr (sizeof(E) == 1) {
            std::memset(out, value, rows.count);
        } else {
            for (uint32_t j = 0; j < rows.count; ++j) std::memcpy(out + static_cast<uint64_t>(j) * sizeof(E), &value, sizeof(E));
        }
        return;
    }
    if (kind == kindByte(BlockCompression::Uncompressed)) {
        if constexpr (std::is_same_v<Rows, RangeRows>) {
            std::memcpy(out, region + static_cast<uint64_t>(rows.begin) * sizeof(E), static_cast<uint64_t>(rows.count) * sizeof(E));
        } else {
            decodeRows<E>(out, rows, nulls, [&](uint32_t r, E& e) {
                e = loadValue<E>(region + static_cast<uint64_t>(r) * sizeof(E));
                return false;
            });
        }
        return;
    }
    if (kind == kindByte(BlockCompression::AllNull)) return markAll(rows, nulls);
    if (isDictionary(plain)) {
        switch (codeWidth(plain)) {
            case 1: return decodeDictionary<E, uint8_t>(region, out, rows, nulls, isNullTwin(kind));
            case 2: return decodeDictionary<E, uint16_t>(region, out, rows, nulls, isNullTwin(kind));
            default: return decodeDictionary<E, uint32_t>(region, out, rows, nulls, isNullTwin(kind));
        }
    }
    if constexpr (std::is_floating_point_v<E>) {
        decodeFloats(column, region, out, rows, nulls);
    } else if constexpr (!std::is_same_v<E, RuntimeString>) {
        decodeStoredWidth<E, isSigned>(column, region, out, rows, nulls);
    }
}
//---------------------------------------------------------------------------
/// The string of dictionary entry e: bytes [offset e, offset e + 1)
template <typename Offset>
inline RuntimeString dictionaryEntry(const uint8_t* offsets, const uint8_t* bytes, uint32_t entry)
// Borrowed from the block: storage class 0
{
    Offset begin = loadValue<Offset>(offsets + sizeof(Offset) * static_cast<uint64_t>(entry)), end = loadValue<Offset>(offsets + sizeof(Offset) * (static_cast<uint64_t>(entry) + 1));
    return RuntimeString::create(reinterpret_cast<const char*>(bytes + begin), static_cast<uint32_t>(end - begin), RuntimeString::Persistent);
}
//---------------------------------------------------------------------------
/// Decodes a string dictionary with codes of type Code and offsets of type Offset
template <typename Code, typename Offset, typename Rows>
void decodeStringDictionary(const uint8_t* region, uint8_t* out, const Rows& rows, const NullTarget& nulls, bool nullTwin)
// 1-byte codes of a dictionary smaller than half the rows build every entry once
{
    const uint32_t n = loadValue<uint32_t>(region);
    const uint8_t* offsets = region + 4;
    const uint8_t* bytes = offsets + sizeof(Offset) * (static_cast<uint64_t>(n) + 1);
    const uint8_t* codes = bytes + loadValue<Offset>(offsets + sizeof(Offset) * static_cast<uint64_t>(n));
    auto codeOf = [&](uint32_t r) -> uint32_t { return loadValue<Code>(codes + sizeof(Code) * static_cast<uint64_t>(r)); };
    if (sizeof(Code) == 1 && 2 * n < rows.count) {
        RuntimeString table[256];
        for (uint32_t entry = 0; entry < n; ++entry) table[entry] = dictionaryEntry<Offset>(offsets, bytes, entry);
        decodeRows<RuntimeString>(out, rows, nulls, [&](uint32_t r, RuntimeString& e) {
            uint32_t code = codeOf(r);
            bool isNull = nullTwin && code >= n;
            e = isNull ? RuntimeString{0, 0} : table[code];
            return isNull;
        });
        return;
    }
    decodeRows<RuntimeString>(out, rows, nulls, [&](uint32_t r, RuntimeString& e) {
        uint32_t code = codeOf(r);
        if (nullTwin && code >= n) {
            e = RuntimeString{0, 0};
            return true;
        }
        e = dictionaryEntry<Offset>(offsets, bytes, code);
        return false;
    });
}
//---------------------------------------------------------------------------
/// Decodes a string column
template <typename Rows>
void decodeStringColumn(const BlockColumn& column, const uint8_t* dataArea, uint8_t* out, const Rows& rows, const NullTarget& nulls)
// Single, dictionaries, inline values, or all NULL (zero elements)
{
    const uint8_t* region = dataArea + column.dataOffset;
    const uint8_t kind = column.compression, plain = plainKind(kind);
    if (kind == kindByte(BlockCompression::Single)) {
        RuntimeString value = RuntimeString::create(reinterpret_cast<const char*>(region + 4), loadValue<uint32_t>(region), RuntimeString::Persistent);
        for (uint32_t j = 0; j < rows.count; ++j) std::memcpy(out + 16 * static_cast<uint64_t>(j), &value, 16);
        return;
    }
    if (kind == kindByte(BlockCompression::Uncompressed)) return decodeFixedColumn<RuntimeString, false>(column, dataArea, out, rows, nulls);
    if (kind == kindByte(BlockCompression::AllNull)) {
        std::memset(out, 0, 16 * static_cast<uint64_t>(rows.count));
        return markAll(rows, nulls);
    }
    if (!isDictionary(plain)) return;
    bool nullTwin = isNullTwin(kind), wide = isWideDictionary(plain);
    switch (codeWidth(plain)) {
        case 1: return wide ? decodeStringDictionary<uint8_t, uint64_t>(region, out, rows, nulls, nullTwin) : decodeStringDictionary<uint8_t, uint32_t>(region, out, rows, nulls, nullTwin);
        case 2: return wide ? decodeStringDictionary<uint16_t, uint64_t>(region, out, rows, nulls, nullTwin) : decodeStringDictionary<uint16_t, uint32_t>(region, out, rows, nulls, nullTwin);
        default: return wide ? decodeStringDictionary<uint32_t, uint64_t>(region, out, rows, nulls, nullTwin) : decodeStringDictionary<uint32_t, uint32_t>(region, out, rows, nulls, nullTwin);
    }
}
//---------------------------------------------------------------------------
/// Decodes one column by its physical class
template <typename Rows>
void decodeColumn(uint8_t physicalClass, const BlockColumn& column, const uint8_t* dataArea, uint8_t* out, const Rows& rows, const NullTarget& nulls)
// The element type of the class
{
    switch (physicalClass) {
        case 0: return decodeFixedColumn<uint8_t, false>(column, dataArea, out, rows, nulls);
        case 1: return decodeFixedColumn<int16_t, true>(column, dataArea, out, rows, nulls);
        case 2: return decodeFixedColumn<int32_t, true>(column, dataArea, out, rows, nulls);
        case 3: return decodeFixedColumn<int64_t, true>(column, dataArea, out, rows, nulls);
        case 4: return decodeFixedColumn<uint32_t, false>(column, dataArea, out, rows, nulls);
        case 5: return decodeFixedColumn<uint64_t, false>(column, dataArea, out, rows, nulls);
        case 6: return decodeFixedColumn<__int128, true>(column, dataArea, out, rows, nulls);
        case 7: return decodeFixedColumn<double, true>(column, dataArea, out, rows, nulls);
        case 8: return decodeStringColumn(column, dataArea, out, rows, nulls);
        default: return;
    }
}
//---------------------------------------------------------------------------
/// The steps shared by positions and ranges
template <typename Rows>
void unpackRows(const Rows& rows, const CompressedBlock& block, const uint8_t* dataArea, uint32_t columnCount, const uint32_t* columns, void* const* outputs)
// Clear the bitmap once, then decode column after column
{
    if (!columnCount) return;
    uint32_t nullable = 0;
    for (uint32_t i = 0; i < columnCount; ++i) {
        assert(columns[i] < block.columnCount());
        nullable += typeword::isNullable(block.column(columns[i]).type);
    }
    assert(!rows.count || rows.row(rows.count - 1) < block.tupleCount());
    auto bitmap = static_cast<uint8_t*>(outputs[columnCount]);
    const uint32_t stride = (nullable + 7) >> 3;
    if (nullable) std::memset(bitmap, 0, static_cast<uint64_t>(rows.count) * stride);
    uint32_t nullIndex = 0;
    for (uint32_t i = 0; i < columnCount; ++i) {
        const BlockColumn& column = block.column(columns[i]);
        // A non-nullable column gets the next one's bit but never sets it
        NullTarget nulls{nullable ? bitmap + (nullIndex >> 3) : nullptr, static_cast<uint8_t>(1u << (nullIndex & 7)), stride};
        decodeColumn(static_cast<uint8_t>(physicalClassOf(column.type)), column, dataArea, static_cast<uint8_t*>(outputs[i]), rows, nulls);
        nullIndex += typeword::isNullable(column.type);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void unpackPositions(const CompressedBlock& block, const uint8_t* dataArea, uint32_t positionCount, const uint32_t* positions, uint32_t columnCount, const uint32_t* columns, void* const* outputs)
// Consecutive rows take the range path
{
    // The entries between the ends of a dense range are not read, not even checked
    if (positionCount && positions[positionCount - 1] == positions[0] + positionCount - 1) return unpackDenseRange(RowRange{positions[0], positions[0] + positionCount}, block, dataArea, columnCount, columns, outputs);
    assert(std::adjacent_find(positions, positions + positionCount, std::greater_equal<uint32_t>()) == positions + positionCount);
    unpackRows(ListRows{positions, positionCount}, block, dataArea, columnCount, columns, outputs);
}
//---------------------------------------------------------------------------
void unpackRowRange(const CompressedBlock& block, const uint8_t* dataArea, uint32_t begin, uint32_t end, uint32_t columnCount, const uint32_t* columns, void* const* outputs)
// The range path
{
    unpackDenseRange(RowRange{begin, end}, block, dataArea, columnCount, columns, outputs);
}
//---------------------------------------------------------------------------
void unpackDenseRange(RowRange range, const CompressedBlock& block, const uint8_t* dataArea, uint32_t columnCount, const uint32_t* columns, void* const* outputs)
// Rows begin .. end - 1
{
    assert(range.begin <= range.end);
    unpackRows(RangeRows{range.begin, range.end - range.begin}, block, dataArea, columnCount, columns, outputs);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
