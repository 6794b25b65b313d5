#include "infra/osdep/CircularBuffer.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/RuntimeException.hpp"
#include <sys/mman.h>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static constexpr const char circularBufferSource[] = "infra/osdep/CircularBuffer";
//---------------------------------------------------------------------------
CircularBuffer::CircularBuffer(uint64_t capacity)
    : descriptor(-1), capacity(capacity), base(nullptr), writePos(0), readPos(0)
// Constructor; maps the file's first capacity bytes twice into one reservation, then closes the file
{
    auto fail = [this](const char* message) {
        release();
        throw RuntimeException(sqlstate::InternalError, sourceMessage(circularBufferSource, message));
    };
    descriptor = memfd_create("talvo_ringbuffer", MFD_CLOEXEC);
    if (descriptor < 0) fail("failed to create memfd");
    if (ftruncate(descriptor, static_cast<off_t>(2 * capacity)) != 0) fail("failed to truncate memfd");
    // One reservation, so that the two halves are adjacent
    void* reserved = mmap(nullptr, 2 * capacity, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (reserved == MAP_FAILED) fail("failed to allocate buffer virtual memory");
    base = static_cast<char*>(reserved);
    if (mmap(base, capacity, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, descriptor, 0) == MAP_FAILED) fail("failed to map first half of ringbuffer");
    if (mmap(base + capacity, capacity, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, descriptor, 0) == MAP_FAILED) fail("failed to map second half of ringbuffer");
    // The mappings keep the memory: a ring holds no descriptor, so a thread's
    // log ring does not count against the process's limit
    close(descriptor);
    descriptor = -1;
}
//---------------------------------------------------------------------------
CircularBuffer::~CircularBuffer()
// Destructor
{
    release();
}
//---------------------------------------------------------------------------
void CircularBuffer::release()
// Unmap the whole reservation and close the file
{
    if (base) munmap(base, 2 * capacity);
    base = nullptr;
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
}
//---------------------------------------------------------------------------
void CircularBuffer::waitForSpace(uint64_t n)
// Parks on the read position until the consumer has freed enough bytes
{
    // Free space never exceeds capacity - 1: a larger request would wait for ever
    if (n >= capacity) throw RuntimeException(sqlstate::ProgramLimitExceeded, formatText(sourceMessage(circularBufferSource, "ringbuffer request of {0} bytes exceeds its capacity of {1} bytes"), n, capacity));
    readPos.waitUntil([this, n] { return freeSpace() >= n; });
}
//---------------------------------------------------------------------------
void CircularBuffer::consume(uint64_t n)
// Advance the read position first, then wake a waiting producer
{
    readPos.advanceTo(readPos.load() + n);
    readPos.notify();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
