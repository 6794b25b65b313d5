#include "infra/osdep/HandoverLock.hpp"
#include "infra/osdep/ParkingLot.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
bool HandoverLock::tryAcquire()
// From free to held without waiters
{
    uint32_t expected = 0;
    return state.compare_exchange_strong(expected, 1);
}
//---------------------------------------------------------------------------
void HandoverLock::acquire()
// A waiter takes the lock as held with waiters, since others may still be
// parked behind it; the parking lot checks the condition under its bucket
// mutex, so a release between the check and the sleep is never missed
{
    if (tryAcquire()) return;
    while (state.exchange(2) != 0) ParkingLot::spinThenPark(&state, [this] { return state.load() != 2; });
}
//---------------------------------------------------------------------------
void HandoverLock::release()
// Unparks only when a waiter marked the word
{
    if (state.exchange(0) == 2) ParkingLot::unpark(&state, true);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
