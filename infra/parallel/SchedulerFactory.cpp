#include "infra/parallel/FifoScheduler.hpp"
#include "infra/parallel/Scheduler.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
std::unique_ptr<Scheduler> makeScheduler(SchedulerKind kind)
// The factory of the scheduler kinds. Default, Stride and Fair run on the
// FIFO scheduler until their own classes are added here.
{
    switch (kind) {
        case SchedulerKind::Default:
        case SchedulerKind::Stride:
        case SchedulerKind::Fair:
        case SchedulerKind::Fifo: return std::make_unique<FifoScheduler>();
    }
    return std::make_unique<FifoScheduler>();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
