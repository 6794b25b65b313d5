#include "infra/util/Utf8.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include "infra/util/Utf8Tables.hpp"
#include "rts/runtime/RuntimeException.hpp"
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
constexpr uint32_t minimumValue[7] = {0, 1, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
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
    // Byte 0, a continuation byte out of place, 0xFE and 0xFF
    if (lead < 0xC0 || lead >= 0xFE) return false;
    auto length = static_cast<unsigned>(std::countl_one(static_cast<unsigned char>(lead)));
    if (static_cast<size_t>(end - reader) < length) return false;
    uint32_t value = lead & (0x7Fu >> length);
    for (unsigned index = 1; index < length; ++index) {
        unsigned next = reader[index];
        if ((next & 0xC0) != 0x80) return false;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimumValue[length] || (value - 0xD800) < 0x800) return false;
    reader += length;
    return true;
}
//---------------------------------------------------------------------------
std::string showableText(const char* begin, const char* end)
// The range as message text: valid sequences unchanged, every other byte and every control byte
// as \xNN, so that the message is valid UTF-8 without zero bytes; long ranges are cut
{
    constexpr size_t maxShown = 256;
    std::string result;
    auto reader = reinterpret_cast<const unsigned char*>(begin);
    auto limit = reinterpret_cast<const unsigned char*>(end);
    auto shownLimit = (static_cast<size_t>(limit - reader) > maxShown) ? reader + maxShown : limit;
    while (reader < shownLimit) {
        auto start = reader;
        if (*reader >= 0x20 && *reader < 0x7F) {
            ++reader;
        } else if (*reader < 0x80 || !skipSequence(reader, limit)) {
            char escaped[5] = {'\\', 'x', "0123456789abcdef"[*reader >> 4], "0123456789abcdef"[*reader & 15], 0};
            result += escaped;
            ++reader;
            continue;
        }
        result.append(reinterpret_cast<const char*>(start), static_cast<size_t>(reader - start));
    }
    if (reader < limit) result += "...";
    return result;
}
//---------------------------------------------------------------------------
[[noreturn]] void throwInvalidUtf8(const char* begin, const char* end)
// Raises the error of checkUtf8
{
    throw RuntimeException(sqlstate::InvalidTextRepresentation, formatText(sourceMessage("infra/util/Utf8", "invalid UTF-8 sequence: '{0}'"), showableText(begin, end)));
}
//---------------------------------------------------------------------------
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
bool isValidUtf8(const char* begin, const char* end)
// Whether [begin, end) is valid UTF-8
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
            if (!marks) return true;
        }
        reader += std::countr_zero(marks) / 8;
        if (!skipSequence(reader, limit)) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
void checkUtf8(const char* begin, const char* end)
// Throws a RuntimeException (22P02) unless [begin, end) is valid UTF-8
{
    if (!isValidUtf8(begin, end)) throwInvalidUtf8(begin, end);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
