/*
 * Sends file operations through a replaceable table of virtual calls and builds the loops and
 * directory helpers of durable input and output on top of it. An atomic pointer shared by the
 * whole process selects the table; the helpers fetch it through current, so an installed subclass
 * sees their traffic too. The read and write loops turn one request into as many system calls as
 * it takes, moving buffer position and file offset together. Syncing a directory entry derives the
 * directory from the path, opens it, calls fsync and closes it again. Failures in the helpers are
 * printed with perror and returned, not thrown.
 */
#include "infra/osdep/FileSystemCalls.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The real calls
FileSystemCalls realCalls;
/// The calls in use; never null
std::atomic<FileSystemCalls*> currentCalls{&realCalls};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
FileSystemCalls::~FileSystemCalls()
// Destructor
{
}
//---------------------------------------------------------------------------
int FileSystemCalls::open(const char* path, int flags, uint32_t mode)
// open
{
    // The leading :: selects the system call; without it the name would find this member and
    // recurse without end. The same holds for the other wrappers.
    return ::open(path, flags, static_cast<mode_t>(mode));
}
//---------------------------------------------------------------------------
int FileSystemCalls::openat(int directory, const char* name, int flags, uint32_t mode)
// openat
{
    return ::openat(directory, name, flags, static_cast<mode_t>(mode));
}
//---------------------------------------------------------------------------
int FileSystemCalls::close(int descriptor)
// close
{
    return ::close(descriptor);
}
//---------------------------------------------------------------------------
int64_t FileSystemCalls::pread(int descriptor, void* buffer, uint64_t size, uint64_t offset)
// pread
{
    // off_t is signed, so an offset above its maximum turns negative and the system call refuses
    // it. Widening the result to 64 bits keeps -1 as -1.
    return ::pread(descriptor, buffer, size, static_cast<off_t>(offset));
}
//---------------------------------------------------------------------------
int64_t FileSystemCalls::pwrite(int descriptor, const void* data, uint64_t size, uint64_t offset)
// pwrite
{
    return ::pwrite(descriptor, data, size, static_cast<off_t>(offset));
}
//---------------------------------------------------------------------------
int64_t FileSystemCalls::pwritev(int descriptor, const iovec* buffers, int count, uint64_t offset)
// pwritev
{
    return ::pwritev(descriptor, buffers, count, static_cast<off_t>(offset));
}
//---------------------------------------------------------------------------
int FileSystemCalls::fdatasync(int descriptor)
// fdatasync
{
    return ::fdatasync(descriptor);
}
//---------------------------------------------------------------------------
int FileSystemCalls::fsync(int descriptor)
// fsync
{
    return ::fsync(descriptor);
}
//---------------------------------------------------------------------------
int FileSystemCalls::ftruncate(int descriptor, uint64_t length)
// ftruncate
{
    return ::ftruncate(descriptor, static_cast<off_t>(length));
}
//---------------------------------------------------------------------------
int FileSystemCalls::posixFallocate(int descriptor, uint64_t offset, uint64_t length)
// posix_fallocate
{
    // Callers must test for a nonzero result, not a negative one, because the error number itself
    // is returned.
    return ::posix_fallocate(descriptor, static_cast<off_t>(offset), static_cast<off_t>(length));
}
//---------------------------------------------------------------------------
int FileSystemCalls::fallocate(int descriptor, int mode, uint64_t offset, uint64_t length)
// fallocate
{
    // Unlike posixFallocate, this reports failure as -1 with the reason in errno.
    return ::fallocate(descriptor, mode, static_cast<off_t>(offset), static_cast<off_t>(length));
}
//---------------------------------------------------------------------------
int FileSystemCalls::unlinkat(int directory, const char* name, int flags)
// unlinkat
{
    return ::unlinkat(directory, name, flags);
}
//---------------------------------------------------------------------------
int FileSystemCalls::flock(int descriptor, int operation)
// flock
{
    return ::flock(descriptor, operation);
}
//---------------------------------------------------------------------------
FileSystemCalls& FileSystemCalls::current()
// The calls in use
{
    // The acquire load pairs with the exchange in install: whoever sees a new pointer also sees
    // the object behind it fully constructed.
    return *currentCalls.load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
FileSystemCalls* FileSystemCalls::install(FileSystemCalls* calls)
// Replace the calls in use
{
    // Ownership does not move in either direction, so the installed object must live until it is
    // replaced. Passing the returned pointer back restores the earlier calls.
    return currentCalls.exchange(calls ? calls : &realCalls, std::memory_order_acq_rel);
}
//---------------------------------------------------------------------------
std::string directoryOf(std::string_view path)
// The part before the last '/'
{
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    // For "/a" the general case below would cut out an empty string, which names no directory.
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}
//---------------------------------------------------------------------------
std::string fileNameOf(std::string_view path)
// The part after the last '/'
{
    auto slash = path.rfind('/');
    // A path that ends in '/' gives an empty name: "a/b/" has the directory "a/b" and the name "".
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
//---------------------------------------------------------------------------
int openDirectoryOf(std::string_view path)
// Open the directory of path
{
    // O_DIRECTORY makes the open fail if the path names something other than a directory. The
    // caller owns the descriptor and must close it.
    int directory = FileSystemCalls::current().open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (directory < 0) perror("open");
    return directory;
}
//---------------------------------------------------------------------------
bool syncDirectoryOf(const std::string& path)
// fsync of the directory that holds path
{
    // Any registry entry counts here, even a removed one, since its state is not checked.
    if (InMemoryFileRegistry::lookup(path, false)) return true;
    auto& calls = FileSystemCalls::current();
    int directory = openDirectoryOf(path);
    if (directory < 0) return false;
    bool synced = !calls.fsync(directory);
    // Printed before the close below, which could overwrite errno.
    if (!synced) perror("fsync");
    calls.close(directory);
    return synced;
}
//---------------------------------------------------------------------------
int64_t preadUpTo(int descriptor, void* buffer, uint64_t size, uint64_t offset)
// Read until size bytes or the end of the file
{
    auto& calls = FileSystemCalls::current();
    uint64_t done = 0;
    while (done < size) {
        // With size 100 at offset 4096, a first result of 60 makes the next call ask for 40 bytes
        // at 4156, stored at buffer + 60.
        auto result = calls.pread(descriptor, static_cast<char*>(buffer) + done, size - done, offset + done);
        if (result < 0) {
            if (errno == EINTR) continue;
            perror("pread");
            return -1;
        }
        // Zero means the end of the file, so the count returned may be smaller than size without
        // an error.
        if (!result) break;
        done += static_cast<uint64_t>(result);
    }
    return static_cast<int64_t>(done);
}
//---------------------------------------------------------------------------
bool preadFully(int descriptor, void* buffer, uint64_t size, uint64_t offset)
// Read exactly size bytes
{
    // Both -1 and a short count differ from size. A size of 0 succeeds without any system call.
    return preadUpTo(descriptor, buffer, size, offset) == static_cast<int64_t>(size);
}
//---------------------------------------------------------------------------
bool pwriteFully(int descriptor, const void* data, uint64_t size, uint64_t offset)
// Write all bytes
{
    auto& calls = FileSystemCalls::current();
    uint64_t done = 0;
    while (done < size) {
        auto result = calls.pwrite(descriptor, static_cast<const char*>(data) + done, size - done, offset + done);
        if (result < 0) {
            if (errno == EINTR) continue;
            perror("pwrite");
            return false;
        }
        // Only bytes reported as written count, so a partial write resumes right behind them.
        done += static_cast<uint64_t>(result);
    }
    return true;
}
//---------------------------------------------------------------------------
bool pwritevFully(int descriptor, iovec* buffers, int count, uint64_t& offset)
// Write all buffers
{
    auto& calls = FileSystemCalls::current();
    while (count > 0) {
        // Empty buffers are skipped so that a zero result means no progress
        if (!buffers->iov_len) {
            ++buffers;
            --count;
            continue;
        }
        auto result = calls.pwritev(descriptor, buffers, count, offset);
        if (result < 0) {
            if (errno == EINTR) continue;
            perror("pwritev");
            return false;
        }
        auto written = static_cast<uint64_t>(result);
        // Advanced after each successful call, so after a later error offset still tells how far
        // the writing got.
        offset += written;
        // Drops the buffers written completely. For lengths 10, 20 and 30 and a result of 25, the
        // first is dropped and 15 bytes remain, fewer than the 20 of the second.
        while (count > 0 && written >= buffers->iov_len) {
            written -= buffers->iov_len;
            ++buffers;
            --count;
        }
        if (written) {
            // The buffer written in part is trimmed to its rest: in that example its base moves by
            // 15 and 5 bytes stay, so the next pwritev starts there.
            buffers->iov_base = static_cast<char*>(buffers->iov_base) + written;
            buffers->iov_len -= written;
        }
    }
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
