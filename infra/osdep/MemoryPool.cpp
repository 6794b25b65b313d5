#include "infra/osdep/MemoryPool.hpp"
#include "infra/osdep/MemoryBudget.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/RuntimeException.hpp"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <malloc.h>
#include <sys/mman.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static constexpr const char memoryPoolSource[] = "infra/osdep/MemoryPool";
//---------------------------------------------------------------------------
/// The header of a large block, directly in front of its memory
struct MemoryPool::LargeBlock {
    /// The previous block of the list
    LargeBlock* previous;
    /// The next block of the list
    LargeBlock* next;
    /// Usable size of the malloc'ed block, or the mapped length with mappedBit
    uint64_t size;
};
//---------------------------------------------------------------------------
/// One thread's state of one pool. Private to its thread.
struct MemoryPool::PoolThreadCache {
    /// The pool epoch the entry belongs to
    uint64_t epoch;
    /// Next free byte of the thread's bump region inside the pool's memory
    uintptr_t bumpCurrent;
    /// End of the bump region
    uintptr_t bumpEnd;
    /// The pool serial the entry belongs to
    int32_t serial;
};
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Free-list head value of a locked list
constexpr uintptr_t listLocked = 1;
/// Pool memory handed to a thread's bump region at once
constexpr uint64_t threadRegionSize = 32768;
/// Number of segments of a thread table; covers every 32-bit pool id
constexpr unsigned segmentCount = 29;
//---------------------------------------------------------------------------
/// The table of one thread's pool entries, indexed by pool id. Segment k holds
/// the ids 8 * 2^k (0 for k = 0) to 16 * 2^k - 1 and has room for 16 * 2^k
/// entries, so that an entry is found as segments[k][id]. Thread-local.
struct PoolThreadTable {
    /// The number of ids covered by the allocated segments
    uint64_t coveredIds;
    /// The segments, allocated on demand
    void* segments[segmentCount];
};
//---------------------------------------------------------------------------
constinit thread_local PoolThreadTable threadTable = {};
//---------------------------------------------------------------------------
/// Frees the calling thread's table segments when the thread exits
struct PoolThreadTableRelease {
    /// Destructor
    ~PoolThreadTableRelease() {
        for (auto*& segment : threadTable.segments) {
            free(segment);
            segment = nullptr;
        }
        threadTable.coveredIds = 0;
    }
};
//---------------------------------------------------------------------------
/// The segment of a pool id
unsigned segmentOf(uint32_t id)
// floor(log2(max(id / 8, 1)))
{
    uint32_t eighth = std::max<uint32_t>(id / 8, 1);
    return 31 - static_cast<unsigned>(__builtin_clz(eighth));
}
//---------------------------------------------------------------------------
/// The process-wide registry of pool ids and serials
struct PoolRegistry {
    /// Guards all fields
    std::mutex mutex;
    /// The next id never handed out (or handed back at the top)
    uint32_t nextFreshId = 0;
    /// Released ids below nextFreshId, the most recent last
    std::vector<uint32_t> releasedIds;
    /// The last serial handed out; unsigned, so that it wraps without overflow
    uint32_t lastSerial = 0;
};
//---------------------------------------------------------------------------
PoolRegistry& poolRegistry()
// The registry; never destroyed, so that pools of static objects can still release their ids
{
    static PoolRegistry* registry = new PoolRegistry();
    return *registry;
}
//---------------------------------------------------------------------------
[[noreturn]] void throwOutOfMemory()
// Raise the error of memory the system does not provide
{
    throw RuntimeException(sqlstate::OutOfMemory, sourceMessage(memoryPoolSource, "out of memory"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
MemoryPool::MemoryPool(void* regionBegin, void* regionEnd, MemoryBudget* budget)
    : epoch(0), chunks(nullptr), firstLarge(nullptr), lastLarge(nullptr), budget(budget)
// Constructor
{
    static_assert(sizeof(LargeBlock) == largeHeaderSize);
    static_assert(sizeof(PoolThreadCache) == 32);
    auto& registry = poolRegistry();
    {
        std::lock_guard lock(registry.mutex);
        if (!registry.releasedIds.empty()) {
            poolId = registry.releasedIds.back();
            registry.releasedIds.pop_back();
        } else {
            poolId = registry.nextFreshId++;
        }
        serial = static_cast<int32_t>(++registry.lastSerial);
    }
    startRegion(regionBegin, regionEnd);
}
//---------------------------------------------------------------------------
MemoryPool::~MemoryPool()
// Destructor
{
    releaseMemory();
    auto& registry = poolRegistry();
    std::lock_guard lock(registry.mutex);
    if (poolId + 1 == registry.nextFreshId)
        registry.nextFreshId = poolId;
    else
        registry.releasedIds.push_back(poolId);
}
//---------------------------------------------------------------------------
void MemoryPool::startRegion(void* begin, void* end)
// Start over on a region with empty free lists. No other thread uses the
// pool meanwhile, and whatever hands it to one orders these stores: relaxed
// stores suffice, where sequentially consistent ones would cost a locked
// instruction per free list (a pool is made for every replayed log record)
{
    regionBegin.store(reinterpret_cast<uintptr_t>(begin), std::memory_order_relaxed);
    regionEnd.store(reinterpret_cast<uintptr_t>(end), std::memory_order_relaxed);
    total.store(static_cast<uint64_t>(static_cast<char*>(end) - static_cast<char*>(begin)), std::memory_order_relaxed);
    for (auto& head : freeLists) head.store(0, std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
void MemoryPool::charge(uint64_t bytes)
// Nothing to do without a budget
{
    if (budget) budget->charge(bytes);
}
//---------------------------------------------------------------------------
void MemoryPool::settleCharge(uint64_t charged, uint64_t usable)
// The usable size is never below the request
{
    if (budget) budget->add(usable - charged);
    held.store(held.load(std::memory_order_relaxed) + usable, std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
void MemoryPool::refuse(uint64_t charged)
// The budget learns that the system ran short
{
    if (budget) {
        budget->release(charged);
        budget->noteExhausted();
    }
    throwOutOfMemory();
}
//---------------------------------------------------------------------------
void MemoryPool::releaseMemory()
// Free every chunk and large block; their charges go back at once
{
    if (uint64_t bytes = held.exchange(0, std::memory_order_relaxed); bytes && budget) budget->release(bytes);
    for (void* chunk = chunks; chunk;) {
        void* next;
        memcpy(&next, chunk, sizeof(next));
        free(chunk);
        chunk = next;
    }
    chunks = nullptr;
    for (LargeBlock* block = firstLarge; block;) {
        LargeBlock* next = block->next;
        if (block->size & mappedBit)
            munmap(block, block->size & ~mappedBit);
        else
            free(block);
        block = next;
    }
    firstLarge = lastLarge = nullptr;
}
//---------------------------------------------------------------------------
void MemoryPool::reset(void* regionBegin, void* regionEnd)
// Free everything and start over
{
    releaseMemory();
    startRegion(regionBegin, regionEnd);
    ++epoch;
}
//---------------------------------------------------------------------------
void MemoryPool::swap(MemoryPool& other)
// Exchange the complete state
{
    std::swap(epoch, other.epoch);
    std::swap(poolId, other.poolId);
    std::swap(serial, other.serial);
    for (unsigned index = 0; index < classCount; ++index) freeLists[index].store(other.freeLists[index].exchange(freeLists[index].load()));
    regionBegin.store(other.regionBegin.exchange(regionBegin.load()));
    regionEnd.store(other.regionEnd.exchange(regionEnd.load()));
    std::swap(chunks, other.chunks);
    std::swap(firstLarge, other.firstLarge);
    std::swap(lastLarge, other.lastLarge);
    total.store(other.total.exchange(total.load()));
    std::swap(budget, other.budget);
    held.store(other.held.exchange(held.load()));
}
//---------------------------------------------------------------------------
MemoryPool::PoolThreadCache& MemoryPool::threadEntry()
// This thread's entry for the pool, reset when it belonged to a dead pool with the same id
{
    auto& table = threadTable;
    if (poolId >= table.coveredIds) {
        thread_local PoolThreadTableRelease release;
        (void)release;
        unsigned last = segmentOf(poolId);
        for (unsigned k = 0; k <= last; ++k)
            if (!table.segments[k]) {
                table.segments[k] = calloc(uint64_t(16) << k, sizeof(PoolThreadCache));
                if (!table.segments[k]) throwOutOfMemory();
            }
        table.coveredIds = uint64_t(16) << last;
    }
    auto& entry = static_cast<PoolThreadCache*>(table.segments[segmentOf(poolId)])[poolId];
    if (entry.serial != serial) entry = {0, 0, 0, serial};
    return entry;
}
//---------------------------------------------------------------------------
void MemoryPool::pushFree(unsigned sizeClass, void* block)
// Push a block; the head is locked by the value 1 while its link is written
{
    auto& head = freeLists[sizeClass];
    uintptr_t first = head.load(std::memory_order_relaxed);
    while (true) {
        if (first == listLocked) {
            __builtin_ia32_pause();
            first = head.load(std::memory_order_relaxed);
            continue;
        }
        if (head.compare_exchange_weak(first, listLocked, std::memory_order_acquire, std::memory_order_relaxed)) break;
    }
    memcpy(block, &first, sizeof(first));
    head.store(reinterpret_cast<uintptr_t>(block), std::memory_order_release);
}
//---------------------------------------------------------------------------
void* MemoryPool::popFree(unsigned sizeClass)
// Pop a block; locking the head first makes reading the block's link safe
{
    auto& head = freeLists[sizeClass];
    uintptr_t first = head.load(std::memory_order_acquire);
    while (true) {
        if (!first) return nullptr;
        if (first == listLocked) {
            __builtin_ia32_pause();
            first = head.load(std::memory_order_acquire);
            continue;
        }
        if (head.compare_exchange_weak(first, listLocked, std::memory_order_acquire, std::memory_order_acquire)) break;
    }
    uintptr_t next;
    memcpy(&next, reinterpret_cast<void*>(first), sizeof(next));
    head.store(next, std::memory_order_release);
    return reinterpret_cast<void*>(first);
}
//---------------------------------------------------------------------------
void MemoryPool::pushRemainder(uintptr_t begin, uintptr_t end)
// Keep a leftover range as a block of the largest class that fits; smaller or larger ranges are dropped
{
    if (end <= begin) return;
    uint64_t bytes = end - begin;
    uint64_t sizeClass = bytes < 128 ? bytes / 8 : bytes / 128 + 15;
    if (sizeClass == 0 || sizeClass >= classCount) return;
    pushFree(static_cast<unsigned>(sizeClass), reinterpret_cast<void*>(begin));
}
//---------------------------------------------------------------------------
void* MemoryPool::bumpShared(PoolThreadCache& entry, uint64_t size)
// Bump a block from the shared region. Once the pool holds more than one thread
// region, the thread takes up to 32 KiB at once and keeps the rest as its bump region.
{
    bool threadRegions = total.load(std::memory_order_relaxed) >= threadRegionSize;
    uint64_t take;
    // begin is read before end: a refill stores end = 0 before it stores the new begin
    uintptr_t begin = regionBegin.load(std::memory_order_acquire);
    while (true) {
        uintptr_t end = regionEnd.load(std::memory_order_acquire);
        if (end < begin || end - begin < size) return nullptr;
        take = threadRegions ? std::max<uint64_t>(std::min<uint64_t>(end - begin, threadRegionSize), size) : size;
        if (regionBegin.compare_exchange_weak(begin, begin + take, std::memory_order_acq_rel, std::memory_order_acquire)) break;
    }
    if (take > size) {
        pushRemainder(entry.bumpCurrent, entry.bumpEnd);
        entry.bumpCurrent = begin + size;
        entry.bumpEnd = begin + take;
    }
    return reinterpret_cast<void*>(begin);
}
//---------------------------------------------------------------------------
void* MemoryPool::refill(PoolThreadCache& entry, uint64_t length, uint64_t size)
// Replace the shared region by a new chunk and take the block from its start
{
    std::lock_guard lock(mutex);
    // Another thread may have refilled meanwhile
    if (void* block = bumpShared(entry, size)) return block;

    // Charged before anything changes, so that a refused charge leaves the pool as it was
    uint64_t payload = 2 * length + total.load(std::memory_order_relaxed) / 16;
    payload = payload < 128 ? (payload + 7) & ~uint64_t(7) : (payload + 127) & ~uint64_t(127);
    uint64_t request = payload + sizeof(void*);
    charge(request);
    auto* chunk = static_cast<char*>(malloc(request));
    if (!chunk) refuse(request);
    settleCharge(request, malloc_usable_size(chunk));

    // Close the old region; concurrent bumps fail from now on
    uintptr_t end = regionEnd.load(std::memory_order_relaxed);
    pushRemainder(regionBegin.exchange(end, std::memory_order_acq_rel), end);

    memcpy(chunk, &chunks, sizeof(void*));
    chunks = chunk;
    uint64_t usable = malloc_usable_size(chunk) - sizeof(void*);
    auto start = reinterpret_cast<uintptr_t>(chunk + sizeof(void*));

    // Concurrent bumps fail until the new region is complete
    regionEnd.store(0, std::memory_order_release);
    regionBegin.store(start + size, std::memory_order_release);
    regionEnd.store(start + usable, std::memory_order_release);
    total.store(total.load(std::memory_order_relaxed) + usable, std::memory_order_relaxed);
    return reinterpret_cast<void*>(start);
}
//---------------------------------------------------------------------------
void* MemoryPool::allocateLarge(uint64_t length, unsigned flags, uint64_t* usableLength)
// Allocate a block with a list header, mapped with huge pages when very large and asked for
{
    uint64_t bytes;
    if (__builtin_add_overflow(length, largeHeaderSize, &bytes)) throwOutOfMemory();
    charge(bytes);
    LargeBlock* block;
    uint64_t usable;
    if (length >= hugeLength && (flags & (ZeroFill | Huge))) {
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) refuse(bytes);
        // Only advice: without transparent huge pages the mapping still works
        madvise(memory, bytes, MADV_HUGEPAGE);
        block = static_cast<LargeBlock*>(memory);
        block->size = bytes | mappedBit;
        usable = length;
    } else {
        block = static_cast<LargeBlock*>(malloc(bytes));
        if (!block) refuse(bytes);
        block->size = malloc_usable_size(block);
        usable = block->size - largeHeaderSize;
        if (flags & ZeroFill) memset(block + 1, 0, usable);
    }
    {
        std::lock_guard lock(mutex);
        settleCharge(bytes, block->size & ~mappedBit);
        block->previous = lastLarge;
        block->next = nullptr;
        (lastLarge ? lastLarge->next : firstLarge) = block;
        lastLarge = block;
    }
    if (usableLength) *usableLength = usable;
    return block + 1;
}
//---------------------------------------------------------------------------
void* MemoryPool::allocate(uint64_t length, unsigned flags, uint64_t* usableLength)
// Allocate from the thread's bump region, a free list, the shared region or a new chunk
{
    if (!length) {
        if (usableLength) *usableLength = 0;
        return nullptr;
    }
    if (length >= largeLength) return allocateLarge(length, flags, usableLength);

    unsigned sizeClass = MemoryPool::sizeClass(length);
    uint64_t size = classSize(sizeClass);
    auto& entry = threadEntry();
    void* block;
    if (entry.epoch == epoch && entry.bumpEnd - entry.bumpCurrent >= size) {
        block = reinterpret_cast<void*>(entry.bumpCurrent);
        entry.bumpCurrent += size;
    } else {
        if (entry.epoch != epoch) entry = {epoch, 0, 0, serial};
        block = popFree(sizeClass);
        if (!block) block = bumpShared(entry, size);
        if (!block) block = refill(entry, length, size);
    }
    if (flags & ZeroFill) memset(block, 0, length);
    if (usableLength) *usableLength = length;
    return block;
}
//---------------------------------------------------------------------------
void MemoryPool::deallocate(void* pointer, uint64_t length)
// Give a block back: large blocks to the system, the thread's latest bump block
// to its bump region, all others to their class's free list
{
    if (!length) return;
    if (length >= largeLength) {
        auto* block = static_cast<LargeBlock*>(pointer) - 1;
        uint64_t blockBytes = block->size & ~mappedBit;
        {
            std::lock_guard lock(mutex);
            (block->previous ? block->previous->next : firstLarge) = block->next;
            (block->next ? block->next->previous : lastLarge) = block->previous;
            held.store(held.load(std::memory_order_relaxed) - blockBytes, std::memory_order_relaxed);
        }
        if (budget) budget->release(blockBytes);
        if (block->size & mappedBit)
            munmap(block, block->size & ~mappedBit);
        else
            free(block);
        return;
    }

    unsigned sizeClass = MemoryPool::sizeClass(length);
    uint64_t size = classSize(sizeClass);
    auto& entry = threadEntry();
    auto address = reinterpret_cast<uintptr_t>(pointer);
    if (entry.epoch == epoch && address + size == entry.bumpCurrent)
        entry.bumpCurrent = address;
    else
        pushFree(sizeClass, pointer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
