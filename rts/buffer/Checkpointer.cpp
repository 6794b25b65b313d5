#include "rts/buffer/Checkpointer.hpp"
#include <limits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
Checkpointer::Checkpointer()
    : pauseCount(0), pauseLimit(std::numeric_limits<uint64_t>::max())
// Constructor
{
}
//---------------------------------------------------------------------------
bool Checkpointer::asksWorkersToPause() const
// Compares the count with the limit
{
    return pauseCount.load() >= pauseLimit.load();
}
//---------------------------------------------------------------------------
void Checkpointer::waitWhilePaused()
// Waits on the count's word without time limit
{
    pauseCount.waitUntil([this] { return !asksWorkersToPause(); });
}
//---------------------------------------------------------------------------
void Checkpointer::advancePauseCount(uint64_t count)
// Raises the count, then notifies
{
    pauseCount.advanceTo(count);
    pauseCount.notify();
}
//---------------------------------------------------------------------------
void Checkpointer::setPauseLimit(uint64_t limit)
// Stores the limit, then notifies
{
    pauseLimit.store(limit);
    pauseCount.notify();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
