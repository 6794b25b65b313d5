#include "infra/parallel/TaskGate.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
GateWake::GateWake(std::function<void()> resume)
    : resume(std::move(resume))
// Not fired
{
}
//---------------------------------------------------------------------------
void GateWake::fire()
// The first caller disarms and resumes; the functions are moved out so that
// what they hold goes with this call
{
    if (fired.exchange(1)) return;
    if (auto forget = std::move(disarm)) forget();
    if (auto next = std::move(resume)) next();
}
//---------------------------------------------------------------------------
TaskGate::~TaskGate()
// Destructor
{
}
//---------------------------------------------------------------------------
bool TaskGate::afterPass(Transaction& /*transaction*/)
// Nothing to do behind most gates
{
    return true;
}
//---------------------------------------------------------------------------
bool TaskGate::outlastsCancellation() const
// Cancellation lets the waiter go
{
    return false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
