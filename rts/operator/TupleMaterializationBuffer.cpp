/*
 * Hands out slots in one block of pool memory, appended in order and read back by index. A buffer
 * goes through init, allocateBuffer, any number of storeTuple and getTuple calls, and then
 * clearBuffer or destroy. The functions work on the caller's record and return addresses, so the
 * tuple bytes are written and read by the caller. The block comes from the current transaction's
 * pool and goes back to the pool of whichever transaction is current at release, so both must be
 * the same one.
 */
#include "rts/operator/TupleMaterializationBuffer.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char tupleMaterializationBufferSource[] = "rts/operator/TupleMaterializationBuffer";
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void TupleMaterializationBuffer::init(TupleMaterializationBuffer* buffer, uint64_t tupleSize)
// No data yet
{
    // Nothing is read or released here, so the record may be raw memory. The null pointer lets
    // destroy run even if no allocation follows.
    buffer->data = nullptr;
    buffer->capacity = 0;
    buffer->count = 0;
    buffer->tupleSize = tupleSize;
}
//---------------------------------------------------------------------------
char* TupleMaterializationBuffer::allocateBuffer(TupleMaterializationBuffer* buffer, uint64_t tupleCount)
// The pool's usable size becomes the capacity
{
    // The pool writes the capacity itself, and it may exceed the request: 10 tuples of 16 bytes
    // ask for 160 bytes, and if 192 are reported, 12 tuples fit.
    buffer->data = static_cast<char*>(currentTransaction()->memoryPool.allocate(tupleCount * buffer->tupleSize, 0, &buffer->capacity));
    return buffer->data;
}
//---------------------------------------------------------------------------
char* TupleMaterializationBuffer::storeTuple(TupleMaterializationBuffer* buffer, uint64_t size)
// Checks the end of the new tuple against the capacity
{
    // Before allocateBuffer the capacity is 0, so a tuple of non-zero size throws here and the
    // null data pointer is not used.
    if ((buffer->count + 1) * size > buffer->capacity)
        throw RuntimeException(sqlstate::ExternalSystemError, sourceMessage(tupleMaterializationBufferSource, "Store out of bounds for tuple materialization buffer!"));
    // The slot is computed from the old count: with count 3 and size 16 the result is data + 48
    // and the count becomes 4. getTuple steps by tupleSize, so it finds this slot only if size
    // equals tupleSize.
    return buffer->data + (buffer->count++) * size;
}
//---------------------------------------------------------------------------
char* TupleMaterializationBuffer::getTuple(TupleMaterializationBuffer* buffer, uint64_t index)
// Any index up to the count
{
    // The limit is the count, not the capacity, so slots allocated but not yet stored are refused.
    if (index > buffer->count)
        throw RuntimeException(sqlstate::ExternalSystemError, sourceMessage(tupleMaterializationBufferSource, "Tuple materialization buffer is read out of bounds!"));
    return buffer->data + index * buffer->tupleSize;
}
//---------------------------------------------------------------------------
uint64_t TupleMaterializationBuffer::getStoredTupleCount(TupleMaterializationBuffer* buffer)
// The count
{
    return buffer->count;
}
//---------------------------------------------------------------------------
void TupleMaterializationBuffer::clearBuffer(TupleMaterializationBuffer* buffer)
// Releases the data and empties the buffer
{
    // Must come first, since destroy needs the old pointer and capacity. The tuple size is kept,
    // so allocateBuffer can follow without another init.
    destroy(buffer);
    buffer->data = nullptr;
    buffer->capacity = 0;
    buffer->count = 0;
}
//---------------------------------------------------------------------------
void TupleMaterializationBuffer::destroy(TupleMaterializationBuffer* buffer)
// The data go back with their capacity
{
    // Null means never allocated or already cleared. The pointer survives this call, so a buffer
    // that is used or destroyed again needs clearBuffer instead.
    if (buffer->data) currentTransaction()->memoryPool.deallocate(buffer->data, buffer->capacity);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor TupleMaterializationBuffer::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &TupleMaterializationBuffer::init, 0);
const RuntimeFunctionDescriptor TupleMaterializationBuffer::Descriptors::allocateBuffer = RuntimeFunctionDescriptor::describe("allocateBuffer", &TupleMaterializationBuffer::allocateBuffer, 0);
const RuntimeFunctionDescriptor TupleMaterializationBuffer::Descriptors::storeTuple = RuntimeFunctionDescriptor::describe("storeTuple", &TupleMaterializationBuffer::storeTuple, 0);
const RuntimeFunctionDescriptor TupleMaterializationBuffer::Descriptors::getTuple = RuntimeFunctionDescriptor::describe("getTuple", &TupleMaterializationBuffer::getTuple, 0);
const RuntimeFunctionDescriptor TupleMaterializationBuffer::Descriptors::getStoredTupleCount = RuntimeFunctionDescriptor::describe("getStoredTupleCount", &TupleMaterializationBuffer::getStoredTupleCount, 0);
const RuntimeFunctionDescriptor TupleMaterializationBuffer::Descriptors::clearBuffer = RuntimeFunctionDescriptor::describe("clearBuffer", &TupleMaterializationBuffer::clearBuffer, 0);
const RuntimeFunctionDescriptor TupleMaterializationBuffer::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &TupleMaterializationBuffer::destroy, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
