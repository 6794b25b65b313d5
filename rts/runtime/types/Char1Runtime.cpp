#include "rts/runtime/types/Char1Runtime.hpp"
#include "cts/ir/IRType.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Utf8.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/CharRuntime.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The unit named in messages
constexpr const char char1RuntimeSource[] = "rts/runtime/types/Char1Runtime";
//---------------------------------------------------------------------------
/// The longest UTF-8 form of a code point
constexpr unsigned maxEncodedLength = 6;
//---------------------------------------------------------------------------
/// The first character of [begin, end) as a char(1) value; *next receives
/// the position behind it
uint32_t decodeFirst(const char* begin, const char* end, const char** next)
// Empty and a space give the blank 0
{
    if (begin == end) {
        *next = end;
        return 0;
    }
    uint32_t codePoint;
    *next = TextRuntime::utf8Decode(begin, end, codePoint);
    return (codePoint == ' ') ? 0 : codePoint;
}
//---------------------------------------------------------------------------
/// Are all bytes of [begin, end) spaces?
bool onlySpaces(const char* begin, const char* end)
// Byte by byte
{
    for (; begin < end; ++begin)
        if (*begin != ' ') return false;
    return true;
}
//---------------------------------------------------------------------------
/// Raises the error of a char(1) text with more than one character
[[noreturn]] void throwTooManyCharacters()
// 22P02
{
    throw RuntimeException(sqlstate::InvalidTextRepresentation, sourceMessage(char1RuntimeSource, "invalid text format: too many characters"));
}
//---------------------------------------------------------------------------
/// The UTF-8 form of value as an inline string; blank is the form of 0
RuntimeString encodeInline(uint32_t value, bool blankAsSpace)
// At most six bytes, so the result never leaves the value
{
    char buffer[maxEncodedLength];
    uint32_t length = 0;
    if (value) length = static_cast<uint32_t>(TextRuntime::utf8Encode(buffer, value) - buffer);
    else if (blankAsSpace) buffer[length++] = ' ';
    return RuntimeString::create(buffer, length, RuntimeString::Persistent);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint32_t Char1Runtime::input(RuntimeString text, TypeWord /*type*/, bool* error)
// Exactly one character; the text is released before a result or an error
{
    if (error) *error = false;
    const char* end = text.data() + text.length();
    const char* next;
    uint32_t result = decodeFirst(text.data(), end, &next);
    RuntimeString::releaseTemporary(text);
    if (next == end) return result;
    if (error) {
        *error = true;
        return 0;
    }
    throwTooManyCharacters();
}
//---------------------------------------------------------------------------
void Char1Runtime::output(OutputTarget* target, TypeWord /*type*/, uint32_t value)
// One space for the blank; a code point without encoding writes nothing
{
    char buffer[maxEncodedLength];
    uint32_t length = 1;
    if (value) length = static_cast<uint32_t>(TextRuntime::utf8Encode(buffer, value) - buffer);
    else buffer[0] = ' ';
    target->prepare(length);
    target->write(buffer, length);
}
//---------------------------------------------------------------------------
RuntimeString Char1Runtime::convertChar1ToChar(uint32_t value)
// The blank is the empty char(n) value
{
    return encodeInline(value, false);
}
//---------------------------------------------------------------------------
RuntimeString Char1Runtime::convertChar1ToText(uint32_t value)
// The blank is one space as text
{
    return encodeInline(value, true);
}
//---------------------------------------------------------------------------
uint32_t Char1Runtime::convertCharToChar1(RuntimeString value)
// The first character; only padding may follow
{
    bool tooMany;
    uint32_t result = convertCharToChar1Check(value, &tooMany);
    if (tooMany) throwTooManyCharacters();
    return result;
}
//---------------------------------------------------------------------------
uint32_t Char1Runtime::convertCharToChar1Check(RuntimeString value, bool* error)
// The first character even when more follows
{
    const char* end = value.data() + value.length();
    const char* next;
    uint32_t result = decodeFirst(value.data(), end, &next);
    *error = !onlySpaces(next, end);
    RuntimeString::releaseTemporary(value);
    return result;
}
//---------------------------------------------------------------------------
int32_t Char1Runtime::compareChar(uint32_t value, RuntimeString text)
// Code-point order against the first character of the trimmed text
{
    const char* begin = text.data();
    const char* end = begin + text.length();
    while (end > begin && end[-1] == ' ') --end;
    int32_t result;
    if (begin == end) {
        result = value ? 1 : 0;
    } else {
        uint32_t first;
        const char* next = TextRuntime::utf8Decode(begin, end, first);
        if (value == first) result = (next == end) ? 0 : -1;
        else result = (value < first) ? -1 : 1;
    }
    RuntimeString::releaseTemporary(text);
    return result;
}
//---------------------------------------------------------------------------
uint32_t Char1Runtime::lower(uint32_t value)
// The foundation's case tables
{
    return toLowerCodePoint(value);
}
//---------------------------------------------------------------------------
uint32_t Char1Runtime::upper(uint32_t value)
// The foundation's case tables
{
    return toUpperCodePoint(value);
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor Char1Runtime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &Char1Runtime::input, 0);
const RuntimeFunctionDescriptor Char1Runtime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &Char1Runtime::output, 0);
const RuntimeFunctionDescriptor Char1Runtime::Descriptors::convertChar1ToChar = RuntimeFunctionDescriptor::describe("convertChar1ToChar", &Char1Runtime::convertChar1ToChar, 0);
const RuntimeFunctionDescriptor Char1Runtime::Descriptors::convertChar1ToText = RuntimeFunctionDescriptor::describe("convertChar1ToText", &Char1Runtime::convertChar1ToText, 0);
const RuntimeFunctionDescriptor Char1Runtime::Descriptors::convertCharToChar1 = RuntimeFunctionDescriptor::describe("convertCharToChar1", &Char1Runtime::convertCharToChar1, 0);
const RuntimeFunctionDescriptor Char1Runtime::Descriptors::convertCharToChar1Check = RuntimeFunctionDescriptor::describe("convertCharToChar1Check", &Char1Runtime::convertCharToChar1Check, 0);
const RuntimeFunctionDescriptor Char1Runtime::Descriptors::compareChar = RuntimeFunctionDescriptor::describe("compareChar", &Char1Runtime::compareChar, 0);
const RuntimeFunctionDescriptor Char1Runtime::Descriptors::lower = RuntimeFunctionDescriptor::describe("lower", &Char1Runtime::lower, 0);
const RuntimeFunctionDescriptor Char1Runtime::Descriptors::upper = RuntimeFunctionDescriptor::describe("upper", &Char1Runtime::upper, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
