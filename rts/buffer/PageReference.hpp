#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct BufferFrame;
class ExclusiveGuard;
class OptimisticGuard;
class PageOwner;
class SharedGuard;
//---------------------------------------------------------------------------
/// A 64-bit word naming a page, kept inside a parent page or a root
/// structure: 0 for no page, the even address of the resident page's frame
/// (swizzled), page id * 2 + 1 while the page is not resident, -1 while it
/// is locked (being loaded, allocated, evicted or moved) and -3 while locked
/// with threads parked on the word. A reference that holds a frame is the
/// frame's parent; it moves only through moveFrom and reaches the disk only
/// unswizzled.
class PageReference {
    public:
    /// Locked, nobody waits
    static constexpr uint64_t locked = ~uint64_t(0);
    /// Locked, threads are parked on the word
    static constexpr uint64_t lockedWithWaiters = ~uint64_t(2);

    /// The state of one lock of a reference; unlocks on destruction while armed
    class LockRecord {
        friend class PageReference;

        /// The locked reference
        PageReference* reference = nullptr;
        /// Is the reference locked by this record?
        bool armed = false;

        public:
        /// The value the reference gets back on unlock; the holder may change it
        uint64_t saved = 0;

        /// Constructor
        LockRecord() = default;
        /// Destructor; unlocks when still armed
        ~LockRecord() { unlock(); }
        LockRecord(const LockRecord&) = delete;
        LockRecord& operator=(const LockRecord&) = delete;

        /// Stores saved into the reference and wakes its waiters; only when armed
        void unlock();
    };

    private:
    /// The value; changed only by atomic operations, except unswizzle
    std::atomic<uint64_t> word;

    public:
    /// Constructor; no page
    constexpr PageReference() : word(0) {}
    /// Constructor from a raw value
    explicit constexpr PageReference(uint64_t value) : word(value) {}
    PageReference(const PageReference&) = delete;
    PageReference& operator=(const PageReference&) = delete;

    /// The unswizzled form of a page id
    static constexpr uint64_t unswizzled(uint64_t pageId) { return pageId * 2 + 1; }
    /// Does a value name a resident frame?
    static constexpr bool holdsFrame(uint64_t value) { return value && !(value & 1); }
    /// Is a value one of the locked forms?
    static constexpr bool isLocked(uint64_t value) { return value >= lockedWithWaiters; }

    /// The raw value
    uint64_t load() const { return word.load(); }
    /// Compare-and-swap of the raw value; on failure expected takes the current value
    bool compareExchange(uint64_t& expected, uint64_t desired) { return word.compare_exchange_strong(expected, desired); }
    /// Exchanges the raw value; returns the previous one
    uint64_t exchange(uint64_t desired) { return word.exchange(desired); }
    /// Stores a raw value; the caller owns the word (through the latch of
    /// the page that contains it), and it must not hold a resident frame
    void store(uint64_t value) { word.store(value); }
    /// The word as a frame; the caller knows it is resident
    BufferFrame* frame() const { return reinterpret_cast<BufferFrame*>(word.load()); }
    /// The page id: 0 for no page, for a frame the frame's page id. Must not
    /// be called on a locked reference.
    uint64_t pageId() const;
    /// Replaces a held frame by its page id * 2 + 1 (plain store)
    void unswizzle();
    /// The page id, read under the reference's lock: waits while a child is
    /// being loaded or evicted, and a frame held cannot go meanwhile. For
    /// readers that hold the parent's latch but not the reference.
    uint64_t settledPageId();
    /// Prefetches the first cache line of the child page when the reference
    /// holds a frame and the parent guard is still valid
    void prefetch(const OptimisticGuard& parent) const;

    /// Locks the reference into record, waiting while another thread holds it
    void lock(LockRecord& record);
    /// Unlocks through the record
    static void unlock(LockRecord& record) { record.unlock(); }
    /// Takes over the value of other, which becomes 0; a moved frame gets
    /// this reference as its parent. This must not hold a resident frame.
    void moveFrom(PageReference& other);
    /// As moveFrom, after writing the page id of other (8 bytes, unaligned)
    /// into a field of a log record, which names the moved child
    void moveFromRecorded(PageReference& other, std::byte* field);

    /// Ends a lock of the reference by storing value, waking all parked
    /// threads when there are any
    void unlockTo(uint64_t value);
    /// Parks until the word is no longer locked with waiters
    void waitWhileLocked() const;
};
static_assert(sizeof(PageReference) == 8);
//---------------------------------------------------------------------------
/// Fixes a page optimistically: the guard takes the frame and the
/// optimistic version (odd when the page is exclusively latched); loads the
/// page when it is not resident. The reference must not be null.
void fixOptimistic(PageReference& reference, OptimisticGuard& guard, PageOwner* owner);
/// Fixes a page shared, loading it when needed; the guard's previous latch
/// is released only after the new one is held
void fixShared(PageReference& reference, SharedGuard& guard, PageOwner* owner);
/// Fixes a page exclusively, loading it when needed; the guard's previous
/// latch is released only after the new one is held
void fixExclusive(PageReference& reference, ExclusiveGuard& guard, PageOwner* owner);
/// The slow path of the fix operations, mode 0 optimistic, 1 shared, 2
/// exclusive: waits for a locked reference, loads a page that is not
/// resident and latches the frame as the mode says. Returns the frame and
/// the optimistic version read before latching.
void fixPageSlow(PageReference& reference, PageOwner* owner, BufferFrame*& frame, uint64_t& version, unsigned mode);
/// Makes a new, zero-filled page with the page id the frame of the
/// reference, whatever it held, exclusively latched in the guard. A failed
/// allocation leaves the reference null.
void allocatePageInto(PageReference& reference, ExclusiveGuard& guard, PageOwner* owner, uint64_t pageId);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
