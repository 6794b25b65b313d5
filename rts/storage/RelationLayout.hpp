#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <cstring>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// How one tuple of a relation lies in memory when generated code hands it
/// over for insertion, and how its columns are copied. Computed by the
/// storage format's RelationLogic, which owns it; read-only for the storage.
///
/// A tuple holds every column at its tuple offset (strings as 16-byte
/// RuntimeString values), then nullBytes null-indicator bytes at nullOffset;
/// null bit b is bit (b & 7) of byte (b >> 3), set for NULL.
///
/// The copy program is a sequence of groups: u32 kind, u32 count, then count
/// entries of 3 words (column, block offset, tuple offset) for the kinds that
/// are not nullable and 4 words (the same and the null bit) for the nullable
/// ones. Groups are ordered by width x 2 + nullable, strings counting as width
/// 0, so the string groups come first.
struct RelationLayout {
    /// The kinds of the copy program's groups
    enum CopyKind : uint32_t {
        Fixed1 = 0,
        Fixed2 = 1,
        Fixed4 = 2,
        Fixed8 = 3,
        Fixed16 = 4,
        String = 5,
        NullableFixed1 = 6,
        NullableFixed2 = 7,
        NullableFixed4 = 8,
        NullableFixed8 = 9,
        NullableFixed16 = 10,
        NullableString = 11
    };
    /// The number of copy kinds
    static constexpr uint32_t copyKindCount = 12;

    /// One column
    struct Column {
        /// The SQL type
        TypeWord type;
        /// The kind of the column's copy group
        uint32_t kind;
        /// The byte offset in the tuple shifted left by 16: the column's start
        /// inside a block of 65536 tuples stored column by column
        uint32_t blockOffset;
        /// The null bit; meaningful for nullable columns only
        uint32_t nullBit;
    };
    /// One decoded entry of the copy program
    struct CopyEntry {
        /// The kind of its group
        uint32_t kind;
        /// The column index
        uint32_t column;
        /// The block offset (tuple offset << 16)
        uint32_t blockOffset;
        /// The byte offset in the tuple
        uint32_t tupleOffset;
        /// The null bit; 0 for the kinds that are not nullable
        uint32_t nullBit;
    };

    /// The columns in column order
    std::vector<Column> columns;
    /// The copy program
    std::vector<uint32_t> copyProgram;
    /// The number of null-indicator bytes per tuple
    uint32_t nullBytes = 0;
    /// The offset of the null-indicator bytes: the size of the fixed part
    uint32_t nullOffset = 0;
    /// The bytes per tuple, null bytes included
    uint64_t tupleSize = 0;

    /// Is a kind one of the nullable ones (6 to 11)?
    static constexpr bool isNullableKind(uint32_t kind) { return kind >= NullableFixed1; }
    /// Is a kind a string kind (5 or 11)?
    static constexpr bool isStringKind(uint32_t kind) { return kind == String || kind == NullableString; }
    /// The width of a value of a kind: 1, 2, 4, 8 or 16 bytes, strings 16
    static constexpr uint32_t kindWidth(uint32_t kind) { return (kind % 6 == 5) ? 16 : (1u << (kind % 6)); }
    /// The number of words of an entry of a kind
    static constexpr uint32_t entryWords(uint32_t kind) { return isNullableKind(kind) ? 4 : 3; }

    /// Is null bit b set in a tuple's null-indicator bytes?
    static bool testNullBit(const void* nullIndicators, uint32_t nullBit) { return (static_cast<const uint8_t*>(nullIndicators)[nullBit >> 3] >> (nullBit & 7)) & 1; }
    /// Is null bit b set in the tuple's null bytes?
    bool isNull(const void* tuple, uint32_t nullBit) const { return testNullBit(static_cast<const uint8_t*>(tuple) + nullOffset, nullBit); }
    /// Is the value of an entry NULL in the tuple? Never for the kinds that are not nullable
    bool isNullEntry(const void* tuple, const CopyEntry& entry) const { return isNullableKind(entry.kind) && isNull(tuple, entry.nullBit); }
    /// Calls f(const CopyEntry&) for every entry of the copy program in program order
    template <typename F>
    void forEachCopyEntry(F&& f) const;
    /// The sum of the lengths of the tuple's non-NULL string values longer than 12 bytes
    uint64_t longStringBytes(const void* tuple) const;
    /// Writes a tuple into column arrays of arrayRows rows each as row row:
    /// the column at tuple offset o (and the null bytes at nullOffset) owns
    /// the array at base + o x arrayRows, in 64-bit arithmetic. NULL values
    /// become zero bytes; the other string values are stored by
    /// storeString(uint8_t* slot, const uint8_t* value).
    template <typename StoreString>
    void scatterTuple(const uint8_t* tuple, uint8_t* base, uint64_t arrayRows, uint64_t row, StoreString&& storeString) const;
    /// The reverse of scatterTuple: copies row row of the column arrays back
    /// into a tuple, the null bytes included; string values come back as
    /// stored
    void gatherTuple(uint8_t* tuple, const uint8_t* base, uint64_t arrayRows, uint64_t row) const;
};
//---------------------------------------------------------------------------
template <typename F>
void RelationLayout::forEachCopyEntry(F&& f) const
// Decodes the groups in order
{
    const uint32_t* word = copyProgram.data();
    const uint32_t* end = word + copyProgram.size();
    while (end - word >= 2) {
        uint32_t kind = word[0], count = word[1];
        uint64_t size = entryWords(kind);
        word += 2;
        // A group that runs past the program's end ends the walk
        if (static_cast<uint64_t>(end - word) < size * count) return;
        for (uint32_t index = 0; index < count; ++index, word += size) {
            CopyEntry entry{kind, word[0], word[1], word[2], isNullableKind(kind) ? word[3] : 0};
            f(static_cast<const CopyEntry&>(entry));
        }
    }
}
//---------------------------------------------------------------------------
template <typename StoreString>
void RelationLayout::scatterTuple(const uint8_t* tuple, uint8_t* base, uint64_t arrayRows, uint64_t row, StoreString&& storeString) const
// The null bytes first, then the copy program
{
    if (nullBytes) std::memcpy(base + uint64_t(nullOffset) * arrayRows + row * nullBytes, tuple + nullOffset, nullBytes);
    forEachCopyEntry([&](const CopyEntry& entry) {
        uint32_t width = kindWidth(entry.kind);
        uint8_t* slot = base + uint64_t(entry.tupleOffset) * arrayRows + row * width;
        if (isNullEntry(tuple, entry))
            std::memset(slot, 0, width);
        else if (isStringKind(entry.kind))
            storeString(slot, tuple + entry.tupleOffset);
        else
            std::memcpy(slot, tuple + entry.tupleOffset, width);
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
