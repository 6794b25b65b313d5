#pragma once
//---------------------------------------------------------------------------
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// One mapping of a file view, shared by the view and every reader holding a
/// snapshot; the last holder unmaps it
class FileViewMapping {
    friend class FileView;

    /// The first mapped byte, null for an empty mapping
    char* const address;
    /// The mapped bytes; atomic, since an in-place growth extends it under readers
    std::atomic<uint64_t> length;
    /// The view's version when the mapping was made
    const uint64_t version;

    public:
    /// Constructor; takes over a mapping of length bytes at address
    FileViewMapping(void* address, uint64_t length, uint64_t version);
    /// Destructor; unmaps
    ~FileViewMapping();
    FileViewMapping(const FileViewMapping&) = delete;
    FileViewMapping& operator=(const FileViewMapping&) = delete;

    /// The first mapped byte, null for an empty mapping
    char* getAddress() const { return address; }
    /// The mapped bytes
    uint64_t getLength() const { return length.load(std::memory_order_acquire); }
    /// The view's version when the mapping was made
    uint64_t getVersion() const { return version; }
};
//---------------------------------------------------------------------------
/// A whole-file memory mapping (of a file, an anonymous region or an
/// in-memory file of the registry) that can grow while readers use it.
/// Readers take a snapshot with mapping(); a growth that has to move the
/// mapping publishes a new one and leaves the old one to its holders.
class FileView {
    /// The path; empty for anonymous views
    std::string path;
    /// Guards current. Held only to copy or replace the pointer: GCC 12's
    /// std::atomic<std::shared_ptr> releases its internal lock after a load
    /// with relaxed order, which races with a following store.
    mutable std::mutex currentMutex;
    /// The current mapping; null while closed. Guarded by currentMutex.
    std::shared_ptr<FileViewMapping> current;
    /// Increased by every growth that replaces the mapping
    std::atomic<uint64_t> versionCounter{0};
    /// The mapped file, -1 for anonymous and in-memory views
    int descriptor = -1;
    /// An in-memory file created or opened writable receives the mapped
    /// bytes at close; a read-only copy never writes back
    bool writeBack = false;
    /// Whether the file's mappings take huge folios; set by its one writer
    /// or before its readers start, kept across close and open
    bool hugeFolios = false;
    /// Whether the last failed creation or growth found the file system full
    bool lackedSpace = false;

    /// Makes mapping the current one and returns the one before
    std::shared_ptr<FileViewMapping> replace(std::shared_ptr<FileViewMapping> mapping);
    /// Publishes a new mapping of length bytes at address (null: empty) with the current version
    void publish(void* address, uint64_t length);
    /// Maps the whole of an open file and keeps its descriptor; closes it on failure
    bool mapDescriptor(int opened, bool writable);

    public:
    /// Constructor; no mapping
    FileView();
    /// Destructor; closes the view
    ~FileView();
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;

    /// Maps an existing file, writable or read-only
    bool open(const std::string& path, bool writable);
    /// Maps a file that the caller opened for reading, taking its
    /// descriptor over (closed also when mapping fails); path is kept as the view's name
    bool adopt(int opened, const std::string& path);
    /// Creates a new file of length bytes, mapped writable
    bool create(const std::string& path, uint64_t length);
    /// Maps an anonymous private region of length bytes
    bool createAnonymous(uint64_t length);
    /// Extends the view to length bytes; false when it already was that long or growing failed
    bool grow(uint64_t length);
    /// The SQLSTATE of a failed creation or growth: 53100 when the file
    /// system was full, else 58030
    int32_t failureState() const;
    /// From now on, the pages that faults bring into the page cache through
    /// the view's mappings (reading, or writing a file's new part) come in
    /// huge folios, which a scan reads through a fraction of the TLB
    /// entries of small ones; a file written through small pages stays in
    /// small folios for as long as it is cached. For files that are filled
    /// densely: a huge folio of a sparse file holds mostly zeros. Nothing
    /// for anonymous and in-memory views, which have no page cache
    void takeHugeFolios();
    /// A snapshot of the current mapping; the caller reads through it while holding it
    std::shared_ptr<FileViewMapping> mapping() const;
    /// The length of the mapped file now, which another process may have
    /// changed; the mapped length for anonymous and in-memory views
    uint64_t currentFileLength() const;
    /// The version counter
    uint64_t version() const { return versionCounter.load(std::memory_order_acquire); }
    /// Releases the mapping; an in-memory file created or opened writable receives the mapped bytes
    void close();
};
//---------------------------------------------------------------------------
/// An anonymous private read-write mapping of length bytes (not 0), zero
/// filled, reserved without committing memory (MAP_NORESERVE); null on failure
void* mapAnonymousMemory(uint64_t length);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
