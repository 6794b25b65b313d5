#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/WaitableWord.hpp"
#include "infra/parallel/Thread.hpp"
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class BufferManagerV;
class CheckpointBatch;
class CheckpointLog;
struct BufferFrame;
//---------------------------------------------------------------------------
/// Writes the dirty pages of a buffer pool back to the page file in the
/// background and trims the write-ahead log behind them. The pool is cut
/// into `buffershards` shards; a pass writes the dirty pages of one shard in
/// every size class, then removes the log files that lie wholly before the
/// oldest log position still needed: the smallest end position recorded at
/// the start of each shard's last completed pass, or the start of the
/// oldest active transaction when that is smaller. The first pass of every
/// cycle starts a new log file, so that the log is trimmed cycle by cycle.
/// The log writer requests passes in proportion to the log volume and, while
/// the log grows, at least a cycle per checkpoint_timeout; workers are
/// throttled while a whole cycle of shards is pending. Recovery ends with a
/// cycle of its own (runCycle), after which the log before it is gone.
///
/// A page copy is written only after the log is durable up to the highest
/// ticket of its batch. A page counts as clean only once its write
/// succeeded: a failed write marks the pages of the batch dirty again, and
/// the shard's position is recorded only when its pass completed, so the
/// log is never trimmed past pages that are not yet written. A failed pass
/// drops the pending passes (workers are not throttled meanwhile) and is
/// kept (hasFailed, raiseFailure) until a later pass, at the next request,
/// succeeds.
///
/// The thread "checkpointer" runs at the minimum SCHED_RR priority where
/// permitted. A checkpointer without pool and log is the workers' pause
/// gate alone; it cannot be started.
class Checkpointer {
    public:
    /// The frames of one shard of a size class: indexes from begin up to, not including, end
    struct ShardSlice {
        /// The first frame index
        uint64_t begin;
        /// One past the last frame index
        uint64_t end;

        bool operator==(const ShardSlice&) const = default;
    };
    /// The most pages of one batch
    static constexpr uint64_t batchPages = 256;
    /// The most bytes of page copies of one batch; longer pages are written alone
    static constexpr uint64_t batchBytes = batchPages * 65536;

    private:
    /// The buffer pool, or null for a gate alone
    BufferManagerV* const bufferManager;
    /// The write-ahead log, or null for a gate alone
    CheckpointLog* const log;
    /// The thread
    Thread thread;
    /// Set from construction until start and again by stop; the thread
    /// checks it between passes
    std::atomic<bool> stopped{true};
    /// The passes requested so far; the idle thread parks on it
    WaitableWord requestedPasses{0};
    /// The passes completed or dropped so far, never above requestedPasses;
    /// throttled workers park on it
    WaitableWord finishedPasses{0};
    /// Makes the read and the raise of requestedPasses one step
    std::mutex requestMutex;
    /// The number of shards S, from `buffershards` at construction
    const uint64_t shardCount;
    /// Workers are throttled while this many passes are pending (S)
    std::atomic<uint64_t> pauseLimit;
    /// The shard of the next pass; only the thread uses it while it runs
    uint64_t currentShard = 0;
    /// Per shard, the log's end position at the start of its last completed
    /// pass; only the thread uses them while it runs
    std::vector<uint64_t> shardPositions;
    /// Set while the last pass failed; failure is written before it
    std::atomic<bool> failed{false};
    /// Guards failure
    mutable std::mutex failureMutex;
    /// The error of the last failed pass
    std::exception_ptr failure;

    /// The passes requested and not yet finished
    uint64_t pendingPasses() const;
    /// The thread's entry
    void checkpointerThreadMain();
    /// Runs passes while they are requested, until stopped
    void run();
    /// Writes the dirty pages of the current shard and trims the log; with
    /// newFile the pass starts a new log file first
    void runPass(CheckpointBatch& batch, bool newFile);
    /// Puts a frame found dirty into the batch, or writes its page alone
    void checkpointFrame(CheckpointBatch& batch, BufferFrame& frame);

    public:
    /// Constructor; stopped. Without pool and log only the pause gate works.
    explicit Checkpointer(BufferManagerV* bufferManager = nullptr, CheckpointLog* log = nullptr);
    /// Destructor; stops a running checkpointer
    ~Checkpointer();
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    /// The frames of a shard of a size class with frameCount frames
    static ShardSlice shardSlice(uint64_t frameCount, uint64_t shard, uint64_t shardCount);

    /// Starts the thread; nothing when it runs. Forgets an earlier failure.
    /// Raises 53000, staying stopped, when no thread can be started.
    void start();
    /// Stops the thread after the pass in progress and drops the pending
    /// passes; nothing when stopped
    void stop();
    /// Runs one pass per shard on the calling thread, writing every page
    /// that is dirty when its shard's pass comes, and trims the log to the
    /// current file; only while the thread does not run. Raises the failure
    /// of a page write.
    void runCycle();
    /// Asks for n more passes
    void requestPasses(uint64_t n);
    /// Are workers to be throttled: at least S passes pending?
    bool isBehind() const;
    /// Returns once the checkpointer is no longer behind
    void waitUntilCaughtUp();

    /// The pause gate as the task scheduler calls it: isBehind
    bool asksWorkersToPause() const { return isBehind(); }
    /// The pause gate as the task scheduler calls it: waitUntilCaughtUp
    void waitWhilePaused() { waitUntilCaughtUp(); }
    /// Throttles workers from this many pending passes on instead of S
    void setPauseLimit(uint64_t limit);

    /// The number of shards
    uint64_t getShardCount() const { return shardCount; }
    /// The passes requested and not yet finished
    uint64_t getPendingPasses() const { return pendingPasses(); }
    /// The shard of the next pass; only while the thread does not run
    uint64_t getCurrentShard() const { return currentShard; }
    /// The recorded shard positions; only while the thread does not run
    const std::vector<uint64_t>& getShardPositions() const { return shardPositions; }
    /// Is the checkpointer stopped (or being stopped)?
    bool isStopped() const { return stopped.load(); }
    /// Did the last pass fail?
    bool hasFailed() const { return failed.load(); }
    /// Raises the failure of the last pass; only when hasFailed
    [[noreturn]] void raiseFailure() const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
