#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A process-wide allocator of dense slot numbers for objects that every
/// thread keeps a cache entry for, and of never reused instance numbers
/// that tell a thread whether the entry under a slot is still the
/// object's. A slot comes from the free list (the most recently returned
/// first), else from the counter.
///
/// Concurrency: all members are guarded by mutex; a failing lock raises the
/// system error of the lock operation.
class PartitionSlotAllocator {
    public:
    /// A slot number with the instance number it was handed out for
    struct Slot {
        /// The dense slot number
        uint32_t slot;
        /// The instance number, at least 1
        uint32_t instance;
    };
    /// A copy of the allocator's state, for tests
    struct State {
        /// The next slot number never handed out (or given back at the top)
        uint32_t nextSlot;
        /// The returned slot numbers below nextSlot, last returned last
        std::vector<uint32_t> freeSlots;
        /// The last instance number handed out
        uint32_t instance;
    };

    private:
    /// Guards the fields below
    std::mutex mutex;
    /// The next slot number never handed out
    uint32_t nextSlot = 0;
    /// Returned slot numbers below nextSlot, last returned on top
    std::vector<uint32_t> freeSlots;
    /// The last instance number handed out; only grows
    uint32_t instance = 0;

    public:
    /// Takes a slot and a new instance number
    Slot take();
    /// Gives a slot back: the top of the range shrinks, lower slots are kept for reuse
    void giveBack(uint32_t slot);
    /// A copy of the state
    State inspect();
};
//---------------------------------------------------------------------------
/// The dense numbering of a thread table's slots: segment k holds 16 << k
/// entries and starts at slot 16 x (2^k - 1)
struct PartitionSlotNumbering {
    /// The segment holding slot s
    static constexpr uint32_t segmentOf(uint32_t s) { return 31 - __builtin_clz(s / 16 + 1); }
    /// The index of slot s inside its segment
    static constexpr uint32_t indexOf(uint32_t s) { return s - 16 * ((uint32_t(1) << segmentOf(s)) - 1); }
};
//---------------------------------------------------------------------------
/// A thread's table of cache entries by slot number: segment s holds
/// 16 << s entries, allocated on demand, so that entries never move while
/// the table grows; Numbering places a slot in its segment (each segment
/// must hold every index it gives). Entry provides the instance field named
/// by owner and `reset(instance)`. Each Entry type has one table per
/// running thread, freed with its entries when the thread ends; with
/// inherited set, a thread that ends leaves its table, entries and all, to
/// the next thread that asks for one instead: the entries stay valid
/// (instance numbers and optimistic guards check them on use), and what
/// they cache, such as a leaf reserved for the thread's inserts, is used
/// on instead of being left behind for a new one.
template <class Entry, class Numbering = PartitionSlotNumbering, uint32_t Entry::*owner = &Entry::instance, bool inherited = false>
class PartitionThreadTable {
    /// The most segments: enough for every u32 slot number
    static constexpr uint32_t maxSegments = 29;
    /// The segments
    std::unique_ptr<Entry[]> segments[maxSegments];

    /// The tables of ended threads, waiting for a thread that needs one
    struct Pool {
        /// Guards tables
        std::mutex mutex;
        /// The tables; the most recently left last
        std::vector<std::unique_ptr<PartitionThreadTable>> tables;
    };
    /// The process-wide pool, never destroyed: threads may end after the
    /// static objects are gone
    static Pool& pool() {
        static Pool* instance = new Pool();
        return *instance;
    }
    /// A thread's hold on its table: taken from the pool, else new, and
    /// given back to the pool when the thread ends
    struct Holder {
        /// The thread's table
        std::unique_ptr<PartitionThreadTable> table;
        /// Takes the most recently left table
        Holder() {
            Pool& shared = pool();
            if constexpr (inherited) {
                std::lock_guard lock(shared.mutex);
                if (!shared.tables.empty()) {
                    table = std::move(shared.tables.back());
                    shared.tables.pop_back();
                }
            }
            if (!table) table = std::make_unique<PartitionThreadTable>();
        }
        /// Leaves the table to the next thread; a table the pool cannot
        /// take is freed with the thread
        ~Holder() {
            if constexpr (!inherited) return;
            Pool& shared = pool();
            try {
                std::lock_guard lock(shared.mutex);
                shared.tables.push_back(std::move(table));
            } catch (...) {
            }
        }
    };

    public:
    /// The segment holding slot s
    static constexpr uint32_t segmentOf(uint32_t s) { return Numbering::segmentOf(s); }
    /// The index of slot s inside its segment
    static constexpr uint32_t indexOf(uint32_t s) { return Numbering::indexOf(s); }

    /// The calling thread's table
    static PartitionThreadTable& local() {
        static thread_local Holder holder;
        return *holder.table;
    }
    /// The entry of a slot for an instance: grows the table to cover the
    /// slot, then resets the entry when it belongs to another instance
    Entry& entry(uint32_t slot, uint32_t instance) {
        uint32_t segment = segmentOf(slot);
        if (!segments[segment]) {
            for (uint32_t s = 0; s <= segment; ++s)
                if (!segments[s]) segments[s] = std::make_unique<Entry[]>(size_t(16) << s);
        }
        Entry& result = segments[segment][indexOf(slot)];
        if (result.*owner != instance) result.reset(instance);
        return result;
    }
    /// The number of allocated segments
    uint32_t allocatedSegments() const {
        uint32_t count = 0;
        for (auto& segment : segments) count += segment != nullptr;
        return count;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
