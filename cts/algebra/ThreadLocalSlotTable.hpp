#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct ThreadLocalSlotRecord;
/// A cell of a thread's table: the thread's record of one slot id, or null
using ThreadLocalSlotCell = std::atomic<ThreadLocalSlotRecord*>;
//---------------------------------------------------------------------------
/// The private record of one thread for one slot id; it is linked into the
/// id's list, so that the owner of the id reaches the records of all threads
struct ThreadLocalSlotRecord {
    /// The thread's value; 0 when created
    uint32_t value = 0;
    /// The table cell that points here; null once the owning thread has
    /// ended. Set by the owning thread, cleared under the pool's mutex.
    std::atomic<ThreadLocalSlotCell*> cell{nullptr};
    /// The next record of the same slot id
    ThreadLocalSlotRecord* next = nullptr;
};
//---------------------------------------------------------------------------
/// The table of one thread: the cells of the slot ids 0 to count - 1, in
/// segments that are allocated on demand and never move. Segment 0 holds the
/// ids 0 to 15, segment k of 1 or more the ids from 8 x 2^k to 16 x 2^k - 1;
/// a segment k has 16 x 2^k cells, of which an id uses the one at its id
/// minus floor(2^k / 2). Sizes are computed in 64 bits, so every 32-bit id
/// fits into the 29 segments.
struct ThreadLocalSlotTable {
    /// The number of segments
    static constexpr unsigned segmentCount = 29;

    /// The number of ids the table covers
    uint32_t count = 0;
    /// The segments; null until needed
    ThreadLocalSlotCell* segments[segmentCount] = {};

    /// The segment of an id
    static unsigned segmentOf(uint32_t id);
    /// The position of an id within its segment
    static uint32_t positionOf(uint32_t id);
    /// The number of cells of a segment
    static uint64_t segmentSize(unsigned segment) { return uint64_t(16) << segment; }

    /// The cell of an id below count
    ThreadLocalSlotCell& cell(uint32_t id) { return segments[segmentOf(id)][positionOf(id)]; }
    /// Covers the ids below n: allocates the missing segments, zero-filled
    void grow(uint32_t n);
};
/// The calling thread's table; made on the thread's first use of a slot id
/// and cleaned up when the thread ends
ThreadLocalSlotTable& threadLocalSlotTable();
/// Prepares a thread's empty table; runs once per thread, on its first use of a slot id
void initThreadLocalSlots(ThreadLocalSlotTable& table);
/// The thread has ended: under the pool's mutex, every record the table
/// points to forgets its cell; then the segments are freed. The records stay
/// on their ids' lists until purged or released.
void destroyThreadLocalSlots(ThreadLocalSlotTable& table);
//---------------------------------------------------------------------------
/// The process-wide pool of slot ids. Returned ids are reused last in first
/// out; nextId shrinks only when the most recently created id comes back.
struct ThreadLocalSlotPool {
    /// Guards the pool, the thread-exit clean-up and the release of ids
    std::mutex mutex;
    /// The smallest id never handed out; guarded by mutex
    uint32_t nextId = 0;
    /// The returned ids; guarded by mutex
    std::vector<uint32_t> freeList;

    /// The pool; created on first use
    static ThreadLocalSlotPool& instance();
};
//---------------------------------------------------------------------------
/// The part of an object that keeps one 32-bit value per thread: a slot id
/// and the list of the records of all threads. Lookups by the owning thread
/// take no lock.
class ThreadLocalSlotId {
    /// The slot id
    uint32_t id = 0;
    /// The first record of the list, pushed at the head by compare-and-swap
    std::atomic<ThreadLocalSlotRecord*> records{nullptr};

    public:
    /// Takes an id from the pool: the last returned one, else a new one
    void acquire();
    /// Frees the records of all threads (clearing the cells of running
    /// threads) and returns the id; the object must not be used afterwards
    void release();
    /// The calling thread's record, created on first use
    ThreadLocalSlotRecord& get();
    /// Does the calling thread have a record? Never creates one
    bool contains();
    /// Frees the records of threads that have ended. Runs concurrently with
    /// get of other threads, but never with another purge or with release.
    void purge();

    /// The slot id
    uint32_t getId() const { return id; }
    /// The first record of the list
    ThreadLocalSlotRecord* firstRecord() const { return records.load(std::memory_order_acquire); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
