#include "tools/server/ResultQueue.hpp"
#include "infra/osdep/MemoryBudget.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include <deque>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages
constexpr const char* resultQueueSource = "tools/server/ResultQueue";
/// The setting unsentoutputlimit
TypedSetting<uint64_t> unsentOutputLimitSetting("unsentoutputlimit", "The bytes of a statement's output that a connection holds unsent before the statement takes no new morsels until the client has read", 4194304);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The chunks of one morsel in the ordered store
struct MorselSlot {
    /// The chunks in push order
    std::deque<ChunkedBuffer> chunks;
    /// Has the morsel's last chunk been pushed?
    uint8_t done = 0;
};
//---------------------------------------------------------------------------
/// The state of a ResultQueue; guarded by the handle's mutex
struct ResultQueueState {
    /// The states of the writer
    enum WriterState : uint32_t { NotStarted = 0, Writing = 1, Idle = 2, Finished = 3 };

    /// The chunks in push order (unordered form)
    std::deque<ChunkedBuffer> fifo;
    /// The bytes of the chunks in the store
    uint64_t heldBytes = 0;
    /// The bytes of the chunk with the writer; 0 when none
    uint64_t writingBytes = 0;
    /// The morsels' slots from base on (ordered form)
    std::deque<MorselSlot> slots;
    /// The morsel of the first slot (ordered form)
    uint64_t base = 0;
    /// 0 unordered, 1 ordered
    uint8_t storeForm = 0;
    /// Hands one chunk to the connection's writer
    ResultQueue::WriteCallback write;
    /// Invoked once when the queue reaches Finished
    ResultQueue::Completion completion;
    /// The writer state
    WriterState writerState = NotStarted;
    /// The next push goes to the writer at once
    uint8_t directWrite = 0;
    /// The producers have called finish
    uint8_t finished = 0;
    /// cancel has been called
    uint8_t cancelled = 0;

    /// Is the store ordered?
    bool ordered() const { return storeForm == 1; }
    /// Does the store hold nothing (ordered: no slot at all)?
    bool storeEmpty() const { return ordered() ? slots.empty() : fifo.empty(); }
    /// The slot of morsel m, appending empty slots as needed
    MorselSlot& slotFor(uint64_t m) {
        uint64_t index = m - base;
        while (slots.size() < index + 1) slots.emplace_back();
        return slots[index];
    }
    /// Marks morsel m done; removes its slot when it is the empty base slot
    void markDone(uint64_t m) {
        MorselSlot& slot = slotFor(m);
        slot.done = 1;
        if (m == base && slot.chunks.empty()) {
            slots.pop_front();
            ++base;
        }
    }
    /// Releases every held chunk
    void dropChunks() {
        for (ChunkedBuffer& chunk : fifo) chunk.clear();
        fifo.clear();
        for (MorselSlot& slot : slots)
            for (ChunkedBuffer& chunk : slot.chunks) chunk.clear();
        slots.clear();
        heldBytes = 0;
    }
    /// Stores a chunk at the end of the fifo or of a morsel's slot
    void hold(std::deque<ChunkedBuffer>& chunks, ChunkedBuffer chunk) {
        heldBytes += chunk.getTotal();
        chunks.push_back(chunk);
    }
    /// Takes the first chunk of a fifo or slot out of the store
    ChunkedBuffer release(std::deque<ChunkedBuffer>& chunks) {
        ChunkedBuffer chunk = chunks.front();
        chunks.pop_front();
        heldBytes -= chunk.getTotal();
        return chunk;
    }
    /// Destructor; held chunks are released
    ~ResultQueueState() { dropChunks(); }
};
//---------------------------------------------------------------------------
ResultQueue::ResultQueue() noexcept
    : unsentLimit(UINT64_MAX)
// No allocator, no state
{
}
//---------------------------------------------------------------------------
ResultQueue::ResultQueue(MemoryPool* allocator, WriteCallback write, Completion completion, MemoryBudget* budget)
    : allocator(allocator), state(std::make_unique<ResultQueueState>()), budget(budget), unsentLimit(unsentOutputLimitSetting.get())
