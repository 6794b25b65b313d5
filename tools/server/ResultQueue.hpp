#pragma once
//---------------------------------------------------------------------------
#include "rts/execution/OutputGate.hpp"
#include "rts/operator/ChunkedBuffer.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "tools/server/Callback.hpp"
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class MemoryBudget;
class MemoryPool;
struct ResultQueueState;
struct RuntimeFunctionDescriptor;
//---------------------------------------------------------------------------
/// Hands the encoded output chunks of one running statement from any number
/// of producing workers to the connection's writer, one chunk at a time: in
/// push order, or in morsel order once setOrdered installed the ordered
/// store. When the producers have finished and every chunk is written, or
/// when the statement is cancelled, the completion callback runs once. One
/// mutex guards the times, the flag and the whole state; callbacks are
/// always invoked after it is released. As the statement's OutputGate it
/// holds back new morsels while the chunks not yet written (those held and
/// the one with the writer) exceed the setting unsentoutputlimit.
///
/// The output on its way to the client is the statement's memory: every
/// chunk of the producers' buffers, of the store and with the writer is
/// charged to the statement's budget, by the producers before they take it
/// (appendOutput, reserveOutput, chargeOutput), and released once it is
/// written, dropped, refused or handed to the response; what is still
/// charged when the queue goes is released then.
class ResultQueue final : public OutputGate {
    public:
    struct Descriptors;
    /// The clock of the timing fields
    using Clock = std::chrono::steady_clock;
    /// A callback without arguments (completion, cancellation, chunk written)
    using Completion = Callback<void()>;
    /// Hands one chunk to the writer; the writer invokes the completion once the chunk is written
    using WriteCallback = Callback<void(ChunkedBuffer chunk, Completion written)>;

    /// The pool of every buffer of the statement's output; null in an empty handle
    MemoryPool* allocator = nullptr;
    /// Per column its type when its values go out in binary, else 0; null
    /// when every column is text. Owned by the portal being executed
    const TypeWord* binaryTypes = nullptr;

    private:
    /// The state; null in an empty handle
    std::unique_ptr<ResultQueueState> state;
    /// The bytes of the chunks not written yet; written under mutex, read without it
    std::atomic<uint64_t> unsentBytes{0};
    /// The statement's memory account that the output is charged to; null for none
    MemoryBudget* budget = nullptr;
    /// The bytes charged to budget and not yet released; atomic adds from any thread
    std::atomic<uint64_t> chargedBytes{0};
    /// The unsent bytes above which the queue holds back
    uint64_t unsentLimit;
    /// outputStarted for readers without the mutex: until the output starts
    /// nothing is written, so held output cannot shrink and holding back
    /// the producers would stop the statement for ever
    std::atomic<uint8_t> writing{0};

    public:
    /// When the output started (first output-starting push); guarded by mutex
    Clock::time_point outputStartTime{};
    /// Set by the first output-starting push; guarded by mutex
    uint8_t outputStarted = 0;
    /// When finish was called; guarded by mutex
    Clock::time_point finishTime{};

    private:
    /// Guards the times, the flag and the state
    mutable std::mutex mutex;

    /// Hands the chunk to the writer; called with the mutex held, releases it
    void startWrite(std::unique_lock<std::mutex>& lock, ChunkedBuffer chunk);
    /// Invokes the completion callback; called with the mutex held, releases it
    void complete(std::unique_lock<std::mutex>& lock);
    /// Publishes the state's unsent bytes; called with the mutex held
    void publishUnsent();
    /// Drops the held chunks and releases their charge; called with the mutex held
    void dropHeld();
    /// A new chunk for n bytes at the end of buffer, charged before it is
    /// taken; the n bytes count as written when written is set
    char* takeChunk(ChunkedBuffer& buffer, uint64_t n, bool written);
    /// Releases everything still charged
    void releaseCharged();

