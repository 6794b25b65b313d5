#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/ParkingLot.hpp"
#include <atomic>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A 64-bit word whose low 63 bits hold a value that only grows (a log
/// sequence number, a counter) and whose top bit says that threads may be
/// parked on the word. Writers change the value first and call notify
/// afterwards; waiters park on the word's address through the parking lot.
class WaitableWord {
    public:
    /// Set while a thread may be parked on the word
    static constexpr uint64_t waitersBit = uint64_t(1) << 63;
    /// The bits of the value
    static constexpr uint64_t valueMask = waitersBit - 1;

    private:
    /// The value and the waiters bit; changed only by atomic operations
    std::atomic<uint64_t> word;

    public:
    /// Constructor
    explicit constexpr WaitableWord(uint64_t value = 0) : word(value & valueMask) {}
    WaitableWord(const WaitableWord&) = delete;
    WaitableWord& operator=(const WaitableWord&) = delete;

    /// The value (bits 0 to 62)
    uint64_t load() const { return word.load() & valueMask; }
    /// The whole word, waiters bit included
    uint64_t loadWord() const { return word.load(); }
    /// Raises the value to at least the given value, keeping the waiters bit;
    /// returns the new value
    uint64_t advanceTo(uint64_t value);
    /// Returns when the condition holds or, with a timeout in nanoseconds (0
    /// means none), when the timeout has passed
    void waitUntil(const ParkCondition& condition, uint64_t timeoutNanos = 0);
    /// Wakes all waiters of the word if any were marked
    void notify();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
