#include "rts/runtime/ValueOperation.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <atomic>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The installed services; installed once at start-up, read by every thread
std::atomic<const ValueCodeGeneration*> installed{nullptr};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const ValueCodeGeneration* installValueCodeGeneration(const ValueCodeGeneration* services)
// The caller keeps the table alive
{
    return installed.exchange(services, std::memory_order_acq_rel);
}
//---------------------------------------------------------------------------
const ValueCodeGeneration& valueCodeGeneration()
// An operation on values before code generation installed itself is a fault of the start-up
{
    const ValueCodeGeneration* services = installed.load(std::memory_order_acquire);
    if (!services) throw RuntimeException(sqlstate::InternalError, sourceMessage("rts/runtime/ValueOperation", "operations on values need the type logic of code generation, which is not installed"));
    return *services;
}
//---------------------------------------------------------------------------
Value evaluateValueOperation(TypeWord resultType, uint32_t count, Value* arguments, ValueOperationEmitter emitter, void* state, uint32_t inOutCount, const void* emittedCode)
// Through the installed code generation
{
    return valueCodeGeneration().evaluate(resultType, count, arguments, emitter, state, inOutCount, emittedCode);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
