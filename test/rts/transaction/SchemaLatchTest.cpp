#include "LatchTestSupport.hpp"
#include "TransactionTestSupport.hpp"
#include "infra/parallel/TaskGate.hpp"
#include "rts/transaction/SchemaLatch.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <condition_variable>
#include <memory>
#include <mutex>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace schemalatchtest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::test;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Threads whose transactions pass the latch's gates, each waiting for its
/// wake when a gate is closed. The threads are the only ones that hold the
/// latch and end requests, so once every thread that has not left waits
/// nobody is left to fire a wake: a wake was lost, and the run stops
/// instead of hanging.
class GateRun {
    /// One armed wait
    struct Wait {
        /// Was the wake fired?
        bool woken = false;
        /// Is the wait counted in waiting?
        bool counted = false;
    };

    /// Guards the counts and every Wait
    mutex lock;
    /// Signalled by every wake and by the stall
    condition_variable changed;
    /// The threads that have not left
    unsigned active;
    /// The threads that wait for a wake that has not fired
    unsigned waiting = 0;

    public:
    /// Did every thread wait at once?
    bool stalled = false;

    /// Constructor
    explicit GateRun(unsigned threads) : active(threads) {}

    /// A thread is done; the others may be all that wait now
    void leave() {
        lock_guard guard(lock);
        if (--active && waiting == active) stalled = true;
        changed.notify_all();
    }

    /// Passes the gate as a task's retries would; false after a stall
    bool pass(TaskGate& gate, Transaction& transaction) {
        while (true) {
            auto wait = make_shared<Wait>();
            auto wake = make_shared<GateWake>([this, wait] {
                lock_guard guard(lock);
                wait->woken = true;
                if (wait->counted) --waiting;
                wait->counted = false;
                changed.notify_all();
            });
            switch (gate.passOrArm(transaction, wake)) {
                case GatePass::Passed:
                    if (gate.afterPass(transaction)) return true;
                    continue;
                case GatePass::Canceled: ADD_FAILURE() << "canceled"; return false;
                case GatePass::Armed: break;
            }
            unique_lock guard(lock);
            if (!wait->woken && !stalled) {
                wait->counted = true;
                if (++waiting == active) {
                    stalled = true;
                    changed.notify_all();
                }
                changed.wait(guard, [&] { return wait->woken || stalled; });
            }
            if (stalled) return false;
        }
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(SchemaLatchTest, EveryWaitAtTheGatesEnds) {
    // Implicit transactions that build an index (the build gate) beside
    // ones that change the catalog or write (the shared gate), as CREATE
    // INDEX, CREATE TABLE, DROP TABLE and INSERT take the latch. A request
    // that became the oldest after its transaction had queued it, but before
    // it armed its wake, once missed the wake-up: it waited for ever, and so
    // did every later statement that needed the latch.
    struct Case {
        const char* name;
        unsigned builders;
        unsigned writers;
    };
    const Case cases[] = {
        {"index builds", 6, 0},
        {"index builds beside writers", 4, 4},
    };
    constexpr int rounds = 3000;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase test;
        SchemaLatch& latch = test.database.getSchemaLatch();
        GateRun run(c.builders + c.writers);
        runOnThreads(c.builders + c.writers, [&](unsigned thread) {
            Transaction transaction(&test.database);
            TransactionContextScope scope(&transaction);
            TaskGate& gate = thread < c.builders ? static_cast<TaskGate&>(latch.buildGate()) : latch;
            for (int round = 0; round < rounds; ++round) {
                transaction.startStatement();
                bool passed = run.pass(gate, transaction);
                if (!passed) {
                    transaction.abortStatement();
                    break;
                }
                EXPECT_EQ(transaction.getSchemaLock().mode(), SchemaLock::Shared);
                transaction.commitIfActive();
            }
            run.leave();
        });
        EXPECT_FALSE(run.stalled);
        // Nothing is left behind: the latch is free and the gates are open
        EXPECT_FALSE(latch.hasBuildRequests());
        if (latch.tryLock())
            latch.unlock();
        else
            ADD_FAILURE() << "the latch is still held";
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
