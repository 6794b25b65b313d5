#include "rts/operator/ChunkedQueue.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A block of entries from a memory pool. Producers reserve slots by
/// advancing reserve, which may run past the usable end; the consumer alone
/// moves read.
struct ChunkedQueue::Chunk {
    /// How the closing of a full chunk stands
    enum CloseState : uint8_t { Open, Closing, Failed };

    /// The pool the block came from
    MemoryPool* pool;
    /// The bytes of the block as the pool reported them
    uint64_t allocated;
    /// The largest multiple of the entry size within allocated
    uint64_t usable;
    /// The following chunk; null for the newest
    SharedChunk next;
    /// The first entry
    uint8_t* data;
    /// The next slot to hand to a producer
    std::atomic<uint8_t*> reserve;
    /// The next entry to read; consumer only
    uint8_t* read;
    /// Set to Closing by the producer that links the next chunk, to Failed
    /// when its allocation failed (another producer then takes over)
    std::atomic<CloseState> closeState{Open};

    /// Constructor; takes over a zeroed block
    Chunk(MemoryPool* pool, void* block, uint64_t allocated, uint64_t entrySize)
        : pool(pool), allocated(allocated), usable(allocated / entrySize * entrySize), data(static_cast<uint8_t*>(block)), reserve(data), read(data) {}
    /// Destructor; the block goes back to its pool
    ~Chunk() { pool->deallocate(data, allocated); }
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;

    /// The end of the usable entries
    uint8_t* end() const { return data + usable; }
    /// Is the entry at the address published?
    static bool isPublished(uint8_t* entry) { return std::atomic_ref<uint8_t>(*entry).load(std::memory_order_acquire) == 1; }
};
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The pool of the current transaction
MemoryPool& currentPool()
// A queue is built by code running for a transaction
{
    Transaction* transaction = currentTransaction();
    if (!transaction) throw RuntimeException(sqlstate::InternalError, sourceMessage("rts/operator/ChunkedQueue", "chunked queue created outside a transaction"));
    return transaction->memoryPool;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ChunkedQueue::ChunkedQueue(uint64_t dataSize)
    : entrySize(dataSize + 1), pool(&currentPool())
// The first chunk at once
{
    head = allocateChunk();
    tail.store(head);
}
//---------------------------------------------------------------------------
ChunkedQueue::~ChunkedQueue()
// held, pass end, tail, head; then the chain goes from the head on, one
// chunk at a time rather than by recursion through the next links
{
    held.reset();
    passEnd.reset();
    tail.store(nullptr);
    while (head) {
        std::shared_ptr<Chunk> next = head->next.load();
        head = std::move(next);
    }
}
//---------------------------------------------------------------------------
std::shared_ptr<ChunkedQueue::Chunk> ChunkedQueue::allocateChunk() const
// entriesPerChunk entries, or more when the pool's block is larger
{
    uint64_t allocated = 0;
    void* block = pool->allocate(entrySize * entriesPerChunk, 0, &allocated);
    std::memset(block, 0, allocated);
    try {
        return std::make_shared<Chunk>(pool, block, allocated, entrySize);
    } catch (...) {
        pool->deallocate(block, allocated);
        throw;
    }
}
//---------------------------------------------------------------------------
uint8_t* ChunkedQueue::enqueue(ChunkedQueue* queue)
// One atomic add on the fast path; the producer whose add lands on the end
// links the next chunk, those past it wait for the new tail
{
    while (true) {
        std::shared_ptr<Chunk> chunk = queue->tail.load();
        uint8_t* slot = chunk->reserve.fetch_add(queue->entrySize, std::memory_order_acq_rel);
        if (slot < chunk->end()) return slot + 1;
        bool closer = slot == chunk->end();
        while (!closer && queue->tail.load() == chunk) {
            auto failed = Chunk::Failed;
            if (chunk->closeState.load(std::memory_order_acquire) == Chunk::Failed && chunk->closeState.compare_exchange_strong(failed, Chunk::Closing)) {
                closer = true;
                break;
            }
            std::this_thread::yield();
        }
        if (!closer) continue;
        chunk->closeState.store(Chunk::Closing, std::memory_order_relaxed);
        std::shared_ptr<Chunk> fresh;
        try {
            fresh = queue->allocateChunk();
        } catch (...) {
            chunk->closeState.store(Chunk::Failed, std::memory_order_release);
            throw;
        }
        fresh->reserve.store(fresh->data + queue->entrySize, std::memory_order_relaxed);
        chunk->next.store(fresh);
        queue->tail.store(fresh);
        return fresh->data + 1;
    }
}
//---------------------------------------------------------------------------
uint64_t ChunkedQueue::markEnqueued(ChunkedQueue* /*queue*/, uint8_t* data)
// The marker precedes the data
{
    return std::atomic_ref<uint8_t>(data[-1]).exchange(1, std::memory_order_acq_rel);
}
//---------------------------------------------------------------------------
uint8_t* ChunkedQueue::dequeueChunk(ChunkedQueue* queue, uint32_t* count)
// One run per chunk and pass, never past the tail of the pass's start
{
    if (!queue->passEnd) queue->passEnd = queue->tail.load();
    Chunk* chunk = queue->head.get();
    // The previous run of this pass stopped at an unpublished or unreserved entry
    bool passOver = queue->held.get() == chunk && chunk->read < chunk->end();
    while (!passOver && chunk->read == chunk->end()) {
        std::shared_ptr<Chunk> next = chunk->next.load();
        if (chunk == queue->passEnd.get() || !next) {
            passOver = true;
            break;
        }
        queue->head = std::move(next);
        chunk = queue->head.get();
    }
    if (!passOver) {
        uint8_t* first = chunk->read;
        uint8_t* limit = std::min(chunk->reserve.load(std::memory_order_acquire), chunk->end());
        uint8_t* entry = first;
        while (entry < limit && Chunk::isPublished(entry)) entry += queue->entrySize;
        if (entry != first) {
            chunk->read = entry;
            queue->held = queue->head;
            queue->heldRun = first;
            *count = static_cast<uint32_t>((entry - first) / queue->entrySize);
            return first;
        }
    }
    queue->held.reset();
    queue->heldRun = nullptr;
    queue->passEnd.reset();
    return nullptr;
}
//---------------------------------------------------------------------------
void ChunkedQueue::abandonPass()
// The run lies in the head chunk between heldRun and its read cursor; the
// taken entries lead it
{
    if (held) {
        uint8_t* entry = heldRun;
        while (entry < held->read && *entry == 2) entry += entrySize;
        held->read = entry;
    }
    held.reset();
    heldRun = nullptr;
    passEnd.reset();
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor ChunkedQueue::Descriptors::enqueue = RuntimeFunctionDescriptor::describe("enqueue", &ChunkedQueue::enqueue, 0);
const RuntimeFunctionDescriptor ChunkedQueue::Descriptors::markEnqueued = RuntimeFunctionDescriptor::describe("markEnqueued", &ChunkedQueue::markEnqueued, 0);
const RuntimeFunctionDescriptor ChunkedQueue::Descriptors::dequeueChunk = RuntimeFunctionDescriptor::describe("dequeueChunk", &ChunkedQueue::dequeueChunk, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
