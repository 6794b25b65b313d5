#include "rts/transaction/LogFileAppender.hpp"
#include "infra/osdep/FileSystemCalls.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogPosition.hpp"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
static constexpr const char logFileAppenderSource[] = "rts/transaction/LogFileAppender";
//---------------------------------------------------------------------------
LogFileAppender::LogFileAppender(std::string databasePath)
    : databasePath(std::move(databasePath)), file(std::make_unique<SimpleFile>()), combine(new char[combineCapacity]())
// Constructor
{
}
//---------------------------------------------------------------------------
LogFileAppender::~LogFileAppender()
// A spare is never part of the log
{
    dropSpare();
}
//---------------------------------------------------------------------------
void LogFileAppender::fail(const char* message) const
// Name the current file in the message
{
    throw RuntimeException(sqlstate::SystemError, formatText(message, logFileName(databasePath, fileNumber)));
}
//---------------------------------------------------------------------------
bool LogFileAppender::createFile(SimpleFile& target, uint64_t number, uint64_t reserve) const
// Reserve the space at once; a file whose space could not be reserved goes
{
    std::string name = logFileName(databasePath, number);
    if (!spaceFaultPath.empty() && ::access(spaceFaultPath.c_str(), F_OK) == 0) {
        errno = ENOSPC;
        perror("fallocate");
        return false;
    }
    if (target.create(name, reserve)) return true;
    SimpleFile::remove(name);
    return false;
}
//---------------------------------------------------------------------------
bool LogFileAppender::startFile(uint64_t number)
// Create the file and start at its beginning
{
    dropSpare();
    if (!createFile(*file, number, logFileSpan)) return false;
    fileNumber = number;
    offset = 0;
    combined = 0;
    return true;
}
//---------------------------------------------------------------------------
bool LogFileAppender::openAt(uint64_t position)
// Open the existing file
{
    dropSpare();
    if (!file->open(logFileName(databasePath, logFileNumber(position)))) return false;
    fileNumber = logFileNumber(position);
    offset = logFileOffset(position);
    combined = 0;
    return true;
}
//---------------------------------------------------------------------------
void LogFileAppender::write(const char* data, uint64_t length, uint64_t at)
// Write or raise
{
    if (!file->write(data, at, length)) fail(sourceMessage(logFileAppenderSource, "unable to write log file {0}"));
}
//---------------------------------------------------------------------------
void LogFileAppender::sync()
// Sync or raise
{
    if (!file->sync()) fail(sourceMessage(logFileAppenderSource, "unable to sync log file {0}"));
}
//---------------------------------------------------------------------------
void LogFileAppender::switchTo(uint64_t number, uint64_t reserve)
// Take the spare when it fits, else create the file; the current one ends
// where it is and gives back the rest of its reservation, which a file left
// early (a checkpoint cycle starts the next one) would hold until it is
// trimmed. A failed give-back (reported by the file) leaves the log intact.
{
    if (spare && number == fileNumber + 1 && reserve <= logFileSpan) {
        // The old file closes; the spare is the file now
        std::swap(file, spare);
        spare->releaseReservedSpace();
        spare.reset();
    } else {
        dropSpare();
        auto next = std::make_unique<SimpleFile>();
        if (!createFile(*next, number, reserve))
            throw RuntimeException(sqlstate::SystemError, formatText(sourceMessage(logFileAppenderSource, "unable to create log file {0}"), logFileName(databasePath, number)));
        std::swap(file, next);
        next->releaseReservedSpace();
    }
    fileNumber = number;
    offset = 0;
    combined = 0;
}
//---------------------------------------------------------------------------
void LogFileAppender::startNextFile()
// The combined bytes were written and synced by the cycle before
{
    switchTo(fileNumber + 1, logFileSpan);
}
//---------------------------------------------------------------------------
void LogFileAppender::appendChunk(const char* data, uint64_t length)
// Combine, write directly, end the file exactly, or move to the next file
{
    while (true) {
        uint64_t end = offset + combined + length;
        if (end < logFileSpan) {
            if (combined && combined + length > combineCapacity) writeCombined();
            if (length > combineCapacity) {
                write(data, length, offset);
                offset += length;
            } else {
                std::memcpy(combine.get() + combined, data, length);
                combined += length;
            }
            return;
        }
        if (end == logFileSpan) {
            // The chunk ends the file exactly
            if (combined + length <= combineCapacity) {
                std::memcpy(combine.get() + combined, data, length);
                write(combine.get(), combined + length, offset);
            } else {
                if (combined) write(combine.get(), combined, offset);
                write(data, length, offset + combined);
            }
            sync();
            switchTo(fileNumber + 1, logFileSpan);
            return;
        }
        // The chunk does not fit: the file ends before it
        if (combined) write(combine.get(), combined, offset);
        sync();
        switchTo(fileNumber + 1, logFileSpan);
    }
}
//---------------------------------------------------------------------------
void LogFileAppender::writeCombined()
// Write the combine buffer at its offset
{
    if (!combined) return;
    write(combine.get(), combined, offset);
    offset += combined;
    combined = 0;
}
//---------------------------------------------------------------------------
void LogFileAppender::appendLarge(const char* data, uint64_t length)
// Append when it fits, else give the record a file of its own
{
    writeCombined();
    uint64_t rest = logFileSpan - offset;
    if (rest > length) {
        write(data, length, offset);
        sync();
        offset += length;
        return;
    }
    if (rest == length) {
        write(data, length, offset);
        sync();
        switchTo(fileNumber + 1, logFileSpan);
        return;
    }
    if (offset) {
        sync();
        switchTo(fileNumber + 1, length);
    }
    write(data, length, 0);
    sync();
    switchTo(fileNumber + logFileNumbersCovered(length), logFileSpan);
}
//---------------------------------------------------------------------------
void LogFileAppender::dropSpare()
// Its reserved space goes with it
{
    if (!spare) return;
    spare.reset();
    SimpleFile::remove(logFileName(databasePath, fileNumber + 1));
}
//---------------------------------------------------------------------------
void LogFileAppender::close()
// Nothing is left to append to
{
    dropSpare();
    file->close();
}
//---------------------------------------------------------------------------
bool LogFileAppender::prepareNextFile()
// The spare is always the file after the current one
{
    if (spare) return true;
    auto next = std::make_unique<SimpleFile>();
    if (!createFile(*next, fileNumber + 1, logFileSpan)) return false;
    spare = std::move(next);
    return true;
}
//---------------------------------------------------------------------------
uint64_t LogFileAppender::reservedRoom() const
// A file's reservation ends at 256 MiB
{
    uint64_t used = offset + combined;
    return (used < logFileSpan ? logFileSpan - used : 0) + (spare ? logFileSpan : 0);
}
//---------------------------------------------------------------------------
uint64_t LogFileAppender::position() const
// The current file and the offset behind the combined bytes
{
    return logPosition(fileNumber, offset + combined);
}
//---------------------------------------------------------------------------
bool LogFileAppender::cutFile(const std::string& path, uint64_t length)
// Truncate and sync, or create an empty file
{
    if (auto* memoryFile = InMemoryFileRegistry::lookup(path, true)) {
        std::lock_guard lock(memoryFile->mutex);
        if (!memoryFile->isPresent()) {
            if (length) return false;
            memoryFile->contents.clear();
            memoryFile->state = InMemoryFile::State::Present;
        }
        if (memoryFile->contents.size() < length) return false;
        memoryFile->contents.resize(length);
        return true;
    }
    auto& calls = FileSystemCalls::current();
    int descriptor = calls.open(path.c_str(), O_WRONLY | O_CLOEXEC, 0);
    if (descriptor < 0) {
        if (errno != ENOENT || length) {
            perror("open");
            return false;
        }
        SimpleFile empty;
        return empty.create(path, 0);
    }
    struct stat status;
    bool result = false;
    if (fstat(descriptor, &status))
        perror("fstat");
    else if (static_cast<uint64_t>(status.st_size) < length)
        fprintf(stderr, "log file %s is shorter than the log\n", path.c_str());
    else if (static_cast<uint64_t>(status.st_size) > length && calls.ftruncate(descriptor, length))
        perror("ftruncate");
    else if (static_cast<uint64_t>(status.st_size) > length && calls.fsync(descriptor))
        perror("fsync");
    else
        result = true;
    calls.close(descriptor);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
