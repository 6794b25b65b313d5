#include "cts/algebra/ThreadLocalSlotTable.hpp"
#include <algorithm>
#include <bit>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The table of the calling thread; made on its first use, cleaned up at its end
class ThreadLocalSlotTableHolder {
    public:
    /// The table
    ThreadLocalSlotTable table;

    /// Constructor; the pool is created first, so that it outlives every table
    ThreadLocalSlotTableHolder() {
        ThreadLocalSlotPool::instance();
        initThreadLocalSlots(table);
    }
    /// Destructor; the thread ends
    ~ThreadLocalSlotTableHolder() { destroyThreadLocalSlots(table); }
    ThreadLocalSlotTableHolder(const ThreadLocalSlotTableHolder&) = delete;
    ThreadLocalSlotTableHolder& operator=(const ThreadLocalSlotTableHolder&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ThreadLocalSlotTable& threadLocalSlotTable()
// Constructed on first use in the thread
{
    thread_local ThreadLocalSlotTableHolder holder;
    return holder.table;
}
//---------------------------------------------------------------------------
unsigned ThreadLocalSlotTable::segmentOf(uint32_t id)
// floor(log2(max(1, id / 8)))
{
    return static_cast<unsigned>(std::bit_width(std::max<uint32_t>(1, id >> 3)) - 1);
}
//---------------------------------------------------------------------------
uint32_t ThreadLocalSlotTable::positionOf(uint32_t id)
// id - floor(2^k / 2)
{
    return id - ((uint32_t(1) << segmentOf(id)) >> 1);
}
//---------------------------------------------------------------------------
void ThreadLocalSlotTable::grow(uint32_t n)
// From the segment after the last present one up to the segment of id n - 1
{
    if (count >= n) return;
    unsigned last = segmentOf(n - 1);
    unsigned first = count ? segmentOf(count - 1) + 1 : 0;
    for (unsigned segment = first; segment <= last; ++segment) {
        delete[] segments[segment];
        segments[segment] = new ThreadLocalSlotCell[segmentSize(segment)]();
    }
    count = n;
}
//---------------------------------------------------------------------------
void initThreadLocalSlots(ThreadLocalSlotTable& table)
// No ids, no segments
{
    table.count = 0;
    std::fill(std::begin(table.segments), std::end(table.segments), nullptr);
}
//---------------------------------------------------------------------------
void destroyThreadLocalSlots(ThreadLocalSlotTable& table)
// Under the mutex, so that a release never writes into a freed segment
{
    {
        std::lock_guard lock(ThreadLocalSlotPool::instance().mutex);
        for (unsigned segment = 0; segment < ThreadLocalSlotTable::segmentCount && table.segments[segment]; ++segment)
            for (uint64_t position = 0; position < ThreadLocalSlotTable::segmentSize(segment); ++position)
                if (auto* record = table.segments[segment][position].load(std::memory_order_relaxed)) record->cell.store(nullptr, std::memory_order_release);
    }
    for (auto*& segment : table.segments) {
        delete[] segment;
        segment = nullptr;
    }
    table.count = 0;
}
//---------------------------------------------------------------------------
ThreadLocalSlotPool& ThreadLocalSlotPool::instance()
// Constructed on first use
{
    static ThreadLocalSlotPool pool;
    return pool;
}
//---------------------------------------------------------------------------
void ThreadLocalSlotId::acquire()
// The last returned id, else nextId
{
    records.store(nullptr, std::memory_order_relaxed);
    auto& pool = ThreadLocalSlotPool::instance();
    std::lock_guard lock(pool.mutex);
    if (pool.freeList.empty()) {
        id = pool.nextId++;
    } else {
        id = pool.freeList.back();
        pool.freeList.pop_back();
    }
}
//---------------------------------------------------------------------------
void ThreadLocalSlotId::release()
// Under the mutex, so that no thread ends meanwhile
{
    auto& pool = ThreadLocalSlotPool::instance();
    std::lock_guard lock(pool.mutex);
    for (auto* record = records.exchange(nullptr, std::memory_order_acq_rel); record;) {
        auto* next = record->next;
        if (auto* cell = record->cell.load(std::memory_order_acquire)) cell->store(nullptr, std::memory_order_relaxed);
        delete record;
        record = next;
    }
    if (id + 1 == pool.nextId)
        pool.nextId = id;
    else
        pool.freeList.push_back(id);
}
//---------------------------------------------------------------------------
ThreadLocalSlotRecord& ThreadLocalSlotId::get()
// The cell of the id in the thread's table; a new record is pushed at the
// head of the list
{
    auto& table = threadLocalSlotTable();
    if (id >= table.count) table.grow(id + 1);
    auto& cell = table.cell(id);
    if (auto* record = cell.load(std::memory_order_relaxed)) return *record;
    auto* record = new ThreadLocalSlotRecord;
    record->cell.store(&cell, std::memory_order_relaxed);
    cell.store(record, std::memory_order_relaxed);
    record->next = records.load(std::memory_order_relaxed);
    while (!records.compare_exchange_weak(record->next, record, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return *record;
}
//---------------------------------------------------------------------------
bool ThreadLocalSlotId::contains()
// Without growing the table
{
    auto& table = threadLocalSlotTable();
    return id < table.count && table.cell(id).load(std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
void ThreadLocalSlotId::purge()
// Ended threads' records at the head go by compare-and-swap, as threads may
// push meanwhile; behind the first live record plain unlinking suffices
{
    auto* first = records.load(std::memory_order_acquire);
    while (first && !first->cell.load(std::memory_order_acquire)) {
        if (records.compare_exchange_weak(first, first->next, std::memory_order_acq_rel, std::memory_order_acquire)) {
            delete first;
            first = records.load(std::memory_order_acquire);
        }
    }
    if (!first) return;
    for (auto* previous = first; previous->next;) {
        auto* record = previous->next;
        if (record->cell.load(std::memory_order_acquire)) {
            previous = record;
            continue;
        }
        previous->next = record->next;
        delete record;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
