#include "rts/transaction/ThreadLocalSlots.hpp"
#include <bit>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A thread's tables of all kinds. Entries are written by the owning thread,
/// and cleared by detaching owners under their kind's mutex.
class ThreadTables {
    /// Enough buckets for every u32 id
    static constexpr unsigned bucketCount = 29;
    /// The buckets per kind; null until needed
    ThreadLocalEntry* buckets[ThreadLocalSlots::KindCount][bucketCount] = {};

    public:
    /// Constructor
    ThreadTables() = default;
    /// Destructor: the thread exits, its sub-objects stay with their owners
    ~ThreadTables() {
        for (unsigned kind = 0; kind < ThreadLocalSlots::KindCount; ++kind) {
            bool used = false;
            for (auto* bucket : buckets[kind]) used |= bucket != nullptr;
            if (!used) continue;
            std::lock_guard lock(ThreadLocalSlots::of(static_cast<ThreadLocalSlots::Kind>(kind)).mutex);
            for (unsigned bucket = 0; bucket < bucketCount; ++bucket) {
                if (!buckets[kind][bucket]) continue;
                for (uint64_t index = 0; index < (uint64_t(16) << bucket); ++index)
                    if (auto* object = buckets[kind][bucket][index].load(std::memory_order_relaxed)) object->slot.store(nullptr, std::memory_order_release);
            }
        }
        for (auto& kind : buckets)
            for (auto* bucket : kind) delete[] bucket;
    }
    ThreadTables(const ThreadTables&) = delete;
    ThreadTables& operator=(const ThreadTables&) = delete;

    /// The entry of an id of a kind, growing the table when needed
    ThreadLocalEntry& entry(unsigned kind, uint32_t id) {
        uint64_t group = (uint64_t(id) >> 4) + 1;
        unsigned bucket = static_cast<unsigned>(std::bit_width(group) - 1);
        uint64_t base = 16 * ((uint64_t(1) << bucket) - 1);
        auto*& entries = buckets[kind][bucket];
        if (!entries) entries = new ThreadLocalEntry[uint64_t(16) << bucket]();
        return entries[id - base];
    }
};
/// The calling thread's tables; constructed on first use, which also
/// registers their clean-up at thread exit
thread_local ThreadTables threadTables;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ThreadLocalSlots& ThreadLocalSlots::of(Kind kind)
// Constructed on first use, so that they outlive every thread's tables
{
    static ThreadLocalSlots kinds[KindCount] = {ThreadLocalSlots(TransactionParts), ThreadLocalSlots(TransactionLists), ThreadLocalSlots(LogBuffers)};
    return kinds[kind];
}
//---------------------------------------------------------------------------
uint32_t ThreadLocalSlots::takeId()
// Reuse the last id given back
{
    std::lock_guard lock(mutex);
    if (freeIds.empty()) return idCounter++;
    uint32_t id = freeIds.back();
    freeIds.pop_back();
    return id;
}
//---------------------------------------------------------------------------
void ThreadLocalSlots::giveBackId(uint32_t id)
// The highest id lowers the counter, any other goes on the free list
{
    if (id + 1 == idCounter)
        --idCounter;
    else
        freeIds.push_back(id);
}
//---------------------------------------------------------------------------
ThreadLocalEntry& ThreadLocalSlots::entry(uint32_t id)
// The thread's table of this kind
{
    return threadTables.entry(kind, id);
}
//---------------------------------------------------------------------------
ThreadLocalObject* ThreadLocalSlots::find(uint32_t id)
// Read the entry
{
    return entry(id).load(std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
void ThreadLocalSlots::install(uint32_t id, ThreadLocalObject& object)
// Link entry and sub-object both ways
{
    auto& slot = entry(id);
    object.slot.store(&slot, std::memory_order_relaxed);
    slot.store(&object, std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
void ThreadLocalSlots::detach(ThreadLocalObject& object)
// The thread forgets the sub-object
{
    if (auto* slot = object.slot.exchange(nullptr, std::memory_order_acq_rel)) slot->store(nullptr, std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
uint32_t ThreadLocalSlots::usedIds()
// Counter minus the holes
{
    std::lock_guard lock(mutex);
    return idCounter - static_cast<uint32_t>(freeIds.size());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
