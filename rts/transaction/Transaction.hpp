#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/MemoryBudget.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/parallel/Event.hpp"
#include "infra/parallel/TaskTransaction.hpp"
#include "rts/runtime/ValueContext.hpp"
#include "rts/transaction/LogBuffer.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/SchemaLock.hpp"
#include "rts/transaction/ThreadLocalSlots.hpp"
#include "rts/transaction/TransactionManager.hpp"
#include "rts/transaction/VersionAllocator.hpp"
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExecutionTrace;
class Database;
class RuntimeException;
class GateWake;
class SchemaLatch;
class TaskGate;
class Session;
class SystemTransaction;
class Transaction;
class WriteAheadLog;
template <typename T>
class TypedSetting;
//---------------------------------------------------------------------------
/// The setting "statementmemorylimit": the bytes of run-time memory a
/// statement may hold (0: no limit); by default defaultStatementMemoryLimit
extern TypedSetting<uint64_t> statementMemoryLimitSetting;
/// Three tenths of the memory the process may use (the physical memory or
/// its control group's limit), at least 64 MiB: four fifths of the total
/// limit's default, so that other sessions keep room beside one large
/// statement
uint64_t defaultStatementMemoryLimit();
/// The setting "totalmemorylimit": the bytes of run-time memory all
/// statements together may hold (0: no limit); by default
/// defaultTotalMemoryLimit. Taken at every statement's start.
extern TypedSetting<uint64_t> totalMemoryLimitSetting;
/// Three eighths of the memory the process may use, at least 128 MiB: what
/// the statements may hold together beside the buffer pool (by default half
/// the memory) and the server's own (code, catalog, compiled plans, the
/// buffers of idle connections), which keep the last eighth
uint64_t defaultTotalMemoryLimit();
/// The account that every transaction's memory budget shares: the run-time
/// memory of all statements together, limited by totalmemorylimit
MemoryBudget& statementsMemoryBudget();
//---------------------------------------------------------------------------
/// Where a transaction stands between statements
enum class TransactionState : uint8_t {
    /// No transaction is active
    Idle = 0,
    /// A statement runs in a transaction of its own
    Implicit = 1,
    /// Inside BEGIN ... COMMIT
    Block = 2,
    /// A block whose statement failed: rolled back, waiting for its end
    Aborted = 3
};
//---------------------------------------------------------------------------
/// One thread's part of a transaction: its log records' LSN chain and
/// thread part id, its hold on the thread's log buffer and its version
/// records. A single-threaded transaction has one inline part (id 0);
/// the parts of a multi-threaded one are created lazily per worker thread,
/// found through the thread's ThreadLocalSlots entry, and outlive single
/// transactions (reset at each end; parts of exited threads are dropped).
class TransactionThreadState : public ThreadLocalObject {
    public:
    /// The transaction
    Transaction* owner = nullptr;
    /// The LSN of the last record this part wrote in the current transaction
    uint64_t lastLsn = noLsn;
    /// The id in the headers of this part's log records
    uint32_t threadPartId = 0;
    /// The hold on the thread's log buffer
    LogBufferHandle logBuffer;
    /// Was logBuffer taken for the current transaction?
    bool logBufferTaken = false;
    /// The part's version records; null until needed
    std::unique_ptr<VersionAllocator> versions;
    /// The next part of the transaction; set before the part is pushed
    TransactionThreadState* next = nullptr;

    /// The calling thread's part of a multi-threaded transaction, created
    /// when missing
    static TransactionThreadState& lookupOrCreate(Transaction& transaction);
    /// Forgets the current transaction's records and versions
    void reset();
};
//---------------------------------------------------------------------------
/// An action that a transaction runs before it reports its commit, such as
/// making the rows it appended to a file durable: function(context)
struct PreCommitAction {
    /// The function; raises when the commit must fail
    void (*function)(void* context);
    /// Its argument
    void* context;

