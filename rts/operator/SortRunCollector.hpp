#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include <atomic>
#include <cstdint>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class MemoryPool;
struct FunctionHandle;
struct MemoryChunk;
//---------------------------------------------------------------------------
/// The entry collection and the parallel merge of the sorting operators (the
/// B-tree's bulk load, the sort operator): every worker allocates its entries
/// from its own state's entry memory and collects their addresses in its
/// run; the workers then donate memory and run to the global state, which
/// picks splitters from all runs and merges the runs, one key range per
/// merge morsel, into one array of entry pointers. Entries are moved only as
/// pointers. All memory comes from one pool (the current transaction's) and
/// is freed by destroy.
///
/// Orders are comparators of generated code: a FunctionHandle whose entry
/// is called with the handle's address and two entry addresses and returns
/// a negative number when the first sorts before the second.
class SortRunCollector {
    public:
    /// A growable array of entry pointers in pool memory
    struct Run {
        /// The entry pointers
        uint8_t** entries = nullptr;
        /// The number of entries
        uint64_t count = 0;
        /// The allocated number of pointers
        uint64_t capacity = 0;
        /// The pool the array comes from; set before the array grows
        MemoryPool* pool = nullptr;

        /// The first entry pointer
        uint8_t** begin() const { return entries; }
        /// Behind the last entry pointer
        uint8_t** end() const { return entries + count; }
        /// Appends a pointer, doubling the array when full
        void append(uint8_t* entry) {
            if (count == capacity) grow(count + 1);
            entries[count++] = entry;
        }
        /// Room for at least n pointers; the contents stay
        void grow(uint64_t n);
        /// Exactly n pointers of undefined contents, in a fresh array
        void resize(uint64_t n);
        /// Gives the array back to the pool; the run is empty with its pool
        void release();
    };
    /// The runs donated to a global state; appended without a lock, so donors
    /// must come one at a time
    struct RunList {
        /// The runs
        Run* runs = nullptr;
        /// The number of runs
        uint64_t count = 0;
        /// The allocated number of runs
        uint64_t capacity = 0;

        /// The run at a position
        Run& operator[](uint64_t index) const { return runs[index]; }
        /// The first run
        Run* begin() const { return runs; }
        /// Behind the last run
        Run* end() const { return runs + count; }
        /// The total number of entries of all runs
        uint64_t totalCount() const;
        /// Appends a run; the list's array comes from pool
        void append(MemoryPool& pool, const Run& run);
        /// Removes the last run without releasing its array
        Run removeLast() { return runs[--count]; }
        /// Releases every run's array and the list's array (from pool)
        void release(MemoryPool& pool);
    };
    /// The job of the parallel merge: the splitter numbers, each once
    class MergeJob;

    private:
    /// The pool that all memory comes from
    MemoryPool* pool = nullptr;
    /// The chunks holding entries, the one allocated from first
    MemoryChunk* chunks = nullptr;
    /// Guards chunks while other states donate theirs
    std::mutex memoryMutex;

    public:
    /// This state's own run
    Run run;
    /// The runs donated to this state
    RunList runs;
    /// The merged array of entry pointers
    Run merged;
    /// The splitters that cut the runs into merge slices
    Run splitters;

    /// Constructor over a pool
    explicit SortRunCollector(MemoryPool& pool);
    /// Destructor; frees everything
    ~SortRunCollector() { destroy(); }
    SortRunCollector(const SortRunCollector&) = delete;
    SortRunCollector& operator=(const SortRunCollector&) = delete;

    /// The pool
    MemoryPool& getPool() const { return *pool; }
    /// Allocates an entry of size bytes (a multiple of 8) in the entry
    /// memory and appends its address to the run
    uint8_t* allocateEntry(uint64_t size);
    /// Takes over the entry memory (under the memory mutex) and the run
    /// (without a lock: donors come one at a time) of another state
    void donate(SortRunCollector& local);
    /// Sizes the merged array to all donated entries and chooses the splitters
    void prepareMerge(FunctionHandle& comparator);
    /// Merges the slice of every run that belongs to a splitter into the merged array
    void mergeSlice(FunctionHandle& comparator, uint64_t step);
    /// Replaces the merged array by an uninitialised one of count pointers
    void resizeMerged(uint64_t count);
    /// Replaces the splitters by a copy of the given pointers
    void setSplitters(uint8_t* const* entries, uint64_t count);
    /// Frees the donated runs' arrays and the splitters, emptying both; the
    /// merged array and the entry memory stay
    void releaseRuns();
    /// Frees all memory; the collector is empty afterwards
    void destroy();

    /// Calls a comparator
    static int32_t compare(FunctionHandle& comparator, const uint8_t* a, const uint8_t* b);
    /// Chooses the splitters of runs sorted by the comparator: R = the number
    /// of runs; a run of n > R entries contributes the samples at positions
    /// i * n / R - 1 (i = 1 .. R), a shorter one all entries; the sorted
    /// samples at (i + 1) * S / R - 1 (i = 0 .. R - 1) of S > R samples, else
    /// all samples, replace the splitters' contents. No runs: no splitters.
    static void chooseSplitters(const RunList& runs, FunctionHandle& comparator, Run& splitters);
    /// Merges the entries of all runs that sort after splitter step - 1 (all
    /// from the start for step 0) and not after splitter step into output, at
    /// the position of the slice's first entry in the merged order. Slices
    /// of different steps are disjoint and may be merged at the same time.
    static void mergePartition(const RunList& runs, const Run& splitters, uint64_t step, FunctionHandle& comparator, uint8_t** output);

    /// Pool memory for count pointers; 53200 when count pointers exceed memory
    static uint8_t** allocatePointers(MemoryPool& pool, uint64_t count);
    /// Gives back what allocatePointers returned
    static void releasePointers(MemoryPool& pool, uint8_t** pointers, uint64_t count);
};
//---------------------------------------------------------------------------
/// Hands out the splitter numbers 0 .. count - 1, each once, written as
/// morselBytes (4 or 8) bytes
class SortRunCollector::MergeJob final : public JobBase {
    /// The next splitter number; advanced by fetch-and-add, may pass count
    std::atomic<uint64_t> next{0};
    /// The number of splitters
    uint64_t count;
    /// The width of the written morsel
    uint32_t morselBytes;

    public:
    /// Constructor
    MergeJob(uint64_t count, uint32_t morselBytes) : count(count), morselBytes(morselBytes) {}

    /// Whether at most one splitter is left
    bool isSingleMorsel() override;
    /// The next splitter number
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// Splitters taken of all
    JobProgress progress() override;
};
static_assert(fitsJobArea<SortRunCollector::MergeJob>);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
