/*
 * Offers one indivisible unit of work through the job interface: init builds the job in the
 * caller's storage, and a single atomic flag then settles which worker gets the unit and what
 * progress reports.
 */
#include "rts/execution/DummyJob.hpp"
#include "infra/parallel/TaskGroup.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
bool DummyJob::isSingleMorsel()
// There is never more than one
{
    return true;
}
//---------------------------------------------------------------------------
PickResult DummyJob::pickStaticMorsel(uint32_t /*worker*/, void* /*destination*/)
// The first pick wins the morsel
{
    // Reading and clearing in one atomic step lets just one of several racing workers see 1; a
    // separate load and store could hand the morsel out twice.
    return available.exchange(0) ? PickResult::Picked : PickResult::NothingLeft;
}
//---------------------------------------------------------------------------
JobProgress DummyJob::progress()
// One unit of work until it is handed out
{
    uint64_t left = available.load(std::memory_order_relaxed);
    // Gives {1, 0.0} before the pick and {0, 1.0} after it; one load feeds both values, so they
    // agree.
    return {left, 1.0 - static_cast<double>(left)};
}
//---------------------------------------------------------------------------
void DummyJob::init(uint8_t* storage)
// Constructs in place
{
    new (storage) DummyJob();
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor DummyJob::Descriptors::init = RuntimeFunctionDescriptor::describe("init", &DummyJob::init, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
