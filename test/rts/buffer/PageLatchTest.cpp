/*
 * Checks the latch's state and version, first with tables of cases on one thread, then with
 * threads that block each other, and last under a random mix of operations. The state combines a
 * count of readers with an exclusive bit and a waiters bit, and is 0 when the latch is free. The
 * version counts changes, and latchVersion() is twice that count plus 1 while the exclusive bit is
 * set. An optimistic reader can thus tell from an odd or a different value that its read doesn't
 * count.
 */
#include "rts/buffer/PageLatch.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <semaphore>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace pagelatchtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Yields until the latch's state has all the bits
void awaitStateBits(const PageLatch& latch, uint64_t bits) {
    while ((latch.getState() & bits) != bits) this_thread::yield();
}
//---------------------------------------------------------------------------
TEST(PageLatchTest, TryOperationsByState) {
    // The readers and the exclusive flag describe the state to set up; the last three fields are
    // the results expected from it. An upgrade needs exactly one reader, so it fails on a free
    // latch as well as with two.
    struct Case {
        const char* name;
        unsigned readers;
        bool exclusive;
        bool tryExclusive;
        bool tryShared;
        bool tryUpgrade;
    };
    Case cases[] = {
        {"free", 0, false, true, true, false},
        {"one reader", 1, false, false, true, true},
        {"two readers", 2, false, false, true, false},
        {"exclusive", 0, true, false, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto prepare = [&](PageLatch& latch) {
            for (unsigned index = 0; index < c.readers; ++index) ASSERT_TRUE(latch.tryLockShared());
            if (c.exclusive) latch.lockExclusive();
        };
        {
            // A new latch for each operation, since one that succeeds changes the state the next
            // would start from.
            PageLatch latch;
            prepare(latch);
            EXPECT_EQ(latch.tryLockExclusive(), c.tryExclusive);
        }
        {
            PageLatch latch;
            prepare(latch);
            uint64_t before = latch.getState();
            bool shared = latch.tryLockShared();
            EXPECT_EQ(shared, c.tryShared);
            // A refused reader leaves no trace
            if (!shared) {
                EXPECT_EQ(latch.getState(), before);
            }
        }
        {
            PageLatch latch;
            prepare(latch);
            bool upgraded = latch.tryUpgradeLastShared();
            EXPECT_EQ(upgraded, c.tryUpgrade);
            if (upgraded) {
                EXPECT_EQ(latch.getState(), PageLatch::exclusiveBit);
            }
        }
    }
}
//---------------------------------------------------------------------------
TEST(PageLatchTest, VersionsOfReleasesAndDowngrades) {
    struct Case {
        const char* name;
        void (*operation)(PageLatch& latch);
        uint64_t version;
        uint64_t state;
    };
    // The operations start with the exclusive latch held and version 0. A bump returns 2 although
    // latchVersion() is 3 at that moment (1 * 2 + 1): it is the value that readers will see once
    // the latch is released.
    Case cases[] = {
        {"plain release", [](PageLatch& latch) { latch.unlockExclusive(); }, 0, 0},
        {"modified release", [](PageLatch& latch) { EXPECT_EQ(latch.unlockExclusiveModified(), 2u); }, 1, 0},
        {"version bump keeps the latch", [](PageLatch& latch) { EXPECT_EQ(latch.bumpVersion(), 2u); }, 1, PageLatch::exclusiveBit},
        {"downgrade", [](PageLatch& latch) { latch.downgradeToShared(); }, 0, PageLatch::readerUnit},
        {"modified downgrade", [](PageLatch& latch) { latch.downgradeModifiedToShared(); }, 1, PageLatch::readerUnit},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageLatch latch;
        latch.lockExclusive();
        EXPECT_EQ(latch.latchVersion(), 1u);
        c.operation(latch);
        EXPECT_EQ(latch.getVersion(), c.version);
        EXPECT_EQ(latch.getState(), c.state);
        EXPECT_EQ(latch.latchVersion(), c.version * 2 + ((c.state & PageLatch::exclusiveBit) ? 1 : 0));
    }
}
//---------------------------------------------------------------------------
TEST(PageLatchTest, ExclusiveClaimRefusesNewReadersUntilLastReaderLeaves) {
    PageLatch latch;
    for (int index = 0; index < 3; ++index) ASSERT_TRUE(latch.tryLockShared());
    atomic<bool> writerIn{false}, readerIn{false};
    // The semaphores keep the writer inside the latch until the test has looked, so the check that
    // the reader is still outside doesn't depend on timing.
    binary_semaphore writerHolds{0}, writerMayRelease{0};
    thread writer([&] {
        latch.lockExclusive();
        writerIn = true;
        writerHolds.release();
        writerMayRelease.acquire();
        latch.unlockExclusive();
    });
    // X is claimed at once although three readers hold the latch
    awaitStateBits(latch, PageLatch::exclusiveBit);
    // The version is odd from the claim on, so optimistic reads fail even while the writer still
    // waits for the readers.
    EXPECT_EQ(latch.latchVersion() & 1, 1u);
    EXPECT_FALSE(latch.tryLockShared());
    thread reader([&] {
        EXPECT_TRUE(latch.lockSharedIf([] { return true; }));
        readerIn = true;
        latch.unlockShared();
    });
    awaitStateBits(latch, PageLatch::waitersBit);
    // Two of the three readers leave, which must not let the writer in; only the third release
    // does.
    latch.unlockShared();
    latch.unlockShared();
    EXPECT_FALSE(writerIn.load());
    latch.unlockShared();
    writerHolds.acquire();
    EXPECT_FALSE(readerIn.load());
    writerMayRelease.release();
    writer.join();
    reader.join();
    EXPECT_TRUE(readerIn.load());
    EXPECT_EQ(latch.getState(), 0u);
}
//---------------------------------------------------------------------------
TEST(PageLatchTest, ConditionalExclusiveGivesUpWhenConditionTurnsFalse) {
    PageLatch latch;
    ASSERT_TRUE(latch.tryLockShared());
    atomic<bool> wanted{true};
    atomic<int> result{-1};
    thread writer([&] { result = latch.lockExclusiveIf([&wanted] { return wanted.load(); }) ? 1 : 0; });
    awaitStateBits(latch, PageLatch::exclusiveBit);
    // The condition has to turn false before the reader leaves. In the other order the writer
    // could get the latch first, and the result would be 1 with the latch still held.
    wanted = false;
    latch.unlockShared();
    writer.join();
    EXPECT_EQ(result.load(), 0);
    // X was cleared again; the latch is free
    EXPECT_EQ(latch.getState(), 0u);
    EXPECT_FALSE(latch.lockSharedIf([] { return false; }));
    EXPECT_EQ(latch.getState(), 0u);
}
//---------------------------------------------------------------------------
TEST(PageLatchTest, ConcurrentModesKeepExclusionAndValidation) {
    constexpr unsigned threadCount = 4, iterations = 3000;
    PageLatch latch;
    // Both words change together under the exclusive latch; they are atomic
    // only because optimistic readers load them without a latch
    atomic<uint64_t> first{0}, second{0};
    atomic<unsigned> exclusiveInside{0};
    atomic<uint64_t> writes{0}, failures{0};
    // Each word is loaded and stored in separate steps, so two writers inside at once could lose
    // an increment. The words would then fall behind the count of writes, which the final checks
    // compare.
    auto write = [&] {
        if (exclusiveInside.fetch_add(1) != 0) ++failures;
        first.store(first.load(memory_order_relaxed) + 1, memory_order_relaxed);
        second.store(second.load(memory_order_relaxed) + 1, memory_order_relaxed);
        exclusiveInside.fetch_sub(1);
        ++writes;
    };
    auto checkShared = [&] {
        if (exclusiveInside.load() || first.load(memory_order_relaxed) != second.load(memory_order_relaxed)) ++failures;
    };
    vector<thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            // A fixed seed per thread (1, 7920, 15839 and 23758) gives each the same sequence of
            // operations in every run; only the interleaving varies.
            uint64_t random = t * 7919 + 1;
            for (unsigned i = 0; i < iterations; ++i) {
                random = random * 6364136223846793005ull + 1442695040888963407ull;
                // Uses the upper bits, because the low bits of such a generator repeat after short
                // periods.
                switch ((random >> 33) % 5) {
                    case 0:
                        latch.lockExclusive();
                        write();
                        latch.unlockExclusiveModified();
                        break;
                    case 1:
                        if (latch.lockSharedIf([] { return true; })) {
                            checkShared();
                            latch.unlockShared();
                        }
                        break;
                    case 2:
                        if (latch.tryLockShared()) {
                            checkShared();
                            // The upgrade fails when another reader is inside, and the shared
                            // latch is then kept. After a success the downgrade returns to a
                            // shared latch, so the one unlockShared() below fits both paths.
                            if (latch.tryUpgradeLastShared()) {
                                write();
                                latch.downgradeModifiedToShared();
                            }
                            latch.unlockShared();
                        }
                        break;
                    case 3: {
                        uint64_t version = latch.latchVersion();
                        // The acquire loads keep the second look at the version from moving ahead
                        // of them. Unequal words count as a failure only if the version was even
                        // and unchanged, since a read that overlaps a writer may see one word
                        // updated and the other not.
                        uint64_t a = first.load(memory_order_acquire), b = second.load(memory_order_acquire);
                        if (!(version & 1) && latch.latchVersion() == version && a != b) ++failures;
                        break;
                    }
                    default:
                        if (latch.tryLockExclusive()) {
                            write();
                            latch.unlockExclusiveModified();
                        }
                        break;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0u);
    EXPECT_EQ(first.load(), writes.load());
    // Each write is followed by exactly one modified release or downgrade, so the version must
    // equal the number of writes.
    EXPECT_EQ(latch.getVersion(), writes.load());
    EXPECT_EQ(latch.getState(), 0u);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
