#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/Backend.hpp"
#include "cts/ir/RuntimeSignature.hpp"
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// The header of every coroutine frame, shared by all backends and by
/// generated code, which addresses the fields at their fixed offsets. The
/// starter sets resumeFunc, resumeFuncArg and state 0; every suspension
/// stores its resume point in state; a finishing coroutine leaves its result
/// in returnValues and hands back previousState.
struct Backend::CoroutineState {
    /// The descriptors through which generated code calls the functions
    struct Descriptors;

    /// The function that continues the coroutine; called with two pointer
    /// arguments whose meaning its backend fixes
    void* resumeFunc;
    /// The pointer a resumer hands to resumeFunc together with its input
    void* resumeFuncArg;
    /// The resume point: 0 not started, n continue after suspension n
    uint64_t state;
    /// The state that gets control back when this coroutine finishes
    CoroutineState* previousState;
    /// The result, or the state of a coroutine this one waits for
    uint64_t returnValues[2];

    /// Continues the coroutine of state: calls its resumeFunc with (input,
    /// resumeState) and returns that call's result unchanged
    static CoroutineState* callResumeFunc(CoroutineState* state, void* input, CoroutineState* resumeState);
};
static_assert(sizeof(Backend::CoroutineState) == 48 && alignof(Backend::CoroutineState) == 8);
static_assert(offsetof(Backend::CoroutineState, resumeFuncArg) == 8 && offsetof(Backend::CoroutineState, state) == 16);
static_assert(offsetof(Backend::CoroutineState, previousState) == 24 && offsetof(Backend::CoroutineState, returnValues) == 32);
//---------------------------------------------------------------------------
/// The descriptors of the functions of Backend::CoroutineState
struct Backend::CoroutineState::Descriptors {
    static const RuntimeFunctionDescriptor callResumeFunc;
};
//---------------------------------------------------------------------------
/// "talvo::Backend::CoroutineState"; all five fields
const IRType& irTypeOfBackendCoroutineState();
TALVO_RUNTIME_OBJECT_TYPE(Backend::CoroutineState, irTypeOfBackendCoroutineState);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
