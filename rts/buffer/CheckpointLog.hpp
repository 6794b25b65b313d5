#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/DurabilityWaiter.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// What the checkpointer needs of the write-ahead log besides the
/// durability wait: the log's durable end, the oldest position that active
/// transactions still need, and trimming. The write-ahead log implements it.
class CheckpointLog : public DurabilityWaiter {
    public:
    /// As waitDurable, without waking the log writer
    virtual void waitFlushed(uint64_t ticket) = 0;
    /// The durable end of the log
    virtual uint64_t endPosition() const = 0;
    /// The smallest log start position of the active transactions; the
    /// largest u64 when none is active
    virtual uint64_t oldestActiveLogPosition() const = 0;
    /// Removes the log files wholly before a position
    virtual void truncateBefore(uint64_t position) = 0;
    /// Ends the current log file unless it is empty: what is logged from now
    /// on goes into a new file. Returns the durable end of the log
    /// afterwards, the new file's start (or the end as it is when the log
    /// has failed). Files are removed only whole, so a checkpoint cycle that
    /// starts a file can later trim the log to its start.
    virtual uint64_t startNewFile() = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
