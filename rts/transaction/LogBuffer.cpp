#include "rts/transaction/LogBuffer.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Guards the instance ids, every thread's exit clean-up and the release
/// of a log's buffers
std::mutex& logTableMutex() {
    static std::mutex mutex;
    return mutex;
}
//---------------------------------------------------------------------------
/// The instance ids given back, taken last in first out; guarded by logTableMutex
std::vector<uint32_t>& freeInstanceIds() {
    static std::vector<uint32_t> ids;
    return ids;
}
/// The number of instance ids ever handed out and not given back at the top; guarded by logTableMutex
uint32_t instanceIdCounter = 0;
//---------------------------------------------------------------------------
/// A thread's buffers of every log, indexed by instance id. Bucket k holds
/// 16 << k entries, so an entry never moves while the thread lives. Entries
/// are written by the owning thread, and cleared by releaseBuffers under
/// the log-table mutex.
class ThreadLogTable {
    /// Enough buckets for every u32 id
    static constexpr unsigned bucketCount = 29;
    /// The buckets; null until needed
    LogBuffer** buckets[bucketCount] = {};

    public:
    /// Constructor
    ThreadLogTable() = default;
    /// Destructor: the thread exits, its buffers become orphans
    ~ThreadLogTable() {
        {
            std::lock_guard lock(logTableMutex());
            for (unsigned bucket = 0; bucket < bucketCount; ++bucket) {
                if (!buckets[bucket]) continue;
                for (uint64_t index = 0; index < (uint64_t(16) << bucket); ++index)
                    if (auto* buffer = buckets[bucket][index]) buffer->slot.store(nullptr, std::memory_order_release);
            }
        }
        for (auto* bucket : buckets) delete[] bucket;
    }
    ThreadLogTable(const ThreadLogTable&) = delete;
    ThreadLogTable& operator=(const ThreadLogTable&) = delete;

    /// The entry of an instance id, growing the table when needed
    LogBuffer** entry(uint32_t id) {
        uint64_t group = (uint64_t(id) >> 4) + 1;
        unsigned bucket = static_cast<unsigned>(std::bit_width(group) - 1);
        uint64_t base = 16 * ((uint64_t(1) << bucket) - 1);
        if (!buckets[bucket]) buckets[bucket] = new LogBuffer*[uint64_t(16) << bucket]();
        return &buckets[bucket][id - base];
    }
};
/// The calling thread's table; constructed on first use, which also
/// registers its clean-up at thread exit
thread_local ThreadLogTable threadLogTable;
//---------------------------------------------------------------------------
/// Takes an instance id: the last one given back, else the next unused one
uint32_t takeInstanceId() {
    std::lock_guard lock(logTableMutex());
    auto& ids = freeInstanceIds();
    if (ids.empty()) return instanceIdCounter++;
    uint32_t id = ids.back();
    ids.pop_back();
    return id;
}
//---------------------------------------------------------------------------
/// Gives an instance id back; the caller holds logTableMutex
void giveBackInstanceId(uint32_t id) {
    if (id + 1 == instanceIdCounter)
        --instanceIdCounter;
    else
        freeInstanceIds().push_back(id);
}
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
    if (pending.isPrivate && !pending.pool) std::free(pending.start);
}
//---------------------------------------------------------------------------
void LogBuffer::openArea()
// Open an empty area at the ring head
{
    if (open) return;
    pending.start = ring.at(ring.writePosition());
    pending.length = 0;
    pending.isPrivate = false;
    open = true;
}
//---------------------------------------------------------------------------
void LogBuffer::makeRoom(uint64_t need, LogBufferHandle& handle)
// Grow the area in the ring, or move it into a private block
{
    if (!pending.isPrivate && need < privateThreshold) {
        if (ring.freeSpace() < need) ring.waitForSpace(need);
        pending.start = ring.at(ring.writePosition());
        pending.length = need;
        return;
    }
    // A private area stays private until it is published: its bytes are no
    // longer in the ring
    auto* transaction = currentTransaction();
    MemoryPool* pool = transaction ? &transaction->memoryPool : nullptr;
    auto* block = static_cast<char*>(pool ? pool->allocate(need) : std::malloc(need));
    if (!block) throw std::bad_alloc();
    std::memcpy(block, pending.start, std::min(pending.length, need));
    releasePrivate();
    pending.start = block;
    pending.length = need;
    pending.privateLength = need;
    pending.pool = pool;
    pending.isPrivate = true;
    handle.privateUsed = true;
}
//---------------------------------------------------------------------------
void LogBuffer::releasePrivate()
// Free a private block
{
    if (!pending.isPrivate) return;
    if (pending.pool)
        pending.pool->deallocate(pending.start, pending.privateLength);
    else
        std::free(pending.start);
    pending.isPrivate = false;
    pending.pool = nullptr;
    pending.start = ring.at(ring.writePosition());
}
//---------------------------------------------------------------------------
void LogBuffer::cut(uint64_t length)
// Drop the tail of the area
{
    pending.length = std::min(pending.length, length);
    if (pending.length) return;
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
    if (pending.isPrivate) {
        ticket = log->writeLarge(pending.start, pending.length);
        releasePrivate();
    } else {
        ring.commit(pending.length);
        // The ticket is read after the publication in the single total
        // order, paired with the fence after the log writer's cycle
        // increment: a record the cycle's snapshot misses sees the new cycle
        std::atomic_thread_fence(std::memory_order_seq_cst);
        ticket = log->currentTicket();
    }
    pending.length = 0;
    open = false;
    log->requestFastCycles();
    return ticket;
}
//---------------------------------------------------------------------------
LogBufferList::LogBufferList()
    : instanceId(takeInstanceId())
