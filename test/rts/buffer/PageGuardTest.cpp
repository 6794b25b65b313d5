/*
 * Checks how page guards take, convert and give up a frame's latch, and what each way of leaving a
 * page does to the frame's version, dirty flag, ticket and page LSN. A recurring pattern is to
 * take an optimistic guard, latch the page through another guard, and then ask whether the first
 * one still validates. PageGuardTest connects no log and passes tickets as plain numbers, while
 * LoggedPageGuardTest writes real records, so that LSNs and tickets come from the log.
 */
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/BufferTestSupport.hpp"
#include "rts/buffer/LoggedPoolTestSupport.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pageguardtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::buffertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A pool with one resident page
struct PageGuardTest : ::testing::Test {
    TestPool pool{FileKind::InMemory};
    PageReference reference;

    void SetUp() override { pool.makePage(reference, pageid::make(1, 0), 10); }
    /// An optimistic guard on the page of a reference
    OptimisticGuard optimistic(PageReference& fixed) {
        // The guard holds no latch, only the frame and the version it saw, so it can be kept while
        // another guard latches the page exclusively.
        OptimisticGuard guard;
        fixOptimistic(fixed, guard, &pool.owner);
        return guard;
    }
    /// An optimistic guard on the page
    OptimisticGuard optimistic() { return optimistic(reference); }
};
//---------------------------------------------------------------------------
TEST_F(PageGuardTest, OptimisticGuardFailsAfterConcurrentExclusiveChange) {
    // The version has to be recorded before the writer runs: the modified release raises it, and
    // the number kept here no longer matches.
    OptimisticGuard guard = optimistic();
    EXPECT_TRUE(guard.isValid());
    thread writer([&] {
        Transaction transaction(&pool.database);
        TransactionContextScope scope(&transaction);
        ExclusiveGuard exclusive;
        fixExclusive(reference, exclusive, &pool.owner);
        TreePageOwner::payload(exclusive.getPage()) = 11;
        exclusive.releaseModified(5);
    });
    writer.join();
    EXPECT_FALSE(guard.isValid());
    SharedGuard shared;
    // Both upgrades refuse because of the old version, although the latch is free by now. The
    // targets stay empty, and the guard keeps its frame, which getFrame() below relies on.
    EXPECT_FALSE(guard.tryUpgradeToShared(shared));
    ExclusiveGuard exclusive;
    EXPECT_FALSE(guard.tryUpgradeToExclusive(exclusive));
    EXPECT_TRUE(shared.isEmpty() && exclusive.isEmpty());
    BufferFrame* frame = guard.getFrame();
    EXPECT_EQ(frame->ticket, 5u);
    EXPECT_EQ(frame->dirty.load(), 1);
    EXPECT_TRUE(optimistic().isValid());
}
//---------------------------------------------------------------------------
TEST_F(PageGuardTest, ReleasesThatInvalidateOptimisticGuards) {
    // One way of giving up an exclusive latch and what it leaves behind. Without a reported
    // change, optimistic guards stay valid and the ticket stays at the 1 from the page's making.
    struct Case {
        const char* name;
        void (*release)(ExclusiveGuard& guard);
        bool stillValid;
        uint64_t ticket;
    };
    // Each function must empty the guard and, once its local target is destroyed, leave the latch
    // free. The shared downgrades therefore check the latch inside the function, while the target
    // still holds it as a reader.
    Case cases[] = {
        {"plain release", [](ExclusiveGuard& guard) { guard.release(); }, true, 1},
        {"destructor", [](ExclusiveGuard& guard) { ExclusiveGuard dropped(std::move(guard)); }, true, 1},
        {"downgrade to optimistic", [](ExclusiveGuard& guard) { OptimisticGuard target; guard.downgradeToOptimistic(target); EXPECT_TRUE(target.isValid()); }, true, 1},
        {"downgrade to shared", [](ExclusiveGuard& guard) { SharedGuard target; guard.downgradeToShared(target); EXPECT_FALSE(target.getFrame()->latch.tryLockExclusive()); }, true, 1},
        {"modified release", [](ExclusiveGuard& guard) { guard.releaseModified(7); }, false, 7},
        {"mark, then release", [](ExclusiveGuard& guard) { guard.markModified(8); guard.release(); }, false, 8},
        {"modified downgrade", [](ExclusiveGuard& guard) { OptimisticGuard target; guard.downgradeModified(target, 9); EXPECT_TRUE(target.isValid()); }, false, 9},
        {"modified downgrade to shared", [](ExclusiveGuard& guard) { SharedGuard target; guard.downgradeModifiedToShared(target, 3); EXPECT_EQ(target.getFrame()->latch.getState(), PageLatch::readerUnit); }, false, 3},
        {"release with page LSN", [](ExclusiveGuard& guard) { guard.releaseWithPageLsn(42); EXPECT_EQ(guard.getFrame(), nullptr); }, false, 1},
    };
    uint64_t counter = 10;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A page of its own for each case keeps versions, tickets and LSNs of earlier cases out of
        // the checks.
        PageReference caseReference;
        pool.makePage(caseReference, pageid::make(counter++, 0), 10);
        OptimisticGuard before = optimistic(caseReference);
        BufferFrame* frame = before.getFrame();
        // Cleared so that a 1 at the end comes from the steps below.
        frame->dirty = 0;
        ExclusiveGuard guard;
        fixExclusive(caseReference, guard, &pool.owner);
        c.release(guard);
        EXPECT_TRUE(guard.isEmpty());
        EXPECT_EQ(frame->latch.getState(), 0u);
        EXPECT_EQ(before.isValid(), c.stillValid);
        EXPECT_EQ(frame->dirty.load(), c.stillValid ? 0 : 1);
        EXPECT_EQ(frame->ticket, c.ticket);
        // Only the release with a page LSN combines the unchanged ticket 1 with a lost version, so
        // the condition picks that row and expects 42. The plain modified release has ticket 7 and
        // expects 0, like the rest.
        EXPECT_EQ(frame->pageLsn(), c.ticket == 1 && !c.stillValid ? 42u : 0u);
    }
}
//---------------------------------------------------------------------------
TEST_F(PageGuardTest, GuardTakenUnderExclusiveLatchNeverValidates) {
    ExclusiveGuard exclusive;
    fixExclusive(reference, exclusive, &pool.owner);
    OptimisticGuard guard = optimistic();
    EXPECT_EQ(guard.getVersion() & 1, 1u);
    EXPECT_FALSE(guard.isValid());
    exclusive.release();
    // The guard recorded an odd version, as the lowest bit stands for the exclusive latch. After
    // the plain release the version is even again, say 0 instead of 1, so the two can't match and
    // the page must be fixed anew.
    EXPECT_FALSE(guard.isValid());
    SharedGuard shared;
    EXPECT_FALSE(guard.tryUpgradeToShared(shared));
}
//---------------------------------------------------------------------------
TEST_F(PageGuardTest, UpgradesOfAnUnchangedPage) {
    OptimisticGuard guard = optimistic();
    SharedGuard shared;
    ASSERT_TRUE(guard.tryUpgradeToShared(shared));
    EXPECT_TRUE(guard.isEmpty());
    BufferFrame* frame = shared.getFrame();
    EXPECT_EQ(frame->latch.getState(), PageLatch::readerUnit);
    // A shared holder refuses the exclusive upgrade of another guard
    OptimisticGuard second = optimistic();
    ExclusiveGuard exclusive;
    // The version still matches, since shared latches don't change it; the reader alone causes the
    // refusal. The guard keeps its page and version, so the same guard succeeds once the reader
    // has left.
    EXPECT_FALSE(second.tryUpgradeToExclusive(exclusive));
    shared.release();
    ASSERT_TRUE(second.tryUpgradeToExclusive(exclusive));
    EXPECT_EQ(exclusive.getFrame(), frame);
    EXPECT_TRUE(second.isEmpty());
}
//---------------------------------------------------------------------------
TEST_F(PageGuardTest, ExclusiveFromLastShared) {
    SharedGuard first, second;
    fixShared(reference, first, &pool.owner);
    fixShared(reference, second, &pool.owner);
    ExclusiveGuard exclusive;
    // With two readers the conversion refuses at once and leaves the first guard latched for
    // another try. Waiting would never end here, as this thread holds both latches.
    EXPECT_FALSE(exclusive.fromLastShared(first));
    second.release();
    EXPECT_TRUE(exclusive.fromLastShared(first));
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(exclusive.getFrame()->latch.getState(), PageLatch::exclusiveBit);
    ExclusiveGuard other;
    EXPECT_FALSE(other.fromLastShared(first));
}
//---------------------------------------------------------------------------
TEST_F(PageGuardTest, MoveAssignmentReleasesTheTargetFirst) {
    PageReference otherReference;
    pool.makePage(otherReference, pageid::make(2, 0), 20);
    SharedGuard target, source;
    fixShared(reference, target, &pool.owner);
    fixShared(otherReference, source, &pool.owner);
    BufferFrame* released = target.getFrame();
    // The target's own latch must be given up before the source's is taken over; otherwise the
    // first page would stay latched with no guard left to release it.
    target = std::move(source);
    EXPECT_EQ(released->latch.getState(), 0u);
    EXPECT_EQ(target.getFrame(), otherReference.frame());
    EXPECT_TRUE(source.isEmpty());
    ExclusiveGuard exclusiveTarget, exclusiveSource;
    // The target now holds the other page shared. Without this release, the exclusive fix of that
    // page below would wait for its own thread.
    target.release();
    fixExclusive(reference, exclusiveTarget, &pool.owner);
    fixExclusive(otherReference, exclusiveSource, &pool.owner);
    exclusiveTarget = std::move(exclusiveSource);
    EXPECT_EQ(released->latch.getState(), 0u);
    EXPECT_EQ(exclusiveTarget.getFrame(), otherReference.frame());
}
//---------------------------------------------------------------------------
TEST_F(PageGuardTest, ChildFixesCoupleWithTheParent) {
    PageReference childReference;
    pool.makePage(childReference, pageid::make(2, 0), 20);
    {
        // The child's reference is moved into slot 0 of the parent page under the parent's
        // exclusive latch. From here on the slot is the reference to use for the child.
        ExclusiveGuard parent;
        fixExclusive(reference, parent, &pool.owner);
        TreePageOwner::words(parent.getPage())[TreePageOwner::childCountWord] = 1;
        TreePageOwner::child(parent.getPage(), 0).moveFrom(childReference);
        parent.releaseModified(1);
    }
    BufferFrame* parentFrame = reference.frame();
    PageReference& child = TreePageOwner::child(parentFrame->page, 0);
    // The frame points back to the reference that leads to it, so the move has to redirect this
    // pointer to the slot.
    EXPECT_EQ(child.frame()->parent.load(), &child);
    // Shared and exclusive descents release the parent once the child is latched
    SharedGuard shared;
    fixShared(reference, shared, &pool.owner);
    // The same guard enters with the parent and comes out with the child. The reference lies
    // inside the parent's page, so the parent has to stay latched until the child is.
    fixShared(child, shared, &pool.owner);
    EXPECT_EQ(shared.getFrame(), child.frame());
    EXPECT_EQ(parentFrame->latch.getState(), 0u);
    EXPECT_EQ(child.frame()->latch.getState(), PageLatch::readerUnit);
    shared.release();
    ExclusiveGuard exclusive;
    fixExclusive(reference, exclusive, &pool.owner);
    fixExclusive(child, exclusive, &pool.owner);
    EXPECT_EQ(parentFrame->latch.getState(), 0u);
    EXPECT_EQ(child.frame()->latch.getState(), PageLatch::exclusiveBit);
    exclusive.release();
    // Optimistic descent
    OptimisticGuard parentGuard = optimistic(), childGuard;
    EXPECT_TRUE(parentGuard.tryFixChild(child, childGuard));
    EXPECT_EQ(childGuard.getFrame(), child.frame());
    EXPECT_TRUE(childGuard.isValid());
    {
        ExclusiveGuard change;
        fixExclusive(reference, change, &pool.owner);
        change.releaseModified(2);
    }
    // The parent's version is stale, so a reference read from its page can't be relied on. The
    // child guard, still filled from the descent above, is emptied as well.
    EXPECT_FALSE(parentGuard.tryFixChild(child, childGuard));
    EXPECT_TRUE(childGuard.isEmpty());
    // Renewed so that the next refusal comes from the reference and not from a stale parent: an
    // unswizzled reference holds a page id instead of a frame.
    parentGuard = optimistic();
    PageReference unswizzled(PageReference::unswizzled(pageid::make(3, 0)));
    EXPECT_FALSE(parentGuard.tryFixChild(unswizzled, childGuard));
}
//---------------------------------------------------------------------------
TEST_F(PageGuardTest, VersionsAreOwnedByTheFrame) {
    int destroyed = 0;
    ExclusiveGuard guard;
    fixExclusive(reference, guard, &pool.owner);
    guard.setVersions(make_unique<CountedVersions>(&destroyed));
    // Setting versions again destroys those the frame had, which brings the count to 1. Taking
    // them passes the ownership to the caller and destroys nothing; after they are put back,
    // destroyVersions() raises the count to 2.
    guard.setVersions(make_unique<CountedVersions>(&destroyed));
    EXPECT_EQ(destroyed, 1);
    unique_ptr<PageVersions> taken = guard.takeVersions();
    EXPECT_EQ(guard.getVersions(), nullptr);
    guard.setVersions(std::move(taken));
    guard.destroyVersions();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(guard.getVersions(), nullptr);
}
//---------------------------------------------------------------------------
/// A pool connected to the log with one resident page, written and clean
struct LoggedPageGuardTest : ::testing::Test {
    LoggedPool logged;
    PageReference reference;

