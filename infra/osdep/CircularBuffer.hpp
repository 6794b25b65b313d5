#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/WaitableWord.hpp"
#include <atomic>
#include <cstdint>
#include <span>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A byte ring for one producer and one consumer in which every readable or
/// writable region is contiguous: one shared memory object is mapped twice,
/// back to back, so a region that passes the end of the first mapping simply
/// continues in the second. Positions count bytes from the start and grow
/// without bound; at most capacity - 1 bytes are in use.
class CircularBuffer {
    /// The anonymous shared-memory file while the ring is set up; -1 once both halves are mapped
    int descriptor;
    /// The size of the ring, a power of two and a multiple of the page size
    uint64_t capacity;
    /// 2 * capacity bytes of address space whose halves both map the file's first capacity bytes
    char* base;
    /// Total bytes committed; changed only by the producer
    std::atomic<uint64_t> writePos;
    /// Total bytes consumed; changed only by the consumer. Its waiters bit
    /// marks a producer waiting for space.
    WaitableWord readPos;

    /// Unmap and close whatever was set up
    void release();

    public:
    /// Constructor; capacity must be a power of two and a multiple of the
    /// page size. Raises RuntimeException when the memory cannot be set up.
    explicit CircularBuffer(uint64_t capacity);
    /// Destructor
    ~CircularBuffer();
    CircularBuffer(const CircularBuffer&) = delete;
    CircularBuffer& operator=(const CircularBuffer&) = delete;

    /// The ring size
    uint64_t getCapacity() const { return capacity; }

    // Producer side

    /// Total bytes committed so far
    uint64_t writePosition() const { return writePos.load(std::memory_order_acquire); }
    /// The memory of a position; up to capacity bytes from there are contiguous
    char* at(uint64_t position) const { return base + (position & (capacity - 1)); }
    /// The bytes the producer may write now
    uint64_t freeSpace() const { return capacity - used() - 1; }
    /// Returns once at least n bytes are free; n must be below the capacity
    void waitForSpace(uint64_t n);
    /// Publish n written bytes to the consumer
    void commit(uint64_t n) { writePos.fetch_add(n, std::memory_order_release); }

    // Consumer side

    /// The bytes in use
    uint64_t used() const { return (writePos.load(std::memory_order_acquire) - readPos.load()) & (capacity - 1); }
    /// The contiguous region of all bytes in use
    std::span<const char> readable() const {
        uint64_t read = readPos.load();
        return {at(read), static_cast<size_t>((writePos.load(std::memory_order_acquire) - read) & (capacity - 1))};
    }
    /// Total bytes consumed so far
    uint64_t readPosition() const { return readPos.load(); }
    /// Give n read bytes back to the producer and wake it when it waits
    void consume(uint64_t n);
    /// True while the producer may be waiting for space
    bool producerWaiting() const { return readPos.loadWord() & WaitableWord::waitersBit; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
