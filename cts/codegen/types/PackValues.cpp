/*
 * Folds a tuple of literal values into one 64-bit hash by laying the values out as one contiguous
 * byte buffer and hashing that. Values are appended in tuple order without gaps, so order and
 * widths both shape the result. A string is hashed on its own first, and that hash enters the
 * buffer in its place. The padded buffer then goes to hashBytes, or to the single-word mixer if
 * the variant asks for it and one word is enough.
 */
#include "cts/codegen/types/PackValues.hpp"
#include "infra/util/HashBytes.hpp"
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The bytes a value of a physical class packs into; strings pack their 8-byte hash
constexpr unsigned packedWidth[] = {1, 2, 4, 8, 4, 8, 16, 8, 8};
//---------------------------------------------------------------------------
uint64_t mixSingleWord(uint64_t word)
// The single-word mix: CRC32 of both halves, combined
{
    auto crc32 = [](uint32_t crc, uint64_t data) {
        for (unsigned bit = 0; bit < 64; ++bit) {
            // Negating the low bit as unsigned gives 0xFFFFFFFF for 1 and 0 for 0, so the constant
            // is xored in without a branch.
            uint32_t mask = -((crc ^ static_cast<uint32_t>(data >> bit)) & 1u);
            crc = (crc >> 1) ^ (0x82f63b78u & mask);
        }
        return crc;
    };
    uint64_t low = crc32(0x9e3779b9u, word);
    uint64_t high = crc32(0x85ebca6bu, word * 0x9e3779b97f4a7c15ull);
    return (high << 32) | low;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t packValues(const PackValueEntry* entries, uint32_t count, bool variant)
// Packs the values by width, then mixes the words
{
    std::vector<uint8_t> bytes;
    for (uint32_t index = 0; index < count; ++index) {
        const Value& value = entries[index].value;
        auto physicalClass = static_cast<unsigned>(physicalClassOf(value.type));
        // The enumerator's number indexes the table, so the order of packedWidth must follow
        // PhysicalClass. No width may exceed the 16 bytes of packed.
        unsigned width = packedWidth[physicalClass];
        uint8_t packed[16] = {};
        if (value.isNull) {
            // The smallest value of the width: the signed minimum
            packed[width - 1] = 0x80;
        } else if (physicalClass == static_cast<unsigned>(PhysicalClass::Byte)) {
            // Any non-zero byte counts as true and packs as 1.
            packed[0] = value.payload[0] != 0;
        } else if (physicalClass == static_cast<unsigned>(PhysicalClass::String)) {
            uint64_t hash = hashBytes(value.text.data(), value.text.size(), 0);
            std::memcpy(packed, &hash, sizeof(hash));
        } else if (physicalClass == static_cast<unsigned>(PhysicalClass::Double)) {
            // Values that compare equal pack equally: one zero, one NaN
            double d = value.getDouble();
            // Negative zero also compares equal to 0, so this replaces it with positive zero
            // before the bits are copied.
            if (d == 0) d = 0;
            if (std::isnan(d)) d = std::numeric_limits<double>::quiet_NaN();
            std::memcpy(packed, &d, sizeof(d));
        } else {
            std::memcpy(packed, value.payload, width);
        }
        bytes.insert(bytes.end(), packed, packed + width);
    }
    // Rounds up to whole words and fills with zeros: 12 bytes become 16, while 8 and 0 stay as
    // they are.
    bytes.resize((bytes.size() + 7) & ~std::size_t(7));
    // The size is tested after padding, so two 4-byte values or a lone byte also count as one
    // word; an empty tuple does not.
    if (variant && bytes.size() == 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data(), sizeof(word));
        return mixSingleWord(word);
    }
    return hashBytes(bytes.data(), bytes.size(), 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