    void SetUp() override {
        // Making the page writes the first log record, and the flush leaves the page clean. The
        // tests build on both: one counts records from 1, another needs the dirty flag at 0.
        logged.makePage(reference, pageOf(1), 10);
        logged.pool.manager->flushAll();
    }
    /// The page's frame
    BufferFrame& frame() { return LoggedPool::frameOf(reference); }
    /// A writer of a page record of the calling thread
    LogRecordWriter recordWriter(LogBufferHandle& handle) { return LogRecordWriter(handle, LogRecordKind::PagedRelationPage, LoggedPool::transactionId, 1, nullptr, sizeof(PageId)); }
};
//---------------------------------------------------------------------------
TEST_F(LoggedPageGuardTest, LoggedReleasesGiveRisingPageLsnsAndDurableTickets) {
    struct Case {
        const char* name;
        /// Logs the change and leaves the page; returns the new optimistic version
        uint64_t (*release)(ExclusiveGuard& guard, LogRecordWriter& writer);
    };
    Case cases[] = {
        {"release", [](ExclusiveGuard& guard, LogRecordWriter& writer) { return releaseLogged(guard, writer); }},
        {"downgrade to optimistic", [](ExclusiveGuard& guard, LogRecordWriter& writer) {
             OptimisticGuard target;
             downgradeLogged(guard, target, writer);
             EXPECT_TRUE(target.isValid());
             return target.getVersion();
         }},
        {"downgrade to shared", [](ExclusiveGuard& guard, LogRecordWriter& writer) {
             SharedGuard target;
             downgradeLoggedToShared(guard, target, writer);
             BufferFrame* frame = target.getFrame();
             EXPECT_EQ(frame->latch.getState(), PageLatch::readerUnit);
             target.release();
             return frame->latch.latchVersion();
         }},
    };
    uint64_t lsn = frame().pageLsn(), ticket = frame().ticket;
    string pageIdBytes(sizeof(PageId), '\0');
    PageId pageId = pageOf(1);
    memcpy(pageIdBytes.data(), &pageId, sizeof(pageId));
    unsigned records = 1;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        OptimisticGuard before;
        fixOptimistic(reference, before, &logged.pool.owner);
        ExclusiveGuard guard;
        fixExclusive(reference, guard, &logged.pool.owner);
        auto handle = logged.log.threadBuffer();
        LogRecordWriter writer = recordWriter(handle);
        uint64_t version = c.release(guard, writer);
        EXPECT_TRUE(guard.isEmpty());
        EXPECT_FALSE(before.isValid());
        // The lowest bit of the version shows the exclusive latch, so one change adds 2: a version
        // of 4 before the change is followed by 6.
        EXPECT_EQ(version, before.getVersion() + 2);
        EXPECT_EQ(frame().dirty.load(), 1);
        // The page takes the record's LSN, above its previous one
        EXPECT_EQ(frame().pageLsn(), writer.getLsn());
        EXPECT_GT(writer.getLsn(), lsn);
        lsn = writer.getLsn();
        // The frame's ticket makes the record durable; its payload is the page id
        EXPECT_GE(frame().ticket, ticket);
        ticket = frame().ticket;
        // The record may still be on its way to the log when the latch is released, so the log is
        // read only after this wait.
        logged.log.waitDurable(ticket);
        auto read = test::readLog(logged.log);
        ASSERT_EQ(read.size(), ++records);
        EXPECT_EQ(read.back().kind, static_cast<uint16_t>(LogRecordKind::PagedRelationPage));
        EXPECT_EQ(read.back().payload, pageIdBytes);
    }
}
//---------------------------------------------------------------------------
TEST_F(LoggedPageGuardTest, PageLsnAheadOfTheLogRisesByOne) {
    {
        ExclusiveGuard guard;
        fixExclusive(reference, guard, &logged.pool.owner);
        // Puts the page ahead of the log's LSNs. No record belongs to this change, so the release
        // passes the frame's present ticket again.
        guard.setPageLsn(1000);
        guard.releaseModified(frame().ticket);
    }
    ExclusiveGuard guard;
    fixExclusive(reference, guard, &logged.pool.owner);
    auto handle = logged.log.threadBuffer();
    LogRecordWriter writer = recordWriter(handle);
    releaseLogged(guard, writer);
    // The record's LSN must lie above the page's as well as above the log's earlier ones: with the
    // page at 1000, the record gets 1001 and the page takes it over.
    EXPECT_EQ(frame().pageLsn(), 1001u);
    // The thread's next record rises above it, whatever page it changes
    PageReference other;
    logged.makePage(other, pageOf(2), 20);
    // This page has no high LSN of its own; 1002 follows from the 1001 that the thread's previous
    // record received.
    EXPECT_EQ(LoggedPool::frameOf(other).pageLsn(), 1002u);
}
//---------------------------------------------------------------------------
TEST_F(LoggedPageGuardTest, PageIsDirtyBeforeItsRecordIsPublished) {
    ASSERT_EQ(frame().dirty.load(), 0);
    uint64_t previousTicket = frame().ticket;
    ExclusiveGuard guard;
    fixExclusive(reference, guard, &logged.pool.owner);
    auto handle = logged.log.threadBuffer();
    LogRecordWriter writer = recordWriter(handle);
    // This step alone sets the dirty flag and the page LSN, while the record is still unfinished.
    // The ticket comes from finish(), so until then the frame keeps its previous one.
    logPageChange(guard, writer);
    EXPECT_EQ(frame().dirty.load(), 1);
    EXPECT_EQ(frame().ticket, previousTicket);
    EXPECT_EQ(frame().pageLsn(), writer.getLsn());
    // The argument is evaluated first: the record is finished while the page is still latched, and
    // its ticket is stored in the frame as the latch is given up.
    guard.releaseModified(writer.finish());
}
//---------------------------------------------------------------------------
TEST_F(PageGuardTest, WaitWhileExclusiveReturnsOnlyAfterTheHolderReleases) {
    // A free page: at once, and the latch is left free
    OptimisticGuard free = optimistic();
    free.waitWhileExclusive();
    EXPECT_EQ(reference.frame()->latch.getState(), 0u);
    EXPECT_TRUE(free.isValid());
    // A page latched exclusively: the waiter sees the holder's change made before the release
    ExclusiveGuard exclusive;
    fixExclusive(reference, exclusive, &pool.owner);
    OptimisticGuard blocked;
    blocked.copyFrom(free);
    atomic<bool> released{false};
    atomic<bool> sawRelease{false};
    thread waiter([&] {
        blocked.waitWhileExclusive();
        sawRelease = released.load();
    });
    // The flag is set before the latch is given up, so a waiter that returns after the release
    // reads true. One that starts late finds the latch free and reads true too, so the timing
    // doesn't matter.
    released = true;
    exclusive.release();
    waiter.join();
    EXPECT_TRUE(sawRelease.load());
    EXPECT_EQ(reference.frame()->latch.getState(), 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
