#pragma once
//---------------------------------------------------------------------------
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// An exclusive advisory lock on a path, held across processes, used for the
/// database's lock file. Paths of the in-memory file registry are locked at
/// once without a descriptor. Moving transfers the lock; destroying a
/// holder releases it.
class LockFile {
    /// The locked file, -1 when none is held
    int descriptor = -1;
    /// Was the lock taken?
    bool acquired = false;
    /// Why the lock file could not be opened or locked (an errno value); 0
    /// when it was taken or another holder has it
    int failure = 0;

    /// Constructor
    LockFile(int descriptor, bool acquired, int failure = 0) : descriptor(descriptor), acquired(acquired), failure(failure) {}

    public:
    /// Constructor; holds no lock
    LockFile() = default;
    /// Move constructor
    LockFile(LockFile&& other) noexcept;
    /// Move assignment; releases the lock held before
    LockFile& operator=(LockFile&& other) noexcept;
    /// Destructor; releases the lock
    ~LockFile();

    /// Takes the lock on path without waiting; the result reports whether it
    /// was taken
    static LockFile acquire(const std::string& path);
    /// Releases the lock
    void release();
    /// Was the lock taken (and not released)?
    bool isLocked() const { return acquired; }
    /// The errno value of a failed acquisition other than a lock held by
    /// another holder; 0 otherwise
    int getFailure() const { return failure; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
