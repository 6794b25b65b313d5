/*
 * Helpers for tests that look at Unix sockets and at what a server leaves in the file system. The
 * calls go straight to the operating system, so a test can put a socket or listener in place, look
 * at the path and connect to it. The descriptors returned are plain integers that the caller must
 * close.
 */
#pragma once
//---------------------------------------------------------------------------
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
namespace talvo::servertest {
//---------------------------------------------------------------------------
/// The whole content of a file
inline std::string fileContent(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}
//---------------------------------------------------------------------------
/// What lies at path: "socket", "file", "link", "none" or "other"
inline std::string kindAt(const std::string& path)
{
    struct stat status;
    // lstat does not follow a symbolic link, so a link is reported as "link" even when it points
    // to a socket. Any failure of the call gives "none".
    if (::lstat(path.c_str(), &status) != 0) return "none";
    if (S_ISSOCK(status.st_mode)) return "socket";
    if (S_ISREG(status.st_mode)) return "file";
    if (S_ISLNK(status.st_mode)) return "link";
    return "other";
}
//---------------------------------------------------------------------------
/// The Unix socket address of path
inline sockaddr_un unixAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte less than the array is copied, so the zero from the initialisation stays as
    // terminator; a longer path is cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return address;
}
//---------------------------------------------------------------------------
/// A Unix stream socket bound at path, listening when listening is set
inline int bindUnixSocket(const std::string& path, bool listening)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = unixAddress(path);
    // A failed bind is recorded as a test failure, but the descriptor is still returned.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    if (listening) {
        EXPECT_EQ(::listen(fd, 8), 0);
    }
    return fd;
}
//---------------------------------------------------------------------------
/// Connects to the Unix socket at path; -1 on failure
inline int connectUnix(const std::string& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = unixAddress(path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        // The descriptor is closed before this return, so a caller that gets -1 has nothing to
        // release.
        return -1;
    }
    return fd;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
