#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/CircularBuffer.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/ThreadLocalSlots.hpp"
#include <atomic>
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class LogBuffer;
class MemoryPool;
class WriteAheadLog;
//---------------------------------------------------------------------------
/// A thread part's hold on its thread's log buffer, taken when the part
/// first logs in a transaction. Rollback reads the part's records back from
/// the ring from start on, unless a record went to a private buffer.
struct LogBufferHandle {
    /// The calling thread's buffer of the log
    LogBuffer* buffer = nullptr;
    /// The ring head when the handle was taken: the part's records begin there
    uint64_t start = 0;
    /// A record of this handle went to a private buffer, so the ring does not
    /// hold all of the part's records
    bool privateUsed = false;
};
//---------------------------------------------------------------------------
/// The records a thread is building and has not published yet. They lie in
/// the ring at its head, or in a private block once they reach the ring's
/// size.
struct LogPendingArea {
    /// The first byte: ring memory at the head, or the private block
    char* start = nullptr;
    /// The bytes of records in the area
    uint64_t length = 0;
    /// The length of the private block
    uint64_t privateLength = 0;
    /// The pool the private block came from; null: the heap
    MemoryPool* pool = nullptr;
    /// Does the area live in a private block?
    bool isPrivate = false;
};
//---------------------------------------------------------------------------
/// The log records of one thread for one log. The thread builds records in
/// place in the ring (or, when large, in a private block) without a lock
/// and publishes them by advancing the ring head; the log writer is the only
/// consumer. Everything but slot and next is touched only by the owning
/// thread (lastLsn, pending, open) or by the ring's own protocol. The slot
/// (the owning thread's table entry of the log; null once the thread has
/// exited) is kept as ThreadLocalSlots describes.
class LogBuffer : public ThreadLocalObject {
    public:
    /// The ring size; records that need this much room (with the unpublished
    /// bytes before them) take a private block
    static constexpr uint64_t privateThreshold = 8388608;

    /// The log the buffer belongs to
    WriteAheadLog* const log;
    /// The last LSN assigned in this buffer; noLsn at creation
    uint64_t lastLsn = noLsn;
    /// The published and pending bytes; head and tail only grow
    CircularBuffer ring;
    /// The records being built
    LogPendingArea pendingArea;
    /// Is the pending area open? Records built while it is open are appended
    bool open = false;
    /// The next buffer of the log's list; set before the buffer is pushed,
    /// changed afterwards only by the log writer
    LogBuffer* next = nullptr;

    /// Constructor; raises RuntimeException when the ring cannot be set up
    explicit LogBuffer(WriteAheadLog* log);
    /// Destructor; frees a private block taken from the heap
    ~LogBuffer();
    LogBuffer(const LogBuffer&) = delete;
    LogBuffer& operator=(const LogBuffer&) = delete;

    /// Opens the pending area at the ring head unless it is open
    void openArea();
    /// Makes the pending area need bytes long, in the ring when it fits and
    /// the area is not private yet, else in a private block (copying the
    /// bytes it holds); waits for ring room when the log writer is behind
    void makeRoom(uint64_t need, LogBufferHandle& handle);
    /// Drops the pending bytes from length on; an emptied area is closed
    void cut(uint64_t length);
    /// Discards the pending area and opens it empty at the ring head
    void openPending();
    /// Publishes the pending area and closes it; returns the flush ticket
    /// whose completion makes its records durable
    uint64_t publish();

    private:
    /// Returns a private block to where it came from
    void releasePrivate();
};
//---------------------------------------------------------------------------
/// The thread buffers of one log: a lock-free list that threads push their
/// buffers on, and the log's instance id, which indexes every thread's
/// table of buffers (ThreadLocalSlots of kind LogBuffers, whose mutex also
/// guards releaseBuffers).
class LogBufferList {
    /// The most recently created buffer; pushed by compare-and-swap, only
    /// the log writer unlinks
    std::atomic<LogBuffer*> head{nullptr};
    /// The index into the threads' tables
    const uint32_t logInstanceId;

    public:
    /// Constructor; takes an instance id
    LogBufferList();
    /// Destructor; releases the buffers and gives the instance id back
    ~LogBufferList();
    LogBufferList(const LogBufferList&) = delete;
    LogBufferList& operator=(const LogBufferList&) = delete;

    /// The calling thread's buffer for the log, created on first use
    LogBuffer* threadBuffer(WriteAheadLog* log);
    /// The first buffer of the list; the rest follow through next
    LogBuffer* first() const { return head.load(std::memory_order_acquire); }
    /// Unlinks and frees the buffers whose thread has exited and whose ring
    /// is empty. Only the log writer calls it.
    void freeOrphans();
    /// Frees every buffer and clears the owning threads' table entries. No
    /// thread may log meanwhile.
    void releaseBuffers();
    /// The instance id
    uint32_t getLogInstanceId() const { return logInstanceId; }
    /// The number of buffers on the list
    size_t count() const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
