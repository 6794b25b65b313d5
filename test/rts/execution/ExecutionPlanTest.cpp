/*
 * Tests how a run of an execution plan lays out its state, calls its steps and hands out morsels.
 * A fake plan registers one native function for its steps, which logs the step number and the
 * local state it was given, so a test can compare the log with the expected calls. Creating a run
 * fills the header and runs the init step; setting up parallel or serial work then selects an area
 * of per-thread slots, through which slots and flags are reached until the work is finished. Later
 * tests place a job in the header and pick morsels from it.
 */
#include "rts/execution/ExecutionPlan.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/execution/PerObjectJob.hpp"
#include "rts/operator/TableScanOperator.hpp"
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace executionplantest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A plan whose steps are native functions that log their calls
class NativePlan {
    /// The context of one step entry
    struct StepContext {
        /// The plan
        NativePlan* owner;
        /// The step number
        uint32_t step;
    };

    /// The contexts, one per step
    std::vector<StepContext> contexts;

    /// Logs the call and returns the step's result
    static uint32_t callStep(FunctionHandle* entry, uint64_t /*state*/, uint64_t local) {
        // The handle's context leads back to the plan and the step number, as one static function
        // serves every step.
        auto* context = static_cast<StepContext*>(entry->context);
        // The local value is the slot's address, or 0 for a step that runs without a local state,
        // as the run's init step does; the log then holds null.
        context->owner->calls.emplace_back(context->step, reinterpret_cast<uint8_t*>(local));
        return context->owner->results[context->step];
    }

    public:
    /// The plan
    ExecutionPlan plan;
    /// The calls: step number and local state
    std::vector<std::pair<uint32_t, uint8_t*>> calls;
    /// The result of each step
    std::vector<uint32_t> results;
    /// The run storage
    RunStorage storage;
    /// The header once created
    GlobalStateHeader* header = nullptr;

