#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstddef>
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The layout of the tuples of a paged relation: attribute kinds, offsets,
/// null bits and the copy program that moves tuples group by group. Shared by
/// all partitions of the relation and by the log-record appliers.
struct PagedTupleLayout {
    /// The width of a column by attribute kind (0-4 fixed, 5 string, 6-11 nullable)
    static constexpr uint32_t kindWidths[12] = {1, 2, 4, 8, 16, 16, 1, 2, 4, 8, 16, 16};
    /// The kind of a non-nullable string
    static constexpr uint32_t stringKind = 5;
    /// The kind of a nullable string
    static constexpr uint32_t nullableStringKind = 11;
    /// The longest string kept inline in its 16-byte value
    static constexpr uint32_t inlineStringLength = 12;

    /// One attribute
    struct Attribute {
        /// The SQL type
        TypeWord type;
        /// The kind (0-11)
        uint32_t kind;
        /// The offset within the fixed part of a tuple
        uint32_t offset;
        /// The null-bit index; 0 for non-nullable attributes
        uint32_t nullBit;

        /// Is the attribute nullable?
        bool isNullable() const { return kind >= 6; }
        /// Is the attribute a string?
        bool isString() const { return kind == stringKind || kind == nullableStringKind; }
        /// The column width
        uint32_t width() const { return kindWidths[kind]; }
    };

    /// The attributes in column order
    std::vector<Attribute> attributes;
    /// The copy program: groups {kind; count; entries}, an entry being
    /// {attribute; page offset; tuple offset} plus the null bit for nullable kinds
    std::vector<uint32_t> copyProgram;
    /// The bytes of null indicators of a tuple
    uint32_t nullBytes = 0;
    /// The offset of the null bytes within a tuple
    uint32_t nullOffset = 0;
    /// The fixed size of a tuple including the null bytes
    uint64_t tupleSize = 0;

    /// Constructor
    PagedTupleLayout() = default;
    /// Builds the layout of attributes given by type and kind, in column order
    PagedTupleLayout(const std::vector<std::pair<TypeWord, uint32_t>>& columns);

    /// Is the null bit of a nullable attribute set in a null-byte area?
    static bool isNullBitSet(const std::byte* nullArea, uint32_t bit) { return (static_cast<uint8_t>(nullArea[bit / 8]) >> (bit % 8)) & 1; }
    /// Sets or clears a null bit
    static void setNullBit(std::byte* nullArea, uint32_t bit, bool isNull);
    /// The length of a 16-byte string value
    static uint32_t stringLength(const std::byte* value);

    /// The out-of-line string bytes of a tuple whose fixed part starts at tuple
    uint64_t fixedPartStringBytes(const std::byte* tuple) const;
    /// The string bytes of a tuple form
    uint64_t tupleStringBytes(const std::byte* tuple) const { return fixedPartStringBytes(tuple); }
    /// The string bytes of an image
    uint64_t imageStringBytes(const std::byte* image) const { return fixedPartStringBytes(image + 8); }
    /// Writes the fixed part and string bytes of a tuple's image; the slot word is left to the caller
    void encodeImage(const std::byte* tuple, std::byte* destination) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
