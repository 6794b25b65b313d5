#pragma once
//---------------------------------------------------------------------------
#include "rts/transaction/TransactionLock.hpp"
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class FileViewMapping;
class Transaction;
class TransactionManager;
class WriteAheadLog;
//---------------------------------------------------------------------------
/// The transaction side of an append-only relation in two files, a data
/// file counting tuples and a string file counting string bytes, each with
/// its published count in its header.
///
/// One transaction at a time appends (the writing transaction, which holds
/// the lock); the others wait at this gate for its end, and a wait that
/// would close a cycle raises 40P01 (TransactionLock). Its tuples and strings lie behind the published counts,
/// seen only by its own readers, until its pre-commit action makes them
/// durable and then publishes both counts; a rollback cuts the appended
/// counts back to the published ones. While a statement of the writing
/// transaction has a writer set up, its readers see the tuples of the
/// statement's start, never those the statement appends.
///
/// With a log, the pre-commit action logs the counts before and after the
/// publication (a RelationPublish record) and waits until the record is
/// durable before it stores the new counts: the headers can reach the disk
/// before the commit record does, and the undo of the record (a rollback,
/// or the recovery of a transaction that did not commit) restores the old
/// counts, so that the relation never keeps the tuples of a transaction
/// whose logged changes elsewhere (its indexes) were undone. The other
/// transactions' readers see the new counts only once the commit record is
/// durable (readableTuples), so that nothing they read is lost by a crash
/// or a failed log.
/// Writers without a registered transaction publish every tuple at once;
/// they must not run while a transaction appends.
///
/// The format provides the file side: reading and storing the published
/// counts and syncing byte ranges. The appended counts and the statement
/// bookkeeping are guarded by the relation's append mutex, which the format
/// holds while it stores tuples.
class RelationWriterLock : public TransactionLock {
    public:
    /// Guards the appended counts and the statement bookkeeping; the relation's
    std::mutex& appendMutex;
    /// The tuples written, published or not; guarded by appendMutex
    uint64_t appendedTuples = 0;
    /// The string bytes written, published or not; guarded by appendMutex
    uint64_t appendedStringBytes = 0;
    /// Does the relation have files (a database with a path)? Set by open
    bool hasFiles = false;
    /// The relation's TableObjectId value, which the publication records
    /// name; set by open
    uint64_t tableObjectId = 0;

    private:
    /// The writers of the writing transaction's running statement that are
    /// set up and not destroyed; guarded by appendMutex
    uint32_t statementWriters = 0;
    /// appendedTuples when the first of statementWriters was set up: what
    /// the statement's own readers see; guarded by appendMutex
    uint64_t statementStartTuples = 0;
    /// Serialises flushes and publications
    std::mutex flushMutex;
    /// The tuples known to be durable; guarded by flushMutex
    uint64_t durableTuples = 0;
    /// The string bytes known to be durable; guarded by flushMutex
    uint64_t durableStringBytes = 0;
    /// The tuple counts before and after the publication of the writing
    /// transaction's commit, for afterCommit; written by the pre-commit
    /// action and read by the end action of the same transaction
    uint64_t committedFrom = 0, committedTo = 0;
    /// Guards the pending commit's fields
    mutable std::mutex pendingMutex;
    /// While the writing transaction's publication waits for its commit
    /// record to become durable, the tuples other transactions may read: the
    /// published count of before; the largest u64 otherwise. Set by the
    /// pre-commit action before it stores the counts; void once
    /// pendingTicket is durable; cleared by the end action of a durable
    /// commit and by an undo. A commit that the log could not make durable
    /// keeps it (a restart undoes the publication).
    uint64_t pendingLimit = ~uint64_t(0);
    /// The flush ticket of the pending commit's record; 0 before it is written
    uint64_t pendingTicket = 0;
    /// The log of the pending commit; null without one
    WriteAheadLog* pendingLog = nullptr;
    /// Is a commit pending: does pendingLimit hold?
    bool pending = false;
    /// A commit's publication for the snapshots that do not see the commit:
    /// they see the tuples of before. A bulk load commits without a
    /// timestamp: its transactions see it by its bulk-load epoch
    struct Publication {
        /// The commit's timestamp; 0 for a bulk load
        uint64_t commitTimestamp;
        /// The published tuples before the commit
        uint64_t tuplesBefore;
        /// The bulk-load epoch of a bulk load; 0 otherwise
        uint64_t epoch = 0;
    };
    /// The publications that an active snapshot may not see, in commit
    /// order; guarded by pendingMutex
    std::vector<Publication> publications;
    /// The transaction manager of the writing transactions; null before
    /// the first publication with a snapshot
    TransactionManager* snapshotManager = nullptr;

