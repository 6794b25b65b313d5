/*
 * Checks how a table scan job cuts the positions of a table into morsels, static or sized by time.
 * The fixture builds the job in raw storage, and the tests play the scheduler: they make a
 * WorkSlice, pick a morsel and write its run time into the slice, so sizes follow from set numbers
 * instead of a clock. The job carries the phase and the estimator from slice to slice, while a
 * slice carries its own phase and the time it has left. Two tests let threads pick at once and
 * check that the morsels join up without gap or overlap.
 */
#include "rts/operator/TableScanOperator.hpp"
#include "rts/operator/OperatorTestSupport.hpp"
#include "rts/runtime/types/RuntimeDescriptorCheck.hpp"
#include <algorithm>
#include <latch>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace tablescanoperatortest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::operatortest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
using Job = TableScanOperator::Job;
using Morsel = TableScanOperator::Morsel;
/// The slice length of the default scheduler
constexpr uint32_t sliceMicros = 2000;
//---------------------------------------------------------------------------
/// A table scan job in job storage, destroyed at the end
struct TableScanOperatorTest : ::testing::Test {
    // Bare bytes until start runs. The destructor below destroys a job here in any case, so a test
    // must leave one live job behind.
    alignas(8) uint8_t area[JobBase::jobAreaSize];
    /// The worker's local state, where morsels go
    Morsel destination{};

