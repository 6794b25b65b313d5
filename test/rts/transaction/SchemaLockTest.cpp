/*
 * Checks how a SchemaLock takes, hands over, weakens and gives back its hold on a SchemaLatch. The
 * single-threaded tests change a lock and then look at the latch from outside with holdOf, so a
 * mode that the lock merely reports is not enough to pass. The last test lets several threads
 * compete for one latch and leaves it to an ExclusionProbe to count overlaps.
 */
#include "LatchTestSupport.hpp"
#include "rts/transaction/SchemaLatch.hpp"
#include "rts/transaction/SchemaLock.hpp"
#include <gtest/gtest.h>
#include <utility>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace schemalocktest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// How a latch is held: "free", "shared" or "exclusive", probed without waiting
const char* holdOf(SharedMutex& latch) {
    // The exclusive attempt must come first: a free latch would also grant the shared one and be
    // reported as "shared". Each successful attempt is undone at once, so probing leaves the hold
    // as it was.
    if (latch.tryLock()) {
        latch.unlock();
        return "free";
    }
    if (latch.tryLockShared()) {
        latch.unlockShared();
        return "shared";
    }
    return "exclusive";
}
//---------------------------------------------------------------------------
TEST(SchemaLockTest, ModesTakeAndReleaseTheLatch) {
    struct Case {
        const char* name;
        uint32_t mode;
        const char* held;
    };
    Case cases[] = {{"mode 0 takes nothing", SchemaLock::None, "free"}, {"shared", SchemaLock::Shared, "shared"}, {"exclusive", SchemaLock::Exclusive, "exclusive"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchemaLatch latch;
        {
            SchemaLock lock(&latch, c.mode);
            EXPECT_EQ(lock.mode(), c.mode);
            EXPECT_STREQ(holdOf(latch), c.held);
        }
        EXPECT_STREQ(holdOf(latch), "free");
        // The explicit release is followed by the destructor at the end of the iteration, which
        // must find mode None and leave the latch alone.
        SchemaLock released(&latch, c.mode);
        released.release();
        EXPECT_EQ(released.mode(), SchemaLock::None);
        EXPECT_STREQ(holdOf(latch), "free");
    }
    SchemaLock empty;
    EXPECT_EQ(empty.mode(), SchemaLock::None);
}
//---------------------------------------------------------------------------
TEST(SchemaLockTest, MovesHandTheHoldOver) {
    SchemaLatch first, second;
    SchemaLock a(&first, SchemaLock::Exclusive);
    SchemaLock b(std::move(a));
    // The source must give up its mode, or both destructors would release the one hold.
    EXPECT_EQ(a.mode(), SchemaLock::None);
    EXPECT_EQ(b.mode(), SchemaLock::Exclusive);
    EXPECT_STREQ(holdOf(first), "exclusive");
    // Assignment releases the own hold first
    SchemaLock c(&second, SchemaLock::Shared);
    b = std::move(c);
    EXPECT_STREQ(holdOf(first), "free");
    EXPECT_STREQ(holdOf(second), "shared");
    EXPECT_EQ(b.mode(), SchemaLock::Shared);
    // Assignment releases the target's own hold first, so moving a lock onto itself would lose the
    // shared hold on second unless that case is left alone.
    auto& self = b;
    b = std::move(self);
    EXPECT_STREQ(holdOf(second), "shared");
    b.release();
    EXPECT_STREQ(holdOf(second), "free");
}
//---------------------------------------------------------------------------
TEST(SchemaLockTest, DowngradeLetsReadersIn) {
    SchemaLatch latch;
    SchemaLock writer(&latch, SchemaLock::Exclusive);
    writer.downgrade();
    EXPECT_EQ(writer.mode(), SchemaLock::Shared);
    SchemaLock reader(&latch, SchemaLock::Shared);
    // Both locks hold the latch shared here. After the writer's release the reader alone must
    // still keep an exclusive attempt out.
    EXPECT_FALSE(latch.tryLock());
    writer.release();
    EXPECT_FALSE(latch.tryLock());
    reader.release();
    EXPECT_STREQ(holdOf(latch), "free");
}
//---------------------------------------------------------------------------
/// Statements hold the latch shared while bulk loads take it exclusively:
/// a load never overlaps a statement or another load
TEST(SchemaLockTest, SharedAndExclusiveExclude) {
    constexpr unsigned threads = 6, rounds = 400;
    SchemaLatch latch;
    ExclusionProbe probe;
    runOnThreads(threads, [&](unsigned t) {
        for (unsigned k = 0; k < rounds; ++k) {
            // One round in five is exclusive, shifted by the thread number: thread 0 loads at k =
            // 0, 5, 10, thread 1 at k = 4, 9, 14. That makes 80 of the 400 rounds per thread.
            if ((k + t) % 5) {
                SchemaLock lock(&latch, SchemaLock::Shared);
                probe.shared();
                continue;
            }
            SchemaLock lock(&latch, SchemaLock::Exclusive);
            probe.exclusive();
            // A load that commits downgrades and stays as a reader
            lock.downgrade();
            probe.shared();
        }
    });
    EXPECT_EQ(probe.violations.load(), 0u);
    EXPECT_STREQ(holdOf(latch), "free");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
