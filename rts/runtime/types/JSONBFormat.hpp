#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The binary encoding of jsonb values, stored unchanged in relations. A value
/// starts with a header byte: type = header >> 5, info = header & 0x1F.
/// Integers are little-endian. A sized number is info itself up to 22, else
/// held in the info - 22 bytes after the header. Type 0 is a scalar kind
/// (the whole header byte), 1 a string (sized length, then the bytes), 2 an
/// integer v >= 0 (sized v), 3 an integer v < 0 (sized -1 - v), 4 an object,
/// 5 an array; 6 and 7 are one byte without content. A container with info 0
/// is empty; info 1-22 holds n = info >> 1 elements with offsets of
/// 1 << (info & 1) bytes; info 23-30 holds n in the next info - 22 bytes,
/// which are also the offset width. The offset table gives each element's
/// end from the start of the payload behind it. An object member is its
/// value followed by its raw key bytes; members are ordered by key length,
/// then bytewise, and keys are unique.
struct JSONBFormat {
    /// The value types
    enum Type : unsigned { Scalar = 0, String = 1, PositiveInteger = 2, NegativeInteger = 3, Object = 4, Array = 5 };
    /// The kinds of type 0
    enum Kind : unsigned { Null = 0, True = 1, False = 2, Half = 3, Float = 4, Double = 5, NumericString = 6, NegativeNumericString = 7, Timestamp = 8, Char = 9 };
    /// The largest sized number held in the header itself
    static constexpr unsigned inlineNumberLimit = 22;

    /// The type of a header byte
    static constexpr unsigned typeOf(uint8_t header) { return header >> 5; }
    /// The info bits of a header byte
    static constexpr unsigned infoOf(uint8_t header) { return header & 0x1F; }
    /// The number of bytes needed for value (at least 1)
    static constexpr unsigned bytesFor(uint64_t value) {
        unsigned bytes = 1;
        while (bytes < 8 && (value >> (8 * bytes))) ++bytes;
        return bytes;
    }
    /// Reads a little-endian number of bytes bytes
    static uint64_t readNumber(const uint8_t* position, unsigned bytes) {
        uint64_t result = 0;
        for (unsigned index = 0; index < bytes; ++index) result |= uint64_t(position[index]) << (8 * index);
        return result;
    }
    /// Writes a little-endian number in bytes bytes; returns the position behind it
    static uint8_t* writeNumber(uint8_t* position, uint64_t value, unsigned bytes) {
        for (unsigned index = 0; index < bytes; ++index) *position++ = static_cast<uint8_t>(value >> (8 * index));
        return position;
    }
    /// The bytes a sized number occupies after the header
    static constexpr unsigned sizedExtra(unsigned info) { return (info <= inlineNumberLimit) ? 0 : info - inlineNumberLimit; }
    /// The sized number of the value at position
    static uint64_t readSized(const uint8_t* position) {
        unsigned info = infoOf(*position);
        return (info <= inlineNumberLimit) ? info : readNumber(position + 1, info - inlineNumberLimit);
    }
    /// The encoded size of a sized number with its header
    static constexpr uint64_t sizedSize(uint64_t value) { return (value <= inlineNumberLimit) ? 1 : 1 + bytesFor(value); }
    /// Writes a header of type with a sized number; returns the position behind it
    static uint8_t* writeSized(uint8_t* position, unsigned type, uint64_t value) {
        if (value <= inlineNumberLimit) {
            *position++ = static_cast<uint8_t>((type << 5) | value);
            return position;
        }
        unsigned bytes = bytesFor(value);
        *position++ = static_cast<uint8_t>((type << 5) | (inlineNumberLimit + bytes));
        return writeNumber(position, value, bytes);
    }

    /// The element table of a container value
    struct Container {
        /// The offset table
        const uint8_t* table = nullptr;
        /// The start of the payload
        const uint8_t* payload = nullptr;
        /// The number of elements
        uint64_t count = 0;
        /// The width of one offset
        unsigned width = 1;

        /// Reads the container at position (type 4 or 5)
        explicit Container(const uint8_t* position) {
            unsigned info = infoOf(*position);
            if (info == 0) return;
            if (info <= inlineNumberLimit) {
                count = info >> 1;
                width = 1u << (info & 1);
                table = position + 1;
            } else {
                width = info - inlineNumberLimit;
                count = readNumber(position + 1, width);
                table = position + 1 + width;
            }
            payload = table + count * width;
        }
        /// The end of element index, counted from the payload
        uint64_t end(uint64_t index) const { return readNumber(table + index * width, width); }
        /// The start of element index, counted from the payload
        uint64_t begin(uint64_t index) const { return index ? end(index - 1) : 0; }
        /// The byte behind the container
        const uint8_t* limit() const { return count ? payload + end(count - 1) : table; }
    };

    /// The encoded size of the value at position
    static uint64_t valueSize(const uint8_t* position) {
        uint8_t header = *position;
        unsigned info = infoOf(header);
        switch (typeOf(header)) {
            case Scalar: {
                static constexpr uint8_t kindSizes[10] = {1, 1, 1, 3, 5, 9, 0, 0, 9, 2};
                if (header == NumericString || header == NegativeNumericString) return 3 + (position[1] >> 4);
                return (header < 10) ? kindSizes[header] : 1;
            }
            case String: return 1 + sizedExtra(info) + readSized(position);
            case PositiveInteger:
            case NegativeInteger: return 1 + sizedExtra(info);
            case Object:
            case Array: {
                if (info == 0) return 1;
                return Container(position).limit() - position;
            }
            default: return 1;
        }
    }
    /// A binary16 number widened to binary32 (normal numbers only)
    static float halfToFloat(uint16_t half) {
        uint32_t bits = (uint32_t(half & 0x8000) << 16) | (uint32_t(((half >> 10) & 0x1F) + 112) << 23) | (uint32_t(half & 0x3FF) << 13);
        float result;
        std::memcpy(&result, &bits, sizeof(result));
        return result;
    }
    /// A double read from bytes of the given type
    template <typename T>
    static T readFloat(const uint8_t* position) {
        T result;
        std::memcpy(&result, position, sizeof(T));
        return result;
    }
    /// The number of a float value (kinds 3, 4 and 5)
    static double floatValue(const uint8_t* position) {
        switch (*position) {
            case Half: return halfToFloat(static_cast<uint16_t>(readNumber(position + 1, 2)));
            case Float: return readFloat<float>(position + 1);
            default: return readFloat<double>(position + 1);
        }
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
