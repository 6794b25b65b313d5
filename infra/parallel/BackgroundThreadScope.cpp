#include "infra/parallel/BackgroundThreadScope.hpp"
#include <sched.h>
#include <sys/prctl.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
BackgroundThreadScope::BackgroundThreadScope(const char* name, int stepsAboveMinimum)
// Remembers name, policy and priority, then raises and renames the thread
{
    prctl(PR_GET_NAME, previousName);
    previousPolicy = sched_getscheduler(0);
    sched_param parameters{};
    sched_getparam(0, &parameters);
    previousPriority = parameters.sched_priority;
    parameters.sched_priority = sched_get_priority_min(SCHED_RR) + stepsAboveMinimum;
    // Refused without the privilege: the thread then runs at normal priority
    realTime = !sched_setscheduler(0, SCHED_RR, &parameters);
    prctl(PR_SET_NAME, name);
}
//---------------------------------------------------------------------------
BackgroundThreadScope::~BackgroundThreadScope()
// Gives back policy, priority and name
{
    if (realTime) {
        sched_param parameters{};
        parameters.sched_priority = previousPriority;
        sched_setscheduler(0, previousPolicy, &parameters);
    }
    prctl(PR_SET_NAME, previousName);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
