#pragma once
//---------------------------------------------------------------------------
#include "infra/osdep/FileSystemCalls.hpp"
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// A file-system layer for crash tests, installed for its lifetime. It makes
/// the real calls, and besides:
/// - keeps apart durable and unsynced bytes: a write through a descriptor
///   opened without O_DSYNC stays unsynced until fdatasync or fsync of its
///   file; crash() loses unsynced bytes (all, or all but a torn prefix);
/// - fails the Nth call of a kind with an error, a write after writing a
///   given number of its bytes (a torn write);
/// - rejects opens with a given flag (a file system without direct I/O).
/// After crash() every call fails with EIO (close still releases the
/// descriptor) until restart(). ftruncate counts as durable at once. Every
/// call and every fault setting takes the layer's mutex, so background
/// threads (a log writer, a checkpointer) and a test thread may use it at
/// once.
class FaultInjectingFileSystem : public FileSystemCalls {
    public:
    /// The kinds of calls
    enum class Call : uint8_t { Open, Openat, Close, Pread, Pwrite, Pwritev, Fdatasync, Fsync, Ftruncate, PosixFallocate, Fallocate, Unlinkat, Flock };
    static constexpr unsigned callKinds = static_cast<unsigned>(Call::Flock) + 1;

    private:
    /// An unsynced write: where, and the bytes it replaced (short at the old end of the file)
    struct PendingWrite {
        uint64_t offset;
        uint64_t length;
        std::string before;
    };
    /// The unsynced writes of one file
    struct PendingFile {
        /// The file's length when the first unsynced write came
        uint64_t durableLength = 0;
        /// The writes in order
        std::vector<PendingWrite> writes;
    };
    /// An injected failure
    struct Fault {
        Call call;
        /// The call number (counted since construction) that fails
        uint64_t number;
        /// The errno
        int error;
        /// Bytes a failing write writes first
        uint64_t tornBytes;
    };
    /// An open descriptor
    struct Descriptor {
        std::string path;
        int flags;
    };

    /// The calls installed before
    FileSystemCalls* previous = nullptr;
    /// Guards every field below
    mutable std::mutex mutex;
    /// The calls made, per kind
    std::array<uint64_t, callKinds> calls{};
    /// The faults to come
    std::vector<Fault> faults;
    /// Open flags that opens fail with an error: (flag, error)
    std::vector<std::pair<int, int>> rejectedFlags;
    /// The descriptors opened through the layer
    std::unordered_map<int, Descriptor> descriptors;
    /// The unsynced writes by path
    std::unordered_map<std::string, PendingFile> pending;
    /// The flags of every open attempt by file name
    std::unordered_map<std::string, std::vector<int>> openFlagLog;
    /// After crash(), before restart()?
    bool crashed = false;

    // The helpers below run with the mutex held
    /// Counts a call; true (with errno set) when it fails by a fault or the crash; torn receives a failing write's torn bytes
    bool fails(Call call, uint64_t* torn = nullptr);
    /// Opens path (with the real call made by open) unless a fault or a rejected flag fails it
    int openPath(const std::string& path, int flags, uint32_t mode, Call call, int directory, const char* name);
    /// Records the bytes a write of length bytes at offset will replace
    void recordWrite(int descriptor, uint64_t offset, uint64_t length);
    /// The writes of a file became durable
    void synced(int descriptor);

    public:
    /// Constructor; installs the layer
    FaultInjectingFileSystem();
    /// Destructor; reinstalls the previous calls
    ~FaultInjectingFileSystem() override;

    /// The nth call of a kind from now (1 = the next) fails with error; a
    /// failing write first writes tornBytes of its bytes
    void failCall(Call call, uint64_t nth, int error, uint64_t tornBytes = 0);
    /// Every open with flag fails with error
    void rejectOpenFlag(int flag, int error);
    /// The calls of a kind made so far
    uint64_t count(Call call) const;
    /// The flags of the open attempts of files called name, in order
    std::vector<int> openFlagsOf(const std::string& name) const;
    /// Unsynced bytes of all files are lost, except the first keptBytes of each file's unsynced writes in write order (the last kept one may be torn)
    void crash(uint64_t keptBytes = 0);
    /// Ends the crashed state; forgets faults and rejected flags
    void restart();

    int open(const char* path, int flags, uint32_t mode) override;
    int openat(int directory, const char* name, int flags, uint32_t mode) override;
    int close(int descriptor) override;
    int64_t pread(int descriptor, void* buffer, uint64_t size, uint64_t offset) override;
    int64_t pwrite(int descriptor, const void* data, uint64_t size, uint64_t offset) override;
    int64_t pwritev(int descriptor, const iovec* buffers, int count, uint64_t offset) override;
    int fdatasync(int descriptor) override;
    int fsync(int descriptor) override;
    int ftruncate(int descriptor, uint64_t length) override;
    int posixFallocate(int descriptor, uint64_t offset, uint64_t length) override;
    int fallocate(int descriptor, int mode, uint64_t offset, uint64_t length) override;
    int unlinkat(int directory, const char* name, int flags) override;
    int flock(int descriptor, int operation) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
