#include "rts/operator/SortOperator.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include "rts/operator/MemoryChunk.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Resolves a function of the run's plan into a handle; without a header
/// or plan the handle stays as it is
void sortResolve(uint8_t* header, CallSignature signature, uint32_t functionId, FunctionHandle& handle)
// Through the plan's backend
{
    auto* state = reinterpret_cast<GlobalStateHeader*>(header);
    if (!state || !state->plan || !state->plan->backend) return;
    state->plan->backend->lookup(signature, functionId, handle);
}
//---------------------------------------------------------------------------
/// Calls a (handle, a, b) -> i32 function of the plan: comparator, equality or peer
int32_t sortCall(FunctionHandle& handle, const uint8_t* a, const uint8_t* b)
// The handle's address goes first
{
    return SortRunCollector::compare(handle, a, b);
}
//---------------------------------------------------------------------------
/// The elements of the partitioner's quicksort: fixed-size records at base
struct SortRecords {
    /// The first record
    uint8_t* base;
    /// Bytes per record
    uint64_t size;
    /// The comparator
    FunctionHandle& comparator;

    /// The start of the array as the partitioner takes it
    uint8_t* array() const { return base; }
    /// Does element i sort before element j?
    bool less(uint64_t i, uint64_t j) const { return sortCall(comparator, base + i * size, base + j * size) < 0; }
    /// Exchanges two records
    void swap(uint64_t i, uint64_t j) const {
        if (i == j) return;
        uint8_t* a = base + i * size;
        uint8_t* b = base + j * size;
        uint8_t buffer[256];
        for (uint64_t done = 0; done < size;) {
            uint64_t n = std::min<uint64_t>(sizeof(buffer), size - done);
            std::memcpy(buffer, a + done, n);
            std::memcpy(a + done, b + done, n);
            std::memcpy(b + done, buffer, n);
            done += n;
        }
    }
};
//---------------------------------------------------------------------------
/// The elements of the partitioner's quicksort: tuple addresses
struct SortAddresses {
    /// The addresses
    uint8_t** base;
    /// The comparator
    FunctionHandle& comparator;

