/*
 * Drives a small buffer pool through sizing and layout, settings, page ids, allocation, eviction,
 * reload, flushing and recovery. Most tests use a TestPool with a budget of 16 units of 64 KiB, so
 * sixteen class 0 pages fill it and one more page forces an eviction. A PageReference holds either
 * a frame or an unswizzled page id, and the tests judge the outcome by the references, the frames
 * and the bytes stored in the file. Dirty pages carry a log ticket, which must be durable before
 * the page is written. The settings and the lookup of the current pool are process-wide, so a test
 * that changes them puts them back.
 */
#include "rts/buffer/BufferManagerV.hpp"
#include "infra/util/Setting.hpp"
#include "rts/buffer/BufferTestSupport.hpp"
#include "rts/buffer/LoggedPoolTestSupport.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace buffermanagervtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::buffertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, PoolGeometry) {
    // The frame count is the size divided by 65696, rounded down but at least 16. The number of
    // size classes is the binary logarithm of the frame count, rounded down and at most 30. For 1
    // GiB the division gives 16344, which lies between 2^13 and 2^14, hence 13 classes.
    struct Case {
        const char* name;
        uint64_t size;
        uint64_t frameCount;
        unsigned sizeClassCount;
    };
    // The rows sit on the edges of both rules. 1051136 is 16 * 65696, and one byte less divides to
    // 15, which the minimum lifts to 16 again. The last row has 2^32 frames, so the logarithm 32
    // is cut to 30.
    Case cases[] = {
        {"empty", 0, 16, 4},
        {"just below 16 units", 1051135, 16, 4},
        {"16 units", 1051136, 16, 4},
        {"17 units", 17 * 65696, 17, 4},
        {"32 units", 32 * 65696, 32, 5},
        {"1 GiB", uint64_t(1) << 30, 16344, 13},
        {"capped at 30 classes", uint64_t(65696) << 32, uint64_t(1) << 32, 30},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t frameCount = BufferManagerV::frameCountFor(c.size);
        EXPECT_EQ(frameCount, c.frameCount);
        EXPECT_EQ(BufferManagerV::sizeClassCountFor(frameCount), c.sizeClassCount);
    }
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, CurrentGoesThroughTheDatabaseLookup) {
    // Every database installs the lookup; without it, or without a current
    // transaction, current() is an internal error, never a null pool
    TestPool pool(FileKind::InMemory);
    // Catches the exception itself, because one that left the plain thread below would end the
    // process. A call that returns normally, or an error with another code, counts as false.
    auto raisesInternalError = [] {
        try {
            BufferManagerV::current();
        } catch (const RuntimeException& e) {
            return e.getCode() == sqlstate::InternalError;
        }
        return false;
    };
    EXPECT_EQ(&BufferManagerV::current(), pool.manager.get());
    bool withoutTransaction = false;
    // A plain thread has no current transaction, unlike those that other tests start with
    // runInTransaction. The join also makes the flag readable here without an atomic.
    thread([&] { withoutTransaction = raisesInternalError(); }).join();
    EXPECT_TRUE(withoutTransaction);

    // The lookup is static, so leaving it null would break later tests in the same process;
    // installDatabaseLayer() puts it back, and the last check shows that it works again.
    BufferManagerV::setCurrentLookup(nullptr);
    EXPECT_TRUE(raisesInternalError());
    installDatabaseLayer();
    EXPECT_EQ(&BufferManagerV::current(), pool.manager.get());
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, PoolLayout) {
    // 1 MiB is less than 16 * 65696 bytes, so the minimum of 16 units applies. The four classes
    // have 16, 8, 4 and 2 frames, 30 descriptors in all, while the free budget of 16 units limits
    // how much memory their pages can use together.
    BufferManagerV manager(nullptr, BufferManagerV::State::Normal, 1 << 20);
    EXPECT_EQ(manager.getFrameCount(), 16u);
    ASSERT_EQ(manager.getSizeClassCount(), 4u);
    EXPECT_EQ(manager.getFreeBudget(), 16u);
    const BufferFrame* next = manager.getSizeClassPool(0).frames;
    for (unsigned c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        auto& pool = manager.getSizeClassPool(c);
        // A frame of class c takes 2^c units, so each class alone could use up the whole budget:
        // 16 * 1, 8 * 2, 4 * 4 or 2 * 8 units.
        ASSERT_EQ(pool.frameCount, 16u >> c);
        // Classes follow each other in the descriptor mapping
        EXPECT_EQ(pool.frames, next);
        next += pool.frameCount;
        EXPECT_EQ(pool.freeListHead, pool.frames);
        EXPECT_EQ(pool.clockHand, pool.frames);
        for (uint64_t k = 0; k < pool.frameCount; ++k) {
            const BufferFrame& frame = pool.frames[k];
            // Pages of class c lie 2^c units apart. Frame 3 of class 2 starts at unit 3 << 2 = 12,
            // which is 786432 bytes into the memory of its class.
            EXPECT_EQ(frame.page, pool.pageMemory + (k << c) * 65536);
            // The free list starts in address order and ends with null. The eviction tests build
            // on this order: the page made first sits in the first frame, where the clock hand
            // starts.
            EXPECT_EQ(frame.freeNext, k + 1 < pool.frameCount ? &frame + 1 : nullptr);
            EXPECT_EQ(frame.owner.load(), nullptr);
        }
    }
    // A class beyond the last one shows up as a pool without frames, not as an error.
    EXPECT_EQ(manager.getSizeClassPool(4).frameCount, 0u);
    // A pool beyond the address space cannot be mapped
    expectRuntimeError([] { BufferManagerV(nullptr, BufferManagerV::State::Normal, uint64_t(1) << 62); }, "58000", "unable to allocate buffer pool");
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, Settings) {
    struct Case {
        const char* name;
        const char* help;
        const char* typeName;
    };
    Case cases[] = {
        {"buffersize", "Default size of the buffer", "uint64"},
        {"evictionhints", "Use eviction hints?", "on/off"},
        {"buffershards", "the number of buffer pool shards for continuous checkpointing", "unsigned"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Setting* setting = findSetting(c.name);
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(setting->getHelp(), c.help);
        EXPECT_EQ(setting->typeName(), c.typeName);
    }
    // These are the defaults, so a test that sets one of these settings has to reset it, whatever
    // order the tests run in.
    EXPECT_TRUE(evictionHintsSetting.get());
    EXPECT_EQ(bufferShardsSetting.get(), 16u);
    uint64_t memory = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
    // Half of the physical memory, but at least 16 MiB. The limit is one byte below 32 MiB, whose
    // half is exactly 16777216, so the two branches meet without a jump. A machine with 8 GiB gets
    // 4 GiB.
    EXPECT_EQ(defaultBufferSize(), memory <= 33554431 ? 16777216 : memory / 2);
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, BufferSizeText) {
    // For rejected texts the byte count is a mere filler; the loop then expects the target to keep
    // its old value.
    struct Case {
        const char* text;
        bool accepted;
        uint64_t bytes;
    };
    uint64_t mib = uint64_t(1) << 20;
    // A number without a suffix counts MiB, and the suffixes b, k, m and g work in either case.
    // Results below 1024 bytes are raised to 1024, which covers 100B, 0 and a suffix without
    // digits. The word auto is matched exactly, so Auto is refused, as are signs, blanks and
    // fractions.
    Case cases[] = {
        {"512", true, 512 * mib},
        {"512k", true, 524288},
        {"512K", true, 524288},
        {"3m", true, 3 * mib},
        {"3M", true, 3 * mib},
        {"2g", true, uint64_t(2) << 30},
        {"2G", true, uint64_t(2) << 30},
        {"4096b", true, 4096},
        {"4096B", true, 4096},
        {"100B", true, 1024},
        {"0", true, 1024},
        {"K", true, 1024},
        {"G", true, 1024},
        {"", true, defaultBufferSize()},
        {"auto", true, defaultBufferSize()},
        {"Auto", false, 0},
        {"1.5G", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"5T", false, 0},
        {"18446744073709551615b", true, 18446744073709551615ull},
        {"18446744073709551616b", false, 0},
        {"17179869184G", false, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The value 77 is no possible result, since accepted sizes are at least 1024, so it
        // reveals a write to the target by a failed parse.
        uint64_t target = 77;
        // Overflow is refused both in the digits and after scaling: 18446744073709551616 is 2^64
        // itself, and 17179869184G is 2^34 * 2^30, again 2^64. The largest 64-bit value, given in
        // bytes, still passes.
        EXPECT_EQ(parseBufferSize(target, c.text), c.accepted);
        EXPECT_EQ(target, c.accepted ? c.bytes : 77u);
    }
    // A rejected text leaves the setting as it was
    uint64_t before = bufferSizeSetting.get();
    EXPECT_FALSE(bufferSizeSetting.set("1.5G"));
    EXPECT_EQ(bufferSizeSetting.get(), before);
    // 64 * 1024 gives 65536. This changes the setting of the whole process, hence the reset that
    // follows.
    EXPECT_TRUE(bufferSizeSetting.set("64k"));
    EXPECT_EQ(bufferSizeSetting.get(), 65536u);
    bufferSizeSetting.reset();
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, PageIdEncoding) {
    struct Case {
        uint64_t counter;
        unsigned sizeClass;
        PageId id;
        uint64_t length;
        uint64_t offset;
    };
    // An id is the counter times 64 plus the size class, so counter 5 and class 3 give 5 * 64 + 3
    // = 323. The length is 65536 << 3 = 524288, while the file offset depends on the counter
    // alone: 5 * 65536 = 327680.
    Case cases[] = {
        {0, 0, 0, 65536, 0},
        {1, 0, 64, 65536, 65536},
        {2, 1, 129, 131072, 131072},
        {5, 3, 323, 524288, 327680},
        {1000, 29, 64029, uint64_t(65536) << 29, 1000 * 65536},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(pageid::make(c.counter, c.sizeClass), c.id);
        EXPECT_EQ(pageid::sizeClass(c.id), c.sizeClass);
        EXPECT_EQ(pageid::pageLength(c.id), c.length);
        EXPECT_EQ(pageid::fileOffset(c.id), c.offset);
        // The unswizzled form shifts the id left by one and sets the lowest bit. Even page id 0
        // therefore becomes 1 and stays distinct from an empty reference, which is 0.
        EXPECT_EQ(PageReference::unswizzled(c.id), c.id * 2 + 1);
    }
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, AbsentSizeClassCannotBeAllocated) {
    // With 16 units the classes end at 3. A page of class 4 would need all 16 units, and it is
    // refused although the whole budget is free.
    TestPool pool(FileKind::InMemory);
    PageReference reference;
    ExclusiveGuard guard;
    expectRuntimeError([&] { allocatePageInto(reference, guard, &pool.owner, pageid::make(1, 4)); }, "53200", "unable to allocate page");
    // A failed allocation leaves no trace: the reference stays empty, the guard holds nothing and
    // the budget gets no charge.
    EXPECT_EQ(reference.load(), 0u);
    EXPECT_TRUE(guard.isEmpty());
    EXPECT_EQ(pool.manager->getFreeBudget(), 16u);
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, EvictionWritesDirtyPagesBackAndReloadsThem) {
    for (FileKind kind : {FileKind::InMemory, FileKind::OnDisk}) {
        SCOPED_TRACE(kind == FileKind::InMemory ? "in memory" : "on disk");
        TestPool pool(kind);
        // Records the tickets the pool waits for, in order, which shows both what was written and
        // that the wait took place.
        RecordingWaiter waiter;
        pool.manager->setDurabilityWaiter(&waiter);
        constexpr unsigned pageCount = 24;
        PageReference references[pageCount];
        // Page k gets payload 100 + k and ticket k + 1. Sixteen pages use up the budget without
        // any eviction, so no wait has been recorded so far.
        for (unsigned k = 0; k < 16; ++k) pool.makePage(references[k], pageOf(k), 100 + k, k + 1);
        EXPECT_EQ(pool.manager->getFreeBudget(), 0u);
        EXPECT_TRUE(waiter.recorded().empty());
        // The clock takes the first frame: page 0 is written after its ticket is durable
        pool.makePage(references[16], pageOf(16), 116, 17);
        EXPECT_EQ(references[0].load(), PageReference::unswizzled(pageOf(0)));
        EXPECT_EQ(waiter.recorded(), vector<uint64_t>{1});
        EXPECT_EQ(pool.storedPayload(pageOf(0)), 100u);
        EXPECT_EQ(pool.framesInUse(0), 16u);
        // Pages 17 to 23 push out pages 1 to 7 in turn, which adds tickets 2 to 8 to the ticket 1
        // of page 0.
        for (unsigned k = 17; k < pageCount; ++k) pool.makePage(references[k], pageOf(k), 100 + k, k + 1);
        EXPECT_EQ(waiter.recorded(), (vector<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
        // Every page reads back, loaded again where it was evicted
        for (unsigned round = 0; round < 2; ++round)
            for (unsigned k = 0; k < pageCount; ++k) EXPECT_EQ(pool.readPayload(references[k]), 100 + k) << k;
        // Reading 24 pages through 16 frames keeps evicting and loading, and still no more than 16
        // frames are in use.
        EXPECT_EQ(pool.framesInUse(0), 16u);
        if (kind == FileKind::OnDisk) {
            struct stat info;
            ASSERT_EQ(stat(pool.path.c_str(), &info), 0);
            // The file on disk can be read and written by its owner and nobody else.
            EXPECT_EQ(info.st_mode & 0777, 0600u);
        }
    }
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, NoPageIsWrittenBeforeTheLogIsDurable) {
    TestPool pool(FileKind::InMemory);
    RecordingWaiter waiter;
    pool.manager->setDurabilityWaiter(&waiter);
    PageReference references[17];
    for (unsigned k = 0; k < 16; ++k) pool.makePage(references[k], pageOf(k), 100 + k, 50 + k);
    // Set once the pool is full, so that the first wait to block is the one of the eviction under
    // test.
    waiter.blocking = true;
    // The allocation has to run in a thread of its own, because it stays blocked in the waiter
    // while this thread looks at the file.
    thread allocator = runInTransaction(pool, [&] { pool.makePage(references[16], pageOf(16), 116); });
    waiter.awaitWaiter();
    // The eviction waits for ticket 50 and has not written page 0 yet
    EXPECT_EQ(waiter.recorded(), vector<uint64_t>{50});
    EXPECT_EQ(pool.storedPayload(pageOf(0)), 0u);
    // Must come before the join, since the allocating thread cannot finish until its wait ends.
    waiter.release();
    allocator.join();
    EXPECT_EQ(pool.storedPayload(pageOf(0)), 100u);
    EXPECT_EQ(references[0].load(), PageReference::unswizzled(pageOf(0)));
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, EvictionWaitsForTheLog) {
    using Call = test::FaultInjectingFileSystem::Call;
    // Declared outside both blocks; the second one uses it to make a write of the log fail.
    test::FaultInjectingFileSystem calls;
    {
        SCOPED_TRACE("the log writer starts while the eviction waits");
        LoggedPool logged(1 << 20, false);
        PageReference references[17];
        // Page 0 is the first victim, so its ticket is the one the flushed cycle has to reach
        // before the page may be written.
        uint64_t ticket = logged.makePage(references[0], pageOf(0), 100);
        for (unsigned k = 1; k < 16; ++k) logged.makePage(references[k], pageOf(k), 100 + k);
        thread allocator = runInTransaction(logged.pool, [&] { logged.makePage(references[16], pageOf(16), 116); });
        // Nothing is durable before the writer runs, so page 0 is not written
        EXPECT_EQ(logged.pool.storedPayload(pageOf(0)), 0u);
        // From here on tickets can become durable. The check above holds however far the other
        // thread has come, because without the writer its eviction cannot get past the wait.
        logged.log.startWriter();
        allocator.join();
        EXPECT_GE(logged.log.getFlushedCycle(), ticket);
        EXPECT_EQ(logged.pool.storedPayload(pageOf(0)), 100u);
        EXPECT_EQ(references[0].load(), PageReference::unswizzled(pageOf(0)));
    }
    {
        SCOPED_TRACE("the log failed");
        LoggedPool logged(1 << 20, false);
        PageReference references[17];
        for (unsigned k = 0; k < 16; ++k) logged.makePage(references[k], pageOf(k), 100 + k);
        // The injected EIO makes the flush fail, and the log then counts as failed. An eviction
        // that needs it has to end with error 58030, as it could otherwise wait forever for a
        // ticket that never becomes durable.
        calls.failCall(Call::Pwrite, 1, EIO);
        EXPECT_FALSE(logged.log.flushCycle());
        ASSERT_TRUE(logged.log.hasFailed());
        try {
            logged.makePage(references[16], pageOf(16), 116);
            ADD_FAILURE() << "no exception";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), "58030");
        }
        // The page stays resident, dirty and unwritten
        EXPECT_EQ(references[16].load(), 0u);
        // The failed eviction must give its victim back intact: same page id, still dirty so that
        // the change is not lost, and latch state 0, so that the read below can latch it.
        BufferFrame& frame = LoggedPool::frameOf(references[0]);
        EXPECT_EQ(frame.pageId.load(), pageOf(0));
        EXPECT_EQ(frame.dirty.load(), 1);
        EXPECT_EQ(frame.latch.getState(), 0u);
        EXPECT_EQ(logged.pool.storedPayload(pageOf(0)), 0u);
        EXPECT_EQ(logged.pool.readPayload(references[0]), 100u);
    }
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, ResidentChildIsEvictedBeforeItsParent) {
    TestPool pool(FileKind::InMemory);
    PageReference parentReference, childReference;
    pool.makePage(parentReference, pageOf(0), 1);
    pool.makePage(childReference, pageOf(1), 2);
    {
        ExclusiveGuard parent;
        fixExclusive(parentReference, parent, &pool.owner);
        TreePageOwner::words(parent.getPage())[TreePageOwner::childCountWord] = 1;
        // From now on the child's frame is referenced from inside the parent's page. Evicting the
        // parent first would leave a resident page whose only reference has gone to the file,
        // hence the order this test checks.
        TreePageOwner::child(parent.getPage(), 0).moveFrom(childReference);
        parent.releaseModified(1);
    }
    // Every other frame is latched, so the clock starts at the parent
    vector<ExclusiveGuard> held(14);
    PageReference others[15];
    // These 14 latched pages, the parent and the child make 16, so the child is the one page that
    // can give way for the next allocation.
    for (unsigned k = 0; k < 14; ++k) allocatePageInto(others[k], held[k], &pool.owner, pageOf(2 + k));
    pool.makePage(others[14], pageOf(16), 16);
    BufferFrame* parentFrame = parentReference.frame();
    ASSERT_TRUE(PageReference::holdsFrame(parentReference.load()));
    // The slot in the parent has gone back to the page id, while the parent itself kept its frame.
    EXPECT_EQ(TreePageOwner::child(parentFrame->page, 0).load(), PageReference::unswizzled(pageOf(1)));
    EXPECT_EQ(pool.storedPayload(pageOf(1)), 2u);
    held.clear();
    // The child loads again through the parent
    EXPECT_EQ(pool.readPayload(TreePageOwner::child(parentFrame->page, 0)), 2u);
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, AllocationFailsWhenEveryPageIsLatched) {
    TestPool pool(FileKind::InMemory);
    vector<ExclusiveGuard> held(16);
    PageReference references[17];
    for (unsigned k = 0; k < 16; ++k) allocatePageInto(references[k], held[k], &pool.owner, pageOf(k));
    // The latches belong to the main thread and stay held until the join, so this thread finds no
    // frame to evict. It gets an error and does not wait for a latch.
    thread other = runInTransaction(pool, [&] {
        ExclusiveGuard guard;
        expectRuntimeError([&] { allocatePageInto(references[16], guard, &pool.owner, pageOf(16)); }, "53200", "unable to allocate page");
        EXPECT_EQ(references[16].load(), 0u);
    });
    other.join();
    // A frame with its writing flag set is not evicted either
    BufferFrame* writing = held[3].getFrame();
    // The flag is set before the latch is released, so the frame is at no time both unlatched and
    // unmarked. The other 15 pages stay latched, which leaves this frame as the sole candidate.
    writing->writing = 1;
    held[3].release();
    expectRuntimeError([&] { pool.makePage(references[16], pageOf(16), 16); }, "53200", "unable to allocate page");
    // Clearing the flag is the only change between the failed and the successful allocation, so
    // the flag alone had kept page 3 in memory.
    writing->writing = 0;
    pool.makePage(references[16], pageOf(16), 16);
    EXPECT_EQ(references[3].load(), PageReference::unswizzled(pageOf(3)));
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, VersionsSurviveEvictionAndReload) {
    TestPool pool(FileKind::InMemory);
    int destroyed = 0;
    PageReference references[17];
    pool.makePage(references[0], pageOf(0), 100);
    PageVersions* versions;
    {
        ExclusiveGuard guard;
        fixExclusive(references[0], guard, &pool.owner);
        auto owned = make_unique<CountedVersions>(&destroyed);
        // Taken before ownership moves to the guard, so that the test can later tell whether the
        // very same object came back.
        versions = owned.get();
        guard.setVersions(std::move(owned));
    }
    // The sixteenth of these pages is the seventeenth overall and evicts page 0.
    for (unsigned k = 1; k < 17; ++k) pool.makePage(references[k], pageOf(k), 100 + k);
    EXPECT_EQ(references[0].load(), PageReference::unswizzled(pageOf(0)));
    // While the page is out, the manager keeps its versions and counts them; none has been
    // destroyed.
    EXPECT_EQ(pool.manager->getEvictedVersionsCount(), 1u);
    EXPECT_EQ(destroyed, 0);
    ExclusiveGuard guard;
    fixExclusive(references[0], guard, &pool.owner);
    // The reload attaches the kept object to the page again, and the manager's count drops back to
    // 0.
    EXPECT_EQ(guard.getVersions(), versions);
    EXPECT_EQ(pool.manager->getEvictedVersionsCount(), 0u);
    EXPECT_EQ(TreePageOwner::payload(guard.getPage()), 100u);
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, ReadBeyondTheFileEnd) {
    struct Case {
        const char* name;
        BufferManagerV::State state;
        bool fails;
    };
    // The same read of a page that was never written differs by state: during recovery it yields a
    // page with payload 0, in normal operation it is an error.
    Case cases[] = {{"recovering", BufferManagerV::State::Recovering, false}, {"normal", BufferManagerV::State::Normal, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPool pool(FileKind::InMemory, c.state);
        uint64_t unswizzled = PageReference::unswizzled(pageOf(5));
        PageReference reference(unswizzled);
        if (c.fails) {
            expectRuntimeError([&] { pool.readPayload(reference); }, "58030", "unable to read page");
            // The failed load undoes its steps. The reference names the page id again, so a later
            // read can retry, and the frame and its unit of budget are free.
            EXPECT_EQ(reference.load(), unswizzled);
            EXPECT_EQ(pool.framesInUse(0), 0u);
            EXPECT_EQ(pool.manager->getFreeBudget(), 16u);
        } else {
            EXPECT_EQ(pool.readPayload(reference), 0u);
            EXPECT_EQ(reference.frame()->pageId.load(), pageOf(5));
        }
    }
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, FailedLoadWakesWaitersWhoRetry) {
    TestPool pool(FileKind::InMemory);
    constexpr unsigned threadCount = 4;
    uint64_t unswizzled = PageReference::unswizzled(pageOf(9));
    PageReference reference(unswizzled);
    atomic<unsigned> failures{0};
    vector<thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) {
        threads.push_back(runInTransaction(pool, [&] {
            try {
                pool.readPayload(reference);
            } catch (const RuntimeException&) {
                // Counted in each thread, because the point is that every one of them sees the
                // error itself: a waiter woken by a failed load tries again and fails in turn, and
                // nobody hangs in the join.
                ++failures;
            }
        }));
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), threadCount);
    EXPECT_EQ(reference.load(), unswizzled);
    EXPECT_EQ(pool.manager->getFreeBudget(), 16u);
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, ConcurrentFixesLoadThePageOnce) {
    TestPool pool(FileKind::InMemory);
    InMemoryFile* file = InMemoryFileRegistry::lookup(pool.path, false);
    ASSERT_NE(file, nullptr);
    uint64_t payload = 4711;
    // Writes the payload straight into the file's bytes, past the pool, so that the page exists in
    // the file but in no frame. This has to happen before the threads start.
    memcpy(file->contents.data() + pageid::fileOffset(pageOf(1)) + TreePageOwner::payloadWord * 8, &payload, 8);
    PageReference reference(PageReference::unswizzled(pageOf(1)));
    constexpr unsigned threadCount = 4;
    BufferFrame* frames[threadCount];
    uint64_t payloads[threadCount];
    vector<thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) {
        threads.push_back(runInTransaction(pool, [&, t] {
            SharedGuard guard;
            fixShared(reference, guard, &pool.owner);
            // Each thread writes its own slot of the arrays, which needs no lock; the main thread
            // reads them after the joins.
            frames[t] = guard.getFrame();
            payloads[t] = TreePageOwner::payload(guard.getPage());
        }));
    }
    for (auto& t : threads) t.join();
    for (unsigned t = 0; t < threadCount; ++t) {
        EXPECT_EQ(frames[t], reference.frame());
        EXPECT_EQ(payloads[t], payload);
    }
    // One frame for four readers proves that the later ones waited for the first load and did not
    // make a second copy. The frame also points back to the reference it was loaded through.
    EXPECT_EQ(pool.framesInUse(0), 1u);
    EXPECT_EQ(reference.frame()->parent.load(), &reference);
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, EvictionHintIsEvictedFirst) {
    struct Case {
        const char* name;
        bool hintsOn;
        unsigned evicted;
    };
    // Without hints the clock takes page 0, the first one made. With hints on, the marked page 7
    // goes in its place.
    Case cases[] = {{"hints on", true, 7}, {"hints off", false, 0}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(evictionHintsSetting.set(c.hintsOn ? "on" : "off"));
        TestPool pool(FileKind::InMemory);
        PageReference references[17];
        for (unsigned k = 0; k < 16; ++k) pool.makePage(references[k], pageOf(k), 100 + k);
        {
            // The block ends the shared latch before the next allocation; a latched page could not
            // be evicted, hint or not.
            SharedGuard guard;
            fixShared(references[7], guard, &pool.owner);
            setEvictionHint(guard);
        }
        pool.makePage(references[16], pageOf(16), 116);
        for (unsigned k = 0; k < 16; ++k) EXPECT_EQ(PageReference::holdsFrame(references[k].load()), k != c.evicted) << k;
    }
    evictionHintsSetting.reset();
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, HintIntoAnotherPoolIsNotUsed) {
    TestPool pool(FileKind::InMemory);
    PageReference references[17];
    for (unsigned k = 0; k < 16; ++k) pool.makePage(references[k], pageOf(k), 100 + k);
    {
        // This pool is destroyed at the end of the block, so the hinted frame no longer exists
        // when the first pool allocates. The hint must not be followed, and the clock takes page 0
        // as usual.
        TestPool other(FileKind::OnDisk);
        PageReference foreign;
        other.makePage(foreign, pageOf(0), 1);
        SharedGuard guard;
        fixShared(foreign, guard, &other.owner);
        setEvictionHint(guard);
    }
    pool.makePage(references[16], pageOf(16), 116);
    EXPECT_EQ(references[0].load(), PageReference::unswizzled(pageOf(0)));
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, FlushAllWritesEveryDirtyPageUnswizzled) {
    TestPool pool(FileKind::InMemory);
    RecordingWaiter waiter;
    pool.manager->setDurabilityWaiter(&waiter);
    PageReference parentReference, childReference, cleanReference;
    pool.makePage(parentReference, pageOf(0), 10, 3);
    pool.makePage(childReference, pageOf(1), 20, 4);
    pool.makePage(cleanReference, pageid::make(2, 1), 30, 5);
    // Fetched now, because the reference moves into the parent's page below and the variable then
    // no longer leads to the frame.
    BufferFrame* childFrame = childReference.frame();
    {
        ExclusiveGuard parent;
        fixExclusive(parentReference, parent, &pool.owner);
        TreePageOwner::words(parent.getPage())[TreePageOwner::childCountWord] = 1;
        TreePageOwner::child(parent.getPage(), 0).moveFrom(childReference);
        // Raises the parent's ticket from 3 to 6, and the flush has to wait for the newer one.
        parent.releaseModified(6);
    }
    // Clears the mark by hand although the page was never written, so the stored payload of 0
    // further down shows that the flush skipped it.
    cleanReference.frame()->dirty = 0;
    pool.manager->flushAll();
    // One wait for each dirty page, in frame order: 6 for the parent, 4 for the child and no 5 for
    // the clean page.
    EXPECT_EQ(waiter.recorded(), (vector<uint64_t>{6, 4}));
    EXPECT_EQ(pool.storedPayload(pageOf(0)), 10u);
    EXPECT_EQ(pool.storedPayload(pageOf(1)), 20u);
    EXPECT_EQ(pool.storedPayload(pageid::make(2, 1)), 0u);
    std::string contents = pool.fileContents();
    uint64_t storedChild;
    // Page 0 starts at offset 0, so the word index times 8 is the position in the file. The stored
    // slot holds the page id although the child is still resident, since a frame address would
    // mean nothing after a restart.
    memcpy(&storedChild, contents.data() + TreePageOwner::firstChildWord * 8, 8);
    EXPECT_EQ(storedChild, PageReference::unswizzled(pageOf(1)));
    EXPECT_EQ(parentReference.frame()->dirty.load(), 0);
    EXPECT_EQ(childFrame->dirty.load(), 0);
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, RecoveredPagesAreAdoptedByTheirFirstReader) {
    TestPool pool(FileKind::InMemory, BufferManagerV::State::Recovering);
    PageId pageId = pageOf(6);
    // During recovery no parent page is at hand to hold the reference, so the manager supplies one
    // for each page id and returns the same one when asked again.
    PageReference& recovered = pool.manager->recoveryReference(pageId);
    EXPECT_EQ(&pool.manager->recoveryReference(pageId), &recovered);
    EXPECT_EQ(recovered.load(), PageReference::unswizzled(pageId));
    BufferFrame* frame;
    {
        ExclusiveGuard guard;
        fixExclusive(recovered, guard, &pool.owner);
        frame = guard.getFrame();
        TreePageOwner::payload(guard.getPage()) = 66;
        guard.releaseWithPageLsn(9);
    }
    // Ends the loading for recovery; the resident pages now wait for their real references.
    pool.manager->setState(BufferManagerV::State::Adopting);
    EXPECT_EQ(pool.manager->getState(), BufferManagerV::State::Adopting);
    PageReference reference(PageReference::unswizzled(pageId));
    // The new reference starts out unswizzled, and yet the read finds the recovered frame with
    // payload 66. A load from the file would have missed that change, which was never written.
    EXPECT_EQ(pool.readPayload(reference), 66u);
    EXPECT_EQ(reference.frame(), frame);
    EXPECT_EQ(frame->parent.load(), &reference);
    EXPECT_EQ(frame->pageLsn(), 9u);
    EXPECT_EQ(pool.framesInUse(0), 1u);
    // The last recovered page has been handed over, so the manager leaves the adopting state by
    // itself.
    EXPECT_EQ(pool.manager->getState(), BufferManagerV::State::Normal);
    // Without pages to hand over, adopting is normal at once
    TestPool empty(FileKind::OnDisk, BufferManagerV::State::Recovering);
    empty.manager->setState(BufferManagerV::State::Adopting);
    EXPECT_EQ(empty.manager->getState(), BufferManagerV::State::Normal);
}
//---------------------------------------------------------------------------
TEST(BufferManagerVTest, ConcurrentFixesUnderEviction) {
    TestPool pool(FileKind::InMemory);
    // 30 pages of class 0 and 6 of class 1 compete for 16 units of memory
    constexpr unsigned smallPages = 30, largePages = 6, pageCount = smallPages + largePages;
    constexpr unsigned idWord = 17, threadCount = 4, iterations = 400;
    PageReference references[pageCount];
    PageId ids[pageCount];
    for (unsigned k = 0; k < pageCount; ++k) {
        // A class 1 page covers two units of the file, so the counters of the large pages go up in
        // steps of two from 30: 30, 32, up to 40. With single steps neighbouring pages would
        // overlap in the file.
        ids[k] = k < smallPages ? pageOf(k) : pageid::make(smallPages + 2 * (k - smallPages), 1);
        ExclusiveGuard guard;
        allocatePageInto(references[k], guard, &pool.owner, ids[k]);
        // Each page carries its own id, so that a fix which ends up at the wrong page or at stale
        // bytes is noticed.
        TreePageOwner::words(guard.getPage())[idWord] = ids[k];
        guard.releaseModified(1);
    }
    atomic<uint64_t> increments{0}, failures{0};
    vector<thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) {
        threads.push_back(runInTransaction(pool, [&, t] {
            // A fixed seed for each thread gives the same sequence of choices in every run; just
            // the interleaving varies.
            uint64_t random = t * 104729 + 3;
            for (unsigned i = 0; i < iterations; ++i) {
                random = random * 6364136223846793005ull + 1442695040888963407ull;
                // The page and the kind of access come from higher bits, because the low bits of
                // such a generator repeat after short periods.
                unsigned k = (random >> 33) % pageCount;
                switch ((random >> 20) % 3) {
                    case 0: {
                        ExclusiveGuard guard;
                        fixExclusive(references[k], guard, &pool.owner);
                        if (TreePageOwner::words(guard.getPage())[idWord] != ids[k]) ++failures;
                        ++TreePageOwner::payload(guard.getPage());
                        // Marks the page dirty, so that the increment survives an eviction.
                        guard.releaseModified(i + 1);
                        ++increments;
                        break;
                    }
                    case 1: {
                        SharedGuard guard;
                        fixShared(references[k], guard, &pool.owner);
                        if (TreePageOwner::words(guard.getPage())[idWord] != ids[k]) ++failures;
                        setEvictionHint(guard);
                        break;
                    }
                    default: {
                        OptimisticGuard guard;
                        fixOptimistic(references[k], guard, &pool.owner);
                        SharedGuard shared;
                        // What an optimistic guard reads counts only once it is confirmed. The
                        // upgrade may fail when the page changed or was evicted meanwhile; that is
                        // normal here and not counted as a failure.
                        if (guard.tryUpgradeToShared(shared) && TreePageOwner::words(shared.getPage())[idWord] != ids[k]) ++failures;
                        break;
                    }
                }
            }
        }));
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0u);
    uint64_t sum = 0;
    for (unsigned k = 0; k < pageCount; ++k) sum += pool.readPayload(references[k]);
    // The payloads start at 0 and grow by one for each exclusive access, so a change lost in an
    // eviction or overwritten by another thread would make the sum too small.
    EXPECT_EQ(sum, increments.load());
    uint64_t used = 0;
    for (unsigned c = 0; c < pool.manager->getSizeClassCount(); ++c) used += pool.framesInUse(c) << c;
    // Checks that no memory was lost or counted twice. A frame of class c weighs 2^c units: 12
    // small and 2 large pages, for example, make 12 + 4 = 16 and leave a budget of 0.
    EXPECT_EQ(used + pool.manager->getFreeBudget(), 16u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
