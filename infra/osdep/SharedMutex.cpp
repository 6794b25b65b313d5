#include "infra/osdep/SharedMutex.hpp"
#include "infra/osdep/ParkingLot.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void SharedMutex::waitForRelease(uint64_t blocking)
// Stops waiting once none of the blocking bits is set or the parked bit was
// cleared; every change that may let a waiter in clears the parked bit and
// unparks (the last reader's exit, unlock, downgrade)
{
    ParkingLot::spinThenPark(&word, [this, blocking] {
        uint64_t current = word.load();
        return !(current & blocking) || !(current & parkedBit);
    });
}
//---------------------------------------------------------------------------
bool SharedMutex::tryLock()
// Sets bit 63 while there is neither an exclusive holder nor a reader; bits
// 62 and 61 do not prevent it
{
    uint64_t current = word.load();
    while (!(current & exclusiveBit) && !(current & readerMask))
        if (word.compare_exchange_weak(current, current | exclusiveBit)) return true;
    return false;
}
//---------------------------------------------------------------------------
void SharedMutex::lock()
// Announces the waiting writer and the parked state together, then waits
{
    while (true) {
        if (tryLock()) return;
        uint64_t current = word.load();
        if (!(current & parkedBit) && !word.compare_exchange_strong(current, current | writerWaitingBit | parkedBit)) continue;
        waitForRelease(exclusiveBit | readerMask);
    }
}
//---------------------------------------------------------------------------
bool SharedMutex::tryLockShared()
// Adds a reader unless a writer holds or waits; an addition that raced with
// an exclusive holder is taken back as a reader's exit
{
    if (word.load() & (exclusiveBit | writerWaitingBit)) return false;
    if (word.fetch_add(1) & exclusiveBit) {
        unlockShared();
        return false;
    }
    return true;
}
//---------------------------------------------------------------------------
void SharedMutex::lockShared()
// As tryLockShared; when kept out, marks the word as parked and waits
{
    while (true) {
        uint64_t current = word.load();
        if (!(current & (exclusiveBit | writerWaitingBit))) {
            if (!(word.fetch_add(1) & exclusiveBit)) return;
            unlockShared();
        }
        current = word.load();
        if (!(current & parkedBit) && !word.compare_exchange_strong(current, current | parkedBit)) continue;
        waitForRelease(exclusiveBit | writerWaitingBit);
    }
}
//---------------------------------------------------------------------------
void SharedMutex::lockSharedBesideWaitingWriter()
// As lockShared, blocked by the exclusive holder alone. The waiting writer
// stays announced and gets the lock once this reader has left as well
{
    while (true) {
        uint64_t current = word.load();
        if (!(current & exclusiveBit)) {
            if (!(word.fetch_add(1) & exclusiveBit)) return;
            unlockShared();
        }
        current = word.load();
        if (!(current & parkedBit) && !word.compare_exchange_strong(current, current | parkedBit)) continue;
        waitForRelease(exclusiveBit);
    }
}
//---------------------------------------------------------------------------
void SharedMutex::unlock()
// Clears bits 63 to 61, leaving the reader bits; wakes the parked threads
{
    uint64_t current = word.load();
    while (!word.compare_exchange_weak(current, current & readerMask)) {
    }
    if (current & parkedBit) ParkingLot::unpark(&word, true);
}
//---------------------------------------------------------------------------
void SharedMutex::unlockShared()
// The last reader clears the parked bit and wakes the parked threads. An
// addition taken back counts as a reader too: the exclusive holder may have
// left meanwhile and a writer parked until that reader is gone.
{
    uint64_t before = word.fetch_sub(1);
    if ((before & readerMask) != 1 || !(before & parkedBit)) return;
    uint64_t current = word.load();
    while ((current & parkedBit) && !word.compare_exchange_weak(current, current & ~parkedBit)) {
    }
    ParkingLot::unpark(&word, true);
}
//---------------------------------------------------------------------------
void SharedMutex::downgrade()
// The word becomes its reader bits plus one, bits 63 to 61 cleared
{
    uint64_t current = word.load();
    while (!word.compare_exchange_weak(current, (current & readerMask) + 1)) {
    }
    if (current & parkedBit) ParkingLot::unpark(&word, true);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
