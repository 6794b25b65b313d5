/*
 * Runs DomainSocketLock against real files and sockets in a temporary directory of the process.
 * The fixture fixes the pair of paths that the tests share: the socket path, and the same path
 * with .lock appended. The tests check what acquire writes, what it refuses and clears away at the
 * socket path, and what release takes with it. Outcomes are read back from the file system by kind
 * and content, so a refused acquire must also leave foreign files unchanged.
 */
#include "tools/server/DomainSocketLock.hpp"
#include "tools/server/SocketTestSupport.hpp"
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
//---------------------------------------------------------------------------
/// The tests of this file, apart from those of other files in a unity batch
namespace domainsocketlocktest {
//---------------------------------------------------------------------------
using namespace std;
using namespace talvo;
using namespace talvo::servertest;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A temporary socket directory
class DomainSocketLockTest : public ::testing::Test {
    protected:
    filesystem::path directory;
    string socketPath;
    string lockPath;

    void SetUp() override {
        // The pid keeps test processes that run at the same time apart. A directory left by an
        // earlier process with the same pid is cleared before use.
        directory = filesystem::temp_directory_path() / ("talvo-socketlock-" + to_string(::getpid()));
        filesystem::remove_all(directory);
        filesystem::create_directories(directory);
        socketPath = (directory / ".s.PGSQL.5432").string();
        lockPath = socketPath + ".lock";
    }
    void TearDown() override { filesystem::remove_all(directory); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
TEST_F(DomainSocketLockTest, LockFileHoldsThePidUntilRelease)
{
    string problem;
    DomainSocketLock lock;
    ASSERT_TRUE(lock.acquire(socketPath, problem)) << problem;
    EXPECT_EQ(fileContent(lockPath), to_string(::getpid()) + "\n");
    struct stat status;
    ASSERT_EQ(::stat(lockPath.c_str(), &status), 0);
    // The mask drops the file type bits of st_mode, so only the permissions are compared: read and
    // write for the owner, nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Nothing is created at the socket path itself
    EXPECT_EQ(kindAt(socketPath), "none");

    // A second holder is refused with the pid of the first
    DomainSocketLock second;
    EXPECT_FALSE(second.acquire(socketPath, problem));
    EXPECT_NE(problem.find("in use by another server (pid " + to_string(::getpid()) + ")"), string::npos) << problem;

    // The server's socket and the lock file go with the release
    int fd = bindUnixSocket(socketPath, true);
    // The server's socket is still open and listening here, so release has to remove its path
    // without waiting for the close.
    lock.release();
    ::close(fd);
    EXPECT_EQ(kindAt(socketPath), "none");
    EXPECT_EQ(kindAt(lockPath), "none");
    // The object refused above is used again: a failed acquire leaves it able to take the lock
    // later.
    EXPECT_TRUE(second.acquire(socketPath, problem)) << problem;
}
//---------------------------------------------------------------------------
TEST_F(DomainSocketLockTest, WhatLiesAtTheSocketPath)
{
    struct Case {
        const char* name;
        bool acquired;
        // What kindAt must report at the socket path after acquire and before release.
        const char* left;
    };
    const Case cases[] = {
        {"stale socket", true, "none"},
        {"live socket", false, "socket"},
        {"regular file", false, "file"},
        {"link", false, "link"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On a link this removes the link and not its target, and a missing path is no error.
        filesystem::remove(socketPath);
        auto target = directory / "target";
        { ofstream(target) << "keep"; }
        // Stays -1 unless a listening socket must outlive the acquire, which is so for the live
        // socket alone.
        int fd = -1;
        string name = c.name;
        if (name == "stale socket") {
            // A server that died: bound, never unlinked, nobody listening
            ::close(bindUnixSocket(socketPath, false));
        } else if (name == "live socket") {
            fd = bindUnixSocket(socketPath, true);
        } else if (name == "regular file") {
            ofstream(socketPath) << "keep";
        } else {
            filesystem::create_symlink(target, socketPath);
        }
        string problem;
        DomainSocketLock lock;
        EXPECT_EQ(lock.acquire(socketPath, problem), c.acquired) << problem;
        EXPECT_EQ(kindAt(socketPath), c.left);
        // Checked in each case, but it matters for the link: acquire must not write through it.
        EXPECT_EQ(fileContent(target.string()), "keep");
        if (name == "regular file") {
            EXPECT_EQ(fileContent(socketPath), "keep");
        }
        if (fd >= 0) ::close(fd);
        lock.release();
        // A refused lock leaves its lock file, which holds no lock
        filesystem::remove(lockPath);
    }
}
//---------------------------------------------------------------------------
TEST_F(DomainSocketLockTest, LockFileIsNeverFollowed)
{
    auto target = directory / "target";
    { ofstream(target) << "keep"; }
    // The link leads to an existing file, so opening the lock path through it would succeed and
    // could overwrite "keep".
    filesystem::create_symlink(target, lockPath);
    string problem;
    DomainSocketLock lock;
    EXPECT_FALSE(lock.acquire(socketPath, problem));
    EXPECT_EQ(fileContent(target.string()), "keep");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