    /// Same function and argument?
    bool operator==(const PreCommitAction& other) const = default;
};
//---------------------------------------------------------------------------
/// An action that a transaction runs when it ends, after its commit or
/// rollback took effect, such as releasing what it reserved:
/// function(context, committed)
struct TransactionEndAction {
    /// The function; must not raise
    void (*function)(void* context, bool committed);
    /// Its argument
    void* context;

    /// Same function and argument?
    bool operator==(const TransactionEndAction& other) const = default;
};
//---------------------------------------------------------------------------
/// The id of a transaction whose records recovery replays or undoes
struct RecoveredTransactionId {
    /// The id from the log
    uint64_t value;
};
//---------------------------------------------------------------------------
/// A transaction: the unit of isolation and logging, and the context the
/// tasks of its statements run in. A connection owns one object for its
/// whole life; the object cycles through transactions: it registers with the
/// transaction manager when a statement or BEGIN starts one and is reset
/// when it commits or rolls back. It is also the transaction-lifetime
/// memory pool, and owns the schema lock and the thread parts.
///
/// Statement boundaries: every statement that is not transaction control
/// starts with startStatement and ends with commitIfActive or
/// abortStatement; a failure in a block leaves the transaction Aborted
/// until COMMIT or ROLLBACK.
///
/// Visibility: a change stamped v is visible when v is at most the
/// snapshot or equals the transaction's id.
class Transaction {
    friend class SystemTransaction;
    friend class TransactionThreadState;
    /// Declares the fields that generated code reads to the IR
    friend struct RuntimeTypeTable;

    public:
    /// Length of the name, terminating zero included
    static constexpr unsigned threadNameLength = 16;

    /// The account of the running statement's memory: the memory pool's and
    /// that of the pools its operators own; its bytes count in
    /// statementsMemoryBudget as well. Declared first, so that it outlives
    /// them.
    MemoryBudget memoryBudget;
    /// The memory of the transaction's temporary and transient values,
    /// charged to memoryBudget. Starts on initialPoolRegion.
    MemoryPool memoryPool;

    /// 0 normally; 1 asks every worker of the transaction to stop picking
    /// work and the running statement to fail with "canceled". Set by atomic
    /// stores or exchanges from any thread; cleared by registration, by
    /// clearCancel and when the cancel window closes (see terminated and
    /// cancelRequested for what stays).
    std::atomic<uint8_t> canceled{0};
    /// The name that worker threads take while they run the transaction's
    /// tasks (with `threadnaming` on); zero-terminated, empty at creation
    char threadName[threadNameLength] = {};
    /// The cached local timestamp of the session's time zone; 0 = not taken.
    /// Set once by compare-and-swap from 0; cleared when a transaction starts
    /// and when it ends.
    std::atomic<uint64_t> localTimestamp{0};
    /// The cached current timestamp; 0 = not taken. As localTimestamp.
    std::atomic<uint64_t> currentTimestamp{0};

