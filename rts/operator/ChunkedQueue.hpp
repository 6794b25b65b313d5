#pragma once
//---------------------------------------------------------------------------
#include "infra/util/SharedCell.hpp"
#include <atomic>
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class MemoryPool;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// An unbounded queue of fixed-size entries that many producers append to
/// and one consumer reads in order; it buffers tuples for continuous views.
/// An entry is a marker byte (0 reserved, 1 published, 2 taken by the
/// consumer) followed by its data.
/// Entries lie in large chunks linked into a list and taken from the memory
/// pool of the transaction current at the constructor (a chunk goes back to
/// the pool it came from, whichever thread releases it; the pool must
/// outlive the queue). Chunks are reference-counted, so a run handed out by
/// dequeueChunk stays valid until the consumer's next call.
///
/// Concurrency: enqueue reserves a slot with one atomic add; only the
/// producer whose add lands exactly on a chunk's end links the next chunk,
/// the others wait for it. The tail and the next links are shared pointers
/// that threads copy and replace at once (SharedCell). The consumer's
/// cursors are plain fields: exactly one thread calls dequeueChunk at a time.
class ChunkedQueue {
    public:
    /// One chunk of entries
    struct Chunk;
    /// The tail and the next links
    using SharedChunk = SharedCell<Chunk>;
    /// The descriptors through which generated code calls the functions
    struct Descriptors;

    /// The entries a chunk is sized for
    static constexpr uint64_t entriesPerChunk = 32768;

    private:
    /// The bytes of an entry: marker and data
    uint64_t entrySize;
    /// The pool the chunks come from
    MemoryPool* pool;
    /// The chunk the consumer reads
    std::shared_ptr<Chunk> head;
    /// The chunk producers append to
    SharedChunk tail;
    /// The tail when the current dequeueChunk pass began; null between passes
    std::shared_ptr<Chunk> passEnd;
    /// The chunk of the run dequeueChunk returned last; null when none
    std::shared_ptr<Chunk> held;
    /// The first entry of that run
    uint8_t* heldRun = nullptr;

    /// A zeroed chunk from the pool
    std::shared_ptr<Chunk> allocateChunk() const;

    public:
    /// Constructor; the first chunk is allocated at once
    explicit ChunkedQueue(uint64_t dataSize);
    /// Destructor; releases every chunk
    ~ChunkedQueue();
    ChunkedQueue(const ChunkedQueue&) = delete;
    ChunkedQueue& operator=(const ChunkedQueue&) = delete;

    /// The bytes of an entry, marker included
    uint64_t getEntrySize() const { return entrySize; }

    /// Reserves an entry; returns the address of its data. It stays unread
    /// until markEnqueued publishes it.
    static uint8_t* enqueue(ChunkedQueue* queue);
    /// Publishes the entry whose data starts at data; returns the old marker
    /// (64 bits: the bytecode VM calls run-time functions of two pointers
    /// with a 64-bit result, not an 8-bit one)
    static uint64_t markEnqueued(ChunkedQueue* queue, uint8_t* data);
    /// The first entry (its marker) of the next run of published entries of
    /// one chunk and their number in count; null at the end of a pass. A
    /// pass returns at most one run per chunk and never reads past the tail
    /// as it was at the pass's first call.
    static uint8_t* dequeueChunk(ChunkedQueue* queue, uint32_t* count);
    /// Ends a pass that failed while its consumer worked through the run
    /// dequeueChunk returned last: the consumer marks each entry taken (2)
    /// before it processes it, so the entries behind the last one taken are
    /// read again by the next pass, and the one that failed is dropped
    void abandonPass();
};
//---------------------------------------------------------------------------
struct ChunkedQueue::Descriptors {
    static const RuntimeFunctionDescriptor enqueue;
    static const RuntimeFunctionDescriptor markEnqueued;
    static const RuntimeFunctionDescriptor dequeueChunk;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
