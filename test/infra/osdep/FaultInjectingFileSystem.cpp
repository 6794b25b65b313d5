/*
 * Passes file calls on to the kernel while counting them, failing chosen ones and remembering what
 * unsynced writes overwrote. An override takes the mutex, lets fails() count and decide, and then
 * makes the real call. Opens tie a descriptor to its path; writes use that path to save the old
 * bytes in pending, and a successful sync drops them. Writes reach the real file at once, so reads
 * need no special handling, and crash() puts the saved bytes back. The mutex is not recursive, so
 * code holding it uses the global :: functions, not the overrides.
 */
#include "FaultInjectingFileSystem.hpp"
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
FaultInjectingFileSystem::FaultInjectingFileSystem()
// Installed once every member is constructed: background threads (a log
// writer, a checkpointer) call it from the installation on
{
    // install() hands back the calls it replaces. The destructor puts them back, so nested layers
    // must go away in reverse order.
    previous = FileSystemCalls::install(this);
}
//---------------------------------------------------------------------------
FaultInjectingFileSystem::~FaultInjectingFileSystem()
// Destructor
{
    FileSystemCalls::install(previous);
}
//---------------------------------------------------------------------------
void FaultInjectingFileSystem::failCall(Call call, uint64_t nth, int error, uint64_t tornBytes)
// Fail the nth call of a kind from now
{
    std::lock_guard lock(mutex);
    // Stored as an absolute number: after three calls of the kind, nth 1 becomes 4, the value the
    // next fails() reaches. nth starts at 1, since 0 would name a call already made.
    faults.push_back({call, calls[static_cast<unsigned>(call)] + nth, error, tornBytes});
}
//---------------------------------------------------------------------------
void FaultInjectingFileSystem::rejectOpenFlag(int flag, int error)
// Every later open with the flag fails
{
    std::lock_guard lock(mutex);
    rejectedFlags.emplace_back(flag, error);
}
//---------------------------------------------------------------------------
uint64_t FaultInjectingFileSystem::count(Call call) const
// The counter of the kind
{
    std::lock_guard lock(mutex);
    // Failed calls are included, as fails() counts before it decides.
    return calls[static_cast<unsigned>(call)];
}
//---------------------------------------------------------------------------
std::vector<int> FaultInjectingFileSystem::openFlagsOf(const std::string& name) const
// The flags of the open attempts of a file
{
    std::lock_guard lock(mutex);
    auto iter = openFlagLog.find(name);
    return iter == openFlagLog.end() ? std::vector<int>() : iter->second;
}
//---------------------------------------------------------------------------
bool FaultInjectingFileSystem::fails(Call call, uint64_t* torn)
// Count a call and decide whether it fails
{
    auto number = ++calls[static_cast<unsigned>(call)];
    // Tested ahead of the faults, so calls after a crash use none of them up and leave torn
    // untouched.
    if (crashed) {
        errno = EIO;
        return true;
    }
    for (auto iter = faults.begin(); iter != faults.end(); ++iter) {
        if (iter->call == call && iter->number == number) {
            if (torn) *torn = iter->tornBytes;
            errno = iter->error;
            // A fault fires once. Its fields are read before this, because erase invalidates the
            // iterator.
            faults.erase(iter);
            return true;
        }
    }
    return false;
}
//---------------------------------------------------------------------------
int FaultInjectingFileSystem::openPath(const std::string& path, int flags, uint32_t mode, Call call, int directory, const char* name)
// Open unless failed
{
    // Logged before the outcome is known, so an open refused for its flags and a retry without
    // them leave two entries.
    openFlagLog[fileNameOf(path)].push_back(flags);
    if (fails(call)) return -1;
    for (auto& [flag, error] : rejectedFlags) {
        // The flag's bits must all be present. On Linux O_SYNC contains O_DSYNC, so rejecting
        // O_SYNC still lets an open with just O_DSYNC through.
        if ((flags & flag) == flag) {
            errno = error;
            return -1;
        }
    }
    int descriptor = call == Call::Open ? ::open(path.c_str(), flags, mode) : ::openat(directory, name, flags, mode);
    if (descriptor >= 0) descriptors[descriptor] = {path, flags};
    return descriptor;
}
//---------------------------------------------------------------------------
int FaultInjectingFileSystem::open(const char* path, int flags, uint32_t mode)
// open
{
    std::lock_guard lock(mutex);
    return openPath(path, flags, mode, Call::Open, AT_FDCWD, path);
}
//---------------------------------------------------------------------------
int FaultInjectingFileSystem::openat(int directory, const char* name, int flags, uint32_t mode)
// openat
{
    std::lock_guard lock(mutex);
    auto iter = descriptors.find(directory);
    // Rebuilds the path from the directory's own entry: a descriptor of /tmp/d and the name db
    // give /tmp/d/db. A directory not opened through the layer gives ?/db, which still logs the
    // flags under db.
    std::string path = directory == AT_FDCWD ? name : (iter == descriptors.end() ? std::string("?") : iter->second.path) + "/" + name;
    return openPath(path, flags, mode, Call::Openat, directory, name);
}
//---------------------------------------------------------------------------
int FaultInjectingFileSystem::close(int descriptor)
// close; the descriptor is released even when the call fails
{
    std::lock_guard lock(mutex);
    bool failed = fails(Call::Close);
    // The real close below may change errno, so the injected value is kept for the return.
    int error = errno;
    // Pending writes are filed by path and survive this: closing a file does not make its bytes
    // durable.
    descriptors.erase(descriptor);
    int result = ::close(descriptor);
    if (failed) {
        errno = error;
        return -1;
    }
    return result;
}
//---------------------------------------------------------------------------
int64_t FaultInjectingFileSystem::pread(int descriptor, void* buffer, uint64_t size, uint64_t offset)
// pread
{
    std::lock_guard lock(mutex);
    if (fails(Call::Pread)) return -1;
    return ::pread(descriptor, buffer, size, static_cast<off_t>(offset));
}
//---------------------------------------------------------------------------
void FaultInjectingFileSystem::recordWrite(int descriptor, uint64_t offset, uint64_t length)
// Remember the bytes an unsynced write replaces
{
    auto iter = descriptors.find(descriptor);
    // A descriptor without an entry has no known path, and one with O_DSYNC writes durably;
    // neither gets an undo record.
    if (iter == descriptors.end() || (iter->second.flags & O_DSYNC) == O_DSYNC) return;
    auto& path = iter->second.path;
    auto& file = pending[path];
    // Has to run before the write that may grow the file. Later writes keep this first length,
    // since the size they see may already include unsynced growth.
    if (file.writes.empty()) {
        struct stat info;
        file.durableLength = ::stat(path.c_str(), &info) ? 0 : static_cast<uint64_t>(info.st_size);
    }
    std::string before(length, '\0');
    // The caller's descriptor may be write-only, so the old bytes are read through a second one.
    int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    auto got = reader < 0 ? 0 : ::pread(reader, before.data(), length, static_cast<off_t>(offset));
    if (reader >= 0) ::close(reader);
    // Trimmed to what existed: an 8-byte write at offset 6 of a 10-byte file saves 4 bytes. The
    // other 4 are growth, which crash() cuts off by length.
    before.resize(got > 0 ? static_cast<uint64_t>(got) : 0);
    file.writes.push_back({offset, length, std::move(before)});
}
//---------------------------------------------------------------------------
void FaultInjectingFileSystem::synced(int descriptor)
// The unsynced writes of a file became durable
{
    auto iter = descriptors.find(descriptor);
    // A sync covers the file, not the descriptor, so writes made through other descriptors of the
    // path are dropped too.
    if (iter != descriptors.end()) pending.erase(iter->second.path);
}
//---------------------------------------------------------------------------
int64_t FaultInjectingFileSystem::pwrite(int descriptor, const void* data, uint64_t size, uint64_t offset)
// pwrite
{
    std::lock_guard lock(mutex);
    uint64_t torn = 0;
    if (fails(Call::Pwrite, &torn)) {
        int error = errno;
        // Torn bytes are themselves unsynced and are recorded, so a later crash can take them
        // back. After a crash nothing more may reach the file.
        if (!crashed && torn) {
            torn = std::min(torn, size);
            recordWrite(descriptor, offset, torn);
            [[maybe_unused]] auto written = ::pwrite(descriptor, data, torn, static_cast<off_t>(offset));
        }
        errno = error;
        return -1;
    }
    // Has to precede the real write, which destroys the bytes to be saved.
    recordWrite(descriptor, offset, size);
    return ::pwrite(descriptor, data, size, static_cast<off_t>(offset));
}
//---------------------------------------------------------------------------
int64_t FaultInjectingFileSystem::pwritev(int descriptor, const iovec* buffers, int count, uint64_t offset)
// pwritev
{
    std::lock_guard lock(mutex);
    uint64_t total = 0;
    for (int index = 0; index < count; ++index) total += buffers[index].iov_len;
    uint64_t torn = 0;
    if (fails(Call::Pwritev, &torn)) {
        int error = errno;
        if (!crashed && torn) {
            std::string prefix;
            // Gathers the torn prefix across buffers: for lengths 5, 0 and 11 and 7 torn bytes it
            // takes 5, 0 and 2.
            for (int index = 0; index < count && prefix.size() < torn; ++index)
                prefix.append(static_cast<const char*>(buffers[index].iov_base), std::min<uint64_t>(buffers[index].iov_len, torn - prefix.size()));
            recordWrite(descriptor, offset, prefix.size());
            [[maybe_unused]] auto written = ::pwrite(descriptor, prefix.data(), prefix.size(), static_cast<off_t>(offset));
        }
        errno = error;
        return -1;
    }
    recordWrite(descriptor, offset, total);
    return ::pwritev(descriptor, buffers, count, static_cast<off_t>(offset));
}
//---------------------------------------------------------------------------
int FaultInjectingFileSystem::fdatasync(int descriptor)
// fdatasync
{
    std::lock_guard lock(mutex);
    // An injected failure returns before synced(), so the writes remain pending and a crash still
    // loses them.
    if (fails(Call::Fdatasync)) return -1;
    int result = ::fdatasync(descriptor);
    if (!result) synced(descriptor);
    return result;
}
//---------------------------------------------------------------------------
int FaultInjectingFileSystem::fsync(int descriptor)
// fsync
{
    std::lock_guard lock(mutex);
    if (fails(Call::Fsync)) return -1;
    int result = ::fsync(descriptor);
    if (!result) synced(descriptor);
    return result;
}
//---------------------------------------------------------------------------
int FaultInjectingFileSystem::ftruncate(int descriptor, uint64_t length)
// ftruncate
{
    std::lock_guard lock(mutex);
    if (fails(Call::Ftruncate)) return -1;
    return ::ftruncate(descriptor, static_cast<off_t>(length));
}
//---------------------------------------------------------------------------
int FaultInjectingFileSystem::posixFallocate(int descriptor, uint64_t offset, uint64_t length)
// posix_fallocate
{
    std::lock_guard lock(mutex);
    // posix_fallocate returns its error instead of setting errno, so the injected one leaves the
    // same way.
    if (fails(Call::PosixFallocate)) return errno;
    return ::posix_fallocate(descriptor, static_cast<off_t>(offset), static_cast<off_t>(length));
}
//---------------------------------------------------------------------------
int FaultInjectingFileSystem::fallocate(int descriptor, int mode, uint64_t offset, uint64_t length)
// fallocate
{
    std::lock_guard lock(mutex);
    if (fails(Call::Fallocate)) return -1;
    return ::fallocate(descriptor, mode, static_cast<off_t>(offset), static_cast<off_t>(length));
}
//---------------------------------------------------------------------------
int FaultInjectingFileSystem::unlinkat(int directory, const char* name, int flags)
// unlinkat
{
    std::lock_guard lock(mutex);
    if (fails(Call::Unlinkat)) return -1;
    return ::unlinkat(directory, name, flags);
}
//---------------------------------------------------------------------------
int FaultInjectingFileSystem::flock(int descriptor, int operation)
// flock
{
    std::lock_guard lock(mutex);
    if (fails(Call::Flock)) return -1;
    return ::flock(descriptor, operation);
}
//---------------------------------------------------------------------------
void FaultInjectingFileSystem::crash(uint64_t keptBytes)
// Lose the unsynced bytes but a torn prefix, then fail every call
{
    std::lock_guard lock(mutex);
    for (auto& [path, file] : pending) {
        // The first keptBytes of the writes survive, in write order
        std::vector<uint64_t> kept;
        // The budget starts anew for each file. With 10 bytes and writes of 6 and 8, kept becomes
        // 6 and 4.
        uint64_t budget = keptBytes, length = file.durableLength;
        for (auto& write : file.writes) {
            kept.push_back(std::min(write.length, budget));
            budget -= kept.back();
            // Kept bytes past the durable end extend the file: length 100 and 20 bytes kept of a
            // write at 100 give 120.
            if (kept.back()) length = std::max(length, write.offset + kept.back());
        }
        int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (descriptor < 0) continue;
        // Undo the lost parts newest first, so that each restores what was there before it
        for (size_t index = file.writes.size(); index-- > 0;) {
            auto& write = file.writes[index];
            // Restores just the part behind the kept prefix. If A was overwritten by B and then by
            // C, undoing C brings back B and undoing B brings back A; the other order would leave
            // B.
            if (write.before.size() > kept[index]) {
                [[maybe_unused]] auto written = ::pwrite(descriptor, write.before.data() + kept[index], write.before.size() - kept[index], static_cast<off_t>(write.offset + kept[index]));
            }
        }
        // Bytes added by lost writes have no saved content; cutting the file removes them.
        [[maybe_unused]] int truncated = ::ftruncate(descriptor, static_cast<off_t>(length));
        ::close(descriptor);
    }
    pending.clear();
    // Set under the same lock as the undo, so no call from another thread slips a write in
    // between.
    crashed = true;
}
//---------------------------------------------------------------------------
void FaultInjectingFileSystem::restart()
// End the crashed state
{
    std::lock_guard lock(mutex);
    // Call counters, descriptors and the flag log live on; a fault set from now on counts from the
    // current numbers.
    crashed = false;
    faults.clear();
    rejectedFlags.clear();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