    private:
    /// The database; not owned
    Database* database;
    /// The database's log; null without one
    WriteAheadLog* log;
    /// The session the transaction runs for; may be null
    Session* session;
    /// The oldest active transaction id at registration
    uint64_t oldestActiveAtStart = 0;
    /// The id assigned at registration
    uint64_t transactionId = 0;
    /// The last commit timestamp at registration; set while active
    std::optional<uint64_t> snapshot;
    /// The commit timestamp of the running commit; 0 when it has none
    uint64_t commitTimestamp = 0;
    /// Must the running commit take a commit timestamp though it wrote no
    /// versions and no log records? Set by a pre-commit action
    bool commitTimestampRequired = false;
    /// The database's catalog version read before registration; one no
    /// version has when a catalog commit became visible meanwhile
    uint64_t catalogVersionAtStart = 0;
    /// The schema latch's count of ended index builds, read before the
    /// snapshot was taken
    uint64_t buildsEndedAtStart = 0;
    /// The bulk-load epoch the transaction sees; set while active
    std::optional<uint64_t> epoch;
    /// The log's end position at registration; 0 when inactive
    uint64_t logStartPosition = 0;
    /// The LSN of the last record written with the compensation header;
    /// during rollback the maximum over all parts
    uint64_t lastLsn = noLsn;
    /// The flush ticket of the last commit record; 0 when none was written
    uint64_t commitTicket = 0;
    /// The state
    TransactionState state = TransactionState::Idle;
    /// Is the transaction registered with the transaction manager?
    bool registered = false;
    /// Only one thread part, held inline?
    const bool singleThreaded;
    /// Set while rollback undoes the transaction
    bool rollingBack = false;
    /// Does the transaction refuse writes? From the session's default at its
    /// start, BEGIN's mode or SET TRANSACTION, until its end
    bool readOnly = false;
    /// Has a statement other than SET or SHOW run in it? A read-only
    /// transaction then stays read-only.
    bool queried = false;
    /// Had a statement other than SET or SHOW run before the last one counted in queried?
    bool queriedBefore = false;
    /// Is the current statement counted in queried already? A statement takes
    /// its schema lock while it compiles, before it counts, or (EXECUTE,
    /// COPY, catalog changes) while it runs, after
    bool statementQueried = false;
    /// Is the transaction counted as ending (beginEnding)?
    bool countedEnding = false;
    /// Must a commit be visible before the end actions run? Set for an
    /// index build, whose end lets waiting writers take new snapshots
    bool endActionsSeeCommit = false;
    /// Has the transaction changed the catalog?
    bool catalogChanged = false;
    /// The continuous-view versions the running statement reads, by view
    /// state: set where the statement passed a view's refresh gate, before
    /// its plan runs; cleared when a statement starts passing its gates and
    /// when a transaction starts
    std::vector<std::pair<const void*, uint32_t>> statementViewVersions;
    /// The reader counts of the continuous views whose rows the
    /// transaction may read: each holds one count, given back when the
    /// transaction ends
    std::vector<std::shared_ptr<std::atomic<uint32_t>>> viewReaderCounts;
    /// The owning system transaction; null for all others
    SystemTransaction* systemTransaction = nullptr;
    /// The hold on the database's schema latch
    SchemaLock schemaLock;
    /// The counter the thread parts take their ids from
    std::atomic<uint32_t> nextThreadPartId{0};
    /// The part of a single-threaded transaction
    TransactionThreadState inlinePart;
    /// The ThreadLocalSlots id of a multi-threaded transaction's parts
    uint32_t partSlotId = 0;
    /// The parts of a multi-threaded transaction; pushed by compare-and-swap
    std::atomic<TransactionThreadState*> parts{nullptr};
    /// The node in the manager's active list
    ActiveTransaction activeNode;
    /// The execution trace of the plan runs, created on first use
    std::unique_ptr<ExecutionTrace> executionTrace;
    /// Guards preCommitActions, which any thread of the transaction may extend
    std::mutex preCommitMutex;
    /// The actions commit runs first, each once; emptied when the transaction ends
    std::vector<PreCommitAction> preCommitActions;
    /// The actions commit runs once its commit record is written, each once;
    /// guarded by preCommitMutex, emptied when the transaction ends
    std::vector<PreCommitAction> commitRecordActions;
    /// The actions the end of the transaction runs, each once; guarded by preCommitMutex
    std::vector<TransactionEndAction> endActions;
    /// The SQLSTATE of the last cancellation (cancelError); stored before
    /// the canceled flag is set
    std::atomic<int32_t> cancelCode{0};
    /// Set by terminate: registration and clearCancel keep canceled set
    std::atomic<bool> terminated{false};
    /// Guards cancelWake, cancelWindowOpen and cancelRequested; the flag and
    /// the code are set under it too
    std::mutex cancelMutex;
    /// Does a cancel request of the client reach the transaction? Only while
    /// its connection works on a request of the client (openCancelWindow to
    /// closeCancelWindow)
    bool cancelWindowOpen = false;
    /// Was a cancel request taken in the open window? Its cancellation lasts
    /// until the window closes: registration and clearCancel keep it
    bool cancelRequested = false;
    /// The wake of the transaction's wait at a gate, fired by cancel; may be
    /// one that fired already
    std::shared_ptr<GateWake> cancelWake;
    /// The memory pool's initial region
    alignas(16) char initialPoolRegion[MemoryPool::initialRegionSize];
    /// What values read of the transaction (its pool, the session's
    /// settings, the canceled flag, the timestamps); current with it
    ValueContext valueContext;

