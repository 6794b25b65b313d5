/*
 * Takes text values in and out of the runtime: checks incoming text against a declared character
 * count, writes a value's bytes to an output target, and turns a filled string target into a
 * finished string. Ownership is the common thread: input returns the text it was given or releases
 * it, and output releases it on each path. A string target goes through initializeStringTarget
 * before finishStringTarget, which empties it again.
 */
#include "cts/ir/IRType.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/ValueContext.hpp"
#include "rts/runtime/types/StringTarget.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
RuntimeString TextRuntime::input(RuntimeString text, TypeWord type, bool* error)
// Only a declared length is checked; the bytes are taken as they are
{
    uint32_t declared = typeword::modifier1(type);
    if (typeword::isArray(type) || !declared) return text;
    uint32_t length = text.length();
    // The byte length is tried first because a character takes at least one byte, so the count
    // runs only when the bytes outnumber the limit. With a limit of 3, a text of 4 bytes but 3
    // characters passes.
    if (declared >= length || declared >= utf8CharacterCount(text.data(), length)) return text;
    if (!error) throwTextTooLong(text);
    // Released here because only the throwing path above leaves that to throwTextTooLong. The flag
    // is written on failure only, so the caller must clear it beforehand.
    RuntimeString::releaseTemporary(text);
    *error = true;
    return RuntimeString{0, 0};
}
//---------------------------------------------------------------------------
void TextRuntime::throwTextTooLong(RuntimeString value)
// The text's bytes go back first
{
    RuntimeString::releaseTemporary(value);
    throw RuntimeException(sqlstate::InvalidTextRepresentation, sourceMessage("rts/runtime/types/TextRuntime", "invalid text format: text longer than specified"));
}
//---------------------------------------------------------------------------
void TextRuntime::output(OutputTarget* target, TypeWord /*type*/, RuntimeString value)
// The bytes as they are; the value is consumed even when the target raises
{
    try {
        target->prepare(value.length());
        target->write(value.data(), value.length());
    } catch (...) {
        RuntimeString::releaseTemporary(value);
        throw;
    }
    RuntimeString::releaseTemporary(value);
}
//---------------------------------------------------------------------------
void TextRuntime::initializeStringTarget(StringTarget* target)
// Constructs the target, with its table, in place
{
    new (target) StringTarget();
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::finishStringTarget(StringTarget* target, uint64_t spec)
// Cut to the maximum, strip blanks, then hand over or copy
{
    RuntimeString& built = target->value;
    uint32_t length = built.length();
    char* bytes = built.data();
    // The low half of spec is the maximum in characters, 0 for none; a nonzero high half asks for
    // blank stripping.
    uint32_t maximum = static_cast<uint32_t>(spec);
    uint32_t newLength = length;
    if (maximum && maximum < length && maximum < utf8CharacterCount(bytes, length)) newLength = utf8CharacterOffset(bytes, length, maximum);
    // Runs after the cut, so blanks the cut exposes go too: "ab cd" with maximum 3 becomes "ab ",
    // then "ab".
    if (spec >> 32)
        while (newLength && bytes[newLength - 1] == ' ') --newLength;

    RuntimeString result;
    if (newLength == length) {
        result = built;
        if (!result.isInline()) {
            // Prefix comparisons read word 0 instead of the bytes, so it must match the finished
            // buffer.
            RuntimeString::refreshPrefix(result);
            result.word1 |= uint64_t(RuntimeString::Temporary) << RuntimeString::classShift;
        }
    } else {
        result = RuntimeString::create(bytes, newLength, RuntimeString::Temporary);
        // Freed only after create has read the bytes; inline strings have no block to return.
        if (length > RuntimeString::inlineCapacity) currentValueContext()->memoryPool->deallocate(bytes, length);
    }
    // The result now owns the bytes, so the target must not keep a second reference to them.
    built = {0, 0};
    target->cursor = nullptr;
    return result;
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor TextRuntime::Descriptors::input = RuntimeFunctionDescriptor::describe("input", &TextRuntime::input, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::output = RuntimeFunctionDescriptor::describe("output", &TextRuntime::output, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::initializeStringTarget = RuntimeFunctionDescriptor::describe("initializeStringTarget", &TextRuntime::initializeStringTarget, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::finishStringTarget = RuntimeFunctionDescriptor::describe("finishStringTarget", &TextRuntime::finishStringTarget, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
