/*
 * Checks the simulator that replays jobs under given stride parameters, the search that picks
 * parameters by it, and the recording that supplies the jobs. Jobs are pairs of arrival and length
 * in quanta; parameters are rated by the sum of response time over length, lower being better. The
 * search rates candidates, varies the decay and keeps the best. In the recording tests the order
 * of calls matters: a window must be open before a group's arrival is seen, and the arrival must
 * precede its work.
 */
#include "infra/parallel/SchedulingSimulator.hpp"
#include "infra/parallel/StrideScheduler.hpp"
#include "infra/util/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace schedulingsimulatortest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Nanoseconds per second
constexpr uint64_t second = 1000000000;
//---------------------------------------------------------------------------
/// Job records of (arrival, length) pairs
vector<JobRecord> makeJobs(const vector<pair<uint32_t, uint32_t>>& jobs) {
    vector<JobRecord> records;
    for (auto [arrival, length] : jobs) records.push_back(makeJobRecord(arrival, length));
    return records;
}
//---------------------------------------------------------------------------
TEST(SchedulingSimulatorTest, Simulate) {
    struct Case {
        const char* name;
        StrideParameters parameters;
        vector<pair<uint32_t, uint32_t>> jobs;
        /// (quanta run, response time) per job
        vector<pair<uint32_t, uint32_t>> results;
    };
    // Response time runs from a job's arrival to its end: arrival 5 and length 3 give 3, not 8.
    // Under fair shares two jobs of 3 run as A B A B A B and end after 5 and 6. In the last two
    // cases the jobs fill 110 quanta without a gap, so the long one ends at 110 either way; the
    // short one takes 20 when alternating, but 12 beside an aged long job.
    Case cases[] = {
        {"no jobs", {}, {}, {}},
        {"one job", {}, {{5, 3}}, {{3, 3}}},
        {"equal passes run the first entry first", {}, {{0, 1}, {0, 2}}, {{1, 1}, {2, 3}}},
        {"fair shares alternate", {1.0, 0.0}, {{0, 3}, {0, 3}}, {{3, 5}, {3, 6}}},
        {"an idle gap", {}, {{0, 1}, {1000, 2}}, {{1, 1}, {2, 2}}},
        // The long job has aged past the threshold when the short one arrives
        {"short beside long, aging", {0.95, 10.0}, {{0, 100}, {50, 10}}, {{100, 110}, {10, 12}}},
        {"short beside long, fair", {1.0, 0.0}, {{0, 100}, {50, 10}}, {{100, 110}, {10, 20}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchedulingSimulator simulator(c.parameters);
        vector<JobRecord> jobs = makeJobs(c.jobs);
        const vector<SimulatedJob>& results = simulator.simulate(jobs);
        ASSERT_EQ(results.size(), c.results.size());
        for (size_t index = 0; index < results.size(); ++index) {
            SCOPED_TRACE("job " + to_string(index));
            EXPECT_EQ(results[index].quantaRun, c.results[index].first);
            EXPECT_EQ(results[index].responseTime, c.results[index].second);
        }
    }
}
//---------------------------------------------------------------------------
TEST(SchedulingSimulatorTest, SlowdownOfShortBesideLong) {
    vector<JobRecord> jobs = makeJobs({{0, 100}, {50, 10}});
    // Each job adds its response time over its length: 110/100 for the long one, and 12/10 for the
    // short one against 20/10 under fair shares. Favouring the short job thus rates 2.3 against
    // 3.1.
    EXPECT_DOUBLE_EQ(simulatedSlowdown(jobs, {0.95, 10.0}), 1.1 + 1.2);
    EXPECT_DOUBLE_EQ(simulatedSlowdown(jobs, {1.0, 0.0}), 1.1 + 2.0);
}
//---------------------------------------------------------------------------
TEST(SchedulingSimulatorTest, AtMost128JobsRunAtOnce) {
    // 130 unit jobs arrive together: one ends per quantum, and the last two
    // are admitted only once others have ended
    vector<JobRecord> jobs(130, makeJobRecord(0, 1));
    StrideParameters parameters;
    SchedulingSimulator simulator(parameters);
    const vector<SimulatedJob>& results = simulator.simulate(jobs);
    vector<uint32_t> responses;
    for (auto& result : results) {
        EXPECT_EQ(result.quantaRun, 1u);
        responses.push_back(result.responseTime);
    }
    // With 128 places taken at time 0, the last two jobs start after one quantum at the earliest
    // and run for one themselves, so 2 is the least possible response time.
    EXPECT_GE(results[128].responseTime, 2u);
    EXPECT_GE(results[129].responseTime, 2u);
    // Which job ends when is left open, but sorted the response times must be 1 to 130: no quantum
    // is idle and none ends two jobs.
    sort(responses.begin(), responses.end());
    for (uint32_t index = 0; index < responses.size(); ++index) EXPECT_EQ(responses[index], index + 1);
}
//---------------------------------------------------------------------------
TEST(SchedulingSimulatorTest, MoreJobsThanASixteenBitIndex) {
    // A busy window records many short groups; each keeps its own result
    constexpr uint32_t jobCount = 70000;
    vector<JobRecord> jobs;
    // One unit job arrives per quantum, so none waits: each slowdown is 1.0 and the total 70000. A
    // 16-bit index would wrap and mix job 65536 with job 0.
    for (uint32_t index = 0; index < jobCount; ++index) jobs.push_back(makeJobRecord(index, 1));
    StrideParameters parameters;
    SchedulingSimulator simulator(parameters);
    const vector<SimulatedJob>& results = simulator.simulate(jobs);
    ASSERT_EQ(results.size(), jobCount);
    EXPECT_EQ(count_if(results.begin(), results.end(), [](const SimulatedJob& result) { return result.quantaRun == 1 && result.responseTime == 1; }), jobCount);
    EXPECT_DOUBLE_EQ(totalSlowdown(results), jobCount);
}
//---------------------------------------------------------------------------
TEST(SchedulingSimulatorTest, MissingParametersRaise) {
    // Built without parameters, so simulate() must raise and not fall back to the defaults.
    SchedulingSimulator simulator;
    vector<JobRecord> jobs = makeJobs({{0, 1}});
    try {
        simulator.simulate(jobs);
        FAIL() << "no error";
    } catch (const RuntimeException& error) {
        EXPECT_STREQ(error.what(), "no scheduling parameters set for simulation");
        EXPECT_EQ(error.sqlState(), "XX000");
    }
}
//---------------------------------------------------------------------------
TEST(SchedulingSimulatorTest, ThresholdCandidates) {
    struct Case {
        const char* name;
        vector<uint32_t> lengths;
        vector<double> thresholds;
    };
    // The decay is 0.95 throughout, so the table lists thresholds alone. They are job lengths in
    // rising order without repeats: five jobs of 4 give one threshold of 4, and the unsorted 7, 3,
    // 1 and so on give 1, 2, 3. Without jobs the default of 10 is used.
    Case cases[] = {
        {"no jobs: the defaults", {}, {10.0}},
        {"equal lengths: one candidate", {4, 4, 4, 4, 4}, {4}},
        {"ten short, one long", {1, 1, 1, 1, 1, 100, 1, 1, 1, 1, 1}, {1, 100}},
        {"the levels run out", {7, 3, 1, 2, 4, 5, 6, 8, 9, 10}, {1, 2, 3}},
        {"a short length below the first level", {1000, 1}, {1000}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        vector<JobRecord> jobs;
        for (uint32_t index = 0; index < c.lengths.size(); ++index) jobs.push_back(makeJobRecord(index, c.lengths[index]));
        vector<StrideParameters> candidates = thresholdCandidates(jobs);
        ASSERT_EQ(candidates.size(), c.thresholds.size());
        // The outer parentheses keep the preprocessor from splitting the macro's argument at the
        // comma inside the braces.
        for (size_t index = 0; index < candidates.size(); ++index) EXPECT_EQ(candidates[index], (StrideParameters{0.95, c.thresholds[index]}));
    }
}
//---------------------------------------------------------------------------
TEST(SchedulingSimulatorTest, SearchCandidatesEndWithFairShares) {
    vector<JobRecord> jobs = makeJobs({{0, 4}, {1, 4}});
    EXPECT_EQ(searchCandidates(jobs, nullopt), (vector<StrideParameters>{{0.95, 4.0}, {1.0, 0.0}}));
    // Current parameters go between the threshold candidates and fair shares. Fair shares stay
    // last, as they may win only by a strictly better rating.
    EXPECT_EQ(searchCandidates(jobs, StrideParameters{0.7, 3.0}), (vector<StrideParameters>{{0.95, 4.0}, {0.7, 3.0}, {1.0, 0.0}}));
    EXPECT_EQ(searchCandidates({}, nullopt), (vector<StrideParameters>{{0.95, 10.0}, {1.0, 0.0}}));
}
//---------------------------------------------------------------------------
TEST(SchedulingSimulatorTest, RefineDecayFollowsTheSteps) {
    // Widening on improvement, narrowing otherwise, towards the minimum at 0.5
    vector<StrideParameters> evaluated;
    // Recording each request lets the test check the path of the search as well as its result.
    auto slowdown = [&evaluated](const StrideParameters& parameters) {
        evaluated.push_back(parameters);
        return (parameters.decay - 0.5) * (parameters.decay - 0.5);
    };
    RatedParameters refined = refineDecay(slowdown, {0.95, 7.0});
    // The search ends near the minimum, not on it: 0.5 - 0.48046875 = 0.01953125, and its square
    // is the slowdown.
    EXPECT_DOUBLE_EQ(refined.parameters.decay, 0.48046875);
    EXPECT_EQ(refined.parameters.threshold, 7.0);
    EXPECT_NEAR(refined.slowdown, 0.01953125 * 0.01953125, 1e-15);
    // The count includes the rating of the start itself.
    EXPECT_EQ(evaluated.size(), 15u);
    for (auto& parameters : evaluated) EXPECT_EQ(parameters.threshold, 7.0);
}
//---------------------------------------------------------------------------
TEST(SchedulingSimulatorTest, RefineDecayNeverLeavesTheUnitRange) {
    struct Case {
        const char* name;
        double direction;
        StrideParameters start;
        double decay;
        size_t evaluations;
    };
    // Direction 1.0 makes a lower decay better and -1.0 a higher one, which drives the search
    // towards a border; it still ends short of 0 and 1. With threshold -1.0 only the start is
    // rated, and it is returned unchanged.
    Case cases[] = {
        {"pushed below 0", 1.0, {0.95, 10.0}, 0.10078125, 14},
        {"pushed above 1", -1.0, {0.5, 10.0}, 0.96953125, 13},
        {"a negative threshold has no neighbours", 1.0, {0.5, -1.0}, 0.5, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        vector<StrideParameters> evaluated;
        auto slowdown = [&](const StrideParameters& parameters) {
            evaluated.push_back(parameters);
            return c.direction * parameters.decay;
        };
        RatedParameters refined = refineDecay(slowdown, c.start);
        EXPECT_DOUBLE_EQ(refined.parameters.decay, c.decay);
        EXPECT_EQ(evaluated.size(), c.evaluations);
        // Index 0 is the caller's start; the check is for the decays that the search chose itself.
        for (size_t index = 1; index < evaluated.size(); ++index) {
            EXPECT_GE(evaluated[index].decay, 0.0);
            EXPECT_LE(evaluated[index].decay, 1.0);
        }
    }
}
//---------------------------------------------------------------------------
TEST(SchedulingSimulatorTest, FairSharesWinOnlyWhenStrictlyBetter) {
    // The first candidate rates 2.0 whatever its decay; (1.0, 0.0) rates fair
    struct Case {
        const char* name;
        double fair;
        StrideParameters selected;
    };
    Case cases[] = {{"equal", 2.0, {0.95, 5.0}}, {"worse", 3.0, {0.95, 5.0}}, {"strictly better", 1.0, {1.0, 0.0}}};
    vector<StrideParameters> candidates = {{0.95, 5.0}, {1.0, 0.0}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Refinement keeps the threshold, so 0.0 identifies fair shares here. The constant 2.0
        // leaves nothing to gain from another decay, so the first candidate keeps 0.95, also when
        // fair shares tie with it.
        auto slowdown = [&c](const StrideParameters& parameters) { return parameters.threshold == 0.0 ? c.fair : 2.0; };
        EXPECT_EQ(selectParameters(candidates, slowdown), c.selected);
    }
    EXPECT_EQ(selectParameters({}, [](const StrideParameters&) { return 0.0; }), StrideParameters());
}
//---------------------------------------------------------------------------
TEST(SchedulingSimulatorTest, SearchParameters) {
    struct Case {
        const char* name;
        vector<pair<uint32_t, uint32_t>> jobs;
        optional<StrideParameters> current;
        StrideParameters expected;
    };
    // A single job runs alone, so its response time equals its length and each candidate rates
    // 1.0. The tie keeps the first candidate, whose threshold is the job's length of 8, ahead of
    // fair shares.
    Case cases[] = {
        {"no arrivals: the defaults", {}, nullopt, {0.95, 10.0}},
        {"no arrivals with current parameters: still the defaults", {}, StrideParameters{0.7, 3.0}, {0.95, 10.0}},
        {"one job: its length", {{3, 8}}, nullopt, {0.95, 8.0}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        vector<JobRecord> jobs = makeJobs(c.jobs);
        EXPECT_EQ(searchParameters(jobs, c.current), c.expected);
    }
}
//---------------------------------------------------------------------------
TEST(SchedulingSimulatorTest, SearchIsDeterministicAndNoWorseThanItsCandidates) {
    vector<JobRecord> jobs = makeJobs({{0, 300}, {10, 5}, {12, 40}, {30, 2}, {31, 2}, {60, 120}, {70, 9}, {90, 1}, {95, 15}, {200, 3}});
    StrideParameters first = searchParameters(jobs);
    // The same jobs must give the same parameters, so the search may neither carry state from one
    // call to the next nor depend on chance.
    EXPECT_EQ(searchParameters(jobs), first);
    double best = simulatedSlowdown(jobs, first);
    for (auto& candidate : searchCandidates(jobs, nullopt)) EXPECT_LE(best, simulatedSlowdown(jobs, candidate));
    EXPECT_GE(first.decay, 0.0);
    EXPECT_LE(first.decay, 1.0);
}
//---------------------------------------------------------------------------
TEST(SchedulingSimulatorTest, WorkRecorderCollectsJobsByArrival) {
    constexpr uint64_t start = 7 * second, millisecond = 1000000;
    // The start of 7 s is not zero, so the arrivals collected below must be relative to it.
    WorkRecorder recorder(start);
    recorder.jobArrived(3, start);
    // Work counts 2000 to the quantum, rounded down but at least 1: 7000 gives 3 quanta, and 1500
    // below gives 1.
    recorder.addWork(3, 7000);
    recorder.jobArrived(5, start + 4 * millisecond);
    recorder.addWork(5, 1500);
    // The slot's next group closes the job of the first
    recorder.jobArrived(3, start + 10 * millisecond);
    // Arrivals count in quanta of 2 ms, so 12 ms becomes 6 and the 4 ms above became 2.
    recorder.jobArrived(9, start + 12 * millisecond);
    recorder.addWork(9, 40000);
    // Work of a group not seen arriving is not recorded
    recorder.addWork(4, 5000);
    // A running group without work takes no part (slot 3's second group)
    EXPECT_EQ(recorder.collectJobs(), makeJobs({{0, 3}, {2, 1}, {6, 20}}));
}
//---------------------------------------------------------------------------
TEST(SchedulingSimulatorTest, TuningWindows) {
    struct Call {
        double seconds;
        bool tunes;
        bool recording;
    };
    // The first call opens a window. At 20 s it still records; at 20.5 s it tunes and closes. At
    // 60 s it is too early for the next window, 61 s opens it, and 81.5 s, again more than 20 s
    // later, tunes.
    Call calls[] = {
        {0, false, true}, {10, false, true}, {20, false, true}, {20.5, true, false}, {40, false, false},
        {60, false, false}, {61, false, true}, {75, false, true}, {81.5, true, false}, {90, false, false},
    };
    constexpr uint64_t origin = 5 * second;
    // One policy goes through the whole table, so the rows are successive steps and cannot be
    // reordered. Without a refresh here, it needs no WorkerNotice.
    StridePolicy policy(0, 1, nullptr, {});
    for (auto& call : calls) {
        SCOPED_TRACE(to_string(call.seconds) + " s");
        optional<StrideParameters> tuned = tuneStrideParameters(policy, origin + static_cast<uint64_t>(call.seconds * second));
        EXPECT_EQ(tuned.has_value(), call.tunes);
        if (tuned) {
            // Neither window saw a job, so tuning yields the defaults.
            EXPECT_EQ(*tuned, StrideParameters());
        }
        EXPECT_EQ(policy.isRecording(), call.recording);
        EXPECT_EQ(policy.getRecorder() != nullptr, call.recording);
    }
}
//---------------------------------------------------------------------------
TEST(SchedulingSimulatorTest, TuningUsesTheRecordedWork) {
    // Worker 0 records a new group's arrival at its refresh and the work of
    // its slices; 15 quanta of one job make the threshold 15
    WorkerNotice notice;
    StridePolicy policy(0, 1, &notice, {});
    // refresh() is not handed a time, so the window starts at the present of the steady clock.
    uint64_t origin = steadyClockNanos();
    // This call opens the window and must precede the refresh, as there is no recorder outside a
    // window to note the arrival.
    EXPECT_FALSE(tuneStrideParameters(policy, origin));
    notice.postSlot(2, true);
    policy.refresh();
    // The refresh must have seen slot 2 first, because work of an unseen group is dropped. 30000
    // at 2000 to the quantum makes 15 quanta.
    policy.recordWork(2, 30000);
    EXPECT_EQ(policy.getRecorder()->collectJobs().size(), 1u);
    // The later time is only passed in, so nothing waits; 21 s is past the 20 s that a window
    // records.
    optional<StrideParameters> tuned = tuneStrideParameters(policy, origin + 21 * second);
    ASSERT_TRUE(tuned);
    EXPECT_EQ(*tuned, (StrideParameters{0.95, 15.0}));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
