#include "infra/osdep/PageLoggedFile.hpp"
#include "infra/osdep/FileSystemCalls.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/util/HashBytes.hpp"
#include "infra/util/Setting.hpp"
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/uio.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TypedSetting<bool> useDirectIOSetting("usedirectio", "Use direct IO?", false);
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The header of a batch in the page log; the trailer is a copy of it
struct PageLogHeader {
    /// pageLogMagic
    uint32_t magic;
    /// The number of entries, at least 1
    uint32_t count;
    /// The sum over the entries of 16 + length
    uint64_t entryBytes;
    /// The batch counter after the increment; never 0
    uint64_t sequence;
    /// The hash of count, entryBytes and sequence as three u64
    uint64_t checksum;
};
static_assert(sizeof(PageLogHeader) == 32);
/// The head of an entry: the offset and length fields of a request
static_assert(offsetof(FileWrite, length) == offsetof(FileWrite, offset) + 8, "an entry head is written straight from the request");
//---------------------------------------------------------------------------
/// The bytes 'P', 'L', 0, 1
constexpr uint32_t pageLogMagic = 0x01004C50;
/// A batch is padded with zero bytes to a multiple of this
constexpr uint64_t pageLogAlignment = 2048;
/// A gathered log write is issued once more buffers than this are collected
constexpr size_t maxGatheredBuffers = 999;
/// The piece size of the replay
constexpr uint64_t replayPieceSize = 65536;
/// The alignment of the replay buffer, as direct I/O needs it
constexpr uint64_t replayBufferAlignment = 4096;
/// The zero bytes of the filler
const char zeroFiller[pageLogAlignment] = {};
//---------------------------------------------------------------------------
uint64_t headerChecksum(uint64_t count, uint64_t entryBytes, uint64_t sequence)
// The checksum of a header
{
    uint64_t fields[3] = {count, entryBytes, sequence};
    return hashBytes(fields, sizeof(fields), 0);
}
//---------------------------------------------------------------------------
/// Frees the replay buffer
struct FreeDeleter {
    void operator()(void* memory) const { free(memory); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
PageLoggedFile::PageLoggedFile(bool wantsDirectIO)
    : wantsDirectIO(wantsDirectIO)
// Constructor
{
}
//---------------------------------------------------------------------------
PageLoggedFile::~PageLoggedFile()
// Destructor
{
    close();
}
//---------------------------------------------------------------------------
int PageLoggedFile::openDataFile(int directory, const char* name, int flags)
// Open the data file, with direct I/O when in use
{
    auto& calls = FileSystemCalls::current();
    if (wantsDirectIO && useDirectIOSetting.get()) {
        int descriptor = calls.openat(directory, name, flags | O_DIRECT, 0600);
        // File systems without direct I/O reject it with EINVAL
        if (descriptor >= 0 || errno != EINVAL) return descriptor;
    }
    return calls.openat(directory, name, flags, 0600);
}
//---------------------------------------------------------------------------
void PageLoggedFile::closeAll(int directory)
// Close everything after a failure
{
    auto& calls = FileSystemCalls::current();
    for (int* descriptor : {&directory, &dataDescriptor, &logDescriptor}) {
        if (*descriptor >= 0) calls.close(*descriptor);
        *descriptor = -1;
    }
    dataUnsynced = false;
}
//---------------------------------------------------------------------------
bool PageLoggedFile::fail(int directory, const char* call)
// Report a failed call and close everything
{
    perror(call);
    closeAll(directory);
    return false;
}
//---------------------------------------------------------------------------
bool PageLoggedFile::createLog(int directory, const std::string& logName)
// Create an empty page log durably, then close the directory
{
    auto& calls = FileSystemCalls::current();
    logDescriptor = calls.openat(directory, logName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_DSYNC | O_CLOEXEC, 0600);
    if (logDescriptor < 0) return fail(directory, "openat");
    // Without a durable directory entry a logged batch could be lost
    if (calls.fsync(directory)) return fail(directory, "fsync");
    calls.close(directory);
    return true;
}
//---------------------------------------------------------------------------
bool PageLoggedFile::create(const std::string& path, uint64_t size)
// Create a new data file and page log
{
    close();
    this->path = path;
    auto name = fileNameOf(path);
    if (name.empty()) return false;

    if (auto* file = InMemoryFileRegistry::lookup(path, true)) {
        file->state = InMemoryFile::State::Present;
        file->contents.assign(size, 0);
        inMemory = &file->contents;
        return true;
    }

    int directory = openDirectoryOf(path);
    if (directory < 0) return false;
    auto& calls = FileSystemCalls::current();
    calls.unlinkat(directory, (name + ".plog").c_str(), 0);
    calls.unlinkat(directory, name.c_str(), 0);
    dataDescriptor = openDataFile(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC);
    if (dataDescriptor < 0) return fail(directory, "openat");
    if (size) {
        if (int error = calls.posixFallocate(dataDescriptor, 0, size)) {
            errno = error;
            return fail(directory, "posix_fallocate");
        }
    }
    return createLog(directory, name + ".plog");
}
//---------------------------------------------------------------------------
bool PageLoggedFile::open(const std::string& path)
// Open an existing data file and repair it from its page log
{
    close();
    this->path = path;
    auto name = fileNameOf(path);
    if (name.empty()) return false;

    if (auto* file = InMemoryFileRegistry::lookup(path, false)) {
        if (!file->isPresent()) return false;
        inMemory = &file->contents;
        return true;
    }

    int directory = openDirectoryOf(path);
    if (directory < 0) return false;
    dataDescriptor = openDataFile(directory, name.c_str(), O_RDWR | O_CLOEXEC);
    if (dataDescriptor < 0) return fail(directory, "openat");
    logDescriptor = FileSystemCalls::current().openat(directory, (name + ".plog").c_str(), O_RDWR | O_DSYNC | O_CLOEXEC, 0);
    if (logDescriptor < 0) {
        if (errno != ENOENT) return fail(directory, "openat");
        return createLog(directory, name + ".plog");
    }
    if (!recover()) {
        closeAll(directory);
        return false;
    }
    FileSystemCalls::current().close(directory);
    return true;
}
//---------------------------------------------------------------------------
bool PageLoggedFile::recover()
// Replay the batch of the page log and empty the log
{
    auto& calls = FileSystemCalls::current();

    // Validate header, entry heads and trailer. A log that ends early holds
    // no batch; a log that cannot be read is kept for a later attempt.
    PageLogHeader header;
    bool valid = false;
    auto headerBytes = preadUpTo(logDescriptor, &header, sizeof(header), 0);
    if (headerBytes < 0) return false;
    if (headerBytes == sizeof(header) && header.magic == pageLogMagic && header.count && header.entryBytes && header.sequence && header.checksum == headerChecksum(header.count, header.entryBytes, header.sequence) && header.entryBytes <= UINT64_MAX - 2 * sizeof(header)) {
        uint64_t end = sizeof(header) + header.entryBytes;
        uint64_t position = sizeof(header);
        uint32_t seen = 0;
        valid = true;
        while (valid && seen < header.count) {
            uint64_t head[2];
            if (end - position < sizeof(head)) {
                valid = false;
                break;
            }
            auto headBytes = preadUpTo(logDescriptor, head, sizeof(head), position);
            if (headBytes < 0) return false;
            valid = headBytes == sizeof(head) && head[1] <= end - position - sizeof(head);
            position += sizeof(head) + head[1];
            ++seen;
        }
        if (valid) {
            PageLogHeader trailer;
            auto trailerBytes = preadUpTo(logDescriptor, &trailer, sizeof(trailer), end);
            if (trailerBytes < 0) return false;
            valid = position == end && trailerBytes == sizeof(trailer) && !memcmp(&trailer, &header, sizeof(header));
        }
    }

    if (valid) {
        std::unique_ptr<char, FreeDeleter> buffer(static_cast<char*>(aligned_alloc(replayBufferAlignment, replayPieceSize)));
        if (!buffer) return false;
        uint64_t position = sizeof(header);
        for (uint32_t index = 0; index < header.count; ++index) {
            uint64_t head[2];
            if (!preadFully(logDescriptor, head, sizeof(head), position)) return false;
            position += sizeof(head);
            for (uint64_t done = 0; done < head[1];) {
                uint64_t piece = std::min(replayPieceSize, head[1] - done);
                if (!preadFully(logDescriptor, buffer.get(), piece, position + done)) return false;
                if (!pwriteFully(dataDescriptor, buffer.get(), piece, head[0] + done)) return false;
                done += piece;
            }
            position += head[1];
        }
        if (calls.fdatasync(dataDescriptor)) {
            perror("fdatasync");
            return false;
        }
    }

    if (calls.ftruncate(logDescriptor, 0)) {
        perror("ftruncate");
        return false;
    }
    return true;
}
//---------------------------------------------------------------------------
bool PageLoggedFile::read(void* buffer, uint64_t offset, uint64_t length)
// Read exactly length bytes at offset
{
    if (inMemory) {
        std::unique_lock lock(mutex);
        if (offset > inMemory->size() || length > inMemory->size() - offset) return false;
        memcpy(buffer, inMemory->data() + offset, length);
        return true;
    }
    if (dataDescriptor < 0) return false;
    if (!length) return true;
    return preadFully(dataDescriptor, buffer, length, offset);
}
//---------------------------------------------------------------------------
bool PageLoggedFile::writeBatch(const FileWrite* requests, uint64_t count)
// Synced before returning
{
    return writeLogged(requests, count, true);
}
//---------------------------------------------------------------------------
bool PageLoggedFile::writeBatchSyncLater(const FileWrite* requests, uint64_t count)
// Durable through the page log alone
{
    return writeLogged(requests, count, false);
}
//---------------------------------------------------------------------------
bool PageLoggedFile::syncData()
// In memory nothing is pending
{
    if (inMemory) return true;
    std::unique_lock lock(mutex);
    return dataDescriptor >= 0 && syncPendingData();
}
//---------------------------------------------------------------------------
bool PageLoggedFile::syncPendingData()
// A failed sync leaves the file to be repaired by the next open
{
    if (!dataUnsynced) return true;
    auto& calls = FileSystemCalls::current();
    dataUnsynced = false;
    if (!calls.fdatasync(dataDescriptor)) return true;
    perror("fdatasync");
    calls.close(dataDescriptor);
    dataDescriptor = -1;
    return false;
}
//---------------------------------------------------------------------------
bool PageLoggedFile::writeLogged(const FileWrite* requests, uint64_t count, bool syncNow)
// Log the batch durably, then write it in place and sync. The previous
// batch's pending sync comes first: the page log is about to be overwritten.
{
    if (inMemory) {
        std::unique_lock lock(mutex);
        uint64_t end = 0;
        for (uint64_t index = 0; index < count; ++index)
            if (requests[index].length) end = std::max(end, requests[index].offset + requests[index].length);
        if (inMemory->size() < end) inMemory->resize(end);
        for (uint64_t index = 0; index < count; ++index)
            if (requests[index].length) memcpy(inMemory->data() + requests[index].offset, requests[index].data, requests[index].length);
        return true;
    }

    std::unique_lock lock(mutex);
    if (dataDescriptor < 0 || !syncPendingData()) return false;
    uint32_t entryCount = 0;
    uint64_t entryBytes = 0;
    for (uint64_t index = 0; index < count; ++index) {
        if (!requests[index].length) continue;
        ++entryCount;
        entryBytes += 16 + requests[index].length;
    }
    if (!entryCount) return true;

    // Log the batch: header, entries, trailer and filler from offset 0
    PageLogHeader header;
    header.magic = pageLogMagic;
    header.count = entryCount;
    header.entryBytes = entryBytes;
    header.sequence = ++batchCounter;
    header.checksum = headerChecksum(header.count, header.entryBytes, header.sequence);
    uint64_t batchBytes = 2 * sizeof(header) + entryBytes;
    uint64_t fillerBytes = (pageLogAlignment - batchBytes % pageLogAlignment) % pageLogAlignment;

    std::vector<iovec> buffers;
    buffers.reserve(std::min<uint64_t>(2 * entryCount + 3, maxGatheredBuffers + 3));
    buffers.push_back({&header, sizeof(header)});
    uint64_t logOffset = 0;
    for (uint64_t index = 0; index < count; ++index) {
        auto& request = requests[index];
        if (!request.length) continue;
        if (buffers.size() > maxGatheredBuffers) {
            if (!pwritevFully(logDescriptor, buffers.data(), static_cast<int>(buffers.size()), logOffset)) return false;
            buffers.clear();
        }
        buffers.push_back({const_cast<uint64_t*>(&request.offset), 16});
        buffers.push_back({const_cast<void*>(request.data), request.length});
    }
    buffers.push_back({&header, sizeof(header)});
    if (fillerBytes) buffers.push_back({const_cast<char*>(zeroFiller), fillerBytes});
    if (!pwritevFully(logDescriptor, buffers.data(), static_cast<int>(buffers.size()), logOffset)) return false;

    // The batch is durable in the log: overwrite the pages in place
    auto& calls = FileSystemCalls::current();
    for (uint64_t index = 0; index < count; ++index) {
        auto& request = requests[index];
        if (!request.length) continue;
        if (!pwriteFully(dataDescriptor, request.data, request.length, request.offset)) {
            calls.close(dataDescriptor);
            dataDescriptor = -1;
            return false;
        }
    }
    dataUnsynced = true;
    return !syncNow || syncPendingData();
}
//---------------------------------------------------------------------------
bool PageLoggedFile::close()
// Close the file; a clean close removes the page log
{
    auto& calls = FileSystemCalls::current();
    inMemory = nullptr;
    bool result;
    // A failed pending sync closes the data file and keeps the page log
    if (dataDescriptor >= 0) syncPendingData();
    if (dataDescriptor >= 0) {
        result = !calls.close(dataDescriptor);
        if (result && logDescriptor >= 0) {
            // Every batch was synced: the log is no longer needed
            result = !calls.ftruncate(logDescriptor, 0);
            result = !calls.close(logDescriptor) && result;
            logDescriptor = -1;
            if (result) {
                calls.unlinkat(AT_FDCWD, (path + ".plog").c_str(), 0);
                path.clear();
            }
        }
    } else {
        result = logDescriptor < 0;
    }
    if (logDescriptor >= 0) calls.close(logDescriptor);
    dataDescriptor = -1;
    logDescriptor = -1;
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
