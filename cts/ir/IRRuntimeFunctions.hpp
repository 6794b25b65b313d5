#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The run-time functions that building IR emits calls to by itself: the
/// traps, the cancellation check, the slow paths of spin locks, the clock
/// and the debugging output. The run-time library registers them with its
/// functions (registerRuntimeFunctions), which the code generators call
/// before they build IR.
struct IRRuntimeFunctions {
    /// Raises a numeric overflow
    const RuntimeFunctionDescriptor& throwOverflow;
    /// Raises a division by zero
    const RuntimeFunctionDescriptor& throwDiv0;
    /// Raises the cancellation of the current transaction, if any
    const RuntimeFunctionDescriptor& checkForCancellation;
    /// Waits for a spin lock byte
    const RuntimeFunctionDescriptor& lockSpinlock;
    /// Wakes a waiter of a released spin lock byte
    const RuntimeFunctionDescriptor& unlockedSpinlock;
    /// Reads the clock
    const RuntimeFunctionDescriptor& recordClock;
    /// Milliseconds between two clock readings
    const RuntimeFunctionDescriptor& diffClock;
    /// The debugging output, to the print output
    const RuntimeFunctionDescriptor& printNl;
    const RuntimeFunctionDescriptor& printInt64;
    const RuntimeFunctionDescriptor& printUInt64;
    const RuntimeFunctionDescriptor& printDouble;
    const RuntimeFunctionDescriptor& printPtr;
    const RuntimeFunctionDescriptor& printString;
    /// The same to the result output
    const RuntimeFunctionDescriptor& printNlResult;
    const RuntimeFunctionDescriptor& printInt64Result;
    const RuntimeFunctionDescriptor& printUInt64Result;
    const RuntimeFunctionDescriptor& printDoubleResult;
    const RuntimeFunctionDescriptor& printPtrResult;
    const RuntimeFunctionDescriptor& printStringResult;
    /// A breakpoint when armed
    const RuntimeFunctionDescriptor& debugBreak;

    /// Calls checkForCancellation from compiled C++
    void raiseCancellation() const;
};
//---------------------------------------------------------------------------
/// Registers the functions; registering again replaces them
void registerIRRuntimeFunctions(const IRRuntimeFunctions& functions);
/// The registered functions, or null
const IRRuntimeFunctions* findIRRuntimeFunctions();
/// The registered functions; raises an internal error (XX000) when the
/// run-time library has not registered them
const IRRuntimeFunctions& getIRRuntimeFunctions();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
