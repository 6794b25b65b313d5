/*
 * Ties a hold on the schema latch to an object's lifetime. The blocking constructor and the try
 * functions take the latch first and then record the pointer and mode, so a failed try yields an
 * empty lock. Moves carry pointer, mode and counted flag together, which leaves one object to give
 * each hold back. Destructor and move assignment both end in release, which unlocks before it
 * notifies the latch.
 */
#include "rts/transaction/SchemaLock.hpp"
#include "rts/transaction/SchemaLatch.hpp"
#include <cassert>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SchemaLock::SchemaLock(SchemaLatch* latch, uint32_t mode)
    : latch(mode == None ? nullptr : latch), lockMode(mode == None ? None : mode)
// Take the latch in the mode
{
    // Mode None matches neither branch, so a null latch is accepted only with None. A shared hold
    // taken here stays uncounted.
    if (lockMode == Shared)
        latch->lockShared();
    else if (lockMode == Exclusive)
        latch->lock();
}
//---------------------------------------------------------------------------
SchemaLock SchemaLock::holding(SchemaLatch& latch, uint32_t mode, bool taken)
// Empty when not taken
{
    SchemaLock lock;
    if (taken) {
        lock.latch = &latch;
        lock.lockMode = mode;
    }
    return lock;
}
//---------------------------------------------------------------------------
SchemaLock SchemaLock::tryShared(SchemaLatch& latch)
// Empty when an exclusive holder is inside
{
    return holding(latch, Shared, latch.tryLockShared());
}
//---------------------------------------------------------------------------
SchemaLock SchemaLock::tryTransactionShared(SchemaLatch& latch)
// Counted before the caller publishes the hold
{
    SchemaLock lock = tryShared(latch);
    if (lock.lockMode == Shared) {
        // The flag records the increment below, so that release reports the end of this hold
        // exactly once.
        lock.counted = true;
        latch.transactionHoldTaken();
    }
    return lock;
}
//---------------------------------------------------------------------------
SchemaLock SchemaLock::tryExclusive(SchemaLatch& latch)
// Empty when anybody holds the latch
{
    return holding(latch, Exclusive, latch.tryLock());
}
//---------------------------------------------------------------------------
SchemaLock::SchemaLock(SchemaLock&& other) noexcept
    : latch(std::exchange(other.latch, nullptr)), lockMode(std::exchange(other.lockMode, None)), counted(std::exchange(other.counted, false))
// Move constructor
{
}
//---------------------------------------------------------------------------
SchemaLock& SchemaLock::operator=(SchemaLock&& other) noexcept
// Release, then take over
{
    // Without this test a self-move would release the hold and leave the lock empty.
    if (this != &other) {
        release();
        latch = std::exchange(other.latch, nullptr);
        lockMode = std::exchange(other.lockMode, None);
        counted = std::exchange(other.counted, false);
    }
    return *this;
}
//---------------------------------------------------------------------------
SchemaLock::~SchemaLock()
// Destructor
{
    release();
}
//---------------------------------------------------------------------------
void SchemaLock::release()
// Unlock by mode
{
    // The fields are emptied before unlocking, so a second release, such as the destructor's,
    // finds null and returns.
    SchemaLatch* held = std::exchange(latch, nullptr);
    uint32_t heldMode = std::exchange(lockMode, None);
    bool wasCounted = std::exchange(counted, false);
    if (!held) return;
    if (heldMode == Shared) {
        held->unlockShared();
        if (wasCounted) held->transactionHoldEnded();
    } else {
        held->unlock();
        // Waiters woken before the unlock would find the latch still held exclusively.
        held->wakeWaiters();
    }
}
//---------------------------------------------------------------------------
void SchemaLock::downgrade()
// The exclusive hold becomes one shared hold
{
    assert(lockMode == Exclusive);
    latch->downgrade();
    // The flag counted stays false, so the later release calls unlockShared but not
    // transactionHoldEnded.
    lockMode = Shared;
    latch->wakeWaiters();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