    /// The largest lastLsn over the parts and the transaction's own
    uint64_t gatherLastLsn();
    /// Moves the non-empty version allocators of all parts out
    VersionAllocators gatherAllocators();
    /// Does some part hold a version record?
    bool hasVersions();
    /// Writes and finishes a commit or abort record with an LSN of at least
    /// minimum; returns its flush ticket
    uint64_t writeEndRecord(LogRecordKind kind, uint64_t minimum);
    /// The part's hold on the thread's log buffer, taken when missing
    LogBufferHandle& takeLogBuffer(TransactionThreadState& part);
    /// Waits until the last commit is durable; raises the log's failure
    void waitForCommit(EventWaiter waiter);
    /// Runs the pre-commit actions; one that raises fails the commit and
    /// keeps them all registered
    void runPreCommitActions();
    /// Runs the commit record actions
    void runCommitRecordActions();
    /// Runs and forgets the end actions
    void runEndActions(bool committed);
    /// Before the transaction leaves its list: with end actions to run, it
    /// stays unfinished for the storage of dropped objects until
    /// finishEnding; returns whether it does
    bool beginEnding();
    /// After the end actions (or a failed end): no longer counted as ending
    void finishEnding();
    /// After the end: lets the database release the storage of dropped
    /// objects that no transaction can read any more
    void releaseDroppedStorage();
    /// Unregisters without a commit timestamp
    void unregister();
    /// Sets the code and the canceled flag and takes the armed wake, which
    /// the caller fires once it released cancelMutex; under cancelMutex
    std::shared_ptr<GateWake> cancelLocked(int32_t code);
    /// Ends the transaction: registration data and parts are reset
    void reset(TransactionState next);
    /// Forgets the parts' records and versions; drops parts of exited threads
    void resetThreadStates();
    /// Gives back the counts of viewReaderCounts
    void releaseViewReaders();

    public:
    /// Constructor; database may be null for a transaction that is only a
    /// memory pool and a task context
    explicit Transaction(Database* database, Session* session = nullptr, bool singleThreaded = false);
    /// Constructor of a recovery transaction: multi-threaded, Block, with
    /// the given id; never registered
    Transaction(Database* database, Session* session, RecoveredTransactionId transactionId);
    /// Destructor; frees the parts and releases the schema lock. It neither
    /// commits nor rolls back; a registered transaction is unregistered.
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    /// Frees everything the memory pool handed out and starts it over on
    /// the initial region; no other thread may use the pool meanwhile. After
    /// a statement that ran out of memory the allocator's caches go back to
    /// the system as well.
    void resetMemoryPool();
    /// The execution trace of the transaction's plan runs, created on first
    /// use; only the thread that runs the transaction's statements asks
    ExecutionTrace& getExecutionTrace();

