#include "rts/transaction/LogWriter.hpp"
#include "infra/osdep/Clock.hpp"
#include "infra/util/Setting.hpp"
#include "rts/transaction/LogBuffer.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <algorithm>
#include <sched.h>
#include <sys/prctl.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The shard count when the setting `buffershards` is not registered
constexpr uint64_t defaultBufferShards = 16;
//---------------------------------------------------------------------------
uint64_t computeCheckpointStep()
// max_wal_size as the program started, divided by the buffer shards
{
    uint64_t shards = defaultBufferShards;
    if (auto* setting = findSetting("buffershards")) {
        uint64_t value;
        if (parseUInt64Setting(value, setting->valueText()) && value) shards = value;
    }
    return std::max<uint64_t>(startupMaxWalSize() / shards, 1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
LogWriter::LogWriter(WriteAheadLog& log)
    : log(log), appender(log.getPath()), checkpointStep(computeCheckpointStep())
// Constructor
{
}
//---------------------------------------------------------------------------
LogWriter::~LogWriter()
// Destructor
{
    stop();
}
//---------------------------------------------------------------------------
void LogWriter::start()
// Start the thread
{
    stopped.store(false);
    thread = Thread([this] { threadMain(); });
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
void LogWriter::threadMain()
// Take the log writer's priority and name, run, and leave the thread as it
// was (it may be a pooled thread)
{
    char previousName[16] = {};
    prctl(PR_GET_NAME, previousName);
    int previousPolicy = sched_getscheduler(0);
    sched_param previousParameters{};
    sched_getparam(0, &previousParameters);
    sched_param parameters{};
    parameters.sched_priority = sched_get_priority_min(SCHED_RR) + 1;
    // Refused without the privilege (as in containers): the log writer then
    // runs at normal priority
    bool raised = !sched_setscheduler(0, SCHED_RR, &parameters);
    prctl(PR_SET_NAME, "logwriter");
    run();
    if (raised) sched_setscheduler(0, previousPolicy, &previousParameters);
    prctl(PR_SET_NAME, previousName);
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
    return wrote;
}
//---------------------------------------------------------------------------
void LogWriter::recordEnd(uint64_t bytes)
// The placed bytes are durable: record the new end
{
    uint64_t end = appender.position();
    if (!log.writeControlWord(0, end)) log.raiseFailure();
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
    if (bytesWritten - bytesAtLastRequest >= checkpointStep) {
        if (log.client) log.client->addCheckpointWork((bytesWritten - bytesAtLastRequest) / checkpointStep);
        bytesAtLastRequest = bytesWritten;
    }
    return total;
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
