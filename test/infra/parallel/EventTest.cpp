#include "infra/parallel/Event.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace eventtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(EventTest, NotifiedBeforeWaitReturnsAtOnce) {
    EventNotifier notifier;
    EventWaiter waiter(notifier);
    EXPECT_FALSE(waiter.isNotified());
    notifier.notify();
    EXPECT_TRUE(waiter.isNotified());
    waiter.wait();
}
//---------------------------------------------------------------------------
TEST(EventTest, WaitersOnSeveralThreadsWake) {
    auto notifier = make_unique<EventNotifier>();
    EventWaiter waiter(*notifier);
    atomic<int> woken{0};
    vector<thread> threads;
    for (int index = 0; index < 4; ++index) {
        threads.emplace_back([copy = waiter, &woken] {
            copy.wait();
            ++woken;
        });
    }
    notifier->notify();
    // The event outlives the notifier as long as waiters hold it
    notifier.reset();
    for (auto& t : threads) t.join();
    EXPECT_EQ(woken.load(), 4);
    EXPECT_TRUE(waiter.isNotified());
}
//---------------------------------------------------------------------------
TEST(EventTest, MovesTransferTheReference) {
    EventNotifier first, second;
    EventWaiter a(first);
    EventWaiter b(std::move(a));
    EventWaiter c(second);
    // Move assignment drops c's reference to the second event
    c = std::move(b);
    first.notify();
    EXPECT_TRUE(c.isNotified());
    c.wait();
    EventWaiter d(second);
    EXPECT_FALSE(d.isNotified());
}
//---------------------------------------------------------------------------
TEST(EventStressTest, ManyShortLivedEvents) {
    // Notifier and waiter change hands between two threads; the last
    // reference frees each event, whichever side drops it
    constexpr int events = 2000;
    int woken = 0;
    for (int index = 0; index < events; ++index) {
        auto notifier = make_unique<EventNotifier>();
        EventWaiter waiter(*notifier);
        // Written before the notify; visible once the wait returns
        int sent = -1;
        thread producer([n = std::move(notifier), &sent, index] {
            sent = index;
            n->notify();
        });
        waiter.wait();
        if (waiter.isNotified() && sent == index) ++woken;
        producer.join();
    }
    EXPECT_EQ(woken, events);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