    /// Syncs the bytes of the tuples and strings below the given counts that
    /// are not durable yet, then, with headers, both headers; under flushMutex
    void syncThrough(uint64_t tuples, uint64_t stringBytes, bool headers);
    /// The pre-commit action of the writing transaction: makes its tuples
    /// durable, then publishes and syncs the counts
    static void publishForCommit(void* lock);
    /// The end action of the writing transaction: cuts the appended counts
    /// back after a rollback, lets the next transaction write, then runs
    /// afterCommit after a commit
    static void endWriting(void* lock, bool committed);
    /// The commit record action of the writing transaction: records the
    /// ticket that makes its publication readable and the publication for
    /// the snapshots that do not see the commit
    static void recordCommitTicket(void* lock);
    /// Lifts the pending commit's limit; under pendingMutex
    void clearPending();
    /// The readable tuples of a published count; under pendingMutex
    uint64_t readableUnderPending(uint64_t published) const;

    protected:
    /// Constructor; the relation's append mutex
    explicit RelationWriterLock(std::mutex& appendMutex) : appendMutex(appendMutex) {}
    /// Destructor
    ~RelationWriterLock() override;

    /// The published tuple count of the data file header
    virtual uint64_t publishedTuples() const = 0;
    /// The published byte count of the string file header
    virtual uint64_t publishedStringBytes() const = 0;
    /// Stores both published counts, the strings' first (the tuples point
    /// into them); under appendMutex
    virtual void storePublished(uint64_t tuples, uint64_t stringBytes) = 0;
    /// Syncs the bytes of the tuples [fromTuples, toTuples) and of the
    /// strings [fromBytes, toBytes) to the files; raises 58030 when the
    /// system cannot write them. Only with files.
    virtual void syncAppended(uint64_t fromTuples, uint64_t toTuples, uint64_t fromBytes, uint64_t toBytes) = 0;
    /// Syncs both file headers; raises 58030 when that fails. Only with files.
    virtual void syncHeaders() = 0;
    /// Runs after the end of a writing transaction that committed the tuples
    /// [fromTuples, toTuples), outside every lock of the relation, in the
    /// committing thread; must not raise. Nothing by default.
    virtual void afterCommit(uint64_t fromTuples, uint64_t toTuples);

    /// Registers the end and pre-commit actions of the writing transaction
    void taken(Transaction& transaction) override;

    public:
    /// Sets the appended and durable counts to what the files publish when
    /// they are opened: bytes behind them belong to transactions that never
    /// committed
    void resetCounts();
    /// Joins a writer being set up to the current transaction: in a
    /// registered one, makes it the writing transaction (waiting for the end
    /// of another) and counts the writer as one of its statement's; returns
    /// whether it was counted
    bool joinWriter();
    /// Leaves the statement's writers (a writer counted by joinWriter)
    void leaveWriter();
    /// Does an insert publish its tuple at once (no writing transaction)? Under appendMutex
    bool publishesAtOnce() const { return isFree(); }
    /// Is the transaction the writing one?
    bool isWriting(const Transaction* transaction) const { return isHeldBy(transaction); }
    /// The tuples of a published count that the other transactions' readers
    /// see: not those of a commit whose record is not durable yet. Read the
    /// count first.
    uint64_t readableTuples(uint64_t published) const;
    /// The tuples of a published count that a scan of another transaction
    /// sees: the readable ones of the commits its snapshot sees. Read the
    /// count first.
    uint64_t scanTuples(uint64_t published) const;
    /// Does every snapshot, of the active transactions and of later ones,
    /// see all of the first tuples? Then they may change places
    bool everySnapshotSees(uint64_t tuples) const;
    /// The tuples the writing transaction's readers see: its own as well, up
    /// to the start of a statement that appends; under appendMutex
    uint64_t writerVisibleTuples() const { return statementWriters ? statementStartTuples : appendedTuples; }
    /// Restores the published counts of before an undone publication, and
    /// the appended counts with them; syncs the headers. Raises 58030 when
    /// the system cannot write them.
    void restorePublished(uint64_t tuples, uint64_t stringBytes);
    /// Empties the relation of a writer that publishes at once, when no
    /// reader can still read it: every count goes to 0, nothing is logged
    /// or synced; later appends write over the old bytes
    void discardAll();
    /// Registers the replay and undo of the publication records
    static void registerLogRecords();
    /// Makes the published tuples and their strings durable; raises 58030
    /// when the system cannot write them. Nothing to do without files.
    void flush();
    /// The tuples known to be durable: those the files held when they were
    /// opened, raised by every flush and commit
    uint64_t durableTupleCount();

    /// Writes a byte range of a mapping of the file at path through to the
    /// file; raises 58030 when the system refuses
    static void syncRange(const FileViewMapping& mapping, uint64_t begin, uint64_t end, const std::string& path);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
