#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
struct iovec;
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The system calls through which the durable file classes reach the file
/// system. The base class makes the real calls; a test installs a subclass
/// to inject faults (failed or torn writes, lost unsynced bytes). Every call
/// returns what the system call returns and leaves errno as it does.
class FileSystemCalls {
    public:
    /// Destructor
    virtual ~FileSystemCalls();

    /// open
    virtual int open(const char* path, int flags, uint32_t mode);
    /// openat
    virtual int openat(int directory, const char* name, int flags, uint32_t mode);
    /// close
    virtual int close(int descriptor);
    /// pread
    virtual int64_t pread(int descriptor, void* buffer, uint64_t size, uint64_t offset);
    /// pwrite
    virtual int64_t pwrite(int descriptor, const void* data, uint64_t size, uint64_t offset);
    /// pwritev
    virtual int64_t pwritev(int descriptor, const iovec* buffers, int count, uint64_t offset);
    /// fdatasync
    virtual int fdatasync(int descriptor);
    /// fsync
    virtual int fsync(int descriptor);
    /// ftruncate
    virtual int ftruncate(int descriptor, uint64_t length);
    /// posix_fallocate; returns 0 or an error number and leaves errno alone
    virtual int posixFallocate(int descriptor, uint64_t offset, uint64_t length);
    /// fallocate
    virtual int fallocate(int descriptor, int mode, uint64_t offset, uint64_t length);
    /// unlinkat
    virtual int unlinkat(int directory, const char* name, int flags);
    /// flock
    virtual int flock(int descriptor, int operation);

    /// The calls in use
    static FileSystemCalls& current();
    /// Makes calls (null: the real ones) the calls in use and returns the
    /// previous ones. Only while no durable file is in use.
    static FileSystemCalls* install(FileSystemCalls* calls);
};
//---------------------------------------------------------------------------
/// The part of path before the last '/'; "." without '/', "/" when the only
/// '/' is the first character
std::string directoryOf(std::string_view path);
/// The part of path after the last '/'; the whole path without '/'
std::string fileNameOf(std::string_view path);
/// Opens the directory of path for reading (close-on-exec); a failure is
/// printed as "open" and yields -1
int openDirectoryOf(std::string_view path);
/// Makes the directory entry of path durable (fsync of its directory); a
/// failure is printed as the failing call and yields false. Files of the
/// in-memory file registry need nothing.
bool syncDirectoryOf(const std::string& path);
/// Reads up to size bytes at offset, repeating pread over interrupted and
/// partial reads until size bytes were read or the end of the file; returns
/// the bytes read, or -1 after an error (printed as "pread")
int64_t preadUpTo(int descriptor, void* buffer, uint64_t size, uint64_t offset);
/// Reads exactly size bytes at offset; false after an error or at the end of
/// the file
bool preadFully(int descriptor, void* buffer, uint64_t size, uint64_t offset);
/// Writes size bytes at offset, repeating pwrite over interrupted and partial
/// writes; an error is printed as "pwrite" and yields false
bool pwriteFully(int descriptor, const void* data, uint64_t size, uint64_t offset);
/// Writes count buffers from offset, repeating pwritev over interrupted and
/// partial writes; advances the buffers (which it changes) and offset. An
/// error is printed as "pwritev" and yields false.
bool pwritevFully(int descriptor, iovec* buffers, int count, uint64_t& offset);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
