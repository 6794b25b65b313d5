#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstddef>
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A slot of a leaf page of a paged partition; the capacity comes from the page header
struct PagedSlotAddress {
    /// The page image
    std::byte* page;
    /// The page size
    uint64_t pageSize;
    /// The slot position
    uint32_t slot;
};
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

    /// The column element of an attribute at a tuple offset (nullOffset for the null bytes) of a slot
    std::byte* columnElement(const PagedSlotAddress& slot, uint32_t offset, uint32_t width) const;
    /// The string bytes of the tuple in a page slot
    uint64_t slotStringBytes(const PagedSlotAddress& slot) const;
    /// Writes an image into a slot: slot word, columns, strings into the heap, null bytes; the count is left to the caller
    void storeImage(const std::byte* image, const PagedSlotAddress& slot) const;
    /// Writes the image of a slot at destination
    void loadImage(const PagedSlotAddress& slot, std::byte* destination) const;
    /// Copies a slot into a slot of another page, its long strings stored anew in the target heap
    void moveSlot(const PagedSlotAddress& source, const PagedSlotAddress& target) const;
    /// Writes the slot word and the fixed part of a slot; strings stay page-relative
    void copySlotToBuffer(const PagedSlotAddress& slot, std::byte* buffer) const;

    /// The bytes of an update-delta descriptor
    static uint64_t descriptorBytes(const std::byte* descriptor);
    /// The bytes of a data block of an update delta
    static uint64_t deltaDataBytes(const std::byte* descriptor);
    /// Copies an update-delta descriptor
    static void copyDescriptor(const std::byte* descriptor, std::byte* destination);
    /// Copies a data block of an update delta
    static void copyDeltaData(const std::byte* descriptor, const std::byte* data, std::byte* destination);
    /// Writes a data block with the current values of the described attributes of a slot
    void captureBeforeValues(const std::byte* descriptor, const PagedSlotAddress& slot, std::byte* destination) const;
    /// Writes a data block into a slot; returns the number of attributes
    uint32_t applyDeltaToSlot(const std::byte* descriptor, const PagedSlotAddress& slot, const std::byte* data) const;
    /// Writes a data block into a buffer filled by copySlotToBuffer
    void applyDeltaToBuffer(const std::byte* descriptor, std::byte* buffer, const std::byte* data) const;

    private:
    /// Calls visit(kind, entry) for every entry of the copy program
    template <class Visit>
    void forEachCopyEntry(Visit visit) const;
    /// Stores the bytes of a long string into a page heap and returns their offset from byte 80
    static uint64_t storeHeapString(std::byte* page, const std::byte* bytes, uint32_t length);
    /// Copies a fixed part into a slot's columns; long strings are read through stringBytes(value)
    template <class StringBytes>
    void storeFixedPart(const std::byte* fixed, const PagedSlotAddress& slot, StringBytes stringBytes) const;
    /// Calls visit(attribute, value position, nullable index) for every attribute of a delta
    template <class Visit>
    void forEachDeltaAttribute(const std::byte* descriptor, Visit visit) const;
    /// Writes a data block into the elements given by elementOf(attribute) and a null-byte area
    template <class ElementOf>
    void applyDelta(const std::byte* descriptor, const std::byte* data, ElementOf elementOf, std::byte* nulls) const;
    /// The valueBytes of a descriptor
    static uint32_t descriptorValueBytes(const std::byte* descriptor);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
