#pragma once
//---------------------------------------------------------------------------
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
struct perf_event_attr;
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputStream;
//---------------------------------------------------------------------------
/// The system calls behind performance counters; tests replace them
struct PerfEventCalls {
    /// perf_event_open; returns the descriptor or -1
    int32_t (*open)(perf_event_attr* attributes, int32_t pid, int32_t cpu, int32_t group, uint64_t flags);
    /// ioctl without argument
    int32_t (*control)(int32_t descriptor, uint64_t request);
    /// read; returns the number of bytes read or -1
    int64_t (*read)(int32_t descriptor, void* buffer, uint64_t length);
    /// close
    int32_t (*close)(int32_t descriptor);

    /// The operating system's calls
    static const PerfEventCalls& system();
};
//---------------------------------------------------------------------------
/// A counter to measure besides the standard ones
struct PerfCounterDefinition {
    /// The event within its type
    uint64_t config;
    /// The event type (0 hardware, 1 software, 3 hardware cache, ...)
    uint32_t type;
    /// The name in reports
    std::string name;
};
//---------------------------------------------------------------------------
/// One opened counter with the readings of its current measurement
struct PerfCounter {
    /// A reading: value, time enabled, time running
    using Reading = std::array<uint64_t, 3>;

    /// The event type
    uint32_t type = 0;
    /// The event within its type
    uint64_t config = 0;
    /// The counter's descriptor
    int32_t descriptor = -1;
    /// The reading at the start of the measurement
    Reading startReading{};
    /// The reading at its end
    Reading endReading{};

    /// The counted value of the measurement, scaled up by the share of the
    /// time the kernel actually had the counter scheduled
    double scaledValue() const;
};
//---------------------------------------------------------------------------
/// Hardware and software performance counters of the calling process around
/// a piece of work, with one series of measurements per counter. Counters the
/// system refuses are left out; without any, nothing is measured or printed.
/// Used by one thread.
class PerfCounters {
    /// The system calls
    PerfEventCalls calls;
    /// The opened counters
    std::vector<PerfCounter> counters;
    /// The counters' names, parallel to counters
    std::vector<std::string> names;
    /// One series per counter added; the last is the "duration" series
    std::vector<std::vector<double>> series;
    /// Start of the current measurement
    std::chrono::steady_clock::time_point startTime;
    /// End of the current measurement
    std::chrono::steady_clock::time_point stopTime;

    /// Read a counter into reading; reports a short read
    void readCounter(uint32_t index, PerfCounter::Reading& reading);

    public:
    /// Opens the standard counters and then the extra ones; none at all when
    /// the environment variable PERF_BUILDID_DIR is set
    explicit PerfCounters(const std::vector<PerfCounterDefinition>& extraCounters = {}, const PerfEventCalls& calls = PerfEventCalls::system());
    /// Destructor; closes the counters
    ~PerfCounters();

    PerfCounters(const PerfCounters&) = delete;
    PerfCounters& operator=(const PerfCounters&) = delete;

    /// Reset, enable and read every counter, then take the start time
    void start();
    /// Take the stop time, read and disable every counter and append the measurement to the series
    void stop();
    /// Empty every series
    void clear();

    /// The number of opened counters
    uint32_t getCounterCount() const { return static_cast<uint32_t>(counters.size()); }
    /// The name of an opened counter
    const std::string& getName(uint32_t index) const { return names[index]; }
    /// The number of series, the "duration" series included
    uint32_t getSeriesCount() const { return static_cast<uint32_t>(series.size()); }
    /// A series; "duration" is the last one
    const std::vector<double>& getSeries(uint32_t index) const { return series[index]; }
    /// A copy of the "duration" series (elapsed seconds per measurement)
    std::vector<double> getDurations() const { return series.back(); }

    /// The series index of a counter name or "duration"; -1 when there is none
    int32_t indexOf(std::string_view name) const;
    /// The mean of a counter's series or of "duration"; NaN when unknown or empty
    double mean(std::string_view name) const;
    /// The mean of the "duration" series
    double meanDuration() const;
    /// The mean of numerator[i] / denominator[i] over the numerator series; NaN for index -1
    double meanRatio(int32_t numerator, int32_t denominator) const;
    /// Instructions per cycle
    double ipc() const;
    /// Task-clock time per elapsed time, as a number of CPUs
    double cpus() const;
    /// Cycles per task-clock nanosecond
    double ghz() const;

    /// Print ", <value / scale> <name>" per counter of the current measurement,
    /// then the scale and the derived figures, without a line end; nothing
    /// when there are no counters
    void printPerfCounters(OutputStream& out, uint64_t scale) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
