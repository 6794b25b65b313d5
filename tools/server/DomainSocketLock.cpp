/*
 * Decides whether this process may use a Unix socket path, with an flock on a lock file beside it
 * as the arbiter. Once acquire has the lock, it writes the pid and probes whatever lies at the
 * path by connecting, because a socket file outlives its server. Only a socket nobody answers on
 * is unlinked. The members are set on success alone, so a nonnegative descriptor means that
 * release has files to remove.
 */
#include "tools/server/DomainSocketLock.hpp"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Is a server answering on the Unix socket at path?
static bool domainSocketAnswers(const std::string& path)
// Connect and see whether it is refused
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Leaves room for the terminating zero copied below: with the 108-byte sun_path of Linux, 107
    // characters pass, while 108 count as not answering.
    if (path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true; // unknown: leave the socket alone
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    } while (result != 0 && errno == EINTR);
    // Only a refused connection or a vanished file proves that nobody listens. Any other error,
    // such as a denied permission, counts as an answer, so acquire keeps the socket.
    bool refused = result != 0 && (errno == ECONNREFUSED || errno == ENOENT);
    ::close(fd);
    return !refused;
}
//---------------------------------------------------------------------------
DomainSocketLock::~DomainSocketLock()
// Destructor
{
    release();
}
//---------------------------------------------------------------------------
bool DomainSocketLock::acquire(const std::string& path, std::string& problem)
// Lock, record the pid, then look at what lies at the socket path
{
    // An earlier lock is given up first, so it is gone even when this call fails.
    release();
    std::string candidateLock = path + ".lock";
    // A leftover lock file is simply reopened, since the flock and not the file's existence
    // decides. O_CLOEXEC keeps executed programs from inheriting the descriptor and with it the
    // lock.
    int fd = ::open(candidateLock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = "unable to open lock file " + candidateLock + ": " + std::strerror(errno);
        return false;
    }
    struct stat lockStatus;
    if (::fstat(fd, &lockStatus) != 0 || !S_ISREG(lockStatus.st_mode)) {
        ::close(fd);
        problem = "lock file " + candidateLock + " is not a regular file";
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char pid[32] = {};
        // Reads at most 31 bytes, so the text stays zero-terminated. An empty file or a failed
        // read leaves the pid out of the message.
        ssize_t length = ::pread(fd, pid, sizeof(pid) - 1, 0);
        while (length > 0 && (pid[length - 1] == '\n' || pid[length - 1] == 0)) pid[--length] = 0;
        ::close(fd);
        problem = "socket " + path + " is in use by another server" + (length > 0 ? std::string(" (pid ") + pid + ")" : std::string());
        return false;
    }
    std::string pidText = std::to_string(::getpid()) + "\n";
    // Truncating waits for the lock, or it would erase the holder's pid. Without it, "99\n"
    // written over "12345\n" would leave "99\n45\n".
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pidText.data(), pidText.size(), 0) != static_cast<ssize_t>(pidText.size())) {
        ::close(fd);
        problem = "unable to write lock file " + candidateLock;
        return false;
    }

    struct stat status;
    // lstat judges a symbolic link itself, so a link to a socket is refused as well.
    if (::lstat(path.c_str(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode)) {
            ::close(fd);
            problem = path + " exists and is not a socket, leaving it alone";
            return false;
        }
        if (domainSocketAnswers(path)) {
            ::close(fd);
            problem = "socket " + path + " is in use by another server";
            return false;
        }
        // Nobody answers: the socket of a server that is gone
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            ::close(fd);
            problem = "unable to remove stale socket " + path + ": " + std::strerror(errno);
            return false;
        }
    } else if (errno != ENOENT) {
        ::close(fd);
        problem = "unable to inspect " + path + ": " + std::strerror(errno);
        return false;
    }
    socketPath = path;
    lockPath = std::move(candidateLock);
    descriptor = fd;
    return true;
}
//---------------------------------------------------------------------------
void DomainSocketLock::release()
// Remove the own socket and the lock file while still locked
{
    if (descriptor < 0) return;
    // Both files go before the close that drops the lock; afterwards another server could already
    // have its own socket at this path.
    struct stat status;
    if (::lstat(socketPath.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) ::unlink(socketPath.c_str());
    ::unlink(lockPath.c_str());
    ::close(descriptor);
    descriptor = -1;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
