#pragma once
//---------------------------------------------------------------------------
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Guards the path of the server's Unix domain socket: a lock file beside
/// it ("<socket path>.lock", holding the pid) is locked for as long as the
/// server runs. A socket left at the path is removed only when the lock was
/// taken and connecting to it fails; anything at the path that is not a
/// socket is never touched, and no file is ever created at the path itself.
class DomainSocketLock {
    /// The socket path
    std::string socketPath;
    /// The lock file path
    std::string lockPath;
    /// The locked lock file, -1 when none is held
    int descriptor = -1;

    public:
    /// Constructor; holds nothing
    DomainSocketLock() = default;
    /// Destructor; releases
    ~DomainSocketLock();
    DomainSocketLock(const DomainSocketLock&) = delete;
    DomainSocketLock& operator=(const DomainSocketLock&) = delete;

    /// Takes the lock for path and clears a stale socket there; on failure
    /// returns false with the reason in problem
    bool acquire(const std::string& path, std::string& problem);
    /// Is the lock held?
    bool isHeld() const { return descriptor >= 0; }
    /// Removes the socket (when it still is one) and the lock file, then unlocks
    void release();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
