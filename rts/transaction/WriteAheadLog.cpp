#include "rts/transaction/WriteAheadLog.hpp"
#include "infra/osdep/FileSystemCalls.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/osdep/SimpleFile.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogPosition.hpp"
#include "rts/transaction/LogWriter.hpp"
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static constexpr const char writeAheadLogSource[] = "rts/transaction/WriteAheadLog";
//---------------------------------------------------------------------------
bool parseMaxWalSize(uint64_t& target, std::string_view text)
// A size of at least 1 KiB
{
    uint64_t bytes;
    if (!parseSizeSetting(bytes, text)) return false;
    target = std::max<uint64_t>(bytes, 1024);
    return true;
}
//---------------------------------------------------------------------------
TypedSetting<uint64_t> maxWalSizeSetting("max_wal_size", "maximum size of the write-ahead log", 1073741824, makeSizeSettingType(parseMaxWalSize));
TypedSetting<uint64_t> checkpointTimeoutSetting("checkpoint_timeout", "the longest time between two checkpoints while the log grows", 300000, makeDurationSettingType());
TypedSetting<uint64_t> walReplaySizeSetting("walreplaysize", "about the most write-ahead log a restart replays", 134217728, makeSizeSettingType(parseMaxWalSize));
TypedSetting<uint64_t> walHeadroomSetting("walheadroom", "the write-ahead log space kept reserved ahead", 67108864, makeSizeSettingType(parseMaxWalSize));
TypedSetting<std::string> walSpaceFaultFileSetting("walspacefaultfile", "for tests: while a file exists at this path, log files cannot be made", "");
//---------------------------------------------------------------------------
namespace {
/// The setting's value, read when the program starts
const uint64_t maxWalSizeAtStart = maxWalSizeSetting.get();
}
//---------------------------------------------------------------------------
uint64_t startupMaxWalSize()
// The cached value
{
    return maxWalSizeAtStart;
}
//---------------------------------------------------------------------------
WriteAheadLogClient::~WriteAheadLogClient()
// Destructor
{
}
//---------------------------------------------------------------------------
void WriteAheadLogClient::notifyDurable(uint64_t /*flushedCycle*/)
// Nobody to wake
{
}
//---------------------------------------------------------------------------
void WriteAheadLogClient::notifyLogFailed()
// Nobody to tell
{
}
//---------------------------------------------------------------------------
uint64_t WriteAheadLogClient::oldestActiveLogPosition()
// No active transaction
{
    return std::numeric_limits<uint64_t>::max();
}
//---------------------------------------------------------------------------
void WriteAheadLogClient::addCheckpointWork(uint64_t /*passes*/)
// No checkpointer
{
}
//---------------------------------------------------------------------------
WriteAheadLog::WriteAheadLog(WriteAheadLogClient* client, std::string path)
    : client(client), path(std::move(path)), controlFile(false), writer(std::make_unique<LogWriter>(*this))
