#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/BufferTestSupport.hpp"
#include <gtest/gtest.h>
#include <thread>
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
        OptimisticGuard guard;
        fixOptimistic(fixed, guard, &pool.owner);
        return guard;
    }
    /// An optimistic guard on the page
    OptimisticGuard optimistic() { return optimistic(reference); }
};
//---------------------------------------------------------------------------
TEST_F(PageGuardTest, OptimisticGuardFailsAfterConcurrentExclusiveChange) {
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
    struct Case {
        const char* name;
        void (*release)(ExclusiveGuard& guard);
        bool stillValid;
        uint64_t ticket;
    };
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
        PageReference caseReference;
        pool.makePage(caseReference, pageid::make(counter++, 0), 10);
        OptimisticGuard before = optimistic(caseReference);
        BufferFrame* frame = before.getFrame();
        frame->dirty = 0;
        ExclusiveGuard guard;
        fixExclusive(caseReference, guard, &pool.owner);
        c.release(guard);
        EXPECT_TRUE(guard.isEmpty());
        EXPECT_EQ(frame->latch.getState(), 0u);
        EXPECT_EQ(before.isValid(), c.stillValid);
        EXPECT_EQ(frame->dirty.load(), c.stillValid ? 0 : 1);
        EXPECT_EQ(frame->ticket, c.ticket);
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
    target = std::move(source);
    EXPECT_EQ(released->latch.getState(), 0u);
    EXPECT_EQ(target.getFrame(), otherReference.frame());
    EXPECT_TRUE(source.isEmpty());
    ExclusiveGuard exclusiveTarget, exclusiveSource;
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
        ExclusiveGuard parent;
        fixExclusive(reference, parent, &pool.owner);
        TreePageOwner::words(parent.getPage())[TreePageOwner::childCountWord] = 1;
        TreePageOwner::child(parent.getPage(), 0).moveFrom(childReference);
        parent.releaseModified(1);
    }
    BufferFrame* parentFrame = reference.frame();
    PageReference& child = TreePageOwner::child(parentFrame->page, 0);
    EXPECT_EQ(child.frame()->parent.load(), &child);
    // Shared and exclusive descents release the parent once the child is latched
    SharedGuard shared;
    fixShared(reference, shared, &pool.owner);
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
    EXPECT_FALSE(parentGuard.tryFixChild(child, childGuard));
    EXPECT_TRUE(childGuard.isEmpty());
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
}
//---------------------------------------------------------------------------
