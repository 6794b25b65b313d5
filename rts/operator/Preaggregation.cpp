#include "rts/operator/Preaggregation.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char preaggregationSource[] = "rts/operator/Preaggregation";
//---------------------------------------------------------------------------
/// The dummy of cache position 0, whose hash 1 never has the low bits 0
const Preaggregation::EntryHeader preaggregationDummyOne{1, nullptr};
/// The dummy of every other position, whose hash 0 has the low bits 0
const Preaggregation::EntryHeader preaggregationDummyZero{0, nullptr};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
Preaggregation::EntryHeader* Preaggregation::dummyFor(unsigned position)
// Constant headers; generated code only compares their hashes
{
    return const_cast<EntryHeader*>(position ? &preaggregationDummyZero : &preaggregationDummyOne);
}
//---------------------------------------------------------------------------
void Preaggregation::clearCache()
// Position 0 gets hash 1, the others hash 0
{
    cacheSlots[0] = dummyFor(0);
    std::fill(cacheSlots + 1, cacheSlots + cacheMask + 1, dummyFor(1));
}
//---------------------------------------------------------------------------
void Preaggregation::init(Preaggregation* preaggregation, uint64_t entrySize)
// With the inline cache
{
    initForGroups(preaggregation, entrySize, maxCacheSize + 1);
}
//---------------------------------------------------------------------------
uint64_t Preaggregation::cacheSizeFor(uint64_t expectedGroups)
// Twice the groups, as a power of two, keeps most of them resident
{
    if (expectedGroups > maxCacheSize) return cacheSize;
    return std::clamp<uint64_t>(std::bit_ceil(2 * expectedGroups), cacheSize, maxCacheSize);
}
//---------------------------------------------------------------------------
void Preaggregation::initForGroups(Preaggregation* preaggregation, uint64_t entrySize, uint64_t expectedGroups)
// Empty cache and partitions, no blocks
{
    // Entries follow each other in chunks; their headers must stay aligned
    if (entrySize % 8) throw RuntimeException(sqlstate::InternalError, sourceMessage(preaggregationSource, "entry size not a multiple of 8"));
    uint64_t positions = cacheSizeFor(expectedGroups);
    preaggregation->cacheSlots = positions == cacheSize ? preaggregation->cache : static_cast<EntryHeader**>(currentTransaction()->memoryPool.allocate(positions * sizeof(EntryHeader*)));
    preaggregation->cacheMask = positions - 1;
    preaggregation->clearCache();
    std::memset(preaggregation->partitions, 0, sizeof(preaggregation->partitions));
    preaggregation->misses = 0;
    std::memset(preaggregation->missSketch, 0, sizeof(preaggregation->missSketch));
    preaggregation->entrySize = entrySize;
    preaggregation->blockList = nullptr;
    preaggregation->lastBlock = nullptr;
    preaggregation->blockFill = nullptr;
}
//---------------------------------------------------------------------------
void Preaggregation::openChunk(Partition& partition)
// An eighth of the partition's entries (16 to 4096) from the newest block, or
// a new block of at least 1600 entries that grows with the blocks before it
{
    uint64_t entryBytes = entrySize + sizeof(EntryHeader);
    uint64_t entries = std::min(partition.count / 8 + 16, maxChunkEntries);
    uint64_t chunkBytes = sizeof(EntryChunk) + entries * entryBytes;
    uint8_t* start;
    if (!lastBlock || static_cast<uint64_t>(blockEnd() - blockFill) < entrySize + 32) {
        uint64_t blockTotal = 0;
        for (Block* block = blockList; block; block = block->next) blockTotal += block->size;
        uint64_t blockBytes = std::max({minBlockEntries * entryBytes, chunkBytes, std::min(blockTotal, maxGrownBlock)}) + sizeof(Block);
        // Large preaggregations fault their blocks in by huge pages
        unsigned flags = 0;
        if (blockBytes >= MemoryPool::hugeLength / 2) {
            blockBytes = std::max(blockBytes, MemoryPool::hugeLength);
            flags = MemoryPool::Huge;
        }
        auto* block = static_cast<Block*>(currentTransaction()->memoryPool.allocate(blockBytes, flags));
        block->next = nullptr;
        block->size = blockBytes;
        (lastBlock ? lastBlock->next : blockList) = block;
        lastBlock = block;
        start = reinterpret_cast<uint8_t*>(block + 1);
    } else {
        start = blockFill;
        uint64_t rest = static_cast<uint64_t>(blockEnd() - blockFill);
        if (rest < chunkBytes) chunkBytes = sizeof(EntryChunk) + (rest - sizeof(EntryChunk)) / entryBytes * entryBytes;
    }
    auto* chunk = reinterpret_cast<EntryChunk*>(start);
    chunk->next = nullptr;
    chunk->end = start + chunkBytes;
    blockFill = chunk->end;
    (partition.lastChunk ? partition.lastChunk->next : partition.firstChunk) = chunk;
    partition.lastChunk = chunk;
    partition.fill = chunk->begin();
    partition.limit = chunk->end;
}
//---------------------------------------------------------------------------
uint64_t Preaggregation::missedGroups() const
// Linear counting over the sketch; saturated, it counts more than any cache holds
{
    unsigned zeros = static_cast<unsigned>(std::count(missSketch, missSketch + sketchSize, 0));
    if (!zeros) return ~uint64_t(0);
    return static_cast<uint64_t>(std::ceil(sketchSize * std::log(double(sketchSize) / zeros)));
}
//---------------------------------------------------------------------------
void Preaggregation::adaptCache()
// Groups missed again and again thrash a cache too small for them: entries
// then grow with the input instead of the groups. Sixteen positions per
// missed group, and at least four times the positions, since the misses of a
// larger cache count only the groups that still collide
{
    uint64_t groups = missedGroups();
    misses = 0;
    std::memset(missSketch, 0, sizeof(missSketch));
    // Most of the misses new groups: a larger cache would miss as well
    if (groups > missWindow / 4) return;
    uint64_t positions = std::min(std::max(std::bit_ceil(16 * groups), 4 * (cacheMask + 1)), maxAdaptedCacheSize);
    if (positions <= cacheMask + 1) return;
    auto& pool = currentTransaction()->memoryPool;
    auto** slots = static_cast<EntryHeader**>(pool.allocate(positions * sizeof(EntryHeader*)));
    if (cacheSlots != cache) pool.deallocate(cacheSlots, (cacheMask + 1) * sizeof(EntryHeader*));
    cacheSlots = slots;
    cacheMask = positions - 1;
    clearCache();
}
//---------------------------------------------------------------------------
uint8_t* Preaggregation::addEntry(Preaggregation* preaggregation, uint64_t hash)
// Bumps the partition's fill, opening a chunk when the current one is full
{
    Partition& partition = preaggregation->partitions[hash & (partitionCount - 1)];
    if (partition.fill == partition.limit) preaggregation->openChunk(partition);
    auto* entry = reinterpret_cast<EntryHeader*>(partition.fill);
    partition.fill += preaggregation->entrySize + sizeof(EntryHeader);
    ++partition.count;
    entry->hash = hash;
    entry->next = nullptr;
    preaggregation->missSketch[hash >> 52] = 1;
    if (++preaggregation->misses == missWindow) preaggregation->adaptCache();
    preaggregation->cacheSlots[hash & preaggregation->cacheMask] = entry;
    return entry->payload();
}
//---------------------------------------------------------------------------
void Preaggregation::reset(Preaggregation* preaggregation)
// The blocks stay
{
    preaggregation->clearCache();
    std::memset(preaggregation->partitions, 0, sizeof(preaggregation->partitions));
    preaggregation->misses = 0;
    std::memset(preaggregation->missSketch, 0, sizeof(preaggregation->missSketch));
}
//---------------------------------------------------------------------------
void Preaggregation::destroy(Preaggregation* preaggregation)
// Every block with its recorded size; the inline cache serves afterwards
{
    auto& pool = currentTransaction()->memoryPool;
    if (preaggregation->cacheSlots != preaggregation->cache) {
        pool.deallocate(preaggregation->cacheSlots, (preaggregation->cacheMask + 1) * sizeof(EntryHeader*));
        preaggregation->cacheSlots = preaggregation->cache;
        preaggregation->cacheMask = cacheSize - 1;
    }
    for (Block* block = preaggregation->blockList; block;) {
        Block* next = block->next;
        pool.deallocate(block, block->size);
        block = next;
    }
    preaggregation->blockList = nullptr;
    preaggregation->lastBlock = nullptr;
    preaggregation->blockFill = nullptr;
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor Preaggregation::Descriptors::reset = RuntimeFunctionDescriptor::describe("reset", &Preaggregation::reset, 0);
const RuntimeFunctionDescriptor Preaggregation::Descriptors::addEntry = RuntimeFunctionDescriptor::describe("addEntry", &Preaggregation::addEntry, 0);
const RuntimeFunctionDescriptor Preaggregation::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &Preaggregation::init, 0);
const RuntimeFunctionDescriptor Preaggregation::Descriptors::initForGroups = RuntimeFunctionDescriptor::describe("initForGroups", &Preaggregation::initForGroups, 0);
const RuntimeFunctionDescriptor Preaggregation::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &Preaggregation::destroy, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
