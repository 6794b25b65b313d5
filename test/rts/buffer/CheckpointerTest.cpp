#include "rts/buffer/Checkpointer.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include "rts/buffer/LoggedPoolTestSupport.hpp"
#include "rts/transaction/LogPosition.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace checkpointertest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::buffertest;
using namespace talvo::test;
using Call = FaultInjectingFileSystem::Call;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A pool of 1024 frames: size classes 0 to 9, so pages of 32 MiB exist
constexpr uint64_t poolWithLongPages = 1024 * BufferManagerV::bytesPerUnit;
/// A page longer than a batch holds (size class 9, 32 MiB)
constexpr PageId longPage = pageid::make(2, 9);
/// A page that goes out in a batch and one written alone, each in a pool
/// that holds it
struct PageCase {
    const char* name;
    PageId pageId;
    uint64_t poolSize;
} batchedAndLonePages[] = {{"page of a batch", pageid::make(1, 0), 1 << 20}, {"page written alone", longPage, poolWithLongPages}};
//---------------------------------------------------------------------------
/// A checkpointer over a pool connected to a log, under the fault-injecting
/// file layer
class CheckpointerTest : public ::testing::Test {
    protected:
    /// The file layer, installed before any file is opened
    FaultInjectingFileSystem calls;
    /// The pool and its log
    unique_ptr<LoggedPool> logged;
    /// The checkpointer; stopped before the pool goes
    unique_ptr<Checkpointer> checkpointer;

    /// Makes pool, log and (stopped) checkpointer
    void makePool(uint64_t poolSize = 1 << 20, bool startWriter = true) {
        logged = make_unique<LoggedPool>(poolSize, startWriter);
        checkpointer = make_unique<Checkpointer>(logged->pool.manager.get(), &logged->log);
    }
    /// Makes the pool of a case with a dirty page of the case (payload 42)
    /// in the reference; returns its frame
    BufferFrame& makeDirtyPage(const PageCase& c, PageReference& reference, bool startWriter) {
        makePool(c.poolSize, startWriter);
        logged->makePage(reference, c.pageId, 42);
        return LoggedPool::frameOf(reference);
    }
    /// Runs a pass that fails: the page of the case stays dirty and unwritten
    void expectFailedPass(const PageCase& c, const BufferFrame& frame, const char* message) {
        checkpointer->start();
        runPasses(1);
        ASSERT_TRUE(checkpointer->hasFailed());
        expectRuntimeError([&] { checkpointer->raiseFailure(); }, "58030", message);
        EXPECT_EQ(frame.dirty.load(), 1);
        EXPECT_EQ(frame.writing.load(), 0);
        EXPECT_EQ(frame.latch.getState(), 0u);
        EXPECT_EQ(pool().storedPayload(c.pageId), 0u);
    }
    void TearDown() override { checkpointer.reset(); }

