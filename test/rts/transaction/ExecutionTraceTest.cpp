/*
 * Checks what an execution trace records and writes out. A fixture fills a trace with events at
 * fixed offsets from process start, so the event document and the summary can be compared as whole
 * strings, and a dumped file with the document. The other tests work on fresh traces and look at
 * event order, thread bounds, step names across resets and the two settings. A trace is reset
 * before events are begun, since the reset decides which threads have event lists.
 */
#include "rts/transaction/ExecutionTrace.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace executiontracetest {
//---------------------------------------------------------------------------
using namespace talvo;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Microseconds since process start, as the trace writes a time
uint64_t micros(int64_t time) { return static_cast<uint64_t>((time - ExecutionTrace::processStart()) / 1000); }
//---------------------------------------------------------------------------
/// A trace of two threads with fixed times: step 3 ended, step 4 open;
/// thread 0 ran step 3, thread 1 compiled step 4
class TraceTest : public ::testing::Test {
    protected:
    /// The trace
    ExecutionTrace trace;
    /// The base time
    int64_t base = ExecutionTrace::processStart() + 5'000'000;

    void SetUp() override {
        trace.reset(2, 5);
        // Assigning the whole event replaces whatever beginStep recorded, so no clock reading
        // reaches the expected texts. Times are in nanoseconds: 2'500'000 is written as a duration
        // of 2500.
        TraceEvent* step3 = trace.beginStep(3);
        *step3 = {3, 0, base, base + 2'500'000};
        // An end of 0 marks the step as still open: the event document gives it a begin entry
        // without a duration, the summary a duration of 0.
        TraceEvent* step4 = trace.beginStep(4);
        *step4 = {4, 0, base + 3'000'000, 0};
        TraceEvent* morsel = trace.beginEvent(TraceEvent::Execution, 3, 0);
        *morsel = {3, 0, base + 1000, base + 9000};
        // The second field is 1 * 16 + 1 = 17 for a compilation on thread 1, where the execution
        // on thread 0 above has 0. It must agree with the arguments of beginEvent, as the
        // assignment overwrites it.
        TraceEvent* compile = trace.beginEvent(TraceEvent::Compilation, 4, 1);
        *compile = {4, 1 * 16 + 1, base + 3'000'000, base + 4'000'000};
        trace.registerStepNames([](uint32_t step) { return "step" + std::to_string(step); });
    }
    /// The trace event document
    std::string events() {
        StringOutputStream out;
        trace.writeEvents(out);
        return out.str();
    }
};
//---------------------------------------------------------------------------
TEST_F(TraceTest, WritesTheTraceEventDocument) {
    std::string pid = std::to_string(getpid());
    std::string ts = std::to_string(micros(base)), ts4 = std::to_string(micros(base + 3'000'000));
    // Steps come first, under tid 0, then the events of the threads, thread t under tid t + 1.
    // With base at 5000 microseconds, the morsel runs from 5001 to 5009 and gets a duration of 8;
    // step 4 and its compilation start at 8000.
    std::string expected = "{\"traceEvents\":[{\"name\":\"step3\", \"cat\":\"step\", \"ph\":\"X\", \"pid\":" + pid + ", \"tid\":0, \"ts\":" + ts + ", \"dur\":2500}, " +
                           "{\"name\":\"step4\", \"cat\":\"step\", \"ph\":\"B\", \"pid\":" + pid + ", \"tid\":0, \"ts\":" + ts4 + "}, " +
                           "{\"name\":\"step3\", \"cat\":\"execution\", \"ph\":\"X\", \"pid\":" + pid + ", \"tid\":1, \"ts\":" + std::to_string(micros(base + 1000)) + ", \"dur\":" + std::to_string(micros(base + 9000) - micros(base + 1000)) + "}, " +
                           "{\"name\":\"compile step4\", \"cat\":\"compilation\", \"ph\":\"X\", \"pid\":" + pid + ", \"tid\":2, \"ts\":" + ts4 + ", \"dur\":1000}], \"displayTimeUnit\":\"ms\"}";
    EXPECT_EQ(events(), expected);
}
//---------------------------------------------------------------------------
TEST_F(TraceTest, WritesTheSummaryLastStepFirst) {
    std::string ts = std::to_string(micros(base)), ts4 = std::to_string(micros(base + 3'000'000));
    StringOutputStream plain;
    trace.writeSummary(plain, false);
    EXPECT_EQ(plain.str(), "{\"steps\":[{\"id\":4,\"name\":\"step4\",\"timestamp\":" + ts4 + ",\"duration\":0},{\"id\":3,\"name\":\"step3\",\"timestamp\":" + ts + ",\"duration\":2500}]}");
    // The flag changes nothing but the quotes: each one is written twice.
    StringOutputStream doubled;
    trace.writeSummary(doubled, true);
    EXPECT_EQ(doubled.str(), "{\"\"steps\"\":[{\"\"id\"\":4,\"\"name\"\":\"\"step4\"\",\"\"timestamp\"\":" + ts4 + ",\"\"duration\"\":0},{\"\"id\"\":3,\"\"name\"\":\"\"step3\"\",\"\"timestamp\"\":" + ts + ",\"\"duration\"\":2500}]}");
}
//---------------------------------------------------------------------------
TEST_F(TraceTest, DumpsNumberedFilesNamedInTheSummary) {
    // The files go to the working directory: a fresh one for the test
    auto saved = std::filesystem::current_path();
    auto directory = std::filesystem::temp_directory_path() / ("tracetest" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    std::filesystem::current_path(directory);
    trace.dump();
    uint64_t first = *trace.getDumpNumber();
    trace.dump();
    uint64_t second = *trace.getDumpNumber();
    // The working directory belongs to the whole process, so it is put back before the checks,
    // which reach the files through the path in directory.
    std::filesystem::current_path(saved);

    // Only the distance is checked, so the test does not depend on the number that a first dump
    // gets.
    EXPECT_EQ(second, first + 1);
    std::ifstream file(directory / ("dump" + std::to_string(second) + ".trace"));
    std::stringstream contents;
    contents << file.rdbuf();
    EXPECT_EQ(contents.str(), events());
    EXPECT_TRUE(std::filesystem::exists(directory / ("dump" + std::to_string(first) + ".trace")));
    StringOutputStream summary;
    trace.writeSummary(summary, true);
    // A backward search from position 0 can match only there, which makes this a prefix test: the
    // summary names the latest dump ahead of the steps.
    EXPECT_EQ(summary.str().rfind("{\"\"morseltrace\"\":\"\"dump" + std::to_string(second) + ".trace\"\",\"\"steps\"\":[", 0), 0u) << summary.str();
    std::filesystem::remove_all(directory);
}
//---------------------------------------------------------------------------
TEST(ExecutionTrace, SecondBlockOfMorselEventsKeepsTheOrder) {
    ExecutionTrace trace;
    trace.reset(3, 1);
    // Five events more than blockEvents force a second block. The index serves as step number, so
    // a lost, repeated or swapped event shows in the walk below.
    for (uint32_t index = 0; index < ExecutionTrace::blockEvents + 5; ++index) trace.beginEvent(TraceEvent::Execution, index, 2)->finish();
    uint32_t expected = 0;
    trace.forEachMorselEvent(2, [&](const TraceEvent& event) {
        EXPECT_EQ(event.step, expected++);
        EXPECT_EQ(event.thread(), 2u);
        EXPECT_NE(event.end, 0);
    });
    // The walk alone would not notice events missing at the end; the count does.
    EXPECT_EQ(expected, ExecutionTrace::blockEvents + 5);
    uint32_t others = 0;
    trace.forEachMorselEvent(0, [&](const TraceEvent&) { ++others; });
    EXPECT_EQ(others, 0u);
    // A reset drops the events
    trace.reset(3, 1);
    trace.forEachMorselEvent(2, [&](const TraceEvent&) { ++others; });
    EXPECT_EQ(others, 0u);
}
//---------------------------------------------------------------------------
TEST(ExecutionTrace, ThreadOutsideTheListsIsAnError) {
    ExecutionTrace trace;
    trace.reset(2, 1);
    EXPECT_THROW(trace.beginEvent(TraceEvent::Execution, 1, 2), RuntimeException);
}
//---------------------------------------------------------------------------
TEST(ExecutionTrace, StepNamesOfEarlierRunsStay) {
    ExecutionTrace trace;
    trace.reset(1, 3);
    trace.beginStep(1)->finish();
    trace.registerStepNames([](uint32_t) { return std::string("first"); });
    trace.reset(1, 3);
    trace.beginStep(1)->finish();
    trace.beginStep(2)->finish();
    trace.registerStepNames([](uint32_t) { return std::string("second"); });
    // A reset keeps the names: step 1 was named in the first run, and the second registration only
    // adds step 2. Step events are dropped instead, so two remain and not three.
    EXPECT_EQ(trace.getStepNames().at(1), "first");
    EXPECT_EQ(trace.getStepNames().at(2), "second");
    EXPECT_EQ(trace.getStepEvents().size(), 2u);
}
//---------------------------------------------------------------------------
TEST(ExecutionTrace, SettingsDecideWhatRecords) {
    ExecutionTrace trace;
    struct Case {
        const char* steps;
        const char* morsels;
        bool active, recordsMorsels;
    };
    // Each round sets both settings, so no case depends on the one before. The last case shows
    // that tracing morsels turns recording on even with tracesteps off.
    for (auto c : {Case{"off", "off", false, false}, Case{"on", "off", true, false}, Case{"off", "on", true, true}}) {
        SCOPED_TRACE(std::string("tracesteps ") + c.steps + ", tracemorsels " + c.morsels);
        ASSERT_TRUE(findSetting("tracesteps")->set(c.steps));
        ASSERT_TRUE(findSetting("tracemorsels")->set(c.morsels));
        EXPECT_EQ(ExecutionTrace::recording(), c.active);
        EXPECT_EQ(ExecutionTrace::morselsFor(&trace), c.recordsMorsels ? &trace : nullptr);
    }
    // The settings outlive the test, so later tests in the process would otherwise run with
    // tracing on.
    findSetting("tracesteps")->reset();
    findSetting("tracemorsels")->reset();
    EXPECT_EQ(findSetting("tracesteps")->getHelp(), "Record an execution trace for step functions?");
    EXPECT_EQ(findSetting("tracemorsels")->getHelp(), "Record an execution trace for each morsel?");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
