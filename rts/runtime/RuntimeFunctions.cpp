#include "rts/runtime/RuntimeFunctions.hpp"
#include "rts/runtime/SignatureTypes.hpp"
#include "cts/ir/IRType.hpp"
#include "infra/osdep/OutputStream.hpp"
#include "infra/parallel/ParkingLot.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/transaction/Transaction.hpp"
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
using namespace signaturetypes;
//---------------------------------------------------------------------------
static constexpr const char sourcePath[] = "rts/runtime/RuntimeFunctions";
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The streams installed in the two channels; null selects the standard stream of the channel
std::atomic<OutputStream*> channelStreams[2] = {nullptr, nullptr};
//---------------------------------------------------------------------------
/// The stream a channel writes to
OutputStream& channelStream(RuntimeFunctions::Channel channel)
// The installed stream, else standard error or standard output
{
    OutputStream* stream = channelStreams[static_cast<unsigned>(channel)].load(std::memory_order_acquire);
    if (stream) return *stream;
    if (channel == RuntimeFunctions::Channel::Print) return OStreamOutputStream::standardError();
    return OStreamOutputStream::standardOutput();
}
//---------------------------------------------------------------------------
/// Writes the shortest text of a double that reads back exactly; NaN and the infinities by name
void writeDouble(OutputStream& out, double value)
// Names the non-finite values, converts the others
{
    if (std::isnan(value)) {
        out.write("NaN");
    } else if (std::isinf(value)) {
        out.write(value < 0 ? "-Infinity" : "Infinity");
    } else {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
        out.write(buffer, static_cast<uint64_t>(result.ptr - buffer));
    }
}
//---------------------------------------------------------------------------
/// Writes a pointer value in upper-case hexadecimal, two digits per byte up to the highest non-zero byte
void writePointer(OutputStream& out, const void* pointer)
// Takes bytes from the least significant upwards until the rest is 0
{
    auto value = reinterpret_cast<uintptr_t>(pointer);
    if (!value) {
        out.writeChar('0');
        return;
    }
    char buffer[2 * sizeof(value)];
    char* end = buffer + sizeof(buffer);
    char* begin = end;
    for (; value; value >>= 8) {
        *(--begin) = "0123456789ABCDEF"[value & 15];
        *(--begin) = "0123456789ABCDEF"[(value >> 4) & 15];
    }
    out.write(begin, static_cast<uint64_t>(end - begin));
}
//---------------------------------------------------------------------------
/// Raises the cancellation of the query
[[noreturn]] void throwCanceled()
// Raise 57014
{
    throw RuntimeException(sqlstate::QueryCanceled, sourceMessage(sourcePath, "canceled"));
}
//---------------------------------------------------------------------------
/// Is the calling thread's transaction canceled? A thread without a transaction never is.
bool isCurrentTransactionCanceled()
// Reads the canceled flag
{
    Transaction* transaction = currentTransaction();
    return transaction && transaction->canceled.load(std::memory_order_relaxed);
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
    throw RuntimeException(sqlstate::NumericValueOutOfRange, sourceMessage(sourcePath, "numeric overflow"));
}
//---------------------------------------------------------------------------
void RuntimeFunctions::throwDiv0()
// Raise a division by zero
{
    throw RuntimeException(sqlstate::DivisionByZero, sourceMessage(sourcePath, "division by zero"));
}
//---------------------------------------------------------------------------
void RuntimeFunctions::throwNotNullViolation()
// Raise a not-null violation
{
    throw RuntimeException(sqlstate::NotNullViolation, sourceMessage(sourcePath, "null value violates not-null constraint"));
}
//---------------------------------------------------------------------------
void RuntimeFunctions::throwSingleJoinViolation()
// Raise a cardinality violation of a scalar subquery
{
    throw RuntimeException(sqlstate::CardinalityViolation, sourceMessage(sourcePath, "more than one row returned by a subquery used as an expression"));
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
int64_t RuntimeFunctions::recordClock()
// Reads the steady clock
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
//---------------------------------------------------------------------------
double RuntimeFunctions::diffClock(int64_t start, int64_t end)
// Nanoseconds to milliseconds
{
    return static_cast<double>(end - start) / 1e9 * 1000;
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printNl()
// Writes a line end
{
    channelStream(Channel::Print).writeChar('\n');
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printInt64(int64_t value)
// Writes the decimal text
{
    channelStream(Channel::Print).writeInt64(value);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printUInt64(uint64_t value)
// Writes the decimal text
{
    channelStream(Channel::Print).writeUInt64(value);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printDouble(double value)
// Writes the shortest text
{
    writeDouble(channelStream(Channel::Print), value);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printPtr(const void* value)
// Writes the hexadecimal text
{
    writePointer(channelStream(Channel::Print), value);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printString(const char* bytes, uint32_t length)
// Writes the bytes
{
    channelStream(Channel::Print).write(bytes, length);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printNlResult()
// Writes a line end and flushes
{
    OutputStream& out = channelStream(Channel::Result);
    out.writeChar('\n');
    out.flush();
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printInt64Result(int64_t value)
// Writes the decimal text
{
    channelStream(Channel::Result).writeInt64(value);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printUInt64Result(uint64_t value)
// Writes the decimal text
{
    channelStream(Channel::Result).writeUInt64(value);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printDoubleResult(double value)
// Writes the shortest text
{
    writeDouble(channelStream(Channel::Result), value);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printPtrResult(const void* value)
// Writes the hexadecimal text
{
    writePointer(channelStream(Channel::Result), value);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::printStringResult(const char* bytes, uint32_t length)
// Writes the bytes
{
    channelStream(Channel::Result).write(bytes, length);
}
//---------------------------------------------------------------------------
void RuntimeFunctions::debugBreak()
// A breakpoint trap
{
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
// Wakes every waiter; they compete for the byte again
{
    ParkingLot::unpark(lock, true);
}
//---------------------------------------------------------------------------
RuntimeFunctions::Redirection::Redirection(Channel channel, OutputStream& stream)
    : channel(channel), previous(channelStreams[static_cast<unsigned>(channel)].exchange(&stream, std::memory_order_acq_rel))
// Constructor
{
}
//---------------------------------------------------------------------------
RuntimeFunctions::Redirection::~Redirection()
// Destructor
{
    channelStreams[static_cast<unsigned>(channel)].store(previous, std::memory_order_release);
}
//---------------------------------------------------------------------------
// The descriptors; the letters are blanks except "z" for zero-extended 8-bit parameters
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::throwOverflow = RuntimeFunctionDescriptor::describe("throwOverflow", " ", &RuntimeFunctions::throwOverflow, RuntimeFunctionDescriptor::NoReturn, {voidType});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::throwDiv0 = RuntimeFunctionDescriptor::describe("throwDiv0", " ", &RuntimeFunctions::throwDiv0, RuntimeFunctionDescriptor::NoReturn, {voidType});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::throwNotNullViolation = RuntimeFunctionDescriptor::describe("throwNotNullViolation", " ", &RuntimeFunctions::throwNotNullViolation, RuntimeFunctionDescriptor::NoReturn, {voidType});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::throwSingleJoinViolation = RuntimeFunctionDescriptor::describe("throwSingleJoinViolation", " ", &RuntimeFunctions::throwSingleJoinViolation, RuntimeFunctionDescriptor::NoReturn, {voidType});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::throwException = RuntimeFunctionDescriptor::describe("throwException", "    ", &RuntimeFunctions::throwException, RuntimeFunctionDescriptor::NoReturn, {voidType, int32Type, int64Type, int64Type});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::checkForCancellation = RuntimeFunctionDescriptor::describe("checkForCancellation", " ", &RuntimeFunctions::checkForCancellation, 0, {voidType});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::recordClock = RuntimeFunctionDescriptor::describe("recordClock", " ", &RuntimeFunctions::recordClock, 0, {int64Type});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::diffClock = RuntimeFunctionDescriptor::describe("diffClock", "   ", &RuntimeFunctions::diffClock, 0, {doubleType, int64Type, int64Type});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printNl = RuntimeFunctionDescriptor::describe("printNl", " ", &RuntimeFunctions::printNl, 0, {voidType});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printInt64 = RuntimeFunctionDescriptor::describe("printInt64", "  ", &RuntimeFunctions::printInt64, 0, {voidType, int64Type});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printUInt64 = RuntimeFunctionDescriptor::describe("printUInt64", "  ", &RuntimeFunctions::printUInt64, 0, {voidType, int64Type});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printDouble = RuntimeFunctionDescriptor::describe("printDouble", "  ", &RuntimeFunctions::printDouble, 0, {voidType, doubleType});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printPtr = RuntimeFunctionDescriptor::describe("printPtr", "  ", &RuntimeFunctions::printPtr, 0, {voidType, bytePointerType});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printString = RuntimeFunctionDescriptor::describe("printString", "   ", &RuntimeFunctions::printString, 0, {voidType, bytePointerType, int32Type});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printNlResult = RuntimeFunctionDescriptor::describe("printNlResult", " ", &RuntimeFunctions::printNlResult, 0, {voidType});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printInt64Result = RuntimeFunctionDescriptor::describe("printInt64Result", "  ", &RuntimeFunctions::printInt64Result, 0, {voidType, int64Type});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printUInt64Result = RuntimeFunctionDescriptor::describe("printUInt64Result", "  ", &RuntimeFunctions::printUInt64Result, 0, {voidType, int64Type});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printDoubleResult = RuntimeFunctionDescriptor::describe("printDoubleResult", "  ", &RuntimeFunctions::printDoubleResult, 0, {voidType, doubleType});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printPtrResult = RuntimeFunctionDescriptor::describe("printPtrResult", "  ", &RuntimeFunctions::printPtrResult, 0, {voidType, bytePointerType});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::printStringResult = RuntimeFunctionDescriptor::describe("printStringResult", "   ", &RuntimeFunctions::printStringResult, 0, {voidType, bytePointerType, int32Type});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::debugBreak = RuntimeFunctionDescriptor::describe("debugBreak", " ", &RuntimeFunctions::debugBreak, 0, {voidType});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::lockSpinlock = RuntimeFunctionDescriptor::describe("lockSpinlock", "  zz", &RuntimeFunctions::lockSpinlock, 0, {voidType, bytePointerType, int8Type, int8Type});
const RuntimeFunctionDescriptor RuntimeFunctions::Descriptors::unlockedSpinlock = RuntimeFunctionDescriptor::describe("unlockedSpinlock", "  ", &RuntimeFunctions::unlockedSpinlock, 0, {voidType, bytePointerType});
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
