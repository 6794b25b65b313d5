/*
 * Maps each kind to a newly allocated scheduler that the caller owns and must still start; two
 * kinds share StrideScheduler and differ only in constructor arguments.
 */
#include "infra/parallel/DefaultScheduler.hpp"
#include "infra/parallel/FifoScheduler.hpp"
#include "infra/parallel/Scheduler.hpp"
#include "infra/parallel/StrideScheduler.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
std::unique_ptr<Scheduler> makeScheduler(SchedulerKind kind)
// The factory of the scheduler kinds
{
    switch (kind) {
        case SchedulerKind::Stride: return std::make_unique<StrideScheduler>(0.95, 10.0, false);
        // Same pair as the even-shares candidate in searchCandidates: a decay of 1.0 leaves
        // tickets unchanged, so the threshold has no effect.
        case SchedulerKind::Fair: return std::make_unique<StrideScheduler>(1.0, 0.0, true);
        case SchedulerKind::Default: return std::make_unique<DefaultScheduler>();
        case SchedulerKind::Fifo: return std::make_unique<FifoScheduler>();
    }
    // Reached only by a value outside the enumerators, such as a cast 7; without it the function
    // would end without returning.
    return std::make_unique<FifoScheduler>();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
