#include "infra/util/Utf8.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/RuntimeException.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include "infra/util/Utf8Tables.hpp"
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The byte 0x01 in every lane
constexpr uint64_t lowBytes = 0x0101010101010101ull;
/// The high bit of every lane
constexpr uint64_t highBits = 0x8080808080808080ull;
/// The smallest value a sequence of each length may encode (no overlong forms)
constexpr uint32_t minimumValue[5] = {0, 1, 0x80, 0x800, 0x10000};
/// The largest code point
constexpr uint32_t maxCodePoint = 0x10FFFF;
//---------------------------------------------------------------------------
uint32_t mapCase(uint32_t codePoint, uint32_t directory)
// Looks a code point up in the lower- or upper-case directory
{
    if (codePoint > unicodeCaseLimit) return codePoint;
    uint32_t block = unicodeCaseTable[directory + codePoint / 128];
    // Block 0 means no mapping; loading from it is harmless (the table starts with more than 128
    // values) and the select below keeps the code point without a branch
    uint32_t mapped = unicodeCaseTable[block + codePoint % 128];
    uint32_t keep = static_cast<uint32_t>(block != 0) - 1;
    return (mapped & ~keep) | (codePoint & keep);
}
//---------------------------------------------------------------------------
uint64_t nonAsciiBytes(uint64_t word)
// The high bit of every byte that is not in 0x01 to 0x7F. Only bytes above a byte 0 can be marked
// falsely (by the borrow), so the lowest mark is exact.
{
    return ((word - lowBytes) | word) & highBits;
}
//---------------------------------------------------------------------------
uint64_t loadTail(const unsigned char* reader, size_t length)
// Loads the 1 to 7 bytes at reader into the low bytes of a word, the other bytes 0x01, without
// touching a byte beyond them
{
    uint64_t mask = ~uint64_t(0) >> ((8 - length) * 8);
    return loadPartialWord(reader, length) | (lowBytes & ~mask);
}
//---------------------------------------------------------------------------
bool skipSequence(const unsigned char*& reader, const unsigned char* end)
// Decodes the sequence at reader, which starts with a byte outside 0x01 to 0x7F, and moves past it
{
    unsigned lead = *reader;
    // Byte 0, a continuation byte out of place, and leads of values beyond U+10FFFF
    if (lead < 0xC0 || lead > 0xF4) return false;
    auto length = static_cast<unsigned>(std::countl_one(static_cast<unsigned char>(lead)));
    if (static_cast<size_t>(end - reader) < length) return false;
    uint32_t value = lead & (0x7Fu >> length);
    for (unsigned index = 1; index < length; ++index) {
        unsigned next = reader[index];
        if ((next & 0xC0) != 0x80) return false;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimumValue[length] || value > maxCodePoint || (value - 0xD800) < 0x800) return false;
    reader += length;
    return true;
}
//---------------------------------------------------------------------------
/// The length of the sequence that a lead byte announces; 1 for a byte that starts none
unsigned announcedLength(unsigned char lead)
// As the error message shows the bytes of the offending sequence
{
    if (lead >= 0xC0 && lead < 0xF8) return static_cast<unsigned>(std::countl_one(lead));
    return 1;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
[[noreturn]] void throwInvalidUtf8Sequence(const char* sequence, const char* end)
// The bytes the lead announces, as far as the range has them
{
    auto bytes = reinterpret_cast<const unsigned char*>(sequence);
    auto available = static_cast<size_t>(end - sequence);
    size_t length = std::min<size_t>(announcedLength(bytes[0]), available);
    std::string shown;
    for (size_t index = 0; index < length; ++index) {
        if (index) shown += ' ';
        shown += "0x";
        shown += "0123456789abcdef"[bytes[index] >> 4];
        shown += "0123456789abcdef"[bytes[index] & 15];
    }
    throw RuntimeException(sqlstate::CharacterNotInRepertoire, formatText(sourceMessage("infra/util/Utf8", "invalid byte sequence for encoding \"UTF8\": {0}"), shown));
}
//---------------------------------------------------------------------------
uint32_t toLowerCodePoint(uint32_t codePoint)
// The simple lower-case mapping of a code point
{
    return mapCase(codePoint, unicodeLowerDirectory);
}
//---------------------------------------------------------------------------
uint32_t toUpperCodePoint(uint32_t codePoint)
// The simple upper-case mapping of a code point
{
    return mapCase(codePoint, unicodeUpperDirectory);
}
//---------------------------------------------------------------------------
bool isAlphabeticCodePoint(uint32_t codePoint)
// Whether a code point has the Unicode property Alphabetic
{
    if (codePoint > unicodeLetterLimit) return false;
    uint32_t bitmap = unicodeLetterTable[unicodeLetterDirectory + codePoint / 128];
    // Bitmap 0 is no bitmap, but reading its words is harmless; the result is masked below
    uint32_t word = unicodeLetterTable[bitmap + (codePoint / 32) % 4];
    return (bitmap != 0) & ((word >> (codePoint % 32)) & 1);
}
//---------------------------------------------------------------------------
const char* findInvalidUtf8(const char* begin, const char* end)
// Eight ASCII bytes at a time; a word with a marked byte goes on at its first mark
{
    auto reader = reinterpret_cast<const unsigned char*>(begin);
    auto limit = reinterpret_cast<const unsigned char*>(end);
    while (reader < limit) {
        auto left = static_cast<size_t>(limit - reader);
        uint64_t marks;
        if (left >= 8) {
            marks = nonAsciiBytes(loadLittleEndian64(reader));
            if (!marks) {
                reader += 8;
                continue;
            }
        } else {
            marks = nonAsciiBytes(loadTail(reader, left));
            if (!marks) return end;
        }
        reader += std::countr_zero(marks) / 8;
        auto start = reader;
        if (!skipSequence(reader, limit)) return reinterpret_cast<const char*>(start);
    }
    return end;
}
//---------------------------------------------------------------------------
bool isValidUtf8(const char* begin, const char* end)
// No invalid sequence
{
    return findInvalidUtf8(begin, end) == end;
}
//---------------------------------------------------------------------------
void checkUtf8(const char* begin, const char* end)
// Raises at the first invalid sequence
{
    const char* invalid = findInvalidUtf8(begin, end);
    if (invalid != end) throwInvalidUtf8Sequence(invalid, end);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