    /// The transaction manager of the database; the transaction has a database
    TransactionManager& manager() const;
    /// The database the transaction works on
    Database* getDatabase() const { return database; }
    /// The database's log, or null
    WriteAheadLog* getLog() const { return log; }
    /// The session, or null
    Session* getSession() const { return session; }
    /// What values read of the transaction
    ValueContext* getValueContext() { return &valueContext; }
    /// The transaction id
    uint64_t getTransactionId() const { return transactionId; }
    /// The snapshot while active
    const std::optional<uint64_t>& getSnapshot() const { return snapshot; }
    /// The database's catalog version read before the snapshot was taken:
    /// while the version is still that, the snapshot sees the latest catalog
    uint64_t getCatalogVersionAtStart() const { return catalogVersionAtStart; }
    /// The bulk-load epoch while active
    const std::optional<uint64_t>& getEpoch() const { return epoch; }
    /// The oldest active transaction id at registration
    uint64_t getOldestActiveAtStart() const { return oldestActiveAtStart; }
    /// The log's end position at registration
    uint64_t getLogStartPosition() const { return logStartPosition; }
    /// The transaction's own LSN chain
    uint64_t getLastLsn() const { return lastLsn; }
    /// Sets the transaction's own LSN chain (recovery before undo)
    void setLastLsn(uint64_t lsn) { lastLsn = lsn; }
    /// The flush ticket of the last commit record, 0 when none was written
    uint64_t getCommitTicket() const { return commitTicket; }
    /// The state
    TransactionState getState() const { return state; }
    /// Is the transaction registered with the manager?
    bool isRegistered() const { return registered; }
    /// Is the transaction single-threaded?
    bool isSingleThreaded() const { return singleThreaded; }
    /// Is the transaction being rolled back?
    bool isRollingBack() const { return rollingBack; }
    /// Does the transaction refuse writes?
    bool isReadOnly() const { return readOnly; }
    /// The owning system transaction, or null
    SystemTransaction* getSystemTransaction() const { return systemTransaction; }
    /// The schema lock
    const SchemaLock& getSchemaLock() const { return schemaLock; }
    /// Is a change stamped with this value visible to the transaction?
    bool sees(uint64_t stamp) const;
    /// Does the transaction see data of a bulk-load epoch?
    bool seesEpoch(uint64_t dataEpoch) const;
    /// Does every transaction of the database, running or to come, see data
    /// of a bulk-load epoch? Only then may its marks be cleared
    bool everyoneSeesEpoch(uint64_t dataEpoch) const;
    /// Is the log being replayed?
    bool isReplaying() const;

    /// Stores the last 15 characters of a name
    void setName(std::string_view name);

    /// The calling thread's part, created when missing
    TransactionThreadState& threadState();
    /// The calling thread's part of a multi-threaded transaction if it has
    /// one, else null (a single-threaded transaction's part is reached
    /// through threadState)
    TransactionThreadState* findThreadState();
    /// Calls a function for every thread part (rollback from the log reads
    /// their log buffer handles)
    template <typename F>
    void forEachThreadState(F&& function);

