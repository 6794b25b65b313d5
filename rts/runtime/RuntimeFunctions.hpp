#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputStream;
class OutputTarget;
struct RuntimeFunctionDescriptor;
struct RuntimeString;
//---------------------------------------------------------------------------
/// Run-time functions that generated code calls for errors and utilities
/// A reading of the steady clock as generated code holds it (two words)
struct ClockValue {
    /// The steady clock in nanoseconds
    uint64_t nanoseconds;
    /// Always 0
    uint64_t reserved;
};
static_assert(sizeof(ClockValue) == 16);
//---------------------------------------------------------------------------
/// Run-time functions that generated code calls for errors and utilities
struct RuntimeFunctions {
    /// The two process-wide output slots, each holding the installed output target
    enum class Slot : uint8_t {
        /// The debug output; standard error at start
        Print = 0,
        /// The result output; standard output at start
        Result = 1
    };
    /// Sends one slot to a stream or target for a scope; redirections nest. The slots
    /// are process-wide: one thread installs and removes its stream around
    /// a run.
    class Redirection {
        /// The slot
        Slot slot;
        /// The target over the stream, installed in the slot; null when the caller owns the target
        std::unique_ptr<OutputTarget> ownTarget;
        /// The target that was installed before
        OutputTarget* previous;

        public:
        /// Constructor; installs a target over the stream, which must outlive the redirection
        Redirection(Slot slot, OutputStream& stream);
        /// Constructor; installs a target that must outlive the redirection
        Redirection(Slot slot, OutputTarget& target);
        /// Destructor; puts the previous target back
        ~Redirection();
        Redirection(const Redirection&) = delete;
        Redirection& operator=(const Redirection&) = delete;
    };
    /// The descriptors through which generated code calls these functions
    struct Descriptors;

    /// Raise "numeric overflow" (22003)
    [[noreturn]] static void throwOverflow();
    /// Raise "division by zero" (22012)
    [[noreturn]] static void throwDiv0();
    /// Raise "null value violates not-null constraint" (23502)
    [[noreturn]] static void throwNotNullViolation();
    /// Raise "more than one row returned by a subquery used as an expression" (21000)
    [[noreturn]] static void throwSingleJoinViolation();
    /// Raise an error with a packed SQLSTATE and the bytes of message as its
    /// text; a temporary message's pool block is released first
    [[noreturn]] static void throwException(int32_t code, RuntimeString message);
    /// Raise "canceled" (57014) when the current transaction is canceled
    static void checkForCancellation();

    /// The target that forwards to whatever the print slot holds; stays valid for the process
    static OutputTarget* currentPrintTarget();
    /// The target that forwards to whatever the result slot holds; stays valid for the process
    static OutputTarget* currentResultTarget();
    /// The target a slot holds now
    static OutputTarget& installedTarget(Slot slot);

    /// Announces the length of the text that follows to a result target
    static void explicitOutputPrepare(OutputTarget* target, uint64_t length);
    /// Writes the text of a NULL value to a result target
    static void outputNull(OutputTarget* target);
    /// Counts one result value: adds 1 atomically to the 64-bit counter at byte 64 of the plan's global state
    static void bumpResultValue(void* globalState);

    /// Reads the steady clock
    static ClockValue recordClock();
    /// The milliseconds between two clock readings
    static double diffClock(ClockValue start, ClockValue end);
    /// The calling thread's worker id, -1 outside workers
    static int32_t getThreadId();

    /// A line end to the debug output
    static void printNl();
    /// The text of a bigint to the debug output (this and the other
    /// printers of bigints and doubles are defined with the type runtimes,
    /// rts/runtime/types/RuntimeFunctionsPrint.cpp)
    static void printInt64(int64_t value);
    /// The decimal text of an unsigned value to the debug output
    static void printUInt64(uint64_t value);
    /// The text of a double to the debug output
    static void printDouble(double value);
    /// A pointer in upper-case hexadecimal to the debug output
    static void printPtr(const void* value);
    /// Bytes to the debug output
    static void printString(const char* bytes, uint32_t length);
    /// A line end to the result output, whose target is then finished
    static void printNlResult();
    /// As printInt64, to the result output
    static void printInt64Result(int64_t value);
    /// As printUInt64, to the result output
    static void printUInt64Result(uint64_t value);
    /// As printDouble, to the result output
    static void printDoubleResult(double value);
    /// As printPtr, to the result output
    static void printPtrResult(const void* value);
    /// As printString, to the result output
    static void printStringResult(const char* bytes, uint32_t length);

    /// Stops the process in an attached debugger when it is armed, else does nothing
    static void debugBreak();
    /// Does debugBreak stop the process? Always in builds without NDEBUG,
    /// else only while the debug_break setting is on: a release server never
    /// kills itself on a breakpoint left in generated code.
    static bool isDebugBreakArmed();

    /// The analysed plan of EXPLAIN ANALYZE from the query state and the
    /// compile-time descriptor (AnalyzePlan), as a temporary string
    static RuntimeString buildAnalyzePlan(void* state, const void* descriptor);

    /// Acquires a lock byte whose value held means held and held + 1 held
    /// with waiters (below held: free). observed is what the caller's failed
    /// exchange of held returned. Spins, then parks on the byte's address;
    /// raises "canceled" (57014) when the current transaction is canceled
    /// while it waits. Returns with the byte at held or held + 1.
    static void lockSpinlock(uint8_t* lock, uint8_t held, uint8_t observed);
    /// Wakes one thread parked on the lock byte after it was released
    static void unlockedSpinlock(uint8_t* lock);
};
//---------------------------------------------------------------------------
/// The descriptors of the functions of RuntimeFunctions that generated code calls
struct RuntimeFunctions::Descriptors {
    static const RuntimeFunctionDescriptor throwOverflow;
    static const RuntimeFunctionDescriptor throwDiv0;
    static const RuntimeFunctionDescriptor throwNotNullViolation;
    static const RuntimeFunctionDescriptor throwSingleJoinViolation;
    static const RuntimeFunctionDescriptor throwException;
    static const RuntimeFunctionDescriptor checkForCancellation;
    static const RuntimeFunctionDescriptor explicitOutputPrepare;
    static const RuntimeFunctionDescriptor outputNull;
    static const RuntimeFunctionDescriptor bumpResultValue;
    static const RuntimeFunctionDescriptor recordClock;
    static const RuntimeFunctionDescriptor diffClock;
    static const RuntimeFunctionDescriptor getThreadId;
    static const RuntimeFunctionDescriptor printNl;
    static const RuntimeFunctionDescriptor printInt64;
    static const RuntimeFunctionDescriptor printUInt64;
    static const RuntimeFunctionDescriptor printDouble;
    static const RuntimeFunctionDescriptor printPtr;
    static const RuntimeFunctionDescriptor printString;
    static const RuntimeFunctionDescriptor printNlResult;
    static const RuntimeFunctionDescriptor printInt64Result;
    static const RuntimeFunctionDescriptor printUInt64Result;
    static const RuntimeFunctionDescriptor printDoubleResult;
    static const RuntimeFunctionDescriptor printPtrResult;
    static const RuntimeFunctionDescriptor printStringResult;
    static const RuntimeFunctionDescriptor debugBreak;
    static const RuntimeFunctionDescriptor buildAnalyzePlan;
    static const RuntimeFunctionDescriptor lockSpinlock;
    static const RuntimeFunctionDescriptor unlockedSpinlock;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
