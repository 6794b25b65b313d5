#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputStream;
template <typename T>
class TypedSetting;
//---------------------------------------------------------------------------
/// The setting `tracesteps`: record step events of plan runs
extern TypedSetting<bool> traceStepsSetting;
/// The setting `tracemorsels`: record step and morsel events of plan runs
extern TypedSetting<bool> traceMorselsSetting;
//---------------------------------------------------------------------------
/// One recorded interval: a step event, or a morsel event of one thread.
/// Times are steady-clock nanoseconds.
struct TraceEvent {
    /// The kinds of morsel events
    enum Kind : uint8_t {
        /// A morsel or a serial step ran
        Execution = 0,
        /// The code backend compiled in the background
        Compilation = 1
    };

    /// The step number
    uint32_t step;
    /// Morsel events: thread index * 16 + kind; step events: 0
    uint32_t threadAndKind;
    /// The start time
    int64_t start;
    /// The end time; 0 until finished
    int64_t end;

    /// Sets the end time to now; a plain store by the thread that ends the event
    void finish();
    /// The thread index of a morsel event
    uint32_t thread() const { return threadAndKind / 16; }
    /// The kind of a morsel event
    uint32_t kind() const { return threadAndKind % 16; }
};
//---------------------------------------------------------------------------
/// A step event and a morsel event that end together; either may be null.
/// Events still open end with the scope.
struct TraceScope {
    /// The step event, or null
    TraceEvent* stepEvent = nullptr;
    /// The morsel event, or null
    TraceEvent* morselEvent = nullptr;

    /// Constructor
    TraceScope() = default;
    /// Destructor; finishes what is still open
    ~TraceScope() { finish(); }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

    /// Finishes the morsel event, then the step event
    void finish();
};
//---------------------------------------------------------------------------
/// The execution trace of a transaction: when each step and each morsel of
/// the most recent traced plan run started and ended, per thread. Morsel
/// events go to per-thread lists of event blocks, so each thread appends
/// without a lock; step events are appended by one thread at a time (the
/// one running the serial work or scheduling a parallel step). It can be
/// written as a trace event file and as a compact step summary once the run
/// has ended.
class ExecutionTrace {
    public:
    /// Morsel events per block
    static constexpr uint32_t blockEvents = 1024;
    /// Gives the name of a step number
    using StepNameResolver = std::function<std::string(uint32_t step)>;

    private:
    /// A block of morsel events, allocated zero-filled
    struct EventBlock {
        /// The events
        TraceEvent events[blockEvents];
        /// The following block, or null
        EventBlock* next;
    };
    /// The morsel events of one thread; touched only by that thread while a run records
    struct ThreadEvents {
        /// The first block, or null
        EventBlock* first = nullptr;
        /// The last block, or null
        EventBlock* last = nullptr;
        /// The next free event of the last block
        TraceEvent* nextFree = nullptr;
        /// The end of the last block's events
        TraceEvent* limit = nullptr;
    };

    /// The step events in the order begun; a deque, so that pointers to
    /// events stay valid while more are appended
    std::deque<TraceEvent> stepEvents;
    /// The morsel events per thread index
    std::vector<ThreadEvents> threadEvents;
    /// The number N of the last file written by dump
    std::optional<uint64_t> dumpNumber;
    /// The names of the steps; kept across runs of one plan
    std::map<uint32_t, std::string> stepNames;
    /// The serial number of the plan whose runs named the steps; 0 for none
    uint64_t namesPlan = 0;

    /// Frees every event block
    void freeBlocks();
    /// Appends a block to a thread's list
    static void addBlock(ThreadEvents& thread);
    /// The name of a step; empty when unknown
    const std::string& stepName(uint32_t step) const;

    public:
    /// Constructor
    ExecutionTrace();
    /// Destructor
    ~ExecutionTrace();
    ExecutionTrace(const ExecutionTrace&) = delete;
    ExecutionTrace& operator=(const ExecutionTrace&) = delete;

    /// Whether `tracesteps` or `tracemorsels` is on
    static bool recording();
    /// The trace when `tracemorsels` is on, else null
    static ExecutionTrace* morselsFor(ExecutionTrace* trace);
    /// The steady-clock time at process start, in nanoseconds
    static int64_t processStart();
    /// The current steady-clock time in nanoseconds
    static int64_t now();

    /// Empties the events for a run of threadCount threads over stepCount
    /// steps; the step names stay
    void reset(uint32_t threadCount, uint32_t stepCount);
    /// Forgets the step names when they are not those of the plan with the
    /// given serial number, whose runs name the steps from now on
    void keepNamesOf(uint64_t plan);
    /// Begins a step event
    TraceEvent* beginStep(uint32_t step);
    /// Begins a morsel event of a thread; a thread index outside the thread
    /// lists raises an error
    TraceEvent* beginEvent(uint8_t kind, uint32_t step, uint32_t thread);
    /// Names the steps of all step events that have no name yet
    void registerStepNames(const StepNameResolver& resolver);

    /// Writes the trace to the file "dump<N>.trace", N counting the dumps of
    /// the process from 0
    void dump();
    /// Writes the trace event document of dump to a stream
    void writeEvents(OutputStream& out) const;
    /// Writes the step summary; doubledQuotes doubles every quote character
    void writeSummary(OutputStream& out, bool doubledQuotes) const;
    /// Writes the trace of a completed run as the settings ask: the file of
    /// dump when tracemorsels is on, then the summary as one line on
    /// standard error
    void report();

    /// The step events
    const std::deque<TraceEvent>& getStepEvents() const { return stepEvents; }
    /// The number of thread lists
    uint32_t getThreadCount() const { return static_cast<uint32_t>(threadEvents.size()); }
    /// Calls a function for every morsel event of a thread, in order
    void forEachMorselEvent(uint32_t thread, const std::function<void(const TraceEvent&)>& function) const;
    /// The dump number, when dumped
    const std::optional<uint64_t>& getDumpNumber() const { return dumpNumber; }
    /// The step names
    const std::map<uint32_t, std::string>& getStepNames() const { return stepNames; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
