/*
 * Checks that monotonicNanos() never steps back, first over many calls in one thread, then between
 * a thread and others it starts later.
 */
#include "infra/osdep/Clock.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace clocktest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(Clock, NeverGoesBackwards) {
    uint64_t previous = monotonicNanos();
    EXPECT_GT(previous, 0u);
    for (unsigned index = 0; index < 100000; ++index) {
        uint64_t now = monotonicNanos();
        // Equal readings pass, since two calls may fall into the same clock tick. The assert ends
        // the test at the first step back.
        ASSERT_GE(now, previous) << "at call " << index;
        previous = now;
    }
}
//---------------------------------------------------------------------------
TEST(Clock, ThreadsAgreeOnTheClock) {
    // Each thread's first reading is taken after the main thread's reading
    uint64_t before = monotonicNanos();
    // Sized before the threads start, because each thread writes through a reference to its
    // element.
    vector<uint64_t> readings(4);
    vector<thread> threads;
    for (auto& reading : readings) threads.emplace_back([&reading] { reading = monotonicNanos(); });
    // The joins must come before the readings are checked: they make each thread's write complete
    // and visible here.
    for (auto& t : threads) t.join();
    for (uint64_t reading : readings) EXPECT_GE(reading, before);
    EXPECT_GE(monotonicNanos(), before);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
