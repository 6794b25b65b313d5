#include "infra/parallel/JobBase.hpp"
#include "infra/parallel/TaskGroup.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
JobBase::~JobBase()
// Destructor
{
}
//---------------------------------------------------------------------------
PickResult JobBase::pickMorsel(WorkSlice& slice, void* destination)
// Yields when the previous run would not fit into the time left
{
    if (slice.budget.elapsedMicros >= slice.budget.remainingMicros) return PickResult::Yield;
    return pickStaticMorsel(slice.worker, destination);
}
//---------------------------------------------------------------------------
void JobBase::finishMorsel(WorkSlice& /*slice*/, void* /*destination*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
void JobBase::stop()
// Nothing by default
{
}
//---------------------------------------------------------------------------
PickResult JobBase::dispatchPick(JobBase& job, WorkSlice& slice, void* destination)
// Untimed slices have no budget to check
{
    if (slice.mode == SliceMode::Untimed) return job.pickStaticMorsel(slice.worker, destination);
    return job.pickMorsel(slice, destination);
}
//---------------------------------------------------------------------------
uint8_t JobBase::dispatchPickStaticMorsel(uint8_t* job, uint32_t worker, uint8_t* destination)
// The static pick as a byte
{
    return static_cast<uint8_t>(reinterpret_cast<JobBase*>(job)->pickStaticMorsel(worker, destination));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
