#include "rts/runtime/RuntimeFunctions.hpp"
#include "cts/ir/IRType.hpp"
#include "infra/osdep/ParkingLot.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/OutputStream.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/OutputTarget.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/ValueContext.hpp"
#include <atomic>
#include <chrono>
#include <csignal>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static constexpr const char runtimeFunctionsSource[] = "rts/runtime/RuntimeFunctions";
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// An output target over a stream: writes the bytes, ignores prepare and finish
class StreamOutputTarget : public OutputTarget {
    /// The stream
    OutputStream& stream;

    public:
    /// Constructor
    explicit StreamOutputTarget(OutputStream& stream) : stream(stream) {}

    /// Nothing to prepare
    void prepare(uint64_t /*length*/) override {}
    /// Writes the bytes to the stream
    void write(const char* data, uint64_t length) override { stream.write(data, length); }
};
//---------------------------------------------------------------------------
/// The targets of the slots at start; static objects, never freed
StreamOutputTarget standardErrorTarget(OStreamOutputStream::standardError());
StreamOutputTarget standardOutputTarget(OStreamOutputStream::standardOutput());
/// The installed target of each slot; atomic so that a printing worker sees a whole pointer
std::atomic<OutputTarget*> slotTargets[2] = {&standardErrorTarget, &standardOutputTarget};
//---------------------------------------------------------------------------
/// An output target that forwards every operation to the target its slot holds at the time
class ForwardingOutputTarget : public OutputTarget {
    /// The slot
    RuntimeFunctions::Slot slot;

    public:
    /// Constructor
    explicit ForwardingOutputTarget(RuntimeFunctions::Slot slot) : slot(slot) {}