    ~TableScanOperatorTest() override { Job::destroy(area); }
    /// Constructs the job
    Job& start(uint64_t tupleCount) {
        Job::init(area, tupleCount);
        return job();
    }
    /// The job
    Job& job() { return *reinterpret_cast<Job*>(area); }
    /// A fresh timed slice of worker 0
    static WorkSlice freshSlice(uint32_t workers = 1) { return WorkSlice::timed(0, workers, true, sliceMicros); }
    /// Records that the slice ran its morsel in micros
    static void ran(WorkSlice& slice, uint32_t micros) {
        slice.state = SliceState::Ran;
        // Assigned, not added up: the field holds the time of the last morsel alone, which is the
        // time the ramp-up doubles.
        slice.budget.elapsedMicros = micros;
        // The subtraction is cut at what is left because the field is unsigned and would wrap: a
        // run of 2,500 microseconds in a slice of 2,000 leaves 0.
        slice.budget.remainingMicros -= std::min(micros, slice.budget.remainingMicros);
    }
    /// Gives the estimator the rate of tuples per microsecond
    void teachRate(uint64_t tuplesPerMicro) { job().getEstimator().update(tuplesPerMicro * 100, 100); }
    /// Moves the job to the budgeted phase through a slice that yields
    void enterBudgetedPhase() {
        // With 1,000 microseconds for the last morsel a doubled one needs 2,000, but 1,000 are
        // left, so the pick yields and moves the job on. No tuples are handed out, so the next
        // pick still begins at 0. Callers do this before teachRate: without a sample the estimator
        // gives no finite time for the rest of the table, so nothing points to the final phase
        // yet.
        WorkSlice slice = freshSlice();
        slice.budget.elapsedMicros = sliceMicros / 2;
        slice.budget.remainingMicros = sliceMicros / 2;
        ASSERT_EQ(job().pickMorsel(slice, &destination), PickResult::Yield);
        ASSERT_EQ(job().getPhase(), Job::Budgeted);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(TableScanOperatorTest, StaticMorselIsAThousandthBetween1000And20000) {
    struct Case {
        const char* name;
        uint64_t tuples;
        uint32_t morselSize;
    };
    // The size is the tuple count divided by 1,000, then clamped: 500 gives 0 and is raised to
    // 1,000, 1,500,000 gives 1,500 as it is, and 50,000,000 gives 50,000 and is cut to 20,000.
    const Case cases[] = {
        {"empty table", 0, 1000},
        {"500 tuples", 500, 1000},
        {"1,500,000 tuples", 1500000, 1500},
        {"5,000,000 tuples", 5000000, 5000},
        {"20,000,000 tuples", 20000000, 20000},
        {"50,000,000 tuples", 50000000, 20000},
        {"the largest count", ~uint64_t(0), 20000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(start(c.tuples).getMorselSize(), c.morselSize);
        EXPECT_EQ(job().getPhase(), Job::RampUp);
        EXPECT_EQ(job().getEstimator().rate(), 0.0);
        // The next round constructs a new job in the same storage, so this one has to end here.
        job().~Job();
    }
    // The loop leaves the storage without a job; this one is for the fixture's destructor.
    start(0);
}
//---------------------------------------------------------------------------
TEST_F(TableScanOperatorTest, SmallTableIsOneStaticMorsel) {
    auto& job = start(500);
    // 500 tuples are fewer than the smallest static morsel of 1,000, so the first pick takes the
    // whole table and its end is cut to 500.
    EXPECT_TRUE(job.isSingleMorsel());
    EXPECT_EQ(job.pickStaticMorsel(0, &destination), PickResult::Picked);
    EXPECT_EQ(destination.begin, 0u);
    EXPECT_EQ(destination.end, 500u);
    EXPECT_EQ(job.pickStaticMorsel(0, &destination), PickResult::NothingLeft);
    EXPECT_EQ(job.progress().total, 500u);
    // The fraction counts positions handed out, not finished ones: it is 1 although the test never
    // calls finishMorsel.
    EXPECT_EQ(job.progress().fraction, 1.0);
}
//---------------------------------------------------------------------------
TEST_F(TableScanOperatorTest, ConcurrentStaticPicksHandOutEveryPositionOnce) {
    constexpr uint64_t tuples = 1234567;
    auto& job = start(tuples);
    // The morsel size is 1,234,567 / 1,000, cut to 1,234. A thousand full morsels cover 1,234,000
    // positions, which leaves a shorter last one of 567.
    auto morsels = pickAllConcurrently<Morsel>(job, testThreadCount());
    // Threads finish their picks in no fixed order, so the morsels are lined up by begin before
    // they are compared with their neighbours.
    std::sort(morsels.begin(), morsels.end(), [](const Morsel& a, const Morsel& b) { return a.begin < b.begin; });
    uint64_t expected = 0;
    for (auto& morsel : morsels) {
        // A begin above the expected one is a gap, one below it a position handed out twice.
        ASSERT_EQ(morsel.begin, expected);
        ASSERT_GT(morsel.end, morsel.begin);
        ASSERT_LE(morsel.end - morsel.begin, 1234u);
        expected = morsel.end;
    }
    // The loop cannot notice morsels missing at the end of the table; this does.
    EXPECT_EQ(expected, tuples);
}
//---------------------------------------------------------------------------
TEST_F(TableScanOperatorTest, RampUpDoublesWithinASlice) {
    auto& job = start(1000000);
    WorkSlice slice = freshSlice(4);
    // The four picks take 64, 128, 256 and 512 tuples and begin at 0, 64, 192 and 448. No sample
    // reaches the estimator, so the job cannot tell how near the end is and stays in its first
    // phase.
    uint64_t expectedBegin = 0, expectedSize = 64;
    for (unsigned pick = 0; pick < 4; ++pick) {
        SCOPED_TRACE(pick);
        ASSERT_EQ(job.pickMorsel(slice, &destination), PickResult::Picked);
        EXPECT_EQ(destination.begin, expectedBegin);
        EXPECT_EQ(destination.end - destination.begin, expectedSize);
        expectedBegin = destination.end;
        expectedSize *= 2;
        // Twice 10 microseconds fits easily into what is left of the 2,000, so the next pick may
        // double again.
        ran(slice, 10);
    }
    EXPECT_EQ(job.getPhase(), Job::RampUp);
}
//---------------------------------------------------------------------------
TEST_F(TableScanOperatorTest, RampUpYieldsWhenADoubledMorselWouldNotFit) {
    auto& job = start(1000000);
    WorkSlice slice = freshSlice();
    ASSERT_EQ(job.pickMorsel(slice, &destination), PickResult::Picked);
    ran(slice, 1200);
    // Twice 1,200 microseconds exceed the 800 left
    EXPECT_EQ(job.pickMorsel(slice, &destination), PickResult::Yield);
    // The yield changes the phase of the job, which slices started later take up; the slice at
    // hand is not moved.
    EXPECT_EQ(job.getPhase(), Job::Budgeted);
    // The yielding pick took no positions: still just the first 64 tuples are gone.
    EXPECT_EQ(job.progress().fraction, 64.0 / 1000000.0);

    // The slice keeps its phase and ramps up on a run that still fits
    slice.budget.elapsedMicros = 500;
    // Twice 500 microseconds now fits into 2,000, so the same slice doubles its last morsel from
    // 64 to 128 even though the job is already in the budgeted phase.
    slice.budget.remainingMicros = sliceMicros;
    ASSERT_EQ(job.pickMorsel(slice, &destination), PickResult::Picked);
    EXPECT_EQ(destination.end - destination.begin, 128u);
}
//---------------------------------------------------------------------------
TEST_F(TableScanOperatorTest, BudgetedSliceTakesOneMorselOfItsBudget) {
    auto& job = start(1000000);
    enterBudgetedPhase();
    teachRate(10);
    // The rest is worth 1,000,000 / 10 / 4 = 25,000 microseconds per worker, far more than a
    // slice, so the job stays budgeted and the morsel fills the slice: 10 * 2,000 = 20,000 tuples.
    WorkSlice slice = freshSlice(4);
    ASSERT_EQ(job.pickMorsel(slice, &destination), PickResult::Picked);
    EXPECT_EQ(destination.begin, 0u);
    EXPECT_EQ(destination.end, 10u * sliceMicros);
    // This leaves 1,900 microseconds, so the yield that follows comes from the rule of one morsel
    // per slice and not from lack of time.
    ran(slice, 100);
    // The second pick of a budgeted slice yields without taking anything
    EXPECT_EQ(job.pickMorsel(slice, &destination), PickResult::Yield);
    EXPECT_EQ(job.progress().fraction, 20000.0 / 1000000.0);
}
//---------------------------------------------------------------------------
TEST_F(TableScanOperatorTest, BudgetedSliceSwitchesToTheRemainingWork) {
    auto& job = start(30000);
    enterBudgetedPhase();
    teachRate(10);
    // 30,000 tuples at 10 per microsecond on 4 workers: 750 microseconds each
    WorkSlice slice = freshSlice(4);
    // The share of 750 microseconds is below the slice of 2,000, so this pick itself moves the job
    // to the final phase and takes 750 * 10 = 7,500 tuples instead of the 20,000 of a full budget.
    ASSERT_EQ(job.pickMorsel(slice, &destination), PickResult::Picked);
    EXPECT_EQ(job.getPhase(), Job::Final);
    EXPECT_EQ(destination.end - destination.begin, 7500u);
}
//---------------------------------------------------------------------------
TEST_F(TableScanOperatorTest, RampUpSwitchesToTheFinalPhase) {
    struct Case {
        const char* name;
        uint64_t tuples;
        // The time of the slice's previous morsel in microseconds; doubled, it exceeds the time
        // the whole table needs in each case.
        uint32_t elapsed;
        uint64_t taken;
    };
    // At 10 tuples per microsecond on one worker; a final morsel takes the
    // remaining time clamped to a fifth of a slice and a whole slice
    const Case cases[] = {
        {"remaining time within the slice", 15000, 800, 15000},
        {"remaining time above the slice", 30000, 1600, 20000},
        {"remaining time below a fifth of the slice", 3000, 200, 3000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& job = start(c.tuples);
        // Each round has a new job with an empty estimator, so the rate must be taught again. As
        // the first sample it becomes the rate as it is, without blending.
        teachRate(10);
        WorkSlice slice = freshSlice();
        ran(slice, c.elapsed);
        ASSERT_EQ(job.pickMorsel(slice, &destination), PickResult::Picked);
        EXPECT_EQ(job.getPhase(), Job::Final);
        // The switch is written to the slice as well as to the job, so later picks of this slice
        // see it too.
        EXPECT_EQ(slice.budget.taskFlag, Job::Final);
        EXPECT_EQ(destination.end - destination.begin, c.taken);
        job.~Job();
    }
    start(0);
}
//---------------------------------------------------------------------------
TEST_F(TableScanOperatorTest, FinalMorselIsTheWorkersShareAndAtLeastATwentiethOfASlice) {
    // 10 tuples per microsecond, 4 workers, slices of 2,000 microseconds;
    // static morsels of 1,000 tuples in between
    auto& job = start(100000);
    teachRate(10);
    struct Case {
        uint64_t begin;
        uint64_t end;
    };
    // 8,000 tuples left: 200 microseconds each; 2,000 left: 50, raised to 100
    for (Case c : {Case{92000, 94000}, Case{98000, 99000}}) {
        SCOPED_TRACE(c.begin);
        while (destination.end < c.begin) job.pickStaticMorsel(0, &destination);
        WorkSlice slice = freshSlice(4);
        // Puts the slice straight into the final phase, without a ramp-up. The lower bound is then
        // 100 microseconds, not the 400 that hold when a ramp-up switches over.
        slice.budget.taskFlag = Job::Final;
        ASSERT_EQ(job.pickMorsel(slice, &destination), PickResult::Picked);
        EXPECT_EQ(destination.begin, c.begin);
        EXPECT_EQ(destination.end, c.end);
    }
}
//---------------------------------------------------------------------------
TEST_F(TableScanOperatorTest, ExhaustedScanReturnsNothingLeftInEveryPhase) {
    auto& job = start(100);
    // The one static morsel covers the 100 tuples, so each pick below meets an exhausted table.
    ASSERT_EQ(job.pickStaticMorsel(0, &destination), PickResult::Picked);
    for (uint8_t phase : {0, 1, 2, 3}) {
        SCOPED_TRACE(int(phase));
        WorkSlice slice = freshSlice();
        // Set by hand, so that each value is tried without leading the job through the phases
        // before it.
        slice.budget.taskFlag = phase;
        EXPECT_EQ(job.pickMorsel(slice, &destination), PickResult::NothingLeft);
        EXPECT_EQ(job.pickStaticMorsel(0, &destination), PickResult::NothingLeft);
    }
    EXPECT_EQ(job.progress().fraction, 1.0);
}
//---------------------------------------------------------------------------
TEST_F(TableScanOperatorTest, FinishMorselFeedsTheEstimator) {
    auto& job = start(1000000);
    WorkSlice slice = freshSlice();
    // The morsel is written by hand and no pick is made: the sample comes from its bounds and the
    // slice's elapsed time, 640 tuples in 64 microseconds.
    destination = {0, 640};
    ran(slice, 64);
    job.finishMorsel(slice, &destination);
    EXPECT_EQ(job.getEstimator().rate(), 10.0);
    destination = {640, 1000};
    // A time of 0 counts as 1 microsecond, so 360 tuples give a sample of 360. Blended with the
    // old rate of 10 that makes 288 + 2 = 290.
    ran(slice, 0);
    job.finishMorsel(slice, &destination);
    EXPECT_DOUBLE_EQ(job.getEstimator().rate(), 0.8 * 360 + 0.2 * 10);
}
//---------------------------------------------------------------------------
TEST_F(TableScanOperatorTest, EmptyTable) {
    auto& job = start(0);
    WorkSlice slice = freshSlice();
    // An empty table counts as a single morsel too, yet the pick finds nothing: no empty morsel is
    // handed out.
    EXPECT_TRUE(job.isSingleMorsel());
    EXPECT_EQ(job.pickMorsel(slice, &destination), PickResult::NothingLeft);
    EXPECT_EQ(job.progress().total, 0u);
    // Zero of zero tuples is reported as 0, whereas an exhausted table that had tuples reports 1.
    EXPECT_EQ(job.progress().fraction, 0.0);
}
//---------------------------------------------------------------------------
TEST_F(TableScanOperatorTest, ConcurrentAdaptivePicksHandOutEveryPositionOnce) {
    constexpr uint64_t tuples = 3000000;
    auto& job = start(tuples);
    const unsigned threadCount = testThreadCount();
    std::vector<std::vector<Morsel>> picked(threadCount);
    // Holds the threads until the last one has started, so that their picks really overlap.
    std::latch begin(threadCount);
    std::vector<std::thread> threads;
    for (unsigned worker = 0; worker < threadCount; ++worker)
        threads.emplace_back([&, worker] {
            begin.arrive_and_wait();
            Morsel local{};
            WorkSlice slice = WorkSlice::timed(worker, threadCount, true, sliceMicros);
            while (true) {
                PickResult result = job.pickMorsel(slice, &local);
                if (result == PickResult::NothingLeft) break;
                // A yield hands out nothing, so the morsel must not be recorded again; the worker
                // goes on with a new slice, as the scheduler would give it.
                if (result == PickResult::Yield) {
                    slice = WorkSlice::timed(worker, threadCount, false, sliceMicros);
                    continue;
                }
                // Each thread appends to its own list alone, so the lists need no lock. They are
                // read after the joins.
                picked[worker].push_back(local);
                // A simulated run of 100 tuples per microsecond
                ran(slice, static_cast<uint32_t>((local.end - local.begin) / 100));
                // Must follow ran, since the sample uses the elapsed time set there.
                job.finishMorsel(slice, &local);
            }
        });
    for (auto& thread : threads) thread.join();

    std::vector<Morsel> morsels;
    for (auto& list : picked) morsels.insert(morsels.end(), list.begin(), list.end());
    std::sort(morsels.begin(), morsels.end(), [](const Morsel& a, const Morsel& b) { return a.begin < b.begin; });
    uint64_t expected = 0;
    for (auto& morsel : morsels) {
        // Morsel sizes depend on how the threads interleave, so the test checks that the pieces
        // join up and are not empty, but not how large they are.
        ASSERT_EQ(morsel.begin, expected);
        ASSERT_GT(morsel.end, morsel.begin);
        expected = morsel.end;
    }
    EXPECT_EQ(expected, tuples);
}
//---------------------------------------------------------------------------
TEST(TableScanOperator, Registered) {
    typetest::expectRegistered("TableScanOperator::Job", {&TableScanOperator::Job::Descriptors::init, &TableScanOperator::Job::Descriptors::destroy});
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
