#pragma once
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A lock that one thread takes and another may release, as a job taken by
/// a connection's thread and ended by a worker. Taking a free lock and
/// releasing one nobody waits for are one atomic operation each; only a
/// release with waiters goes to the parking lot.
class HandoverLock {
    /// 0 free, 1 held, 2 held and a thread may be parked on the word
    std::atomic<uint32_t> state{0};

    public:
    /// Constructor; the lock is free
    constexpr HandoverLock() = default;
    HandoverLock(const HandoverLock&) = delete;
    HandoverLock& operator=(const HandoverLock&) = delete;

    /// Takes the lock, waiting while another holder has it
    void acquire();
    /// Takes the lock when it is free; true when taken
    bool tryAcquire();
    /// Releases the lock; any thread may release it
    void release();
    /// Is the lock held now? (for diagnostics and tests)
    bool isHeld() const { return state.load() != 0; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