    /// The start of the array as the partitioner takes it
    uint8_t* array() const { return reinterpret_cast<uint8_t*>(base); }
    /// Does element i sort before element j?
    bool less(uint64_t i, uint64_t j) const { return sortCall(comparator, base[i], base[j]) < 0; }
    /// Exchanges two addresses
    void swap(uint64_t i, uint64_t j) const { std::swap(base[i], base[j]); }
};
//---------------------------------------------------------------------------
/// Are the n elements in order already? Keys that all compare equal (no
/// order at all, as for a LIMIT without ORDER BY) keep the order of arrival
template <class Elements>
bool inOrder(const Elements& elements, uint64_t n)
// One pass; stops at the first element that sorts before its predecessor
{
    for (uint64_t i = 1; i < n; ++i)
        if (elements.less(i, i - 1)) return false;
    return true;
}
//---------------------------------------------------------------------------
/// Heap-sorts elements [lo, hi) with the comparator
template <class Elements>
void sortHeapRange(const Elements& elements, uint64_t lo, uint64_t hi)
// A max-heap over the range, then the top moves behind the shrinking heap
{
    uint64_t n = hi - lo;
    auto siftDown = [&](uint64_t root, uint64_t size) {
        while (true) {
            uint64_t child = 2 * root + 1;
            if (child >= size) return;
            if (child + 1 < size && elements.less(lo + child, lo + child + 1)) ++child;
            if (!elements.less(lo + root, lo + child)) return;
            elements.swap(lo + root, lo + child);
            root = child;
        }
    };
    for (uint64_t root = n / 2; root-- > 0;) siftDown(root, n);
    for (uint64_t size = n; size > 1; --size) {
        elements.swap(lo, lo + size - 1);
        siftDown(0, size - 1);
    }
}
//---------------------------------------------------------------------------
/// Sorts n elements with the partitioner of generated code: median of three
/// into the middle, the partitioner splits, the smaller side next, the
/// larger on a stack of 64 ranges; a range that does not fit is heap-sorted
template <class Elements>
void sortPartitioned(const Elements& elements, FunctionHandle& partitioner, uint64_t n)
// Iterative, so the depth is bounded by the stack
{
    using Partitioner = CallSignatureType<CallSignature::Sort>::type;
    struct Range {
        uint64_t lo, hi;
    };
    Range stack[SortOperator::quicksortStackSize];
    unsigned depth = 0;
    uint64_t lo = 0, hi = n;
    while (true) {
        if (hi - lo <= 1) {
            if (!depth) return;
            --depth;
            lo = stack[depth].lo;
            hi = stack[depth].hi;
            continue;
        }
        uint64_t middle = lo + (hi - lo - 1) / 2;
        if (hi - lo > 3) {
            uint64_t a = lo, b = middle, c = hi - 1, median;
            if (elements.less(a, b)) median = elements.less(b, c) ? b : (elements.less(a, c) ? c : a);
            else median = elements.less(a, c) ? a : (elements.less(b, c) ? c : b);
            elements.swap(median, middle);
        }
        uint64_t split[2];
        reinterpret_cast<Partitioner>(partitioner.entry)(&partitioner, reinterpret_cast<uint64_t>(elements.array()), reinterpret_cast<uint64_t>(split), lo, hi);
        Range pushed, next;
        if (split[0] - lo < hi - split[1]) {
            pushed = {split[1], hi};
            next = {lo, split[0]};
        } else {
            pushed = {lo, split[0]};
            next = {split[1], hi};
        }
        if (pushed.hi - pushed.lo > 1) {
            if (depth == SortOperator::quicksortStackSize) sortHeapRange(elements, pushed.lo, pushed.hi);
            else stack[depth++] = pushed;
        }
        lo = next.lo;
        hi = next.hi;
    }
}
//---------------------------------------------------------------------------
/// The fan-out of the segment tree
constexpr uint64_t segmentFanOut = 32;
//---------------------------------------------------------------------------
/// The entry j of level k (level 0 being the rows) of a built tree
uint8_t* segmentEntry(const SortOperator::SegmentTreeState& state, unsigned k, uint64_t j)
// The stored levels lie back to back from the first stored one
{
    uint64_t position = 0, size = state.firstLevelSize;
    for (unsigned level = state.withLevel0 ? 0 : 1; level < k; ++level) {
        position += size;
        size /= segmentFanOut;
    }
    return state.base + (position + j) * state.entrySize;
}
//---------------------------------------------------------------------------
/// The count of an entry of a group-counting tree
int64_t segmentCount(const SortOperator::SegmentTreeState& state, unsigned k, uint64_t j)
// 8-byte counts
{
    int64_t count;
    std::memcpy(&count, segmentEntry(state, k, j), sizeof(count));
    return count;
}
//---------------------------------------------------------------------------
/// The largest block span of the tree: 32^12 positions
constexpr uint64_t segmentLargestSpan = uint64_t(1) << 60;
//---------------------------------------------------------------------------
/// Sums level-0 entries from position first up to last - 1 and returns the
/// first position at which the sum reaches target, or last when it never
/// does; the sum up to there goes to total. A block of 32^k positions that
/// starts at the position and lies inside the range is added at once when
/// its sum stays below target, the highest such block first.
uint64_t segmentForward(const SortOperator::SegmentTreeState& state, uint64_t first, uint64_t last, int64_t target, int64_t& total)
// Position by position, skipping whole blocks at block starts
{
    int64_t sum = 0;
    uint64_t i = first;
    while (i < last) {
        uint64_t skip = 0;
        unsigned k = 0;
        for (uint64_t span = segmentFanOut; i % span == 0 && last - i >= span; span *= segmentFanOut) {
            ++k;
            if (sum + segmentCount(state, k, i / span) < target) skip = span;
            if (span == segmentLargestSpan) break;
        }
        if (skip) {
            unsigned level = 0;
            for (uint64_t span = 1; span < skip; span *= segmentFanOut) ++level;
            sum += segmentCount(state, level, i / skip);
            i += skip;
            continue;
        }
        sum += segmentCount(state, 0, i);
        if (sum >= target) break;
        ++i;
    }
    total = sum;
    return std::min(i, last);
}
//---------------------------------------------------------------------------
/// Sums level-0 entries from position first down to stop + 1 and returns
/// the first position at which the sum reaches target, or stop when it
/// never does; skips the blocks that end at the position as segmentForward
/// skips those that start there
uint64_t segmentBackward(const SortOperator::SegmentTreeState& state, uint64_t first, uint64_t stop, int64_t target)
// Position by position downwards, skipping whole blocks at block ends
{
    int64_t sum = 0;
    uint64_t i = first;
    while (i > stop) {
        uint64_t skip = 0;
        unsigned k = 0;
        for (uint64_t span = segmentFanOut; (i + 1) % span == 0 && i - stop >= span; span *= segmentFanOut) {
            ++k;
            if (sum + segmentCount(state, k, (i + 1) / span - 1) < target) skip = span;
            if (span == segmentLargestSpan) break;
        }
        if (skip) {
            unsigned level = 0;
            for (uint64_t span = 1; span < skip; span *= segmentFanOut) ++level;
            sum += segmentCount(state, level, (i + 1) / skip - 1);
            i -= skip;
            continue;
        }
        sum += segmentCount(state, 0, i);
        if (sum >= target) return i;
        --i;
    }
    return stop;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void SortOperator::init(SortOperator* op, uint8_t* header, uint8_t* descriptor)
// Zeroed fields and empty arrays in the current transaction's pool
{
    // The record ends with the flag byte; its padding is not read
    SortDescriptor options{};
    std::memcpy(&options, descriptor, offsetof(SortDescriptor, perGroupLimit) + 1);
    new (op) SortOperator();
    MemoryPool& pool = currentTransaction()->memoryPool;
    op->tuples.pool = op->splitters.pool = &pool;
    op->offset = options.offset;
    op->limit = options.limit;
    op->perGroupLimit = options.perGroupLimit;
    op->tupleSize = options.tupleSize;
    sortResolve(header, CallSignature::Comparator, options.comparator, op->comparator);
    if (options.partitioner) sortResolve(header, CallSignature::Sort, options.partitioner, op->partitioner);
    if (options.equality) sortResolve(header, CallSignature::Comparator, options.equality, op->equality);
    if (options.peer) sortResolve(header, CallSignature::Comparator, options.peer, op->peer);
}
//---------------------------------------------------------------------------
void SortOperator::changeComparator(SortOperator* op, uint8_t* header, uint32_t comparator, uint32_t partitioner)
// As init resolves them; no partitioner for index 0
{
    op->comparator = FunctionHandle();
    op->partitioner = FunctionHandle();
    sortResolve(header, CallSignature::Comparator, comparator, op->comparator);
    if (partitioner) sortResolve(header, CallSignature::Sort, partitioner, op->partitioner);
}
//---------------------------------------------------------------------------
void SortOperator::destroy(SortOperator* op)
// Arrays through their pools, then the chunks
{
    op->splitters.release();
    op->tuples.release();
    op->runs.release(*op->tuples.pool);
    op->storage.destroy();
}
//---------------------------------------------------------------------------
void SortOperator::clear(SortOperator* op)
// The tuples array keeps its room for a refill
{
    op->tuples.count = 0;
    op->freeSlot = op->newestReused = 0;
    op->splitters.release();
    op->storage.clear();
}
//---------------------------------------------------------------------------
uint8_t* SortOperator::storeTuple(SortOperator* op, uint64_t size)
// The in-place layout appends to its one buffer; otherwise a chunk and an address
{
    if (op->inPlace()) return reinterpret_cast<uint8_t*>(op->storage.allocateContiguous(size));
    SortRunCollector::Run& tuples = op->tuples;
    if (op->freeSlot && size == op->storedTupleSize && tuples.count == op->limit) {
        // The entry past the heap already names the evicted tuple's bytes
        op->freeSlot = 0;
        op->newestReused = 1;
        return tuples.entries[tuples.count++];
    }
    op->freeSlot = 0;
    op->newestReused = 0;
    auto* tuple = reinterpret_cast<uint8_t*>(op->storage.append(size));
    tuples.append(tuple);
    if (op->storedTupleSize != size) op->storedTupleSize = op->storedTupleSize ? storedSizesDiffer : static_cast<uint32_t>(std::min<uint64_t>(size, storedSizesDiffer));
    return tuple;
}
//---------------------------------------------------------------------------
bool SortOperator::finishTopKTuple(SortOperator* op)
// A max-heap of the first limit tuples under the comparator; a tuple that
// does not sort before the top goes, and its bytes with it. Records of the
// in-place layout move, so they keep no heap: the output job's window
// applies the limit to them.
{
    if (op->inPlace()) return true;
    SortRunCollector::Run& tuples = op->tuples;
    uint64_t k = op->limit;
    if (tuples.count < k) return true;
    auto less = [op](const uint8_t* a, const uint8_t* b) { return sortCall(op->comparator, a, b) < 0; };
    if (tuples.count == k) {
        // A heap already (keys that all compare equal) keeps its order
        if (!std::is_heap(tuples.begin(), tuples.end(), less)) std::make_heap(tuples.begin(), tuples.end(), less);
        return true;
    }
    uint8_t* newest = tuples.entries[--tuples.count];
    bool reused = op->newestReused;
    op->newestReused = 0;
    if (!k || !less(newest, tuples.entries[0])) {
        // Reused bytes stay free, with the entry past the heap naming them;
        // fresh ones are the last allocation of the tail chunk
        if (reused)
            op->freeSlot = 1;
        else
            op->storage.tail.load(std::memory_order_relaxed)->writePosition = reinterpret_cast<char*>(newest);
        return false;
    }
    std::pop_heap(tuples.begin(), tuples.end(), less);
    uint8_t* evicted = tuples.entries[k - 1];
    tuples.entries[k - 1] = newest;
    std::push_heap(tuples.begin(), tuples.end(), less);
    // Tuples of one size take the bytes of the evicted one, so the heap's
    // memory stays bounded whatever order the input arrives in; a kept tuple
    // never moves, so generated code may still write into it
    if (op->storedTupleSize != storedSizesDiffer) {
        tuples.entries[k] = evicted;
        op->freeSlot = 1;
    }
    return true;
}
//---------------------------------------------------------------------------
bool SortOperator::isTopKFull(SortOperator* op)
// The heap exists from limit tuples on
{
    return op->limit && !op->inPlace() && op->tuples.count >= op->limit;
}
//---------------------------------------------------------------------------
void SortOperator::sortLocal(SortOperator* op)
// A run in order already stays; else the partitioner's quicksort on records
// or addresses, else an introsort of the addresses
{
    SortRunCollector::Run& tuples = op->tuples;
    if (op->inPlace()) {
        tuples.count = 0;
        MemoryChunk* chunk = op->storage.contiguousChunk;
        if (!chunk) return;
        auto* base = reinterpret_cast<uint8_t*>(chunk->data());
        uint64_t count = static_cast<uint64_t>(chunk->writePosition - chunk->data()) / op->tupleSize;
        SortRecords records{base, op->tupleSize, op->comparator};
        if (!inOrder(records, count)) sortPartitioned(records, op->partitioner, count);
        tuples.grow(count);
        for (uint64_t i = 0; i < count; ++i) tuples.entries[i] = base + i * op->tupleSize;
        tuples.count = count;
    } else if (inOrder(SortAddresses{tuples.entries, op->comparator}, tuples.count)) {
        return;
    } else if (op->partitioner.entry) {
        sortPartitioned(SortAddresses{tuples.entries, op->comparator}, op->partitioner, tuples.count);
    } else {
        std::sort(tuples.begin(), tuples.end(), [op](const uint8_t* a, const uint8_t* b) { return sortCall(op->comparator, a, b) < 0; });
    }
}
//---------------------------------------------------------------------------
void SortOperator::eliminateDuplicates(SortOperator* op)
// Compacts in place against the last kept tuple
{
    SortRunCollector::Run& tuples = op->tuples;
    if (!tuples.count) return;
    uint64_t kept = 1;
    for (uint64_t i = 1; i < tuples.count; ++i)
        if (!sortCall(op->equality, tuples.entries[kept - 1], tuples.entries[i])) tuples.entries[kept++] = tuples.entries[i];
    tuples.count = kept;
}
//---------------------------------------------------------------------------
void SortOperator::restrictOrderGroups(SortOperator* op)
// Counts the position inside the current group of peers while compacting;
// the peer test sees the original neighbours, which compaction never overwrites
{
    SortRunCollector::Run& tuples = op->tuples;
    uint64_t kept = 0, position = 0;
    uint8_t* previous = nullptr;
    for (uint64_t i = 0; i < tuples.count; ++i) {
        uint8_t* current = tuples.entries[i];
        position = (i && sortCall(op->peer, previous, current)) ? position + 1 : 0;
        if (position >= op->offset && (!op->limit || position < op->limit)) tuples.entries[kept++] = current;
        previous = current;
    }
    tuples.count = kept;
}
//---------------------------------------------------------------------------
void SortOperator::donateTupleMemory(SortOperator* local, SortOperator* shared)
// The chunk lists merge under the shared storage's lock; the run list has none
{
    TupleMaterializationChunked::mergeInto(local->storage, shared->storage);
    shared->runs.append(*shared->tuples.pool, local->tuples);
    local->tuples = SortRunCollector::Run{nullptr, 0, 0, local->tuples.pool};
}
//---------------------------------------------------------------------------
void SortOperator::restartLocalSort(SortOperator* target, SortOperator* source)
// The source's last run becomes the target's tuples: its array when the
// pools agree, else a copy
{
    target->comparator = source->comparator;
    target->partitioner = source->partitioner;
    target->tuples.count = 0;
    source->tuples.count = 0;
    if (target->inPlace()) {
        source->runs.release(*source->tuples.pool);
        return;
    }
    if (!source->runs.count) return;
    SortRunCollector::Run run = source->runs.removeLast();
    if (run.pool == target->tuples.pool) {
        target->tuples.release();
        target->tuples = run;
    } else {
        target->tuples.grow(run.count);
        std::copy(run.begin(), run.end(), target->tuples.entries);
        target->tuples.count = run.count;
        run.release();
    }
}
//---------------------------------------------------------------------------
void SortOperator::prepareSortGlobal(SortOperator* op)
// tuples takes every run's addresses; the splitters cut the key ranges
{
    op->tuples.resize(op->runs.totalCount());
    SortRunCollector::chooseSplitters(op->runs, op->comparator, op->splitters);
}
//---------------------------------------------------------------------------
void SortOperator::setupGlobalSortJob(uint8_t* job, SortOperator* op)
// One u32 morsel per splitter
{
    new (job) SortRunCollector::MergeJob(op->splitters.count, sizeof(uint32_t));
}
//---------------------------------------------------------------------------
void SortOperator::sortGlobal(SortOperator* op, uint32_t partition)
// The sort core's merge of one key range
{
    if (partition < op->splitters.count) SortRunCollector::mergePartition(op->runs, op->splitters, partition, op->comparator, op->tuples.entries);
}
//---------------------------------------------------------------------------
void SortOperator::finishSortGlobal(SortOperator* op)
// The merged tuples stay
{
    op->runs.release(*op->tuples.pool);
    op->splitters.release();
}
//---------------------------------------------------------------------------
uint8_t** SortOperator::getData(SortOperator* op)
// The array's start
{
    return op->tuples.entries;
}
//---------------------------------------------------------------------------
uint64_t SortOperator::getSize(SortOperator* op)
// The array's count
{
    return op->tuples.count;
}
//---------------------------------------------------------------------------
void SortOperator::Job::init(uint8_t* job, SortOperator* op, bool singleMorsel)
// The window [offset, min(limit, n)) unless the groups applied it already
{
    uint64_t n = op->tuples.count;
    uint64_t last = op->limit ? std::min(op->limit, n) : n;
    uint64_t first = 0;
    if (op->perGroupLimit) last = n;
    else if (op->offset >= last) last = 0;
    else first = op->offset;
    new (job) Job(first, last, singleMorsel);
}
//---------------------------------------------------------------------------
bool SortOperator::Job::isSingleMorsel()
// Single by request or by what is left
{
    return singleMorsel || end - std::min(current.load(std::memory_order_relaxed), end) <= morselSize;
}
//---------------------------------------------------------------------------
PickResult SortOperator::Job::pickStaticMorsel(uint32_t /*worker*/, void* destination)
// Compare-and-swap of the cursor by 20000 positions, or to the end
{
    uint64_t position = current.load(std::memory_order_relaxed);
    uint64_t following;
    do {
        if (position >= end) return PickResult::NothingLeft;
        following = singleMorsel ? end : std::min(position + morselSize, end);
    } while (!current.compare_exchange_weak(position, following, std::memory_order_relaxed));
    *static_cast<Morsel*>(destination) = {position, following, (position - begin) / morselSize};
    return PickResult::Picked;
}
//---------------------------------------------------------------------------
JobProgress SortOperator::Job::progress()
// Positions handed out of all
{
    if (end <= begin) return {0, 0.0};
    auto done = static_cast<double>(std::min(current.load(std::memory_order_relaxed), end) - begin);
    return {end - begin, done / static_cast<double>(end - begin)};
}
//---------------------------------------------------------------------------
uint64_t SortOperator::SegmentTreeState::treeBytes(uint64_t n, uint64_t entrySize, bool withLevel0)
// Level k + 1 has a 32nd of level k, so all levels above the rows take at most n / 31 entries
{
    return entrySize * (withLevel0 ? n + n / 31 + 1 : n / 31);
}
//---------------------------------------------------------------------------
bool SortOperator::allocateSegmentTree(SortOperator* op, SegmentTreeState* state, uint64_t entrySize, bool withLevel0)
// Pool memory without zero fill; the first input is the tuple addresses
{
    uint64_t n = op->tuples.count;
    uint64_t bytes = SegmentTreeState::treeBytes(n, entrySize, withLevel0);
    auto* memory = bytes ? static_cast<uint8_t*>(currentTransaction()->memoryPool.allocate(bytes)) : nullptr;
    *state = SegmentTreeState{memory, reinterpret_cast<uint8_t*>(op->tuples.entries), memory, 0, withLevel0 ? n : n / segmentFanOut, entrySize, 0, withLevel0};
    state->levelSize = state->firstLevelSize;
    return state->levelSize != 0;
}
//---------------------------------------------------------------------------
bool SortOperator::nextSegmentTreeLevel(SegmentTreeState* state)
// The level just built becomes the input of the next
{
    ++state->level;
    state->input = state->levelStart;
    state->levelStart += state->levelSize * state->entrySize;
    state->levelSize /= segmentFanOut;
    return state->levelSize != 0;
}
//---------------------------------------------------------------------------
void SortOperator::releaseSegmentTree(SortOperator* op, SegmentTreeState* state)
// The size follows from the unchanged tuple count
{
    uint64_t bytes = SegmentTreeState::treeBytes(op->tuples.count, state->entrySize, state->withLevel0);
    if (state->base) currentTransaction()->memoryPool.deallocate(state->base, bytes);
    state->base = nullptr;
}
//---------------------------------------------------------------------------
uint64_t SortOperator::SegmentTreeState::locateSummary(SegmentTreeState* state, uint64_t start, uint64_t end, uint8_t** out)
// Grows the block while start stays aligned and the block fits
{
    if (start % segmentFanOut || end <= start || end - start < segmentFanOut) return 0;
    uint64_t span = segmentFanOut;
    unsigned k = 1;
    while (start % (span * segmentFanOut) == 0 && end - start >= span * segmentFanOut) {
        span *= segmentFanOut;
        ++k;
    }
    *out = segmentEntry(*state, k, start / span);
    return span;
}
//---------------------------------------------------------------------------
uint64_t SortOperator::SegmentTreeState::groupCountInRange(SegmentTreeState* state, uint64_t start, uint64_t end)
// The group of start, then every group start behind it: a sum that never reaches its target
{
    if (start >= end) return 0;
    int64_t starts = 0;
    segmentForward(*state, start + 1, end, std::numeric_limits<int64_t>::max(), starts);
    return 1 + static_cast<uint64_t>(starts);
}
//---------------------------------------------------------------------------
uint64_t SortOperator::SegmentTreeState::lowerGroupBound(SegmentTreeState* state, uint64_t lo, uint64_t hi, uint64_t pos, int64_t delta)
// Backwards to the (k + 1)-th group start, or forwards to the k-th
{
    if (delta <= 0) {
        uint64_t k = 0 - static_cast<uint64_t>(delta);
        if (k >= pos - lo) return lo;
        return segmentBackward(*state, pos, lo, static_cast<int64_t>(k + 1));
    }
    if (pos >= hi) return hi;
    uint64_t k = std::min(static_cast<uint64_t>(delta), hi - pos);
    if (k >= hi - pos) return hi;
    int64_t sum;
    return segmentForward(*state, pos + 1, hi, static_cast<int64_t>(k), sum);
}
//---------------------------------------------------------------------------
uint64_t SortOperator::SegmentTreeState::upperGroupBound(SegmentTreeState* state, uint64_t lo, uint64_t hi, uint64_t pos, int64_t delta)
// Backwards to the k-th group start, or forwards to the (k + 1)-th
{
    if (delta < 0) {
        // The k group starts may be the k rows (lo, pos], the current one included
        uint64_t k = 0 - static_cast<uint64_t>(delta);
        if (k > pos - lo) return lo;
        return segmentBackward(*state, pos, lo, static_cast<int64_t>(k));
    }
    if (pos >= hi) return hi;
    uint64_t k = std::min(static_cast<uint64_t>(delta), hi - pos);
    if (k >= hi - pos) return hi;
    int64_t sum;
    return segmentForward(*state, pos + 1, hi, static_cast<int64_t>(k + 1), sum);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor SortOperator::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &SortOperator::init, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &SortOperator::destroy, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::clear = RuntimeFunctionDescriptor::describe("clear", &SortOperator::clear, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::storeTuple = RuntimeFunctionDescriptor::describe("storeTuple", &SortOperator::storeTuple, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::finishTopKTuple = RuntimeFunctionDescriptor::describe("finishTopKTuple", &SortOperator::finishTopKTuple, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::isTopKFull = RuntimeFunctionDescriptor::describe("isTopKFull", &SortOperator::isTopKFull, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::sortLocal = RuntimeFunctionDescriptor::describe("sortLocal", &SortOperator::sortLocal, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::eliminateDuplicates = RuntimeFunctionDescriptor::describe("eliminateDuplicates", &SortOperator::eliminateDuplicates, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::restrictOrderGroups = RuntimeFunctionDescriptor::describe("restrictOrderGroups", &SortOperator::restrictOrderGroups, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::donateTupleMemory = RuntimeFunctionDescriptor::describe("donateTupleMemory", &SortOperator::donateTupleMemory, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::changeComparator = RuntimeFunctionDescriptor::describe("changeComparator", &SortOperator::changeComparator, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::restartLocalSort = RuntimeFunctionDescriptor::describe("restartLocalSort", &SortOperator::restartLocalSort, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::prepareSortGlobal = RuntimeFunctionDescriptor::describe("prepareSortGlobal", &SortOperator::prepareSortGlobal, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::setupGlobalSortJob = RuntimeFunctionDescriptor::describe("setupGlobalSortJob", &SortOperator::setupGlobalSortJob, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::sortGlobal = RuntimeFunctionDescriptor::describe("sortGlobal", &SortOperator::sortGlobal, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::finishSortGlobal = RuntimeFunctionDescriptor::describe("finishSortGlobal", &SortOperator::finishSortGlobal, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::getData = RuntimeFunctionDescriptor::describe("getData", &SortOperator::getData, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor SortOperator::Descriptors::getSize = RuntimeFunctionDescriptor::describe("getSize", &SortOperator::getSize, RuntimeFunctionDescriptor::ReadNone);
const RuntimeFunctionDescriptor SortOperator::Descriptors::allocateSegmentTree = RuntimeFunctionDescriptor::describe("allocateSegmentTree", &SortOperator::allocateSegmentTree, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::nextSegmentTreeLevel = RuntimeFunctionDescriptor::describe("nextSegmentTreeLevel", &SortOperator::nextSegmentTreeLevel, 0);
const RuntimeFunctionDescriptor SortOperator::Descriptors::releaseSegmentTree = RuntimeFunctionDescriptor::describe("releaseSegmentTree", &SortOperator::releaseSegmentTree, 0);
const RuntimeFunctionDescriptor SortOperator::Job::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &SortOperator::Job::init, 0);
const RuntimeFunctionDescriptor SortOperator::SegmentTreeState::Descriptors::lowerGroupBound = RuntimeFunctionDescriptor::describe("lowerGroupBound", &SortOperator::SegmentTreeState::lowerGroupBound, 0);
const RuntimeFunctionDescriptor SortOperator::SegmentTreeState::Descriptors::upperGroupBound = RuntimeFunctionDescriptor::describe("upperGroupBound", &SortOperator::SegmentTreeState::upperGroupBound, 0);
const RuntimeFunctionDescriptor SortOperator::SegmentTreeState::Descriptors::groupCountInRange = RuntimeFunctionDescriptor::describe("groupCountInRange", &SortOperator::SegmentTreeState::groupCountInRange, 0);
const RuntimeFunctionDescriptor SortOperator::SegmentTreeState::Descriptors::locateSummary = RuntimeFunctionDescriptor::describe("locateSummary", &SortOperator::SegmentTreeState::locateSummary, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