    public:
    /// Constructor; an empty handle
    ResultQueue() noexcept;
    /// Constructor; the unordered store, nothing started. The output is
    /// charged to budget (the statement's memory account) when it is given;
    /// the budget must outlive the queue
    ResultQueue(MemoryPool* allocator, WriteCallback write, Completion completion, MemoryBudget* budget = nullptr);
    /// Move constructor
    ResultQueue(ResultQueue&& other) noexcept;
    /// Move assignment; the previous state is destroyed without invoking its callbacks
    ResultQueue& operator=(ResultQueue&& other) noexcept;
    /// Destructor; held chunks and every charge are released, callbacks not invoked
    ~ResultQueue() override;
    ResultQueue(const ResultQueue&) = delete;
    ResultQueue& operator=(const ResultQueue&) = delete;

    /// Installs the ordered store with base 0, dropping every held chunk; before any push
    void setOrdered();
    /// The next push goes to the writer at once (output without a RowDescription)
    void armDirectWrite();
    /// Hands a chunk of a morsel to the queue. Returns true when the queue
    /// took it (chunk is then empty); false when cancelled, the chunk stays
    /// with the caller, who releases it
    bool push(ChunkedBuffer& chunk, uint64_t morsel, bool startsOutput, bool lastOfMorsel);
    /// push with morsel 0, not the last of a morsel; releases the chunk when the queue did not take it
    void pushUnnumbered(ChunkedBuffer chunk, bool startsOutput);
    /// Has nothing been written and nothing been queued?
    bool nothingWritten() const;
    /// The producers are done; completes the queue now when the writer is idle with nothing held
    void finish();
    /// A producer's end: a morsel-driven one has pushed everything; a serial
    /// one leaves its last output to the response's pending output, which
    /// follows every chunk. Output holding a message that must go first
    /// (startsOutput, cleared here) goes ahead of the pending output when
    /// nothing was written yet, else straight to the queue. Then finishes
    /// the queue. Both buffers must come from one pool, else XX000.
    void finishOutput(ChunkedBuffer& output, uint8_t& startsOutput, bool morselDriven, ChunkedBuffer& pendingOutput);
    /// Stops the output: held chunks are dropped; the callback runs once the write in flight, if any, has completed
    void cancel(Completion callback);
    /// The client is gone: held chunks are dropped and later pushes refused.
    /// The completion callback then runs as usual (after the write in
    /// flight, or when the producers finish); an unstarted writer leaves
    /// the answer to the job, which finds nothing written
    void abandon();
    /// The completion of a write: hands on the next chunk, or completes, or goes idle
    void chunkWritten();

    /// Room for n bytes at the end of buffer, a producer's output buffer from
    /// the allocator, as ChunkedBuffer::append: a new chunk is charged to the
    /// budget before it is taken, and a charge that would pass a memory
    /// limit raises 53200 with nothing taken
    char* appendOutput(ChunkedBuffer& buffer, uint64_t n) {
        MemoryChunk* tail = buffer.getTail();
        if (tail && n < tail->freeBytes()) return buffer.append(n);
        return takeChunk(buffer, n, true);
    }
    /// ChunkedBuffer::reserve on a producer's output buffer, charged as appendOutput's chunks
    void reserveOutput(ChunkedBuffer& buffer, uint64_t n) { takeChunk(buffer, n, false); }
    /// Charges bytes that a producer's buffer took by itself; 53200 past a limit, nothing charged
    void chargeOutput(uint64_t bytes);
    /// Releases bytes charged before
    void releaseOutput(uint64_t bytes);
    /// Releases a producer's buffer, every chunk of it charged, with its charge
    void discardOutput(ChunkedBuffer& buffer);

    /// Are the chunks not written yet above the limit, once the output has started?
    bool holdsBack() const override { return writing.load(std::memory_order_relaxed) && unsentBytes.load(std::memory_order_relaxed) > unsentLimit; }
    /// The bytes of the chunks not written yet
    uint64_t getUnsentBytes() const { return unsentBytes.load(std::memory_order_relaxed); }
    /// The bytes of output charged to the budget now
    uint64_t getChargedBytes() const { return chargedBytes.load(std::memory_order_relaxed); }
    /// Is the state present?
    bool hasState() const { return state != nullptr; }
    /// setOrdered for generated code, which makes each run's queue ordered
    static void setOrderedAt(ResultQueue* queue);
};
//---------------------------------------------------------------------------
/// The descriptors of the run-time functions, registered as "talvo::ResultQueue::<name>"
struct ResultQueue::Descriptors {
    static const RuntimeFunctionDescriptor setOrdered;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
