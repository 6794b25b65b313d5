#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/WaitableWord.hpp"
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The checkpointer of a database, seen from the workers: its pause gate.
/// While the pause count is at or above the pause limit the checkpointer
/// asks workers to pause; a paused worker waits on the count's word until
/// the count is below the limit again. The checkpointer changes count and
/// limit as it works and notifies the word after every change.
class Checkpointer {
    /// The pause count (low 63 bits); waiters park on it
    WaitableWord pauseCount;
    /// The pause limit; changed atomically, followed by a notify of pauseCount
    std::atomic<uint64_t> pauseLimit;

    public:
    /// Constructor; workers are not asked to pause
    Checkpointer();
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    /// Whether workers are asked to pause now
    bool asksWorkersToPause() const;
    /// Returns once workers are no longer asked to pause
    void waitWhilePaused();
    /// Raises the pause count and wakes the paused workers to check again
    void advancePauseCount(uint64_t count);
    /// Changes the pause limit and wakes the paused workers to check again
    void setPauseLimit(uint64_t limit);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
