#include "cts/ir/IRType.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/HashBytes.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/types/RowHash.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <bit>
#include <cstring>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char textRuntimeCompareSource[] = "rts/runtime/types/TextRuntime";
//---------------------------------------------------------------------------
/// The number of bytes a UTF-8 lead byte spans, without validation
inline uint32_t leadLength(char lead)
// Leading one bits; 1 for ASCII and continuation bytes, 7 for 0xFF
{
    unsigned ones = std::countl_one(static_cast<unsigned char>(lead));
    if (ones <= 1) return 1;
    return (ones > 7) ? 7 : ones;
}
//---------------------------------------------------------------------------
/// The bit 7 of each byte of a word
constexpr uint64_t highBits = 0x8080808080808080ull;
//---------------------------------------------------------------------------
/// The next eight bytes as a word
inline uint64_t loadWord(const char* bytes)
// Unaligned load
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}
//---------------------------------------------------------------------------
/// Releases the bytes of a temporary argument; other values are left alone
inline void consume(RuntimeString value)
// The argument is a copy, so zeroing it is harmless
{
    RuntimeString::releaseTemporary(value);
}
//---------------------------------------------------------------------------
/// The sign of a three-way result
inline int32_t signOf(int32_t value)
// -1, 0 or 1
{
    return (value > 0) - (value < 0);
}
//---------------------------------------------------------------------------
/// Does the value have more than n characters? Then *cut is the byte offset
/// behind the first n
inline bool exceedsCharacters(const RuntimeString& value, uint32_t n, uint32_t* cut)
// Each character takes at least one byte, so n >= length never exceeds
{
    uint32_t length = value.length();
    if (n >= length) return false;
    *cut = TextRuntime::utf8CharacterOffset(value.data(), length, n);
    return *cut < length;
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool TextRuntime::compareEq(RuntimeString a, RuntimeString b)
// Compares, then releases the temporaries
{
    bool result = RuntimeString::equals(a, b);
    consume(a);
    consume(b);
    return result;
}
//---------------------------------------------------------------------------
bool TextRuntime::compareEqNonOwning(RuntimeString a, RuntimeString b)
// Word 0 first, then word 1 or the bytes
{
    return RuntimeString::equals(a, b);
}
//---------------------------------------------------------------------------
bool TextRuntime::compareEqWithUnderscore(RuntimeString text, RuntimeString pattern)
// '_' skips one character of the text, any other byte must match itself
{
    const char *position = text.data(), *end = position + text.length();
    const char *patternPosition = pattern.data(), *patternEnd = patternPosition + pattern.length();
    bool matches = true;
    for (; patternPosition != patternEnd; ++patternPosition) {
        if (position >= end) {
            matches = false;
            break;
        }
        if (*patternPosition == '_') {
            position += leadLength(*position);
        } else if (*patternPosition == *position) {
            ++position;
        } else {
            matches = false;
            break;
        }
    }
    matches = matches && (position == end);
    consume(text);
    consume(pattern);
    return matches;
}
//---------------------------------------------------------------------------
int32_t TextRuntime::compare(RuntimeString a, RuntimeString b)
// Unsigned bytewise order, then the shorter first
{
    int32_t result = signOf(RuntimeString::compare(a, b));
    consume(a);
    consume(b);
    return result;
}
//---------------------------------------------------------------------------
uint64_t TextRuntime::hash(RuntimeString value, uint64_t seed)
// Long strings hash their bytes, short ones their two words
{
    if (!value.isInline()) {
        uint64_t result = hashBytes(value.data(), value.length(), seed);
        consume(value);
        return result;
    }
    return rowhash::hashInlineString<uint64_t>(value.word0, value.word1, seed, rowhash::NativeFold{});
}
//---------------------------------------------------------------------------
uint32_t TextRuntime::charLength(RuntimeString value)
// Counts the lead bytes
{
    uint32_t result = utf8CharacterCount(value.data(), value.length());
    consume(value);
    return result;
}
//---------------------------------------------------------------------------
uint32_t TextRuntime::byteLength(RuntimeString value)
// The length word
{
    uint32_t result = value.length();
    consume(value);
    return result;
}
//---------------------------------------------------------------------------
int32_t TextRuntime::bitLength(RuntimeString value)
// Eight bits per byte, up to the largest int32 multiple of 8
{
    uint32_t length = value.length();
    consume(value);
    if (length > 0x0FFFFFFFu) RuntimeFunctions::throwOverflow();
    return static_cast<int32_t>(length * 8);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::boundCheck(RuntimeString value, uint32_t n, uint8_t* truncated)
// A temporary is cut into a new temporary, other classes into a shorter view
{
    if (truncated) *truncated = 0;
    uint32_t cut;
    if (!exceedsCharacters(value, n, &cut)) return value;
    if (truncated) *truncated = 1;
    unsigned storageClass = value.isInline() ? unsigned(RuntimeString::Persistent) : value.storageClass();
    RuntimeString result = RuntimeString::create(value.data(), cut, storageClass);
    consume(value);
    return result;
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::boundTrap(RuntimeString value, uint32_t n)
// Raises when the value has more than n characters
{
    uint32_t cut;
    if (!exceedsCharacters(value, n, &cut)) return value;
    throwTextTooLong(value);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::toAscii(RuntimeString text, RuntimeString encoding)
// The conversion is not supported for any encoding
{
    std::string message = formatText(sourceMessage(textRuntimeCompareSource, "encoding conversion from {0} not supported"), encoding.view());
    consume(text);
    consume(encoding);
    throw RuntimeException(sqlstate::FeatureNotSupported, std::move(message));
}
//---------------------------------------------------------------------------
uint32_t TextRuntime::utf8CharacterCount(const char* bytes, uint32_t length)
// Eight ASCII bytes per step, else one character
{
    const char *position = bytes, *end = bytes + length;
    uint32_t count = 0;
    while (position < end) {
        if (end - position >= 8) {
            uint64_t high = loadWord(position) & highBits;
            if (!high) {
                position += 8;
                count += 8;
                continue;
            }
            unsigned ascii = std::countr_zero(high) / 8;
            position += ascii;
            count += ascii;
        }
        position += leadLength(*position);
        ++count;
    }
    return count;
}
//---------------------------------------------------------------------------
uint32_t TextRuntime::utf8CharacterOffset(const char* bytes, uint32_t length, uint32_t n)
// Steps over n characters, eight ASCII bytes at a time while they fit
{
    // A prefix of fewer than eight characters within one word of ASCII is n bytes
    if (n < 8 && length >= 8 && !(loadWord(bytes) & highBits & ((uint64_t(1) << (8 * n)) - 1))) return n;
    const char *position = bytes, *end = bytes + length;
    while (n && position < end) {
        if (n >= 8 && end - position >= 8 && !(loadWord(position) & highBits)) {
            position += 8;
            n -= 8;
            continue;
        }
        position += leadLength(*position);
        --n;
    }
    return (position < end) ? static_cast<uint32_t>(position - bytes) : length;
}
//---------------------------------------------------------------------------
const char* TextRuntime::utf8Decode(const char* position, const char* end, uint32_t& codePoint)
// Payload bits of the lead byte, then six bits per following byte
{
    unsigned char lead = static_cast<unsigned char>(*position);
    if (lead < 0x80) {
        codePoint = lead;
        return position + 1;
    }
    uint32_t span = leadLength(*position);
    if (span > static_cast<uint64_t>(end - position)) {
        codePoint = '?';
        return end;
    }
    if (span < 2 || span > 6) {
        codePoint = 0;
        return position + span;
    }
    uint32_t result = lead & ((1u << (7 - span)) - 1);
    for (uint32_t index = 1; index < span; ++index) result = (result << 6) | (static_cast<unsigned char>(position[index]) & 0x3F);
    codePoint = result;
    return position + span;
}
//---------------------------------------------------------------------------
char* TextRuntime::utf8Encode(char* destination, uint32_t codePoint)
// Lead byte with the length marker, then six bits per continuation byte
{
    if (codePoint < 0x80) {
        *destination = static_cast<char>(codePoint);
        return destination + 1;
    }
    // The first code point that needs one more byte, for 2 to 6 bytes
    static constexpr uint32_t limits[] = {0x800, 0x10000, 0x200000, 0x4000000, 0x80000000};
    uint32_t span = 2;
    while (span <= 6 && codePoint >= limits[span - 2]) ++span;
    if (span > 6) return destination;
    for (uint32_t index = span - 1; index > 0; --index) {
        destination[index] = static_cast<char>(0x80 | (codePoint & 0x3F));
        codePoint >>= 6;
    }
    destination[0] = static_cast<char>((0xFF00u >> span) | codePoint);
    return destination + span;
}
//---------------------------------------------------------------------------
uint32_t TextRuntime::utf8EncodedLength(uint32_t codePoint)
// By the ranges of the lead byte forms
{
    if (codePoint < 0x80) return 1;
    if (codePoint < 0x800) return 2;
    if (codePoint < 0x10000) return 3;
    if (codePoint < 0x200000) return 4;
    if (codePoint < 0x4000000) return 5;
    return (codePoint < 0x80000000u) ? 6 : 0;
}
//---------------------------------------------------------------------------
char* TextRuntime::utf8EncodeValid(char* destination, uint32_t codePoint)
// Only scalar values have a valid encoding
{
    if (!codePoint || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        throw RuntimeException(sqlstate::SyntaxError, formatText(sourceMessage("rts/runtime/types/TextRuntime", "invalid code point {0}"), static_cast<int64_t>(static_cast<int32_t>(codePoint))));
    return utf8Encode(destination, codePoint);
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor TextRuntime::Descriptors::compareEq = RuntimeFunctionDescriptor::describe("compareEq", &TextRuntime::compareEq, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::compareEqNonOwning = RuntimeFunctionDescriptor::describe("compareEqNonOwning", &TextRuntime::compareEqNonOwning, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::compareEqWithUnderscore = RuntimeFunctionDescriptor::describe("compareEqWithUnderscore", &TextRuntime::compareEqWithUnderscore, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::compare = RuntimeFunctionDescriptor::describe("compare", &TextRuntime::compare, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::hash = RuntimeFunctionDescriptor::describe("hash", &TextRuntime::hash, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::charLength = RuntimeFunctionDescriptor::describe("charLength", &TextRuntime::charLength, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::byteLength = RuntimeFunctionDescriptor::describe("byteLength", &TextRuntime::byteLength, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::bitLength = RuntimeFunctionDescriptor::describe("bitLength", &TextRuntime::bitLength, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::boundCheck = RuntimeFunctionDescriptor::describe("boundCheck", &TextRuntime::boundCheck, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::boundTrap = RuntimeFunctionDescriptor::describe("boundTrap", &TextRuntime::boundTrap, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::toAscii = RuntimeFunctionDescriptor::describe("toAscii", &TextRuntime::toAscii, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
