#include "rts/operator/TupleMaterializationChunked.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <cstring>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
char* TupleMaterializationChunked::allocate(uint64_t n)
// A chunk of an eighth of the total, at least n and 1 KiB of data, linked behind the tail
{
    uint64_t dataSize = std::max({total / 8, n, minChunkData});
    Chunk* chunk = Chunk::create(currentTransaction()->memoryPool, dataSize + sizeof(Chunk), n);
    total += chunk->size;
    Chunk* last = tail.load(std::memory_order_relaxed);
    (last ? last->next : head) = chunk;
    tail.store(chunk, std::memory_order_relaxed);
    return chunk->data();
}
//---------------------------------------------------------------------------
char* TupleMaterializationChunked::allocateContiguous(uint64_t n)
// Bumps the single chunk, or moves its data into one about twice as large
{
    Chunk* chunk = contiguousChunk;
    if (chunk && chunk->freeBytes() >= n) {
        char* result = chunk->writePosition;
        chunk->writePosition += n;
        return result;
    }

    uint64_t size;
    uint64_t copied = 0;
    if (chunk) {
        uint64_t old = chunk->size;
        size = old + n + (old <= contiguousDoublingLimit ? old : old / 2);
        copied = static_cast<uint64_t>(chunk->writePosition - chunk->data());
    } else {
        size = std::max(n, minContiguousSize);
    }
    auto& pool = currentTransaction()->memoryPool;
    Chunk* grown = Chunk::create(pool, size + sizeof(Chunk), copied + n);
    if (chunk) {
        std::memcpy(grown->data(), chunk->data(), copied);
        Chunk::release(pool, chunk);
    }
    total = grown->size;
    head = grown;
    tail.store(grown, std::memory_order_relaxed);
    contiguousChunk = grown;
    return grown->data() + copied;
}
//---------------------------------------------------------------------------
void TupleMaterializationChunked::mergeInto(TupleMaterializationChunked& source, TupleMaterializationChunked& target)
// Links the source's list behind the target's tail while holding the target's tail word
{
    if (!source.head) return;

    Chunk* last;
    while ((last = target.tail.exchange(lockedTail, std::memory_order_acquire)) == lockedTail)
        __builtin_ia32_pause();
    (last ? last->next : target.head) = source.head;
    target.total += source.total;
    target.tail.store(source.tail.load(std::memory_order_relaxed), std::memory_order_release);

    source.head = nullptr;
    source.tail.store(nullptr, std::memory_order_relaxed);
    source.contiguousChunk = nullptr;
}
//---------------------------------------------------------------------------
void TupleMaterializationChunked::clear()
// Releases the chunks and zeroes the fields
{
    destroy();
    head = nullptr;
    tail.store(nullptr, std::memory_order_relaxed);
    contiguousChunk = nullptr;
    total = 0;
}
//---------------------------------------------------------------------------
void TupleMaterializationChunked::destroy()
// Releases the chunks from the head; the in-place layout's chunk is the head
{
    Chunk::releaseList(currentTransaction()->memoryPool, head);
}
//---------------------------------------------------------------------------
void TupleMaterializationChunked::initScanJob(void* job, TupleMaterializationChunked& storage, const TupleMaterializationChunked* from, uint64_t bytesBefore)
// A partial scan starts at the chunk that was the tail when from was taken;
// when from held no chunk yet, every chunk of the storage is new
{
    Chunk* first = storage.head;
    if (from) {
        if (Chunk* fromTail = from->tail.load(std::memory_order_relaxed)) first = fromTail;
    }
    new (job) ScanJob(first, storage.tail.load(std::memory_order_relaxed), storage.total - bytesBefore);
}
//---------------------------------------------------------------------------
bool TupleMaterializationChunked::ScanJob::isSingleMorsel()
// No chunk or the last one left
{
    Chunk* current = next.load(std::memory_order_relaxed);
    return !current || current == last;
}
//---------------------------------------------------------------------------
PickResult TupleMaterializationChunked::ScanJob::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Claims the next chunk by compare-and-swap; the list does not change during the scan
{
    Chunk* current = next.load(std::memory_order_acquire);
    while (current) {
        Chunk* following = (current == last) ? nullptr : current->next;
        if (next.compare_exchange_weak(current, following, std::memory_order_acq_rel, std::memory_order_acquire)) {
            consumed.fetch_add(current->size, std::memory_order_relaxed);
            *static_cast<Morsel*>(destination) = {current->data(), current->writePosition};
            return PickResult::Picked;
        }
    }
    return PickResult::NothingLeft;
}
//---------------------------------------------------------------------------
JobProgress TupleMaterializationChunked::ScanJob::progress()
// Bytes handed out over the total
{
    auto done = static_cast<double>(consumed.load(std::memory_order_relaxed));
    if (total < 1) return {total, done};
    return {total, done / static_cast<double>(total)};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
