#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/Event.hpp"
#include "rts/transaction/SchemaLock.hpp"
#include "rts/transaction/ThreadLocalSlots.hpp"
#include "rts/transaction/VersionAllocator.hpp"
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class TransactionManager;
//---------------------------------------------------------------------------
/// A registered transaction in an active list. Each transaction embeds its
/// node; the list links it from registration to removal.
struct ActiveTransaction {
    /// The transaction id
    uint64_t transactionId = 0;
    /// A lower bound of the transaction's snapshot, published before the
    /// snapshot was read
    uint64_t snapshot = 0;
    /// The log's end position at registration
    uint64_t logPosition = 0;
    /// The neighbours in registration order
    ActiveTransaction* previous = nullptr;
    ActiveTransaction* next = nullptr;
};
//---------------------------------------------------------------------------
/// Active transactions in registration order. The links and the count are
/// changed by the list's owner (under the shared-list mutex, or by the
/// thread of a local list); the fields of the first node are copied into
/// atomic words that other threads read without a lock.
class ActiveTransactionList {
    /// The oldest node
    ActiveTransaction* head = nullptr;
    /// The newest node
    ActiveTransaction* tail = nullptr;
    /// The number of nodes
    uint64_t count = 0;

    /// Copies the first node's fields, or "none" when empty
    void publishFirst();

    public:
    /// The first node's id; u64 max when empty
    std::atomic<uint64_t> firstId{~uint64_t(0)};
    /// The first node's snapshot bound; u64 max when empty
    std::atomic<uint64_t> firstSnapshot{~uint64_t(0)};
    /// The first node's log position; u64 max when empty
    std::atomic<uint64_t> firstLogPosition{~uint64_t(0)};

    /// Appends a node
    void append(ActiveTransaction& node);
    /// Unlinks a node
    void remove(ActiveTransaction& node);
    /// The number of nodes
    uint64_t size() const { return count; }
};
//---------------------------------------------------------------------------
/// Version allocators of a commit, waiting until no active snapshot can need
/// their versions
struct GarbageEntry {
    /// The commit timestamp
    uint64_t commitTimestamp;
    /// The allocators
    VersionAllocators allocators;
};
/// Version allocators whose records are unlinked, waiting until every
/// transaction that could still read them has ended
struct RetiredEntry {
    /// The next transaction id when the entry was retired
    uint64_t retireId;
    /// The commit timestamp
    uint64_t commitTimestamp;
    /// The allocators
    VersionAllocators allocators;
};
//---------------------------------------------------------------------------
/// The single-threaded and system transactions of one thread, and the
/// garbage of the commits that thread made. Kept by the manager until it is
/// destroyed. Once its thread has exited, the next collection of another
/// thread takes its garbage over, and the next thread without a list takes
/// the list. Touched by its thread only (others read the active list's first
/// fields and holdsGarbage), an exited thread's under the mutex of the
/// lists' thread-local slots.
class LocalTransactionList : public ThreadLocalObject {
    public:
    /// The thread's registered transactions
    ActiveTransactionList active;
    /// Committed allocators waiting for the snapshot horizon
    std::vector<GarbageEntry> garbage;
    /// Unlinked allocators waiting for the oldest active id
    std::vector<RetiredEntry> retired;
    /// While the thread collects garbage: the next transaction id when it
    /// began, else none. A collection runs after its transaction left the
    /// active lists but still walks chains other threads retire records
    /// of, so it holds back frees like an active transaction of that id.
    std::atomic<uint64_t> collectingSince{~uint64_t(0)};
    /// Does garbage or retired hold an entry? Set by the list's collections
    std::atomic<bool> holdsGarbage{false};
    /// The next list of the manager; set before the list is pushed
    LocalTransactionList* nextList = nullptr;
};
//---------------------------------------------------------------------------
/// The transaction manager of a database: hands out transaction ids and
/// commit timestamps, knows the active transactions and derives the
/// horizons from them, owns the garbage of committed versions until it is
/// safe to free, wakes committers whose commit record became durable, and
/// holds the schema lock of an exclusive commit until the older
/// transactions have ended.
///
/// A commit becomes visible to new snapshots only once its commit record is
/// durable: commit timestamps are handed out in commit order, and their
/// flush tickets rise with them, so the visible commit timestamp follows the
/// durable flush cycle. A commit whose record never becomes durable (the log
/// failed) is seen by no later snapshot.
///
/// Transaction ids count up from a first id (2^63 for a new database). A
/// database whose log holds records of earlier runs must continue after the
/// highest id in it (continueTransactionIdsAfter) before the first
/// registration: recovery groups records by id, so a reused id would mix an
/// unfinished transaction with a finished one of an earlier run.
///
/// Lock order: commitMutex and sharedListMutex are never held together.
class TransactionManager {
    public:
    /// The first transaction id of a new database
    static constexpr uint64_t firstTransactionId = uint64_t(1) << 63;
    /// "None" for ids, timestamps and positions
    static constexpr uint64_t none = ~uint64_t(0);
    /// Epoch word flag: a bulk load is in progress
    static constexpr uint64_t loadingFlag = uint64_t(1) << 63;
    /// Epoch word flag: a bulk load committed, older readers may still run
    static constexpr uint64_t loadedFlag = uint64_t(1) << 62;
    /// The epoch bits of the epoch word
    static constexpr uint64_t epochMask = loadedFlag - 1;

