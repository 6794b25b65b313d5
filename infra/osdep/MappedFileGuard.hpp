#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Keeps a read-only shared mapping of a file that another process may
/// shorten from ending the process. A read behind the new end of the file
/// raises SIGBUS; while a range is guarded, the process's SIGBUS handler
/// puts zero pages in place of the range from the faulting page on, notes
/// the loss, and lets the read go on. The reader asks lostBytes() at points
/// where it can fail its statement. Faults outside every guarded range go to
/// the handler that was installed before, or end the process as before.
class MappedFileGuard {
    /// The slot of the guarded range, -1 when none is guarded
    int slot = -1;

    public:
    /// Constructor; guards nothing
    MappedFileGuard() = default;
    /// Destructor; releases the range
    ~MappedFileGuard() { release(); }
    MappedFileGuard(const MappedFileGuard&) = delete;
    MappedFileGuard& operator=(const MappedFileGuard&) = delete;

    /// Guards the length bytes mapped at address, releasing any earlier
    /// range; false when every slot of the process is taken
    bool guard(const void* address, uint64_t length);
    /// Stops guarding; before the range is unmapped
    void release();
    /// Were bytes of the range replaced by zeros since it was guarded?
    bool lostBytes() const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