// Constructor
{
}
//---------------------------------------------------------------------------
LogBufferList::~LogBufferList()
// Destructor
{
    releaseBuffers();
    std::lock_guard lock(logTableMutex());
    giveBackInstanceId(instanceId);
}
//---------------------------------------------------------------------------
LogBuffer* LogBufferList::threadBuffer(WriteAheadLog* log)
// Look the buffer up in the thread's table; create and push it when missing
{
    auto* entry = threadLogTable.entry(instanceId);
    if (*entry) return *entry;
    auto* buffer = new LogBuffer(log);
    buffer->slot.store(entry, std::memory_order_relaxed);
    *entry = buffer;
    buffer->next = head.load(std::memory_order_relaxed);
    while (!head.compare_exchange_weak(buffer->next, buffer, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return buffer;
}
//---------------------------------------------------------------------------
void LogBufferList::freeOrphans()
// Unlink the head by compare-and-swap (threads may push meanwhile), inner
// buffers directly
{
    LogBuffer* previous = nullptr;
    for (auto* buffer = first(); buffer;) {
        auto* next = buffer->next;
        if (buffer->slot.load(std::memory_order_acquire) || buffer->ring.used()) {
            previous = buffer;
            buffer = next;
            continue;
        }
        if (!previous) {
            LogBuffer* expected = buffer;
            if (!head.compare_exchange_strong(expected, next, std::memory_order_acq_rel)) {
                // New buffers were pushed in front of it
                previous = expected;
                while (previous->next != buffer) previous = previous->next;
                previous->next = next;
            }
        } else {
            previous->next = next;
        }
        delete buffer;
        buffer = next;
    }
}
//---------------------------------------------------------------------------
void LogBufferList::releaseBuffers()
// Free all buffers; the owning threads forget them
{
    std::lock_guard lock(logTableMutex());
    for (auto* buffer = head.exchange(nullptr); buffer;) {
        auto* next = buffer->next;
        if (auto* slot = buffer->slot.load(std::memory_order_relaxed)) *slot = nullptr;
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
