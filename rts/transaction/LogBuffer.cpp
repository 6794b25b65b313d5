#include "rts/transaction/LogBuffer.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The thread-local storage of the logs' buffers
ThreadLocalSlots& logSlots() { return ThreadLocalSlots::of(ThreadLocalSlots::LogBuffers); }
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
LogBuffer::LogBuffer(WriteAheadLog* log)
    : log(log), ring(privateThreshold)
// Constructor
{
}
//---------------------------------------------------------------------------
LogBuffer::~LogBuffer()
// Destructor; a pool's block goes with its pool
{
    if (pendingArea.isPrivate && !pendingArea.pool) std::free(pendingArea.start);
}
//---------------------------------------------------------------------------
void LogBuffer::openArea()
// Open an empty area at the ring head
{
    if (open) return;
    pendingArea.start = ring.at(ring.writePosition());
    pendingArea.length = 0;
    pendingArea.isPrivate = false;
    open = true;
}
//---------------------------------------------------------------------------
void LogBuffer::makeRoom(uint64_t need, LogBufferHandle& handle)
// Grow the area in the ring, or move it into a private block
{
    if (!pendingArea.isPrivate && need < privateThreshold) {
        if (ring.freeSpace() < need) ring.waitForSpace(need);
        pendingArea.start = ring.at(ring.writePosition());
        pendingArea.length = need;
        return;
    }
    // A private area stays private until it is published: its bytes are no
    // longer in the ring
    auto* transaction = currentTransaction();
    MemoryPool* pool = transaction ? &transaction->memoryPool : nullptr;
    auto* block = static_cast<char*>(pool ? pool->allocate(need) : std::malloc(need));
    if (!block) throw std::bad_alloc();
    std::memcpy(block, pendingArea.start, std::min(pendingArea.length, need));
    releasePrivate();
    pendingArea.start = block;
    pendingArea.length = need;
    pendingArea.privateLength = need;
    pendingArea.pool = pool;
    pendingArea.isPrivate = true;
    handle.privateUsed = true;
}
//---------------------------------------------------------------------------
void LogBuffer::releasePrivate()
// Free a private block
{
    if (!pendingArea.isPrivate) return;
    if (pendingArea.pool)
        pendingArea.pool->deallocate(pendingArea.start, pendingArea.privateLength);
    else
        std::free(pendingArea.start);
    pendingArea.isPrivate = false;
    pendingArea.pool = nullptr;
    pendingArea.start = ring.at(ring.writePosition());
}
//---------------------------------------------------------------------------
void LogBuffer::cut(uint64_t length)
// Drop the tail of the area
{
    pendingArea.length = std::min(pendingArea.length, length);
    if (pendingArea.length) return;
    releasePrivate();
    open = false;
}
//---------------------------------------------------------------------------
void LogBuffer::openPending()
// Discard and reopen
{
    releasePrivate();
    open = false;
    openArea();
}
//---------------------------------------------------------------------------
uint64_t LogBuffer::publish()
// Hand the area to the log writer, or write a private area at once
{
    uint64_t ticket;
    if (pendingArea.isPrivate) {
        ticket = log->writeLarge(pendingArea.start, pendingArea.length);
        releasePrivate();
    } else {
        ring.commit(pendingArea.length);
        // The ticket is read after the publication in the single total
        // order, paired with the fence after the log writer's cycle
        // increment: a record the cycle's snapshot misses sees the new cycle
        std::atomic_thread_fence(std::memory_order_seq_cst);
        ticket = log->currentTicket();
    }
    pendingArea.length = 0;
    open = false;
    log->requestFastCycles();
    return ticket;
}
//---------------------------------------------------------------------------
LogBufferList::LogBufferList()
    : logInstanceId(logSlots().takeId())
// Constructor
{
}
//---------------------------------------------------------------------------
LogBufferList::~LogBufferList()
// Destructor
{
    releaseBuffers();
    auto& slots = logSlots();
    std::lock_guard lock(slots.mutex);
    slots.giveBackId(logInstanceId);
}
//---------------------------------------------------------------------------
LogBuffer* LogBufferList::threadBuffer(WriteAheadLog* log)
// Look the buffer up in the thread's table; create and push it when missing
{
    auto& slots = logSlots();
    if (auto* found = slots.find(logInstanceId)) return static_cast<LogBuffer*>(found);
    auto* buffer = new LogBuffer(log);
    slots.install(logInstanceId, *buffer);
    buffer->next = head.load(std::memory_order_relaxed);
    while (!head.compare_exchange_weak(buffer->next, buffer, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return buffer;
}
//---------------------------------------------------------------------------
void LogBufferList::freeOrphans()
// A buffer whose thread has exited goes once the log writer drained it
{
    eraseFromPushList(head, [](LogBuffer& buffer) { return !buffer.slot.load(std::memory_order_acquire) && !buffer.ring.used(); });
}
//---------------------------------------------------------------------------
void LogBufferList::releaseBuffers()
// Free all buffers; the owning threads forget them
{
    std::lock_guard lock(logSlots().mutex);
    for (auto* buffer = head.exchange(nullptr); buffer;) {
        auto* next = buffer->next;
        ThreadLocalSlots::detach(*buffer);
        delete buffer;
        buffer = next;
    }
}
//---------------------------------------------------------------------------
size_t LogBufferList::count() const
// Walk the list
{
    size_t result = 0;
    for (auto* buffer = first(); buffer; buffer = buffer->next) ++result;
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