    /// Forwards prepare
    void prepare(uint64_t length) override { RuntimeFunctions::installedTarget(slot).prepare(length); }
    /// Forwards write
    void write(const char* data, uint64_t length) override { RuntimeFunctions::installedTarget(slot).write(data, length); }
    /// Forwards finish
    void finish() override { RuntimeFunctions::installedTarget(slot).finish(); }
};
//---------------------------------------------------------------------------
/// The forwarding targets handed out as the current print and result targets
ForwardingOutputTarget printForwarder(RuntimeFunctions::Slot::Print);
ForwardingOutputTarget resultForwarder(RuntimeFunctions::Slot::Result);
//---------------------------------------------------------------------------
/// Writes bytes to a target, announcing their exact length first
void writeText(OutputTarget& target, const char* bytes, uint64_t length)
// Prepare, then write
{
    target.prepare(length);
    target.write(bytes, length);
}
//---------------------------------------------------------------------------
/// Writes the decimal digits of an unsigned value
void writeUInt64(OutputTarget& target, uint64_t value)
// Formats backward into a buffer
{
    char buffer[20];
    char* end = buffer + sizeof(buffer);
    char* begin = formatDecimalBackward(end, value);
    writeText(target, begin, static_cast<uint64_t>(end - begin));
}
//---------------------------------------------------------------------------
/// Writes a value in upper-case hexadecimal, two digits per byte up to the highest non-zero byte
void writePointer(OutputTarget& target, const void* pointer)
// Takes bytes from the least significant upwards until the rest is 0
{
    auto value = reinterpret_cast<uintptr_t>(pointer);
    if (!value) {
        writeText(target, "0", 1);
        return;
    }
    char buffer[2 * sizeof(value)];
    char* end = buffer + sizeof(buffer);
    char* begin = end;
    for (; value; value >>= 8) {
        *(--begin) = "0123456789ABCDEF"[value & 15];
        *(--begin) = "0123456789ABCDEF"[(value >> 4) & 15];
    }
    writeText(target, begin, static_cast<uint64_t>(end - begin));
}
//---------------------------------------------------------------------------
/// Raises the cancellation of the query
[[noreturn]] void throwCanceled()
// The transaction's cancellation (57014, or 57P01 while the server shuts down)
{
    if (ValueContext* context = currentValueContext(); context && context->cancelError) throw context->cancelError(*context);
    throw RuntimeException(sqlstate::QueryCanceled, sourceMessage(runtimeFunctionsSource, "canceled"));
}
//---------------------------------------------------------------------------
/// Is the calling thread's transaction canceled? A thread without a transaction never is.
bool isCurrentTransactionCanceled()
// Reads the canceled flag
{
    return isCurrentWorkCanceled();
}
//---------------------------------------------------------------------------
/// A processor pause inside a spin loop
inline void pauseProcessor()
// The pause instruction where there is one
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RuntimeFunctions::throwOverflow()
// Raise a numeric overflow
{
    throwNumericOverflow();
}
//---------------------------------------------------------------------------
void RuntimeFunctions::throwDiv0()
// Raise a division by zero
{
    throw RuntimeException(sqlstate::DivisionByZero, sourceMessage(runtimeFunctionsSource, "division by zero"));
}
//---------------------------------------------------------------------------
void RuntimeFunctions::throwNotNullViolation()
// Raise a not-null violation
{
    throw RuntimeException(sqlstate::NotNullViolation, sourceMessage(runtimeFunctionsSource, "null value violates not-null constraint"));
}
//---------------------------------------------------------------------------
void RuntimeFunctions::throwSingleJoinViolation()
// Raise a cardinality violation of a scalar subquery
{
    throw RuntimeException(sqlstate::CardinalityViolation, sourceMessage(runtimeFunctionsSource, "more than one row returned by a subquery used as an expression"));
}
//---------------------------------------------------------------------------
void RuntimeFunctions::throwException(int32_t code, RuntimeString message)
// Copies the text, releases a temporary, then raises
{
    std::string text(message.view());
    RuntimeString::releaseTemporary(message);
    throw RuntimeException(code, std::move(text));
}
//---------------------------------------------------------------------------
void RuntimeFunctions::checkForCancellation()
// Raise the cancellation when the current transaction's flag is set
{
    if (isCurrentTransactionCanceled()) throwCanceled();
}
//---------------------------------------------------------------------------
OutputTarget& RuntimeFunctions::installedTarget(Slot slot)
// Reads the slot
{
    return *slotTargets[static_cast<unsigned>(slot)].load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
OutputTarget* RuntimeFunctions::currentPrintTarget()
// The print slot's forwarder
{
    return &printForwarder;
}
//---------------------------------------------------------------------------
OutputTarget* RuntimeFunctions::currentResultTarget()
// The result slot's forwarder
{
    return &resultForwarder;
}
//---------------------------------------------------------------------------
void RuntimeFunctions::explicitOutputPrepare(OutputTarget* target, uint64_t length)
// Forwards the length
{
    target->prepare(length);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::outputNull(OutputTarget* target)
// Writes the four bytes
{
    writeText(*target, "NULL", 4);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::bumpResultValue(void* globalState)
// One atomic add; all workers of a query may bump
{
    std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(static_cast<char*>(globalState) + 64)).fetch_add(1, std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
ClockValue RuntimeFunctions::recordClock()
// Reads the steady clock
{
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return {static_cast<uint64_t>(now), 0};
}
//---------------------------------------------------------------------------
double RuntimeFunctions::diffClock(ClockValue start, ClockValue end)
// Nanoseconds to milliseconds
{
    return static_cast<double>(static_cast<int64_t>(end.nanoseconds - start.nanoseconds)) / 1e9 * 1000;
}
//---------------------------------------------------------------------------
int32_t RuntimeFunctions::getThreadId()
// The scheduler's worker id
{
    return currentWorkerId();
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printNl()
// Writes a line end
{
    writeText(installedTarget(Slot::Print), "\n", 1);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printString(const char* bytes, uint32_t length)
// Writes the bytes
{
    writeText(installedTarget(Slot::Print), bytes, length);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printUInt64(uint64_t value)
// The decimal digits
{
    writeUInt64(installedTarget(Slot::Print), value);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printPtr(const void* value)
// The hexadecimal text
{
    writePointer(installedTarget(Slot::Print), value);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printNlResult()
// Writes a line end, then finishes
{
    OutputTarget& target = installedTarget(Slot::Result);
    writeText(target, "\n", 1);
    target.finish();
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printStringResult(const char* bytes, uint32_t length)
// Writes the bytes
{
    writeText(installedTarget(Slot::Result), bytes, length);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printUInt64Result(uint64_t value)
// The decimal digits
{
    writeUInt64(installedTarget(Slot::Result), value);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printPtrResult(const void* value)
// The hexadecimal text
{
    writePointer(installedTarget(Slot::Result), value);
}
//---------------------------------------------------------------------------
bool RuntimeFunctions::isDebugBreakArmed()
// The build, then the session's setting
{
#ifndef NDEBUG
    return true;
#else
    const ValueSettings* settings = currentValueSettings();
    return settings && settings->debugBreak;
#endif
}
//---------------------------------------------------------------------------
void RuntimeFunctions::debugBreak()
// A breakpoint trap when armed
{
    if (!isDebugBreakArmed()) return;
#if defined(__x86_64__) || defined(__i386__)
    __asm__ __volatile__("int3");
#else
    std::raise(SIGTRAP);
#endif
}
//---------------------------------------------------------------------------
void RuntimeFunctions::lockSpinlock(uint8_t* lock, uint8_t held, uint8_t observed)
// Spins ten rounds, then marks waiters and parks until the byte changes
{
    std::atomic_ref<uint8_t> byte(*lock);
    const uint8_t contended = held + 1;
    // The caller's exchange stored held over a byte that may have marked waiters: mark them again
    if (observed > held && byte.exchange(contended, std::memory_order_acquire) < held) return;

    for (unsigned round = 0; round < 10; ++round) {
        pauseProcessor();
        uint8_t current = byte.load(std::memory_order_relaxed);
        if (current < held && byte.compare_exchange_strong(current, held, std::memory_order_acquire, std::memory_order_relaxed)) return;
    }

    while (true) {
        if (isCurrentTransactionCanceled()) throwCanceled();
        pauseProcessor();
        uint8_t current = byte.load(std::memory_order_relaxed);
        if (current < held) {
            // Free: take it, marked as possibly contended since others may wait
            if (byte.compare_exchange_strong(current, contended, std::memory_order_acquire, std::memory_order_relaxed)) return;
        } else if (current == held) {
            // Held without waiters: mark that one waits now
            byte.compare_exchange_strong(current, contended, std::memory_order_relaxed, std::memory_order_relaxed);
        } else {
            // The time limit bounds the cost of a wake-up that came before the mark
            ParkingLot::park(
                lock, [lock, current] { return std::atomic_ref<uint8_t>(*lock).load(std::memory_order_relaxed) != current; }, 10'000'000);
        }
    }
}
//---------------------------------------------------------------------------
void RuntimeFunctions::unlockedSpinlock(uint8_t* lock)
// Wakes one waiter; it takes the byte marked as contended, so its release wakes the next
{
    ParkingLot::unpark(lock, false);
}
//---------------------------------------------------------------------------
RuntimeFunctions::Redirection::Redirection(Slot slot, OutputStream& stream)
    : slot(slot), ownTarget(std::make_unique<StreamOutputTarget>(stream)), previous(slotTargets[static_cast<unsigned>(slot)].exchange(ownTarget.get(), std::memory_order_acq_rel))
// Constructor
{
}
//---------------------------------------------------------------------------
RuntimeFunctions::Redirection::Redirection(Slot slot, OutputTarget& target)
    : slot(slot), previous(slotTargets[static_cast<unsigned>(slot)].exchange(&target, std::memory_order_acq_rel))
// Constructor
{
}
//---------------------------------------------------------------------------
RuntimeFunctions::Redirection::~Redirection()
// Destructor
{
    slotTargets[static_cast<unsigned>(slot)].store(previous, std::memory_order_release);
}
//---------------------------------------------------------------------------
// The descriptors; signatures and letters follow from the functions' types
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::throwOverflow = RuntimeFunctionDescriptor::describe("throwOverflow", &RuntimeFunctions::throwOverflow, RuntimeFunctionDescriptor::NoReturn);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::throwDiv0 = RuntimeFunctionDescriptor::describe("throwDiv0", &RuntimeFunctions::throwDiv0, RuntimeFunctionDescriptor::NoReturn);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::throwNotNullViolation = RuntimeFunctionDescriptor::describe("throwNotNullViolation", &RuntimeFunctions::throwNotNullViolation, RuntimeFunctionDescriptor::NoReturn);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::throwSingleJoinViolation = RuntimeFunctionDescriptor::describe("throwSingleJoinViolation", &RuntimeFunctions::throwSingleJoinViolation, RuntimeFunctionDescriptor::NoReturn);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::throwException = RuntimeFunctionDescriptor::describe("throwException", &RuntimeFunctions::throwException, RuntimeFunctionDescriptor::NoReturn);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::checkForCancellation = RuntimeFunctionDescriptor::describe("checkForCancellation", &RuntimeFunctions::checkForCancellation, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::explicitOutputPrepare = RuntimeFunctionDescriptor::describe("explicitOutputPrepare", &RuntimeFunctions::explicitOutputPrepare, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::outputNull = RuntimeFunctionDescriptor::describe("outputNull", &RuntimeFunctions::outputNull, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::bumpResultValue = RuntimeFunctionDescriptor::describe("bumpResultValue", &RuntimeFunctions::bumpResultValue, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::recordClock = RuntimeFunctionDescriptor::describe("recordClock", &RuntimeFunctions::recordClock, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::diffClock = RuntimeFunctionDescriptor::describe("diffClock", &RuntimeFunctions::diffClock, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::getThreadId = RuntimeFunctionDescriptor::describe("getThreadId", &RuntimeFunctions::getThreadId, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printNl = RuntimeFunctionDescriptor::describe("printNl", &RuntimeFunctions::printNl, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printUInt64 = RuntimeFunctionDescriptor::describe("printUInt64", &RuntimeFunctions::printUInt64, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printPtr = RuntimeFunctionDescriptor::describe("printPtr", &RuntimeFunctions::printPtr, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printString = RuntimeFunctionDescriptor::describe("printString", &RuntimeFunctions::printString, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printNlResult = RuntimeFunctionDescriptor::describe("printNlResult", &RuntimeFunctions::printNlResult, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printUInt64Result = RuntimeFunctionDescriptor::describe("printUInt64Result", &RuntimeFunctions::printUInt64Result, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printPtrResult = RuntimeFunctionDescriptor::describe("printPtrResult", &RuntimeFunctions::printPtrResult, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printStringResult = RuntimeFunctionDescriptor::describe("printStringResult", &RuntimeFunctions::printStringResult, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::debugBreak = RuntimeFunctionDescriptor::describe("debugBreak", &RuntimeFunctions::debugBreak, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::buildAnalyzePlan = RuntimeFunctionDescriptor::describe("buildAnalyzePlan", &RuntimeFunctions::buildAnalyzePlan, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::lockSpinlock = RuntimeFunctionDescriptor::describe("lockSpinlock", &RuntimeFunctions::lockSpinlock, 0);
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::unlockedSpinlock = RuntimeFunctionDescriptor::describe("unlockedSpinlock", &RuntimeFunctions::unlockedSpinlock, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
