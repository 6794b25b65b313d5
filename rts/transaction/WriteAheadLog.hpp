#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/PageLoggedFile.hpp"
#include "infra/osdep/WaitableWord.hpp"
#include "rts/buffer/CheckpointLog.hpp"
#include "rts/transaction/LogBuffer.hpp"
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
class ExclusiveGuard;
class LogWriter;
class Transaction;
struct LogRecordHeader;
template <typename T>
class TypedSetting;
//---------------------------------------------------------------------------
/// The setting `max_wal_size`: the log volume (bytes) after which every
/// buffer shard has been checkpointed once
extern TypedSetting<uint64_t> maxWalSizeSetting;
/// The setting `checkpoint_timeout` (milliseconds): while the log grows,
/// every buffer shard is checkpointed at least once in this time, however
/// little is logged; read when a log is made
extern TypedSetting<uint64_t> checkpointTimeoutSetting;
/// The setting `walreplaysize`: about the most log a restart after a crash
/// replays; a checkpoint cycle runs per this much log when it is below
/// max_wal_size. Read when a log is made.
extern TypedSetting<uint64_t> walReplaySizeSetting;
/// The setting `walheadroom`: the log space kept reserved ahead; while it
/// cannot be, writing statements are refused
extern TypedSetting<uint64_t> walHeadroomSetting;
/// The test setting `walspacefaultfile`: while a file exists at this path,
/// no log file can be made, as on a full file system; empty for none
extern TypedSetting<std::string> walSpaceFaultFileSetting;
/// Parses a size: decimal digits, optionally followed by one unit letter (B
/// or b bytes, K or k KiB, M or m MiB, G or g GiB; MiB without a letter),
/// raised to 1024 when smaller. An empty text or any other character is
/// rejected (target unchanged).
bool parseMaxWalSize(uint64_t& target, std::string_view text);
/// The value of `max_wal_size` when the program started; later changes of
/// the setting do not reach the logs
uint64_t startupMaxWalSize();
//---------------------------------------------------------------------------
/// What a log needs from the database that owns it: the transaction
/// manager's horizon and durability wake-ups, and the checkpointer's work.
/// The defaults do nothing and report no active transaction.
class WriteAheadLogClient {
    public:
    /// Destructor
    virtual ~WriteAheadLogClient();
    /// A flush cycle completed: every ticket up to flushedCycle is durable.
    /// Called by the log writer under the log mutex.
    virtual void notifyDurable(uint64_t flushedCycle);
    /// The log failed: no ticket above the flushed cycle will ever become
    /// durable, and waitDurable raises for them
    virtual void notifyLogFailed();
    /// The smallest log start position of the active transactions; the
    /// largest u64 when none is active
    virtual uint64_t oldestActiveLogPosition();
    /// Asks the checkpointer for passes, in proportion to the log written
    virtual void addCheckpointWork(uint64_t passes);
};
//---------------------------------------------------------------------------
/// The write-ahead log of one database at path P: the control file P.wal
/// (end position at offset 0, first file number at offset 8; updated whole
/// through its page log), and the log files P.wal.<16 hex digits>. Threads
/// publish records in their own LogBuffers; the log writer thread copies
/// them into the current file, makes them durable with one sync per flush
/// cycle, records the new end in the control file and completes the cycle,
/// which releases every waiter whose flush ticket it covers.
///
/// A failed write, sync, file creation or control-file update fails the
/// log for good: no later cycle completes, every wait for a ticket that was
/// not durable before raises the failure (SQLSTATE 58030), and files are no
/// longer trimmed.
///
/// The log is the buffer manager's DurabilityWaiter: a page is written only
/// once waitDurable has returned for the ticket of its last change; it is
/// the checkpointer's CheckpointLog, which it trims.
class WriteAheadLog final : public CheckpointLog {
    friend class LogWriter;

