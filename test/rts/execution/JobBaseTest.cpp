/*
 * Checks how a pick is routed from a work slice to a job. An untimed slice goes straight to the
 * job's static pick, while a timed one goes through the virtual pickMorsel, whose base version
 * weighs the slice's budget before it picks statically. CountingPicks counts both routes, so a
 * test sees which one ran and not just the result. The last test drives a DummyJob built in raw
 * bytes through its single morsel, by two different entry points.
 */
#include "infra/parallel/JobBase.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/execution/DummyJob.hpp"
#include "rts/execution/ExecutionPlan.hpp"
#include <gtest/gtest.h>
#include <string>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace jobbasetest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A job of unlimited morsels that counts which pick was asked
class CountingPicks final : public JobBase {
    public:
    /// Static picks
    int staticPicks = 0;
    /// Calls of the overridden pickMorsel
    int budgetedPicks = 0;
    /// Whether pickMorsel goes to the base's budget check
    bool useBase = false;

    bool isSingleMorsel() override { return false; }
    PickResult pickStaticMorsel(uint32_t /*worker*/, void* /*destination*/) override {
        ++staticPicks;
        return PickResult::Picked;
    }
    PickResult pickMorsel(WorkSlice& slice, void* destination) override {
        // The qualified call skips virtual dispatch; a plain pickMorsel call would come back here
        // and recurse without end.
        if (useBase) return JobBase::pickMorsel(slice, destination);
        ++budgetedPicks;
        return PickResult::Picked;
    }
    JobProgress progress() override { return {}; }
};
//---------------------------------------------------------------------------
TEST(JobBase, DefaultPickChecksTheSlicesBudget) {
    struct Case {
        const char* name;
        uint32_t previousRun, timeLeft;
        PickResult expected;
    };
    const Case cases[] = {
        {"previous run shorter than the time left", 9, 10, PickResult::Picked},
        {"previous run exactly as long as the time left", 10, 10, PickResult::Yield},
        {"previous run longer", 11, 10, PickResult::Yield},
        {"slice used up", 0, 0, PickResult::Yield},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh job for each case, as the count of static picks below must start at zero.
        CountingPicks job;
        job.useBase = true;
        WorkSlice slice = WorkSlice::timed(3, 8, false, 2000);
        // Overwrites the budget so that only these two numbers decide. The previous run must be
        // strictly shorter than the time left: 9 of 10 picks, 10 of 10 yields, and 0 of 0 yields
        // too.
        slice.budget.elapsedMicros = c.previousRun;
        slice.budget.remainingMicros = c.timeLeft;
        EXPECT_EQ(JobBase::dispatchPick(job, slice, nullptr), c.expected);
        EXPECT_EQ(job.staticPicks, c.expected == PickResult::Picked ? 1 : 0);
    }
}
//---------------------------------------------------------------------------
TEST(JobBase, UntimedSlicesPickStatically) {
    CountingPicks job;
    WorkSlice untimed = WorkSlice::untimed(0, true);
    EXPECT_EQ(JobBase::dispatchPick(job, untimed, nullptr), PickResult::Picked);
    EXPECT_EQ(job.staticPicks, 1);
    EXPECT_EQ(job.budgetedPicks, 0) << "the overridden pick ran without a budget";
    // The same job now gets a timed slice, so the override runs and its count goes from 0 to 1.
    WorkSlice timed = WorkSlice::timed(0, 4, true, 2000);
    EXPECT_EQ(JobBase::dispatchPick(job, timed, nullptr), PickResult::Picked);
    EXPECT_EQ(job.budgetedPicks, 1);
}
//---------------------------------------------------------------------------
TEST(DummyJob, HandsOutOneMorsel) {
    alignas(8) uint8_t storage[16];
    DummyJob::init(storage);
    auto* job = reinterpret_cast<JobBase*>(storage);
    EXPECT_TRUE(job->isSingleMorsel());
    EXPECT_EQ(job->progress().total, 1u);
    EXPECT_EQ(job->progress().fraction, 0.0);
    EXPECT_EQ(JobBase::dispatchPickStaticMorsel(storage, 5, nullptr), 0);
    EXPECT_EQ(JobBase::dispatchPickStaticMorsel(storage, 5, nullptr), 2);
    // Another worker number gets the same 2: the morsel is used up for the whole job, not per
    // worker.
    EXPECT_EQ(JobBase::dispatchPickStaticMorsel(storage, 0, nullptr), 2);
    EXPECT_EQ(job->progress().total, 0u);
    EXPECT_EQ(job->progress().fraction, 1.0);
    // The job lives in a plain byte array, so nothing destroys it automatically. It must end here,
    // before init builds the next one in the same bytes.
    job->~JobBase();

    DummyJob::init(storage);
    uint8_t out[8];
    EXPECT_TRUE(ExecutionPlan::pickMorselForTests(storage, out));
    EXPECT_FALSE(ExecutionPlan::pickMorselForTests(storage, out));
    reinterpret_cast<JobBase*>(storage)->~JobBase();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