    /// What registration hands out
    struct Registration {
        /// The last commit timestamp at registration
        uint64_t snapshot;
        /// The new transaction id
        uint64_t transactionId;
    };
    /// The held commit lock and the commit timestamp it yields
    class CommitGuard {
        friend class TransactionManager;
        /// The held commitMutex
        std::unique_lock<std::mutex> lock;
        /// The committing transaction
        uint64_t transactionId;
        /// The last commit timestamp + 1, read under the mutex
        uint64_t commitTimestamp;

        /// Constructor; takes the mutex
        CommitGuard(std::mutex& mutex, uint64_t transactionId, const std::atomic<uint64_t>& lastCommitTimestamp);

        public:
        /// The commit timestamp
        uint64_t getCommitTimestamp() const { return commitTimestamp; }
        /// Does the guard still hold the mutex?
        bool holds() const { return lock.owns_lock(); }
    };

    private:
    /// A committer waiting until its commit record is durable
    struct DurabilityWaiter {
        /// The flush ticket of the commit record
        uint64_t flushTicket;
        /// Set once the ticket is durable (or the log failed)
        EventNotifier notifier;
        /// The next waiter of the stack
        DurabilityWaiter* next = nullptr;
    };

    /// The database's bulk-load epoch word
    std::atomic<uint64_t>* epochWord;
    /// The next id to hand out
    std::atomic<uint64_t> nextTransactionId;
    /// Orders commits
    std::mutex commitMutex;
    /// The last commit timestamp handed out; written under commitMutex
    std::atomic<uint64_t> lastCommitTimestamp{0};
    /// The last commit timestamp whose commit, and every one before it, is
    /// durable: snapshots read it. Written under visibleMutex.
    std::atomic<uint64_t> visibleCommitTimestamp{0};
    /// Guards pendingCommits and the advance of visibleCommitTimestamp
    std::mutex visibleMutex;
    /// Commit timestamps above the visible one with the flush tickets of
    /// their records, in timestamp order (their tickets do not fall)
    std::deque<std::pair<uint64_t, uint64_t>> pendingCommits;
    /// Lock-free stack of waiting committers
    std::atomic<DurabilityWaiter*> durabilityWaiters{nullptr};
    /// Serialises the notifications that pop waiters
    std::mutex notifyMutex;
    /// The highest flush cycle reported durable; written under notifyMutex
    std::atomic<uint64_t> durableCycle{0};
    /// Set once the log failed; written under notifyMutex
    std::atomic<bool> logFailed{false};
    /// All transactions with a lower id must end before heldSchemaLock is
    /// released; none when nothing is held. Claimed by compare-and-swap.
    std::atomic<uint64_t> pendingReleaseId{none};
    /// The downgraded schema lock of the last exclusive commit; set before
    /// pendingReleaseId, released by the thread that claims pendingReleaseId
    SchemaLock heldSchemaLock;
    /// Guards endingIds
    mutable std::mutex endingMutex;
    /// The ids of transactions that left their list and still run their end
    /// actions, which may use storage that a drop releases; unordered
    std::vector<uint64_t> endingIds;
    /// Guards sharedList
    std::mutex sharedListMutex;
    /// The active multi-threaded transactions
    ActiveTransactionList sharedList;
    /// The id of the per-thread lists
    const uint32_t localSlotId;
    /// Every local list ever created; a lock-free stack
    std::atomic<LocalTransactionList*> localLists{nullptr};
    /// Guards the exited garbage: one collection at a time works on it.
    /// Taken before the lists' slot mutex, never under it.
    std::mutex exitedMutex;
    /// The garbage of exited threads' lists, collected by whichever thread
    /// collects next, never moved into a live thread's list (which would keep
    /// it while that thread idles)
    std::vector<GarbageEntry> exitedGarbage;
    /// The retired entries of exited threads' lists
    std::vector<RetiredEntry> exitedRetired;
    /// Does the exited garbage hold an entry? Set under exitedMutex
    std::atomic<bool> holdsExitedGarbage{false};
    /// The horizon and the oldest active id of the last collection of the
    /// exited garbage: while a long reader holds both, its entries are not
    /// walked again at every commit. Under exitedMutex.
    uint64_t exitedHorizon = 0, exitedOldest = 0;

