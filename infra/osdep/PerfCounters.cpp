/*
 * Measures stretches of a program with Linux perf events and a steady clock, keeping one value per
 * counter and measurement so that means and ratios can be taken over repetitions. The constructor
 * opens the events disabled; a start then stop pair brackets one measurement, and stop appends the
 * scaled counts and the elapsed seconds to the series. The counters, their names and the leading
 * series share one index, while the last series holds the durations. The queries and the printed
 * report read these series, and counters that could not be opened show up there as NaN. Event
 * system calls go through a table of functions, which a caller of the constructor can replace.
 */
#include "infra/osdep/PerfCounters.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/OutputStream.hpp"
#include <cstdlib>
#include <cstring>
#include <limits>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The size of the attribute record the counters are opened with
constexpr uint32_t attributeSize = 112;
static_assert(PERF_ATTR_SIZE_VER5 == attributeSize);
/// The read format: the value with the total times enabled and running
constexpr uint64_t readFormat = PERF_FORMAT_TOTAL_TIME_ENABLED | PERF_FORMAT_TOTAL_TIME_RUNNING;
// The value 3 means that only the two time bits are set, so a read yields three 64-bit words in
// the order value, enabled, running. scaledValue indexes them as 0, 1 and 2; another format bit
// would change that layout.
static_assert(readFormat == 3);
//---------------------------------------------------------------------------
/// The standard counters, in report order
const PerfCounterDefinition standardCounters[] = {
    {PERF_COUNT_HW_CPU_CYCLES, PERF_TYPE_HARDWARE, "cycles"},
    {PERF_COUNT_HW_INSTRUCTIONS, PERF_TYPE_HARDWARE, "instr"},
    {0x10000, PERF_TYPE_HW_CACHE, "L1miss"},
    {0x10002, PERF_TYPE_HW_CACHE, "LLCmiss"},
    {PERF_COUNT_HW_BRANCH_MISSES, PERF_TYPE_HARDWARE, "branch-misses"},
    {0, PERF_TYPE_HW_CACHE, "loads"},
    {0x100, PERF_TYPE_HW_CACHE, "stores"},
    {PERF_COUNT_SW_TASK_CLOCK, PERF_TYPE_SOFTWARE, "task"},
};
//---------------------------------------------------------------------------
int32_t systemOpen(perf_event_attr* attributes, int32_t pid, int32_t cpu, int32_t group, uint64_t flags)
// perf_event_open has no library wrapper
{
    return static_cast<int32_t>(syscall(SYS_perf_event_open, attributes, pid, cpu, group, flags));
}
//---------------------------------------------------------------------------
int32_t systemControl(int32_t descriptor, uint64_t request)
// ioctl without argument
{
    // With the argument 0 the request acts on this one event, not on a group.
    return ioctl(descriptor, request, 0);
}
//---------------------------------------------------------------------------
int64_t systemRead(int32_t descriptor, void* buffer, uint64_t length)
// read
{
    return ::read(descriptor, buffer, length);
}
//---------------------------------------------------------------------------
int32_t systemClose(int32_t descriptor)
// close
{
    return ::close(descriptor);
}
//---------------------------------------------------------------------------
double meanOf(const std::vector<double>& values)
// The arithmetic mean; NaN without values
{
    double sum = 0;
    for (double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const PerfEventCalls& PerfEventCalls::system()
// The operating system's calls
{
    // Built once on first use and kept until the process exits, so references to it stay valid
    // during normal running.
    static const PerfEventCalls calls{systemOpen, systemControl, systemRead, systemClose};
    return calls;
}
//---------------------------------------------------------------------------
double PerfCounter::scaledValue() const
// The counted value corrected for multiplexing
{
    // The kernel may rotate events over too few hardware counters, so an event can be enabled
    // longer than it runs. The count is extrapolated by that factor: enabled 200, running 100 and
    // counted 50 give 200 / 100 * 50 = 100. An event that never ran in the interval has running 0
    // and count 0, which gives NaN.
    double enabled = static_cast<double>(endReading[1] - startReading[1]);
    double running = static_cast<double>(endReading[2] - startReading[2]);
    return enabled / running * static_cast<double>(endReading[0] - startReading[0]);
}
//---------------------------------------------------------------------------
PerfCounters::PerfCounters(const std::vector<PerfCounterDefinition>& extraCounters, const PerfEventCalls& calls)
    : calls(calls)
// Constructor
{
    // With this variable set no event is opened. The single series left is the one for durations,
    // so start and stop still time the work, counter means and ratios are NaN, and the report
    // prints nothing.
    if (std::getenv("PERF_BUILDID_DIR")) {
        series.resize(1);
        return;
    }

    // Adds to all three vectors together, which keeps their indexes aligned.
    auto add = [&](const PerfCounterDefinition& definition) {
        PerfCounter counter;
        counter.type = definition.type;
        counter.config = definition.config;
        counters.push_back(counter);
        names.push_back(definition.name);
        series.emplace_back();
    };
    for (auto& definition : standardCounters) add(definition);
    for (auto& definition : extraCounters) add(definition);
    series.emplace_back();

    // Open the counters; a refused one goes, its series stays so that
    // "duration" remains the last
    uint32_t kept = 0;
    // Compacts the opened counters to the front. If 2 of the 8 standard counters are refused and
    // there are no extra ones, 6 counters and names remain beside 9 series: 0 to 5 are in use, 6
    // and 7 stay empty, and 8 holds the durations.
    for (uint32_t index = 0; index < counters.size(); ++index) {
        PerfCounter& counter = counters[index];
        perf_event_attr attributes;
        memset(&attributes, 0, sizeof(attributes));
        attributes.type = counter.type;
        // Tells the kernel how many bytes of the record to interpret, independent of the size the
        // installed header gives the structure.
        attributes.size = attributeSize;
        attributes.config = counter.config;
        attributes.read_format = readFormat;
        attributes.disabled = 1;
        // Tasks created after the open are counted too; threads already running at that point are
        // not, so worker threads have to start after construction.
        attributes.inherit = 1;
        // Counts the calling thread (pid 0) on whichever CPU it runs (-1). Group -1 makes each
        // event its own leader, so the kernel schedules them independently and each needs its own
        // scaling.
        counter.descriptor = calls.open(&attributes, 0, -1, -1, 0);
        if (counter.descriptor < 0) continue;
        if (kept != index) {
            counters[kept] = counter;
            names[kept] = std::move(names[index]);
        }
        ++kept;
    }
    counters.resize(kept);
    names.resize(kept);
}
//---------------------------------------------------------------------------
PerfCounters::~PerfCounters()
// Destructor
{
    // Only successfully opened descriptors are left here, as the constructor dropped the refused
    // ones.
    for (auto& counter : counters) calls.close(counter.descriptor);
}
//---------------------------------------------------------------------------
void PerfCounters::readCounter(uint32_t index, PerfCounter::Reading& reading)
// Read a counter; report a short read and go on
{
    // The cast keeps the comparison signed, so that a failed read returning -1 is reported like a
    // short one.
    if (calls.read(counters[index].descriptor, reading.data(), sizeof(reading)) != static_cast<int64_t>(sizeof(reading))) {
        auto& err = OStreamOutputStream::standardError();
        err.writeText("Error reading counter ").write(names[index]).newline();
    }
}
//---------------------------------------------------------------------------
void PerfCounters::start()
// Reset, enable and read every counter, then take the start time
{
    for (uint32_t index = 0; index < counters.size(); ++index) {
        // The reset clears the count but not the enabled and running times, which is why a start
        // reading is taken and subtracted later.
        calls.control(counters[index].descriptor, PERF_EVENT_IOC_RESET);
        calls.control(counters[index].descriptor, PERF_EVENT_IOC_ENABLE);
        readCounter(index, counters[index].startReading);
    }
    // Taken last here and first in stop, so that the system calls on the counters stay out of the
    // duration.
    startTime = std::chrono::steady_clock::now();
}
//---------------------------------------------------------------------------
void PerfCounters::stop()
// Take the stop time, read and disable every counter, append the measurement
{
    stopTime = std::chrono::steady_clock::now();
    for (uint32_t index = 0; index < counters.size(); ++index) {
        readCounter(index, counters[index].endReading);
        calls.control(counters[index].descriptor, PERF_EVENT_IOC_DISABLE);
        // Each stop adds one value to every open counter's series and one to the durations;
        // meanRatio depends on these equal lengths.
        series[index].push_back(counters[index].scaledValue());
    }
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(stopTime - startTime).count();
    series.back().push_back(static_cast<double>(nanos) / 1e9);
}
//---------------------------------------------------------------------------
void PerfCounters::clear()
// Empty every series
{
    for (auto& values : series) values.clear();
}
//---------------------------------------------------------------------------
int32_t PerfCounters::indexOf(std::string_view name) const
// The series index of a counter name or "duration"
{
    // Tested before the names, so a counter called "duration" could not be reached by name.
    if (name == "duration") return static_cast<int32_t>(series.size()) - 1;
    for (uint32_t index = 0; index < names.size(); ++index)
        if (names[index] == name) return static_cast<int32_t>(index);
    // Also the result for a counter that was refused, since its name was removed; the callers turn
    // it into NaN.
    return -1;
}
//---------------------------------------------------------------------------
double PerfCounters::mean(std::string_view name) const
// The mean of a named series
{
    int32_t index = indexOf(name);
    if (index < 0) return std::numeric_limits<double>::quiet_NaN();
    return meanOf(series[index]);
}
//---------------------------------------------------------------------------
double PerfCounters::meanDuration() const
// The mean of the "duration" series
{
    return meanOf(series.back());
}
//---------------------------------------------------------------------------
double PerfCounters::meanRatio(int32_t numerator, int32_t denominator) const
// The mean of the element-wise ratios of two series
{
    if (numerator < 0 || denominator < 0) return std::numeric_limits<double>::quiet_NaN();
    auto& top = series[numerator];
    auto& bottom = series[denominator];
    double sum = 0;
    // Averages the ratios instead of dividing the sums: 10/5 and 10/10 give 1.5, where 20/15 would
    // give 1.33. Without measurements the result is 0/0, thus NaN.
    for (uint64_t index = 0; index < top.size(); ++index) sum += top[index] / bottom[index];
    return sum / static_cast<double>(top.size());
}
//---------------------------------------------------------------------------
double PerfCounters::ipc() const
// Instructions per cycle
{
    return meanRatio(indexOf("instr"), indexOf("cycles"));
}
//---------------------------------------------------------------------------
double PerfCounters::cpus() const
// Task-clock nanoseconds per elapsed second, as CPUs
{
    // The task clock counts nanoseconds and the durations are seconds: 4e9 ns of task time in 2 s
    // give 2e9, and dividing by 1e9 yields 2 CPUs.
    return meanRatio(indexOf("task"), indexOf("duration")) / 1e9;
}
//---------------------------------------------------------------------------
double PerfCounters::ghz() const
// Cycles per task-clock nanosecond
{
    // Cycles per nanosecond equal GHz without conversion: 3e9 cycles in 1e9 ns are 3.
    return meanRatio(indexOf("cycles"), indexOf("task"));
}
//---------------------------------------------------------------------------
void PerfCounters::printPerfCounters(OutputStream& out, uint64_t scale) const
// Print the current measurement and the derived figures on one line
{
    if (counters.empty()) return;
    std::string line;
    auto appendFixed = [&line](double value) { formatDouble(line, "f2", 2, &value); };
    for (uint32_t index = 0; index < counters.size(); ++index) {
        line += ", ";
        // Uses the readings of the latest measurement, divided by scale, for instance to show
        // counts per operation. The IPC, CPUs and GHz figures below are instead means over all
        // measurements since the last clear.
        appendFixed(counters[index].scaledValue() / static_cast<double>(scale));
        line += ' ';
        line += names[index];
    }
    line += ", ";
    formatUnsigned(line, nullptr, 0, scale);
    line += " scale, ";
    appendFixed(ipc());
    line += " IPC, ";
    appendFixed(cpus());
    line += " CPUs, ";
    appendFixed(ghz());
    line += " GHz";
    // The text begins with a separator and ends without a newline, so it continues a line that the
    // caller has begun and has to finish.
    out.write(line);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