    /// Registers a new transaction in a state (Implicit or Block)
    void start(TransactionState newState);
    /// Registers with the manager: id, snapshot, bulk-load epoch and the
    /// catalog version they see
    void registerSnapshot();
    /// Before every statement that is not transaction control: starts an
    /// implicit transaction when idle; raises 25P02 in an aborted block;
    /// renews the snapshot of a block that has read nothing when an index
    /// build ended since it was taken. The memory budget takes the current
    /// statementmemorylimit.
    void startStatement();
    /// Forgets the versions pinned for an earlier statement
    void clearViewVersions() { statementViewVersions.clear(); }
    /// Makes version the one the running statement reads of a continuous view
    void pinViewVersion(const void* view, uint32_t version);
    /// The version of a continuous view the running statement reads, if pinned
    std::optional<uint32_t> pinnedViewVersion(const void* view) const;
    /// Counts the transaction among a continuous view's readers until it
    /// ends, once however often it reads the view
    void countAsViewReader(const std::shared_ptr<std::atomic<uint32_t>>& readers);
    /// BEGIN: starts a block or turns an implicit transaction into one, which
    /// refuses writes until its end when readOnly (without a mode, when the
    /// session's default_transaction_read_only is on); raises 25001 inside a
    /// block and 25P02 in an aborted one
    void beginBlock(std::optional<bool> readOnly = std::nullopt);
    /// SET TRANSACTION READ ONLY or READ WRITE: changes the mode of a block;
    /// an implicit transaction ends with the statement, which changes
    /// nothing then. Raises 25001 for READ WRITE of a read-only block after
    /// a query.
    void setBlockReadOnly(bool readOnly);
    /// A statement other than SET or SHOW runs in the transaction
    void markQueried() {
        if (!statementQueried) queriedBefore = queried;
        queried = true;
        statementQueried = true;
    }
    /// Had a statement other than SET or SHOW run before the current one?
    bool hasQueriedBefore() const { return statementQueried ? queriedBefore : queried; }
    /// Does the snapshot see every commit handed out so far?
    bool seesLatestCommits();
    /// After every successful statement: commits an implicit transaction and
    /// waits until it is durable
    void commitIfActive();
    /// COMMIT: commits an implicit transaction or a block and waits until it
    /// is durable; ends an aborted block, which was rolled back: false then
    bool commitBlock();
    /// After a failed statement: rolls back, leaving an implicit transaction
    /// Idle and a block Aborted
    void abortStatement();
    /// ROLLBACK: rolls back an implicit transaction or a block; ends an
    /// aborted one
    void rollbackBlock();
    /// Commits; the waiter is set once the commit is durable. The state
    /// becomes next. The pre-commit actions run first: when one raises, the
    /// error propagates and the transaction stays active.
    EventWaiter commit(TransactionState next);
    /// Registers an action that every later commit of this transaction runs
    /// before it writes its commit record; an action already registered is
    /// kept once. The actions are dropped when the transaction commits or
    /// rolls back. Callable from any thread of the transaction.
    void addPreCommitAction(PreCommitAction action);
    /// Makes the running commit take a commit timestamp: for a pre-commit
    /// action whose changes readers tell apart by it
    void requireCommitTimestamp() { commitTimestampRequired = true; }
    /// The commit timestamp of the running commit, for its commit record
    /// actions; 0 when it takes none (a bulk load)
    uint64_t getCommitTimestamp() const { return commitTimestamp; }
    /// Registers an action that the next commit runs right after it wrote its
    /// commit record (getCommitTicket is that record's), under the commit
    /// lock and before the commit can become durable; it must be short and
    /// must not raise. Kept once; dropped when the transaction ends.
    void addCommitRecordAction(PreCommitAction action);
    /// Registers an action that runs once when the transaction ends: after
    /// its commit, its rollback, or the destruction of the object while it
    /// is still active. An action already registered is kept once.
    /// Callable from any thread of the transaction.
    void addEndAction(TransactionEndAction action);
    /// Marks a change of the catalog: its commit becomes visible under the
    /// database's publish bracket
    void markCatalogChanged() { catalogChanged = true; }
    /// The end actions of a commit run once new snapshots see it
    void runEndActionsWhenVisible() { endActionsSeeCommit = true; }
    /// Rolls back through the log; the state becomes next
    void rollback(TransactionState next);

    /// Cancels the transaction's work: sets canceled, so that its workers
    /// stop picking work and its statement fails with the code (57014 for a
    /// cancel request or an error elsewhere in the statement, 57P01 when the
    /// server shuts down), and wakes its wait at a gate, whose statement then
    /// fails too. Callable from any thread.
    void cancel(int32_t code);
    void cancel();
    /// Cancels as cancel(code), and every later statement too: the client
    /// is gone or the server shuts down. Callable from any thread.
    void terminate(int32_t code);
    /// Clears a cancellation once its error was handed on; a termination
    /// stays, and so does a cancel request taken in the open window
    void clearCancel();
    /// The connection starts work on a request of its client: cancel
    /// requests reach the transaction from now on
    void openCancelWindow();
    /// The connection has answered the client's request and waits for the
    /// next: cancel requests reach nothing any more, and the cancellations
    /// of the request, requested or not, are cleared; a termination stays
    void closeCancelWindow();
    /// A cancel request of the client: cancels as cancel() while the window
    /// is open, else does nothing and returns false. Callable from any thread.
    bool requestCancel();
    /// The error of the last cancellation
    RuntimeException cancelError() const;
    /// Registers the wake of a wait at a gate, fired by a later cancel;
    /// false, with nothing registered, when canceled already
    bool armCancelWake(std::shared_ptr<GateWake> wake);
    /// Passes a gate for this transaction. Inside the body of a task that
    /// retries at gates, on a scheduler worker, a closed gate raises
    /// TaskGateWait; anywhere else the call waits until the gate opens.
    /// Once passed, does the gate's afterPass work, passing again when that
    /// finds the gate closed. Raises 57014 when the transaction is canceled.
    void passGate(TaskGate& gate);

