#include "rts/buffer/Checkpointer.hpp"
#include "infra/parallel/ParkingLot.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
TEST(CheckpointerTest, PausesWhileCountReachesLimit) {
    struct Case {
        const char* name;
        uint64_t count;
        uint64_t limit;
        bool pauses;
    };
    Case cases[] = {{"count below limit", 2, 3, false}, {"count at limit", 3, 3, true}, {"count above limit", 4, 3, true}, {"limit 0", 0, 0, true}};
    Checkpointer fresh;
    EXPECT_FALSE(fresh.asksWorkersToPause());
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Checkpointer checkpointer;
        checkpointer.advancePauseCount(c.count);
        checkpointer.setPauseLimit(c.limit);
        EXPECT_EQ(checkpointer.asksWorkersToPause(), c.pauses);
    }
}
//---------------------------------------------------------------------------
TEST(CheckpointerTest, PausedWorkersResumeWhenReleased) {
    constexpr int workers = 3;
    Checkpointer checkpointer;
    checkpointer.setPauseLimit(0);
    atomic<int> resumed{0};
    vector<thread> threads;
    for (int index = 0; index < workers; ++index) {
        threads.emplace_back([&] {
            checkpointer.waitWhilePaused();
            ++resumed;
        });
    }
    // A count change that keeps the pause wakes nobody for good
    checkpointer.advancePauseCount(5);
    EXPECT_EQ(resumed.load(), 0);
    checkpointer.setPauseLimit(6);
    for (auto& t : threads) t.join();
    EXPECT_EQ(resumed.load(), workers);
    // Without a pause the wait returns at once
    checkpointer.waitWhilePaused();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
