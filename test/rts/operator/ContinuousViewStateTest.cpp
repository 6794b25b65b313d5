#include "rts/operator/ContinuousViewState.hpp"
#include "cts/ir/IRType.hpp"
#include "cts/ir/RuntimeTypeLayout.hpp"
#include "infra/osdep/ParkingLot.hpp"
#include "infra/parallel/WaitTestSupport.hpp"
#include "rts/database/CatalogLogicFactories.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/execution/PlanTestSupport.hpp"
#include "rts/operator/ChunkedQueue.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace continuousviewstatetest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// How long a test waits for another thread before it reports a hang
constexpr auto watchdog = test::waitWatchdog;
//---------------------------------------------------------------------------
/// Waits until a thread is parked on the state's lock; false after the watchdog
bool waitForParkedLocker(ContinuousViewState& state)
// Looks at the parking lot
{
    return test::eventually([&] { return ParkingLot::waiterCount(&state.latch) >= 1; });
}
//---------------------------------------------------------------------------
/// What the cleanup step of a view's plan observed
struct CleanupProbe {
    /// The state whose plan it is
    ContinuousViewState* state = nullptr;
    /// Runs of the cleanup step
    uint32_t runs = 0;
    /// Whether a shared hold was refused during every run
    bool heldExclusively = true;
    /// The current transaction of the last run
    Transaction* transaction = nullptr;
};
//---------------------------------------------------------------------------
/// Counts a run of the cleanup step, notes its transaction and checks that
/// the lock is held exclusively
void noteCleanup(CleanupProbe* probe)
// A shared hold taken by mistake is given back
{
    ++probe->runs;
    probe->transaction = currentTransaction();
    if (ContinuousViewState::tryLockShared(probe->state)) {
        probe->heldExclusively = false;
        ContinuousViewState::unlockShared(probe->state);
    }
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor noteCleanupDescriptor = RuntimeFunctionDescriptor::describe("noteCleanup", &noteCleanup, 0);
//---------------------------------------------------------------------------
/// A plan whose only step, the cleanup step, reports to the probe
unique_ptr<ExecutionPlan> buildCleanupPlan(CleanupProbe& probe)
// Step 1
{
    plantest::PlanBuilder builder;
    builder.addStep(1, [&probe](plantest::PlanBuilder::Step& s) {
        s.call(noteCleanupDescriptor, {s.address(&probe)});
        return s.i32(0);
    });
    auto plan = builder.finish();
    plan->stateSize = sizeof(GlobalStateHeader);
    plan->destroyStateStep = 1;
    return plan;
}
//---------------------------------------------------------------------------
/// The error of a failing update or materialisation
RuntimeException updateFailure()
// As a division by zero in the view's query raises it
{
    return RuntimeException(sqlstate::DivisionByZero, "division by zero");
}
//---------------------------------------------------------------------------
/// A hook as the view's materialisation behaves: under the exclusive lock
/// it clears the pending flag and completes the next version
uint32_t materializeNextVersion(ContinuousViewState& state)
// As the update program's lock and unlock around the upper pipeline
{
    ContinuousViewState::lock(&state);
    state.newEntries.store(false);
    uint32_t version = state.version.fetch_add(1) + 1;
    ContinuousViewState::unlock(&state);
    return version;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST(ContinuousViewState, StartsEmpty) {
    ContinuousViewState state;
    EXPECT_FALSE(state.active);
    EXPECT_FALSE(state.hook);
    ASSERT_NE(state.plan, nullptr);
    EXPECT_TRUE(state.plan->steps.empty());
    EXPECT_NE(state.session, nullptr);
    EXPECT_GE(state.runState.size() * sizeof(RunStorageLine), 216u);
    for (auto& line : state.runState)
        for (uint8_t byte : line.bytes) ASSERT_EQ(byte, 0);
    EXPECT_EQ(state.materializeCount.load(), 0u);
    EXPECT_EQ(state.queues.max_load_factor(), 0.9f);
}
//---------------------------------------------------------------------------
TEST(ContinuousViewState, CatalogViewsGetAnEmptyState) {
    // With the factories of code generation a full state; without them (a
    // catalog read by itself) the catalog's part
    const CatalogLogicFactories installed = CatalogLogicFactories::get();
    for (bool withFactories : {true, false}) {
        SCOPED_TRACE(withFactories ? "installed" : "not installed");
        if (!withFactories) CatalogLogicFactories::install({});
        CatalogContinuousView view(2, 1, "cv");
        CatalogLogicFactories::install(installed);
        ASSERT_NE(view.viewState, nullptr);
        EXPECT_FALSE(view.viewState->active);
        auto* full = dynamic_cast<ContinuousViewState*>(view.viewState.get());
        EXPECT_EQ(full != nullptr, withFactories);
        if (full) EXPECT_FALSE(full->hook);
    }
}
//---------------------------------------------------------------------------
TEST(ContinuousViewState, GeneratedCodeFindsTheFieldsItReads) {
    const IRType& type = irTypeOfContinuousViewState();
    ContinuousViewState state;
    auto offsetOf = [&state](const void* field) { return uint64_t(static_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(&state)); };
    EXPECT_STREQ(type.objectName(), "ContinuousViewState");
    EXPECT_EQ(type.aggregateSize(), sizeof(ContinuousViewState));
    struct Case {
        uint32_t index;
        const char* name;
        IRTypeKind kind;
        uint64_t offset;
    };
    const Case cases[] = {
        {ContinuousViewStateMembers::lock, "lock", IRTypeKind::Int64, offsetOf(&state.latch)},
        {ContinuousViewStateMembers::version, "version", IRTypeKind::Int32, offsetOf(&state.version)},
        {ContinuousViewStateMembers::newEntries, "newEntries", irTypeOfField<bool>().kind(), offsetOf(&state.newEntries)},
    };
    ASSERT_GT(type.members().size(), size_t(ContinuousViewStateMembers::newEntries));
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IRType::Member& member = type.members()[c.index];
        EXPECT_STREQ(member.name, c.name);
        EXPECT_EQ(member.type.kind(), c.kind);
        EXPECT_EQ(member.offset, c.offset);
    }
}
//---------------------------------------------------------------------------
TEST(ContinuousViewState, TryLockSharedFailsWhileHeldExclusively) {
    ContinuousViewState state;
    ContinuousViewState::lock(&state);
    EXPECT_FALSE(ContinuousViewState::tryLockShared(&state));
    ContinuousViewState::unlock(&state);
    ASSERT_TRUE(ContinuousViewState::tryLockShared(&state));
    // Shared holds add up
    ASSERT_TRUE(ContinuousViewState::tryLockShared(&state));
    ContinuousViewState::unlockShared(&state);
    ContinuousViewState::unlockShared(&state);
}
//---------------------------------------------------------------------------
TEST(ContinuousViewState, TryLockSharedFailsWhileAWriterWaits) {
    ContinuousViewState state;
    ASSERT_TRUE(ContinuousViewState::tryLockShared(&state));
    atomic<bool> locked{false};
    thread writer([&] {
        ContinuousViewState::lock(&state);
        locked.store(true);
        ContinuousViewState::unlock(&state);
    });
    bool parked = waitForParkedLocker(state);
    EXPECT_TRUE(parked) << "the writer neither took the lock nor waited";
    if (parked) {
        EXPECT_FALSE(locked.load());
        // A waiting writer keeps new inserts out, so that it is not starved
        EXPECT_FALSE(ContinuousViewState::tryLockShared(&state));
    }
    ContinuousViewState::unlockShared(&state);
    writer.join();
    EXPECT_TRUE(locked.load());
    ASSERT_TRUE(ContinuousViewState::tryLockShared(&state));
    ContinuousViewState::unlockShared(&state);
}
//---------------------------------------------------------------------------
TEST(ContinuousViewState, IntermediateQueuesAreCreatedOncePerKey) {
    // The queues take their chunks from the current transaction's pool
    Transaction transaction(nullptr);
    TransactionContextScope scope(&transaction);
    ContinuousViewState state;
    EXPECT_EQ(ContinuousViewState::getIntermediateMaterialization(&state, 7), nullptr);
    ContinuousViewState::initializeIntermediateMaterialization(&state, 16, 7);
    ChunkedQueue* first = ContinuousViewState::getIntermediateMaterialization(&state, 7);
    ASSERT_NE(first, nullptr);
    // A second initialisation keeps the queue, whatever the size
    ContinuousViewState::initializeIntermediateMaterialization(&state, 32, 7);
    EXPECT_EQ(ContinuousViewState::getIntermediateMaterialization(&state, 7), first);
    // Other keys get queues of their own; growing the map moves no queue
    for (uint32_t key = 100; key < 164; ++key) ContinuousViewState::initializeIntermediateMaterialization(&state, 8, key);
    EXPECT_EQ(ContinuousViewState::getIntermediateMaterialization(&state, 7), first);
    EXPECT_NE(ContinuousViewState::getIntermediateMaterialization(&state, 100), first);
    EXPECT_EQ(ContinuousViewState::getIntermediateMaterialization(&state, 8), nullptr);
    // A key entered without a queue reads as absent until it gets one
    state.queues[9];
    EXPECT_EQ(ContinuousViewState::getIntermediateMaterialization(&state, 9), nullptr);
    ContinuousViewState::initializeIntermediateMaterialization(&state, 8, 9);
    EXPECT_NE(ContinuousViewState::getIntermediateMaterialization(&state, 9), nullptr);
}
//---------------------------------------------------------------------------
TEST(ContinuousViewState, DestroyingRunsTheCleanupStepOnceWhenActive) {
    struct Case {
        const char* name;
        bool active;
        uint32_t runs;
    };
    const Case cases[] = {
        {"active", true, 1},
        {"never activated", false, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CleanupProbe probe;
        auto state = make_unique<ContinuousViewState>();
        probe.state = state.get();
        state->plan = buildCleanupPlan(probe);
        Transaction transaction(nullptr);
        state->plan->prepareRunState(&transaction, state->runState, 1, 0);
        state->active = c.active;
        state.reset();
        EXPECT_EQ(probe.runs, c.runs);
        EXPECT_TRUE(probe.heldExclusively) << "the cleanup step ran without the exclusive lock";
        // In the view's transaction, whose memory holds the program's states
        EXPECT_EQ(probe.transaction, c.runs ? &transaction : nullptr);
    }
}
//---------------------------------------------------------------------------
TEST(ContinuousViewState, MaterializeWithoutAHookRaises) {
    struct Case {
        const char* viewName;
        const char* message;
    };
    const Case cases[] = {
        {"", "continuous view is not built"},
        {"clicks", "continuous view \"clicks\" is not built"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        ContinuousViewState state;
        state.viewName = c.viewName;
        state.newEntries.store(true);
        try {
            ContinuousViewState::materialize(&state);
            ADD_FAILURE() << "no error";
        } catch (const RuntimeException& error) {
            EXPECT_EQ(error.sqlState(), "55000");
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_EQ(state.materializeCount.load(), 1u);
    }
}
//---------------------------------------------------------------------------
TEST(ContinuousViewState, MaterializeRunsTheHookOnlyForNewEntries) {
    ContinuousViewState state;
    uint32_t hookRuns = 0;
    state.installHook([&hookRuns](ContinuousViewState& s, bool) {
        ++hookRuns;
        return materializeNextVersion(s);
    });
    struct Step {
        bool newEntries;
        uint32_t version;
        uint32_t hookRuns;
    };
    // Nothing arrived: version 0 without a run; then each arrival one run
    const Step steps[] = {{false, 0, 0}, {true, 1, 1}, {false, 1, 1}, {true, 2, 2}, {true, 3, 3}};
    uint32_t calls = 0;
    for (auto& step : steps) {
        SCOPED_TRACE("call " + to_string(calls));
        if (step.newEntries) state.newEntries.store(true);
        EXPECT_EQ(ContinuousViewState::materialize(&state), step.version);
        EXPECT_EQ(hookRuns, step.hookRuns);
        EXPECT_FALSE(state.newEntries.load());
        EXPECT_EQ(state.materializeCount.load(), ++calls);
    }
    // Installing replaces the previous hook
    state.installHook([](ContinuousViewState&, bool) -> uint32_t { return 77; });
    state.newEntries.store(true);
    EXPECT_EQ(ContinuousViewState::materialize(&state), 77u);
    EXPECT_EQ(hookRuns, 3u);
}
//---------------------------------------------------------------------------
TEST(ContinuousViewState, ConcurrentMaterializeAndInsertsNeverDeadlock) {
    // Readers materialise while inserters take and drop shared holds, as
    // stream inserts do; bounded in iterations, with a watchdog against hangs
    constexpr uint32_t readers = 3, inserters = 3, iterations = 20000;
    struct Shared {
        ContinuousViewState state;
        atomic<uint32_t> disorders{0}, queuedInserts{0}, hookRuns{0};
    };
    auto shared = make_shared<Shared>();
    shared->state.installHook([shared = shared.get()](ContinuousViewState& state, bool) {
        shared->hookRuns.fetch_add(1);
        return materializeNextVersion(state);
    });
    bool ended = test::runThreadsWithinWatchdog(readers + inserters, [shared](uint32_t index) {
        if (index < readers) {
            uint32_t last = 0;
            for (uint32_t iteration = 0; iteration < iterations; ++iteration) {
                uint32_t version = ContinuousViewState::materialize(&shared->state);
                if (version < last || version > shared->state.version.load()) shared->disorders.fetch_add(1);
                last = version;
            }
        } else {
            for (uint32_t iteration = 0; iteration < iterations; ++iteration) {
                if (ContinuousViewState::tryLockShared(&shared->state)) {
                    shared->state.newEntries.store(true);
                    ContinuousViewState::unlockShared(&shared->state);
                } else {
                    shared->queuedInserts.fetch_add(1);
                }
            }
        }
    });
    // The threads still running keep the shared state alive
    ASSERT_TRUE(ended) << "materialize and the shared holds deadlocked";
    EXPECT_EQ(shared->disorders.load(), 0u) << "a reader saw the version go back or a version not yet complete";
    EXPECT_EQ(shared->state.materializeCount.load(), readers * iterations);
    EXPECT_EQ(shared->state.version.load(), shared->hookRuns.load());
    // Every run followed an arrival, and the last arrival is materialised on request
    shared->state.newEntries.store(true);
    uint32_t last = ContinuousViewState::materialize(&shared->state);
    EXPECT_EQ(last, shared->hookRuns.load());
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
TEST(ContinuousViewState, AScopeGivesBackTheHoldsAnErrorLeft) {
    // Generated code takes and releases the lock by separate calls; an error
    // in between unwinds past the release, and the scope gives the hold back
    struct Case {
        const char* name;
        uint32_t sharedHolds;
        bool exclusive;
        bool releasedBeforeTheError;
    };
    const Case cases[] = {
        {"a shared hold", 1, false, false},
        {"two shared holds", 2, false, false},
        {"the exclusive hold", 0, true, false},
        {"a shared hold released before the error", 1, false, true},
        {"the exclusive hold released before the error", 0, true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContinuousViewState state;
        try {
            ContinuousViewState::LockScope holds(state);
            for (uint32_t index = 0; index < c.sharedHolds; ++index) EXPECT_TRUE(ContinuousViewState::tryLockShared(&state));
            if (c.exclusive) ContinuousViewState::lock(&state);
            if (c.releasedBeforeTheError) {
                for (uint32_t index = 0; index < c.sharedHolds; ++index) ContinuousViewState::unlockShared(&state);
                if (c.exclusive) ContinuousViewState::unlock(&state);
            }
            throw updateFailure();
        } catch (const RuntimeException&) {
        }
        // A hold left behind, or one given back twice, keeps the lock from being free
        EXPECT_TRUE(state.latch.tryLock());
        state.latch.unlock();
    }
}
//---------------------------------------------------------------------------
TEST(ContinuousViewState, AFailedMaterializationLeavesTheViewReadable) {
    // The hook fails while it holds the lock exclusively: the read fails,
    // the lock is free again, and every later read runs the hook again
    ContinuousViewState state;
    uint32_t runs = 0;
    bool failing = true;
    state.installHook([&](ContinuousViewState& view, bool) -> uint32_t {
        ++runs;
        ContinuousViewState::lock(&view);
        view.newEntries.store(false);
        uint32_t version = view.version.fetch_add(1) + 1;
        if (failing) throw updateFailure();
        ContinuousViewState::unlock(&view);
        return version;
    });
    state.newEntries.store(true);
    for (uint32_t attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("attempt " + to_string(attempt));
        EXPECT_THROW(ContinuousViewState::materialize(&state), RuntimeException);
        EXPECT_EQ(runs, attempt);
        EXPECT_TRUE(state.newEntries.load());
        ASSERT_TRUE(ContinuousViewState::tryLockShared(&state)) << "the lock stayed held";
        ContinuousViewState::unlockShared(&state);
    }
    failing = false;
    EXPECT_EQ(ContinuousViewState::materialize(&state), 3u);
    EXPECT_EQ(runs, 3u);
    EXPECT_FALSE(state.newEntries.load());
    // Only complete versions are read: the failed ones are skipped
    EXPECT_EQ(ContinuousViewState::materialize(&state), 3u);
}
//---------------------------------------------------------------------------
TEST(ContinuousViewState, ReadersWaitAtTheGateWhileARefreshRuns) {
    // While one read refreshes the view, the others wait at its gate: a
    // canceled or terminated one stops waiting with its code, the others
    // pass once the refresh ended, whether it completed or failed, and
    // refresh again for what arrived meanwhile
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "the refresh fails" : "the refresh completes");
        ContinuousViewState state;
        mutex guard;
        condition_variable changed;
        bool entered = false, released = false;
        atomic<uint32_t> runs{0};
        state.installHook([&](ContinuousViewState& view, bool) {
            if (++runs == 1) {
                // The update program clears the flag once it holds the lock
                ContinuousViewState::lock(&view);
                view.newEntries.store(false);
                uint32_t version = view.version.fetch_add(1) + 1;
                ContinuousViewState::unlock(&view);
                unique_lock lock(guard);
                entered = true;
                changed.notify_all();
                changed.wait(lock, [&] { return released; });
                if (failing) throw updateFailure();
                return version;
            }
            return materializeNextVersion(view);
        });
        state.newEntries.store(true);
        string refreshed;
        thread refresher([&] {
            try {
                ContinuousViewState::materialize(&state);
                refreshed = "passed";
            } catch (const RuntimeException& error) {
                refreshed = error.sqlState();
            }
        });
        {
            unique_lock lock(guard);
            ASSERT_TRUE(changed.wait_for(lock, watchdog, [&] { return entered; }));
        }
        // A tuple arrives while the refresh runs
        state.newEntries.store(true);
        struct Reader {
            const char* name;
            function<void(Transaction&)> end;
            const char* outcome;
            Transaction transaction{nullptr};
            string result;
            thread waiting;
        };
        Reader readers[] = {
            {"canceled", [](Transaction& t) { t.cancel(); }, "57014"},
            {"terminated", [](Transaction& t) { t.terminate(sqlstate::AdminShutdown); }, "57P01"},
            {"waiting on", nullptr, "passed"},
        };
        for (auto& reader : readers)
            reader.waiting = thread([&state, &reader] {
                try {
                    reader.transaction.passGate(state.refreshGate);
                    reader.result = "passed";
                } catch (const RuntimeException& error) {
                    reader.result = error.sqlState();
                }
            });
        EXPECT_TRUE(test::eventually([&] { return state.refreshWaiters.waiting() == 3; }));
        for (auto& reader : readers)
            if (reader.end) {
                reader.end(reader.transaction);
                reader.waiting.join();
            }
        EXPECT_EQ(state.refreshWaiters.waiting(), 1u);
        {
            lock_guard lock(guard);
            released = true;
            changed.notify_all();
        }
        refresher.join();
        readers[2].waiting.join();
        EXPECT_EQ(refreshed, failing ? "22012" : "passed");
        for (auto& reader : readers) EXPECT_EQ(reader.result, reader.outcome) << reader.name;
        EXPECT_EQ(runs.load(), 2u);
        EXPECT_EQ(state.completeVersion.load(), 2u);
        EXPECT_FALSE(state.newEntries.load());
        // The lock is free: neither run left a hold
        EXPECT_TRUE(state.latch.tryLock());
        state.latch.unlock();
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
