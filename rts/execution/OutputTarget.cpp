/*
 * Implements text sinks that differ in what they keep: one appends the bytes to a growing string,
 * one only adds up their number, and one copies them into a fixed buffer and drops what does not
 * fit. Of these, only the string sink acts on the length announced through prepare. The fixed
 * buffer sink can also be set up in raw storage through init, which is published as a run-time
 * function descriptor.
 */
#include "rts/execution/OutputTarget.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <algorithm>
#include <cstring>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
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
    // With 90 bytes held and a capacity of 100, announcing 20 requests 200, while announcing 300
    // requests 390. Doubling keeps many short texts from reallocating one by one.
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
    total += length;
}
//---------------------------------------------------------------------------
void FixedBufferTarget::prepare(uint64_t /*length*/)
// The buffer is fixed
{
}
//---------------------------------------------------------------------------
void FixedBufferTarget::write(const char* data, uint64_t length)
// Never past the buffer's end
{
    // Cannot wrap below zero, because taken is capped at the room left. With 5 bytes of room, a
    // write of 8 keeps the first 5 and drops the rest silently.
    uint64_t room = capacity - this->length;
    uint64_t taken = std::min(length, room);
    if (!taken) return;
    memcpy(buffer + this->length, data, taken);
    this->length = static_cast<uint8_t>(this->length + taken);
}
//---------------------------------------------------------------------------
void FixedBufferTarget::init(uint8_t* storage)
// Installs the table, then zeroes buffer and length
{
    // Placement new allocates nothing: the caller's storage must be large and aligned enough for
    // the object.
    auto* target = new (storage) FixedBufferTarget;
    memset(target->buffer, 0, capacity);
    target->length = 0;
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor FixedBufferTarget::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &FixedBufferTarget::init, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
