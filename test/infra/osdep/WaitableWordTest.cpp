/*
 * Tests a 64-bit word that holds a value and, in bit 63, a mark that threads may be waiting on it.
 * Waiters block in waitUntil until their condition on the value holds, while a writer raises the
 * value with advanceTo and then calls notify. The tests read the value alone through load and the
 * value with its mark through loadWord.
 */
#include "infra/osdep/WaitableWord.hpp"
#include "infra/parallel/ParallelTestSupport.hpp"
#include <gtest/gtest.h>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace waitablewordtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Puts a word into a state with the waiters bit set, as a waiter leaves it
void markWaiters(WaitableWord& word) {
    // The condition never holds, so the call marks the word and ends by its timeout; the mark
    // stays behind because nobody calls notify.
    word.waitUntil([] { return false; }, 1);
}
//---------------------------------------------------------------------------
TEST(WaitableWordTest, AdvanceTo) {
    struct Case {
        const char* name;
        uint64_t start;
        bool marked;
        uint64_t value;
        uint64_t expected;
    };
    // The value only grows: 9 advanced to 5 stays 9. The last case fills all value bits while the
    // mark is set, so neither may disturb the other.
    Case cases[] = {
        {"raises", 5, false, 9, 9},
        {"smaller value keeps", 9, false, 5, 9},
        {"equal value keeps", 9, false, 9, 9},
        {"raises with waiters", 5, true, 9, 9},
        {"smaller value keeps with waiters", 9, true, 5, 9},
        {"largest value", 0, true, WaitableWord::valueMask, WaitableWord::valueMask},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaitableWord word(c.start);
        if (c.marked) markWaiters(word);
        // The result is the value after the call without the mark, not the argument: start 9 and
        // argument 5 return 9.
        EXPECT_EQ(word.advanceTo(c.value), c.expected);
        EXPECT_EQ(word.load(), c.expected);
        // Bit 63 survives the change
        EXPECT_EQ((word.loadWord() & WaitableWord::waitersBit) != 0, c.marked);
    }
}
//---------------------------------------------------------------------------
TEST(WaitableWordTest, TrueConditionLeavesWordUnmarked) {
    WaitableWord word(3);
    // 3 >= 3 holds at once, so the wait must return without marking; there is no timeout to end it
    // otherwise.
    word.waitUntil([&word] { return word.load() >= 3; });
    EXPECT_EQ(word.loadWord(), 3u);
}
//---------------------------------------------------------------------------
TEST(WaitableWordTest, NotifyClearsMarkAndWakesWaiter) {
    WaitableWord word(0);
    thread waiter([&word] { word.waitUntil([&word] { return word.load() >= 10; }); });
    // Without this the check below could run before the waiter has set the mark.
    waitForParkedThreads(&word, 1);
    EXPECT_NE(word.loadWord() & WaitableWord::waitersBit, 0u);

    // A value below the condition: the waiter checks, marks again and sleeps on
    word.advanceTo(5);
    word.notify();
    word.advanceTo(10);
    // If the waiter has not parked again since the first notify, its own check already sees 10; if
    // it has, this call wakes it.
    word.notify();
    waiter.join();
    EXPECT_EQ(word.load(), 10u);
}
//---------------------------------------------------------------------------
TEST(WaitableWordTest, TimedWaitReturns) {
    WaitableWord word(0);
    word.waitUntil([] { return false; }, 1000);
    // Compares load rather than loadWord, as a wait that timed out can leave the mark set.
    EXPECT_EQ(word.load(), 0u);
    // A thread that timed out must no longer be queued under the word's address.
    EXPECT_EQ(ParkingLot::waiterCount(&word), 0u);
}
//---------------------------------------------------------------------------
TEST(WaitableWordStressTest, WaitersOfGrowingValue) {
    // Waiters wait for thresholds while one writer advances step by step
    constexpr uint64_t steps = 3000;
    constexpr int waiterCount = 4;
    WaitableWord word(0);
    vector<thread> waiters;
    for (int index = 0; index < waiterCount; ++index) {
        waiters.emplace_back([&word, index] {
            // Thread 0 waits for 1, 98, 195 and so on up to 2911, thread 3 for 4, 101 and so on.
            // No target exceeds steps, so the final value satisfies all of them.
            for (uint64_t target = index + 1; target <= steps; target += 97) word.waitUntil([&word, target] { return word.load() >= target; });
        });
    }
    for (uint64_t value = 1; value <= steps; ++value) {
        word.advanceTo(value);
        // Must follow the advance: a waiter woken earlier could check the old value and sleep
        // again, and after the last step no further notify would come.
        word.notify();
    }
    // The waits have no timeout, so a lost wakeup shows as a hang here.
    for (auto& t : waiters) t.join();
    EXPECT_EQ(word.load(), steps);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
