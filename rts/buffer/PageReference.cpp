#include "rts/buffer/PageReference.hpp"
#include "infra/osdep/ParkingLot.hpp"
#include "infra/util/UnalignedLoad.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/BufferManagerV.hpp"
#include "rts/buffer/PageGuard.hpp"
#include <cassert>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The latch modes of fixPageSlow
enum FixMode : unsigned { optimisticMode = 0, sharedMode = 1, exclusiveMode = 2 };
//---------------------------------------------------------------------------
/// Releases a latch taken shared or exclusively
void releaseLatch(BufferFrame* frame, unsigned mode)
// By the mode
{
    if (mode == sharedMode)
        frame->latch.unlockShared();
    else
        frame->latch.unlockExclusive();
}
//---------------------------------------------------------------------------
/// The frame of the reference latched shared or exclusively: a resident
/// frame whose latch is free without waiting, otherwise through the slow path
BufferFrame* fixLatched(PageReference& reference, PageOwner* owner, unsigned mode)
// The fast path is one load and one atomic operation
{
    uint64_t value = reference.load();
    auto* frame = reinterpret_cast<BufferFrame*>(value);
    if (PageReference::holdsFrame(value) && (mode == sharedMode ? frame->latch.tryLockShared() : frame->latch.tryLockExclusive())) {
        if (reference.load() == value) return frame;
        releaseLatch(frame, mode);
    }
    uint64_t version;
    fixPageSlow(reference, owner, frame, version, mode);
    return frame;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void PageReference::LockRecord::unlock()
// Disarms first, so that a second unlock does nothing
{
    if (!armed) return;
    armed = false;
    reference->unlockTo(saved);
}
//---------------------------------------------------------------------------
uint64_t PageReference::pageId() const
// A frame's page id counts only while the reference still holds the frame
{
    while (true) {
        uint64_t value = word.load();
        assert(!isLocked(value));
        if (!holdsFrame(value)) return value >> 1;
        uint64_t id = reinterpret_cast<BufferFrame*>(value)->pageId.load();
        if (word.load() == value) return id;
    }
}
//---------------------------------------------------------------------------
void PageReference::unswizzle()
// A plain store; the caller owns the word
{
    uint64_t value = word.load();
    if (holdsFrame(value)) word.store(unswizzled(reinterpret_cast<BufferFrame*>(value)->pageId.load()));
}
//---------------------------------------------------------------------------
uint64_t PageReference::settledPageId()
// The record gives the value back on destruction
{
    LockRecord record;
    lock(record);
    uint64_t value = record.saved;
    return holdsFrame(value) ? reinterpret_cast<BufferFrame*>(value)->pageId.load() : value >> 1;
}
//---------------------------------------------------------------------------
void PageReference::prefetch(const OptimisticGuard& parent) const
// Only the first cache line of the page
{
    uint64_t value = word.load();
    if (holdsFrame(value) && parent.isValid()) __builtin_prefetch(reinterpret_cast<BufferFrame*>(value)->page);
}
//---------------------------------------------------------------------------
void PageReference::waitWhileLocked() const
// The unlocker changes the word before it wakes the parked threads
{
    ParkingLot::park(&word, [this] { return word.load() != lockedWithWaiters; });
}
//---------------------------------------------------------------------------
void PageReference::unlockTo(uint64_t value)
// A compare-and-swap while nobody waits; once a waiter announced itself,
// an exchange and a broadcast
{
    uint64_t current = locked;
    if (word.compare_exchange_strong(current, value)) return;
    assert(current == lockedWithWaiters);
    word.exchange(value);
    ParkingLot::unpark(&word, true);
}
//---------------------------------------------------------------------------
void PageReference::lock(LockRecord& record)
// Announces a wait on a locked word, parks while it is locked with waiters,
// and locks any other value
{
    uint64_t value = word.load();
    while (true) {
        if (value == locked) {
            word.compare_exchange_strong(value, lockedWithWaiters);
            value = word.load();
        } else if (value == lockedWithWaiters) {
            waitWhileLocked();
            value = word.load();
        } else if (word.compare_exchange_strong(value, locked)) {
            record.reference = this;
            record.armed = true;
            record.saved = value;
            return;
        }
    }
}
//---------------------------------------------------------------------------
void PageReference::moveFrom(PageReference& other)
// Locks the destination before the source; a moved frame learns its new parent
{
    LockRecord target, source;
    lock(target);
    other.lock(source);
    assert(!holdsFrame(target.saved));
    target.saved = source.saved;
    source.saved = 0;
    if (holdsFrame(target.saved)) reinterpret_cast<BufferFrame*>(target.saved)->parent.exchange(this);
    source.unlock();
    target.unlock();
}
//---------------------------------------------------------------------------
void PageReference::moveFromRecorded(PageReference& other, std::byte* field)
// The page id is read while the reference still holds it
{
    storeField<uint64_t>(field, other.pageId());
    moveFrom(other);
}
//---------------------------------------------------------------------------
void fixPageSlow(PageReference& reference, PageOwner* owner, BufferFrame*& frame, uint64_t& version, unsigned mode)
// Latches a resident frame while the reference holds it, waits while the
// reference is locked, or locks it and loads the page
{
    while (true) {
        uint64_t value = reference.load();
        if (reference.load() != value) continue;
        assert(value);
        if (PageReference::holdsFrame(value)) {
            frame = reinterpret_cast<BufferFrame*>(value);
            version = frame->latch.latchVersion();
            if (reference.load() != value) continue;
            if (mode == optimisticMode) return;
            ParkCondition stillHeld = [&reference, value] { return reference.load() == value; };
            if (!(mode == sharedMode ? frame->latch.lockSharedIf(stillHeld) : frame->latch.lockExclusiveIf(stillHeld))) continue;
            // Changed since, or exclusively latched when the version was read
            if (frame->latch.getVersion() * 2 != version) {
                releaseLatch(frame, mode);
                continue;
            }
            return;
        }
        if (PageReference::isLocked(value)) {
            if (value == PageReference::locked && !reference.compareExchange(value, PageReference::lockedWithWaiters)) continue;
            reference.waitWhileLocked();
            continue;
        }
        if (!reference.compareExchange(value, PageReference::locked)) continue;
        try {
            frame = BufferManagerV::current().readPage(value >> 1, &reference, owner);
        } catch (...) {
            reference.unlockTo(value);
            throw;
        }
        version = frame->latch.getVersion() * 2;
        reference.unlockTo(reinterpret_cast<uint64_t>(frame));
        if (mode == sharedMode)
            frame->latch.downgradeToShared();
        else if (mode == optimisticMode)
            frame->latch.unlockExclusive();
        return;
    }
}
//---------------------------------------------------------------------------
void fixOptimistic(PageReference& reference, OptimisticGuard& guard, PageOwner* owner)
// One load and the frame's version while the page is resident
{
    uint64_t value = reference.load();
    if (PageReference::holdsFrame(value)) {
        auto* frame = reinterpret_cast<BufferFrame*>(value);
        uint64_t version = frame->latch.latchVersion();
        if (reference.load() == value) {
            guard = OptimisticGuard(frame, version);
            return;
        }
    }
    BufferFrame* frame;
    uint64_t version;
    fixPageSlow(reference, owner, frame, version, optimisticMode);
    guard = OptimisticGuard(frame, version);
}
//---------------------------------------------------------------------------
void fixShared(PageReference& reference, SharedGuard& guard, PageOwner* owner)
// The guard's previous latch goes only after the new one is held
{
    guard.replaceFrame(fixLatched(reference, owner, sharedMode));
}
//---------------------------------------------------------------------------
void fixExclusive(PageReference& reference, ExclusiveGuard& guard, PageOwner* owner)
// The guard's previous latch goes only after the new one is held
{
    guard.replaceFrame(fixLatched(reference, owner, exclusiveMode));
}
//---------------------------------------------------------------------------
void allocatePageInto(PageReference& reference, ExclusiveGuard& guard, PageOwner* owner, uint64_t pageId)
// Locks the reference whatever it held, allocates and publishes; a failed
// allocation leaves the reference null
{
    guard.release();
    [[maybe_unused]] uint64_t previous = reference.exchange(PageReference::locked);
    assert(!PageReference::isLocked(previous));
    BufferFrame* frame;
    try {
        frame = BufferManagerV::current().allocateNewPage(pageId, &reference, owner);
    } catch (...) {
        reference.unlockTo(0);
        throw;
    }
    guard.replaceFrame(frame);
    reference.unlockTo(reinterpret_cast<uint64_t>(frame));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
