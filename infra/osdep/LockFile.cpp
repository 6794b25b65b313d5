/*
 * Turns an open descriptor with an exclusive flock on it into an owned lock: acquire opens and
 * locks, and release, which the destructor and move assignment also run, undoes both. System calls
 * go through FileSystemCalls::current().
 */
#include "infra/osdep/LockFile.hpp"
#include "infra/osdep/FileSystemCalls.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
LockFile::LockFile(LockFile&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1)), acquired(std::exchange(other.acquired, false))
// Move constructor
{
}
//---------------------------------------------------------------------------
LockFile& LockFile::operator=(LockFile&& other) noexcept
// Move assignment
{
    if (this != &other) {
        // Without this, overwriting descriptor would leak the old file and leave its lock held.
        release();
        descriptor = std::exchange(other.descriptor, -1);
        acquired = std::exchange(other.acquired, false);
    }
    return *this;
}
//---------------------------------------------------------------------------
LockFile::~LockFile()
// Destructor
{
    release();
}
//---------------------------------------------------------------------------
LockFile LockFile::acquire(const std::string& path)
// Take the lock without waiting
{
    // Locked with descriptor -1, so release later makes no system call and just clears acquired.
    if (InMemoryFileRegistry::lookup(path, true)) return LockFile(-1, true);
    auto& calls = FileSystemCalls::current();
    int descriptor = calls.open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) return LockFile(-1, false, errno);
    if (calls.flock(descriptor, LOCK_EX | LOCK_NB)) {
        // Held by another process is the expected failure
        int error = errno;
        // Runs after errno is saved, since close may overwrite it.
        calls.close(descriptor);
        // EWOULDBLOCK becomes 0, while ENOLCK, say, is kept.
        return LockFile(-1, false, error == EWOULDBLOCK ? 0 : error);
    }
    return LockFile(descriptor, true);
}
//---------------------------------------------------------------------------
void LockFile::release()
// Unlock and close
{
    // A second release or a moved-from object has -1 here and skips the calls.
    if (descriptor >= 0) {
        auto& calls = FileSystemCalls::current();
        // Unlocks even if a forked child still shares the open file; close alone would not.
        calls.flock(descriptor, LOCK_UN);
        calls.close(descriptor);
        descriptor = -1;
    }
    acquired = false;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