    /// The database's hooks; null for none
    WriteAheadLogClient* const client;
    /// The database path P
    const std::string path;
    /// True while recovery replays the log; set and read by the thread that
    /// opens the database
    bool replaying = true;
    /// Serialises flush cycles and large writes
    std::mutex logMutex;
    /// Serialises file removal (checkpointer, stop, recovery)
    std::mutex removalMutex;
    /// The control file
    PageLoggedFile controlFile;
    /// The first log file still kept; written under removalMutex
    std::atomic<uint64_t> firstFileNumber{0};
    /// The durable end of the log; written under logMutex (or before the
    /// writer runs and after it stopped)
    std::atomic<uint64_t> endPositionWord{0};
    /// The completed flush cycles; waiters park on it
    WaitableWord flushedCycle{0};
    /// Incremented under logMutex at the start of every flush cycle; read
    /// by producers after they publish
    std::atomic<uint64_t> currentCycle{1};
    /// The highest ticket some thread waits for; the idle log writer parks on it
    WaitableWord requestedCycle{0};
    /// Set once, when the log failed; the message is written before it
    std::atomic<bool> failed{false};
    /// Guards failureMessage and shortageMessage
    mutable std::mutex failureMutex;
    /// The error of the failure
    std::string failureMessage;
    /// Set while the log writer cannot reserve its headroom (the file system
    /// is full); cleared once it could
    std::atomic<bool> spaceShort{false};
    /// The error of the shortage
    std::string shortageMessage;
    /// The thread buffers
    LogBufferList buffers;
    /// The log writer
    std::unique_ptr<LogWriter> writer;

    /// Writes one u64 of the control file; a failure fails the log (false).
    /// With syncLater the update is durable through the control file's
    /// page log, and syncControlFile completes it.
    bool writeControlWord(uint64_t offset, uint64_t value, bool syncLater = false);
    /// Syncs the control file's last update in place; a failure fails the log (false)
    bool syncControlFile();
    /// Fails the log with a message (the first failure wins) and wakes every waiter
    void fail(const std::string& message);
    /// Removes the files that are not part of the log as open read it from
    /// the control file: those below the first file, which a crash in
    /// removeFilesBelow leaves behind (no later removal looks below the
    /// first file), and those above the end's file, made by the writer
    /// before the crash but never recorded; neither holds a needed record
    void removeFilesOutsideLog();

    public:
    /// Constructor; client may be null
    WriteAheadLog(WriteAheadLogClient* client, std::string path);
    /// Destructor; stops the log writer, frees the buffers, closes the files
    ~WriteAheadLog();
    WriteAheadLog(const WriteAheadLog&) = delete;
    WriteAheadLog& operator=(const WriteAheadLog&) = delete;

    /// For a new database: creates the control file (zero-filled) and log
    /// file 0; false when either cannot be created
    bool create();
    /// For an existing database: opens the control file (completing an
    /// interrupted update) and reads end position and first file number;
    /// the log file of the end position is cut to end exactly there, which
    /// drops a torn tail. The log is replaying afterwards. False when the
    /// control file cannot be read or does not fit its files.
    bool open();
    /// After open and replay: continues the log in a new file behind the end
    /// position's file, records it as the end and starts the log writer;
    /// false when the file or the control file cannot be written
    bool continueInNewFile();
    /// For an existing database (LogRecovery.cpp): opens the log, replays the
    /// catalog and page records the database and page files lack, runs the
    /// database's start-up passes, undoes the transactions that neither
    /// committed nor aborted (each gets an abort record), continues the log
    /// in a new file, removes the files no longer needed and starts the
    /// checkpointer. False when the control file or a log file cannot be
    /// read (nothing is replayed then) or the new file cannot be created.
    /// Replay and undo errors (XX000) propagate.
    bool recover(Database& database);

    // Replay by record kind (LogReplay.cpp); errors are XX000

    /// Replays a page record on the page the guard holds exclusively
    static void redo(const char* payload, uint64_t length, ExclusiveGuard& guard, const LogRecordHeader& header);
    /// Replays a catalog or statement record in the current (recovery)
    /// transaction's database
    static void redoLogical(const char* payload, uint64_t length, const LogRecordHeader& header);
    /// Undoes a record in the current transaction; the kind's handler writes
    /// the compensation record
    static void undo(const char* payload, uint64_t length, const LogRecordHeader& header);

    // Rollback of a transaction from its records (TransactionRollback.cpp)