    /// The log
    WriteAheadLog& log() { return logged->log; }
    /// The pool
    TestPool& pool() { return logged->pool; }
    /// Requests passes and returns once they are done or the checkpointer failed
    void runPasses(uint64_t n) {
        checkpointer->setPauseLimit(1);
        checkpointer->requestPasses(n);
        checkpointer->waitUntilCaughtUp();
    }
    /// Lets the log continue in the next file once everything logged so far
    /// is durable: the records so far lie in files that a trim can remove
    void fillLogFile() {
        log().waitDurable(log().currentTicket());
        writeLargeRecord(log(), logFileSpan - logFileOffset(log().endPosition()));
        EXPECT_EQ(logFileOffset(log().endPosition()), 0u);
    }
    /// Does log file 0 still exist?
    bool firstLogFileKept() { return diskFileExists(log().fileName(0)); }
    /// The index of a frame in its size class
    uint64_t frameIndex(const BufferFrame& frame) { return &frame - pool().manager->getSizeClassPool(pageid::sizeClass(frame.pageId.load())).frames; }
    /// The shard a frame belongs to
    uint64_t shardOf(const BufferFrame& frame) {
        uint64_t frameCount = pool().manager->getSizeClassPool(pageid::sizeClass(frame.pageId.load())).frameCount;
        for (uint64_t shard = 0;; ++shard)
            if (frameIndex(frame) < Checkpointer::shardSlice(frameCount, shard, checkpointer->getShardCount()).end) return shard;
    }
    /// Returns once a thread waits for the latch of the frame, or no pass is pending
    void awaitLatchWaiterOrIdle(const BufferFrame& frame) {
        while (!(frame.latch.getState() & PageLatch::waitersBit) && checkpointer->getPendingPasses()) this_thread::yield();
    }
};
//---------------------------------------------------------------------------
TEST(CheckpointerShardTest, ShardSlices) {
    struct Case {
        const char* name;
        uint64_t frameCount, shard, shardCount;
        Checkpointer::ShardSlice slice;
    };
    Case cases[] = {
        {"one shard covers the class", 16, 0, 1, {0, 16}},
        {"first of 16 shards of 16 frames", 16, 0, 16, {0, 1}},
        {"middle of 16 shards of 16 frames", 16, 5, 16, {5, 6}},
        {"10 frames in 16 shards: empty first shard", 10, 0, 16, {0, 0}},
        {"10 frames in 16 shards: one frame", 10, 1, 16, {0, 1}},
        {"10 frames in 16 shards: empty middle shard", 10, 2, 16, {1, 1}},
        {"10 frames in 16 shards: last shard", 10, 15, 16, {9, 10}},
        {"7 frames in 3 shards: first", 7, 0, 3, {0, 2}},
        {"7 frames in 3 shards: last takes the rest", 7, 2, 3, {4, 7}},
        {"a class without frames", 0, 3, 16, {0, 0}},
        {"2 frames in 16 shards: last", 2, 15, 16, {1, 2}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Checkpointer::shardSlice(c.frameCount, c.shard, c.shardCount), c.slice);
    }
    // The shards of a class cover its frames once, in index order
    for (uint64_t frameCount : {0, 1, 10, 16, 1000, 16344})
        for (uint64_t shardCount : {1, 3, 16, 17}) {
            SCOPED_TRACE(to_string(frameCount) + " frames, " + to_string(shardCount) + " shards");
            uint64_t next = 0;
            for (uint64_t shard = 0; shard < shardCount; ++shard) {
                auto slice = Checkpointer::shardSlice(frameCount, shard, shardCount);
                EXPECT_EQ(slice.begin, next);
                EXPECT_LE(slice.begin, slice.end);
                next = slice.end;
            }
            EXPECT_EQ(next, frameCount);
        }
}
//---------------------------------------------------------------------------
TEST_F(CheckpointerTest, PassesWritePagesAndTrimTheLogBehindThem) {
    struct Case {
        const char* name;
        const char* shards;
        /// An active transaction started in log file 0
        bool activeTransaction;
    };
    Case cases[] = {{"one shard", "1", false}, {"two shards", "2", false}, {"one shard, an active transaction", "1", true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSetting shards("buffershards", c.shards);
        makePool();
        // Ten pages of class 0, and a parent of class 1 with a resident child
        constexpr unsigned pageCount = 11;
        PageReference references[pageCount];
        for (unsigned k = 0; k < 10; ++k) logged->makePage(references[k], pageOf(k + 1), 100 + k);
        PageId parentId = pageid::make(20, 1), childId = pageOf(11);
        {
            ExclusiveGuard parent;
            allocatePageInto(references[10], parent, &pool().owner, parentId);
            TreePageOwner::words(parent.getPage())[TreePageOwner::childCountWord] = 1;
            ExclusiveGuard child;
            allocatePageInto(TreePageOwner::child(parent.getPage(), 0), child, &pool().owner, childId);
            TreePageOwner::payload(child.getPage()) = 111;
            logged->releaseLogged(child);
            TreePageOwner::payload(parent.getPage()) = 110;
            logged->releaseLogged(parent);
        }
        PageReference& childReference = TreePageOwner::child(LoggedPool::frameOf(references[10]).page, 0);
        if (c.activeTransaction) logged->client.oldestActive = logPosition(0, 100);
        fillLogFile();

        uint64_t shardCount = checkpointer->getShardCount();
        checkpointer->start();
        for (uint64_t passes = 1; passes <= shardCount; ++passes) {
            SCOPED_TRACE(to_string(passes) + " passes");
            runPasses(1);
            // Each pass writes its shard of every class
            for (unsigned k = 0; k < pageCount; ++k) {
                BufferFrame& frame = LoggedPool::frameOf(references[k]);
                bool written = shardOf(frame) < passes;
                EXPECT_EQ(pool().storedPayload(frame.pageId.load()), written ? 100 + k : 0) << k;
                EXPECT_EQ(frame.dirty.load() != 0, !written) << k;
            }
            // The log goes once every shard was written, unless a transaction needs it
            EXPECT_EQ(firstLogFileKept(), passes < shardCount || c.activeTransaction);
        }
        // The parent's copy went out unswizzled; the parent in memory keeps the frame
        EXPECT_EQ(pool().storedPayload(childId), 111u);
        string stored = pool().fileContents();
        uint64_t storedChild;
        memcpy(&storedChild, stored.data() + pageid::fileOffset(parentId) + TreePageOwner::firstChildWord * 8, 8);
        EXPECT_EQ(storedChild, PageReference::unswizzled(childId));
        EXPECT_TRUE(PageReference::holdsFrame(childReference.load()));

        if (c.activeTransaction) {
            logged->client.oldestActive = ~uint64_t(0);
            runPasses(1);
            EXPECT_FALSE(firstLogFileKept());
        }
        EXPECT_EQ(log().getFirstFileNumber(), 1u);
        checkpointer->stop();
        EXPECT_EQ(checkpointer->getShardPositions(), vector<uint64_t>(shardCount, logPosition(1, 0)));
        checkpointer.reset();
        logged.reset();
    }
}
//---------------------------------------------------------------------------
TEST_F(CheckpointerTest, EachCycleStartsALogFileThatTheNextCycleTrimsTo) {
    // The records of a light load stay far below a file's 256 MiB: the
    // log is trimmed at the starts of the checkpoint cycles, one file each
    ScopedSetting shards("buffershards", "2");
    makePool();
    PageReference references[2];
    logged->makePage(references[0], pageOf(1), 1);
    logged->makePage(references[1], pageOf(2), 2);
    checkpointer->start();
    struct Step {
        /// The log file that the pass's records go to
        uint64_t file;
        /// The log files that exist after the pass
        vector<uint64_t> kept;
    };
    // Each pass follows changes of both pages; a cycle's first pass starts a
    // file, its last trims the log to the cycle before
    Step steps[] = {{0, {0, 1}}, {1, {1}}, {1, {1, 2}}, {2, {2}}, {2, {2, 3}}, {3, {3}}};
    for (unsigned index = 0; index < size(steps); ++index) {
        SCOPED_TRACE("pass " + to_string(index + 1));
        for (unsigned k = 0; k < 2; ++k) logged->changePayload(references[k], 10 * index + k);
        log().waitDurable(log().currentTicket());
        EXPECT_EQ(logFileNumber(log().endPosition()), steps[index].file);
        runPasses(1);
        vector<uint64_t> kept;
        for (uint64_t number = 0; number <= steps[index].file + 1; ++number)
            if (diskFileExists(log().fileName(number))) kept.push_back(number);
        EXPECT_EQ(kept, steps[index].kept);
        EXPECT_EQ(log().getFirstFileNumber(), steps[index].kept.front());
    }
    // A further cycle writes the last changes
    runPasses(2);
    for (unsigned k = 0; k < 2; ++k) EXPECT_EQ(pool().storedPayload(pageOf(k + 1)), 50u + k) << k;
}
//---------------------------------------------------------------------------
TEST_F(CheckpointerTest, CycleOnTheCallingThreadWritesEveryPageAndTrimsTheLog) {
    // Recovery's closing checkpoint: every shard's pass, no new file
    ScopedSetting shards("buffershards", "3");
    makePool();
    PageReference references[6];
    for (unsigned k = 0; k < 6; ++k) logged->makePage(references[k], pageOf(k + 1), 100 + k);
    fillLogFile();
    logged->changePayload(references[0], 7);
    log().waitDurable(log().currentTicket());
    uint64_t end = log().endPosition();
    checkpointer->runCycle();
    for (unsigned k = 0; k < 6; ++k) {
        EXPECT_EQ(pool().storedPayload(pageOf(k + 1)), k ? 100 + k : 7) << k;
        EXPECT_EQ(LoggedPool::frameOf(references[k]).dirty.load(), 0) << k;
    }
    EXPECT_FALSE(firstLogFileKept());
    EXPECT_EQ(log().getFirstFileNumber(), 1u);
    EXPECT_EQ(log().endPosition(), end);
    EXPECT_EQ(checkpointer->getCurrentShard(), 0u);
}
//---------------------------------------------------------------------------
TEST_F(CheckpointerTest, FailedWriteLeavesPagesDirtyAndTheLogUntrimmed) {
    struct Fault {
        const char* name;
        /// The log fails (at its write of the page's record) rather than the page write
        bool logFails;
    };
    // A batch waits for the log's flush cycles, a page written alone forces one
    Fault faults[] = {{"the page write fails", false}, {"the log fails", true}};
    ScopedSetting shards("buffershards", "1");
    for (auto& fault : faults)
        for (auto& c : batchedAndLonePages) {
            SCOPED_TRACE(string(fault.name) + ", " + c.name);
            PageReference reference;
            BufferFrame& frame = makeDirtyPage(c, reference, !fault.logFails);
            if (fault.logFails) {
                calls.failCall(Call::Pwrite, 1, EIO);
                EXPECT_FALSE(log().flushCycle());
                ASSERT_TRUE(log().hasFailed());
                expectFailedPass(c, frame, ("unable to write log file " + log().fileName(0)).c_str());
            } else {
                fillLogFile();
                // The page log's write of the page fails (the log is idle now)
                calls.failCall(Call::Pwritev, 1, EIO);
                expectFailedPass(c, frame, "unable to write page");
                EXPECT_TRUE(firstLogFileKept());
                // A failed pass leaves nothing pending to throttle workers with
                EXPECT_EQ(checkpointer->getPendingPasses(), 0u);
                EXPECT_FALSE(checkpointer->isBehind());

                // The next request tries again: the page is written before the log goes
                runPasses(1);
                EXPECT_FALSE(checkpointer->hasFailed());
                EXPECT_EQ(pool().storedPayload(c.pageId), 42u);
                EXPECT_EQ(frame.dirty.load(), 0);
                EXPECT_FALSE(firstLogFileKept());
            }
            checkpointer.reset();
            logged.reset();
        }
}
//---------------------------------------------------------------------------
TEST_F(CheckpointerTest, PageWrittenAloneWhenLongerThanABatch) {
    ScopedSetting shards("buffershards", "1");
    makePool(poolWithLongPages);
    PageReference references[2];
    logged->makePage(references[0], longPage, 9);
    logged->makePage(references[1], pageOf(1), 1);
    checkpointer->start();
    runPasses(1);
    EXPECT_EQ(pool().storedPayload(longPage), 9u);
    EXPECT_EQ(pool().storedPayload(pageOf(1)), 1u);
    for (auto& reference : references) EXPECT_EQ(LoggedPool::frameOf(reference).dirty.load(), 0);
}
//---------------------------------------------------------------------------
TEST_F(CheckpointerTest, ChangeLoggedBeforeThePassIsWrittenWhileStillLatched) {
    ScopedSetting shards("buffershards", "16");
    makePool();
    PageReference reference;
    logged->makePage(reference, pageOf(1), 1);
    pool().manager->flushAll();
    BufferFrame& frame = LoggedPool::frameOf(reference);
    ASSERT_EQ(shardOf(frame), 0u);

    // The change is durable before the pass starts, its page still latched
    ExclusiveGuard guard;
    fixExclusive(reference, guard, &pool().owner);
    TreePageOwner::payload(guard.getPage()) = 2;
    auto handle = log().threadBuffer();
    LogRecordWriter writer(handle, LogRecordKind::PagedRelationPage, LoggedPool::transactionId, 1, nullptr, sizeof(PageId));
    logPageChange(guard, writer);
    uint64_t ticket = writer.finish();
    log().waitDurable(ticket);

    checkpointer->setPauseLimit(1);
    checkpointer->requestPasses(1);
    checkpointer->start();
    awaitLatchWaiterOrIdle(frame);
    guard.releaseModified(ticket);
    checkpointer->waitUntilCaughtUp();
    EXPECT_EQ(pool().storedPayload(pageOf(1)), 2u);
    EXPECT_EQ(frame.dirty.load(), 0);
}
//---------------------------------------------------------------------------
TEST_F(CheckpointerTest, StopFinishesThePassInProgressAndDropsTheRest) {
    ScopedSetting shards("buffershards", "16");
    makePool();
    PageReference references[2];
    logged->makePage(references[0], pageOf(1), 1);
    logged->makePage(references[1], pageOf(2), 2);
    BufferFrame& held = LoggedPool::frameOf(references[0]);
    ASSERT_EQ(shardOf(held), 0u);
    ASSERT_EQ(shardOf(LoggedPool::frameOf(references[1])), 1u);

    // The first pass waits for a page latched here
    ExclusiveGuard guard;
    fixExclusive(references[0], guard, &pool().owner);
    checkpointer->requestPasses(5);
    checkpointer->start();
    awaitLatchWaiterOrIdle(held);
    ASSERT_EQ(checkpointer->getPendingPasses(), 5u);
    thread stopper([&] { checkpointer->stop(); });
    while (!checkpointer->isStopped()) this_thread::yield();
    guard.release();
    stopper.join();

    EXPECT_EQ(checkpointer->getCurrentShard(), 1u);
    EXPECT_EQ(checkpointer->getPendingPasses(), 0u);
    EXPECT_EQ(pool().storedPayload(pageOf(1)), 1u);
    EXPECT_EQ(pool().storedPayload(pageOf(2)), 0u);
}
//---------------------------------------------------------------------------
TEST_F(CheckpointerTest, WorkersAreThrottledWhileAWholeCycleIsPending) {
    ScopedSetting shards("buffershards", "16");
    makePool();
    // Pages in shards 0 to 5; the sixth pass waits for a page latched here
    PageReference references[6];
    for (unsigned k = 0; k < 6; ++k) logged->makePage(references[k], pageOf(k + 1), k);
    BufferFrame& held = LoggedPool::frameOf(references[5]);
    ASSERT_EQ(shardOf(held), 5u);
    ExclusiveGuard guard;
    fixExclusive(references[5], guard, &pool().owner);

    checkpointer->requestPasses(20);
    EXPECT_TRUE(checkpointer->isBehind());
    EXPECT_TRUE(checkpointer->asksWorkersToPause());
    atomic<uint64_t> pendingAtResume{0};
    thread worker([&] {
        checkpointer->waitWhilePaused();
        pendingAtResume = checkpointer->getPendingPasses();
    });
    checkpointer->start();
    awaitLatchWaiterOrIdle(held);
    // Five passes are done: 15 pending are less than a cycle
    EXPECT_EQ(checkpointer->getPendingPasses(), 15u);
    EXPECT_FALSE(checkpointer->isBehind());
    worker.join();
    EXPECT_LT(pendingAtResume.load(), 16u);
    guard.release();
    checkpointer->stop();
}
//---------------------------------------------------------------------------
TEST_F(CheckpointerTest, ConcurrentChangesLeaveNoCleanPageUnwritten) {
    ScopedSetting shards("buffershards", "16");
    makePool();
    constexpr unsigned pageCount = 8, threadCount = 4, changes = 300;
    PageReference references[pageCount];
    for (unsigned k = 0; k < pageCount; ++k) logged->makePage(references[k], pageOf(k + 1), 0);
    checkpointer->start();
    vector<thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) {
        threads.push_back(runInTransaction(pool(), [&, t] {
            for (unsigned i = 1; i <= changes; ++i) {
                logged->changePayload(references[(t + i) % pageCount], t * 1000000 + i);
                if (i % 25 == 0) checkpointer->requestPasses(1);
            }
        }));
    }
    for (auto& t : threads) t.join();
    checkpointer->stop();
    EXPECT_FALSE(checkpointer->hasFailed());
    // A page the checkpointer left clean is on disk as in memory
    for (unsigned k = 0; k < pageCount; ++k) {
        BufferFrame& frame = LoggedPool::frameOf(references[k]);
        EXPECT_EQ(frame.writing.load(), 0) << k;
        if (!frame.dirty.load()) {
            EXPECT_EQ(pool().storedPayload(pageOf(k + 1)), TreePageOwner::payload(frame.page)) << k;
        }
    }
    pool().manager->flushAll();
    for (unsigned k = 0; k < pageCount; ++k) EXPECT_EQ(pool().storedPayload(pageOf(k + 1)), TreePageOwner::payload(LoggedPool::frameOf(references[k]).page)) << k;
}
//---------------------------------------------------------------------------
TEST_F(CheckpointerTest, ACopyNamesTheChildThatALoaderOrAnEvictorHoldsLocked) {
    // A loader or an evictor locks a child reference without the parent's
    // latch; the copy of the parent must name the child's page, never carry
    // the lock word to disk, where the page id would be lost
    struct Case {
        const char* name;
        bool resident;
    } cases[] = {{"a resident child being evicted", true}, {"a child being loaded", false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSetting shards("buffershards", "1");
        makePool();
        PageReference root;
        PageId parentId = pageid::make(20, 1), childId = pageOf(11);
        {
            ExclusiveGuard parent;
            allocatePageInto(root, parent, &pool().owner, parentId);
            TreePageOwner::words(parent.getPage())[TreePageOwner::childCountWord] = 1;
            if (c.resident) {
                ExclusiveGuard child;
                allocatePageInto(TreePageOwner::child(parent.getPage(), 0), child, &pool().owner, childId);
                logged->releaseLogged(child);
            } else {
                TreePageOwner::child(parent.getPage(), 0).store(PageReference::unswizzled(childId));
            }
            logged->releaseLogged(parent);
        }
        PageReference& childReference = TreePageOwner::child(LoggedPool::frameOf(root).page, 0);
        uint64_t before = childReference.load();
        PageReference::LockRecord held;
        childReference.lock(held);
        checkpointer->start();
        atomic<bool> passed{false};
        thread pass([&] {
            runPasses(1);
            passed = true;
        });
        // The copy waits for the lock to go
        while (childReference.load() != PageReference::lockedWithWaiters && !passed) this_thread::yield();
        held.unlock();
        pass.join();
        EXPECT_FALSE(checkpointer->hasFailed());
        string stored = pool().fileContents();
        uint64_t storedChild;
        memcpy(&storedChild, stored.data() + pageid::fileOffset(parentId) + TreePageOwner::firstChildWord * 8, 8);
        EXPECT_EQ(storedChild, PageReference::unswizzled(childId));
        EXPECT_EQ(childReference.load(), before);
        checkpointer.reset();
        logged.reset();
    }
}
//---------------------------------------------------------------------------
TEST_F(CheckpointerTest, ThreadIsNamed) {
    makePool();
    checkpointer->start();
    // Once a pass is done the thread has named itself
    runPasses(1);
    EXPECT_TRUE(hasThreadNamed("checkpointer"));
    checkpointer->stop();
    EXPECT_FALSE(hasThreadNamed("checkpointer"));
}
//---------------------------------------------------------------------------
TEST(CheckpointerGateTest, PauseGateWithoutPool) {
    {
        // No shard count leaves the pool without a shard to write
        ScopedSetting noShards("buffershards", "0");
        EXPECT_EQ(Checkpointer().getShardCount(), 1u);
    }
    ScopedSetting shards("buffershards", "4");
    Checkpointer gate;
    EXPECT_EQ(gate.getShardCount(), 4u);
    EXPECT_FALSE(gate.asksWorkersToPause());
    gate.requestPasses(3);
    EXPECT_FALSE(gate.isBehind());
    gate.requestPasses(1);
    EXPECT_TRUE(gate.isBehind());
    gate.setPauseLimit(5);
    EXPECT_FALSE(gate.isBehind());
    gate.setPauseLimit(0);
    constexpr int workers = 3;
    atomic<int> resumed{0};
    vector<thread> threads;
    for (int index = 0; index < workers; ++index)
        threads.emplace_back([&] {
            gate.waitWhilePaused();
            ++resumed;
        });
    EXPECT_EQ(resumed.load(), 0);
    gate.setPauseLimit(5);
    for (auto& t : threads) t.join();
    EXPECT_EQ(resumed.load(), workers);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