// Constructor
{
}
//---------------------------------------------------------------------------
WriteAheadLog::~WriteAheadLog()
// Destructor
{
    stop();
    writer.reset();
    buffers.releaseBuffers();
    controlFile.close();
}
//---------------------------------------------------------------------------
bool WriteAheadLog::create()
// A zero-filled control file and log file 0
{
    if (!controlFile.create(logControlFileName(path), 16)) return false;
    if (!writer->getAppender().startFile(0)) return false;
    replaying = false;
    return true;
}
//---------------------------------------------------------------------------
bool WriteAheadLog::open()
// Read the control file and cut the end file to the recorded end
{
    uint64_t words[2];
    if (!controlFile.open(logControlFileName(path)) || !controlFile.read(words, 0, sizeof(words))) return false;
    uint64_t end = words[0], first = words[1];
    if (first > logFileNumber(end)) return false;
    // Bytes behind the end belong to a cycle that never completed
    if (!LogFileAppender::cutFile(fileName(logFileNumber(end)), logFileOffset(end))) return false;
    endPositionWord.store(end);
    firstFileNumber.store(first);
    removeFilesOutsideLog();
    replaying = true;
    return true;
}
//---------------------------------------------------------------------------
void WriteAheadLog::removeFilesOutsideLog()
// Every file of this log's name pattern on disk whose number lies below the
// first file or above the end's file. Files below the first are found by
// listing, not by counting down from it: a failed removal counts as done, so
// they need not be consecutive. In-memory logs do not crash.
{
    std::string controlName = logControlFileName(path);
    if (InMemoryFileRegistry::lookup(controlName, false)) return;
    uint64_t first = firstFileNumber.load(), last = logFileNumber(endPosition());
    std::string prefix = fileNameOf(controlName) + ".";
    std::vector<uint64_t> outside;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directoryOf(path), error), end; !error && entry != end; entry.increment(error)) {
        std::string name = entry->path().filename().string();
        if (name.size() != prefix.size() + 16 || !name.starts_with(prefix)) continue;
        uint64_t number = 0;
        const char* digits = name.data() + prefix.size();
        if (std::from_chars(digits, digits + 16, number, 16).ptr != digits + 16) continue;
        // Only the exact name of the number: upper-case digits
        if (fileNameOf(fileName(number)) != name) continue;
        if (number < first || number > last) outside.push_back(number);
    }
    for (uint64_t number : outside) SimpleFile::remove(fileName(number));
}
//---------------------------------------------------------------------------
bool WriteAheadLog::continueInNewFile()
// A new file behind the end's file becomes the end
{
    uint64_t number = logFileNumber(endPosition()) + 1;
    if (!writer->getAppender().startFile(number)) return false;
    if (!writeControlWord(0, logPosition(number, 0))) return false;
    endPositionWord.store(logPosition(number, 0));
    startWriter();
    return true;
}
//---------------------------------------------------------------------------
void WriteAheadLog::startWriter()
// Start the thread
{
    writer->start();
}
//---------------------------------------------------------------------------
void WriteAheadLog::stop(bool trim)
// Stop the writer, then keep only what active transactions may need
{
    if (!writer->stop() || hasFailed() || !trim) return;
    uint64_t end = endPosition();
    uint64_t oldest = oldestActiveLogPosition();
    if (end > oldest) {
        removeFilesBelow(logFileNumber(oldest));
        return;
    }
    // Nothing is needed any more: the next open starts a new file
    uint64_t next = (end + logFileSpan - 1) & ~(logFileSpan - 1);
    if (next != end) {
        if (!writeControlWord(0, next)) return;
        endPositionWord.store(next);
    }
    writer->getAppender().close();
    removeFilesBelow(logFileNumber(next));
}
//---------------------------------------------------------------------------
bool WriteAheadLog::writeControlWord(uint64_t offset, uint64_t value, bool syncLater)
// One journaled write; a failure fails the log, whose end is then unknown
{
    FileWrite write{&value, offset, sizeof(value)};
    if (syncLater ? controlFile.writeBatchSyncLater(&write, 1) : controlFile.writeBatch(&write, 1)) return true;
    fail(formatText(sourceMessage(writeAheadLogSource, "unable to update log control file {0}"), logControlFileName(path)));
    return false;
}
//---------------------------------------------------------------------------
bool WriteAheadLog::syncControlFile()
// As a failed update
{
    if (controlFile.syncData()) return true;
    fail(formatText(sourceMessage(writeAheadLogSource, "unable to update log control file {0}"), logControlFileName(path)));
    return false;
}
//---------------------------------------------------------------------------
void WriteAheadLog::fail(const std::string& message)
// Record the first failure, then wake every waiter to see it
{
    {
        std::lock_guard lock(failureMutex);
        if (failed.load()) return;
        failureMessage = message;
        failed.store(true);
    }
    flushedCycle.notify();
    requestedCycle.notify();
    if (client) client->notifyLogFailed();
}
//---------------------------------------------------------------------------
void WriteAheadLog::raiseFailure() const
// The stored failure as an exception
{
    std::lock_guard lock(failureMutex);
    throw RuntimeException(sqlstate::SystemError, failureMessage);
}
//---------------------------------------------------------------------------
void WriteAheadLog::setSpaceShort(bool value, uint64_t fileNumber)
// The message first, so that a reader of the flag finds it
{
    if (value == spaceShort.load()) return;
    std::lock_guard lock(failureMutex);
    if (value) {
        shortageMessage = formatText(sourceMessage(writeAheadLogSource, "unable to reserve space for log file {0}"), fileName(fileNumber));
        std::fprintf(stderr, "%s: writes are refused until it can be made\n", shortageMessage.c_str());
    } else {
        std::fprintf(stderr, "log space reserved again: writes are accepted\n");
    }
    spaceShort.store(value);
}
//---------------------------------------------------------------------------
void WriteAheadLog::checkWritable() const
// A failed log cannot take writes at all
{
    if (failed.load()) raiseFailure();
    if (!spaceShort.load()) return;
    std::lock_guard lock(failureMutex);
    throw RuntimeException(sqlstate::DiskFull, shortageMessage);
}
//---------------------------------------------------------------------------
void WriteAheadLog::waitDurable(uint64_t ticket)
// Ask for the cycle, then wait for it or the failure
{
    if (flushedCycle.load() >= ticket) return;
    if (!failed.load()) {
        requestedCycle.advanceTo(ticket);
        requestedCycle.notify();
    }
    waitFlushed(ticket);
}
//---------------------------------------------------------------------------
void WriteAheadLog::waitFlushed(uint64_t ticket)
// Wait for the cycle or the failure
{
    flushedCycle.waitUntil([this, ticket] { return flushedCycle.load() >= ticket || failed.load(); });
    if (flushedCycle.load() < ticket) raiseFailure();
}
//---------------------------------------------------------------------------
bool WriteAheadLog::flushCycle()
// One cycle on this thread
{
    return writer->runCycle();
}
//---------------------------------------------------------------------------
uint64_t WriteAheadLog::writeLarge(const char* data, uint64_t length)
// The writer writes it
{
    return writer->writeLarge(data, length);
}
//---------------------------------------------------------------------------
void WriteAheadLog::requestFastCycles()
// The writer decides
{
    writer->requestFastCycles();
}
//---------------------------------------------------------------------------
uint64_t WriteAheadLog::oldestActiveLogPosition() const
// Through the database's hooks
{
    return client ? client->oldestActiveLogPosition() : std::numeric_limits<uint64_t>::max();
}
//---------------------------------------------------------------------------
void WriteAheadLog::truncateBefore(uint64_t position)
// Files wholly before the position
{
    removeFilesBelow(logFileNumber(position));
}
//---------------------------------------------------------------------------
uint64_t WriteAheadLog::startNewFile()
// The writer switches under the log mutex
{
    return writer->startNewFile();
}
//---------------------------------------------------------------------------
void WriteAheadLog::removeFilesBelow(uint64_t number)
// The directory sync makes the renames of replaced database files durable
// before the log records that a lost rename would need are given up. Then
// the new first file is recorded, so that recovery never looks for a
// removed file; a failed removal still counts.
{
    std::lock_guard lock(removalMutex);
    uint64_t first = firstFileNumber.load();
    if (first >= number || hasFailed()) return;
    if (!syncDirectoryOf(logControlFileName(path))) return;
    if (!writeControlWord(8, number)) return;
    for (; first < number; ++first) {
        SimpleFile::remove(fileName(first));
        firstFileNumber.store(first + 1);
    }
}
//---------------------------------------------------------------------------
LogBufferHandle WriteAheadLog::threadBuffer()
// The buffer and its current head
{
    auto* buffer = localBuffer();
    return {buffer, buffer->ring.writePosition(), false};
}
//---------------------------------------------------------------------------
LogBuffer* WriteAheadLog::localBuffer()
// The buffer alone
{
    return buffers.threadBuffer(this);
}
//---------------------------------------------------------------------------
std::string WriteAheadLog::fileName(uint64_t number) const
// Named after the database path
{
    return logFileName(path, number);
}
//---------------------------------------------------------------------------
uint64_t WriteAheadLog::getFlushInterval() const
// The writer's interval
{
    return writer->getInterval();
}
//---------------------------------------------------------------------------
uint64_t WriteAheadLog::getBytesWritten()
// Read under the mutex
{
    std::lock_guard lock(logMutex);
    return writer->getBytesWritten();
}
//---------------------------------------------------------------------------
uint64_t WriteAheadLog::getCheckpointStep() const
// The writer's step
{
    return writer->getCheckpointStep();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
