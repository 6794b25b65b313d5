#include "rts/operator/ChunkedBuffer.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint64_t ChunkedBuffer::chunkSizeFor(uint64_t total, uint64_t n)
// A quarter more than so far, at least 1 KiB, at most 10 MiB unless the request needs more
{
    uint64_t growth = total + total / 4;
    uint64_t size = std::min(std::max(growth, minChunkSize), maxChunkSize);
    return std::max(size, n + headerSize);
}
//---------------------------------------------------------------------------
char* ChunkedBuffer::allocate(uint64_t n)
// Links a new chunk behind the tail with the first n bytes taken
{
    Chunk* chunk = Chunk::create(*pool, chunkSizeFor(total, n), n);
    total += chunk->size;
    ++chunkCount;
    (tail ? tail->next : head) = chunk;
    tail = chunk;
    return chunk->data();
}
//---------------------------------------------------------------------------
void ChunkedBuffer::reserve(uint64_t n)
// A new chunk with its write position set back to the data start
{
    char* data = allocate(n);
    tail->writePosition = data;
}
//---------------------------------------------------------------------------
void ChunkedBuffer::clear()
// Every chunk back to the pool, the fields to zero; an empty buffer needs no pool
{
    if (head) Chunk::releaseList(*pool, head);
    head = nullptr;
    tail = nullptr;
    total = 0;
    chunkCount = 0;
}
//---------------------------------------------------------------------------
uint64_t ChunkedBuffer::successorCapacity(bool full, uint64_t limit) const
// Small units of output must not each pin a buffer sized for the largest
{
    uint64_t capacity = total - headerSize * chunkCount;
    if (full) return std::max(capacity, std::min(2 * capacity, limit));
    uint64_t used = 0;
    for (Chunk* chunk = head; chunk; chunk = chunk->next) used += static_cast<uint64_t>(chunk->writePosition - chunk->data());
    return std::max(used, minChunkSize);
}
//---------------------------------------------------------------------------
ChunkedBuffer ChunkedBuffer::take()
// A copy of the fields, then this buffer empty on the same pool
{
    ChunkedBuffer result = *this;
    head = nullptr;
    tail = nullptr;
    total = 0;
    chunkCount = 0;
    return result;
}
//---------------------------------------------------------------------------
void ChunkedBuffer::splice(ChunkedBuffer& other)
// The lists are linked, totals and counts add up
{
    if (!other.head) return;
    (tail ? tail->next : head) = other.head;
    tail = other.tail;
    total += other.total;
    chunkCount += other.chunkCount;
    other.head = nullptr;
    other.tail = nullptr;
    other.total = 0;
    other.chunkCount = 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
