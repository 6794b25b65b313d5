#include "infra/parallel/BackgroundThreadScope.hpp"
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <thread>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace backgroundthreadscopetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The calling thread's name, policy and priority
struct ThreadState {
    string name;
    int policy;
    int priority;

    bool operator==(const ThreadState&) const = default;
};
/// The state of the calling thread
ThreadState threadState() {
    char name[16] = {};
    prctl(PR_GET_NAME, name);
    sched_param parameters{};
    sched_getparam(0, &parameters);
    return {name, sched_getscheduler(0), parameters.sched_priority};
}
//---------------------------------------------------------------------------
TEST(BackgroundThreadScopeTest, RaisesWherePermittedAndRestores) {
    struct Case {
        /// The name given
        const char* name;
        int steps;
        /// The name the thread shows: at most 15 bytes
        const char* shownName;
    };
    Case cases[] = {{"checkpointer", 0, "checkpointer"}, {"logwriter", 1, "logwriter"}, {"abcdefghijklmnopqrstuvwxyz", 1, "abcdefghijklmno"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On a fresh thread, so that a raised policy never outlives the case
        thread([&c] {
            ThreadState before = threadState();
            {
                BackgroundThreadScope scope(c.name, c.steps);
                ThreadState inside = threadState();
                EXPECT_EQ(inside.name, c.shownName);
                if (scope.isRealTime()) {
                    EXPECT_EQ(inside.policy, SCHED_RR);
                    EXPECT_EQ(inside.priority, sched_get_priority_min(SCHED_RR) + c.steps);
                } else {
                    // Refused (as in containers): the thread keeps its priority
                    EXPECT_EQ(inside.policy, before.policy);
                    EXPECT_EQ(inside.priority, before.priority);
                }
            }
            EXPECT_EQ(threadState(), before);
        }).join();
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
