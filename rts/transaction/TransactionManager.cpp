#include "rts/transaction/TransactionManager.hpp"
#include "infra/util/Setting.hpp"
#include <algorithm>
#include <cassert>
#include <iterator>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The thread-local storage of the managers' lists
ThreadLocalSlots& listSlots() { return ThreadLocalSlots::of(ThreadLocalSlots::TransactionLists); }
/// The version allocators of ended transactions that the managers hold
CounterSetting heldVersionAllocators("versionallocators", "The version allocators of ended transactions held until no transaction can read their versions (debugging)", false);
/// The allocators of garbage or retired entries
template <typename Entries>
int64_t allocatorCount(const Entries& entries)
// Summed over the entries
{
    int64_t count = 0;
    for (auto& entry : entries) count += static_cast<int64_t>(entry.allocators.size());
    return count;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void ActiveTransactionList::publishFirst()
// The fields of the head, or none
{
    firstId.store(head ? head->transactionId : ~uint64_t(0));
    firstSnapshot.store(head ? head->snapshot : ~uint64_t(0));
    firstLogPosition.store(head ? head->logPosition : ~uint64_t(0));
}
//---------------------------------------------------------------------------
void ActiveTransactionList::append(ActiveTransaction& node)
// At the tail
{
    node.previous = tail;
    node.next = nullptr;
    (tail ? tail->next : head) = &node;
    tail = &node;
    ++count;
    if (head == &node) publishFirst();
}
//---------------------------------------------------------------------------
void ActiveTransactionList::remove(ActiveTransaction& node)
// Unlink; the first fields follow a new head
{
    bool wasFirst = head == &node;
    (node.previous ? node.previous->next : head) = node.next;
    (node.next ? node.next->previous : tail) = node.previous;
    node.previous = node.next = nullptr;
    --count;
    if (wasFirst) publishFirst();
}
//---------------------------------------------------------------------------
TransactionManager::CommitGuard::CommitGuard(std::mutex& mutex, uint64_t transactionId, const std::atomic<uint64_t>& lastCommitTimestamp)
    : lock(mutex), transactionId(transactionId), commitTimestamp(lastCommitTimestamp.load() + 1)
// Constructor
{
}
//---------------------------------------------------------------------------
TransactionManager::TransactionManager(std::atomic<uint64_t>* epochWord, uint64_t firstId)
    : epochWord(epochWord), nextTransactionId(std::max(firstId, firstTransactionId)), localSlotId(listSlots().takeId())
// Constructor
{
}
//---------------------------------------------------------------------------
TransactionManager::~TransactionManager()
// Lists of threads that still live are detached from their entries; waiters
// that nobody waits for any more are freed
{
    {
        auto& slots = listSlots();
        std::lock_guard lock(slots.mutex);
        for (auto* list = localLists.exchange(nullptr); list;) {
            auto* next = list->nextList;
            assert(!list->active.size());
            ThreadLocalSlots::detach(*list);
            heldVersionAllocators.add(-allocatorCount(list->garbage) - allocatorCount(list->retired));
            delete list;
            list = next;
        }
        slots.giveBackId(localSlotId);
    }
    heldVersionAllocators.add(-allocatorCount(exitedGarbage) - allocatorCount(exitedRetired));
    for (auto* waiter = durabilityWaiters.exchange(nullptr); waiter;) {
        auto* next = waiter->next;
        waiter->notifier.notify();
        delete waiter;
        waiter = next;
    }
    heldSchemaLock.release();
}
//---------------------------------------------------------------------------
void TransactionManager::continueTransactionIdsAfter(uint64_t usedId)
// Raise the counter; ids below 2^63 were never handed out
{
    if (usedId < firstTransactionId || usedId == none) return;
    uint64_t current = nextTransactionId.load();
    while (current <= usedId && !nextTransactionId.compare_exchange_weak(current, usedId + 1)) {
    }
}
//---------------------------------------------------------------------------
TransactionManager::Registration TransactionManager::registerIn(ActiveTransactionList& list, ActiveTransaction& node, uint64_t logPosition, uint64_t& oldestActiveId)
// The node is published with a lower bound of the snapshot before the
// snapshot is read: a horizon computed without the node was computed before
// the read, so its last commit timestamp is at most the snapshot and it
// unlinks nothing the transaction needs
{
    node.transactionId = nextTransactionId.fetch_add(1);
    node.snapshot = visibleCommitTimestamp.load();
    node.logPosition = logPosition;
    list.append(node);
    Registration result{visibleCommitTimestamp.load(), node.transactionId};
    oldestActiveId = this->oldestActiveId();
    return result;
}
//---------------------------------------------------------------------------
TransactionManager::Registration TransactionManager::registerShared(ActiveTransaction& node, uint64_t logPosition, uint64_t& oldestActiveId)
// Under the shared list's mutex
{
    std::lock_guard lock(sharedListMutex);
    return registerIn(sharedList, node, logPosition, oldestActiveId);
}
//---------------------------------------------------------------------------
TransactionManager::Registration TransactionManager::registerLocal(ActiveTransaction& node, uint64_t logPosition, uint64_t& oldestActiveId)
// No lock: only this thread changes its list
{
    return registerIn(localList().active, node, logPosition, oldestActiveId);
}
//---------------------------------------------------------------------------
TransactionManager::CommitGuard TransactionManager::lockCommit(uint64_t transactionId)
// Commits are ordered by commitMutex
{
    return CommitGuard(commitMutex, transactionId, lastCommitTimestamp);
}
//---------------------------------------------------------------------------
void TransactionManager::removeFrom(bool shared, ActiveTransaction& node)
// The shared list under its mutex, the thread's own without
{
    if (shared) {
        std::lock_guard lock(sharedListMutex);
        sharedList.remove(node);
    } else {
        localList().active.remove(node);
    }
}
//---------------------------------------------------------------------------
void TransactionManager::finish(bool shared, ActiveTransaction& node, CommitGuard& guard, uint64_t flushTicket, VersionAllocators allocators)
// Publish, then leave the commit lock before the list mutex is taken. The
// timestamp is queued under the commit lock, so the queue keeps commit order.
{
    assert(guard.holds());
    lastCommitTimestamp.store(guard.commitTimestamp);
    {
        std::lock_guard lock(visibleMutex);
        pendingCommits.emplace_back(guard.commitTimestamp, flushTicket);
    }
    advanceVisible(durableCycle.load());
    guard.lock.unlock();
    removeFrom(shared, node);
    auto& list = localList();
    if (!allocators.empty()) {
        heldVersionAllocators.add(static_cast<int64_t>(allocators.size()));
        list.garbage.push_back({guard.commitTimestamp, std::move(allocators)});
    }
    collectGarbage(list);
    checkDeferredRelease();
}
//---------------------------------------------------------------------------
EventWaiter TransactionManager::commitShared(ActiveTransaction& node, uint64_t flushTicket, CommitGuard& guard, VersionAllocators allocators)
// Finish, then wait for the ticket
{
    finish(true, node, guard, flushTicket, std::move(allocators));
    return waitForTicket(flushTicket);
}
//---------------------------------------------------------------------------
EventWaiter TransactionManager::commitLocal(ActiveTransaction& node, uint64_t flushTicket, CommitGuard& guard, VersionAllocators allocators)
// Finish, then wait for the ticket
{
    finish(false, node, guard, flushTicket, std::move(allocators));
    return waitForTicket(flushTicket);
}
//---------------------------------------------------------------------------
void TransactionManager::finishShared(ActiveTransaction& node, CommitGuard& guard, VersionAllocators allocators)
// Without a waiter
{
    finish(true, node, guard, 0, std::move(allocators));
}
//---------------------------------------------------------------------------
void TransactionManager::finishLocal(ActiveTransaction& node, CommitGuard& guard, VersionAllocators allocators)
// Without a waiter
{
    finish(false, node, guard, 0, std::move(allocators));
}
//---------------------------------------------------------------------------
void TransactionManager::removeShared(ActiveTransaction& node)
// Unregister, collect, check the deferred release
{
    removeFrom(true, node);
    collectGarbage(localList());
    checkDeferredRelease();
}
//---------------------------------------------------------------------------
void TransactionManager::removeLocal(ActiveTransaction& node)
// Unregister, collect, check the deferred release
{
    removeFrom(false, node);
    collectGarbage(localList());
    checkDeferredRelease();
}
//---------------------------------------------------------------------------
void TransactionManager::holdSchemaLock(SchemaLock lock)
// The lock is in place before the release can be claimed
{
    assert(pendingReleaseId.load() == none);
    heldSchemaLock = std::move(lock);
    pendingReleaseId.store(nextTransactionId.load());
}
//---------------------------------------------------------------------------
void TransactionManager::checkDeferredRelease()
// Exactly one thread claims the release
{
    uint64_t pending = pendingReleaseId.load();
    if (pending == none || oldestActiveId() < pending) return;
    if (!pendingReleaseId.compare_exchange_strong(pending, none)) return;
    epochWord->fetch_and(epochMask);
    heldSchemaLock.release();
}
//---------------------------------------------------------------------------
uint64_t TransactionManager::oldestActiveId() const
// The next id when nothing is active
{
    uint64_t result = nextTransactionId.load();
    result = std::min(result, sharedList.firstId.load());
    for (auto* list = localLists.load(); list; list = list->nextList) result = std::min({result, list->active.firstId.load(), list->collectingSince.load()});
    return result;
}
//---------------------------------------------------------------------------
void TransactionManager::beginEnding(uint64_t transactionId)
// Before the transaction leaves its list, so that it is always in one of the two
{
    std::lock_guard lock(endingMutex);
    endingIds.push_back(transactionId);
}
//---------------------------------------------------------------------------
void TransactionManager::finishEnding(uint64_t transactionId)
// One entry of the id goes
{
    std::lock_guard lock(endingMutex);
    auto entry = std::find(endingIds.begin(), endingIds.end(), transactionId);
    if (entry != endingIds.end()) {
        *entry = endingIds.back();
        endingIds.pop_back();
    }
}
//---------------------------------------------------------------------------
uint64_t TransactionManager::oldestUnfinishedId() const
// The lists first: a transaction that left them was registered as ending before
{
    uint64_t result = oldestActiveId();
    std::lock_guard lock(endingMutex);
    for (uint64_t id : endingIds) result = std::min(result, id);
    return result;
}
//---------------------------------------------------------------------------
uint64_t TransactionManager::oldestActiveSnapshot() const
// The visible commit timestamp is read before the lists (see registerIn)
{
    uint64_t result = visibleCommitTimestamp.load() + 1;
    result = std::min(result, sharedList.firstSnapshot.load());
    for (auto* list = localLists.load(); list; list = list->nextList) result = std::min(result, list->active.firstSnapshot.load());
    return result;
}
//---------------------------------------------------------------------------
uint64_t TransactionManager::oldestActiveLogPosition() const
// None when nothing is active
{
    uint64_t result = sharedList.firstLogPosition.load();
    for (auto* list = localLists.load(); list; list = list->nextList) result = std::min(result, list->active.firstLogPosition.load());
    return result;
}
//---------------------------------------------------------------------------
EventWaiter TransactionManager::waitForTicket(uint64_t ticket)
// Push, then look at the durable cycle: either the notifier's scan sees the
// waiter, or the waiter sees the cycle and runs the wake-up itself
{
    auto* waiter = new DurabilityWaiter{ticket, {}, nullptr};
    EventWaiter result(waiter->notifier);
    waiter->next = durabilityWaiters.load();
    while (!durabilityWaiters.compare_exchange_weak(waiter->next, waiter)) {
    }
    if (durableCycle.load() >= ticket || logFailed.load()) wakeWaiters();
    return result;
}
//---------------------------------------------------------------------------
void TransactionManager::notifyDurable(uint64_t flushedCycle)
// Record the cycle, then make its commits visible and wake their committers
{
    {
        std::lock_guard lock(notifyMutex);
        if (flushedCycle > durableCycle.load()) durableCycle.store(flushedCycle);
    }
    wakeWaiters();
}
//---------------------------------------------------------------------------
void TransactionManager::advanceVisible(uint64_t durable)
// A commit is queued before its waiter is pushed, so every commit whose
// waiter a wake-up with this cycle sets is in the queue
{
    std::lock_guard lock(visibleMutex);
    while (!pendingCommits.empty() && pendingCommits.front().second <= durable) {
        visibleCommitTimestamp.store(pendingCommits.front().first);
        pendingCommits.pop_front();
    }
}
//---------------------------------------------------------------------------
void TransactionManager::notifyLogFailed()
// No ticket above the durable cycle will become durable
{
    logFailed.store(true);
    wakeWaiters();
}
//---------------------------------------------------------------------------
void TransactionManager::wakeWaiters()
// Waiters are pushed in any ticket order, so the whole stack is taken and
// the waiters that must wait on are pushed back. The commits of the cycle
// are visible before their committers wake: a committer's next snapshot
// sees its commit.
{
    uint64_t durable = durableCycle.load();
    advanceVisible(durable);
    std::lock_guard lock(notifyMutex);
    bool failed = logFailed.load();
    DurabilityWaiter* keptFirst = nullptr;
    DurabilityWaiter* keptLast = nullptr;
    for (auto* waiter = durabilityWaiters.exchange(nullptr); waiter;) {
        auto* next = waiter->next;
        if (failed || waiter->flushTicket <= durable) {
            waiter->notifier.notify();
            delete waiter;
        } else {
            waiter->next = nullptr;
            (keptLast ? keptLast->next : keptFirst) = waiter;
            keptLast = waiter;
        }
        waiter = next;
    }
    if (!keptFirst) return;
    keptLast->next = durabilityWaiters.load();
    while (!durabilityWaiters.compare_exchange_weak(keptLast->next, keptFirst)) {
    }
}
//---------------------------------------------------------------------------
LocalTransactionList& TransactionManager::localList()
// Found through the thread's entry; otherwise the list of an exited thread
// that holds no garbage is taken over, or a new one created and pushed: a
// list taken over with its garbage would keep it while its new thread idles,
// where any thread's collection takes the garbage of an exited one. Lists
// are pushed and taken over under the mutex that a thread's exit clears its
// entries under.
{
    auto& slots = listSlots();
    if (auto* found = slots.find(localSlotId)) return *static_cast<LocalTransactionList*>(found);
    std::lock_guard lock(slots.mutex);
    for (auto* list = localLists.load(); list; list = list->nextList)
        if (threadExited(*list) && !list->holdsGarbage.load(std::memory_order_acquire)) {
            assert(!list->active.size());
            slots.install(localSlotId, *list);
            return *list;
        }
    auto* list = new LocalTransactionList;
    slots.install(localSlotId, *list);
    list->nextList = localLists.load();
    while (!localLists.compare_exchange_weak(list->nextList, list)) {
    }
    return *list;
}
//---------------------------------------------------------------------------
bool TransactionManager::threadExited(const LocalTransactionList& list)
// Its entry was cleared at the thread's exit
{
    return !list.slot.load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
void TransactionManager::collectEntries(std::vector<GarbageEntry>& garbage, std::vector<RetiredEntry>& retired, uint64_t horizon, uint64_t oldest)
// Garbage below the horizon is unlinked and retired at the next id
{
    for (auto& entry : garbage) {
        if (entry.commitTimestamp >= horizon) continue;
        for (auto& allocator : entry.allocators)
            for (auto& record : *allocator)
                if (auto* chain = record.chain.load(std::memory_order_acquire)) chain->prune(horizon);
        retired.push_back({nextTransactionId.load(), entry.commitTimestamp, std::move(entry.allocators)});
    }
    std::erase_if(garbage, [&](const GarbageEntry& entry) { return entry.commitTimestamp < horizon; });
    std::erase_if(retired, [&](const RetiredEntry& entry) {
        if (entry.retireId >= oldest) return false;
        heldVersionAllocators.add(-static_cast<int64_t>(entry.allocators.size()));
        return true;
    });
}
//---------------------------------------------------------------------------
void TransactionManager::collectExitedGarbage(uint64_t horizon, uint64_t oldest)
// Looked for without a mutex. A collection that finds another at work leaves
// the exited garbage to it or to the next one.
{
    bool waiting = holdsExitedGarbage.load(std::memory_order_acquire);
    for (auto* list = localLists.load(); list && !waiting; list = list->nextList) waiting = list->holdsGarbage.load(std::memory_order_acquire) && threadExited(*list);
    if (!waiting) return;
    std::unique_lock lock(exitedMutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    bool moved = false;
    {
        std::lock_guard slotsLock(listSlots().mutex);
        for (auto* list = localLists.load(); list; list = list->nextList) {
            if (!list->holdsGarbage.load(std::memory_order_acquire) || !threadExited(*list)) continue;
            std::move(list->garbage.begin(), list->garbage.end(), std::back_inserter(exitedGarbage));
            std::move(list->retired.begin(), list->retired.end(), std::back_inserter(exitedRetired));
            list->garbage.clear();
            list->retired.clear();
            list->holdsGarbage.store(false, std::memory_order_release);
            moved = true;
        }
    }
    if (!moved && horizon == exitedHorizon && oldest == exitedOldest) return;
    exitedHorizon = horizon;
    exitedOldest = oldest;
    collectEntries(exitedGarbage, exitedRetired, horizon, oldest);
    holdsExitedGarbage.store(!exitedGarbage.empty() || !exitedRetired.empty(), std::memory_order_release);
}
//---------------------------------------------------------------------------
void TransactionManager::collectGarbage(LocalTransactionList& list)
// First unlink the versions no snapshot needs, then free what no running
// transaction or collection can still be reading. The collection is marked
// before it walks a chain: a record it detaches and then follows may belong
// to another thread's garbage, retired meanwhile at a later id. The garbage
// of exited threads, which no thread collects otherwise, is collected within
// the same mark.
{
    list.collectingSince.store(nextTransactionId.load());
    uint64_t horizon = oldestActiveSnapshot();
    uint64_t oldest = oldestActiveId();
    collectEntries(list.garbage, list.retired, horizon, oldest);
    list.holdsGarbage.store(!list.garbage.empty() || !list.retired.empty(), std::memory_order_release);
    collectExitedGarbage(horizon, oldest);
    list.collectingSince.store(none);
}
//---------------------------------------------------------------------------
size_t TransactionManager::exitedAllocators()
// Under the mutex
{
    std::lock_guard lock(exitedMutex);
    return static_cast<size_t>(allocatorCount(exitedGarbage) + allocatorCount(exitedRetired));
}
//---------------------------------------------------------------------------
uint64_t TransactionManager::hashTransactionId(uint64_t key)
// Two multiplicative hashes of the key and its byte-swapped form
{
    return (__builtin_bswap64(key) * 0x9e3779b97f4a7c55ull) ^ (key * 0x9e3779b97f4a7c15ull);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
