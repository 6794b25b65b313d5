#include "rts/operator/MemoryChunk.hpp"
#include "infra/osdep/MemoryPool.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
MemoryChunk* MemoryChunk::create(MemoryPool& pool, uint64_t size, uint64_t used)
// Allocates, records the usable size and writes the header
{
    uint64_t usable;
    auto* chunk = static_cast<MemoryChunk*>(pool.allocate(size, 0, &usable));
    chunk->size = usable;
    chunk->next = nullptr;
    chunk->writePosition = chunk->data() + used;
    return chunk;
}
//---------------------------------------------------------------------------
void MemoryChunk::release(MemoryPool& pool, MemoryChunk* chunk)
// The pool takes the usable size back
{
    pool.deallocate(chunk, chunk->size);
}
//---------------------------------------------------------------------------
void MemoryChunk::releaseList(MemoryPool& pool, MemoryChunk* first)
// Reads each link before the chunk is gone
{
    while (first) {
        MemoryChunk* next = first->next;
        release(pool, first);
        first = next;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