    /// Holds the schema lock at least shared (not called while exclusive);
    /// passes the schema latch's gate (passGate) to take it
    void ensureSchemaLock();
    /// Registers anew with a new id and snapshot; only before the
    /// transaction read or wrote anything but the catalog (takeSchemaLock)
    void renewSnapshot();
    /// Keeps a schema lock taken for the transaction (by the latch's gates,
    /// the build gate for an index build); an implicit transaction takes a
    /// new snapshot to build an index and after a build ended since its start
    void takeSchemaLock(SchemaLock lock, bool building = false);
    /// Takes the schema lock shared for an index build that no other writer
    /// may run beside: queues at the latch's build gate until the earlier
    /// builds and the other writing transactions have ended, and keeps new
    /// writers waiting until this transaction ends. Only while the
    /// transaction holds no schema lock.
    void lockSchemaForIndexBuild();
    /// Starts a bulk load when the schema latch is free: takes it
    /// exclusively and advances the bulk-load epoch, which this transaction
    /// sees and others do not until it commits. False, holding no schema
    /// lock, when another transaction holds the latch: a bulk load never
    /// waits, the caller writes under a shared lock instead.
    bool startBulkLoad();

    /// Begins a log record of the calling thread's part; the writer's LSN
    /// assignment advances the part's lastLsn
    LogRecordWriter beginLogRecord(LogRecordKind kind, uint64_t payloadSize);
    /// Begins a record with the compensation header for the undone record
    /// with LSN undoneLsn of a thread part; the LSN assignment advances the
    /// transaction's own lastLsn
    LogRecordWriter beginLogRecordWide(LogRecordKind kind, uint32_t threadPartId, uint64_t undoneLsn, uint64_t payloadSize);
    /// A new version record stamped with the transaction id, from the
    /// calling part's allocator (which must exist)
    VersionRecord* createVersion(uint64_t payloadSize);
    /// Creates the calling part's version allocator when missing
    void ensureVersionAllocator();
};
//---------------------------------------------------------------------------
/// Registers what the scheduler needs of the transactions its tasks work
/// for: entering and leaving their context, their cancellation and thread
/// names. Called once at start-up (installDatabaseLayer) before a task works
/// for a transaction; calling it again does no harm.
void installTransactionTaskServices();
/// The calling thread's current transaction, or null
Transaction* currentTransaction();
/// Does the calling thread have a current transaction?
inline bool hasCurrentTransaction() { return currentTransaction() != nullptr; }
/// Raises the cancellation error when the calling thread's current
/// transaction is canceled; nothing without a current transaction. For
/// work outside generated code that may run long on input a client controls.
void checkCurrentTransactionCanceled();
/// The calling thread's current per-thread part of its transaction, or null
TransactionThreadState* currentTransactionThreadState();
/// Saves the calling thread's context into saved, makes the transaction
/// (which may be null) current and, when the thread has a part of it, that part
void enterTransactionContext(TransactionContext& saved, Transaction* transaction);
/// Restores the context saved by enterTransactionContext
void leaveTransactionContext(const TransactionContext& saved);
//---------------------------------------------------------------------------
/// Runs a scope inside a transaction's context; the context is left on every
/// exit path, exceptions included
class TransactionContextScope {
    /// The context to restore
    TransactionContext saved;

    public:
    /// Constructor; enters the context
    explicit TransactionContextScope(Transaction* transaction) { enterTransactionContext(saved, transaction); }
    /// Destructor; leaves the context
    ~TransactionContextScope() { leaveTransactionContext(saved); }
    TransactionContextScope(const TransactionContextScope&) = delete;
    TransactionContextScope& operator=(const TransactionContextScope&) = delete;
};
//---------------------------------------------------------------------------
template <typename F>
void Transaction::forEachThreadState(F&& function)
// The inline part, or the list
{
    if (singleThreaded) {
        function(inlinePart);
        return;
    }
    for (auto* part = parts.load(std::memory_order_acquire); part; part = part->next) function(*part);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
