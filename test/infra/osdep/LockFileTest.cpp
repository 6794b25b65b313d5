/*
 * Checks a lock held through a file: between processes, on a path that cannot be created and on an
 * in-memory path. A forked child shows whether the lock keeps other processes out, and a second
 * attempt in the same process shows that it also excludes its own. A failed attempt still returns
 * an object, which is asked for its state.
 */
#include "FileTestSupport.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include "infra/osdep/LockFile.hpp"
#include <gtest/gtest.h>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace lockfiletest {
//---------------------------------------------------------------------------
using namespace talvo;
using namespace talvo::test;
using namespace std;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Does another process get the lock on path? The child tries once and
/// reports through its exit status.
bool otherProcessLocks(const string& path) {
    pid_t child = fork();
    // Leaving through _exit runs neither the exit handlers nor the destructors of objects copied
    // from the parent. A lock the child did get ends with the child, so asking does not disturb
    // later attempts.
    if (!child) _exit(LockFile::acquire(path).isLocked() ? 0 : 1);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    // A child ended by a signal counts as not having got the lock.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
//---------------------------------------------------------------------------
TEST(LockFile, ExclusiveAcrossProcesses) {
    TemporaryDirectory directory;
    auto path = directory.file("lock");
    auto lock = LockFile::acquire(path);
    ASSERT_TRUE(lock.isLocked());
    EXPECT_TRUE(diskFileExists(path));
    EXPECT_FALSE(otherProcessLocks(path));

    // Moving transfers the lock
    LockFile moved(std::move(lock));
    EXPECT_FALSE(lock.isLocked());
    EXPECT_TRUE(moved.isLocked());
    EXPECT_FALSE(otherProcessLocks(path));

    moved.release();
    EXPECT_FALSE(moved.isLocked());
    EXPECT_TRUE(otherProcessLocks(path));

    // Destroying the holder releases it
    {
        auto scoped = LockFile::acquire(path);
        ASSERT_TRUE(scoped.isLocked());
        EXPECT_FALSE(otherProcessLocks(path));
        // The moved-from object can be assigned again. The attempt fails because scoped holds the
        // lock, though both belong to one process.
        lock = LockFile::acquire(path);
        EXPECT_FALSE(lock.isLocked());
    }
    EXPECT_TRUE(otherProcessLocks(path));
}
//---------------------------------------------------------------------------
TEST(LockFile, Failures) {
    TemporaryDirectory directory;
    // The directory "missing" does not exist, so the lock file cannot be made there.
    auto lock = LockFile::acquire(directory.file("missing/lock"));
    EXPECT_FALSE(lock.isLocked());
    EXPECT_EQ(lock.getFailure(), ENOENT);
}
//---------------------------------------------------------------------------
TEST(LockFile, InMemory) {
    // Declared before the lock, so the directory is still registered when the lock is destroyed.
    auto directory = InMemoryFileRegistry::addDirectory(InMemoryFileRegistry::databasePrefix);
    auto lock = LockFile::acquire("talvoinmem/lock");
    EXPECT_TRUE(lock.isLocked());
    // This lookup may not create, so the entry it finds was made by acquiring the lock.
    EXPECT_NE(InMemoryFileRegistry::lookup("talvoinmem/lock", false), nullptr);
    lock.release();
    EXPECT_FALSE(lock.isLocked());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
