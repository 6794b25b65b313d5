/*
 * Lets generated code continue a coroutine of any backend through the function pointer in its
 * header, and describes that entry point for the code generators.
 */
#include "cts/backend/CoroutineState.hpp"
#include "cts/ir/RuntimeFunctionDescriptor.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
Backend::CoroutineState* Backend::CoroutineState::callResumeFunc(CoroutineState* state, void* input, CoroutineState* resumeState)
// A plain forwarding call through the header
{
    using ResumeFunction = CoroutineState* (*)(void* input, CoroutineState* resumeState);
    // The stored function must have exactly this signature, since the cast checks nothing. Neither
    // state nor its resumeFuncArg is passed on, so the caller supplies both arguments itself.
    return reinterpret_cast<ResumeFunction>(state->resumeFunc)(input, resumeState);
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor Backend::CoroutineState::Descriptors::callResumeFunc = RuntimeFunctionDescriptor::describe("callResumeFunc", &Backend::CoroutineState::callResumeFunc, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
