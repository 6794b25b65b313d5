#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/ParkingLot.hpp"
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The latch of a buffer frame: a state word and a version word. The state
/// holds the parked flag W (bit 0), the exclusive flag X (bit 1) and the
/// number of shared holders in steps of 4. The version grows with every
/// modification released through a guard and with every eviction; together
/// with X it forms the optimistic version that lock-free readers validate
/// against. Exclusive lockers take precedence: X is claimed while readers
/// are still inside, which refuses new readers, and the last reader to leave
/// hands over through the version word. Waits park at once, nothing spins.
/// Parking addresses: the state word for threads that wait while X is set,
/// the version word for the one exclusive locker waiting for readers.
class PageLatch {
    public:
    /// Threads are parked on the state word
    static constexpr uint64_t waitersBit = 1;
    /// The exclusive latch is held or claimed
    static constexpr uint64_t exclusiveBit = 2;
    /// One shared holder
    static constexpr uint64_t readerUnit = 4;

    private:
    /// W, X and the reader count; changed only by atomic read-modify-write
    std::atomic<uint64_t> state{0};
    /// The modification counter; only grows, by atomic increments
    std::atomic<uint64_t> version{0};

    /// Sets W (unless set) and parks on the state word until X or W is clear
    /// or the condition is false; returns at once when the state moved on
    void waitWhileExclusive(uint64_t current, const ParkCondition* stillWanted);
    /// The exclusive acquisition, giving up when the condition (if any) is false
    bool acquireExclusive(const ParkCondition* stillWanted);
    /// Removes a reader that was admitted while X was claimed
    void withdrawReader();
    /// Clears X and W; wakes the state word's waiters when W was set
    void clearExclusive();

    public:
    /// Constructor; free, version 0
    constexpr PageLatch() = default;
    PageLatch(const PageLatch&) = delete;
    PageLatch& operator=(const PageLatch&) = delete;

    /// Sets X when there is neither X nor a reader; never waits
    bool tryLockExclusive();
    /// Waits until the latch is held exclusively
    void lockExclusive() { acquireExclusive(nullptr); }
    /// As lockExclusive, but gives up without the latch once the condition
    /// is false; it is checked before each try, while waiting and once more
    /// after acquiring
    bool lockExclusiveIf(const ParkCondition& stillWanted) { return acquireExclusive(&stillWanted); }
    /// Adds a reader unless X is set; never waits
    bool tryLockShared();
    /// Waits for a shared hold; gives up without the latch once the
    /// condition is false, checked again after acquiring
    bool lockSharedIf(const ParkCondition& stillWanted);
    /// Removes one reader
    void unlockShared();
    /// Clears X and W in one step, waking the parked threads; the version is unchanged
    void unlockExclusive() { clearExclusive(); }
    /// Increments the version, then releases; returns the new optimistic version
    uint64_t unlockExclusiveModified();
    /// Increments the version, keeping the latch; returns the new version times two
    uint64_t bumpVersion() { return (version.fetch_add(1) + 1) << 1; }
    /// Turns the exclusive hold into one shared hold
    void downgradeToShared();
    /// Increments the version, then downgrades
    void downgradeModifiedToShared() {
        version.fetch_add(1);
        downgradeToShared();
    }
    /// Turns the only shared hold into the exclusive hold, keeping W
    bool tryUpgradeLastShared();

    /// The optimistic version: version times two plus X; odd while X is set.
    /// The version is read first, so a writer that sets X after it cannot
    /// leave a stale version looking valid.
    uint64_t latchVersion() const {
        uint64_t current = version.load();
        return (current << 1) | ((state.load() & exclusiveBit) >> 1);
    }
    /// The version
    uint64_t getVersion() const { return version.load(); }
    /// The state word (for diagnostics and tests)
    uint64_t getState() const { return state.load(); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
