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
void TupleMaterializationChunked::mergePacked(TupleMaterializationChunked& source, TupleMaterializationChunked& target)
// Chunk by chunk from the source's head; empty chunks go back as well. The
// source's head always names the first chunk not yet handed over, so that a
// chunk of the target that cannot be had (53200) leaves every chunk in
// exactly one of the two storages, each released once by its owner.
{
    auto& pool = currentTransaction()->memoryPool;
    for (Chunk* chunk = source.head; chunk; source.head = chunk) {
        Chunk* following = chunk->next;
        auto used = static_cast<uint64_t>(chunk->writePosition - chunk->data());
        Chunk* last = target.tail.load(std::memory_order_relaxed);
        if (last && used <= last->freeBytes()) {
            std::memcpy(target.append(used), chunk->data(), used);
            Chunk::release(pool, chunk);
        } else if (2 * used <= chunk->size - sizeof(Chunk)) {
            std::memcpy(target.allocate(used), chunk->data(), used);
            Chunk::release(pool, chunk);
        } else {
            chunk->next = nullptr;
            (last ? last->next : target.head) = chunk;
            target.tail.store(chunk, std::memory_order_relaxed);
            target.total += chunk->size;
        }
        chunk = following;
    }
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
void TupleMaterializationChunked::initScanJob(void* job, TupleMaterializationChunked& storage, const Position* from)
// A scan behind a position starts inside the position's chunk, or at the
// next chunk when that one is full, or at the head when the storage was
// empty; its total is summed over the chunks it covers
{
    Chunk* last = storage.tail.load(std::memory_order_relaxed);
    if (!from) {
        new (job) ScanJob(storage.head, storage.head ? storage.head->data() : nullptr, last, storage.total);
        return;
    }
    Chunk* first = from->chunk ? from->chunk : storage.head;
    char* begin = from->chunk ? from->end : (first ? first->data() : nullptr);
    if (first && first != last && begin == first->writePosition) {
        first = first->next;
        begin = first->data();
    }
    uint64_t total = 0;
    if (first && (first != last || begin != first->writePosition)) {
        for (Chunk* chunk = first;; chunk = chunk->next) {
            total += chunk->size;
            if (chunk == last) break;
        }
    } else {
        first = nullptr;
    }
    new (job) ScanJob(first, begin, last, total);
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
            *static_cast<Morsel*>(destination) = {current == first ? firstBegin : current->data(), current->writePosition};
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
