#include "infra/osdep/WaitableWord.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint64_t WaitableWord::advanceTo(uint64_t value)
// Replaces the value by the maximum of both in a compare-and-swap loop
{
    value &= valueMask;
    uint64_t current = word.load();
    while (true) {
        if ((current & valueMask) >= value) return current & valueMask;
        if (word.compare_exchange_weak(current, (current & waitersBit) | value)) return value;
    }
}
//---------------------------------------------------------------------------
void WaitableWord::waitUntil(const ParkCondition& condition, uint64_t timeoutNanos)
// Marks the word and parks on it with a condition that marks it again before
// every check, so a notify between check and sleep is never lost
{
    if (condition()) return;
    word.fetch_or(waitersBit);
    ParkCondition marking([this, &condition] {
        word.fetch_or(waitersBit);
        return condition();
    });
    if (timeoutNanos)
        ParkingLot::park(&word, marking, timeoutNanos);
    else
        ParkingLot::spinThenPark(&word, marking);
}
//---------------------------------------------------------------------------
void WaitableWord::notify()
// Clears the waiters bit; unparks only when it was set
{
    if (word.fetch_and(valueMask) & waitersBit) ParkingLot::unpark(&word, true);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
