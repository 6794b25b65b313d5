#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class MemoryPool;
struct MemoryChunk;
//---------------------------------------------------------------------------
/// The entry collection of the parallel sorting operators: every worker
/// allocates its entries from its own state's entry memory and collects
/// their addresses in its run; the workers then donate memory and run to the
/// global state, which merges the runs into one array of entry pointers.
/// Entries are moved only as pointers. All memory comes from one pool (the
/// current transaction's) and is freed by destroy.
class SortRunCollector {
    public:
    /// A growable array of entry pointers
    struct Run {
        /// The entry pointers
        uint8_t** entries = nullptr;
        /// The number of entries
        uint64_t count = 0;
        /// The allocated number of pointers
        uint64_t capacity = 0;

        /// The first entry pointer
        uint8_t** begin() const { return entries; }
        /// Behind the last entry pointer
        uint8_t** end() const { return entries + count; }
    };

    private:
    /// The pool that all memory comes from
    MemoryPool* pool = nullptr;
    /// The chunks holding entries, the one allocated from first
    MemoryChunk* chunks = nullptr;
    /// Guards chunks while other states donate theirs
    std::mutex memoryMutex;

    /// Appends a pointer to a run, growing its array
    void append(Run& target, uint8_t* entry);

    public:
    /// This state's own run
    Run run;
    /// The runs donated to this state; appended without a lock
    Run* runs = nullptr;
    /// The number of donated runs
    uint64_t runCount = 0;
    /// The allocated number of donated runs
    uint64_t runCapacity = 0;
    /// The merged array of entry pointers
    Run merged;
    /// The splitters that cut the runs into merge slices
    Run splitters;

    /// Constructor over a pool
    explicit SortRunCollector(MemoryPool& pool) : pool(&pool) {}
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
    /// Replaces the merged array by an uninitialised one of count pointers
    void resizeMerged(uint64_t count);
    /// Replaces the splitters by a copy of the given pointers
    void setSplitters(uint8_t* const* entries, uint64_t count);
    /// Frees the donated runs' arrays and the splitters, emptying both; the
    /// merged array and the entry memory stay
    void releaseRuns();
    /// Frees all memory; the collector is empty afterwards
    void destroy();

    /// Pool memory for count pointers
    static uint8_t** allocatePointers(MemoryPool& pool, uint64_t count);
    /// Gives back what allocatePointers returned
    static void releasePointers(MemoryPool& pool, uint8_t** pointers, uint64_t count);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
