/*
 * Runs PerfCounters against a scripted kernel, so that the choice of counters, the arithmetic and
 * the report text can be checked without depending on the machine. The fake calls share one global
 * record: a test sets the accepted types and queues readings, constructs the counters, measures,
 * and then compares the recorded opens, controls and closes. The fixture replaces that record
 * before each test. Descriptors are numbered by open attempt, which lets a test queue readings for
 * a descriptor it knows in advance. Readings must be queued before start and stop, which each take
 * one per counter. The last test constructs the counters without the fake calls and checks only
 * what holds on differing machines.
 */
#include "infra/osdep/PerfCounters.hpp"
#include "infra/util/OutputStream.hpp"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <linux/perf_event.h>
#include <map>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace perfcounterstest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A scripted kernel behind the fake calls
struct FakeKernel {
    /// The types the kernel accepts
    vector<uint32_t> acceptedTypes;
    /// The attribute records and arguments of every open
    vector<perf_event_attr> opened;
    // Entry i belongs to opened[i] and holds pid, cpu, group and flags, widened to a signed type
    // so that -1 still compares as -1.
    vector<vector<int64_t>> openArguments;
    /// Control requests and reads per descriptor, in order
    vector<pair<int32_t, uint64_t>> controls;
    /// The readings each descriptor returns next, in order; a reading of
    /// fewer than three values is a short read
    map<int32_t, vector<vector<uint64_t>>> readings;
    /// The closed descriptors
    vector<int32_t> closed;
};
// The fake calls have no context argument, so they reach their state through this global. A test
// that runs several cases must reset it for each case itself.
FakeKernel kernel;
//---------------------------------------------------------------------------
int32_t fakeOpen(perf_event_attr* attributes, int32_t pid, int32_t cpu, int32_t group, uint64_t flags) {
    // Recorded before the type is checked, so a refused open is logged as well and uses up a
    // descriptor number.
    kernel.opened.push_back(*attributes);
    kernel.openArguments.push_back({pid, cpu, group, static_cast<int64_t>(flags)});
    // The descriptor is 100 plus the position of the attempt, not of the success. If only software
    // events are accepted, "task" is the eighth attempt and gets 100 + 8 - 1 = 107.
    for (uint32_t type : kernel.acceptedTypes)
        if (type == attributes->type) return 100 + static_cast<int32_t>(kernel.opened.size()) - 1;
    // The error perf_event_open gives for an event that is not supported.
    errno = ENOENT;
    return -1;
}
// Requests of all descriptors go into one list, so a test can compare their order across counters
// and not just per counter.
int32_t fakeControl(int32_t descriptor, uint64_t request) {
    kernel.controls.emplace_back(descriptor, request);
    return 0;
}
int64_t fakeRead(int32_t descriptor, void* buffer, uint64_t length) {
    // Indexing creates an empty queue for a descriptor without a script, so such a read fails with
    // -1 instead of returning made-up values.
    auto& queue = kernel.readings[descriptor];
    if (queue.empty()) return -1;
    // Copied out first, because the erase below destroys the element at the front.
    vector<uint64_t> reading = queue.front();
    queue.erase(queue.begin());
    // Copies no more than the caller's buffer holds, but returns the size of the whole reading. A
    // reading of two values returns 16 and leaves the third value of the buffer untouched.
    memcpy(buffer, reading.data(), min<uint64_t>(length, reading.size() * 8));
    return static_cast<int64_t>(reading.size() * 8);
}
int32_t fakeClose(int32_t descriptor) {
    kernel.closed.push_back(descriptor);
    return 0;
}
const PerfEventCalls fakeCalls{fakeOpen, fakeControl, fakeRead, fakeClose};
//---------------------------------------------------------------------------
/// The standard counters' names in order
const vector<string> standardNames = {"cycles", "instr", "L1miss", "LLCmiss", "branch-misses", "loads", "stores", "task"};
//---------------------------------------------------------------------------
/// Resets the fake kernel and clears PERF_BUILDID_DIR for the test
class PerfCountersTest : public ::testing::Test {
    /// The variable's value before the test
    optional<string> savedBuildIdDir;

