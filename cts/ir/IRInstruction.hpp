#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRType.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include <cstddef>
#include <cstdint>
#include <iterator>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
enum class IROpcode : uint8_t;
//---------------------------------------------------------------------------
/// The 6-byte header of every value record: u8 opcode, u8 type byte, i32
/// value number. Records are packed without alignment, little-endian; these
/// accessors read and write them through a pointer into the value buffer,
/// which stays valid only until the buffer grows.
struct IRInstruction {
    /// The size of the header
    static constexpr uint32_t headerSize = 6;
    /// The type-code bits of the type byte
    static constexpr uint8_t typeCodeMask = 0x3f;
    /// The type-byte bit of a phi whose incoming list is sorted by block
    static constexpr uint8_t sortedPhiBit = 0x40;
    /// The type-byte bit of a record followed by a name
    static constexpr uint8_t namedBit = 0x80;
    /// The id that names no value
    static constexpr uint32_t noValue = ~uint32_t(0);

    /// The opcode
    static IROpcode opcode(const uint8_t* record) { return static_cast<IROpcode>(record[0]); }
    /// The type byte
    static uint8_t typeByte(const uint8_t* record) { return record[1]; }
    /// The type code
    static IRTypeCode typeCode(const uint8_t* record) { return static_cast<IRTypeCode>(record[1] & typeCodeMask); }
    /// Is the record named?
    static bool isNamed(const uint8_t* record) { return record[1] & namedBit; }
    /// The value number
    static int32_t valueNumber(const uint8_t* record) { return static_cast<int32_t>(loadLittleEndian32(record + 2)); }
    /// Sets the value number
    static void setValueNumber(uint8_t* record, int32_t number) { storeLittleEndian32(record + 2, static_cast<uint32_t>(number)); }
    /// The u32 at a byte offset
    static uint32_t word(const uint8_t* record, uint32_t offset) { return loadLittleEndian32(record + offset); }
    /// Sets the u32 at a byte offset
    static void setWord(uint8_t* record, uint32_t offset, uint32_t value) { storeLittleEndian32(record + offset, value); }
    /// The u64 at a byte offset
    static uint64_t doubleWord(const uint8_t* record, uint32_t offset) { return loadLittleEndian64(record + offset); }
    /// Sets the u64 at a byte offset
    static void setDoubleWord(uint8_t* record, uint32_t offset, uint64_t value) {
        storeLittleEndian32(record + offset, static_cast<uint32_t>(value));
        storeLittleEndian32(record + offset + 4, static_cast<uint32_t>(value >> 32));
    }
};
//---------------------------------------------------------------------------
/// A range of consecutive unaligned little-endian u32 words inside a record
/// (operand ids, block ids); valid only until the value buffer grows
class IRWordRange {
    /// The first byte
    const uint8_t* first = nullptr;
    /// Behind the last byte
    const uint8_t* last = nullptr;

    public:
    /// A position in the range
    class Iterator {
        /// The current word
        const uint8_t* position;

        public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = uint32_t;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = uint32_t;

        /// Constructor
        explicit Iterator(const uint8_t* position) : position(position) {}
        /// The word
        uint32_t operator*() const { return loadLittleEndian32(position); }
        /// The next word
        Iterator& operator++() {
            position += 4;
            return *this;
        }
        /// The next word
        Iterator operator++(int) {
            Iterator old = *this;
            position += 4;
            return old;
        }
        /// Same position?
        bool operator==(const Iterator& other) const = default;
    };

    /// Constructor, empty
    IRWordRange() = default;
    /// Constructor over [first, last)
    IRWordRange(const uint8_t* first, const uint8_t* last) : first(first), last(last) {}

    /// The first byte, null when empty
    const uint8_t* byteBegin() const { return first; }
    /// Behind the last byte
    const uint8_t* byteEnd() const { return last; }
    /// The start
    Iterator begin() const { return Iterator(first); }
    /// The end
    Iterator end() const { return Iterator(last); }
    /// The number of words
    uint32_t size() const { return static_cast<uint32_t>((last - first) / 4); }
    /// Is it empty?
    bool empty() const { return first == last; }
    /// The word at index
    uint32_t operator[](uint32_t index) const { return loadLittleEndian32(first + 4 * index); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
