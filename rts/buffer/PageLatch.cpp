#include "rts/buffer/PageLatch.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The bits of the reader count
constexpr uint64_t readerMask = ~(PageLatch::waitersBit | PageLatch::exclusiveBit);
/// The state of a claimed X with exactly one reader left, W ignored
constexpr uint64_t exclusiveWithLastReader = PageLatch::exclusiveBit | PageLatch::readerUnit;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void PageLatch::waitWhileExclusive(uint64_t current, const ParkCondition* stillWanted)
// Announces the waiter with W, then parks until the holder clears X and W
{
    if (!(current & waitersBit) && !state.compare_exchange_strong(current, current | waitersBit)) return;
    ParkingLot::park(&state, [this, stillWanted] {
        uint64_t now = state.load();
        return !(now & exclusiveBit) || !(now & waitersBit) || (stillWanted && !(*stillWanted)());
    });
}
//---------------------------------------------------------------------------
void PageLatch::withdrawReader()
// The last reader to leave hands over to the claimer parked on the version word
{
    uint64_t before = state.fetch_sub(readerUnit);
    if ((before >> 2) == 1) ParkingLot::unpark(&version, false);
}
//---------------------------------------------------------------------------
void PageLatch::clearExclusive()
// One atomic and; a broadcast only when somebody announced a wait
{
    uint64_t before = state.fetch_and(~(exclusiveBit | waitersBit));
    if (before & waitersBit) ParkingLot::unpark(&state, true);
}
//---------------------------------------------------------------------------
bool PageLatch::acquireExclusive(const ParkCondition* stillWanted)
// Takes a free latch, claims one that readers hold and waits for them on the
// version word, or waits on the state word while another thread has X
{
    while (true) {
        if (stillWanted && !(*stillWanted)()) return false;
        uint64_t current = state.load();
        if (current & exclusiveBit) {
            waitWhileExclusive(current, stillWanted);
            continue;
        }
        if (!state.compare_exchange_strong(current, current | exclusiveBit)) continue;
        if (current & readerMask) {
            // Once the readers were seen gone under the bucket lock, the latch
            // is held: X refuses new readers, and a reader counted later is
            // one that withdraws again. That sighting is recorded, since a
            // later look at the state may count such a passing reader.
            struct ReaderWait {
                PageLatch* latch;
                const ParkCondition* stillWanted;
                bool readersGone;
            } wait{this, stillWanted, false};
            ParkingLot::park(&version, [&wait] {
                if ((wait.latch->state.load() & ~waitersBit) == exclusiveBit) return wait.readersGone = true;
                return wait.stillWanted && !(*wait.stillWanted)();
            });
            if (!wait.readersGone) {
                clearExclusive();
                return false;
            }
        }
        if (stillWanted && !(*stillWanted)()) {
            clearExclusive();
            return false;
        }
        return true;
    }
}
//---------------------------------------------------------------------------
bool PageLatch::tryLockExclusive()
// Sets X only while there is neither X nor a reader; W may be set
{
    uint64_t current = state.load();
    while (!(current & ~waitersBit))
        if (state.compare_exchange_weak(current, current | exclusiveBit)) return true;
    return false;
}
//---------------------------------------------------------------------------
bool PageLatch::tryLockShared()
// Adds a reader; one that raced with a claimer of X is taken back
{
    if (state.load() & exclusiveBit) return false;
    if (state.fetch_add(readerUnit) & exclusiveBit) {
        withdrawReader();
        return false;
    }
    return true;
}
//---------------------------------------------------------------------------
bool PageLatch::lockSharedIf(const ParkCondition& stillWanted)
// Adds a reader while X is clear, otherwise parks on the state word
{
    while (true) {
        if (!stillWanted()) return false;
        uint64_t current = state.load();
        if (current & exclusiveBit) {
            waitWhileExclusive(current, &stillWanted);
            continue;
        }
        if (state.fetch_add(readerUnit) & exclusiveBit) {
            withdrawReader();
            continue;
        }
        if (stillWanted()) return true;
        unlockShared();
        return false;
    }
}
//---------------------------------------------------------------------------
void PageLatch::unlockShared()
// Wakes the exclusive claimer when this was the last reader, and the parked
// threads when W was set without X
{
    uint64_t current = state.load();
    if ((current & (exclusiveBit | waitersBit)) == waitersBit && state.compare_exchange_strong(current, (current & ~waitersBit) - readerUnit)) {
        ParkingLot::unpark(&state, true);
        return;
    }
    uint64_t before = state.fetch_sub(readerUnit);
    if ((before & ~waitersBit) == exclusiveWithLastReader) ParkingLot::unpark(&version, false);
    if ((before & (exclusiveBit | waitersBit)) == waitersBit) {
        state.fetch_and(~waitersBit);
        ParkingLot::unpark(&state, true);
    }
}
//---------------------------------------------------------------------------
uint64_t PageLatch::unlockExclusiveModified()
// The version grows before X is cleared, so a reader that sees X clear sees the new version
{
    uint64_t newVersion = version.fetch_add(1) + 1;
    clearExclusive();
    return newVersion << 1;
}
//---------------------------------------------------------------------------
void PageLatch::downgradeToShared()
// Replaces X and W by one reader in one step
{
    uint64_t current = state.load();
    while (!state.compare_exchange_weak(current, (current & readerMask) + readerUnit)) {
    }
    if (current & waitersBit) ParkingLot::unpark(&state, true);
}
//---------------------------------------------------------------------------
bool PageLatch::tryUpgradeLastShared()
// Only from exactly one reader; W is kept
{
    uint64_t current = state.load();
    while ((current & ~waitersBit) == readerUnit)
        if (state.compare_exchange_weak(current, (current & waitersBit) | exclusiveBit)) return true;
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
