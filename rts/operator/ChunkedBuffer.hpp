#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/MemoryChunk.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class MemoryPool;
//---------------------------------------------------------------------------
/// Output bytes of any total size in a singly linked list of chunks from a
/// memory pool; bytes once written never move. Writers append into the
/// newest chunk and start a larger one when it is full: a new chunk grows by
/// a quarter of all bytes allocated so far, starting at 1 KiB and stopping
/// at 10 MiB, while a larger single request gets a chunk of its own size.
/// Readers walk the chunks from the head. Used by one thread at a time; the
/// buffer has no destructor: its owner clears it or resets the pool.
class ChunkedBuffer {
    public:
    /// A chunk of the buffer; its data run from data() to the write position
    using Chunk = MemoryChunk;
    /// The header bytes of a chunk
    static constexpr uint64_t headerSize = sizeof(Chunk);
    /// The smallest chunk
    static constexpr uint64_t minChunkSize = 1024;
    /// The largest chunk a growing buffer takes for small requests
    static constexpr uint64_t maxChunkSize = 10485760;

    private:
    /// The source of the chunks; not owned
    MemoryPool* pool;
    /// The first chunk, null when empty
    Chunk* head = nullptr;
    /// The last chunk, null when empty
    Chunk* tail = nullptr;
    /// The sizes of all chunks, headers included
    uint64_t total = 0;
    /// The number of chunks
    uint64_t chunkCount = 0;

    public:
    /// Constructor; an empty buffer taking its chunks from pool
    explicit ChunkedBuffer(MemoryPool* pool) : pool(pool) {}

    /// Room for n bytes: in the tail chunk when they end strictly before its
    /// end, otherwise at the start of a new chunk
    char* append(uint64_t n) {
        if (tail && n < tail->freeBytes()) {
            char* result = tail->writePosition;
            tail->writePosition += n;
            return result;
        }
        return allocate(n);
    }
    /// n contiguous bytes at the start of a new tail chunk, already counted as written
    char* allocate(uint64_t n);
    /// Starts a new tail chunk with room for n bytes and nothing written yet
    void reserve(uint64_t n);
    /// Returns every chunk to the pool; the buffer is empty and usable again
    void clear();
    /// Moves the chunks out: the result owns them, this buffer is empty
    ChunkedBuffer take();
    /// Links other's chunks behind this buffer's (both from the same pool); other becomes empty
    void splice(ChunkedBuffer& other);

    /// The size of the chunk that allocate(n) requests from the pool when
    /// the buffer holds total bytes
    static uint64_t chunkSizeFor(uint64_t total, uint64_t n);
    /// The data capacity to reserve for the buffer that replaces this one once
    /// it is handed on: after a full buffer twice its capacity up to limit
    /// (never less than it had), after a buffer that ends a unit of output
    /// the bytes it used, at least minChunkSize
    uint64_t successorCapacity(bool full, uint64_t limit) const;

    /// The pool
    MemoryPool* getPool() const { return pool; }
    /// The first chunk, null when empty
    Chunk* getHead() const { return head; }
    /// The last chunk, null when empty
    Chunk* getTail() const { return tail; }
    /// The sizes of all chunks, headers included
    uint64_t getTotal() const { return total; }
    /// The number of chunks
    uint64_t getChunkCount() const { return chunkCount; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
