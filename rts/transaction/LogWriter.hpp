#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/Thread.hpp"
#include "rts/transaction/LogFileAppender.hpp"
#include <atomic>
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class LogBuffer;
class WriteAheadLog;
//---------------------------------------------------------------------------
/// The log writer of a WriteAheadLog: its thread ("logwriter", SCHED_RR one
/// step above the minimum when permitted) runs flush cycles, every 100 µs
/// while records arrive and slowing down to one per second when idle. A
/// cycle takes a snapshot of what every thread buffer has published, places
/// the chunks in the log files, syncs once, records the end in the control
/// file and completes the cycle. Cycles and large writes run under the
/// log's mutex, which guards everything here but interval and stopped.
/// A cycle asks the checkpointer for a pass per checkpointStep bytes logged
/// (a whole cycle of passes per max_wal_size, or per walreplaysize when that
/// is smaller: the log a restart replays is about one cycle's),
/// and for one when the log grew but no pass was asked for in
/// checkpointSpacing, so that the log is trimmed also under a light load.
///
/// A log in memory of a database has no restart to serve, only the undo of
/// running transactions: after every cycle it starts a new file once the
/// current one holds inMemoryFileBytes and drops the files before the
/// oldest running transaction's start, so that it holds what those
/// transactions logged and not what the checkpoints would keep.
///
/// After a cycle the writer keeps `walheadroom` bytes of log space reserved
/// ahead, making the next file early when the current one runs short. When
/// that fails (the file system is full) the log is short of space: writing
/// statements are refused (WriteAheadLog::checkWritable) while the reserved
/// rest takes what is in flight, and the writer tries again every
/// roomRetrySpacing until the file can be made.
class LogWriter {
    public:
    /// The bytes after which a log in memory starts a new file
    static constexpr uint64_t inMemoryFileBytes = uint64_t(16) << 20;
    /// The pause between cycles while records arrive, in microseconds
    static constexpr uint64_t shortestInterval = 100;
    /// The longest pause between idle cycles, in microseconds
    static constexpr uint64_t longestInterval = 1000000;
    /// The pause between attempts to make the next file while space is
    /// short, in nanoseconds
    static constexpr uint64_t roomRetrySpacing = 100000000;

    private:
    /// What one buffer had published when the snapshot was taken
    struct Chunk {
        /// The buffer
        LogBuffer* buffer;
        /// The published bytes from the ring's tail on
        const char* data;
        /// Their length
        uint64_t length;
    };

    /// The log
    WriteAheadLog& log;
    /// The pause between cycles in microseconds; atomic, doubled by one
    /// compare-and-swap attempt after an idle cycle
    std::atomic<uint64_t> interval{shortestInterval};
    /// The snapshot of a cycle, reused
    std::vector<Chunk> snapshot;
    /// The log files
    LogFileAppender appender;
    /// The log bytes written
    uint64_t bytesWritten = 0;
    /// bytesWritten at the last checkpoint request
    uint64_t bytesAtLastRequest = 0;
    /// The log bytes per requested checkpoint pass: the smaller of
    /// max_wal_size and walreplaysize, / buffershards, at least 1
    const uint64_t checkpointStep;
    /// The longest time between two requested passes while the log grows:
    /// checkpoint_timeout / buffershards, in nanoseconds
    const uint64_t checkpointSpacing;
    /// When the last pass was requested (or the writer was made), monotonic nanoseconds
    uint64_t lastRequestTime;
    /// The log space kept reserved ahead: `walheadroom`, at most a file
    const uint64_t headroom;
    /// When the next file was last tried in vain, monotonic nanoseconds
    uint64_t lastRoomAttempt = 0;
    /// The thread
    Thread thread;
    /// Asks the thread to end; true while no thread runs
    std::atomic<bool> stopped{true};
    /// Do the log files live in memory?
    const bool inMemory;

    /// The flush cycle; the caller holds the log mutex and started the cycle
    bool flush();
    /// Records the placed bytes' end in the control file (they are durable)
    void recordEnd(uint64_t bytes);
    /// Drops what the buffers published (the log failed) and frees orphans
    void discardPublished();
    /// Drops the files of a log in memory that no running transaction needs
    void trimInMemory();
    /// Makes the next file ahead when the reserved room is below the
    /// headroom; sets or clears the log's shortage of space
    void keepRoom();
    /// The thread's loop
    void run();
    /// The thread's entry
    void logWriterThreadMain();

    public:
    /// Constructor
    explicit LogWriter(WriteAheadLog& log);
    /// Destructor; the thread must have been stopped
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    /// Starts the thread; raises 53000, staying stopped, when no thread can
    /// be started
    void start();
    /// Stops the thread after its last cycle; false when it was not running
    bool stop();
    /// Runs one cycle under the log mutex; an idle cycle doubles the
    /// interval. A log in memory is trimmed afterwards. True when it wrote.
    bool runCycle();
    /// Writes a large record; see WriteAheadLog::writeLarge
    uint64_t writeLarge(const char* data, uint64_t length);
    /// Flushes what was published, then ends the current file unless it is
    /// empty and records the next file's start as the end; returns the end
    uint64_t startNewFile();
    /// Sets the interval back to the shortest and wakes the thread when it was longer
    void requestFastCycles();

    /// The log files
    LogFileAppender& getAppender() { return appender; }
    /// The interval in microseconds
    uint64_t getInterval() const { return interval.load(); }
    /// The log bytes written; the caller holds the log mutex
    uint64_t getBytesWritten() const { return bytesWritten; }
    /// The log bytes per checkpoint pass
    uint64_t getCheckpointStep() const { return checkpointStep; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
