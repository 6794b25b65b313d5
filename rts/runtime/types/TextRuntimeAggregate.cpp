#include "cts/ir/IRType.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/types/TextRuntime.hpp"
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
//---------------------------------------------------------------------------
// The state of the string-concatenating aggregate is one string used as a
// buffer whose length C, its capacity, is the smallest power of two of at
// least used + 8, or the longest value when that is smaller. Bytes 0 to
// used - 1 hold each value preceded by its separator; the last eight bytes
// hold used and skip (the length of the first separator, which the result
// leaves out) as little-endian u32.
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The used lengths from this on cannot be held: the buffer with its
/// trailer would be longer than the longest value
constexpr uint64_t aggregateUsedLimit = RuntimeString::maxLength - 7;
//---------------------------------------------------------------------------
/// The used length and the skip of a state
struct AggregateTrailer {
    /// The bytes in use
    uint32_t used;
    /// The length of the first separator
    uint32_t skip;
};
//---------------------------------------------------------------------------
/// Reads the trailer of a state
AggregateTrailer readTrailer(const RuntimeString& state)
// The last eight bytes
{
    AggregateTrailer trailer;
    const char* end = state.data() + state.length();
    std::memcpy(&trailer.used, end - 8, 4);
    std::memcpy(&trailer.skip, end - 4, 4);
    return trailer;
}
//---------------------------------------------------------------------------
/// Writes the trailer of a state and refreshes its prefix
void writeTrailer(RuntimeString& state, AggregateTrailer trailer)
// The last eight bytes
{
    char* end = state.data() + state.length();
    std::memcpy(end - 8, &trailer.used, 4);
    std::memcpy(end - 4, &trailer.skip, 4);
    RuntimeString::refreshPrefix(state);
}
//---------------------------------------------------------------------------
/// Raises the error of a value of length bytes, too long, after releasing
/// the temporary arguments
[[noreturn]] void aggregateOverflow(uint64_t length, std::initializer_list<RuntimeString> arguments)
// Release, then raise
{
    for (RuntimeString argument : arguments) RuntimeString::releaseTemporary(argument);
    RuntimeString::raiseTooLong(length);
}
//---------------------------------------------------------------------------
/// A new state buffer for used bytes (below aggregateUsedLimit), holding
/// the first bytes of content; the trailer is left to the caller
RuntimeString newAggregateBuffer(uint64_t used, const char* content, uint32_t length)
// 2 to the bit width of used + 7, at most the longest value
{
    RuntimeStringBuilder builder(std::min(uint64_t(1) << std::bit_width(used + 7), RuntimeString::maxLength));
    std::memcpy(builder.data(), content, length);
    return builder.release();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::aggregateInitialize(RuntimeString value, RuntimeString separator)
// Separator, then value
{
    uint64_t used = uint64_t(separator.length()) + value.length();
    if (used >= aggregateUsedLimit) aggregateOverflow(used, {value, separator});
    RuntimeString state = newAggregateBuffer(used, separator.data(), separator.length());
    std::memcpy(state.data() + separator.length(), value.data(), value.length());
    writeTrailer(state, {static_cast<uint32_t>(used), separator.length()});
    RuntimeString::releaseTemporary(value);
    RuntimeString::releaseTemporary(separator);
    return state;
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::aggregateConcat(RuntimeString state, RuntimeString value, RuntimeString separator, bool separatorIsNull)
// Appends in place while the capacity suffices, else in a buffer of twice the size or more
{
    AggregateTrailer trailer = readTrailer(state);
    uint32_t separatorLength = separatorIsNull ? 0 : separator.length();
    uint64_t used = uint64_t(trailer.used) + separatorLength + value.length();
    if (used >= aggregateUsedLimit) aggregateOverflow(used, {state, value, separator});
    if (state.length() < used + 8) {
        RuntimeString grown = newAggregateBuffer(used, state.data(), trailer.used);
        RuntimeString::releaseTemporary(state);
        state = grown;
    }
    char* out = state.data() + trailer.used;
    std::memcpy(out, separator.data(), separatorLength);
    std::memcpy(out + separatorLength, value.data(), value.length());
    writeTrailer(state, {static_cast<uint32_t>(used), trailer.skip});
    RuntimeString::releaseTemporary(value);
    RuntimeString::releaseTemporary(separator);
    return state;
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::aggregateMerge(RuntimeString a, RuntimeString b)
// Appends to A when it has room, else both go into a new buffer. B is
// neither taken over nor released, also when it is a temporary (a grown
// buffer that its row stores as it is): a grouping set derived from the row
// may still read it.
{
    AggregateTrailer first = readTrailer(a);
    AggregateTrailer second = readTrailer(b);
    uint64_t total = uint64_t(first.used) + second.used;
    if (total >= aggregateUsedLimit) aggregateOverflow(total, {a});
    RuntimeString kept = a;
    if (a.length() < total + 8) {
        kept = newAggregateBuffer(total, a.data(), first.used);
        RuntimeString::releaseTemporary(a);
    }
    std::memcpy(kept.data() + first.used, b.data(), second.used);
    writeTrailer(kept, {static_cast<uint32_t>(total), first.skip});
    return kept;
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::aggregateCopy(RuntimeString state)
// The whole buffer, trailer included, in a new one of the same capacity; the
// source stays with its row
{
    AggregateTrailer trailer = readTrailer(state);
    RuntimeString copy = newAggregateBuffer(trailer.used, state.data(), trailer.used);
    writeTrailer(copy, trailer);
    return copy;
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::aggregateFinalize(RuntimeString state)
// A copy of the bytes behind the first separator; the state stays as it is
{
    AggregateTrailer trailer = readTrailer(state);
    return RuntimeString::createCopy(state.data() + trailer.skip, trailer.used - trailer.skip, RuntimeString::Temporary);
}
//---------------------------------------------------------------------------
RuntimeString TextRuntime::aggregateDuplicateFinalize(RuntimeString state, uint64_t n)
// The result once, then n - 1 repetitions that keep their leading separator
{
    AggregateTrailer trailer = readTrailer(state);
    if (!n) {
        RuntimeString::releaseTemporary(state);
        return RuntimeString{0, 0};
    }
    // A product beyond 64 bits counts as the largest length
    uint64_t length;
    if (__builtin_mul_overflow(n, uint64_t(trailer.used), &length)) length = UINT64_MAX;
    length -= trailer.skip;
    if (length > RuntimeString::maxLength) aggregateOverflow(length, {state});
    RuntimeStringBuilder builder(length);
    char* out = builder.data();
    const char* bytes = state.data();
    std::memcpy(out, bytes + trailer.skip, trailer.used - trailer.skip);
    out += trailer.used - trailer.skip;
    for (uint64_t copy = 1; copy < n; ++copy, out += trailer.used) std::memcpy(out, bytes, trailer.used);
    builder.refreshPrefix();
    RuntimeString::releaseTemporary(state);
    return builder.release();
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor TextRuntime::Descriptors::aggregateInitialize = RuntimeFunctionDescriptor::describe("aggregateInitialize", &TextRuntime::aggregateInitialize, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::aggregateConcat = RuntimeFunctionDescriptor::describe("aggregateConcat", &TextRuntime::aggregateConcat, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::aggregateMerge = RuntimeFunctionDescriptor::describe("aggregateMerge", &TextRuntime::aggregateMerge, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::aggregateCopy = RuntimeFunctionDescriptor::describe("aggregateCopy", &TextRuntime::aggregateCopy, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::aggregateFinalize = RuntimeFunctionDescriptor::describe("aggregateFinalize", &TextRuntime::aggregateFinalize, 0);
const RuntimeFunctionDescriptor TextRuntime::Descriptors::aggregateDuplicateFinalize = RuntimeFunctionDescriptor::describe("aggregateDuplicateFinalize", &TextRuntime::aggregateDuplicateFinalize, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
