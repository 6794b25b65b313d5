#include "infra/util/FormatText.hpp"
#include "infra/util/MD5.hpp"
#include "infra/util/Utf8.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char textRuntimeCaseSource[] = "rts/runtime/types/TextRuntime";
//---------------------------------------------------------------------------
/// The byte length of a text whose non-ASCII characters pass through map
template <typename Map>
uint64_t mappedLength(const char* begin, const char* end, Map map)
// ASCII counts one byte, every other character its mapped encoding
{
    uint64_t length = 0;
    for (const char* position = begin; position < end;) {
        if (!(static_cast<unsigned char>(*position) & 0x80)) {
            ++length;
            ++position;
            continue;
        }
        uint32_t codePoint;
        position = TextRuntime::utf8Decode(position, end, codePoint);
        length += TextRuntime::utf8EncodedLength(map(codePoint));
    }
    return length;
}
//---------------------------------------------------------------------------
/// Changes the ASCII letters of a word without high bits by 0x20: lower
/// adds it to 'A'..'Z', upper subtracts it from 'a'..'z'
inline uint64_t convertAsciiWord(uint64_t word, bool toLower)
// Branch-free range test per byte; bytes with the high bit set are left out
{
    uint64_t f = word & 0x8080808080808080ull;
    uint64_t g = word & 0x7f7f7f7f7f7f7f7full;
    uint64_t inRange = toLower ? ((g + 0x3f3f3f3f3f3f3f3full) & ~(g + 0x2525252525252525ull)) : ((g + 0x1f1f1f1f1f1f1f1full) & ~(g + 0x0505050505050505ull));
    uint64_t change = ((inRange & ~f) >> 2) & 0x2020202020202020ull;
    return toLower ? word + change : word - change;
}
//---------------------------------------------------------------------------
/// The text with its case mapped, lower or upper
RuntimeString mapCase(RuntimeString text, bool toLower)
// Size first, then ASCII a word at a time and other characters one by one
{
    TemporaryRelease release{text};
    auto map = [toLower](uint32_t codePoint) { return toLower ? toLowerCodePoint(codePoint) : toUpperCodePoint(codePoint); };
    const char* position = text.data();
    const char* end = position + text.length();
    RuntimeStringBuilder builder(mappedLength(position, end, map));
    char* out = builder.data();
    while (position < end) {
        if (end - position >= 8) {
            uint64_t word;
            std::memcpy(&word, position, 8);
            uint64_t high = word & 0x8080808080808080ull;
            if (!high) {
                word = convertAsciiWord(word, toLower);
                std::memcpy(out, &word, 8);
                position += 8;
                out += 8;
                continue;
            }
        }
        // A single byte, or the ASCII bytes before a character with the high bit
        unsigned char byte = static_cast<unsigned char>(*position);
        if (!(byte & 0x80)) {
            if (toLower && byte >= 'A' && byte <= 'Z') byte += 0x20;
            if (!toLower && byte >= 'a' && byte <= 'z') byte -= 0x20;
            *(out++) = static_cast<char>(byte);
            ++position;
            continue;
        }
        uint32_t codePoint;
        position = TextRuntime::utf8Decode(position, end, codePoint);
        out = TextRuntime::utf8Encode(out, map(codePoint));
    }
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
/// Is a code point a digit or a letter, so that the next one continues a word?
inline bool isWordCodePoint(uint32_t codePoint)
// ASCII digits and the alphabetic property
{
    return (codePoint >= '0' && codePoint <= '9') || isAlphabeticCodePoint(codePoint);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::lower(RuntimeString text)
// Case mapping towards lower case
{
    return mapCase(text, true);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::upper(RuntimeString text)
// Case mapping towards upper case
{
    return mapCase(text, false);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::initCap(RuntimeString text)
// Two passes over the characters: sizes, then the mapped encodings
{
    TemporaryRelease release{text};
    const char* begin = text.data();
    const char* end = begin + text.length();
    auto walk = [&](auto&& emit) {
        bool startsWord = true;
        for (const char* position = begin; position < end;) {
            uint32_t codePoint;
            position = utf8Decode(position, end, codePoint);
            emit(startsWord ? toUpperCodePoint(codePoint) : toLowerCodePoint(codePoint));
            startsWord = !isWordCodePoint(codePoint);
        }
    };
    uint64_t length = 0;
    walk([&](uint32_t codePoint) { length += TextRuntime::utf8EncodedLength(codePoint); });
    RuntimeStringBuilder builder(length);
    char* out = builder.data();
    walk([&](uint32_t codePoint) { out = utf8Encode(out, codePoint); });
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::reverse(RuntimeString text)
// Steps back over characters by their lead bytes, bounded by the input length
{
    if (text.length() <= 1) return text;
    TemporaryRelease release{text};
    const char* begin = text.data();
    RuntimeStringBuilder builder(text.length());
    char* out = builder.data();
    char* outEnd = out + text.length();
    const char* characterEnd = begin + text.length();
    while (characterEnd > begin) {
        const char* start = characterEnd - 1;
        while (start > begin && (static_cast<unsigned char>(*start) & 0xC0) == 0x80) --start;
        uint32_t codePoint;
        utf8Decode(start, characterEnd, codePoint);
        char buffer[8];
        char* bufferEnd = utf8Encode(buffer, codePoint);
        auto size = static_cast<size_t>(bufferEnd - buffer);
        if (size > static_cast<size_t>(outEnd - out)) size = static_cast<size_t>(outEnd - out);
        std::memcpy(out, buffer, size);
        out += size;
        characterEnd = start;
    }
    // Invalid input can re-encode shorter; the rest is padded with '?'
    std::memset(out, '?', static_cast<size_t>(outEnd - out));
    builder.refreshPrefix();
    return builder.release();
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::chr(int32_t codePoint)
// Only Unicode scalar values have a valid encoding
{
    if (codePoint < 0) throw RuntimeException(sqlstate::InvalidParameterValue, sourceMessage(textRuntimeCaseSource, "character number must be positive"));
    if (codePoint == 0) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(textRuntimeCaseSource, "null character not permitted"));
    if (codePoint > 0x10FFFF)
        throw RuntimeException(sqlstate::ProgramLimitExceeded, formatText(sourceMessage(textRuntimeCaseSource, "requested character too large for encoding: {0}"), static_cast<int64_t>(codePoint)));
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
        throw RuntimeException(sqlstate::ProgramLimitExceeded, formatText(sourceMessage(textRuntimeCaseSource, "requested character not valid for encoding: {0}"), static_cast<int64_t>(codePoint)));
    char buffer[4];
    char* end = utf8Encode(buffer, static_cast<uint32_t>(codePoint));
    return RuntimeString::createCopy(buffer, static_cast<uint32_t>(end - buffer), RuntimeString::Temporary);
}
//---------------------------------------------------------------------------
int32_t TextRuntime::ascii(RuntimeString text)
// The first character's code point
{
    TemporaryRelease release{text};
    if (!text.length())
        throw RuntimeException(sqlstate::SyntaxError, sourceMessage(textRuntimeCaseSource, "empty string in ascii function"));
    uint32_t codePoint;
    utf8Decode(text.data(), text.data() + text.length(), codePoint);
    return static_cast<int32_t>(codePoint);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::md5(RuntimeString text)
// The digest of the bytes in lowercase hexadecimal
{
    TemporaryRelease release{text};
    MD5 context;
    context.update(text.data(), text.length());
    std::string digest = md5Hex(context);
    return RuntimeString::createCopy(digest.data(), static_cast<uint32_t>(digest.size()), RuntimeString::Temporary);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::toHex(RuntimeString text)
// Accumulates the decimal digits, then writes the 16 nibbles of the 64-bit
// two's complement without leading zeros; an integer comes zero-extended
{
    TemporaryRelease release{text};
    const char* position = text.data();
    const char* end = position + text.length();
    bool negative = (position < end) && (*position == '-');
    if (negative) ++position;
    uint64_t value = 0;
    for (; position < end; ++position) value = 10 * value + static_cast<uint64_t>(static_cast<unsigned char>(*position) - '0');
    if (negative) value = 0 - value;
    char digits[16];
    unsigned count = 0;
    for (unsigned index = 16; index-- > 0;) {
        unsigned nibble = static_cast<unsigned>((value >> (4 * index)) & 0xF);
        if (!count && !nibble && index) continue;
        digits[count++] = "0123456789abcdef"[nibble];
    }
    return RuntimeString::createCopy(digits, count, RuntimeString::Temporary);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::pgClientEncoding()
// The only client encoding
{
    return RuntimeString::create("UTF8", 4, RuntimeString::Persistent);
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor TextRuntime::Descriptors::md5 = RuntimeFunctionDescriptor::describe("md5", &TextRuntime::md5, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::lower = RuntimeFunctionDescriptor::describe("lower", &TextRuntime::lower, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::upper = RuntimeFunctionDescriptor::describe("upper", &TextRuntime::upper, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::initCap = RuntimeFunctionDescriptor::describe("initCap", &TextRuntime::initCap, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::chr = RuntimeFunctionDescriptor::describe("chr", &TextRuntime::chr, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::ascii = RuntimeFunctionDescriptor::describe("ascii", &TextRuntime::ascii, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::reverse = RuntimeFunctionDescriptor::describe("reverse", &TextRuntime::reverse, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::toHex = RuntimeFunctionDescriptor::describe("toHex", &TextRuntime::toHex, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::pgClientEncoding = RuntimeFunctionDescriptor::describe("pgClientEncoding", &TextRuntime::pgClientEncoding, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
