#include "rts/runtime/types/CharRuntime.hpp"
#include "cts/ir/IRType.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/TextCollation.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The unit named in messages
constexpr const char charRuntimeSource[] = "rts/runtime/types/CharRuntime";
//---------------------------------------------------------------------------
/// The source of padding, written in pieces of at most its size
constexpr char spaces[] = "                                ";
/// The longest piece of padding
constexpr uint32_t maxPaddingPiece = sizeof(spaces) - 1;
static_assert(maxPaddingPiece == 32);
//---------------------------------------------------------------------------
/// The declared length of type; 0 for no bound
uint32_t boundOf(TypeWord type)
// Array elements are unbounded
{
    return typeword::isArray(type) ? 0 : typeword::modifier1(type);
}
//---------------------------------------------------------------------------
/// The byte length of bytes without trailing spaces
uint32_t trimmedLength(const char* bytes, uint32_t length)
// Steps back over spaces
{
    while (length && bytes[length - 1] == ' ') --length;
    return length;
}
//---------------------------------------------------------------------------
/// The first length bytes of value. A long result refers to the same bytes
/// with the value's class; a temporary value is copied and released.
RuntimeString prefixOf(RuntimeString value, uint32_t length)
// The value itself when nothing is cut
{
    if (length == value.length()) return value;
    unsigned storageClass = value.isInline() ? RuntimeString::Persistent : value.storageClass();
    RuntimeString result = RuntimeString::create(value.data(), length, storageClass);
    RuntimeString::releaseTemporary(value);
    return result;
}
//---------------------------------------------------------------------------
/// The number of spaces that pad bytes to bound characters; 0 for no bound
uint32_t paddingTo(uint32_t bound, const char* bytes, uint32_t length)
// Characters are counted only when a bound exists
{
    if (!bound) return 0;
    uint32_t characters = TextRuntime::utf8CharacterCount(bytes, length);
    return (characters < bound) ? bound - characters : 0;
}
//---------------------------------------------------------------------------
/// Writes count spaces
void writePadding(OutputTarget* target, uint32_t count)
// Pieces of at most 32
{
    while (count) {
        uint32_t piece = (count < maxPaddingPiece) ? count : maxPaddingPiece;
        target->write(spaces, piece);
        count -= piece;
    }
}
//---------------------------------------------------------------------------
/// Does the four-byte word hold a byte that output escapes, or the delimiter?
bool holdsEscapedByte(uint32_t word, uint32_t delimiter)
// Bytes below 14 (the escaped control bytes lie from 8 to 13) by the
// classic less-than test; backslash and the delimiter by the zero-byte test
// on the word xored with each. A hit is confirmed byte by byte.
{
    auto holdsByte = [word](uint32_t byte) {
        uint32_t x = word ^ (byte * 0x01010101u);
        return ((x - 0x01010101u) & ~x & 0x80808080u) != 0;
    };
    bool holdsControl = ((word - 0x0E0E0E0Eu) & ~word & 0x80808080u) != 0;
    return holdsControl || holdsByte('\\') || holdsByte(delimiter);
}
//---------------------------------------------------------------------------
/// The letter that follows the backslash when byte is written escaped
/// between fields separated by delimiter: escapeLetter's, the delimiter
/// itself, or 0 for a byte written as it is
char escapeLetterWith(unsigned char byte, char delimiter)
// The delimiter is escaped as itself unless it has a letter of its own
{
    char letter = CharRuntime::escapeLetter(byte);
    if (!letter && byte == static_cast<unsigned char>(delimiter)) return delimiter;
    return letter;
}
//---------------------------------------------------------------------------
/// The position of the first byte in [begin, end) that output escapes; end if none
const char* findEscapedByte(const char* begin, const char* end, char delimiter)
// Four bytes per step, then byte by byte within the hit and the tail
{
    const char* position = begin;
    while (end - position >= 4) {
        uint32_t word;
        std::memcpy(&word, position, sizeof(word));
        if (holdsEscapedByte(word, static_cast<unsigned char>(delimiter))) break;
        position += 4;
    }
    for (; position < end; ++position)
        if (escapeLetterWith(static_cast<unsigned char>(*position), delimiter)) return position;
    return end;
}
//---------------------------------------------------------------------------
/// Writes bytes escaped and padded; first is the first byte to escape (end
/// when none is). A padding space is escaped too when the delimiter is one.
void writeEscapedFrom(OutputTarget* target, const char* bytes, uint32_t length, const char* first, uint32_t padding, char delimiter)
// Counts the escapes, then writes the runs between them
{
    const char* end = bytes + length;
    uint64_t escapes = 0;
    for (const char* position = first; position < end; ++position)
        if (escapeLetterWith(static_cast<unsigned char>(*position), delimiter)) ++escapes;
    bool escapedPadding = delimiter == ' ';
    target->prepare(uint64_t(length) + escapes + (escapedPadding ? 2 * uint64_t(padding) : padding));
    const char* run = bytes;
    for (const char* position = first; position < end; ++position) {
        char letter = escapeLetterWith(static_cast<unsigned char>(*position), delimiter);
        if (!letter) continue;
        const char escaped[2] = {'\\', letter};
        target->write(run, position - run);
        target->write(escaped, 2);
        run = position + 1;
    }
    target->write(run, end - run);
    if (!escapedPadding) {
        writePadding(target, padding);
        return;
    }
    for (uint32_t index = 0; index < padding; ++index) target->write("\\ ", 2);
}
//---------------------------------------------------------------------------
/// Releases the temporary bytes of a and b
void releaseBoth(RuntimeString a, RuntimeString b)
// Each on its own
{
    RuntimeString::releaseTemporary(a);
    RuntimeString::releaseTemporary(b);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
char CharRuntime::escapeLetter(unsigned char byte)
// The control bytes from backspace to carriage return and backslash
{
    switch (byte) {
        case '\b': return 'b';
        case '\t': return 't';
        case '\n': return 'n';
        case '\v': return 'v';
        case '\f': return 'f';
        case '\r': return 'r';
        case '\\': return '\\';
        default: return 0;
    }
}
//---------------------------------------------------------------------------
bool CharRuntime::needsEscape(const char* bytes, uint32_t length, char delimiter)
// The escaper's own scan
{
    return findEscapedByte(bytes, bytes + length, delimiter) != bytes + length;
}
//---------------------------------------------------------------------------
void CharRuntime::writeEscaped(OutputTarget* target, const char* bytes, uint32_t length, uint32_t padding, char delimiter)
// Unescaped bytes in one piece when nothing needs a backslash
{
    const char* first = findEscapedByte(bytes, bytes + length, delimiter);
    if (first == bytes + length && !(padding && delimiter == ' ')) {
        target->prepare(uint64_t(length) + padding);
        target->write(bytes, length);
        writePadding(target, padding);
        return;
    }
    writeEscapedFrom(target, bytes, length, first, padding, delimiter);
}
//---------------------------------------------------------------------------
uint32_t CharRuntime::paddingOf(TypeWord type, const char* bytes, uint32_t length)
// By the bound
{
    return paddingTo(boundOf(type), bytes, length);
}
//---------------------------------------------------------------------------
RuntimeString CharRuntime::input(RuntimeString text, TypeWord type, bool* error)
// A text within its bound and without trailing spaces is returned as it is
{
    if (error) *error = false;
    uint32_t length = text.length();
    if (!length) return text;
    uint32_t bound = boundOf(type);
    const char* bytes = text.data();
    if (bytes[length - 1] != ' ' && (!bound || bound >= length)) return text;
    uint32_t trimmed = trimmedLength(bytes, length);
    if (bound && bound < trimmed && TextRuntime::utf8CharacterCount(bytes, trimmed) > bound) {
        RuntimeString::releaseTemporary(text);
        if (error) {
            *error = true;
            return RuntimeString{0, 0};
        }
        throw RuntimeException(sqlstate::InvalidTextRepresentation, sourceMessage(charRuntimeSource, "invalid text format: text longer than specified"));
    }
    return prefixOf(text, trimmed);
}
//---------------------------------------------------------------------------
void CharRuntime::output(OutputTarget* target, TypeWord type, RuntimeString value)
// The bytes, then the padding; the value is consumed even when the target raises
{
    try {
        uint32_t padding = paddingOf(type, value.data(), value.length());
        target->prepare(uint64_t(value.length()) + padding);
        target->write(value.data(), value.length());
        writePadding(target, padding);
    } catch (...) {
        RuntimeString::releaseTemporary(value);
        throw;
    }
    RuntimeString::releaseTemporary(value);
}
//---------------------------------------------------------------------------
uint32_t CharRuntime::octetLength(RuntimeString value, uint32_t n)
// The stored bytes hold no trailing spaces
{
    uint32_t result = value.length() + paddingTo(n, value.data(), value.length());
    RuntimeString::releaseTemporary(value);
    return result;
}
//---------------------------------------------------------------------------
RuntimeString CharRuntime::padded(RuntimeString value, uint32_t n)
// The value itself when nothing is short
{
    uint32_t padding = paddingTo(n, value.data(), value.length());
    if (!padding) return value;
    RuntimeStringBuilder builder(uint64_t(value.length()) + padding);
    std::memcpy(builder.data(), value.data(), value.length());
    std::memset(builder.data() + value.length(), ' ', padding);
    builder.refreshPrefix();
    RuntimeString::releaseTemporary(value);
    return builder.release();
}
//---------------------------------------------------------------------------
RuntimeString CharRuntime::trim(RuntimeString value)
// No copy unless the value is a temporary that gets shorter
{
    return prefixOf(value, trimmedLength(value.data(), value.length()));
}
//---------------------------------------------------------------------------
RuntimeString CharRuntime::trimAndBound(RuntimeString value, uint32_t n, bool* truncated)
// Characters are counted only when the bytes exceed the bound
{
    *truncated = false;
    const char* bytes = value.data();
    uint32_t length = trimmedLength(bytes, value.length());
    if (n < length && TextRuntime::utf8CharacterCount(bytes, length) > n) {
        length = trimmedLength(bytes, TextRuntime::utf8CharacterOffset(bytes, length, n));
        *truncated = true;
    }
    return prefixOf(value, length);
}
//---------------------------------------------------------------------------
int32_t CharRuntime::compare(RuntimeString a, RuntimeString b)
// The runtime string's byte order
{
    int32_t result = RuntimeString::compare(a, b);
    releaseBoth(a, b);
    return result;
}
//---------------------------------------------------------------------------
int32_t CharRuntime::compareText(RuntimeString value, RuntimeString text)
// The common prefix decides; then a longer text is equal when only spaces follow
{
    uint32_t valueLength = value.length(), textLength = text.length();
    uint32_t common = (valueLength < textLength) ? valueLength : textLength;
    int32_t result = common ? std::memcmp(value.data(), text.data(), common) : 0;
    if (!result) {
        if (valueLength > textLength) result = 1;
        else if (valueLength < textLength) result = (trimmedLength(text.data(), textLength) <= valueLength) ? 0 : -1;
    }
    releaseBoth(value, text);
    return result;
}
//---------------------------------------------------------------------------
int32_t CharRuntime::compareTextCollate(RuntimeString value, RuntimeString text, const ResolvedCollation* collation)
// The trimmed text refers to the same bytes; the text itself is released here
{
    RuntimeString trimmed = RuntimeString::create(text.data(), trimmedLength(text.data(), text.length()), RuntimeString::Transient);
    int32_t result;
    try {
        result = TextCollation::compareCollate(value, trimmed, collation);
    } catch (...) {
        RuntimeString::releaseTemporary(text);
        throw;
    }
    RuntimeString::releaseTemporary(text);
    return result;
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor CharRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &CharRuntime::input, 0);
const RuntimeFunctionDescriptor CharRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &CharRuntime::output, 0);
const RuntimeFunctionDescriptor CharRuntime::Descriptors::octetLength = RuntimeFunctionDescriptor::describe("octetLength", &CharRuntime::octetLength, 0);
const RuntimeFunctionDescriptor CharRuntime::Descriptors::padded = RuntimeFunctionDescriptor::describe("padded", &CharRuntime::padded, 0);
const RuntimeFunctionDescriptor CharRuntime::Descriptors::trim = RuntimeFunctionDescriptor::describe("trim", &CharRuntime::trim, 0);
const RuntimeFunctionDescriptor CharRuntime::Descriptors::trimAndBound = RuntimeFunctionDescriptor::describe("trimAndBound", &CharRuntime::trimAndBound, 0);
const RuntimeFunctionDescriptor CharRuntime::Descriptors::compare = RuntimeFunctionDescriptor::describe("compare", &CharRuntime::compare, RuntimeFunctionDescriptor::ReadOnly);
const RuntimeFunctionDescriptor CharRuntime::Descriptors::compareText = RuntimeFunctionDescriptor::describe("compareText", &CharRuntime::compareText, RuntimeFunctionDescriptor::ReadOnly);
const RuntimeFunctionDescriptor CharRuntime::Descriptors::compareTextCollate = RuntimeFunctionDescriptor::describe("compareTextCollate", &CharRuntime::compareTextCollate, RuntimeFunctionDescriptor::ReadOnly);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
