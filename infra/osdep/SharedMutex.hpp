#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A reader-writer lock held entirely in one 64-bit word. A waiting writer
/// keeps new readers out, except those that ask to join the readers it waits for. Waiters sleep in the parking lot: a writer until
/// the readers and the exclusive holder have left, a reader until the
/// exclusive holder has left and no writer waits.
class SharedMutex {
    public:
    /// Held exclusively
    static constexpr uint64_t exclusiveBit = uint64_t(1) << 63;
    /// A writer waits; new readers stay out
    static constexpr uint64_t writerWaitingBit = uint64_t(1) << 62;
    /// Threads are parked on the word
    static constexpr uint64_t parkedBit = uint64_t(1) << 61;
    /// The number of readers inside
    static constexpr uint64_t readerMask = parkedBit - 1;

    protected:
    /// The lock state; changed only by atomic read-modify-write operations
    std::atomic<uint64_t> word{0};

    private:
    /// Parks while one of the blocking bits and bit 61 are set
    void waitForRelease(uint64_t blocking);

    public:
    /// Constructor; unlocked
    constexpr SharedMutex() = default;
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;

    /// Takes the lock exclusively
    void lock();
    /// Takes the lock exclusively if nobody holds it; true when taken
    bool tryLock();
    /// Releases the exclusive hold
    void unlock();
    /// Takes a shared hold
    void lockShared();
    /// Takes a shared hold, waiting only while a writer holds the lock: a
    /// writer that waits for the readers does not keep this one out. For
    /// short reads of a thread that must not wait for the longest reader
    void lockSharedBesideWaitingWriter();
    /// Takes a shared hold unless a writer holds or waits; true when taken
    bool tryLockShared();
    /// Releases a shared hold
    void unlockShared();
    /// Turns the exclusive hold into one shared hold
    void downgrade();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
