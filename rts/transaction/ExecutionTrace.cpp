#include "rts/transaction/ExecutionTrace.hpp"
#include "infra/osdep/File.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/JSONWriter.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TypedSetting<bool> traceStepsSetting("tracesteps", "Record an execution trace for step functions?", false);
TypedSetting<bool> traceMorselsSetting("tracemorsels", "Record an execution trace for each morsel?", false);
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* executionTraceSource = "rts/transaction/ExecutionTrace";
/// The time at process start; all trace times are written relative to it
const int64_t processStartTime = ExecutionTrace::now();
/// The number of the next dump file of the process
std::atomic<uint64_t> nextDumpNumber{0};
//---------------------------------------------------------------------------
/// Microseconds since process start, as the trace files write them
uint64_t sinceStart(int64_t time)
// Truncates toward zero
{
    return static_cast<uint64_t>((time - processStartTime) / 1000);
}
//---------------------------------------------------------------------------
/// The duration written for an ended event: end and start converted separately
int64_t durationOf(const TraceEvent& event)
// Truncation of both ends, as the viewers line events up
{
    return (event.end - processStartTime) / 1000 - static_cast<int64_t>(sinceStart(event.start));
}
//---------------------------------------------------------------------------
/// The name of the dump file of number N
std::string dumpFileName(uint64_t number)
// "dump<N>.trace"
{
    return "dump" + std::to_string(number) + ".trace";
}
//---------------------------------------------------------------------------
/// Writes "ph", "pid", the thread and "ts" and "dur" of an event
void writeTiming(JSONWriter::Object& element, const TraceEvent& event, uint32_t tid)
// "dur" only for an ended event
{
    element.writeString("ph", event.end ? "X" : "B");
    element.writeInt("pid", getpid());
    element.writeUnsigned("tid", tid);
    element.writeUnsigned("ts", sinceStart(event.start));
    if (event.end) element.writeInt("dur", durationOf(event));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void TraceEvent::finish()
// Records the end time
{
    end = ExecutionTrace::now();
}
//---------------------------------------------------------------------------
void TraceScope::finish()
// Morsel event first, then the step event
{
    if (morselEvent) morselEvent->finish();
    if (stepEvent) stepEvent->finish();
    morselEvent = nullptr;
    stepEvent = nullptr;
}
//---------------------------------------------------------------------------
ExecutionTrace::ExecutionTrace()
// Constructor
{
}
//---------------------------------------------------------------------------
ExecutionTrace::~ExecutionTrace()
// Frees the blocks
{
    freeBlocks();
}
//---------------------------------------------------------------------------
bool ExecutionTrace::recording()
// Either setting records
{
    return traceStepsSetting.get() || traceMorselsSetting.get();
}
//---------------------------------------------------------------------------
ExecutionTrace* ExecutionTrace::morselsFor(ExecutionTrace* trace)
// Only tracemorsels records morsels
{
    return traceMorselsSetting.get() ? trace : nullptr;
}
//---------------------------------------------------------------------------
int64_t ExecutionTrace::processStart()
// Stored at process start
{
    return processStartTime;
}
//---------------------------------------------------------------------------
int64_t ExecutionTrace::now()
// The steady clock
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
//---------------------------------------------------------------------------
void ExecutionTrace::freeBlocks()
// Every block of every thread
{
    for (auto& thread : threadEvents) {
        for (EventBlock* block = thread.first; block;) {
            EventBlock* next = block->next;
            free(block);
            block = next;
        }
        thread = ThreadEvents();
    }
}
//---------------------------------------------------------------------------
void ExecutionTrace::addBlock(ThreadEvents& thread)
// Zero-filled, linked after the last block
{
    auto* block = static_cast<EventBlock*>(calloc(1, sizeof(EventBlock)));
    if (!block) throw RuntimeException(sqlstate::OutOfMemory, sourceMessage(executionTraceSource, "out of memory"));
    if (thread.last)
        thread.last->next = block;
    else
        thread.first = block;
    thread.last = block;
    thread.nextFree = block->events;
    thread.limit = block->events + blockEvents;
}
//---------------------------------------------------------------------------
const std::string& ExecutionTrace::stepName(uint32_t step) const
// Empty for a step without name
{
    static const std::string unnamed;
    auto iter = stepNames.find(step);
    return iter != stepNames.end() ? iter->second : unnamed;
}
//---------------------------------------------------------------------------
void ExecutionTrace::reset(uint32_t threadCount, uint32_t /*stepCount*/)
// The names stay; everything else starts over. The step events need no room
// reserved for stepCount: the deque grows without moving them.
{
    stepEvents.clear();
    freeBlocks();
    threadEvents.assign(threadCount, ThreadEvents());
    dumpNumber.reset();
}
//---------------------------------------------------------------------------
void ExecutionTrace::keepNamesOf(uint64_t plan)
// Another plan numbers its steps in its own way
{
    if (plan == namesPlan) return;
    stepNames.clear();
    namesPlan = plan;
}
//---------------------------------------------------------------------------
TraceEvent* ExecutionTrace::beginStep(uint32_t step)
// Appends with the start time now
{
    return &stepEvents.emplace_back(TraceEvent{step, 0, now(), 0});
}
//---------------------------------------------------------------------------
TraceEvent* ExecutionTrace::beginEvent(uint8_t kind, uint32_t step, uint32_t thread)
// A pointer bump, and a new block when the last one is full
{
    if (thread >= threadEvents.size()) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(executionTraceSource, "trace thread index {0} out of range"), uint64_t(thread)));
    ThreadEvents& events = threadEvents[thread];
    if (events.nextFree == events.limit) addBlock(events);
    TraceEvent* event = events.nextFree++;
    *event = TraceEvent{step, thread * 16 + kind, now(), 0};
    return event;
}
//---------------------------------------------------------------------------
void ExecutionTrace::registerStepNames(const StepNameResolver& resolver)
// A name once registered stays
{
    for (auto& event : stepEvents)
        if (!stepNames.count(event.step)) stepNames.emplace(event.step, resolver(event.step));
}
//---------------------------------------------------------------------------
void ExecutionTrace::forEachMorselEvent(uint32_t thread, const std::function<void(const TraceEvent&)>& function) const
// Block by block up to the next free event
{
    const ThreadEvents& events = threadEvents[thread];
    for (const EventBlock* block = events.first; block; block = block->next) {
        const TraceEvent* end = (block == events.last) ? events.nextFree : block->events + blockEvents;
        for (const TraceEvent* event = block->events; event != end; ++event) function(*event);
    }
}
//---------------------------------------------------------------------------
void ExecutionTrace::dump()
// Takes the next dump number and writes the file
{
    uint64_t number = nextDumpNumber.fetch_add(1);
    dumpNumber = number;
    OutputFile file(dumpFileName(number));
    writeEvents(file);
    file.flush();
}
//---------------------------------------------------------------------------
void ExecutionTrace::writeEvents(OutputStream& out) const
// Step events first, then the morsel events thread by thread
{
    JSONWriter writer(out);
    JSONWriter::Object document(writer);
    {
        JSONWriter::Array events = document.beginArray("traceEvents");
        for (auto& event : stepEvents) {
            JSONWriter::Object element = events.beginObject();
            element.writeString("name", stepName(event.step));
            element.writeString("cat", "step");
            writeTiming(element, event, 0);
        }
        for (uint32_t thread = 0; thread < threadEvents.size(); ++thread) {
            forEachMorselEvent(thread, [&](const TraceEvent& event) {
                JSONWriter::Object element = events.beginObject();
                if (event.kind() == TraceEvent::Compilation)
                    element.writeString("name", "compile " + stepName(event.step));
                else
                    element.writeString("name", stepName(event.step));
                element.writeString("cat", event.kind() ? "compilation" : "execution");
                writeTiming(element, event, thread + 1);
            });
        }
    }
    document.writeString("displayTimeUnit", "ms");
}
//---------------------------------------------------------------------------
void ExecutionTrace::writeSummary(OutputStream& out, bool doubledQuotes) const
// Compact JSON without blanks; the step events from the last to the first
{
    const char* q = doubledQuotes ? "\"\"" : "\"";
    auto quoted = [&](std::string_view text) {
        out.writeText(q);
        out.write(text);
        out.writeText(q);
    };
    out.writeText("{");
    if (dumpNumber) {
        quoted("morseltrace");
        out.writeText(":");
        quoted(dumpFileName(*dumpNumber));
        out.writeText(",");
    }
    quoted("steps");
    out.writeText(":[");
    for (auto iter = stepEvents.rbegin(); iter != stepEvents.rend(); ++iter) {
        const TraceEvent& event = *iter;
        if (iter != stepEvents.rbegin()) out.writeText(",");
        out.writeText("{");
        quoted("id");
        out.writeText(":").writeUInt32(event.step).writeText(",");
        quoted("name");
        out.writeText(":");
        quoted(stepName(event.step));
        out.writeText(",");
        quoted("timestamp");
        out.writeText(":").writeUInt64(sinceStart(event.start)).writeText(",");
        quoted("duration");
        // An event that has not ended is written with duration 0
        out.writeText(":").writeUInt64(event.end ? static_cast<uint64_t>(durationOf(event)) : 0).writeText("}");
    }
    out.writeText("]}");
}
//---------------------------------------------------------------------------
void ExecutionTrace::report()
// The line is written at once, so that lines of concurrent runs stay whole
{
    if (traceMorselsSetting.get()) dump();
    StringOutputStream line;
    writeSummary(line, false);
    line.writeText("\n");
    auto& out = OStreamOutputStream::standardError();
    out.write(line.str());
    out.flush();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
