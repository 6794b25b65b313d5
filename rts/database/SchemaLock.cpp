/*
 * Holds a latch for a scope: the constructor takes it in the given mode, the destructor gives it
 * back through release, and a move hands the hold on. An empty lock is a null latch with mode
 * None, so both fields change together.
 */
#include "rts/database/SchemaLock.hpp"
#include "infra/parallel/SharedMutex.hpp"
#include <cassert>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SchemaLock::SchemaLock(SharedMutex* latch, uint32_t mode)
    : latch(mode == None ? nullptr : latch), lockMode(mode == None ? None : mode)
// Take the latch in the mode
{
    // None matches neither branch and takes nothing; the other two modes need a non-null latch.
    if (lockMode == Shared)
        latch->lockShared();
    else if (lockMode == Exclusive)
        latch->lock();
}
//---------------------------------------------------------------------------
SchemaLock::SchemaLock(SchemaLock&& other) noexcept
    : latch(std::exchange(other.latch, nullptr)), lockMode(std::exchange(other.lockMode, None))
// Move constructor
{
}
//---------------------------------------------------------------------------
SchemaLock& SchemaLock::operator=(SchemaLock&& other) noexcept
// Release, then take over
{
    if (this != &other) {
        // The hold owned so far must go first, or overwriting the latch pointer would leave it
        // locked.
        release();
        latch = std::exchange(other.latch, nullptr);
        lockMode = std::exchange(other.lockMode, None);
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
    if (latch) {
        if (lockMode == Shared)
            latch->unlockShared();
        else
            latch->unlock();
    }
    // Clearing both lets the destructor run after an explicit release without unlocking twice.
    latch = nullptr;
    lockMode = None;
}
//---------------------------------------------------------------------------
void SchemaLock::downgrade()
// The exclusive hold becomes one shared hold
{
    assert(lockMode == Exclusive);
    latch->downgrade();
    // release picks the unlock call by this mode, so the hold now ends in unlockShared.
    lockMode = Shared;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
