#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class MemoryPool;
//---------------------------------------------------------------------------
/// A block of pool memory with a 24-byte header, one link of the chunk lists
/// of the chunked stores. The data are the bytes from the end of the header
/// up to the write position; the chunk ends at its start plus size. Generated
/// code reads next and the write position at their fixed offsets.
struct MemoryChunk {
    /// The usable size of the whole allocation as the pool reported it, header included
    uint64_t size;
    /// The following chunk, null for the last one
    MemoryChunk* next;
    /// The first free data byte
    char* writePosition;

    /// The first data byte
    char* data() { return reinterpret_cast<char*>(this + 1); }
    /// The first byte behind the chunk
    char* end() { return reinterpret_cast<char*>(this) + size; }
    /// The free bytes behind the write position
    uint64_t freeBytes() { return static_cast<uint64_t>(end() - writePosition); }

    /// A new unlinked chunk of at least size bytes (header included, not
    /// zero-filled) whose write position lies used bytes behind its data start
    static MemoryChunk* create(MemoryPool& pool, uint64_t size, uint64_t used);
    /// Returns a chunk to the pool with its recorded size
    static void release(MemoryPool& pool, MemoryChunk* chunk);
    /// Returns a whole list to the pool, from the given chunk on
    static void releaseList(MemoryPool& pool, MemoryChunk* first);
};
static_assert(sizeof(MemoryChunk) == 24);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
