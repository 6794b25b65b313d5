#include "TransactionTestSupport.hpp"
#include "rts/transaction/SchemaLatch.hpp"
#include "rts/transaction/TransactionManager.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace transactionmanagertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr uint64_t firstId = TransactionManager::firstTransactionId;
constexpr uint64_t none = TransactionManager::none;
//---------------------------------------------------------------------------
/// One allocator holding one version of the transaction, pushed onto chain
VersionAllocators oneVersion(VersionChain& chain, uint64_t transactionId, uint64_t payloadSize = 8) {
    auto allocator = make_unique<VersionAllocator>();
    chain.push(allocator->allocate(transactionId, payloadSize));
    VersionAllocators allocators;
    allocators.push_back(std::move(allocator));
    return allocators;
}
//---------------------------------------------------------------------------
/// A manager over its own epoch word
class TransactionManagerTest : public ::testing::Test {
    protected:
    atomic<uint64_t> epochWord{0};
    TransactionManager manager{&epochWord};

    /// Registers a node in the shared or the calling thread's list
    TransactionManager::Registration registerNode(ActiveTransaction& node, bool shared, uint64_t logPosition = 0) {
        uint64_t oldest;
        return shared ? manager.registerShared(node, logPosition, oldest) : manager.registerLocal(node, logPosition, oldest);
    }
    /// Commits a node with allocators; returns the commit timestamp
    uint64_t commit(ActiveTransaction& node, bool shared, VersionAllocators allocators = {}, uint64_t ticket = 0) {
        auto guard = manager.lockCommit(node.transactionId);
        uint64_t timestamp = guard.getCommitTimestamp();
        for (auto& allocator : allocators) allocator->stamp(timestamp);
        auto waiter = shared ? manager.commitShared(node, ticket, guard, std::move(allocators)) : manager.commitLocal(node, ticket, guard, std::move(allocators));
        EXPECT_FALSE(guard.holds());
        return timestamp;
    }
    /// Commits a version into chain on a thread that then exits; returns
    /// the thread's list, which keeps the garbage while a reader's
    /// snapshot predates the commit
    LocalTransactionList* commitOnExitedThread(VersionChain& chain) {
        LocalTransactionList* exitedList = nullptr;
        thread writerThread([&] {
            ActiveTransaction writer;
            registerNode(writer, false);
            commit(writer, false, oneVersion(chain, writer.transactionId));
            exitedList = &manager.localList();
        });
        writerThread.join();
        return exitedList;
    }
};
//---------------------------------------------------------------------------
TEST_F(TransactionManagerTest, FirstIdsAndTimestamps) {
    EXPECT_EQ(manager.oldestActiveId(), firstId);
    EXPECT_EQ(manager.oldestActiveSnapshot(), 1u);
    EXPECT_EQ(manager.oldestActiveLogPosition(), none);
    ActiveTransaction a, b;
    auto first = registerNode(a, true, 700);
    EXPECT_EQ(first.transactionId, firstId);
    EXPECT_EQ(first.snapshot, 0u);
    EXPECT_EQ(commit(a, true), 1u);
    auto second = registerNode(b, false);
    EXPECT_EQ(second.transactionId, firstId + 1);
    EXPECT_EQ(second.snapshot, 1u);
    manager.removeLocal(b);
    EXPECT_EQ(manager.getLastCommitTimestamp(), 1u) << "removal gives no timestamp";
    EXPECT_EQ(manager.oldestActiveSnapshot(), 2u);
}
//---------------------------------------------------------------------------
TEST_F(TransactionManagerTest, HorizonsFollowTheOldestRegistrations) {
    // Shared and local registrations interleaved; each step registers,
    // commits or removes one node, then the horizons are compared
    enum Action { RegisterShared, RegisterLocal, Commit, Remove };
    struct Step {
        const char* name;
        Action action;
        unsigned node;
        uint64_t oldestId;
        uint64_t oldestSnapshot;
        uint64_t oldestPosition;
    };
    Step steps[] = {
        {"shared reader", RegisterShared, 0, firstId, 0, 100},
        {"local writer", RegisterLocal, 1, firstId, 0, 100},
        {"writer commits at 1", Commit, 1, firstId, 0, 100},
        {"local reader after the commit", RegisterLocal, 2, firstId, 0, 100},
        {"the first reader ends", Remove, 0, firstId + 2, 1, 102},
        {"the last reader ends", Remove, 2, firstId + 3, 2, none},
    };
    ActiveTransaction nodes[3];
    bool shared[3] = {};
    uint64_t position = 100;
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        auto& node = nodes[step.node];
        switch (step.action) {
            case RegisterShared:
            case RegisterLocal:
                shared[step.node] = step.action == RegisterShared;
                registerNode(node, shared[step.node], position++);
                break;
            case Commit: commit(node, shared[step.node]); break;
            case Remove: shared[step.node] ? manager.removeShared(node) : manager.removeLocal(node); break;
        }
        EXPECT_EQ(manager.oldestActiveId(), step.oldestId);
        EXPECT_EQ(manager.oldestActiveSnapshot(), step.oldestSnapshot);
        EXPECT_EQ(manager.oldestActiveLogPosition(), step.oldestPosition);
    }
}
//---------------------------------------------------------------------------
TEST_F(TransactionManagerTest, LocalListsOfOtherThreadsCount) {
    ActiveTransaction node;
    atomic<int> phase{0};
    thread other([&] {
        uint64_t oldest;
        manager.registerLocal(node, 5, oldest);
        phase = 1;
        phase.notify_one();
        phase.wait(1);
        manager.removeLocal(node);
    });
    phase.wait(0);
    EXPECT_EQ(manager.oldestActiveId(), firstId);
    EXPECT_EQ(manager.oldestActiveLogPosition(), 5u);
    phase = 2;
    phase.notify_one();
    other.join();
    EXPECT_EQ(manager.oldestActiveId(), firstId + 1);
}
//---------------------------------------------------------------------------
TEST_F(TransactionManagerTest, ContinueTransactionIdsAfterUsedIds) {
    struct Case {
        const char* name;
        uint64_t usedId;
        uint64_t next;
    };
    Case cases[] = {
        {"an id below 2^63 was never handed out", 12345, firstId},
        {"none", none, firstId},
        {"a logged id", firstId + 41, firstId + 42},
        {"a lower id changes nothing", firstId + 7, firstId + 42},
        {"the id just handed out", firstId + 41, firstId + 42},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.continueTransactionIdsAfter(c.usedId);
        EXPECT_EQ(manager.getNextTransactionId(), c.next);
    }
    ActiveTransaction node;
    EXPECT_EQ(registerNode(node, true).transactionId, firstId + 42);
    manager.removeShared(node);
    // A manager may also start from a given id
    atomic<uint64_t> word{0};
    EXPECT_EQ(TransactionManager(&word, firstId + 9).getNextTransactionId(), firstId + 9);
    EXPECT_EQ(TransactionManager(&word, 3).getNextTransactionId(), firstId);
}
//---------------------------------------------------------------------------
/// Garbage of a commit: unlinked once no snapshot needs it, freed once no
/// transaction active at unlinking remains
TEST_F(TransactionManagerTest, GarbageIsPrunedThenFreed) {
    VersionChain chain;
    ActiveTransaction reader, writer, later;
    registerNode(reader, true);
    registerNode(writer, false);
    VersionAllocators allocators = oneVersion(chain, writer.transactionId);
    VersionRecord* record = chain.first();
    uint64_t timestamp = commit(writer, false, std::move(allocators));
    auto& list = manager.localList();
    ASSERT_EQ(list.garbage.size(), 1u);
    EXPECT_EQ(list.garbage[0].commitTimestamp, timestamp);
    EXPECT_EQ(chain.first(), record) << "the reader's snapshot predates the commit";

    // The reader ends: nothing needs the version; it is unlinked and retired
    manager.removeShared(reader);
    EXPECT_TRUE(list.garbage.empty());
    ASSERT_EQ(list.retired.size(), 1u);
    EXPECT_TRUE(chain.isEmpty());
    EXPECT_EQ(record->chain.load(), nullptr);
    uint64_t retireId = list.retired[0].retireId;
    EXPECT_EQ(retireId, manager.getNextTransactionId());

    // A transaction registered at the retire id might still read the record
    registerNode(later, true);
    EXPECT_EQ(later.transactionId, retireId);
    manager.collectGarbage(list);
    EXPECT_EQ(list.retired.size(), 1u) << "a retire id equal to the oldest active id stays";
    manager.removeShared(later);
    EXPECT_TRUE(list.retired.empty());
}
//---------------------------------------------------------------------------
/// Garbage that a thread left when it exited is collected by another
/// thread, and a later thread takes over the exited thread's list
TEST_F(TransactionManagerTest, GarbageOfAnExitedThreadIsFreedByAnother) {
    VersionChain chain;
    ActiveTransaction reader;
    registerNode(reader, true);
    auto& list = manager.localList();
    LocalTransactionList* exitedList = commitOnExitedThread(chain);
    EXPECT_EQ(exitedList->garbage.size(), 1u) << "the reader's snapshot predates the commit";
    EXPECT_FALSE(chain.isEmpty());

    // The reader's end on this thread unlinks the exited thread's versions
    manager.removeShared(reader);
    EXPECT_TRUE(chain.isEmpty());
    EXPECT_TRUE(exitedList->garbage.empty());
    EXPECT_TRUE(exitedList->retired.empty());
    EXPECT_TRUE(list.retired.empty()) << "exited garbage stays out of live threads' lists";
    EXPECT_EQ(manager.exitedAllocators(), 1u);
    ActiveTransaction later;
    registerNode(later, true);
    manager.removeShared(later);
    EXPECT_EQ(manager.exitedAllocators(), 0u);

    LocalTransactionList* takenList = nullptr;
    thread laterThread([&] { takenList = &manager.localList(); });
    laterThread.join();
    EXPECT_EQ(takenList, exitedList);
}
//---------------------------------------------------------------------------
/// A new thread takes over only the list of an exited thread that holds no
/// garbage: a list taken over with garbage kept it while its thread idled,
/// out of reach of the other threads' collections
TEST_F(TransactionManagerTest, GarbageOfAnExitedThreadStaysWithinReachOfTheOthers) {
    VersionChain chain;
    ActiveTransaction reader;
    registerNode(reader, true);
    auto& list = manager.localList();
    LocalTransactionList* exitedList = commitOnExitedThread(chain);

    // A new thread that idles once it has its list, as a worker started
    // by a change of the worker count may
    atomic<bool> release{false};
    atomic<LocalTransactionList*> idleList{nullptr};
    thread idleThread([&] {
        idleList = &manager.localList();
        while (!release) this_thread::yield();
    });
    while (!idleList) this_thread::yield();
    EXPECT_NE(idleList.load(), exitedList);
    manager.removeShared(reader);
    EXPECT_TRUE(chain.isEmpty());
    ActiveTransaction later;
    registerNode(later, true);
    manager.removeShared(later);
    EXPECT_TRUE(list.retired.empty());
    EXPECT_TRUE(exitedList->garbage.empty());
    release = true;
    idleThread.join();
}
//---------------------------------------------------------------------------
/// The garbage of an exited thread that a live thread's collection found is
/// freed by the collections of the others while that thread idles, as a
/// connection does after its last statement
TEST_F(TransactionManagerTest, ExitedGarbageIsFreedWhileTheThreadThatFoundItIdles) {
    VersionChain chain;
    ActiveTransaction reader;
    registerNode(reader, true);
    LocalTransactionList* exitedList = commitOnExitedThread(chain);
    atomic<int> phase{0};
    LocalTransactionList* finderList = nullptr;
    thread finder([&] {
        // The reader ends here: the exited versions are unlinked and retired
        manager.removeShared(reader);
        finderList = &manager.localList();
        phase = 1;
        phase.notify_one();
        phase.wait(1);
    });
    phase.wait(0);
    EXPECT_TRUE(chain.isEmpty());
    EXPECT_TRUE(exitedList->garbage.empty());
    for (int round = 0; round < 3; ++round) {
        ActiveTransaction later;
        registerNode(later, true);
        manager.removeShared(later);
    }
    EXPECT_TRUE(finderList->retired.empty()) << "kept by the idle thread";
    EXPECT_EQ(manager.exitedAllocators(), 0u);
    phase = 2;
    phase.notify_one();
    finder.join();
}
//---------------------------------------------------------------------------
/// A collection that began before an allocator was retired may still follow
/// its records: until it ends, the allocator stays, though no transaction is active
TEST_F(TransactionManagerTest, RunningCollectionHoldsBackFrees) {
    VersionChain chain;
    ActiveTransaction writer;
    registerNode(writer, false);
    VersionAllocators allocators = oneVersion(chain, writer.transactionId);
    atomic<int> phase{0};
    LocalTransactionList* otherList = nullptr;
    thread other([&] {
        // Stands for another thread's collection, begun before the retirement
        otherList = &manager.localList();
        otherList->collectingSince.store(manager.getNextTransactionId());
        phase = 1;
        phase.notify_one();
        phase.wait(1);
    });
    phase.wait(0);
    commit(writer, false, std::move(allocators));
    auto& list = manager.localList();
    ASSERT_EQ(list.retired.size(), 1u) << "unlinked at once: no snapshot needs it";
    // Every transaction active at the retirement has ended
    ActiveTransaction later;
    registerNode(later, true);
    manager.removeShared(later);
    EXPECT_EQ(manager.oldestActiveId(), otherList->collectingSince.load());
    manager.collectGarbage(list);
    EXPECT_EQ(list.retired.size(), 1u) << "the other collection may still follow the records";
    EXPECT_EQ(list.collectingSince.load(), none) << "a collection unmarks its list when done";
    otherList->collectingSince.store(none);
    manager.collectGarbage(list);
    EXPECT_TRUE(list.retired.empty());
    phase = 2;
    phase.notify_one();
    other.join();
}
//---------------------------------------------------------------------------
TEST_F(TransactionManagerTest, PruningKeepsWhatAnOldSnapshotNeeds) {
    // Three commits of one item; a reader registered after the first
    VersionChain chain;
    vector<VersionRecord*> records;
    ActiveTransaction reader;
    for (int k = 0; k < 3; ++k) {
        ActiveTransaction writer;
        registerNode(writer, false);
        VersionAllocators allocators = oneVersion(chain, writer.transactionId, 0);
        records.push_back(chain.first());
        commit(writer, false, std::move(allocators));
        if (k == 0) registerNode(reader, true);
    }
    // The version of commit 1 was pruned at once (nobody was active); the
    // reader (snapshot 1) needs those of commits 2 and 3
    EXPECT_EQ(manager.oldestActiveSnapshot(), 1u);
    vector<uint64_t> stamps;
    for (auto& record : chain) stamps.push_back(record.timestamp());
    EXPECT_EQ(stamps, (vector<uint64_t>{3, 2}));
    EXPECT_EQ(records[0]->chain.load(), nullptr);
    manager.removeShared(reader);
    EXPECT_TRUE(chain.isEmpty());
}
//---------------------------------------------------------------------------
TEST_F(TransactionManagerTest, DurabilityWaitersWakeByTicket) {
    // Waiters are registered out of ticket order, as concurrent committers do
    uint64_t tickets[] = {6, 4, 5, 9};
    vector<EventWaiter> waiters;
    for (uint64_t ticket : tickets) {
        ActiveTransaction node;
        registerNode(node, true);
        auto guard = manager.lockCommit(node.transactionId);
        waiters.push_back(manager.commitShared(node, ticket, guard, {}));
    }
    struct Step {
        const char* name;
        uint64_t cycle;
        bool notified[4];
    };
    Step steps[] = {
        {"a cycle below every ticket wakes nobody", 3, {false, false, false, false}},
        {"cycle 5", 5, {false, true, true, false}},
        {"cycle 8", 8, {true, true, true, false}},
    };
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        manager.notifyDurable(step.cycle);
        for (size_t k = 0; k < waiters.size(); ++k) EXPECT_EQ(waiters[k].isNotified(), step.notified[k]) << "ticket " << tickets[k];
    }
    // A committer whose ticket became durable before it waits is set at once
    ActiveTransaction node;
    registerNode(node, true);
    auto guard = manager.lockCommit(node.transactionId);
    EXPECT_TRUE(manager.commitShared(node, 8, guard, {}).isNotified());
    // A failed log wakes everyone; their wait on the log raises the failure
    manager.notifyLogFailed();
    EXPECT_TRUE(waiters[3].isNotified());
}
//---------------------------------------------------------------------------
TEST_F(TransactionManagerTest, CommitsBecomeVisibleOnlyWhenDurable) {
    // Each step commits (with a ticket), aborts or reports a cycle durable,
    // then a new registration shows the snapshot: only commits whose record
    // is durable, and every one before them, are seen
    enum Action { Commit, Abort, Durable, LogFailed };
    struct Step {
        const char* name;
        Action action;
        uint64_t ticket;
        uint64_t snapshot;
    };
    Step steps[] = {
        {"a commit waiting for cycle 3 is not seen yet", Commit, 3, 0},
        {"cycle 2 does not cover it", Durable, 2, 0},
        {"cycle 3 makes it visible", Durable, 3, 1},
        {"a commit of cycle 3 is seen at once", Commit, 3, 2},
        {"a commit waiting for cycle 5", Commit, 5, 2},
        {"an abort waits behind the commit before it", Abort, 0, 2},
        {"a failed log makes neither visible", LogFailed, 0, 2},
        {"nor does a later abort", Abort, 0, 2},
    };
    for (auto& step : steps) {
        SCOPED_TRACE(step.name);
        ActiveTransaction node;
        registerNode(node, false);
        switch (step.action) {
            case Commit: commit(node, false, {}, step.ticket); break;
            case Abort: {
                auto guard = manager.lockCommit(node.transactionId);
                manager.finishLocal(node, guard, {});
                break;
            }
            case Durable: manager.removeLocal(node); manager.notifyDurable(step.ticket); break;
            case LogFailed: manager.removeLocal(node); manager.notifyLogFailed(); break;
        }
        ActiveTransaction reader;
        EXPECT_EQ(registerNode(reader, true).snapshot, step.snapshot);
        manager.removeShared(reader);
        // Versions of commits nobody sees yet are kept for the readers
        EXPECT_EQ(manager.oldestActiveSnapshot(), step.snapshot + 1);
        EXPECT_EQ(manager.getVisibleCommitTimestamp(), step.snapshot);
    }
    EXPECT_EQ(manager.getLastCommitTimestamp(), 5u);
}
//---------------------------------------------------------------------------
TEST_F(TransactionManagerTest, ConcurrentCommittersAndNotifier) {
    constexpr unsigned threads = 4, commits = 200;
    atomic<uint64_t> cycle{0};
    atomic<bool> done{false};
    thread notifier([&] {
        while (!done.load()) manager.notifyDurable(cycle.fetch_add(1) + 1);
    });
    vector<thread> committers;
    for (unsigned t = 0; t < threads; ++t)
        committers.emplace_back([&, t] {
            for (unsigned k = 0; k < commits; ++k) {
                ActiveTransaction node;
                registerNode(node, t % 2 == 0);
                auto guard = manager.lockCommit(node.transactionId);
                uint64_t ticket = cycle.load() + 1, timestamp = guard.getCommitTimestamp();
                auto waiter = t % 2 == 0 ? manager.commitShared(node, ticket, guard, {}) : manager.commitLocal(node, ticket, guard, {});
                waiter.wait();
                EXPECT_GE(cycle.load(), ticket);
                // A woken committer's next snapshot sees its commit
                ActiveTransaction next;
                EXPECT_GE(registerNode(next, false).snapshot, timestamp);
                manager.removeLocal(next);
            }
        });
    for (auto& committer : committers) committer.join();
    done = true;
    notifier.join();
    EXPECT_EQ(manager.getLastCommitTimestamp(), threads * commits);
    EXPECT_EQ(manager.getVisibleCommitTimestamp(), threads * commits);
    EXPECT_EQ(manager.oldestActiveId(), manager.getNextTransactionId());
}
//---------------------------------------------------------------------------
TEST_F(TransactionManagerTest, HeldSchemaLockIsReleasedWhenOlderTransactionsEnd) {
    SchemaLatch latch;
    ActiveTransaction older, committer, newer;
    registerNode(older, true);
    registerNode(committer, true);
    SchemaLock lock(&latch, SchemaLock::Exclusive);
    lock.downgrade();
    epochWord = 5 | TransactionManager::loadedFlag;
    manager.holdSchemaLock(std::move(lock));
    manager.removeShared(committer);
    registerNode(newer, true);
    EXPECT_TRUE(manager.holdsSchemaLock());
    EXPECT_FALSE(latch.tryLock());
    EXPECT_EQ(epochWord.load(), 5 | TransactionManager::loadedFlag);
    manager.removeShared(older);
    // The newer transaction registered after the commit and does not count
    EXPECT_FALSE(manager.holdsSchemaLock());
    EXPECT_EQ(epochWord.load(), 5u);
    EXPECT_TRUE(latch.tryLock());
    latch.unlock();
    manager.removeShared(newer);
}
//---------------------------------------------------------------------------
TEST_F(TransactionManagerTest, HashOfTransactionIds) {
    struct Case {
        uint64_t key;
        uint64_t hash;
    };
    // Values computed independently of the implementation
    Case cases[] = {{0, 0}, {1, 0xcb3779b97f4a7c15}, {firstId, 0x9bbcdcbfa53e2a80}, {firstId + 1, 0x6e8ba506da745695}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(TransactionManager::hashTransactionId(c.key), c.hash);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