    /// Constructor; steps 1 to count - 1 exist
    explicit NativePlan(uint32_t count) : contexts(count), results(count) {
        plan.steps.resize(count);
        for (uint32_t step = 0; step < count; ++step) {
            // The handles and contexts hold raw addresses into this object: contexts must keep its
            // size after construction, and a copied or moved NativePlan would still point back to
            // the first one.
            contexts[step] = {this, step};
            plan.steps[step] = {reinterpret_cast<void*>(&callStep), &contexts[step]};
        }
        plan.stateSize = sizeof(GlobalStateHeader);
        // A slot takes whole cache lines, so 100 bytes become 128.
        plan.localStateSlotSize = 100;
        // Step 1 runs whenever a run is created, and step 2 is the current step the run starts
        // with. In the set-up calls of the tests, step number 0 stands for no step.
        plan.initStateStep = 1;
        plan.firstStep = 2;
    }
    /// Creates the run state
    GlobalStateHeader* create(uint32_t threads, uint64_t runNumber = 1) {
        // Each call resets the header, and the storage may move when it grows, so pointers taken
        // from an earlier run must not be used after it.
        header = plan.createRunState(nullptr, storage, threads, runNumber);
        return header;
    }
    /// Slot i of the current area
    uint8_t* slot(uint32_t index) { return reinterpret_cast<LocalStateHeader*>(header->currentArea)->slot(index); }
    /// The state flag of slot i of the current area
    uint8_t& flag(uint32_t index) { return LocalStateHeader::stateFlag(slot(index)); }
};
//---------------------------------------------------------------------------
/// The mix of a run number into the random state
uint64_t mix(uint64_t x) { return (x * 0x9e3779b97f4a7c15ull) ^ (__builtin_bswap64(x) * 0x9e3779b97f4a7c55ull); }
//---------------------------------------------------------------------------
TEST(ExecutionPlan, RunStorageLayout) {
    struct Case {
        const char* name;
        uint32_t stateSize, localStateSlotSize, threads, workAreas;
        uint64_t slotSize, storageBytes;
    };
    // The storage is the global state rounded up to 64 bytes, then for each area a 64-byte header
    // and one slot per thread. For a state of 300 bytes, 3 threads and 2 areas with slots of 65
    // bytes, 300 becomes 320, 65 becomes 128, and 320 + 2 * (64 + 3 * 128) = 1216.
    const Case cases[] = {
        {"no local state", 216, 1, 4, 1, 64, 256 + 64 + 4 * 64},
        {"slot of exactly 64", 256, 64, 2, 1, 64, 256 + 64 + 2 * 64},
        {"slot of 65", 300, 65, 3, 2, 128, 320 + 2 * (64 + 3 * 128)},
        {"one thread", 216, 200, 1, 1, 256, 256 + 64 + 256},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        NativePlan native(3);
        // These must be set before create, which derives the sizes from them.
        native.plan.stateSize = c.stateSize;
        native.plan.localStateSlotSize = c.localStateSlotSize;
        native.plan.workAreaCount = c.workAreas;
        GlobalStateHeader* header = native.create(c.threads);
        EXPECT_EQ(native.storage.size() * sizeof(RunStorageLine), c.storageBytes);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(header), native.storage.data()->bytes);
        EXPECT_EQ(header->firstArea - reinterpret_cast<uint8_t*>(header), static_cast<ptrdiff_t>((c.stateSize + 63) / 64 * 64));
        EXPECT_EQ(reinterpret_cast<LocalStateHeader*>(header->firstArea)->slotSize, c.slotSize);
        EXPECT_EQ(header->threadCount, c.threads);
        EXPECT_EQ(header->plan, &native.plan);
        EXPECT_EQ(header->currentArea, nullptr);
        // Every area starts on a cache line, and so does every slot
        for (uint32_t area = 0; area < c.workAreas; ++area) {
            ExecutionPlan::setupParallelWork(header, 0, 0, 0, area);
            // The 64 is the area's header: with 3 threads and slots of 128 bytes, area 1 starts 64
            // + 384 = 448 bytes behind area 0.
            EXPECT_EQ(header->currentArea, header->firstArea + area * (64 + c.slotSize * c.threads));
            EXPECT_EQ(reinterpret_cast<LocalStateHeader*>(header->currentArea)->slotSize, c.slotSize);
            for (uint32_t thread = 0; thread < c.threads; ++thread) EXPECT_EQ((native.slot(thread) - native.storage.data()->bytes) % 64, 0);
        }
    }
}
//---------------------------------------------------------------------------
TEST(ExecutionPlan, CreateRunStateRunsTheInitStepAndKeepsStorage) {
    NativePlan native(4);
    native.create(2);
    EXPECT_EQ(native.calls, (std::vector<std::pair<uint32_t, uint8_t*>>{{1, nullptr}}));
    EXPECT_EQ(native.header->currentStep, 2u);
    EXPECT_EQ(native.header->transactionContext, nullptr);
    EXPECT_EQ(native.header->trace, nullptr);
    // A second run in the same storage keeps the global state's bytes
    auto globalByte = [&] { return reinterpret_cast<uint8_t*>(native.storage.data()) + sizeof(GlobalStateHeader); };
    *globalByte() = 0x7E;
    // The header, unlike the byte behind it, must not keep its old values.
    native.header->continuationStep = 3;
    native.create(8, 2);
    // The byte's address is computed again, because going from 2 to 8 threads enlarges the storage
    // and may move it; the contents have to move along.
    EXPECT_EQ(*globalByte(), 0x7E);
    EXPECT_EQ(native.header->threadCount, 8u);
    EXPECT_EQ(native.header->continuationStep, 0u) << "a request of the earlier run survived";
}
//---------------------------------------------------------------------------
TEST(ExecutionPlan, RandomStateMixesTheRunNumberAndIsNeverZero) {
    NativePlan native(3);
    native.plan.seed = 0xABCDEF;
    uint64_t first = native.create(1, 1)->randomState;
    uint64_t second = native.create(1, 2)->randomState;
    EXPECT_NE(first, second);
    // The expected state is the mixed run number XOR the seed, worked out with this test's own
    // mix.
    EXPECT_EQ(first, mix(1) ^ 0xABCDEF);
    // A seed equal to the mix of run number 7 makes the XOR 0, the one case in which the state is
    // replaced by 1.
    native.plan.seed = mix(7);
    EXPECT_EQ(native.create(1, 7)->randomState, 1u);
}
//---------------------------------------------------------------------------
TEST(ExecutionPlan, RunStepForOneStateInitialisesSlotZeroOnce) {
    NativePlan native(6);
    native.results[4] = 17;
    native.create(4);
    // The arguments after the header are the init step 3, the destroy step 5, no preempt step and
    // area 0.
    ExecutionPlan::setupParallelWork(native.header, 3, 5, 0, 0);
    native.calls.clear();
    EXPECT_EQ(ExecutionPlan::runStepForOneState(native.header, 4), 17u);
    EXPECT_EQ(ExecutionPlan::runStepForOneState(native.header, 4), 17u);
    // The first call finds no initialised slot, so it runs step 3 on slot 0 and flags it; the
    // second finds the flag and goes straight to step 4.
    EXPECT_EQ(native.calls, (std::vector<std::pair<uint32_t, uint8_t*>>{{3, native.slot(0)}, {4, native.slot(0)}, {4, native.slot(0)}}));
    EXPECT_EQ(native.flag(0), 1);
    // The first initialised slot in thread order is taken
    ExecutionPlan::setupParallelWork(native.header, 3, 5, 0, 0);
    // The new set-up cleared the flag of slot 0, so the search passes slots 0 and 1 and stops at
    // slot 2, which needs no init step.
    native.flag(2) = 1;
    native.flag(3) = 2;
    native.calls.clear();
    ExecutionPlan::runStepForOneState(native.header, 4);
    EXPECT_EQ(native.calls, (std::vector<std::pair<uint32_t, uint8_t*>>{{4, native.slot(2)}}));
}
//---------------------------------------------------------------------------
TEST(ExecutionPlan, CleanupDestroysInitialisedStatesInThreadOrder) {
    NativePlan native(6);
    native.create(4);
    ExecutionPlan::setupParallelWork(native.header, 3, 5, 4, 0);
    auto* area = reinterpret_cast<LocalStateHeader*>(native.header->currentArea);
    EXPECT_EQ(area->initLocalStep, 3u);
    EXPECT_EQ(area->destroyLocalStep, 5u);
    EXPECT_EQ(native.header->preemptStep, 4u);
    native.flag(1) = 1;
    // Flag 2 marks a state that a per-object job has handed out. The state still exists, so steps
    // and destruction must reach it as they do one flagged 1.
    native.flag(2) = 2;
    native.flag(3) = 1;
    // The addresses are taken now because slot goes through currentArea, which the cleanup sets to
    // null.
    uint8_t* slots[] = {native.slot(0), native.slot(1), native.slot(2), native.slot(3)};
    native.calls.clear();
    ExecutionPlan::runStepForEachState(native.header, 4);
    ExecutionPlan::cleanupParallelWork(native.header);
    // Step 4 runs on all three states before step 5 destroys the first one; slot 0 was not flagged
    // and is left out.
    EXPECT_EQ(native.calls, (std::vector<std::pair<uint32_t, uint8_t*>>{{4, slots[1]}, {4, slots[2]}, {4, slots[3]}, {5, slots[1]}, {5, slots[2]}, {5, slots[3]}}));
    EXPECT_EQ(native.header->currentArea, nullptr);
    // The flags stay; the next set-up clears them
    EXPECT_EQ(LocalStateHeader::stateFlag(slots[2]), 2);
    ExecutionPlan::setupSerialWork(native.header, 5, 0);
    for (uint32_t thread = 0; thread < 4; ++thread) EXPECT_EQ(native.flag(thread), 0);
    EXPECT_EQ(area->initLocalStep, 0u);
    EXPECT_EQ(native.header->preemptStep, 0u);
    native.flag(0) = 1;
    ExecutionPlan::finishSerialWork(native.header);
    EXPECT_EQ(native.header->currentArea, nullptr);
    EXPECT_EQ(LocalStateHeader::stateFlag(slots[0]), 1) << "finishing serial work destroys nothing";
}
//---------------------------------------------------------------------------
TEST(ExecutionPlan, RunMorselInitialisesTheWorkersStateFirst) {
    NativePlan native(6);
    native.create(4);
    ExecutionPlan::setupParallelWork(native.header, 3, 5, 4, 0);
    native.header->currentStep = 2;
    native.calls.clear();
    WorkSlice slice = WorkSlice::untimed(2, true);
    ExecutionPlan::runMorsel(native.header, slice);
    slice.first = 0;
    ExecutionPlan::runMorsel(native.header, slice);
    ExecutionPlan::preemptLocalState(native.header, 1);
    // The log reads: init step 3, then the current step 2, both on worker 2's slot; step 2 again
    // without the init step; and preempt step 4 on slot 1, which runs although that slot was not
    // initialised.
    EXPECT_EQ(native.calls, (std::vector<std::pair<uint32_t, uint8_t*>>{{3, native.slot(2)}, {2, native.slot(2)}, {2, native.slot(2)}, {4, native.slot(1)}}));
    EXPECT_EQ(native.flag(2), 1);
    EXPECT_EQ(native.flag(1), 0);
    // Without a preempt step nothing runs
    native.header->preemptStep = 0;
    native.calls.clear();
    ExecutionPlan::preemptLocalState(native.header, 1);
    EXPECT_TRUE(native.calls.empty());
}
//---------------------------------------------------------------------------
TEST(ExecutionPlan, SecondWorkAreaTakesTheFirstAreasSlotSize) {
    NativePlan native(6);
    native.plan.workAreaCount = 3;
    native.create(2);
    uint64_t slotSize = reinterpret_cast<LocalStateHeader*>(native.header->firstArea)->slotSize;
    ExecutionPlan::setupParallelWork(native.header, 3, 5, 0, 0);
    native.flag(0) = 1;
    ExecutionPlan::setupParallelWork(native.header, 3, 5, 0, 2);
    // The 100 bytes per slot become 128, so area 2 starts 2 * (64 + 2 * 128) = 640 bytes behind
    // the first.
    EXPECT_EQ(native.header->currentArea, native.header->firstArea + 2 * (64 + 2 * slotSize));
    EXPECT_EQ(reinterpret_cast<LocalStateHeader*>(native.header->currentArea)->slotSize, slotSize);
    EXPECT_EQ(LocalStateHeader::stateFlag(reinterpret_cast<LocalStateHeader*>(native.header->firstArea)->slot(0)), 1) << "another area's flags changed";
}
//---------------------------------------------------------------------------
/// A plan with an area of four slots, some initialised, for per-object work
class PerObjectWorkTest : public ::testing::Test {
    protected:
    /// The plan
    NativePlan native{6};