    /// Registers a node in a list; the caller makes it exclusive
    Registration registerIn(ActiveTransactionList& list, ActiveTransaction& node, uint64_t logPosition, uint64_t& oldestActiveId);
    /// Removes a node from the shared list or the calling thread's list
    void removeFrom(bool shared, ActiveTransaction& node);
    /// Publishes the commit timestamp, to become visible once the ticket is
    /// durable (0: at once after the earlier ones), removes the transaction,
    /// takes its garbage, collects and checks the deferred release
    void finish(bool shared, ActiveTransaction& node, CommitGuard& guard, uint64_t flushTicket, VersionAllocators allocators);
    /// Makes the pending commits whose tickets are durable by a cycle visible, in order
    void advanceVisible(uint64_t durable);
    /// Pushes a durability waiter and returns a waiter on it
    EventWaiter waitForTicket(uint64_t ticket);
    /// Wakes the waiters whose ticket is durable (all when the log failed)
    void wakeWaiters();
    /// Releases heldSchemaLock once the older transactions have ended
    void checkDeferredRelease();
    /// Unlinks the versions of garbage below the horizon, retires them, and
    /// frees the retired allocators below the oldest active id
    void collectEntries(std::vector<GarbageEntry>& garbage, std::vector<RetiredEntry>& retired, uint64_t horizon, uint64_t oldest);
    /// Moves the garbage of exited threads' lists to the exited garbage and
    /// collects it, unless another collection works on it
    void collectExitedGarbage(uint64_t horizon, uint64_t oldest);

    public:
    /// Constructor; epochWord is the database's bulk-load epoch word, firstId
    /// the first id to hand out (at least 2^63)
    explicit TransactionManager(std::atomic<uint64_t>* epochWord, uint64_t firstId = firstTransactionId);
    /// Destructor; frees the local lists with their garbage and releases a
    /// held schema lock. No transaction may be registered.
    ~TransactionManager();
    TransactionManager(const TransactionManager&) = delete;
    TransactionManager& operator=(const TransactionManager&) = delete;

    /// Makes the ids handed out from now on higher than an id used before
    /// (in an earlier run of the database); lower ids change nothing
    void continueTransactionIdsAfter(uint64_t usedId);

