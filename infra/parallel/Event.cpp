#include "infra/parallel/Event.hpp"
#include "infra/osdep/ParkingLot.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Adds a reference to a shared state; null stays null
EventState* addReference(EventState* state)
// Increments the reference count
{
    if (state) state->references.fetch_add(1, std::memory_order_relaxed);
    return state;
}
//---------------------------------------------------------------------------
/// Drops a reference; the last one frees the state
void dropReference(EventState* state)
// Decrements the reference count
{
    if (state && state->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete state;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
EventNotifier::EventNotifier()
    : state(new EventState{1, 0})
// Constructor
{
}
//---------------------------------------------------------------------------
EventNotifier::~EventNotifier()
// Destructor
{
    dropReference(state);
}
//---------------------------------------------------------------------------
void EventNotifier::notify()
// Sets the flag, then unparks the waiters of its address. A waiter may
// destroy the notifier as soon as it sees the flag, so nothing of it is read
// after the store; the address is only a key for the parking lot.
{
    std::atomic<uint8_t>* flag = &state->flag;
    flag->store(1);
    ParkingLot::unpark(flag, true);
}
//---------------------------------------------------------------------------
EventWaiter::EventWaiter(const EventNotifier& notifier)
    : state(addReference(notifier.state))
// Constructor
{
}
//---------------------------------------------------------------------------
EventWaiter::EventWaiter(const EventWaiter& other)
    : state(addReference(other.state))
// Copy constructor
{
}
//---------------------------------------------------------------------------
EventWaiter::EventWaiter(EventWaiter&& other) noexcept
    : state(other.state)
// Move constructor
{
    other.state = nullptr;
}
//---------------------------------------------------------------------------
EventWaiter& EventWaiter::operator=(EventWaiter&& other) noexcept
// Move assignment
{
    if (this != &other) {
        dropReference(state);
        state = other.state;
        other.state = nullptr;
    }
    return *this;
}
//---------------------------------------------------------------------------
EventWaiter::~EventWaiter()
// Destructor
{
    dropReference(state);
}
//---------------------------------------------------------------------------
bool EventWaiter::isNotified() const
// Reads the flag
{
    return state->flag.load() != 0;
}
//---------------------------------------------------------------------------
void EventWaiter::wait() const
// Parks on the flag's address until it is set
{
    auto& flag = state->flag;
    while (flag.load() == 0) ParkingLot::spinThenPark(&flag, [&flag] { return flag.load() != 0; });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
