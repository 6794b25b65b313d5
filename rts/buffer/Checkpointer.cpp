#include "rts/buffer/Checkpointer.hpp"
#include "infra/osdep/PageLoggedFile.hpp"
#include "infra/parallel/BackgroundThreadScope.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/buffer/BufferManagerV.hpp"
#include "rts/buffer/CheckpointLog.hpp"
#include "rts/buffer/PageOwner.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the checkpointer's messages
constexpr const char* checkpointerSource = "rts/buffer/Checkpointer";
/// The alignment of page copies, enough for direct I/O
constexpr uint64_t copyAlignment = 4096;
//---------------------------------------------------------------------------
/// The error of a failed page write
[[noreturn]] void failPageCopyWrite()
// Raises 58030
{
    throw RuntimeException(sqlstate::SystemError, sourceMessage(checkpointerSource, "unable to write page"));
}
//---------------------------------------------------------------------------
/// Frees memory of allocateCopyMemory
struct CopyMemoryDeleter {
    void operator()(std::byte* memory) const { std::free(memory); }
};
/// Memory for page copies
using CopyMemory = std::unique_ptr<std::byte, CopyMemoryDeleter>;
//---------------------------------------------------------------------------
/// Memory for page copies of length bytes (a multiple of 64 KiB)
CopyMemory allocateCopyMemory(uint64_t length)
// Aligned for direct I/O
{
    auto* memory = static_cast<std::byte*>(std::aligned_alloc(copyAlignment, length));
    if (!memory) throw RuntimeException(sqlstate::OutOfMemory, sourceMessage(checkpointerSource, "out of memory"));
    return CopyMemory(memory);
}
//---------------------------------------------------------------------------
/// The latch of a frame held for a copy: shared when that succeeds at
/// once, otherwise exclusive after waiting
class CopyLatch {
    /// The latched frame, or null after release
    BufferFrame* frame;
    /// Is the latch held shared?
    bool shared;

    public:
    /// Constructor; latches the frame
    explicit CopyLatch(BufferFrame& frame) : frame(&frame), shared(frame.latch.tryLockShared()) {
        if (!shared) frame.latch.lockExclusive();
    }
    /// Destructor; releases
    ~CopyLatch() { release(); }
    CopyLatch(const CopyLatch&) = delete;
    CopyLatch& operator=(const CopyLatch&) = delete;

