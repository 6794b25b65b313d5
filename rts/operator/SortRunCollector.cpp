#include "rts/operator/SortRunCollector.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "rts/operator/MemoryChunk.hpp"
#include <algorithm>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The data bytes of an entry chunk unless an entry needs more
constexpr uint64_t sortRunChunkSize = 65536;
/// The initial number of pointers of a run
constexpr uint64_t sortRunInitialCapacity = 64;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint8_t** SortRunCollector::allocatePointers(MemoryPool& pool, uint64_t count)
// Pool memory; null for none
{
    return static_cast<uint8_t**>(pool.allocate(count * sizeof(uint8_t*)));
}
//---------------------------------------------------------------------------
void SortRunCollector::releasePointers(MemoryPool& pool, uint8_t** pointers, uint64_t count)
// Back with the allocated length
{
    if (pointers) pool.deallocate(pointers, count * sizeof(uint8_t*));
}
//---------------------------------------------------------------------------
void SortRunCollector::append(Run& target, uint8_t* entry)
// Doubles the array when full
{
    if (target.count == target.capacity) {
        uint64_t capacity = std::max(sortRunInitialCapacity, target.capacity * 2);
        uint8_t** entries = allocatePointers(*pool, capacity);
        if (target.count) std::memcpy(entries, target.entries, target.count * sizeof(uint8_t*));
        releasePointers(*pool, target.entries, target.capacity);
        target.entries = entries;
        target.capacity = capacity;
    }
    target.entries[target.count++] = entry;
}
//---------------------------------------------------------------------------
uint8_t* SortRunCollector::allocateEntry(uint64_t size)
// Bumps the head chunk; a new chunk when the entry does not fit
{
    if (!chunks || chunks->freeBytes() < size) {
        MemoryChunk* chunk = MemoryChunk::create(*pool, sizeof(MemoryChunk) + std::max(size, sortRunChunkSize), 0);
        chunk->next = chunks;
        chunks = chunk;
    }
    auto* entry = reinterpret_cast<uint8_t*>(chunks->writePosition);
    chunks->writePosition += size;
    append(run, entry);
    return entry;
}
//---------------------------------------------------------------------------
void SortRunCollector::donate(SortRunCollector& local)
// Links the donor's chunks in front of ours; its run joins the run list
{
    if (local.chunks) {
        MemoryChunk* last = local.chunks;
        while (last->next) last = last->next;
        std::lock_guard lock(memoryMutex);
        last->next = chunks;
        chunks = local.chunks;
        local.chunks = nullptr;
    }
    if (runCount == runCapacity) {
        uint64_t capacity = std::max<uint64_t>(8, runCapacity * 2);
        auto* grown = static_cast<Run*>(pool->allocate(capacity * sizeof(Run)));
        if (runCount) std::memcpy(static_cast<void*>(grown), runs, runCount * sizeof(Run));
        if (runs) pool->deallocate(runs, runCapacity * sizeof(Run));
        runs = grown;
        runCapacity = capacity;
    }
    runs[runCount++] = local.run;
    local.run = Run();
}
//---------------------------------------------------------------------------
void SortRunCollector::resizeMerged(uint64_t count)
// A fresh array of exactly count pointers
{
    releasePointers(*pool, merged.entries, merged.capacity);
    merged = Run();
    if (!count) return;
    merged.entries = allocatePointers(*pool, count);
    merged.count = count;
    merged.capacity = count;
}
//---------------------------------------------------------------------------
void SortRunCollector::setSplitters(uint8_t* const* entries, uint64_t count)
// Frees the previous splitters first
{
    releasePointers(*pool, splitters.entries, splitters.capacity);
    splitters = Run();
    if (!count) return;
    splitters.entries = allocatePointers(*pool, count);
    std::memcpy(splitters.entries, entries, count * sizeof(uint8_t*));
    splitters.count = count;
    splitters.capacity = count;
}
//---------------------------------------------------------------------------
void SortRunCollector::releaseRuns()
// Each run's array, the run list and the splitters
{
    for (uint64_t i = 0; i < runCount; ++i) releasePointers(*pool, runs[i].entries, runs[i].capacity);
    if (runs) pool->deallocate(runs, runCapacity * sizeof(Run));
    runs = nullptr;
    runCount = runCapacity = 0;
    setSplitters(nullptr, 0);
}
//---------------------------------------------------------------------------
void SortRunCollector::destroy()
// Runs, own run, merged array and the entry chunks
{
    releaseRuns();
    releasePointers(*pool, run.entries, run.capacity);
    run = Run();
    resizeMerged(0);
    MemoryChunk::releaseList(*pool, chunks);
    chunks = nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