// Unordered, NotStarted, every flag clear
{
    state->write = std::move(write);
    state->completion = std::move(completion);
}
//---------------------------------------------------------------------------
ResultQueue::ResultQueue(ResultQueue&& other) noexcept
// Takes the other's state and fields under its mutex
{
    std::lock_guard lock(other.mutex);
    allocator = std::exchange(other.allocator, nullptr);
    binaryTypes = std::exchange(other.binaryTypes, nullptr);
    state = std::move(other.state);
    unsentBytes.store(other.unsentBytes.exchange(0));
    budget = std::exchange(other.budget, nullptr);
    chargedBytes.store(other.chargedBytes.exchange(0));
    unsentLimit = other.unsentLimit;
    outputStartTime = other.outputStartTime;
    outputStarted = other.outputStarted;
    writing.store(other.writing.exchange(0));
    finishTime = other.finishTime;
}
//---------------------------------------------------------------------------
ResultQueue& ResultQueue::operator=(ResultQueue&& other) noexcept
// Drops the own state and charge, then takes the other's; both mutexes held
{
    if (this == &other) return *this;
    std::unique_ptr<ResultQueueState> previous;
    {
        std::scoped_lock lock(mutex, other.mutex);
        previous = std::move(state);
        releaseCharged();
        allocator = std::exchange(other.allocator, nullptr);
        binaryTypes = std::exchange(other.binaryTypes, nullptr);
        state = std::move(other.state);
        unsentBytes.store(other.unsentBytes.exchange(0));
        budget = std::exchange(other.budget, nullptr);
        chargedBytes.store(other.chargedBytes.exchange(0));
        unsentLimit = other.unsentLimit;
        outputStartTime = other.outputStartTime;
        outputStarted = other.outputStarted;
        writing.store(other.writing.exchange(0));
        finishTime = other.finishTime;
    }
    return *this;
}
//---------------------------------------------------------------------------
ResultQueue::~ResultQueue()
// The state's destructor releases the chunks and drops the callbacks
{
    releaseCharged();
}
//---------------------------------------------------------------------------
void ResultQueue::releaseCharged()
// What producers or the writer still hold has left the statement's account
{
    if (uint64_t bytes = chargedBytes.exchange(0, std::memory_order_relaxed); bytes && budget) budget->release(bytes);
}
//---------------------------------------------------------------------------
void ResultQueue::chargeOutput(uint64_t bytes)
// Counted here only once the budget took it
{
    if (!budget || !bytes) return;
    budget->charge(bytes);
    chargedBytes.fetch_add(bytes, std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
void ResultQueue::releaseOutput(uint64_t bytes)
// The reverse of chargeOutput
{
    if (!budget || !bytes) return;
    chargedBytes.fetch_sub(bytes, std::memory_order_relaxed);
    budget->release(bytes);
}
//---------------------------------------------------------------------------
void ResultQueue::discardOutput(ChunkedBuffer& buffer)
// The charge of every chunk, then the chunks
{
    releaseOutput(buffer.getTotal());
    buffer.clear();
}
//---------------------------------------------------------------------------
char* ResultQueue::takeChunk(ChunkedBuffer& buffer, uint64_t n, bool written)
// The chunk's requested size is charged first; the allocator's usable size,
// which may be larger, then replaces it
{
    uint64_t request = ChunkedBuffer::chunkSizeFor(buffer.getTotal(), n);
    chargeOutput(request);
    uint64_t before = buffer.getTotal();
    char* data;
    try {
        data = written ? buffer.allocate(n) : (buffer.reserve(n), buffer.getTail()->data());
    } catch (...) {
        releaseOutput(request);
        throw;
    }
    uint64_t taken = buffer.getTotal() - before;
    if (budget && taken != request) {
        if (taken > request) {
            budget->add(taken - request);
            chargedBytes.fetch_add(taken - request, std::memory_order_relaxed);
        } else {
            releaseOutput(request - taken);
        }
    }
    return data;
}
//---------------------------------------------------------------------------
void ResultQueue::publishUnsent()
// Relaxed: the readers only decide whether to take another morsel
{
    unsentBytes.store(state->heldBytes + state->writingBytes, std::memory_order_relaxed);
}
//---------------------------------------------------------------------------
void ResultQueue::dropHeld()
// Every held chunk was charged by its producer
{
    uint64_t held = state->heldBytes;
    state->dropChunks();
    releaseOutput(held);
}
//---------------------------------------------------------------------------
void ResultQueue::startWrite(std::unique_lock<std::mutex>& lock, ChunkedBuffer chunk)
// Writing is set before the lock goes, so no second chunk can reach the writer
{
    state->writerState = ResultQueueState::Writing;
    state->writingBytes = chunk.getTotal();
    publishUnsent();
    WriteCallback& write = state->write;
    lock.unlock();
    write(chunk, Completion([queue = this] { queue->chunkWritten(); }));
}
//---------------------------------------------------------------------------
void ResultQueue::complete(std::unique_lock<std::mutex>& lock)
// Finished under the lock; the callback is moved out and invoked after it
{
    state->writerState = ResultQueueState::Finished;
    state->writingBytes = 0;
    publishUnsent();
    Completion completion = std::move(state->completion);
    lock.unlock();
    if (completion) completion();
}
//---------------------------------------------------------------------------
void ResultQueue::setOrdered()
// Any held chunk is dropped
{
    std::lock_guard lock(mutex);
    if (!state) return;
    dropHeld();
    publishUnsent();
    state->storeForm = 1;
    state->base = 0;
}
//---------------------------------------------------------------------------
void ResultQueue::armDirectWrite()
// A flag for the next push
{
    std::lock_guard lock(mutex);
    if (state) state->directWrite = 1;
}
//---------------------------------------------------------------------------
bool ResultQueue::push(ChunkedBuffer& chunk, uint64_t morsel, bool startsOutput, bool lastOfMorsel)
// The output-starting path writes at once; ordinary chunks go to the writer
// when it is idle and the chunk is next in order, else to the store
{
    std::unique_lock lock(mutex);
    if (!state) return false;
    ResultQueueState& s = *state;
    // Only the first output-starting push starts the writer: a second one
    // while a chunk is with the writer would hand it two at once
    bool starting = (s.directWrite || startsOutput) && s.writerState == ResultQueueState::NotStarted && (!s.ordered() || morsel == s.base);
    if (starting) {
        s.directWrite = 0;
        outputStartTime = Clock::now();
        outputStarted = 1;
        writing.store(1, std::memory_order_relaxed);
        if (s.cancelled) return false;
        if (lastOfMorsel && s.ordered()) s.markDone(morsel);
        startWrite(lock, chunk.take());
        return true;
    }
    if (s.cancelled) return false;
    if (!s.ordered()) {
        if (s.writerState == ResultQueueState::Idle) {
            startWrite(lock, chunk.take());
            return true;
        }
        s.hold(s.fifo, chunk.take());
        publishUnsent();
        return true;
    }
    if (s.writerState == ResultQueueState::Idle && morsel == s.base) {
        if (lastOfMorsel) s.markDone(morsel);
        startWrite(lock, chunk.take());
        return true;
    }
    MorselSlot& slot = s.slotFor(morsel);
    s.hold(slot.chunks, chunk.take());
    if (lastOfMorsel) slot.done = 1;
    publishUnsent();
    return true;
}
//---------------------------------------------------------------------------
void ResultQueue::pushUnnumbered(ChunkedBuffer chunk, bool startsOutput)
// Morsel 0, not last; a chunk left behind is released
{
    if (!push(chunk, 0, startsOutput, false)) discardOutput(chunk);
}
//---------------------------------------------------------------------------
bool ResultQueue::nothingWritten() const
// NotStarted and an empty store
{
    std::lock_guard lock(mutex);
    return !state || (state->writerState == ResultQueueState::NotStarted && state->storeEmpty());
}
//---------------------------------------------------------------------------
void ResultQueue::finish()
// Completes now when idle and empty, else leaves it to the last chunkWritten
{
    std::unique_lock lock(mutex);
    finishTime = Clock::now();
    if (!state) return;
    if (state->writerState == ResultQueueState::Idle && state->storeEmpty()) {
        complete(lock);
        return;
    }
    state->finished = 1;
}
//---------------------------------------------------------------------------
void ResultQueue::finishOutput(ChunkedBuffer& output, uint8_t& startsOutput, bool morselDriven, ChunkedBuffer& pendingOutput)
// Chained chunks go back to the pool of the buffer holding them. Output
// that joins the response leaves the statement's account: the response
// holds one buffer's worth
{
    if (pendingOutput.getPool() != output.getPool()) throw RuntimeException(sqlstate::InternalError, sourceMessage(resultQueueSource, "the response and the result queue use different pools"));
    if (morselDriven) {
        finish();
        return;
    }
    uint64_t leaving = output.getTotal();
    if (startsOutput) {
        if (nothingWritten()) {
            output.splice(pendingOutput);
        } else {
            pushUnnumbered(output.take(), true);
            leaving = 0;
        }
        startsOutput = 0;
    }
    pendingOutput.splice(output);
    releaseOutput(leaving);
    finish();
}
//---------------------------------------------------------------------------
void ResultQueue::cancel(Completion callback)
// Chunks dropped at once; the callback runs now unless a write is in flight
{
    std::unique_lock lock(mutex);
    if (!state) return;
    ResultQueueState& s = *state;
    s.cancelled = 1;
    switch (s.writerState) {
        case ResultQueueState::NotStarted:
        case ResultQueueState::Idle: {
            dropHeld();
            s.writerState = ResultQueueState::Finished;
            publishUnsent();
            Completion previous = std::move(s.completion);
            lock.unlock();
            callback();
            return;
        }
        case ResultQueueState::Writing: {
            dropHeld();
            publishUnsent();
            Completion previous = std::move(s.completion);
            s.completion = std::move(callback);
            lock.unlock();
            return;
        }
        case ResultQueueState::Finished: return;
    }
}
//---------------------------------------------------------------------------
void ResultQueue::abandon()
// Never completes where nobody waits: a writer that never started leaves
// the answer to the job (or to its cancel), one in flight completes the
// queue itself, and an idle one only when the producers have finished
{
    std::unique_lock lock(mutex);
    if (!state) return;
    ResultQueueState& s = *state;
    s.cancelled = 1;
    dropHeld();
    publishUnsent();
    if (s.writerState == ResultQueueState::Idle && s.finished) complete(lock);
}
//---------------------------------------------------------------------------
void ResultQueue::chunkWritten()
// The next chunk in order, else completion when finished or cancelled, else idle
{
    std::unique_lock lock(mutex);
    if (!state) return;
    ResultQueueState& s = *state;
    releaseOutput(s.writingBytes);
    s.writingBytes = 0;
    if (!s.ordered()) {
        if (!s.fifo.empty()) {
            startWrite(lock, s.release(s.fifo));
            return;
        }
    } else if (!s.slots.empty() && !s.slots.front().chunks.empty()) {
        MorselSlot& first = s.slots.front();
        ChunkedBuffer chunk = s.release(first.chunks);
        if (first.chunks.empty() && first.done) {
            s.slots.pop_front();
            ++s.base;
        }
        startWrite(lock, chunk);
        return;
    }
    if ((s.finished && s.storeEmpty()) || s.cancelled) {
        complete(lock);
        return;
    }
    s.writerState = ResultQueueState::Idle;
    publishUnsent();
}
//---------------------------------------------------------------------------
void ResultQueue::setOrderedAt(ResultQueue* queue)
// Before any push of the run; nothing without a queue
{
    if (queue) queue->setOrdered();
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor ResultQueue::Descriptors::setOrdered = RuntimeFunctionDescriptor::describe("setOrdered", &ResultQueue::setOrderedAt, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