    /// Undoes every record a rolling-back transaction logged, newest first
    /// across its thread parts (descending LSN, the order recovery uses), in
    /// the transaction's context: from the rings of its threads' log buffers
    /// when they still hold all of it, else from the log files of the
    /// transaction's log. The undo handlers write compensation records, which
    /// advance the transaction's lastLsn (raised by the caller to the maximum
    /// over its parts first). A transaction that logged nothing needs nothing.
    static void rollback(Transaction& transaction);
    /// The ring path: copies the transaction's records out of the rings of
    /// its parts' log buffers, then undoes them. False, with nothing undone,
    /// when a ring no longer holds all of a part's records (a record went to
    /// a private block, the ring wrapped before or during the copy, the
    /// part's thread has exited).
    static bool rollbackFromBuffers(Transaction& transaction);
    /// The file path: waits until everything published is durable, reads the
    /// transaction's records from the log files from its log start position
    /// on, then undoes them. A log file that cannot be read ends the process
    /// ("fatal error: unable to read log for transaction rollback", exit
    /// status 1): the transaction cannot be undone, so the database must
    /// recover.
    static void rollbackFromFiles(Transaction& transaction);
    /// Starts the log writer thread
    void startWriter();
    /// Stops the log writer (its last cycle runs) and, with trim, trims the
    /// log: files below the oldest active transaction's start go, and
    /// without active transactions the end moves to the next file number,
    /// leaving no log file. Without trim every file stays, for a database
    /// whose pages or database file could not be written. Returns at once
    /// when the writer is not running.
    void stop(bool trim = true);

    /// Returns when the ticket's flush cycle is complete; wakes an idle log
    /// writer. Raises the log's failure (SQLSTATE 58030) when the ticket did
    /// not become durable before the log failed.
    void waitDurable(uint64_t ticket) override;
    /// As waitDurable, without waking the log writer
    void waitFlushed(uint64_t ticket) override;
    /// Runs one flush cycle on the calling thread; true when it wrote
    bool flushCycle();
    /// Writes a record of 8 MiB or more at once, after everything published
    /// before it; returns its flush ticket, which is complete on return
    /// unless the log failed
    uint64_t writeLarge(const char* data, uint64_t length);
    /// The ticket of a record published now
    uint64_t currentTicket() const { return currentCycle.load(); }
    /// Makes an idle log writer flush at the shortest interval again
    void requestFastCycles();

    /// The smallest log start position of the active transactions, as the
    /// database reports it; the largest u64 without a database or when none
    /// is active
    uint64_t oldestActiveLogPosition() const override;
    /// Removes the log files wholly before a position
    void truncateBefore(uint64_t position) override;
    /// Ends the current log file unless it is empty; what was published
    /// before goes into it, what comes later into the next file
    uint64_t startNewFile() override;
    /// Removes the log files below a number, after recording it as the first
    /// file in the control file
    void removeFilesBelow(uint64_t number);

    /// The calling thread's buffer (created on first use) with the current
    /// ring head as start
    LogBufferHandle threadBuffer();
    /// The calling thread's buffer, without a handle
    LogBuffer* localBuffer();

    /// The durable end of the log
    uint64_t endPosition() const override { return endPositionWord.load(); }
    /// The first log file still kept
    uint64_t getFirstFileNumber() const { return firstFileNumber.load(); }
    /// The name of log file number
    std::string fileName(uint64_t number) const;
    /// The database path
    const std::string& getPath() const { return path; }
    /// Is recovery replaying the log?
    bool isReplaying() const { return replaying; }
    /// Ends or starts replaying
    void setReplaying(bool value) { replaying = value; }
    /// The completed flush cycles
    uint64_t getFlushedCycle() const { return flushedCycle.load(); }
    /// Has the log failed?
    bool hasFailed() const { return failed.load(); }
    /// Raises the log's failure
    [[noreturn]] void raiseFailure() const;
    /// Is the log writer short of reserved space?
    bool isSpaceShort() const { return spaceShort.load(std::memory_order_relaxed); }
    /// Records whether the log writer is short of space, and the file it
    /// could not make
    void setSpaceShort(bool value, uint64_t fileNumber);
    /// Before a statement that writes: raises the log's failure (58030), or
    /// 53100 while the log is short of space. Reading goes on meanwhile.
    void checkWritable() const;
    /// The pause between idle flush cycles, in microseconds
    uint64_t getFlushInterval() const;
    /// The log bytes written so far
    uint64_t getBytesWritten();
    /// The log bytes per checkpoint pass the log writer asks for
    uint64_t getCheckpointStep() const;
    /// The thread buffers
    const LogBufferList& getBuffers() const { return buffers; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
