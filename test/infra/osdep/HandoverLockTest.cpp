/*
 * Exercises a lock that one thread may acquire and another release. The first test does this
 * without contention, the second with threads already parked on the lock, the third with threads
 * competing for a plain counter. Helper threads are joined before the final checks, so those see a
 * settled state.
 */
#include "infra/osdep/HandoverLock.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace handoverlocktest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(HandoverLockTest, ReleasedByAnotherThread) {
    HandoverLock lock;
    EXPECT_TRUE(lock.tryAcquire());
    // The lock does not nest: a second try fails even for the thread that took it.
    EXPECT_FALSE(lock.tryAcquire());
    thread releaser([&lock] { lock.release(); });
    releaser.join();
    EXPECT_FALSE(lock.isHeld());
    EXPECT_TRUE(lock.tryAcquire());
    lock.release();
}
//---------------------------------------------------------------------------
TEST(HandoverLockTest, ParkedWaiterTakesLockReleasedElsewhere) {
    // The lock's only member is its word, so the lock's address is the parking address
    for (unsigned waiters : {1u, 3u}) {
        SCOPED_TRACE(waiters);
        HandoverLock lock;
        lock.acquire();
        atomic<unsigned> holders{0}, entered{0};
        vector<thread> threads;
        for (unsigned index = 0; index < waiters; ++index)
            threads.emplace_back([&] {
                lock.acquire();
                // Nobody else holds it while this thread does
                EXPECT_EQ(holders.fetch_add(1), 0u);
                entered.fetch_add(1);
                holders.fetch_sub(1);
                lock.release();
            });
        // Without this wait the release below could come before the threads block, and no parked
        // waiter would have to be woken.
        waitForParkedThreads(&lock, waiters);
        EXPECT_EQ(entered.load(), 0u);
        // One outside release has to serve all waiters: each thread that gets the lock releases it
        // again, which lets the next one in. A lost wakeup would leave a join below hanging.
        thread releaser([&lock] { lock.release(); });
        releaser.join();
        for (auto& t : threads) t.join();
        EXPECT_EQ(entered.load(), waiters);
        EXPECT_FALSE(lock.isHeld());
    }
}
//---------------------------------------------------------------------------
TEST(HandoverLockTest, ExcludesUnderContention) {
    // Every eighth release comes from a thread of its own
    HandoverLock lock;
    constexpr unsigned threadCount = 4, rounds = 400;
    uint64_t counter = 0;
    vector<thread> threads;
    for (unsigned index = 0; index < threadCount; ++index)
        threads.emplace_back([&] {
            for (unsigned round = 0; round < rounds; ++round) {
                lock.acquire();
                // Read and write are separate steps on a plain integer, so two holders at once
                // could both read 5 and both write 6, losing a round.
                uint64_t seen = counter;
                counter = seen + 1;
                // Rounds 0, 8, ..., 392 take this path, 50 of each thread's 400.
                if (round % 8 == 0) {
                    thread releaser([&lock] { lock.release(); });
                    releaser.join();
                } else {
                    lock.release();
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, uint64_t(threadCount) * rounds);
    EXPECT_FALSE(lock.isHeld());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
