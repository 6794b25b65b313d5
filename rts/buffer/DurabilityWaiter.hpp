#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// What the buffer manager needs of the write-ahead log: a wait until the
/// log is durable up to a flush ticket. A page is written only after this
/// wait has returned for the ticket of its last logged change. A buffer
/// manager without one treats every change as durable (a database without
/// a log).
class DurabilityWaiter {
    public:
    /// Destructor
    virtual ~DurabilityWaiter() = default;

    /// Returns once every record up to the flush ticket is durable
    virtual void waitDurable(uint64_t ticket) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
