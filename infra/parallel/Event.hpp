#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The state of a one-shot event, shared by its handles
struct EventState {
    /// The handles referring to the state; at most 255
    std::atomic<uint8_t> references;
    /// 0 until notified, then 1 for good; waiters park on its address
    std::atomic<uint8_t> flag;
};
//---------------------------------------------------------------------------
/// The producer handle of a one-shot event: it creates the event and sets it
/// once. Waiters are made from it by copying it into an EventWaiter.
class EventNotifier {
    friend class EventWaiter;

    /// The shared state, one reference of it held
    EventState* state;

    public:
    /// Constructor; creates a fresh event
    EventNotifier();
    /// Destructor; drops the reference
    ~EventNotifier();
    EventNotifier(const EventNotifier&) = delete;
    EventNotifier& operator=(const EventNotifier&) = delete;

    /// Sets the event and wakes every waiter; a waiter may destroy the
    /// notifier as soon as it sees the event set
    void notify();
};
//---------------------------------------------------------------------------
/// A consumer handle of a one-shot event; may be empty (after a move)
class EventWaiter {
    /// The shared state, one reference of it held; null when empty
    EventState* state;

    public:
    /// Constructor; refers to the notifier's event
    explicit EventWaiter(const EventNotifier& notifier);
    /// Copy constructor; refers to the same event
    EventWaiter(const EventWaiter& other);
    /// Move constructor; the source becomes empty
    EventWaiter(EventWaiter&& other) noexcept;
    /// Move assignment; drops the old reference, the source becomes empty
    EventWaiter& operator=(EventWaiter&& other) noexcept;
    EventWaiter& operator=(const EventWaiter&) = delete;
    /// Destructor; drops the reference
    ~EventWaiter();

    /// Whether the event was set
    bool isNotified() const;
    /// Returns once the event was set
    void wait() const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
