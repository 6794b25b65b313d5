#include "rts/operator/SortRunCollector.hpp"
#include "cts/backend/Backend.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/operator/MemoryChunk.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <cstring>
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char sortRunCollectorSource[] = "rts/operator/SortRunCollector";
/// The data bytes of an entry chunk unless an entry needs more
constexpr uint64_t sortRunChunkSize = 65536;
/// The initial number of pointers of a run
constexpr uint64_t sortRunInitialCapacity = 64;
//---------------------------------------------------------------------------
/// A merge input: the rest of one run's slice
struct SortRunMergePart {
    /// The current first entry
    uint8_t** current;
    /// Behind the last entry
    uint8_t** end;
};
//---------------------------------------------------------------------------
/// Pool memory for count elements of T, back to the pool also on exceptions
template <typename T>
struct SortRunScratch {
    /// The pool
    MemoryPool& pool;
    /// The allocated number of elements
    uint64_t count;
    /// The elements
    T* elements;

    /// Constructor
    SortRunScratch(MemoryPool& pool, uint64_t count) : pool(pool), count(count), elements(static_cast<T*>(pool.allocate(count * sizeof(T)))) {}
    /// Destructor
    ~SortRunScratch() {
        if (elements) pool.deallocate(elements, count * sizeof(T));
    }
    SortRunScratch(const SortRunScratch&) = delete;
    SortRunScratch& operator=(const SortRunScratch&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint8_t** SortRunCollector::allocatePointers(MemoryPool& pool, uint64_t count)
// Pool memory; null for none; a count whose bytes overflow is memory the system does not have
{
    if (count > std::numeric_limits<uint64_t>::max() / (2 * sizeof(uint8_t*))) throw RuntimeException(sqlstate::OutOfMemory, sourceMessage(sortRunCollectorSource, "out of memory"));
    return static_cast<uint8_t**>(pool.allocate(count * sizeof(uint8_t*)));
}
//---------------------------------------------------------------------------
void SortRunCollector::releasePointers(MemoryPool& pool, uint8_t** pointers, uint64_t count)
// Back with the allocated length
{
    if (pointers) pool.deallocate(pointers, count * sizeof(uint8_t*));
}
//---------------------------------------------------------------------------
void SortRunCollector::Run::grow(uint64_t n)
// At least doubles; the old array goes back after the copy
{
    if (n <= capacity) return;
    uint64_t grown = std::max({sortRunInitialCapacity, capacity * 2, n});
    uint8_t** copy = allocatePointers(*pool, grown);
    if (count) std::memcpy(copy, entries, count * sizeof(uint8_t*));
    releasePointers(*pool, entries, capacity);
    entries = copy;
    capacity = grown;
}
//---------------------------------------------------------------------------
void SortRunCollector::Run::resize(uint64_t n)
// A fresh array of exactly n pointers, or none
{
    release();
    if (!n) return;
    entries = allocatePointers(*pool, n);
    count = capacity = n;
}
//---------------------------------------------------------------------------
void SortRunCollector::Run::release()
// Keeps the pool
{
    if (entries) releasePointers(*pool, entries, capacity);
    entries = nullptr;
    count = capacity = 0;
}
//---------------------------------------------------------------------------
uint64_t SortRunCollector::RunList::totalCount() const
// Sums the counts
{
    uint64_t total = 0;
    for (const Run& run : *this) total += run.count;
    return total;
}
//---------------------------------------------------------------------------
void SortRunCollector::RunList::append(MemoryPool& pool, const Run& run)
// Doubles the list when full
{
    if (count == capacity) {
        uint64_t grown = std::max<uint64_t>(8, capacity * 2);
        auto* copy = static_cast<Run*>(pool.allocate(grown * sizeof(Run)));
        if (count) std::memcpy(static_cast<void*>(copy), runs, count * sizeof(Run));
        if (runs) pool.deallocate(runs, capacity * sizeof(Run));
        runs = copy;
        capacity = grown;
    }
    runs[count++] = run;
}
//---------------------------------------------------------------------------
void SortRunCollector::RunList::release(MemoryPool& pool)
// Each run through its own pool, the list through the given one
{
    for (Run& run : *this) run.release();
    if (runs) pool.deallocate(runs, capacity * sizeof(Run));
    runs = nullptr;
    count = capacity = 0;
}
//---------------------------------------------------------------------------
SortRunCollector::SortRunCollector(MemoryPool& pool)
    : pool(&pool)
// All arrays from the pool
{
    run.pool = merged.pool = splitters.pool = &pool;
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
    run.append(entry);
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
    runs.append(*pool, local.run);
    local.run = Run{nullptr, 0, 0, local.pool};
}
//---------------------------------------------------------------------------
void SortRunCollector::prepareMerge(FunctionHandle& comparator)
// The merged array holds every donated entry
{
    resizeMerged(runs.totalCount());
    chooseSplitters(runs, comparator, splitters);
}
//---------------------------------------------------------------------------
void SortRunCollector::mergeSlice(FunctionHandle& comparator, uint64_t step)
// Steps past the splitters merge nothing
{
    if (step < splitters.count) mergePartition(runs, splitters, step, comparator, merged.entries);
}
//---------------------------------------------------------------------------
void SortRunCollector::resizeMerged(uint64_t count)
// A fresh array of exactly count pointers
{
    merged.resize(count);
}
//---------------------------------------------------------------------------
void SortRunCollector::setSplitters(uint8_t* const* entries, uint64_t count)
// Frees the previous splitters first
{
    splitters.resize(count);
    if (count) std::memcpy(splitters.entries, entries, count * sizeof(uint8_t*));
}
//---------------------------------------------------------------------------
void SortRunCollector::releaseRuns()
// Each run's array, the run list and the splitters
{
    runs.release(*pool);
    splitters.release();
}
//---------------------------------------------------------------------------
void SortRunCollector::destroy()
// Runs, own run, merged array and the entry chunks
{
    releaseRuns();
    run.release();
    merged.release();
    MemoryChunk::releaseList(*pool, chunks);
    chunks = nullptr;
}
//---------------------------------------------------------------------------
int32_t SortRunCollector::compare(FunctionHandle& comparator, const uint8_t* a, const uint8_t* b)
// The entry reads the handle it is called with
{
    using Comparator = CallSignatureType<CallSignature::Comparator>::type;
    return reinterpret_cast<Comparator>(comparator.entry)(&comparator, reinterpret_cast<uint64_t>(a), reinterpret_cast<uint64_t>(b));
}
//---------------------------------------------------------------------------
void SortRunCollector::chooseSplitters(const RunList& runs, FunctionHandle& comparator, Run& splitters)
// Samples in pool memory, sorted by an introsort; every S/R-th becomes a splitter
{
    uint64_t runCount = runs.count;
    if (!runCount) {
        splitters.release();
        return;
    }
    uint64_t sampleCount = 0;
    for (const Run& run : runs) sampleCount += std::min(run.count, runCount);
    SortRunScratch<uint8_t*> samples(*splitters.pool, sampleCount);
    uint8_t** out = samples.elements;
    for (const Run& run : runs) {
        if (run.count > runCount) {
            for (uint64_t i = 1; i <= runCount; ++i) *out++ = run.entries[run.count * i / runCount - 1];
        } else {
            out = std::copy(run.begin(), run.end(), out);
        }
    }
    std::sort(samples.elements, samples.elements + sampleCount, [&comparator](const uint8_t* a, const uint8_t* b) { return compare(comparator, a, b) < 0; });

    if (sampleCount > runCount) {
        splitters.resize(runCount);
        for (uint64_t i = 0; i < runCount; ++i) splitters.entries[i] = samples.elements[(i + 1) * sampleCount / runCount - 1];
    } else {
        splitters.resize(sampleCount);
        std::copy(samples.elements, samples.elements + sampleCount, splitters.entries);
    }
}
//---------------------------------------------------------------------------
void SortRunCollector::mergePartition(const RunList& runs, const Run& splitters, uint64_t step, FunctionHandle& comparator, uint8_t** output)
// Binary searches cut each run's slice; a min-heap of slices merges them
{
    auto after = [&comparator](const uint8_t* splitter, const uint8_t* entry) { return compare(comparator, splitter, entry) < 0; };
    SortRunScratch<SortRunMergePart> heap(*splitters.pool, runs.count);
    SortRunMergePart* parts = heap.elements;
    uint64_t partCount = 0, destination = 0;
    for (const Run& run : runs) {
        uint8_t** begin = step ? std::upper_bound(run.begin(), run.end(), splitters.entries[step - 1], after) : run.begin();
        uint8_t** end = std::upper_bound(begin, run.end(), splitters.entries[step], after);
        destination += static_cast<uint64_t>(begin - run.begin());
        if (begin != end) parts[partCount++] = {begin, end};
    }

    // The heap's top holds the slice with the smallest current entry
    auto greater = [&comparator](const SortRunMergePart& a, const SortRunMergePart& b) { return compare(comparator, *a.current, *b.current) > 0; };
    std::make_heap(parts, parts + partCount, greater);
    uint8_t** out = output + destination;
    while (partCount > 1) {
        std::pop_heap(parts, parts + partCount, greater);
        SortRunMergePart& smallest = parts[partCount - 1];
        *out++ = *smallest.current++;
        if (smallest.current == smallest.end) {
            --partCount;
        } else {
            std::push_heap(parts, parts + partCount, greater);
        }
    }
    if (partCount) std::copy(parts[0].current, parts[0].end, out);
}
//---------------------------------------------------------------------------
bool SortRunCollector::MergeJob::isSingleMorsel()
// Reads the counter
{
    return next.load(std::memory_order_relaxed) + 1 >= count;
}
//---------------------------------------------------------------------------
PickResult SortRunCollector::MergeJob::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Fetch-and-add; numbers past the count are not handed out
{
    uint64_t step = next.fetch_add(1);
    if (step >= count) return PickResult::NothingLeft;
    if (morselBytes == sizeof(uint32_t)) {
        auto narrow = static_cast<uint32_t>(step);
        std::memcpy(destination, &narrow, sizeof(narrow));
    } else {
        std::memcpy(destination, &step, sizeof(step));
    }
    return PickResult::Picked;
}
//---------------------------------------------------------------------------
JobProgress SortRunCollector::MergeJob::progress()
// Splitters taken of all
{
    if (!count) return {0, 0.0};
    return {count, static_cast<double>(std::min(next.load(std::memory_order_relaxed), count)) / static_cast<double>(count)};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
