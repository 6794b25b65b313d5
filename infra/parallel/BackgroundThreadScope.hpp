#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The scheduling and the name of a background service thread (the log
/// writer, the checkpointer) for the life of the scope: the calling thread
/// takes the given name and, where the system permits it, the SCHED_RR
/// policy at the given number of steps above that policy's minimum
/// priority. Without the privilege (EPERM, as in containers) the thread
/// keeps its normal priority. The destructor restores name, policy and
/// priority, since the thread may be a pooled one.
class BackgroundThreadScope {
    /// The thread's name before the scope
    char previousName[16] = {};
    /// The scheduling policy before the scope
    int previousPolicy = 0;
    /// The priority before the scope
    int previousPriority = 0;
    /// Did the thread get the SCHED_RR policy?
    bool realTime = false;

    public:
    /// Constructor; name is cut to 15 bytes
    BackgroundThreadScope(const char* name, int stepsAboveMinimum);
    /// Destructor; restores the thread as it was
    ~BackgroundThreadScope();
    BackgroundThreadScope(const BackgroundThreadScope&) = delete;
    BackgroundThreadScope& operator=(const BackgroundThreadScope&) = delete;

    /// Does the thread run under SCHED_RR?
    bool isRealTime() const { return realTime; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
