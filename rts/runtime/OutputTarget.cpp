/*
 * Implements the sinks that output functions print into: a growing string, a byte counter and a
 * fixed inline buffer. Callers announce a length with prepare and then pass the bytes to write,
 * but only the string target acts on the announcement. The counter and the buffer do all their
 * work in write, and the buffer target must first be set up with init.
 */
#include "rts/runtime/OutputTarget.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <algorithm>
#include <cstring>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char outputTargetSource[] = "rts/execution/OutputTarget";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
OutputTarget::~OutputTarget()
// Destructor
{
}
//---------------------------------------------------------------------------
void OutputTarget::finish()
// Nothing to do by default
{
}
//---------------------------------------------------------------------------
void StringOutputTarget::prepare(uint64_t length)
// Grow the capacity, doubling
{
    uint64_t needed = text.size() + length;
    // Taking the larger of the two keeps many small values from reallocating each time. At size 90
    // and capacity 100, announcing 20 bytes reserves 200, while announcing 500 reserves 590.
    if (needed > text.capacity()) text.reserve(std::max<uint64_t>(needed, 2 * text.capacity()));
}
//---------------------------------------------------------------------------
void StringOutputTarget::write(const char* data, uint64_t length)
// Append bytes
{
    text.append(data, length);
}
//---------------------------------------------------------------------------
void CountingOutputTarget::prepare(uint64_t /*length*/)
// Nothing to prepare
{
}
//---------------------------------------------------------------------------
void CountingOutputTarget::write(const char* /*data*/, uint64_t length)
// Counts only
{
    // The sum runs on over all writes; nothing here resets it.
    total += length;
}
//---------------------------------------------------------------------------
void FixedBufferTarget::prepare(uint64_t /*length*/)
// The buffer is fixed
{
}
//---------------------------------------------------------------------------
void FixedBufferTarget::write(const char* data, uint64_t length)
// A text that would not fit is refused whole rather than cut short
{
    // Leaves before memcpy, so an empty text may come with a null pointer.
    if (!length) return;
    // Compares with the room left instead of adding, since a sum with a huge length could wrap and
    // pass. With 60 bytes stored, 4 more fit and 5 raise.
    if (length > capacity - this->length) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(outputTargetSource, "value text exceeds the 64-byte output buffer"));
    memcpy(buffer + this->length, data, length);
    // The length never exceeds 64, so it fits the byte. No terminator is stored; readers must go
    // by the length.
    this->length = static_cast<uint8_t>(this->length + length);
}
//---------------------------------------------------------------------------
void FixedBufferTarget::init(uint8_t* storage)
// Installs the table, then zeroes buffer and length
{
    // The storage must offer 80 bytes aligned for a pointer. This construction leaves buffer and
    // length unset, so both are filled afterwards.
    auto* target = new (storage) FixedBufferTarget;
    memset(target->buffer, 0, capacity);
    target->length = 0;
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor FixedBufferTarget::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &FixedBufferTarget::init, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
