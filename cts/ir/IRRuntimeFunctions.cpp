#include "cts/ir/IRRuntimeFunctions.hpp"
#include "cts/ir/RuntimeFunctionDescriptor.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/RuntimeException.hpp"
#include <atomic>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The registered functions
std::atomic<const IRRuntimeFunctions*> irRuntimeFunctions{nullptr};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void IRRuntimeFunctions::raiseCancellation() const
// The descriptor's address has the function's own type
{
    reinterpret_cast<void (*)()>(checkForCancellation.function)();
}
//---------------------------------------------------------------------------
void registerIRRuntimeFunctions(const IRRuntimeFunctions& functions)
// Release: a thread that sees the pointer sees the filled struct
{
    irRuntimeFunctions.store(&functions, std::memory_order_release);
}
//---------------------------------------------------------------------------
const IRRuntimeFunctions* findIRRuntimeFunctions()
// Acquire, pairing with the registration
{
    return irRuntimeFunctions.load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
const IRRuntimeFunctions& getIRRuntimeFunctions()
// Building IR without the run-time library is a fault of the caller
{
    if (const IRRuntimeFunctions* functions = findIRRuntimeFunctions()) return *functions;
    throw RuntimeException(sqlstate::InternalError, sourceMessage("cts/ir/IRRuntimeFunctions", "the run-time functions of generated code are not registered"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
