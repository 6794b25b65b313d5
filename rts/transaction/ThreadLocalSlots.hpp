#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ThreadLocalObject;
/// A thread's table entry: the sub-object that one owner keeps for the thread
using ThreadLocalEntry = std::atomic<ThreadLocalObject*>;
//---------------------------------------------------------------------------
/// The base of a sub-object that an owner keeps for one thread (a
/// transaction's thread part, a transaction manager's list of the thread, a
/// log's thread buffer). The owner keeps all its sub-objects; the thread
/// finds its own through its table entry.
class ThreadLocalObject {
    public:
    /// The thread's table entry that points here; null once the thread has
    /// exited. Set by the creating thread, cleared under the kind's mutex.
    std::atomic<ThreadLocalEntry*> slot{nullptr};
};
//---------------------------------------------------------------------------
/// Thread-local storage per owner object, one instance per kind of owner.
/// Each owner takes a small id; each thread has per kind a table of entries
/// indexed by id (bucket k holds 16 << k entries, so entries never move),
/// created on the thread's first use and grown bucket by bucket. When a
/// thread exits, it clears, under the kind's mutex, the slot of every
/// sub-object its table points to: the sub-objects stay with their owners,
/// who learn that the thread has gone. An owner that is destroyed clears the
/// entries of its sub-objects that still have a slot (detach), frees them
/// and gives its id back, all under the kind's mutex.
class ThreadLocalSlots {
    public:
    /// The kinds of owners
    enum Kind : unsigned {
        /// Transactions and their thread parts
        TransactionParts,
        /// Transaction managers and their per-thread lists
        TransactionLists,
        /// Write-ahead logs and their thread buffers
        LogBuffers,
        /// The number of kinds
        KindCount
    };

    /// Guards the ids, thread-exit clean-up and every owner's detaching
    std::mutex mutex;

    private:
    /// The ids given back, reused last in first out; guarded by mutex
    std::vector<uint32_t> freeIds;
    /// The ids handed out and not given back at the top; guarded by mutex
    uint32_t idCounter = 0;
    /// The kind
    const Kind kind;

    public:
    /// Constructor
    explicit ThreadLocalSlots(Kind kind) : kind(kind) {}
    ThreadLocalSlots(const ThreadLocalSlots&) = delete;
    ThreadLocalSlots& operator=(const ThreadLocalSlots&) = delete;

    /// The instance of a kind
    static ThreadLocalSlots& of(Kind kind);

    /// Takes an id: the last one given back, else the next never-used one
    uint32_t takeId();
    /// Gives an id back; the caller holds mutex
    void giveBackId(uint32_t id);
    /// The calling thread's entry for an id, growing the thread's table
    ThreadLocalEntry& entry(uint32_t id);
    /// The calling thread's sub-object for an id, or null
    ThreadLocalObject* find(uint32_t id);
    /// Makes a new sub-object the calling thread's one for an id
    void install(uint32_t id, ThreadLocalObject& object);
    /// Clears the entry of a sub-object whose thread still lives; the caller
    /// holds mutex
    static void detach(ThreadLocalObject& object);
    /// The number of ids handed out and not given back
    uint32_t usedIds();
};
//---------------------------------------------------------------------------
/// Unlinks and deletes the sub-objects of an owner's lock-free list (pushed
/// at the head by compare-and-swap, linked through next) for which a
/// predicate holds, such as those whose thread has exited. Threads may push
/// meanwhile; only the caller unlinks.
template <typename T, typename Predicate>
void eraseFromPushList(std::atomic<T*>& head, Predicate&& erase) {
    T* previous = nullptr;
    for (T* object = head.load(std::memory_order_acquire); object;) {
        T* next = object->next;
        if (!erase(*object)) {
            previous = object;
            object = next;
            continue;
        }
        if (!previous) {
            T* expected = object;
            if (!head.compare_exchange_strong(expected, next, std::memory_order_acq_rel)) {
                // Objects were pushed in front of it
                previous = expected;
                while (previous->next != object) previous = previous->next;
                previous->next = next;
            }
        } else {
            previous->next = next;
        }
        delete object;
        object = next;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