    protected:
    void SetUp() override {
        kernel = FakeKernel();
        // Copied into a string, since the pointer from getenv need not stay valid once the
        // variable is removed.
        if (const char* value = getenv("PERF_BUILDID_DIR")) savedBuildIdDir = value;
        // While this variable is set, PerfCounters opens nothing, as NoCounters checks. A value
        // inherited from the caller's environment would empty the other tests.
        unsetenv("PERF_BUILDID_DIR");
    }
    void TearDown() override {
        // An empty optional means the variable was unset, which differs from being set to an empty
        // string.
        if (savedBuildIdDir)
            setenv("PERF_BUILDID_DIR", savedBuildIdDir->c_str(), 1);
        else
            unsetenv("PERF_BUILDID_DIR");
    }
    /// The names of the opened counters
    static vector<string> namesOf(const PerfCounters& counters) {
        // Bounded by the counter count, not the series count, so "duration" and refused counters
        // do not appear.
        vector<string> names;
        for (uint32_t index = 0; index < counters.getCounterCount(); ++index) names.push_back(counters.getName(index));
        return names;
    }
    /// The report line with scale
    static string report(const PerfCounters& counters, uint64_t scale) {
        StringOutputStream out;
        counters.printPerfCounters(out, scale);
        return out.take();
    }
    /// "%.2f" of a value
    static string fixed2(double value) {
        // Formats figures that depend on the measured time, whose text cannot be written as a
        // literal in the expected report.
        char buffer[64];
        snprintf(buffer, sizeof(buffer), "%.2f", value);
        return buffer;
    }
};
//---------------------------------------------------------------------------
TEST_F(PerfCountersTest, OpensTheStandardCountersThenTheExtraOnes) {
    // With all four types accepted no attempt is refused, so the order of the opens equals the
    // order of the names.
    kernel.acceptedTypes = {PERF_TYPE_HARDWARE, PERF_TYPE_HW_CACHE, PERF_TYPE_SOFTWARE, PERF_TYPE_RAW};
    PerfCounters counters({{0x1234, PERF_TYPE_RAW, "raw"}}, fakeCalls);

    vector<string> expectedNames = standardNames;
    expectedNames.push_back("raw");
    EXPECT_EQ(namesOf(counters), expectedNames);
    // Eight standard counters, one extra counter and the duration make ten.
    EXPECT_EQ(counters.getSeriesCount(), 10u);

    struct Event {
        uint32_t type;
        uint64_t config;
    };
    // Type and config pairs in the order of expectedNames. For type 3, the hardware cache events,
    // the config holds the cache in the low byte, the operation in the next and the result in the
    // third: 0x10002 is a read miss in the last-level cache, 0x100 a write access to the L1 data
    // cache.
    Event events[] = {{0, 0}, {0, 1}, {3, 0x10000}, {3, 0x10002}, {0, 5}, {3, 0}, {3, 0x100}, {1, 1}, {PERF_TYPE_RAW, 0x1234}};
    // Fatal on a mismatch, because the loop indexes both records up to 8.
    ASSERT_EQ(kernel.opened.size(), 9u);
    for (uint32_t index = 0; index < 9; ++index) {
        SCOPED_TRACE(expectedNames[index]);
        // Every field but these is 0
        perf_event_attr expected;
        // Clears padding and unnamed bits too, without which the byte comparison below would not
        // be meaningful.
        memset(&expected, 0, sizeof(expected));
        expected.type = events[index].type;
        // A fixed size and not sizeof, which depends on the installed kernel headers. The
        // comparison still covers the whole structure, so bytes past 112 must be 0.
        expected.size = 112;
        expected.config = events[index].config;
        // Asks for the enabled and the running time beside the value. This is why a complete
        // reading has three values.
        expected.read_format = 3;
        // The counter stays stopped until it is enabled by a control request.
        expected.disabled = 1;
        // Threads and child processes created later are counted as well.
        expected.inherit = 1;
        EXPECT_EQ(memcmp(&kernel.opened[index], &expected, sizeof(expected)), 0);
        // Pid 0 with cpu -1 counts the caller on whichever CPU it runs, and group -1 makes each
        // counter independent, so one can be refused without affecting the others.
        EXPECT_EQ(kernel.openArguments[index], (vector<int64_t>{0, -1, -1, 0}));
    }
}
//---------------------------------------------------------------------------
TEST_F(PerfCountersTest, RefusedCountersAreLeftOut) {
    // A container that permits the software counter only
    kernel.acceptedTypes = {PERF_TYPE_SOFTWARE};
    // Refused attempts still advance the numbering, so "task" keeps the descriptor of the eighth
    // attempt.
    int32_t task = 107;
    {
        // The inner scope ends the counters' life before the closed descriptors are checked.
        PerfCounters counters({}, fakeCalls);
        EXPECT_EQ(namesOf(counters), vector<string>{"task"});
        // The index is the position among the opened counters, so "task" moves from 7 to 0 when
        // the seven before it are refused.
        EXPECT_EQ(counters.indexOf("task"), 0);
        EXPECT_EQ(counters.indexOf("cycles"), -1);
        // "duration" stays the last of all nine series
        EXPECT_EQ(counters.getSeriesCount(), 9u);
        // Refused counters still count as series, so this index is 8 although just one counter is
        // open.
        EXPECT_EQ(counters.indexOf("duration"), 8);

        // start takes the first reading and stop the second. Each holds value, enabled time and
        // running time. Both times advance by 10, so nothing is scaled and the result is 5000 -
        // 1000 = 4000.
        kernel.readings[task] = {{1000, 10, 10}, {5000, 20, 20}};
        counters.start();
        counters.stop();
        EXPECT_EQ(counters.getSeries(0), vector<double>{4000});
        EXPECT_EQ(counters.getDurations().size(), 1u);
        // IPC needs instructions and cycles, GHz needs cycles and task time. A missing input gives
        // NaN, not 0.
        EXPECT_TRUE(isnan(counters.ipc()));
        EXPECT_TRUE(isnan(counters.ghz()));
        // Task time is in nanoseconds and the duration in seconds, hence the factor 1e9.
        EXPECT_DOUBLE_EQ(counters.cpus(), 4000 / counters.getDurations()[0] / 1e9);
        // Refused counters vanish from the report, while derived figures without inputs stay and
        // print as nan.
        EXPECT_EQ(report(counters, 1), ", 4000.00 task, 1 scale, nan IPC, " + fixed2(counters.cpus()) + " CPUs, nan GHz");
    }
    // The destructor closed the descriptor
    EXPECT_EQ(kernel.closed, vector<int32_t>{task});
}
//---------------------------------------------------------------------------
TEST_F(PerfCountersTest, NoCounters) {
    struct Case {
        const char* label;
        bool buildIdDir;
        vector<uint32_t> acceptedTypes;
    };
    Case cases[] = {
        {"PERF_BUILDID_DIR set", true, {PERF_TYPE_HARDWARE, PERF_TYPE_HW_CACHE, PERF_TYPE_SOFTWARE}},
        {"every counter refused", false, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        // SetUp runs once per test and not per case, so the record of the previous case is dropped
        // here.
        kernel = FakeKernel();
        kernel.acceptedTypes = c.acceptedTypes;
        // Set before construction, because that is when counters are opened.
        if (c.buildIdDir) setenv("PERF_BUILDID_DIR", "/tmp", 1);
        {
            PerfCounters counters({}, fakeCalls);
            EXPECT_EQ(counters.getCounterCount(), 0u);
            // With the variable set no open is even tried, although the kernel would accept all of
            // them. Otherwise all eight are tried and refused.
            EXPECT_EQ(kernel.opened.size(), c.buildIdDir ? 0u : 8u);
            EXPECT_EQ(counters.indexOf("duration"), static_cast<int32_t>(counters.getSeriesCount()) - 1);
            for (auto& name : standardNames) EXPECT_TRUE(isnan(counters.mean(name))) << name;
            EXPECT_TRUE(isnan(counters.meanDuration()));
            EXPECT_TRUE(isnan(counters.ipc()));
            EXPECT_TRUE(isnan(counters.cpus()));
            EXPECT_TRUE(isnan(counters.ghz()));
            // Measuring still works; the report stays empty
            counters.start();
            counters.stop();
            EXPECT_EQ(counters.getDurations().size(), 1u);
            EXPECT_EQ(report(counters, 1), "");
            EXPECT_TRUE(kernel.controls.empty());
        }
        // Checked after the scope so that the destructor has run.
        EXPECT_TRUE(kernel.closed.empty());
        // Keeps the setting from reaching the next case, which expects eight attempts.
        unsetenv("PERF_BUILDID_DIR");
    }
}
//---------------------------------------------------------------------------
TEST_F(PerfCountersTest, MeasurementsAndDerivedFigures) {
    // Without cache events L1miss, LLCmiss, loads and stores are refused. The other four keep the
    // numbers of their attempts: 100, 101, 104 and 107.
    kernel.acceptedTypes = {PERF_TYPE_HARDWARE, PERF_TYPE_SOFTWARE};
    PerfCounters counters({}, fakeCalls);
    ASSERT_EQ(namesOf(counters), (vector<string>{"cycles", "instr", "branch-misses", "task"}));
    int32_t cycles = 100, instr = 101, misses = 104, task = 107;
    // Second measurement: cycles multiplexed, scheduled half the enabled time
    kernel.readings[cycles] = {{0, 0, 0}, {3000, 100, 100}, {3000, 100, 100}, {5000, 300, 200}};
    kernel.readings[instr] = {{0, 0, 0}, {6000, 100, 100}, {6000, 100, 100}, {7600, 300, 300}};
    kernel.readings[misses] = {{0, 0, 0}, {10, 100, 100}, {10, 100, 100}, {30, 300, 300}};
    kernel.readings[task] = {{0, 0, 0}, {1000, 100, 100}, {1000, 100, 100}, {3000, 300, 300}};

    counters.start();
    counters.stop();
    counters.start();
    counters.stop();

    EXPECT_EQ(counters.getSeries(counters.indexOf("cycles")), (vector<double>{3000, 4000}));
    // Enabled and running time grow equally here, so 7600 - 6000 = 1600 is taken as it is.
    EXPECT_EQ(counters.getSeries(counters.indexOf("instr")), (vector<double>{6000, 1600}));
    EXPECT_EQ(counters.getSeries(counters.indexOf("task")), (vector<double>{1000, 2000}));
    EXPECT_EQ(counters.getDurations().size(), 2u);
    EXPECT_DOUBLE_EQ(counters.mean("cycles"), 3500);
    // The mean of the ratios per measurement, 6000 / 3000 = 2.0 and 1600 / 4000 = 0.4, which is
    // 1.2. Dividing the totals would give 7600 / 7000, about 1.09.
    EXPECT_DOUBLE_EQ(counters.ipc(), (2.0 + 0.4) / 2);
    // Cycles per nanosecond of task time in each measurement: 3000 / 1000 = 3 and 4000 / 2000 = 2,
    // with a mean of 2.5.
    EXPECT_DOUBLE_EQ(counters.ghz(), (3.0 + 2.0) / 2);
    auto durations = counters.getDurations();
    EXPECT_DOUBLE_EQ(counters.cpus(), (1000 / durations[0] + 2000 / durations[1]) / 2 / 1e9);
    EXPECT_DOUBLE_EQ(counters.meanDuration(), (durations[0] + durations[1]) / 2);

    // The report shows the last measurement divided by the scale
    EXPECT_EQ(report(counters, 4), ", 1000.00 cycles, 400.00 instr, 5.00 branch-misses, 500.00 task, 4 scale, 1.20 IPC, " + fixed2(counters.cpus()) + " CPUs, 2.50 GHz");

    // Every counter was reset and enabled before its start reading, and disabled after its end reading
    vector<pair<int32_t, uint64_t>> expectedControls;
    // Reset and enable alternate counter by counter, then the disables follow as a block in the
    // same order: 12 requests per round, 24 in all.
    for (int round = 0; round < 2; ++round) {
        for (int32_t d : {cycles, instr, misses, task}) {
            expectedControls.emplace_back(d, PERF_EVENT_IOC_RESET);
            expectedControls.emplace_back(d, PERF_EVENT_IOC_ENABLE);
        }
        for (int32_t d : {cycles, instr, misses, task}) expectedControls.emplace_back(d, PERF_EVENT_IOC_DISABLE);
    }
    EXPECT_EQ(kernel.controls, expectedControls);

    counters.clear();
    // Covers "duration" as well, since the series count includes it. After clearing, a mean is NaN
    // again.
    for (uint32_t index = 0; index < counters.getSeriesCount(); ++index) EXPECT_TRUE(counters.getSeries(index).empty()) << index;
    EXPECT_TRUE(isnan(counters.mean("cycles")));
}
//---------------------------------------------------------------------------
TEST_F(PerfCountersTest, ShortReadIsReportedAndMeasuringGoesOn) {
    kernel.acceptedTypes = {PERF_TYPE_SOFTWARE};
    PerfCounters counters({{2, PERF_TYPE_SOFTWARE, "faults"}}, fakeCalls);
    // The extra counter is the ninth attempt, which gives descriptor 108.
    ASSERT_EQ(namesOf(counters), (vector<string>{"task", "faults"}));
    int32_t task = 107, faults = 108;
    // The start reading has two values, so the read returns 16 bytes instead of 24. The stop
    // reading is complete.
    kernel.readings[task] = {{0, 1}, {500, 10, 10}};
    kernel.readings[faults] = {{0, 0, 0}, {7, 10, 10}};
    testing::internal::CaptureStderr();
    counters.start();
    counters.stop();
    // The exact comparison also shows that the message comes once, for the start reading alone.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error reading counter task\n");
    // The failure of one counter must not disturb the next one: 7 - 0 = 7.
    EXPECT_EQ(counters.getSeries(1), vector<double>{7});
    EXPECT_EQ(counters.getDurations().size(), 1u);
}
//---------------------------------------------------------------------------
TEST_F(PerfCountersTest, SystemCounters) {
    // Counters this machine permits, none where it refuses them all
    PerfCounters counters;
    for (uint32_t index = 0; index < counters.getCounterCount(); ++index) EXPECT_EQ(counters.indexOf(counters.getName(index)), static_cast<int32_t>(index));
    EXPECT_EQ(counters.indexOf("duration"), static_cast<int32_t>(counters.getSeriesCount()) - 1);
    testing::internal::CaptureStderr();
    // Volatile, so that the compiler must keep the loop that gives the counters something to
    // measure.
    volatile uint64_t sink = 0;
    for (int round = 0; round < 2; ++round) {
        counters.start();
        for (uint64_t index = 0; index < 100000; ++index) sink = sink + index * index;
        counters.stop();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (uint32_t index = 0; index < counters.getCounterCount(); ++index) {
        SCOPED_TRACE(counters.getName(index));
        ASSERT_EQ(counters.getSeries(index).size(), 2u);
        // On a real kernel a counter may get no time on the hardware, so NaN is accepted beside
        // values from 0 up.
        for (double value : counters.getSeries(index)) EXPECT_TRUE(isnan(value) || value >= 0) << value;
    }
    EXPECT_EQ(counters.getDurations().size(), 2u);
    string line = report(counters, 1);
    // The figures vary by machine, so just the frame of the line is checked: the leading
    // separator, the scale and the unit at the end.
    if (counters.getCounterCount()) {
        EXPECT_EQ(line.substr(0, 2), ", ");
        EXPECT_NE(line.find(" scale, "), string::npos);
        EXPECT_EQ(line.substr(line.size() - 4), " GHz");
    } else {
        EXPECT_EQ(line, "");
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