    /// Releases the latch the way it was taken
    void release() {
        if (!frame) return;
        if (shared)
            frame->latch.unlockShared();
        else
            frame->latch.unlockExclusive();
        frame = nullptr;
    }
};
//---------------------------------------------------------------------------
/// Takes the image of a latched frame's page as it is to be written: a copy
/// whose child references are unswizzled. The frame counts as clean from
/// here on and cannot be evicted until the copy is written (or given back).
void takeCopy(BufferFrame& frame, std::byte* copy, uint64_t length)
// Clears dirty and sets writing; a change after the copy makes it dirty again
{
    std::memcpy(copy, frame.page, length);
    if (PageOwner* owner = frame.owner.load()) owner->visitChildren(copy, false, frame.page);
    frame.dirty.store(0);
    frame.writing.store(1);
}
//---------------------------------------------------------------------------
/// Ends the write of a copy taken by takeCopy: a frame whose write failed
/// is dirty again, then eviction may take it
void finishCopy(BufferFrame& frame, bool written)
// Dirty before writing is cleared, so that no evicting thread finds the
// page clean and unprotected
{
    if (!written) frame.dirty.store(1);
    frame.writing.store(0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The pages a pass copies and writes together: up to 256 pages with up to
/// 16 MiB of copies, written with one durable batch write once the log is
/// durable up to the highest ticket among them. Owned by the checkpointer's
/// thread.
class CheckpointBatch {
    /// Where a copy lies in the buffer and where it goes in the file
    struct Entry {
        /// The offset of the copy in the buffer
        uint64_t bufferOffset;
        /// The byte offset in the page file
        uint64_t fileOffset;
        /// The page length
        uint64_t length;
    };

    /// The page file
    PageLoggedFile& pageFile;
    /// The write-ahead log
    CheckpointLog& log;
    /// The frames whose copies are in the batch
    BufferFrame* frames[Checkpointer::batchPages];
    /// The copies
    Entry entries[Checkpointer::batchPages];
    /// The write requests, built when the batch is written
    FileWrite writes[Checkpointer::batchPages];
    /// The page copies back to back; grows up to batchBytes and keeps its capacity
    CopyMemory buffer;
    /// The bytes the buffer holds
    uint64_t capacity = 0;
    /// The entries
    uint64_t count = 0;
    /// The bytes of copies
    uint64_t bytes = 0;
    /// The largest frame ticket among the batched pages
    uint64_t highestTicket = 0;

    /// Grows the buffer to hold at least needed bytes, keeping its contents
    void grow(uint64_t needed);
    /// Empties the batch
    void reset() { highestTicket = count = bytes = 0; }
    /// Gives the frames back unwritten: they are dirty again; empties the batch
    void abandon();

    public:
    /// Constructor
    CheckpointBatch(PageLoggedFile& pageFile, CheckpointLog& log) : pageFile(pageFile), log(log) {}

    /// Can the batch take a page of length bytes?
    bool canTake(uint64_t length) const { return count < Checkpointer::batchPages && Checkpointer::batchBytes - bytes >= length; }
    /// Copies the page of a latched dirty frame into the batch
    void add(BufferFrame& frame);
    /// Writes the batch once the log is durable up to its highest ticket and
    /// empties it. A failure leaves the frames dirty and raises.
    void flush();
};
//---------------------------------------------------------------------------
void CheckpointBatch::grow(uint64_t needed)
// Doubles, up to the batch limit
{
    if (needed <= capacity) return;
    uint64_t grown = std::min(std::max(needed, 2 * capacity), Checkpointer::batchBytes);
    CopyMemory larger = allocateCopyMemory(grown);
    if (bytes) std::memcpy(larger.get(), buffer.get(), bytes);
    buffer = std::move(larger);
    capacity = grown;
}
//---------------------------------------------------------------------------
void CheckpointBatch::add(BufferFrame& frame)
// Copy behind the copies so far
{
    PageId pageId = frame.pageId.load();
    uint64_t length = pageid::pageLength(pageId);
    assert(canTake(length));
    grow(bytes + length);
    highestTicket = std::max(highestTicket, frame.ticket);
    takeCopy(frame, buffer.get() + bytes, length);
    frames[count] = &frame;
    entries[count] = {bytes, pageid::fileOffset(pageId), length};
    ++count;
    bytes += length;
}
//---------------------------------------------------------------------------
void CheckpointBatch::abandon()
// Every copy stays unwritten
{
    for (uint64_t index = 0; index < count; ++index) finishCopy(*frames[index], false);
    reset();
}
//---------------------------------------------------------------------------
void CheckpointBatch::flush()
// Wait for the log without forcing a cycle, then one durable batch write
{
    if (!count) return;
    try {
        log.waitFlushed(highestTicket);
    } catch (...) {
        abandon();
        throw;
    }
    for (uint64_t index = 0; index < count; ++index) writes[index] = {buffer.get() + entries[index].bufferOffset, entries[index].fileOffset, entries[index].length};
    if (!pageFile.writeBatch(writes, count)) {
        abandon();
        failPageCopyWrite();
    }
    for (uint64_t index = 0; index < count; ++index) finishCopy(*frames[index], true);
    reset();
}
//---------------------------------------------------------------------------
Checkpointer::Checkpointer(BufferManagerV* bufferManager, CheckpointLog* log)
    : bufferManager(bufferManager), log(log), shardCount(bufferShardCount()), pauseLimit(shardCount), shardPositions(shardCount, 0)
// Constructor
{
}
//---------------------------------------------------------------------------
Checkpointer::~Checkpointer()
// Destructor
{
    stop();
}
//---------------------------------------------------------------------------
Checkpointer::ShardSlice Checkpointer::shardSlice(uint64_t frameCount, uint64_t shard, uint64_t shardCount)
// n * s / S up to n * (s + 1) / S; the last shard ends at n
{
    uint64_t begin = frameCount * shard / shardCount;
    uint64_t end = shard + 1 == shardCount ? frameCount : frameCount * (shard + 1) / shardCount;
    return {begin, end};
}
//---------------------------------------------------------------------------
uint64_t Checkpointer::pendingPasses() const
// The finished passes are read first: they never exceed the requested ones
{
    uint64_t finished = finishedPasses.load();
    return requestedPasses.load() - finished;
}
//---------------------------------------------------------------------------
void Checkpointer::start()
// Clears stopped and starts the thread; without a thread it stays stopped
{
    assert(bufferManager && log);
    if (!stopped.exchange(false)) return;
    failure = nullptr;
    failed.store(false);
    try {
        thread = Thread([this] { checkpointerThreadMain(); });
    } catch (...) {
        stopped.store(true);
        throw;
    }
}
//---------------------------------------------------------------------------
void Checkpointer::stop()
// Sets stopped, wakes and joins the thread, drops what is pending
{
    if (stopped.exchange(true)) return;
    requestedPasses.notify();
    thread.join();
    finishedPasses.advanceTo(requestedPasses.load());
    finishedPasses.notify();
}
//---------------------------------------------------------------------------
void Checkpointer::requestPasses(uint64_t n)
// Raises the requested passes and wakes the thread
{
    {
        std::lock_guard lock(requestMutex);
        requestedPasses.advanceTo(requestedPasses.load() + n);
    }
    requestedPasses.notify();
}
//---------------------------------------------------------------------------
bool Checkpointer::isBehind() const
// A failed pass drops what is pending, so a failing checkpointer throttles nobody
{
    return pendingPasses() >= pauseLimit.load();
}
//---------------------------------------------------------------------------
void Checkpointer::waitUntilCaughtUp()
// Parks on the finished passes, which every change of the answer notifies
{
    finishedPasses.waitUntil([this] { return !isBehind(); });
}
//---------------------------------------------------------------------------
void Checkpointer::setPauseLimit(uint64_t limit)
// Stores the limit, then wakes the throttled workers to check again
{
    pauseLimit.store(limit);
    finishedPasses.notify();
}
//---------------------------------------------------------------------------
void Checkpointer::raiseFailure() const
// The stored error
{
    assert(failed.load());
    std::exception_ptr error;
    {
        std::lock_guard lock(failureMutex);
        error = failure;
    }
    std::rethrow_exception(error);
}
//---------------------------------------------------------------------------
void Checkpointer::checkpointerThreadMain()
// Runs under the checkpointer's priority and name
{
    BackgroundThreadScope scope("checkpointer", 0);
    run();
}
//---------------------------------------------------------------------------
void Checkpointer::run()
// Waits for requested passes and runs them one by one; stop is checked
// between passes. A failed pass (a full file system, say) drops the passes
// pending, so that nobody is throttled meanwhile, and the next request tries
// again: the pages of the failed pass are still dirty, and the log is not
// trimmed behind them.
{
    CheckpointBatch batch(bufferManager->getPageFile(), *log);
    while (true) {
        requestedPasses.waitUntil([this] { return stopped.load() || pendingPasses(); });
        while (!stopped.load() && pendingPasses()) {
            try {
                // A cycle's first pass starts a new log file, so that the log
                // can be trimmed to the cycle's start once the next cycle has
                // passed it, not only at the start of a 256 MiB file
                runPass(batch, currentShard == 0);
            } catch (const std::exception& error) {
                if (!failed.load()) std::fprintf(stderr, "checkpoint failed, retried at the next request: %s\n", error.what());
                {
                    std::lock_guard lock(failureMutex);
                    failure = std::current_exception();
                }
                failed.store(true);
                finishedPasses.advanceTo(requestedPasses.load());
                finishedPasses.notify();
                break;
            }
            if (failed.load()) {
                std::fprintf(stderr, "checkpoint passes succeed again\n");
                failed.store(false);
            }
            finishedPasses.advanceTo(finishedPasses.load() + 1);
            finishedPasses.notify();
        }
        if (stopped.load()) return;
    }
}
//---------------------------------------------------------------------------
void Checkpointer::runCycle()
// The passes of every shard in turn, from the current one on
{
    assert(bufferManager && log && stopped.load());
    CheckpointBatch batch(bufferManager->getPageFile(), *log);
    for (uint64_t pass = 0; pass < shardCount; ++pass) runPass(batch, false);
}
//---------------------------------------------------------------------------
void Checkpointer::runPass(CheckpointBatch& batch, bool newFile)
// Every size class's slice of the current shard in index order, then the
// log is trimmed; the shard's position counts only once its pages are
// written
{
    uint64_t start = newFile ? log->startNewFile() : log->endPosition();
    for (unsigned sizeClass = 0; sizeClass < BufferManagerV::maxSizeClasses; ++sizeClass) {
        const BufferManagerV::SizeClassPool& pool = bufferManager->getSizeClassPool(sizeClass);
        ShardSlice slice = shardSlice(pool.frameCount, currentShard, shardCount);
        for (uint64_t index = slice.begin; index < slice.end; ++index)
            if (pool.frames[index].dirty.load()) checkpointFrame(batch, pool.frames[index]);
        batch.flush();
    }
    shardPositions[currentShard] = start;
    uint64_t needed = *std::min_element(shardPositions.begin(), shardPositions.end());
    log->truncateBefore(std::min(needed, log->oldestActiveLogPosition()));
    currentShard = currentShard + 1 == shardCount ? 0 : currentShard + 1;
}
//---------------------------------------------------------------------------
void Checkpointer::checkpointFrame(CheckpointBatch& batch, BufferFrame& frame)
// The frame is latched only for the copy. It may have been evicted (and
// reused) since its dirty test: under the latch it holds either a dirty
// page, which is taken as it is, or none to write.
{
    while (true) {
        if (!batch.canTake(pageid::pageLength(frame.pageId.load()))) batch.flush();
        CopyLatch latch(frame);
        if (!frame.dirty.load()) return;
        PageId pageId = frame.pageId.load();
        uint64_t length = pageid::pageLength(pageId);
        if (length <= batchBytes) {
            if (batch.canTake(length)) {
                batch.add(frame);
                return;
            }
            // The frame took a longer page since the test: flush and retry
            continue;
        }
        // A page longer than a batch is written alone, after forcing the log;
        // a failed log leaves it untouched and dirty
        log->waitDurable(frame.ticket);
        CopyMemory copy = allocateCopyMemory(length);
        takeCopy(frame, copy.get(), length);
        latch.release();
        FileWrite write{copy.get(), pageid::fileOffset(pageId), length};
        bool written = bufferManager->getPageFile().writeBatch(&write, 1);
        finishCopy(frame, written);
        if (!written) failPageCopyWrite();
        return;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