    void SetUp() override {
        native.create(4);
        ExecutionPlan::setupParallelWork(native.header, 3, 5, 0, 0);
    }
    /// The per-object job
    JobBase* job() { return native.header->job(); }
    /// Picks for a worker; the state's address (without the offset) or null
    uint8_t* pick(uint32_t worker, uint32_t offset) {
        uint8_t* morsel = nullptr;
        if (job()->pickStaticMorsel(worker, &morsel) != PickResult::Picked) return nullptr;
        // The job hands out the state's address plus the offset given to preparePerObjectWork, so
        // callers must pass the same offset here to get the slot's address back.
        return morsel - offset;
    }
};
//---------------------------------------------------------------------------
TEST_F(PerObjectWorkTest, WithoutInitialisedStateNothingIsHandedOut) {
    ExecutionPlan::preparePerObjectWork(native.header, 0);
    EXPECT_EQ(native.header->jobConstructed, 1);
    EXPECT_TRUE(job()->isSingleMorsel());
    for (uint32_t worker = 0; worker < 4; ++worker) EXPECT_EQ(pick(worker, 0), nullptr);
    // The total counts the slots, not the initialised states, and with nothing to hand out the
    // fraction is 1 from the start.
    EXPECT_EQ(job()->progress().total, 4u);
    EXPECT_EQ(job()->progress().fraction, 1.0);
}
//---------------------------------------------------------------------------
TEST_F(PerObjectWorkTest, OwnStateFirstAndEveryStateOnce) {
    for (uint32_t thread : {0u, 2u, 3u}) native.flag(thread) = 1;
    ExecutionPlan::preparePerObjectWork(native.header, 16);
    EXPECT_FALSE(job()->isSingleMorsel());
    EXPECT_EQ(pick(3, 16), native.slot(3)) << "own state first";
    // Worker 1 has no initialised state of its own and gets the first one left, slot 0.
    EXPECT_EQ(pick(1, 16), native.slot(0));
    EXPECT_TRUE(job()->isSingleMorsel());
    EXPECT_EQ(pick(3, 16), native.slot(2));
    EXPECT_EQ(pick(0, 16), nullptr) << "a state handed out once goes to nobody again, not even its owner";
    EXPECT_EQ(pick(2, 16), nullptr);
    // A pick changes the flag from 1 to 2, which marks the state as taken; finishing turns it back
    // to 1, so that a later per-object job can hand it out again.
    EXPECT_EQ(native.flag(0), 2);
    ExecutionPlan::finishPerObjectWork(native.header);
    EXPECT_EQ(native.header->jobConstructed, 0);
    for (uint32_t thread : {0u, 2u, 3u}) EXPECT_EQ(native.flag(thread), 1);
    EXPECT_EQ(native.flag(1), 0);
}
//---------------------------------------------------------------------------
TEST(PerObjectJob, SixteenWorkersGetEveryInitialisedStateExactlyOnce) {
    constexpr uint32_t threads = 16;
    for (uint32_t round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        NativePlan native(6);
        native.create(threads);
        ExecutionPlan::setupParallelWork(native.header, 3, 5, 0, 0);
        std::set<uint8_t*> initialised;
        // The pattern shifts with the round: in round 0 threads 0, 3, 6, 9, 12 and 15 stay without
        // a state, in round 1 threads 2, 5, 8, 11 and 14. Their workers can get only states of
        // others.
        for (uint32_t thread = 0; thread < threads; ++thread)
            if ((thread * 7 + round) % 3) {
                native.flag(thread) = 1;
                initialised.insert(native.slot(thread));
            }
        ExecutionPlan::preparePerObjectWork(native.header, 8);
        // Sized for all workers before they start: each thread appends to its own list, so no lock
        // is needed.
        std::vector<std::vector<uint8_t*>> taken(threads);
        // Holds the workers back until all threads exist, so that their picks can overlap.
        std::atomic<bool> go{false};
        std::vector<std::thread> workers;
        for (uint32_t worker = 0; worker < threads; ++worker)
            workers.emplace_back([&, worker] {
                while (!go.load()) std::this_thread::yield();
                uint8_t* morsel;
                while (native.header->job()->pickStaticMorsel(worker, &morsel) == PickResult::Picked) taken[worker].push_back(morsel - 8);
            });
        go.store(true);
        for (auto& worker : workers) worker.join();
        // A multiset keeps duplicates, so a state handed out twice would make the comparison fail,
        // as would a missing one.
        std::multiset<uint8_t*> all;
        for (auto& list : taken) all.insert(list.begin(), list.end());
        EXPECT_EQ(all, std::multiset<uint8_t*>(initialised.begin(), initialised.end()));
    }
}
//---------------------------------------------------------------------------
TEST(ExecutionPlan, TableScanMorselsThroughThePlansPick) {
    // The static morsels of a table scan, picked for worker 0's slot
    struct Case {
        uint64_t tuples;
        uint64_t morselSize;
        uint64_t morsels;
    };
    const Case cases[] = {{500, 500, 1}, {5'000'000, 5000, 1000}, {50'000'000, 20000, 2500}};
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tuples) + " tuples");
        NativePlan native(6);
        native.create(4);
        ExecutionPlan::setupParallelWork(native.header, 3, 5, 0, 0);
        TableScanOperator::Job::init(native.header->jobArea, c.tuples);
        WorkSlice slice = WorkSlice::untimed(0, true);
        uint64_t morsels = 0, next = 0;
        while (ExecutionPlan::pickMorsel(native.header, native.header->job(), slice) == PickResult::Picked) {
            TableScanOperator::Morsel morsel;
            // The pick writes the morsel into the local state of the slice's worker; copying it
            // out avoids reading raw bytes through a cast pointer.
            memcpy(&morsel, native.slot(0), sizeof(morsel));
            ASSERT_EQ(morsel.begin, next);
            ASSERT_EQ(morsel.end - morsel.begin, std::min(c.morselSize, c.tuples - next));
            next = morsel.end;
            ++morsels;
        }
        EXPECT_EQ(next, c.tuples);
        EXPECT_EQ(morsels, c.morsels);
        TableScanOperator::Job::destroy(native.header->jobArea);
    }
}
//---------------------------------------------------------------------------
TEST(ExecutionPlan, AStoppedJobHandsOutNothingUntilTheNextJob) {
    NativePlan native(6);
    native.create(4);
    ExecutionPlan::setupParallelWork(native.header, 3, 5, 0, 0);
    // Without a job, stopping does nothing
    ExecutionPlan::stopJob(native.header);
    EXPECT_EQ(native.header->jobStopped, 0u);
    TableScanOperator::Job::init(native.header->jobArea, 5'000'000);
    // A job placed by hand needs this mark as well: while it was unset, stopJob above had no
    // effect.
    native.header->setJobConstructed(1);
    for (WorkSlice slice : {WorkSlice::untimed(0, true), WorkSlice::timed(2, 4, true, 2000)}) {
        EXPECT_EQ(ExecutionPlan::pickMorsel(native.header, native.header->job(), slice), PickResult::Picked);
    }
    ExecutionPlan::stopJob(native.header);
    // Worker 1 has not picked before and is turned away too, for the stop applies to the job and
    // not to a worker.
    for (WorkSlice slice : {WorkSlice::untimed(0, true), WorkSlice::untimed(1, true), WorkSlice::timed(2, 4, true, 2000)}) {
        EXPECT_EQ(ExecutionPlan::pickMorsel(native.header, native.header->job(), slice), PickResult::NothingLeft);
    }
    // Numbered picks stop alike
    ExecutionPlan::numberMorsels(native.header, 16);
    WorkSlice numbered = WorkSlice::untimed(3, true);
    EXPECT_EQ(ExecutionPlan::pickMorsel(native.header, native.header->job(), numbered), PickResult::NothingLeft);
    ExecutionPlan::numberMorsels(native.header, 0);
    TableScanOperator::Job::destroy(native.header->jobArea);
    native.header->setJobConstructed(0);
    // The next job starts unstopped
    TableScanOperator::Job::init(native.header->jobArea, 100);
    native.header->setJobConstructed(1);
    WorkSlice slice = WorkSlice::untimed(0, true);
    EXPECT_EQ(ExecutionPlan::pickMorsel(native.header, native.header->job(), slice), PickResult::Picked);
    TableScanOperator::Job::destroy(native.header->jobArea);
    native.header->setJobConstructed(0);
}
//---------------------------------------------------------------------------
TEST(ExecutionPlan, TheNextPerObjectJobStartsUnstopped) {
    NativePlan native(6);
    native.create(2);
    ExecutionPlan::setupParallelWork(native.header, 3, 5, 0, 0);
    native.flag(0) = LocalStateHeader::Initialized;
    ExecutionPlan::preparePerObjectWork(native.header, 8);
    ExecutionPlan::stopJob(native.header);
    WorkSlice slice = WorkSlice::untimed(0, true);
    EXPECT_EQ(ExecutionPlan::pickMorsel(native.header, native.header->job(), slice), PickResult::NothingLeft);
    ExecutionPlan::finishPerObjectWork(native.header);
    EXPECT_EQ(native.header->jobStopped, 0u);
    ExecutionPlan::preparePerObjectWork(native.header, 8);
    EXPECT_EQ(ExecutionPlan::pickMorsel(native.header, native.header->job(), slice), PickResult::Picked);
    ExecutionPlan::finishPerObjectWork(native.header);
}
//---------------------------------------------------------------------------
TEST(ExecutionPlan, TableScanRampsUpInATimedSlice) {
    NativePlan native(6);
    native.create(16);
    ExecutionPlan::setupParallelWork(native.header, 3, 5, 0, 0);
    TableScanOperator::Job::init(native.header->jobArea, 5'000'000);
    WorkSlice slice = WorkSlice::timed(5, 16, true, 2000);
    uint64_t next = 0;
    // A timed slice starts with a small morsel of 64 tuples and doubles the size while the doubled
    // morsel still fits the remaining time.
    for (uint64_t size : {64, 128, 256, 512}) {
        ASSERT_EQ(ExecutionPlan::pickMorsel(native.header, native.header->job(), slice), PickResult::Picked);
        TableScanOperator::Morsel morsel;
        memcpy(&morsel, native.slot(5), sizeof(morsel));
        EXPECT_EQ(morsel.begin, next);
        EXPECT_EQ(morsel.end - morsel.begin, size);
        next = morsel.end;
        // The morsel ran for 10 microseconds of the slice
        slice.state = SliceState::Ran;
        // elapsedMicros is the time of the last morsel, not a sum, while remainingMicros shrinks
        // from 2000 to 1960 over the four rounds.
        slice.budget.elapsedMicros = 10;
        slice.budget.remainingMicros -= 10;
    }
    // A doubled morsel that no longer fits the slice's time yields
    slice.budget.elapsedMicros = 1500;
    // Twice 1500 microseconds would be 3000, more than the 1960 left, whereas twice 10 fitted each
    // time. Tuples remain, so the answer is Yield and not NothingLeft.
    EXPECT_EQ(ExecutionPlan::pickMorsel(native.header, native.header->job(), slice), PickResult::Yield);
    TableScanOperator::Job::destroy(native.header->jobArea);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
