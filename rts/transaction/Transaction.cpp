#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/ExecutionTrace.hpp"
#include "infra/osdep/SystemMemory.hpp"
#include "infra/parallel/TaskGate.hpp"
#include "infra/parallel/TaskTransaction.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/SessionSettings.hpp"
#include "rts/transaction/SchemaLatch.hpp"
#include "rts/transaction/TransactionHost.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* transactionSource = "rts/transaction/Transaction";
//---------------------------------------------------------------------------
/// The calling thread's current transaction
thread_local Transaction* currentTransactionPointer = nullptr;
/// The calling thread's current per-thread part
thread_local TransactionThreadState* currentThreadStatePointer = nullptr;
//---------------------------------------------------------------------------
/// The thread-local storage of the transactions' parts
ThreadLocalSlots& partSlots() { return ThreadLocalSlots::of(ThreadLocalSlots::TransactionParts); }
/// The database layer's services for transactions with a database
TransactionHost& host() { return TransactionHost::installed(); }
//---------------------------------------------------------------------------
/// A waiter that is already set
EventWaiter completedWaiter()
// Notify before any waiter exists
{
    EventNotifier notifier;
    notifier.notify();
    return EventWaiter(notifier);
}
//---------------------------------------------------------------------------
/// Raises 25P02: a statement in an aborted block
[[noreturn]] void raiseAborted() {
    throw RuntimeException(sqlstate::InFailedSqlTransaction, sourceMessage(transactionSource, "current transaction is aborted, commands ignored until end of transaction block"));
}
//---------------------------------------------------------------------------
/// What the scheduler needs of the transactions its tasks work for
const TaskTransactionServices taskTransactionServices{
    .enterContext = enterTransactionContext,
    .leaveContext = leaveTransactionContext,
    .isCanceled = [](const Transaction& transaction) { return transaction.canceled.load() != 0; },
    .cancelError = [](const Transaction& transaction) { return transaction.cancelError(); },
    .cancel = [](Transaction& transaction) { transaction.cancel(); },
    // The name field need not be terminated: its last byte is never read
    .threadName = [](const Transaction& transaction) { return std::string(transaction.threadName, strnlen(transaction.threadName, Transaction::threadNameLength - 1)); },
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void installTransactionTaskServices()
// One static table
{
    registerTaskTransactionServices(taskTransactionServices);
}
//---------------------------------------------------------------------------
uint64_t defaultStatementMemoryLimit()
// In whole MiB, so that it reads well; a memory size of 0 (unknown) leaves the floor
{
    constexpr uint64_t mebibyte = uint64_t(1) << 20;
    return std::max(usableMemorySize() / 10 * 3 / mebibyte, uint64_t(64)) * mebibyte;
}
//---------------------------------------------------------------------------
TypedSetting<uint32_t> endActionsPauseSetting("endactionspause", "for tests: milliseconds that the commit of a transaction that wrote rows and has end actions waits once it is visible, before they run", 0);
TypedSetting<uint64_t> statementMemoryLimitSetting("statementmemorylimit", "the run-time memory a statement may hold before it fails with 53200, 0 for no limit", defaultStatementMemoryLimit(), makeSizeSettingType());
//---------------------------------------------------------------------------
uint64_t defaultTotalMemoryLimit()
// In whole MiB, as the statement's limit
{
    constexpr uint64_t mebibyte = uint64_t(1) << 20;
    return std::max(usableMemorySize() / 8 * 3 / mebibyte, uint64_t(128)) * mebibyte;
}
//---------------------------------------------------------------------------
TypedSetting<uint64_t> totalMemoryLimitSetting("totalmemorylimit", "the run-time memory all statements together may hold; a statement whose memory would pass it fails with 53200, 0 for no limit", defaultTotalMemoryLimit(), makeSizeSettingType());
//---------------------------------------------------------------------------
MemoryBudget& statementsMemoryBudget()
// Made on first use, never destroyed: transactions of static objects may end after exit begins
{
    static auto* budget = new MemoryBudget("out of memory: the statements together need more than their memory limit of {0} (totalmemorylimit)");
    return *budget;
}
//---------------------------------------------------------------------------
TransactionThreadState& TransactionThreadState::lookupOrCreate(Transaction& transaction)
// Found in the thread's entry, or created, installed and pushed on the list
{
    auto& slots = partSlots();
    if (auto* found = slots.find(transaction.partSlotId)) return *static_cast<TransactionThreadState*>(found);
    auto* part = new TransactionThreadState;
    part->owner = &transaction;
    part->threadPartId = transaction.nextThreadPartId.fetch_add(1);
    slots.install(transaction.partSlotId, *part);
    part->next = transaction.parts.load(std::memory_order_relaxed);
    while (!transaction.parts.compare_exchange_weak(part->next, part, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return *part;
}
//---------------------------------------------------------------------------
void TransactionThreadState::reset()
// The handle is taken afresh by the next transaction
{
    lastLsn = noLsn;
    logBufferTaken = false;
    versions.reset();
}
//---------------------------------------------------------------------------
Transaction::Transaction(Database* database, Session* session, bool singleThreaded)
    : memoryPool(initialPoolRegion, initialPoolRegion + sizeof(initialPoolRegion), &memoryBudget), database(database), log(database ? host().log(*database) : nullptr), session(session), singleThreaded(singleThreaded)
// Constructor; runs outside statements (plans of tests, system transactions)
// keep the limit of the setting at construction
{
    memoryBudget.shareWith(&statementsMemoryBudget());
    memoryBudget.startStatement(statementMemoryLimitSetting.get());
    statementsMemoryBudget().setLimit(totalMemoryLimitSetting.get());
    valueContext.memoryPool = &memoryPool;
    valueContext.canceled = &canceled;
    valueContext.localTimestamp = &localTimestamp;
    valueContext.currentTimestamp = &currentTimestamp;
    valueContext.settings = (session && sessionValueSettings) ? sessionValueSettings(session) : nullptr;
    valueContext.readOnly = &readOnly;
    valueContext.cancelError = [](const ValueContext& context) { return static_cast<const Transaction*>(context.owner)->cancelError(); };
    valueContext.owner = this;
    if (singleThreaded)
        inlinePart.owner = this;
    else
        partSlotId = partSlots().takeId();
}
//---------------------------------------------------------------------------
Transaction::Transaction(Database* database, Session* session, RecoveredTransactionId transactionId)
    : Transaction(database, session, false)
// Constructor; the id is the logged one
{
    this->transactionId = transactionId.value;
    state = TransactionState::Block;
}
//---------------------------------------------------------------------------
void Transaction::resetMemoryPool()
// Back to the initial region. Freed memory that the allocator keeps would
// stay resident for a while after a statement that needed too much of it.
{
    memoryPool.reset(initialPoolRegion, initialPoolRegion + sizeof(initialPoolRegion));
    if (memoryBudget.takeExhausted()) returnFreedMemory();
}
//---------------------------------------------------------------------------
ExecutionTrace& Transaction::getExecutionTrace()
// Created on first use
{
    if (!executionTrace) executionTrace = std::make_unique<ExecutionTrace>();
    return *executionTrace;
}
//---------------------------------------------------------------------------
Transaction::~Transaction()
// The parts go under the parts' mutex, so that exiting threads and the
// transaction never touch a part at the same time
{
    runEndActions(false);
    finishEnding();
    releaseViewReaders();
    if (registered) unregister();
    if (singleThreaded) return;
    auto& slots = partSlots();
    std::lock_guard lock(slots.mutex);
    for (auto* part = parts.load(std::memory_order_acquire); part;) {
        auto* next = part->next;
        ThreadLocalSlots::detach(*part);
        delete part;
        part = next;
    }
    slots.giveBackId(partSlotId);
}
//---------------------------------------------------------------------------
TransactionManager& Transaction::manager() const
// Through the database
{
    assert(database);
    return host().transactionManager(*database);
}
//---------------------------------------------------------------------------
bool Transaction::sees(uint64_t stamp) const
// Committed before the snapshot, or our own
{
    return isVisibleStamp(stamp, snapshot.value_or(0), transactionId);
}
//---------------------------------------------------------------------------
bool Transaction::seesEpoch(uint64_t dataEpoch) const
// An active transaction compares with the epoch it took at registration
// (one below a load in progress, the new one for the loading transaction);
// otherwise the database's word decides: settled epochs only
{
    if (epoch) return dataEpoch <= *epoch;
    return everyoneSeesEpoch(dataEpoch);
}
//---------------------------------------------------------------------------
bool Transaction::everyoneSeesEpoch(uint64_t dataEpoch) const
// Below the database's epoch, or at it with neither a load in progress nor
// older readers still running
{
    uint64_t word = host().bulkLoadEpoch(*database).load();
    uint64_t current = word & TransactionManager::epochMask;
    return dataEpoch < current || (dataEpoch == current && !(word & ~TransactionManager::epochMask));
}
//---------------------------------------------------------------------------
bool Transaction::isReplaying() const
// The log's flag
{
    return log && log->isReplaying();
}
//---------------------------------------------------------------------------
void Transaction::setName(std::string_view name)
// Keeps the tail, which tells names with a common prefix apart
{
    if (name.size() >= threadNameLength) name.remove_prefix(name.size() - (threadNameLength - 1));
    std::memcpy(threadName, name.data(), name.size());
    std::memset(threadName + name.size(), 0, threadNameLength - name.size());
}
//---------------------------------------------------------------------------
TransactionThreadState& Transaction::threadState()
// The inline part, the current part, or the part of the thread's entry
{
    if (singleThreaded) return inlinePart;
    bool current = currentTransactionPointer == this;
    if (current && currentThreadStatePointer) return *currentThreadStatePointer;
    auto& part = TransactionThreadState::lookupOrCreate(*this);
    if (current) currentThreadStatePointer = &part;
    return part;
}
//---------------------------------------------------------------------------
TransactionThreadState* Transaction::findThreadState()
// The thread's entry
{
    if (singleThreaded) return nullptr;
    return static_cast<TransactionThreadState*>(partSlots().find(partSlotId));
}
//---------------------------------------------------------------------------
uint64_t Transaction::gatherLastLsn()
// Also the transaction's own chain of compensation records
{
    uint64_t result = lastLsn;
    forEachThreadState([&](TransactionThreadState& part) { result = std::max(result, part.lastLsn); });
    return result;
}
//---------------------------------------------------------------------------
VersionAllocators Transaction::gatherAllocators()
// Empty allocators stay with their parts
{
    VersionAllocators result;
    forEachThreadState([&](TransactionThreadState& part) {
        if (part.versions && !part.versions->isEmpty()) result.push_back(std::move(part.versions));
    });
    return result;
}
//---------------------------------------------------------------------------
bool Transaction::hasVersions()
// Any non-empty allocator
{
    bool result = false;
    forEachThreadState([&](TransactionThreadState& part) { result |= part.versions && !part.versions->isEmpty(); });
    return result;
}
//---------------------------------------------------------------------------
uint64_t Transaction::writeEndRecord(LogRecordKind kind, uint64_t minimum)
// Thread part 0, no payload, in the calling thread's buffer
{
    LogBufferHandle handle = log->threadBuffer();
    LogRecordWriter writer(handle, kind, transactionId, 0, nullptr, 0);
    writer.assignLsnAtLeast(minimum);
    return writer.finish();
}
//---------------------------------------------------------------------------
LogBufferHandle& Transaction::takeLogBuffer(TransactionThreadState& part)
// Once per transaction; the handle's start is where rollback reads from
{
    assert(log);
    if (!part.logBufferTaken) {
        part.logBuffer = log->threadBuffer();
        part.logBufferTaken = true;
    }
    return part.logBuffer;
}
//---------------------------------------------------------------------------
void Transaction::addPreCommitAction(PreCommitAction action)
// Registered once
{
    std::lock_guard lock(preCommitMutex);
    if (std::find(preCommitActions.begin(), preCommitActions.end(), action) == preCommitActions.end()) preCommitActions.push_back(action);
}
//---------------------------------------------------------------------------
void Transaction::addCommitRecordAction(PreCommitAction action)
// Registered once
{
    std::lock_guard lock(preCommitMutex);
    if (std::find(commitRecordActions.begin(), commitRecordActions.end(), action) == commitRecordActions.end()) commitRecordActions.push_back(action);
}
//---------------------------------------------------------------------------
void Transaction::runCommitRecordActions()
// Taken out: they run once
{
    std::vector<PreCommitAction> actions;
    {
        std::lock_guard lock(preCommitMutex);
        actions.swap(commitRecordActions);
    }
    for (auto& action : actions) action.function(action.context);
}
//---------------------------------------------------------------------------
void Transaction::runPreCommitActions()
// On a copy, so that an action may register further ones for a later commit
{
    std::vector<PreCommitAction> actions;
    {
        std::lock_guard lock(preCommitMutex);
        actions = preCommitActions;
    }
    for (auto& action : actions) action.function(action.context);
}
//---------------------------------------------------------------------------
void Transaction::addEndAction(TransactionEndAction action)
// Registered once
{
    std::lock_guard lock(preCommitMutex);
    if (std::find(endActions.begin(), endActions.end(), action) == endActions.end()) endActions.push_back(action);
}
//---------------------------------------------------------------------------
void Transaction::runEndActions(bool committed)
// Taken out first: an action may end a wait that registers new ones
{
    std::vector<TransactionEndAction> actions;
    {
        std::lock_guard lock(preCommitMutex);
        actions.swap(endActions);
    }
    for (auto& action : actions) action.function(action.context, committed);
}
//---------------------------------------------------------------------------
bool Transaction::beginEnding()
// End actions may use the storage of a relation that another session drops
// meanwhile (a writer's lock of a mapped table): the drop's release waits
{
    if (countedEnding) return true;
    if (!database || systemTransaction) return false;
    {
        std::lock_guard lock(preCommitMutex);
        if (endActions.empty()) return false;
    }
    manager().beginEnding(transactionId);
    countedEnding = true;
    return true;
}
//---------------------------------------------------------------------------
void Transaction::finishEnding()
// The id is still the transaction's: reset comes later
{
    if (!countedEnding) return;
    manager().finishEnding(transactionId);
    countedEnding = false;
}
//---------------------------------------------------------------------------
void Transaction::releaseDroppedStorage()
// The end of a transaction may be what a drop's storage waits for
{
    if (database && !systemTransaction) host().releaseDroppedStorage(*database);
}
//---------------------------------------------------------------------------
void Transaction::unregister()
// From the list the transaction registered in
{
    if (singleThreaded)
        manager().removeLocal(activeNode);
    else
        manager().removeShared(activeNode);
    registered = false;
}
//---------------------------------------------------------------------------
void Transaction::resetThreadStates()
// Parts of exited threads go
{
    if (singleThreaded) {
        inlinePart.reset();
        return;
    }
    eraseFromPushList(parts, [](TransactionThreadState& part) {
        if (!part.slot.load(std::memory_order_acquire)) return true;
        part.reset();
        return false;
    });
}
//---------------------------------------------------------------------------
void Transaction::reset(TransactionState next)
// The transaction has ended
{
    {
        std::lock_guard lock(preCommitMutex);
        preCommitActions.clear();
        commitRecordActions.clear();
    }
    logStartPosition = 0;
    lastLsn = noLsn;
    snapshot.reset();
    epoch.reset();
    releaseViewReaders();
    resetThreadStates();
    rollingBack = false;
    readOnly = false;
    queried = false;
    queriedBefore = false;
    statementQueried = false;
    endActionsSeeCommit = false;
    // Values read between transactions (the parameters of a Bind) take the
    // clock afresh, not the time of the transaction that ended
    localTimestamp.store(0);
    currentTimestamp.store(0);
    catalogChanged = false;
    state = next;
}
//---------------------------------------------------------------------------
void Transaction::start(TransactionState newState)
// Registers in the thread's own list or the shared one
{
    assert(database && !registered);
    // The current time is the transaction's: taken anew at its first use
    localTimestamp.store(0);
    currentTimestamp.store(0);
    registerSnapshot();
    clearCancel();
    clearViewVersions();
    state = newState;
    rollingBack = false;
    auto* settings = static_cast<const SessionSettings*>(valueContext.settings);
    readOnly = settings && settings->defaultTransactionReadOnly;
    queried = false;
}
//---------------------------------------------------------------------------
void Transaction::registerSnapshot()
// The catalog version and the count of ended builds are read before the
// snapshot is taken. The version stands for the snapshot's catalog only when
// no catalog commit was becoming visible and the version did not move
// meanwhile
{
    uint64_t versionBefore = host().catalogVersion(*database);
    bool publishing = host().catalogPublishing(*database) != 0;
    buildsEndedAtStart = host().schemaLatch(*database).getBuildsEnded();
    logStartPosition = log ? log->endPosition() : 0;
    uint64_t oldest;
    auto registration = singleThreaded ? manager().registerLocal(activeNode, logStartPosition, oldest) : manager().registerShared(activeNode, logStartPosition, oldest);
    registered = true;
    snapshot = registration.snapshot;
    transactionId = registration.transactionId;
    oldestActiveAtStart = oldest;
    uint64_t word = host().bulkLoadEpoch(*database).load();
    uint64_t current = word & TransactionManager::epochMask;
    bool loading = (word & ~TransactionManager::epochMask) == TransactionManager::loadingFlag;
    epoch = loading ? current - 1 : current;
    catalogVersionAtStart = (!publishing && host().catalogVersion(*database) == versionBefore) ? versionBefore : ~uint64_t(0);
}
//---------------------------------------------------------------------------
void Transaction::startStatement()
// Starts an implicit transaction when none is active. A block that has read
// nothing yet takes the new snapshot that its schema lock would take after
// an index build ended (takeSchemaLock) before the statement is analysed,
// so that the plan reads the catalog the statement runs under.
{
    switch (state) {
        case TransactionState::Idle: start(TransactionState::Implicit); break;
        case TransactionState::Implicit: break;
        case TransactionState::Block:
            if (registered && !queried && schemaLock.mode() == SchemaLock::None && database && host().schemaLatch(*database).getBuildsEnded() != buildsEndedAtStart) renewSnapshot();
            break;
        case TransactionState::Aborted: raiseAborted();
    }
    statementQueried = false;
    memoryBudget.startStatement(statementMemoryLimitSetting.get());
    statementsMemoryBudget().setLimit(totalMemoryLimitSetting.get());
}
//---------------------------------------------------------------------------
void Transaction::pinViewVersion(const void* view, uint32_t version)
// The latest pin of a view holds
{
    for (auto& [pinned, value] : statementViewVersions)
        if (pinned == view) {
            value = version;
            return;
        }
    statementViewVersions.emplace_back(view, version);
}
//---------------------------------------------------------------------------
std::optional<uint32_t> Transaction::pinnedViewVersion(const void* view) const
// A short list: a statement reads few views
{
    for (auto& [pinned, value] : statementViewVersions)
        if (pinned == view) return value;
    return std::nullopt;
}
//---------------------------------------------------------------------------
void Transaction::countAsViewReader(const std::shared_ptr<std::atomic<uint32_t>>& readers)
// A short list: a transaction reads few views
{
    if (std::find(viewReaderCounts.begin(), viewReaderCounts.end(), readers) != viewReaderCounts.end()) return;
    readers->fetch_add(1);
    viewReaderCounts.push_back(readers);
}
//---------------------------------------------------------------------------
void Transaction::releaseViewReaders()
// The counts outlive a dropped view's state
{
    for (auto& readers : viewReaderCounts) readers->fetch_sub(1);
    viewReaderCounts.clear();
}
//---------------------------------------------------------------------------
void Transaction::beginBlock(std::optional<bool> readOnly)
// BEGIN; the mode the transaction started with unless BEGIN names one
{
    switch (state) {
        case TransactionState::Idle: start(TransactionState::Block); break;
        case TransactionState::Implicit: state = TransactionState::Block; break;
        case TransactionState::Block: throw RuntimeException(sqlstate::ActiveSqlTransaction, sourceMessage(transactionSource, "there is already an active transaction"));
        case TransactionState::Aborted: raiseAborted();
    }
    if (readOnly) this->readOnly = *readOnly;
}
//---------------------------------------------------------------------------
void Transaction::setBlockReadOnly(bool readOnly)
// Lifting the mode after a query would let the block write what it read
// as a read-only one
{
    if (state != TransactionState::Block) return;
    if (!readOnly && this->readOnly && queried) throw RuntimeException(sqlstate::ActiveSqlTransaction, sourceMessage(transactionSource, "transaction read-write mode must be set before any query"));
    this->readOnly = readOnly;
}
//---------------------------------------------------------------------------
void Transaction::waitForCommit(EventWaiter waiter)
// The waiter is also woken when the log fails; the log then raises. The
// commit's garbage could not be pruned before the commit became visible.
{
    waiter.wait();
    if (!commitTicket || !log) return;
    log->waitDurable(commitTicket);
    manager().collectGarbage(manager().localList());
}
//---------------------------------------------------------------------------
void Transaction::commitIfActive()
// Only an implicit transaction ends with its statement
{
    if (state == TransactionState::Implicit) waitForCommit(commit(TransactionState::Idle));
}
//---------------------------------------------------------------------------
bool Transaction::commitBlock()
// COMMIT of an aborted block has nothing left to undo
{
    switch (state) {
        case TransactionState::Idle: break;
        case TransactionState::Implicit:
        case TransactionState::Block: waitForCommit(commit(TransactionState::Idle)); break;
        case TransactionState::Aborted: state = TransactionState::Idle; return false;
    }
    return true;
}
//---------------------------------------------------------------------------
void Transaction::abortStatement()
// A failed statement ends an implicit transaction and aborts a block
{
    switch (state) {
        case TransactionState::Implicit: rollback(TransactionState::Idle); break;
        case TransactionState::Block: rollback(TransactionState::Aborted); break;
        case TransactionState::Idle:
        case TransactionState::Aborted: break;
    }
}
//---------------------------------------------------------------------------
void Transaction::rollbackBlock()
// ROLLBACK of an aborted block was rolled back already
{
    switch (state) {
        case TransactionState::Idle: break;
        case TransactionState::Implicit:
        case TransactionState::Block: rollback(TransactionState::Idle); break;
        case TransactionState::Aborted: state = TransactionState::Idle; break;
    }
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// For tests: a commit of a catalog change waits this long once visible
TypedSetting<uint32_t> catalogPublishPauseSetting("catalogpublishpause", "for tests: milliseconds that the commit of a catalog change waits once it is visible, before it ends", 0);
//---------------------------------------------------------------------------
/// The bracket in which a commit's catalog change becomes visible; none
/// without a database
class CatalogPublish {
    /// The database
    Database* database;

    public:
    /// Constructor
    explicit CatalogPublish(Database* database) : database(database) {
        if (database) host().publishCatalog(*database, true);
    }
    /// Destructor
    ~CatalogPublish() {
        if (database) host().publishCatalog(*database, false);
    }
    CatalogPublish(const CatalogPublish&) = delete;
    CatalogPublish& operator=(const CatalogPublish&) = delete;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
EventWaiter Transaction::commit(TransactionState next)
// Read-only transactions only unregister. Under a shared schema lock the
// versions get the commit timestamp before it is published and the commit
// record is written under the commit lock; the caller waits for durability.
// Under the exclusive lock the commit is durable before the bulk load
// becomes visible, and the manager keeps the downgraded lock until the
// older transactions have ended. A change of the catalog becomes visible
// inside the database's publish bracket.
{
    assert(registered);
    commitTimestamp = 0;
    commitTimestampRequired = false;
    runPreCommitActions();
    uint64_t chainEnd = gatherLastLsn();
    VersionAllocators allocators = gatherAllocators();
    commitTicket = 0;
    EventWaiter result = completedWaiter();
    bool ending = beginEnding(), wrote = chainEnd != noLsn || !allocators.empty();
    {
        CatalogPublish publish(catalogChanged ? database : nullptr);
        if (schemaLock.mode() != SchemaLock::Exclusive) {
            if (chainEnd == noLsn && allocators.empty() && !commitTimestampRequired) {
                unregister();
            } else {
                auto guard = manager().lockCommit(transactionId);
                commitTimestamp = guard.getCommitTimestamp();
                for (auto& allocator : allocators) allocator->stamp(commitTimestamp);
                if (log && (chainEnd != noLsn || !allocators.empty())) commitTicket = writeEndRecord(LogRecordKind::Commit, chainEnd + 1);
                runCommitRecordActions();
                if (singleThreaded)
                    result = manager().commitLocal(activeNode, commitTicket, guard, std::move(allocators));
                else
                    result = manager().commitShared(activeNode, commitTicket, guard, std::move(allocators));
                registered = false;
            }
            // The committers are woken once new snapshots see the commit. The
            // schema latch is kept until then: an index build that passes when
            // the writers left it takes a snapshot that must see their rows
            result.wait();
            schemaLock.release();
        } else {
            if (log) {
                commitTicket = writeEndRecord(LogRecordKind::Commit, chainEnd + 1);
                runCommitRecordActions();
                log->waitDurable(commitTicket);
            }
            auto& word = host().bulkLoadEpoch(*database);
            uint64_t current = word.load();
            while (!word.compare_exchange_weak(current, (current & TransactionManager::epochMask) | TransactionManager::loadedFlag)) {
            }
            schemaLock.downgrade();
            manager().holdSchemaLock(std::move(schemaLock));
            unregister();
        }
        if (uint32_t pause = catalogChanged ? catalogPublishPauseSetting.get() : 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    if (uint32_t pause = ending && wrote && !catalogChanged ? endActionsPauseSetting.get() : 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    runEndActions(true);
    finishEnding();
    reset(next);
    releaseDroppedStorage();
    return result;
}
//---------------------------------------------------------------------------
void Transaction::rollback(TransactionState next)
// Undo through the log, then end like a commit, with an abort record and no
// durability wait
{
    assert(registered);
    beginEnding();
    lastLsn = gatherLastLsn();
    bool exclusive = schemaLock.mode() == SchemaLock::Exclusive;
    if (exclusive || lastLsn != noLsn || hasVersions()) {
        rollingBack = true;
        ensureVersionAllocator();
        WriteAheadLog::rollback(*this);
        VersionAllocators allocators = gatherAllocators();
        if (!exclusive) {
            auto guard = manager().lockCommit(transactionId);
            for (auto& allocator : allocators) allocator->stamp(guard.getCommitTimestamp());
            if (log) writeEndRecord(LogRecordKind::Abort, lastLsn + 1);
            if (singleThreaded)
                manager().finishLocal(activeNode, guard, std::move(allocators));
            else
                manager().finishShared(activeNode, guard, std::move(allocators));
            registered = false;
        } else {
            if (log) writeEndRecord(LogRecordKind::Abort, lastLsn + 1);
            host().bulkLoadEpoch(*database).fetch_and(TransactionManager::epochMask);
            unregister();
        }
    } else {
        unregister();
    }
    schemaLock.release();
    runEndActions(false);
    finishEnding();
    reset(next);
    releaseDroppedStorage();
}
//---------------------------------------------------------------------------
void Transaction::ensureSchemaLock()
// A shared lock is kept for the whole transaction. An exclusive holder (a
// bulk load) or an index build may keep it until its commit, so the wait is
// a gate's.
{
    if (schemaLock.mode() == SchemaLock::Shared) return;
    assert(schemaLock.mode() == SchemaLock::None);
    passGate(host().schemaLatch(*database));
}
//---------------------------------------------------------------------------
void Transaction::renewSnapshot()
// Registers anew, as at the start
{
    assert(registered && schemaLock.mode() != SchemaLock::Exclusive);
    unregister();
    registerSnapshot();
}
//---------------------------------------------------------------------------
void Transaction::takeSchemaLock(SchemaLock lock, bool building)
// Replaces an empty lock. Before its first schema lock an implicit
// transaction, or a block whose first statement this is, has read nothing
// but the catalog and written nothing: after an index build ended
// since its start, or to build an index itself, it takes a new snapshot,
// which sees what the transactions it waited for committed, as if it had
// started now. Otherwise a writer would have to maintain an index built
// from rows it cannot see, and a build would miss the rows of the writers
// it waited for.
{
    assert(schemaLock.mode() == SchemaLock::None);
    schemaLock = std::move(lock);
    bool fresh = state == TransactionState::Implicit || (state == TransactionState::Block && !hasQueriedBefore());
    if (fresh && (building || host().schemaLatch(*database).getBuildsEnded() != buildsEndedAtStart)) renewSnapshot();
}
//---------------------------------------------------------------------------
bool Transaction::seesLatestCommits()
// A commit handed out but not yet visible counts as missed
{
    return snapshot && manager().getLastCommitTimestamp() <= *snapshot;
}
//---------------------------------------------------------------------------
bool Transaction::startBulkLoad()
// The shared lock goes first: the latch cannot be taken exclusively while
// this transaction holds it shared. Waiting for the other holders could
// wait for ever: they may be waiting themselves, for this transaction or
// for a worker that this wait would hold. The epoch advances in a system
// transaction of its own, committed with the catalog.
// A bulk load does not pass queued index builds; after a build, or after
// commits that its snapshot misses, it takes a new snapshot, as
// takeSchemaLock does: its writes under the epoch make no conflict test, so
// it would overwrite the changes it cannot see.
{
    schemaLock.release();
    SchemaLatch& latch = host().schemaLatch(*database);
    if (latch.hasBuildRequests()) return false;
    SchemaLock exclusive = SchemaLock::tryExclusive(latch);
    if (exclusive.mode() != SchemaLock::Exclusive) return false;
    if (latch.getBuildsEnded() != buildsEndedAtStart || !seesLatestCommits()) renewSnapshot();
    schemaLock = std::move(exclusive);
    host().startBulkLoadEpoch(*database, epoch);
    return true;
}
//---------------------------------------------------------------------------
void Transaction::lockSchemaForIndexBuild()
// Holding nothing, the wait cannot close a cycle through the schema latch
{
    assert(schemaLock.mode() == SchemaLock::None);
    passGate(host().schemaLatch(*database).buildGate());
}
//---------------------------------------------------------------------------
void Transaction::cancel()
// A cancel request, or an error in another part of the statement
{
    cancel(sqlstate::QueryCanceled);
}
//---------------------------------------------------------------------------
std::shared_ptr<GateWake> Transaction::cancelLocked(int32_t code)
// The code, then the flag: a wake armed after it sees the flag and is refused
{
    cancelCode.store(code);
    canceled.exchange(1);
    return std::move(cancelWake);
}
//---------------------------------------------------------------------------
void Transaction::cancel(int32_t code)
// The wake fires outside the mutex: firing may take the gate's lock, under
// which the gate arms wakes
{
    std::shared_ptr<GateWake> wake;
    {
        std::lock_guard lock(cancelMutex);
        wake = cancelLocked(code);
    }
    if (wake) wake->fire();
}
//---------------------------------------------------------------------------
void Transaction::terminate(int32_t code)
// The flag first: a registration or clear after it keeps the cancellation
{
    terminated.store(true);
    cancel(code);
}
//---------------------------------------------------------------------------
void Transaction::clearCancel()
// Under the mutex, so that a cancel request taken meanwhile is kept
{
    std::lock_guard lock(cancelMutex);
    canceled.exchange((terminated.load() || cancelRequested) ? 1 : 0);
}
//---------------------------------------------------------------------------
void Transaction::openCancelWindow()
// Under the mutex, as the requests read it
{
    std::lock_guard lock(cancelMutex);
    cancelWindowOpen = true;
}
//---------------------------------------------------------------------------
void Transaction::closeCancelWindow()
// A request that comes later finds the window closed; one that came before
// is cleared with the rest
{
    std::lock_guard lock(cancelMutex);
    cancelWindowOpen = false;
    cancelRequested = false;
    canceled.exchange(terminated.load() ? 1 : 0);
}
//---------------------------------------------------------------------------
bool Transaction::requestCancel()
// Window and flag under one hold of the mutex: no request is taken after the
// window closed
{
    std::shared_ptr<GateWake> wake;
    {
        std::lock_guard lock(cancelMutex);
        if (!cancelWindowOpen) return false;
        cancelRequested = true;
        wake = cancelLocked(sqlstate::QueryCanceled);
    }
    if (wake) wake->fire();
    return true;
}
//---------------------------------------------------------------------------
RuntimeException Transaction::cancelError() const
// The texts clients know the two codes by
{
    if (cancelCode.load() == sqlstate::AdminShutdown) return RuntimeException(sqlstate::AdminShutdown, sourceMessage(transactionSource, "terminating connection due to administrator command"));
    return RuntimeException(sqlstate::QueryCanceled, sourceMessage(transactionSource, "canceled"));
}
//---------------------------------------------------------------------------
bool Transaction::armCancelWake(std::shared_ptr<GateWake> wake)
// Under the mutex, so that a concurrent cancel either sees the wake or was
// seen here
{
    std::lock_guard lock(cancelMutex);
    if (canceled.load()) return false;
    cancelWake = std::move(wake);
    return true;
}
//---------------------------------------------------------------------------
void Transaction::passGate(TaskGate& gate)
// A wait that raises TaskGateWait leaves nothing armed: its wake is fired
// empty, which only disarms
{
    while (true) {
        EventNotifier opened;
        EventWaiter waiter(opened);
        bool raises = gateWaitRaises();
        auto wake = raises ? std::make_shared<GateWake>(nullptr) : std::make_shared<GateWake>([&opened] { opened.notify(); });
        switch (gate.passOrArm(*this, wake)) {
            case GatePass::Passed:
                if (gate.afterPass(*this)) return;
                continue;
            case GatePass::Canceled: throw cancelError();
            case GatePass::Armed: break;
        }
        if (raises) {
            wake->fire();
            throw TaskGateWait{&gate};
        }
        waiter.wait();
    }
}
//---------------------------------------------------------------------------
LogRecordWriter Transaction::beginLogRecord(LogRecordKind kind, uint64_t payloadSize)
// The part's first record takes the log buffer and, where versions may be
// created, the version allocator
{
    auto& part = threadState();
    if (!part.logBufferTaken) {
        takeLogBuffer(part);
        if (!systemTransaction && !part.versions && schemaLock.mode() != SchemaLock::Exclusive && !isReplaying()) part.versions = std::make_unique<VersionAllocator>();
    }
    return LogRecordWriter(part.logBuffer, kind, transactionId, part.threadPartId, &part.lastLsn, payloadSize);
}
//---------------------------------------------------------------------------
LogRecordWriter Transaction::beginLogRecordWide(LogRecordKind kind, uint32_t threadPartId, uint64_t undoneLsn, uint64_t payloadSize)
// On the transaction's own LSN chain
{
    return LogRecordWriter(takeLogBuffer(threadState()), kind, transactionId, threadPartId, &lastLsn, undoneLsn, payloadSize);
}
//---------------------------------------------------------------------------
VersionRecord* Transaction::createVersion(uint64_t payloadSize)
// Clients log the change first, which created the allocator
{
    auto& part = threadState();
    assert(part.versions);
    return part.versions->allocate(transactionId, payloadSize);
}
//---------------------------------------------------------------------------
void Transaction::ensureVersionAllocator()
// For changes that create versions before they log
{
    auto& part = threadState();
    if (!part.versions) part.versions = std::make_unique<VersionAllocator>();
}
//---------------------------------------------------------------------------
Transaction* currentTransaction()
// Reads the thread-local pointer
{
    return currentTransactionPointer;
}
//---------------------------------------------------------------------------
void checkCurrentTransactionCanceled()
// A relaxed load: the flag is read again at the next check
{
    Transaction* transaction = currentTransactionPointer;
    if (transaction && transaction->canceled.load(std::memory_order_relaxed)) throw transaction->cancelError();
}
//---------------------------------------------------------------------------
TransactionThreadState* currentTransactionThreadState()
// Reads the thread-local pointer
{
    return currentThreadStatePointer;
}
//---------------------------------------------------------------------------
void enterTransactionContext(TransactionContext& saved, Transaction* transaction)
// Saves the pointers, then installs the transaction, its part and its value context
{
    saved.transaction = currentTransactionPointer;
    saved.threadState = currentThreadStatePointer;
    saved.valueContext = valuecontext::current;
    currentTransactionPointer = transaction;
    currentThreadStatePointer = transaction ? transaction->findThreadState() : nullptr;
    valuecontext::current = transaction ? transaction->getValueContext() : nullptr;
}
//---------------------------------------------------------------------------
void leaveTransactionContext(const TransactionContext& saved)
// Restores the pointers
{
    currentTransactionPointer = saved.transaction;
    currentThreadStatePointer = saved.threadState;
    valuecontext::current = saved.valueContext;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
