#include "rts/transaction/LogWriter.hpp"
#include "infra/osdep/Clock.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/util/Setting.hpp"
#include "infra/parallel/BackgroundThreadScope.hpp"
#include "rts/buffer/BufferManagerV.hpp"
#include "rts/transaction/LogBuffer.hpp"
#include "rts/transaction/LogPosition.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
LogWriter::LogWriter(WriteAheadLog& log)
    : log(log), appender(log.getPath()), checkpointStep(std::max<uint64_t>(std::min(startupMaxWalSize(), walReplaySizeSetting.get()) / bufferShardCount(), 1)),
      checkpointSpacing(checkpointTimeoutSetting.get() * 1000000 / bufferShardCount()), lastRequestTime(monotonicNanos()),
      headroom(std::min(walHeadroomSetting.get(), logFileSpan)), inMemory(InMemoryFileRegistry::isInMemory(log.getPath()))
// Constructor
{
    appender.setSpaceFaultPath(walSpaceFaultFileSetting.get());
}
//---------------------------------------------------------------------------
LogWriter::~LogWriter()
// Destructor
{
    stop();
}
//---------------------------------------------------------------------------
void LogWriter::start()
// Start the thread; without a thread the writer stays stopped
{
    stopped.store(false);
    try {
        thread = Thread([this] { logWriterThreadMain(); });
    } catch (...) {
        stopped.store(true);
        throw;
    }
}
//---------------------------------------------------------------------------
bool LogWriter::stop()
// Ask the thread to end and wait for its last cycle
{
    if (stopped.exchange(true)) return false;
    log.requestedCycle.notify();
    thread.join();
    return true;
}
//---------------------------------------------------------------------------
void LogWriter::logWriterThreadMain()
// Run under the log writer's priority and name
{
    BackgroundThreadScope scope("logwriter", 1);
    run();
}
//---------------------------------------------------------------------------
void LogWriter::run()
// Cycle, then pause for the rest of the interval unless a waiter, a new
// record or the stop request cuts the pause short; one last cycle at the end
{
    while (!stopped.load()) {
        uint64_t start = monotonicNanos();
        runCycle();
        uint64_t pause = interval.load();
        uint64_t elapsed = monotonicNanos() - start;
        if (elapsed >= pause * 1000) continue;
        log.requestedCycle.waitUntil([this, pause] {
            return interval.load() != pause || stopped.load() || (log.requestedCycle.load() > log.flushedCycle.load() && !log.failed.load());
        },
                                     pause * 1000 - elapsed);
    }
    std::lock_guard lock(log.logMutex);
    log.currentCycle.fetch_add(1);
    flush();
}
//---------------------------------------------------------------------------
bool LogWriter::runCycle()
// A cycle under the mutex; idle cycles slow the writer down
{
    bool wrote;
    {
        std::lock_guard lock(log.logMutex);
        log.currentCycle.fetch_add(1);
        wrote = flush();
    }
    if (!wrote) {
        uint64_t current = interval.load();
        interval.compare_exchange_strong(current, std::min(2 * current, longestInterval));
    }
    if (inMemory) trimInMemory();
    return wrote;
}
//---------------------------------------------------------------------------
void LogWriter::trimInMemory()
// The new file comes first: a transaction whose records the old file holds
// registered before they were published, so the oldest position read after
// the switch covers it. A log without a database keeps its files: nothing
// tells what its readers still need.
{
    if (log.hasFailed() || !log.client) return;
    if (logFileOffset(log.endPosition()) >= inMemoryFileBytes) startNewFile();
    uint64_t needed = std::min(log.oldestActiveLogPosition(), log.endPosition());
    log.removeFilesBelow(logFileNumber(needed));
}
//---------------------------------------------------------------------------
void LogWriter::recordEnd(uint64_t bytes)
// The placed bytes are durable: record the new end. The control file's page
// log makes it durable; its sync in place waits until the cycle's waiters
// are released (flush) or the next update.
{
    uint64_t end = appender.position();
    if (!log.writeControlWord(0, end, true)) log.raiseFailure();
    log.endPositionWord.store(end);
    bytesWritten += bytes;
}
//---------------------------------------------------------------------------
bool LogWriter::flush()
// Snapshot, place, sync, record the end, complete the cycle
{
    if (log.hasFailed()) {
        discardPublished();
        return false;
    }
    // Pairs with the fence after a producer's publication: a record that
    // this snapshot misses read the incremented cycle as its ticket
    std::atomic_thread_fence(std::memory_order_seq_cst);
    snapshot.clear();
    for (auto* buffer = log.buffers.first(); buffer; buffer = buffer->next) {
        auto bytes = buffer->ring.readable();
        snapshot.push_back({buffer, bytes.data(), bytes.size()});
    }
    uint64_t total = 0;
    try {
        for (auto& chunk : snapshot) {
            if (!chunk.length) continue;
            appender.appendChunk(chunk.data, chunk.length);
            total += chunk.length;
            chunk.buffer->ring.consume(chunk.length);
        }
        appender.writeCombined();
        snapshot.clear();
        log.buffers.freeOrphans();
        if (total) {
            appender.sync();
            recordEnd(total);
        }
        keepRoom();
    } catch (const std::exception& error) {
        // Nothing of this cycle may be reported durable
        snapshot.clear();
        log.fail(error.what());
        discardPublished();
        return false;
    }

    uint64_t flushed = log.flushedCycle.advanceTo(log.flushedCycle.load() + 1);
    log.flushedCycle.notify();
    if (log.client) log.client->notifyDurable(flushed);
    if (total) log.syncControlFile();
    if (bytesWritten > bytesAtLastRequest) {
        uint64_t passes = (bytesWritten - bytesAtLastRequest) / checkpointStep;
        uint64_t now = monotonicNanos();
        if (!passes && now - lastRequestTime >= checkpointSpacing) passes = 1;
        if (passes) {
            if (log.client) log.client->addCheckpointWork(passes);
            bytesAtLastRequest = bytesWritten;
            lastRequestTime = now;
        }
    }
    return total;
}
//---------------------------------------------------------------------------
void LogWriter::keepRoom()
// A failed attempt is repeated only after a pause: making a file costs a
// system call or more on every cycle otherwise
{
    if (appender.reservedRoom() >= headroom) {
        log.setSpaceShort(false, 0);
        return;
    }
    uint64_t now = monotonicNanos();
    if (log.isSpaceShort() && now - lastRoomAttempt < roomRetrySpacing) return;
    bool made = appender.prepareNextFile();
    lastRoomAttempt = now;
    log.setSpaceShort(!made, appender.currentFile() + 1);
}
//---------------------------------------------------------------------------
void LogWriter::discardPublished()
// Consume every ring so that no producer waits for room in vain
{
    for (auto* buffer = log.buffers.first(); buffer; buffer = buffer->next)
        if (auto length = buffer->ring.readable().size()) buffer->ring.consume(length);
    log.buffers.freeOrphans();
}
//---------------------------------------------------------------------------
uint64_t LogWriter::writeLarge(const char* data, uint64_t length)
// Flush what was published before, write the record, complete its cycle
{
    std::lock_guard lock(log.logMutex);
    log.currentCycle.fetch_add(1);
    flush();
    uint64_t ticket = log.currentCycle.fetch_add(1);
    if (!log.hasFailed()) {
        try {
            appender.appendLarge(data, length);
            recordEnd(length);
        } catch (const std::exception& error) {
            log.fail(error.what());
        }
    }
    flush();
    return ticket;
}
//---------------------------------------------------------------------------
uint64_t LogWriter::startNewFile()
// A cycle first, so that everything published so far stays in the old file
{
    std::lock_guard lock(log.logMutex);
    log.currentCycle.fetch_add(1);
    flush();
    if (log.hasFailed() || !logFileOffset(appender.position())) return log.endPosition();
    // Without a new file the log goes on in the current one, which the
    // next cycle's pass may then trim
    try {
        appender.startNextFile();
    } catch (const std::exception&) {
        keepRoom();
        return log.endPosition();
    }
    try {
        recordEnd(0);
    } catch (const std::exception& error) {
        log.fail(error.what());
    }
    return log.endPosition();
}
//---------------------------------------------------------------------------
void LogWriter::requestFastCycles()
// Only when the writer had slowed down
{
    if (interval.load(std::memory_order_relaxed) == shortestInterval) return;
    interval.store(shortestInterval);
    log.requestedCycle.notify();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
