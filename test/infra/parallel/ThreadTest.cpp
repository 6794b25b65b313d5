/*
 * Checks thread handles with and without a pool, and the pooled worker on its own. While a
 * ThreadPool exists, a new Thread runs on an idle pooled thread or on an additional one, and join
 * returns that thread to the pool; without a pool it is a plain thread. Thread is never told about
 * the pool, so the two meet through shared state, and each test that creates a pool destroys it
 * before it ends. Events hold threads at known points, so the assertions don't depend on timing.
 */
#include "infra/parallel/Thread.hpp"
#include "infra/parallel/Event.hpp"
#include "infra/util/Setting.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace threadtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(ThreadTest, PlainThreadRunsAndJoins) {
    atomic<bool> ran{false};
    Thread thread([&ran] { ran = true; });
    EXPECT_FALSE(thread.isEmpty());
    thread.join();
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(thread.isEmpty());
    // Joining an empty handle does nothing
    thread.join();
    Thread empty;
    empty.join();
}
//---------------------------------------------------------------------------
TEST(ThreadTest, MoveLeavesSourceEmpty) {
    EventNotifier release;
    EventWaiter waiter(release);
    // The waiter keeps the function blocked until the notify below, so both moves happen while the
    // thread is still unfinished.
    Thread source([waiter] { waiter.wait(); });
    Thread target(std::move(source));
    EXPECT_TRUE(source.isEmpty());
    EXPECT_FALSE(target.isEmpty());
    Thread assigned;
    assigned = std::move(target);
    EXPECT_TRUE(target.isEmpty());
    // Has to precede the join, which would otherwise wait forever for the blocked function.
    release.notify();
    assigned.join();
}
//---------------------------------------------------------------------------
TEST(ThreadPoolTest, JoinedThreadIsReused) {
    auto pool = ThreadPool::create();
    thread::id first, second;
    Thread a([&first] { first = this_thread::get_id(); });
    // The join also orders the write to first before the reads below; first is a plain variable
    // without a lock.
    a.join();
    EXPECT_EQ(pool->idleCount(), 1u);
    Thread b([&second] { second = this_thread::get_id(); });
    EXPECT_EQ(pool->idleCount(), 0u);
    b.join();
    // An ended thread's id may be given out again, so equal ids alone would not prove reuse. The
    // idle count going from 1 to 0 shows that b took the pooled thread.
    EXPECT_EQ(first, second);
    EXPECT_NE(first, this_thread::get_id());
    ThreadPool::destroy(std::move(pool));
}
//---------------------------------------------------------------------------
TEST(ThreadPoolTest, DestroyJoinsIdleThreads) {
    constexpr int threadCount = 3;
    auto pool = ThreadPool::create();
    // All three run at the same time, so each needs its own pooled thread
    EventNotifier release;
    atomic<int> started{0};
    vector<Thread> threads;
    for (int index = 0; index < threadCount; ++index) {
        threads.emplace_back([&started, waiter = EventWaiter(release)] {
            ++started;
            waiter.wait();
        });
    }
    while (started.load() < threadCount) this_thread::yield();
    // One notify releases all three waiters. By now each function has counted itself in started,
    // so none of the threads could have served two handles.
    release.notify();
    for (auto& t : threads) t.join();
    EXPECT_EQ(pool->idleCount(), size_t(threadCount));
    ThreadPool::destroy(std::move(pool));
    // Without a pool, threads are plain again
    atomic<bool> ran{false};
    Thread plain([&ran] { ran = true; });
    plain.join();
    EXPECT_TRUE(ran.load());
}
//---------------------------------------------------------------------------
TEST(ThreadPoolTest, ThreadBorrowedAcrossDestroyEndsOnJoin) {
    auto pool = ThreadPool::create();
    EventNotifier release;
    Thread borrowed([waiter = EventWaiter(release)] { waiter.wait(); });
    // The borrowed thread is still blocked here, so destroy has to return without waiting for it;
    // otherwise the notify below would never be reached.
    ThreadPool::destroy(std::move(pool));
    release.notify();
    borrowed.join();
    EXPECT_TRUE(borrowed.isEmpty());
}
//---------------------------------------------------------------------------
TEST(PooledThreadTest, WaitIdleWaitsForAssignedFunction) {
    PooledThread pooled;
    atomic<int> runs{0};
    for (int index = 0; index < 3; ++index) {
        pooled.assign([&runs] { ++runs; });
        // Makes the increment visible before the check and leaves the worker idle for the next
        // assign, so runs reads 1, 2 and 3.
        pooled.waitIdle();
        EXPECT_EQ(runs.load(), index + 1);
        EXPECT_EQ(pooled.getState(), PooledThread::State::Idle);
    }
    pooled.stopAndJoin();
    EXPECT_EQ(pooled.getState(), PooledThread::State::Stopped);
}
//---------------------------------------------------------------------------
TEST(PooledThreadTest, StopDuringRunTakesEffectAfterIt) {
    PooledThread pooled;
    EventNotifier started, release;
    atomic<bool> finished{false};
    pooled.assign([&, waiter = EventWaiter(release)] {
        started.notify();
        waiter.wait();
        finished = true;
    });
    // Without this wait the stop request could arrive before the function has begun, and the test
    // would cover a different case.
    EventWaiter(started).wait();
    pooled.requestStop();
    // The function still blocks on release, so the state cannot have advanced to Stopped yet.
    EXPECT_EQ(pooled.getState(), PooledThread::State::StopRequested);
    release.notify();
    pooled.stopAndJoin();
    // The flag is set after the wait inside the function, so true shows that the stop request did
    // not cut the run short.
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(pooled.getState(), PooledThread::State::Stopped);
}
//---------------------------------------------------------------------------
TEST(ThreadTest, ThreadNamingSetting) {
    Setting* setting = findSetting("threadnaming");
    // An assertion that ends the test, since the lines below dereference the pointer.
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(setting->valueText(), "off");
    EXPECT_EQ(describeSetting(*setting), "Change the name of threads? (on/off)");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
