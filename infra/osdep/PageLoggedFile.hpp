#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <mutex>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
template <typename T>
class TypedSetting;
/// Use direct I/O for the files that want it ("usedirectio")
extern TypedSetting<bool> useDirectIOSetting;
//---------------------------------------------------------------------------
/// One positional write request of a batch
struct FileWrite {
    /// The bytes
    const void* data;
    /// The byte position in the file
    uint64_t offset;
    /// The number of bytes; 0 skips the request
    uint64_t length;
};
//---------------------------------------------------------------------------
/// A data file written in batches of positional writes. Every batch is first
/// made durable in a companion page log (the path followed by ".plog"), so
/// that a crash in the middle of overwriting pages in place is repaired when
/// the file is opened again. Paths of the in-memory file registry are served
/// from memory. No operation throws for an I/O failure: they return false and
/// print the failing system call.
class PageLoggedFile {
    /// The data file, -1 when closed
    int dataDescriptor = -1;
    /// The page log, -1 when closed
    int logDescriptor = -1;
    /// Serialises batches, reads of in-memory contents and the batch counter
    std::mutex mutex;
    /// The path passed to create or open
    std::string path;
    /// The contents of an in-memory file, null for disk files
    std::string* inMemory = nullptr;
    /// The sequence of the last logged batch; guarded by mutex. As wide as
    /// the log's sequence field, so that it never wraps to the invalid 0.
    uint64_t batchCounter = 0;
    /// Should the data file use direct I/O when the setting allows it?
    const bool wantsDirectIO;
    /// Are the in-place writes of the last batch still unsynced? Guarded by
    /// mutex. That batch is durable in the page log, which no later batch
    /// overwrites before the sync.
    bool dataUnsynced = false;

    /// Opens the data file, with direct I/O when in use (falling back without it on EINVAL)
    int openDataFile(int directory, const char* name, int flags);
    /// Replays the batch of the page log, if it holds one, and empties the log
    bool recover();
    /// Closes both descriptors and directory (when not -1)
    void closeAll(int directory);
    /// Prints the failed call as perror does, closes everything; false
    bool fail(int directory, const char* call);
    /// Creates an empty page log durably, then closes the directory
    bool createLog(int directory, const std::string& logName);
    /// Writes a batch to the page log and in place, syncing the data file
    /// now or leaving the sync pending
    bool writeLogged(const FileWrite* requests, uint64_t count, bool syncNow);
    /// Syncs the data file when a batch left its sync pending; a failure
    /// closes the data file. Under the mutex.
    bool syncPendingData();

    public:
    /// Constructor; the file starts closed
    explicit PageLoggedFile(bool wantsDirectIO);
    /// Destructor; closes as close does
    ~PageLoggedFile();
    PageLoggedFile(const PageLoggedFile&) = delete;
    PageLoggedFile& operator=(const PageLoggedFile&) = delete;

    /// Creates a new, empty data file of size bytes and a new, empty page log
    bool create(const std::string& path, uint64_t size);
    /// Opens an existing data file, repairs it from its page log and empties the log
    bool open(const std::string& path);
    /// Reads exactly length bytes at offset
    bool read(void* buffer, uint64_t offset, uint64_t length);
    /// Writes all requests durably
    bool writeBatch(const FileWrite* requests, uint64_t count);
    /// Writes all requests durably through the page log, leaving the sync of
    /// the in-place writes to syncData, the next batch or close: a crash
    /// before it is repaired from the page log when the file is opened
    bool writeBatchSyncLater(const FileWrite* requests, uint64_t count);
    /// Syncs what writeBatchSyncLater left unsynced; false when that sync
    /// fails (the data file is then closed, as after a failed batch)
    bool syncData();
    /// Closes the file; a successful close leaves no page log behind
    bool close();

    /// The path passed to create or open
    const std::string& getPath() const { return path; }
    /// Is the file open on disk or attached to in-memory contents?
    bool isOpen() const { return dataDescriptor >= 0 || inMemory; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
