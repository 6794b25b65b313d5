/*
 * Places version records back to back in a singly linked list of malloc'ed chunks. Each record's
 * end and each chunk's fill are what iteration steps by, so stamping needs no separate index of
 * records.
 */
#include "rts/transaction/VersionAllocator.hpp"
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
VersionAllocator::~VersionAllocator()
// Free the chunks; records need no destruction
{
    for (Chunk* chunk = firstChunk; chunk;) {
        // The link lies inside the chunk, so it is read before the chunk is freed.
        Chunk* next = chunk->next;
        std::free(chunk);
        chunk = next;
    }
}
//---------------------------------------------------------------------------
VersionRecord* VersionAllocator::allocate(uint64_t transactionId, uint64_t payloadSize)
// Bump the fill pointer of the current chunk, or start a new chunk that
// holds at least the record
{
    // Rounding to 8 keeps the next record aligned: a 5-byte payload takes 40 bytes with the
    // 32-byte header.
    uint64_t size = (payloadSize + sizeof(VersionRecord) + 7) & ~uint64_t(7);
    if (!currentChunk || reinterpret_cast<char*>(currentChunk) + currentChunk->capacity - currentChunk->fill < static_cast<int64_t>(size)) {
        // A large record gets a larger chunk: payload 5000 needs 5032 + 24 bytes, so 8192 rather
        // than 4096.
        uint64_t capacity = std::max(nextChunkSize, std::bit_ceil(size + sizeof(Chunk)));
        auto* chunk = static_cast<Chunk*>(std::malloc(capacity));
        // Thrown before any link changes, so the existing chunks stay intact.
        if (!chunk) throw std::bad_alloc();
        chunk->next = nullptr;
        chunk->capacity = capacity;
        chunk->fill = chunk->start();
        (currentChunk ? currentChunk->next : firstChunk) = chunk;
        currentChunk = chunk;
        nextChunkSize *= 2;
    }
    char* at = currentChunk->fill;
    currentChunk->fill += size;
    // The end passed here equals fill for the chunk's last record, which tells the iterator to
    // move on.
    return new (at) VersionRecord(transactionId, at + size);
}
//---------------------------------------------------------------------------
void VersionAllocator::stamp(uint64_t timestamp)
// Every record
{
    for (auto& record : *this) record.setTimestamp(timestamp);
}
//---------------------------------------------------------------------------
uint64_t VersionAllocator::reservedBytes() const
// Sum of the chunk capacities
{
    uint64_t result = 0;
    for (Chunk* chunk = firstChunk; chunk; chunk = chunk->next) result += chunk->capacity;
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
