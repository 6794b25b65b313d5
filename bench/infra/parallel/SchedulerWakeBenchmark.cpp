#include "infra/parallel/StrideScheduler.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "infra/util/Setting.hpp"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
// How late the workers of a stride scheduler join a parallel task after they
// had parked: a round lets every worker park, then starts a task of short
// units, either scheduled from outside the scheduler or installed by a worker
// after a single-run task of the same group (as a query's first parallel step
// follows its compilation). Per round it notes when each worker ran its first
// unit, counted from the start of the task (a worker that ran none joins at
// the end); the counters are medians (and 90th percentiles) over the rounds
// of the last worker's join, of the mean join of all workers and of the time
// until every unit had run, and the mean number of workers that ran a unit.
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Steady-clock nanoseconds
uint64_t nowNanos() {
    return static_cast<uint64_t>(chrono::duration_cast<chrono::nanoseconds>(chrono::steady_clock::now().time_since_epoch()).count());
}
//---------------------------------------------------------------------------
/// A group whose end a thread can wait for
class WaitedGroup : public TaskGroup {
    public:
    /// Set when the group ended
    atomic<uint32_t> ended{0};

    void done() override {
        ended.store(1);
        ended.notify_all();
    }
    void onError(const RuntimeException&) override { done(); }
    /// Returns once the group ended
    void wait() {
        while (!ended.load()) ended.wait(0);
    }
};
//---------------------------------------------------------------------------
/// A single-run task that notes when it ran
class StartTask : public Task {
    public:
    /// When the body ran
    atomic<uint64_t>& start;

    explicit StartTask(atomic<uint64_t>& start) : Task(nullptr), start(start) {}
    void body() override { start.store(nowNanos()); }
};
//---------------------------------------------------------------------------
/// Units that each spin a while; notes every worker's first unit
class UnitTask : public TaskBase {
    /// Units not handed out
    atomic<int64_t> remaining;
    /// The length of one unit
    uint64_t unitNanos;

    public:
    /// The first unit per worker index; 0 while none ran
    vector<atomic<uint64_t>> firstUnit;
    /// When the last unit ended
    atomic<uint64_t> lastEnd{0};

    UnitTask(int64_t units, uint64_t unitNanos, uint32_t workers) : TaskBase(nullptr), remaining(units), unitNanos(unitNanos), firstUnit(workers) {}

    PickResult pickWork(WorkSlice&) override { return remaining.load() > 0 ? PickResult::Picked : PickResult::NothingLeft; }
    void run(WorkSlice& slice) override {
        if (remaining.fetch_sub(1) <= 0) return;
        uint64_t begin = nowNanos();
        uint64_t expected = 0;
        if (slice.worker < firstUnit.size()) firstUnit[slice.worker].compare_exchange_strong(expected, begin);
        while (nowNanos() - begin < unitNanos) {
        }
        uint64_t end = nowNanos();
        for (uint64_t last = lastEnd.load(); last < end && !lastEnd.compare_exchange_weak(last, end);) {
        }
    }
};
//---------------------------------------------------------------------------
/// The value below which the fraction of the values lie
double quantile(vector<double> values, double fraction) {
    sort(values.begin(), values.end());
    return values.empty() ? 0 : values[static_cast<size_t>(fraction * (values.size() - 1))];
}
//---------------------------------------------------------------------------
/// Arguments: workers, 1 when a worker installs the task after a single-run
/// task (0: scheduled from outside)
void BM_ParkedWorkersJoin(benchmark::State& state) {
    auto workers = static_cast<uint32_t>(state.range(0));
    bool afterSingleRun = state.range(1);
    Setting& parallel = *findSetting("parallel");
    parallel.set(to_string(workers));
    StrideScheduler scheduler(0.95, 10.0, false);
    scheduler.start();
    vector<double> lastJoins, meanJoins, spans;
    uint64_t joinedWorkers = 0;
    for (auto _ : state) {
        this_thread::sleep_for(chrono::milliseconds(3));
        atomic<uint64_t> start{0};
        UnitTask units(40 * workers, 20000, workers);
        StartTask first(start);
        WaitedGroup group;
        group.addTask(units);
        if (afterSingleRun) group.addTask(first);
        start.store(nowNanos());
        scheduler.schedule(group);
        group.wait();
        // A worker that never ran a unit counts as joining at the end
        uint64_t span = units.lastEnd.load() - start.load();
        uint64_t last = 0, sum = 0;
        uint32_t joined = 0;
        for (auto& unit : units.firstUnit) {
            uint64_t at = unit.load();
            uint64_t join = at ? at - start.load() : span;
            last = max(last, join);
            sum += join;
            joined += at != 0;
        }
        lastJoins.push_back(last / 1e3);
        meanJoins.push_back(sum / 1e3 / workers);
        spans.push_back(span / 1e3);
        joinedWorkers += joined;
        state.SetIterationTime(last / 1e9);
    }
    scheduler.stop();
    parallel.reset();
    state.counters["last_us"] = quantile(lastJoins, 0.5);
    state.counters["last_p90_us"] = quantile(lastJoins, 0.9);
    state.counters["mean_us"] = quantile(meanJoins, 0.5);
    state.counters["span_us"] = quantile(spans, 0.5);
    state.counters["span_p90_us"] = quantile(spans, 0.9);
    state.counters["joined"] = static_cast<double>(joinedWorkers) / static_cast<double>(max<size_t>(spans.size(), 1));
}
BENCHMARK(BM_ParkedWorkersJoin)->ArgsProduct({{2, 4, 8, 12}, {0, 1}})->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
BENCHMARK_MAIN();
