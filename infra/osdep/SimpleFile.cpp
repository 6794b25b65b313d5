/*
 * Writes, syncs and deletes files through one of two backends. Both create and open first close
 * whatever the object held, then ask the in-memory registry about the path: a hit sets inMemory,
 * otherwise a descriptor is opened, so at most one of the two is set. The write and sync calls
 * branch on that choice, and close resets both. A failing disk operation returns false, and the
 * in-memory contents stay with the registry's object, not with this one.
 */
#include "infra/osdep/SimpleFile.hpp"
#include "infra/osdep/FileSystemCalls.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SimpleFile::~SimpleFile()
// Destructor
{
    close();
}
//---------------------------------------------------------------------------
bool SimpleFile::create(const std::string& path, uint64_t size)
// Create the file anew and reserve its space
{
    close();
    if (auto* file = InMemoryFileRegistry::lookup(path, true)) {
        file->state = InMemoryFile::State::Present;
        std::lock_guard lock(file->mutex);
        file->contents.clear();
        inMemory = file;
        return true;
    }

    auto name = fileNameOf(path);
    if (name.empty()) return false;
    auto& calls = FileSystemCalls::current();
    int directory = openDirectoryOf(path);
    if (directory < 0) return false;
    // Unlinking gives the path a new file instead of truncating the old one, so a descriptor still
    // open on the old file keeps its contents. The call also fails when there is no old file,
    // which is fine here.
    calls.unlinkat(directory, name.c_str(), 0);
    const char* failedCall = nullptr;
    descriptor = calls.openat(directory, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The chain stops at the first failure. A size of 0 skips fallocate, which rejects a zero
    // length. KEEP_SIZE leaves the file length at 0, and the fsync of the directory makes the new
    // name survive a crash.
    if (descriptor < 0)
        failedCall = "openat";
    else if (size && calls.fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, size))
        failedCall = "fallocate";
    else if (calls.fsync(directory))
        failedCall = "fsync";
    if (failedCall) {
        // Printed before the closes below, which could overwrite errno.
        perror(failedCall);
        if (descriptor >= 0) calls.close(descriptor);
        descriptor = -1;
    }
    calls.close(directory);
    return !failedCall;
}
//---------------------------------------------------------------------------
bool SimpleFile::open(const std::string& path)
// Open an existing file
{
    close();
    if (auto* file = InMemoryFileRegistry::lookup(path, false)) {
        // A removed file stays in the registry, so finding it is not enough to open it.
        if (!file->isPresent()) return false;
        inMemory = file;
        return true;
    }
    descriptor = FileSystemCalls::current().open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (descriptor < 0) perror("open");
    return descriptor >= 0;
}
//---------------------------------------------------------------------------
bool SimpleFile::close()
// Close the file
{
    inMemory = nullptr;
    if (descriptor < 0) return true;
    bool result = !FileSystemCalls::current().close(descriptor);
    if (!result) perror("close");
    // Forgotten even after a failed close: Linux has usually freed the number by then, and a
    // second close could hit another thread's file.
    descriptor = -1;
    return result;
}
//---------------------------------------------------------------------------
bool SimpleFile::releaseReservedSpace()
// Cutting a file at its own length frees the blocks that a reservation
// placed past it
{
    // Closed and in-memory files have no reserved blocks, so this counts as success.
    if (descriptor < 0) return true;
    struct stat status;
    if (::fstat(descriptor, &status)) {
        perror("fstat");
        return false;
    }
    // After create with size 1048576 and 4096 bytes written at offset 0, st_size is 4096, and the
    // blocks beyond that are freed.
    if (FileSystemCalls::current().ftruncate(descriptor, static_cast<uint64_t>(status.st_size))) {
        perror("ftruncate");
        return false;
    }
    return true;
}
//---------------------------------------------------------------------------
bool SimpleFile::write(const void* data, uint64_t offset, uint64_t length)
// Write length bytes at offset
{
    if (inMemory) {
        std::lock_guard lock(inMemory->mutex);
        auto& contents = inMemory->contents;
        // Only grows, filling any gap with zeros: with 100 bytes present, 20 bytes at offset 150
        // resize to 170 and leave bytes 100 to 149 zero. The lock is needed because growing can
        // move the buffer.
        if (contents.size() < offset + length) contents.resize(offset + length);
        memcpy(contents.data() + offset, data, length);
        return true;
    }
    if (descriptor < 0) return false;
    return pwriteFully(descriptor, data, length, offset);
}
//---------------------------------------------------------------------------
bool SimpleFile::sync()
// Make the written bytes durable
{
    if (inMemory) return true;
    if (descriptor < 0) return false;
    if (FileSystemCalls::current().fdatasync(descriptor)) {
        perror("fdatasync");
        return false;
    }
    return true;
}
//---------------------------------------------------------------------------
bool SimpleFile::remove(const std::string& path)
// Delete a file durably
{
    if (auto* file = InMemoryFileRegistry::lookup(path, false)) {
        // As on disk, a removed file can no longer be opened, and its
        // memory goes back to the allocator (clear alone keeps the capacity)
        std::lock_guard lock(file->mutex);
        std::string().swap(file->contents);
        file->state = InMemoryFile::State::Removed;
        return true;
    }
    auto& calls = FileSystemCalls::current();
    int directory = openDirectoryOf(path);
    if (directory < 0) return false;
    const char* failedCall = nullptr;
    // The directory is synced only after the unlink succeeded; without that, the name could
    // reappear after a crash. Unlike in create, a missing file is a failure here.
    if (calls.unlinkat(directory, fileNameOf(path).c_str(), 0))
        failedCall = "unlinkat";
    else if (calls.fsync(directory))
        failedCall = "fsync";
    if (failedCall) perror(failedCall);
    calls.close(directory);
    return !failedCall;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