    /// Registers a multi-threaded transaction; the oldest active id after
    /// the insertion goes to oldestActiveId
    Registration registerShared(ActiveTransaction& node, uint64_t logPosition, uint64_t& oldestActiveId);
    /// Registers a single-threaded or system transaction in the calling
    /// thread's list; it must end on this thread
    Registration registerLocal(ActiveTransaction& node, uint64_t logPosition, uint64_t& oldestActiveId);
    /// Takes the commit lock; the guard yields the commit timestamp
    CommitGuard lockCommit(uint64_t transactionId);
    /// Ends a commit whose versions carry the guard's timestamp and whose
    /// commit record has the flush ticket: publishes the timestamp, removes
    /// the transaction, takes the allocators as garbage; the waiter is set
    /// once the ticket is durable
    EventWaiter commitShared(ActiveTransaction& node, uint64_t flushTicket, CommitGuard& guard, VersionAllocators allocators);
    /// As commitShared, for a transaction of the calling thread's list
    EventWaiter commitLocal(ActiveTransaction& node, uint64_t flushTicket, CommitGuard& guard, VersionAllocators allocators);
    /// As commitShared without a waiter (aborts)
    void finishShared(ActiveTransaction& node, CommitGuard& guard, VersionAllocators allocators);
    /// As commitLocal without a waiter (aborts)
    void finishLocal(ActiveTransaction& node, CommitGuard& guard, VersionAllocators allocators);
    /// Unregisters a transaction that ended without a commit timestamp
    void removeShared(ActiveTransaction& node);
    /// As removeShared, for a transaction of the calling thread's list
    void removeLocal(ActiveTransaction& node);
    /// Holds an exclusive committer's downgraded schema lock until every
    /// transaction older than the next id has ended
    void holdSchemaLock(SchemaLock lock);

    /// The oldest active transaction id (the next id when none is active),
    /// counting a running garbage collection as active since it began
    uint64_t oldestActiveId() const;
    /// Counts the transaction as unfinished until finishEnding: called before
    /// it leaves its list, when it has end actions to run afterwards
    void beginEnding(uint64_t transactionId);
    /// The transaction's end actions ran
    void finishEnding(uint64_t transactionId);
    /// oldestActiveId, also counting the transactions between beginEnding
    /// and finishEnding: what the storage of a dropped object waits for
    uint64_t oldestUnfinishedId() const;
    /// The oldest active snapshot (the visible commit timestamp + 1 when none
    /// is active): versions stamped below it are needed by no reader
    uint64_t oldestActiveSnapshot() const;
    /// The oldest log position of an active transaction; u64 max when none
    uint64_t oldestActiveLogPosition() const;

    /// A flush cycle completed: wakes the committers waiting for it
    void notifyDurable(uint64_t flushedCycle);
    /// The log failed: wakes every committer (their waits raise the failure)
    void notifyLogFailed();

    /// The calling thread's list: on first use an exited thread's list or a
    /// new one
    LocalTransactionList& localList();
    /// Has the list's thread exited? Under the lists' slot mutex, or as a hint
    static bool threadExited(const LocalTransactionList& list);
    /// Unlinks the versions of garbage below the snapshot horizon and frees
    /// retired allocators below the oldest active id, of the list and of the
    /// threads that exited
    void collectGarbage(LocalTransactionList& list);
    /// The allocators of exited threads' garbage that no thread's list holds
    size_t exitedAllocators();

    /// The next id to hand out
    uint64_t getNextTransactionId() const { return nextTransactionId.load(); }
    /// The last commit timestamp handed out
    uint64_t getLastCommitTimestamp() const { return lastCommitTimestamp.load(); }
    /// The last commit timestamp new snapshots see
    uint64_t getVisibleCommitTimestamp() const { return visibleCommitTimestamp.load(); }
    /// The database's bulk-load epoch word
    std::atomic<uint64_t>& getEpochWord() const { return *epochWord; }
    /// Is a released schema lock still held?
    bool holdsSchemaLock() const { return pendingReleaseId.load() != none; }

    /// The hash of transaction-id keyed tables
    static uint64_t hashTransactionId(uint64_t key);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
