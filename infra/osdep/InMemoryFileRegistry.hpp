#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// One file held in memory by the registry. Its contents are not guarded by
/// the registry lock: the file classes take the file's own mutex where a
/// writer and a reader of one file meet (the log's appender and the copy a
/// rollback reads).
class InMemoryFile {
    public:
    /// The state of an entry
    enum class State : uint8_t {
        /// Deleted; the map slot and the contents stay until written again
        Removed = 1,
        /// Exists
        Present = 2
    };

    /// The full path under which the file is registered
    const std::string path;
    /// The file's bytes
    std::string contents;
    /// Guards contents between a SimpleFile writing and a FileView copying
    std::mutex mutex;
    /// Present or removed
    State state = State::Present;

    /// Constructor
    explicit InMemoryFile(std::string path) : path(std::move(path)) {}
    /// Destructor; erases the path from the registry
    ~InMemoryFile();
    InMemoryFile(const InMemoryFile&) = delete;
    InMemoryFile& operator=(const InMemoryFile&) = delete;

    /// Exists?
    bool isPresent() const { return state == State::Present; }
};
//---------------------------------------------------------------------------
/// A registered directory whose files live in memory. Owned by whoever
/// registered it; destroying it unregisters it and destroys its files.
class InMemoryDirectory {
    friend class InMemoryFileRegistry;

    /// The prefix, always ending in '/'
    const std::string prefix;
    /// The files created under the prefix; guarded by the registry lock
    std::vector<std::unique_ptr<InMemoryFile>> files;

    /// Constructor
    explicit InMemoryDirectory(std::string prefix) : prefix(std::move(prefix)) {}

    public:
    /// Destructor; unregisters the directory and destroys its files
    ~InMemoryDirectory();
    InMemoryDirectory(const InMemoryDirectory&) = delete;
    InMemoryDirectory& operator=(const InMemoryDirectory&) = delete;

    /// The prefix, ending in '/'
    const std::string& getPrefix() const { return prefix; }
};
//---------------------------------------------------------------------------
/// The process-wide registry of in-memory files. Every file operation asks it
/// first: paths under a registered directory live in memory, all others on
/// disk. While no directory is registered and no entry exists, it is inactive
/// and every lookup returns null at once.
class InMemoryFileRegistry {
    public:
    /// The prefix of the in-memory database's directory
    static constexpr std::string_view databasePrefix = "talvoinmem";

    /// The entry of path, whatever its state; with create, a missing entry
    /// under a registered directory is created (present, empty). Null when the
    /// path lives on disk.
    static InMemoryFile* lookup(std::string_view path, bool create);
    /// Is any directory registered or any entry held?
    static bool isActive();
    /// Does path lie under a registered directory, so that it lives in memory?
    static bool isInMemory(std::string_view path);
    /// Registers a directory; '/' is appended to the prefix unless it ends
    /// with one. The handle owns the directory's files.
    static std::unique_ptr<InMemoryDirectory> addDirectory(std::string_view prefix);
    /// Unregisters a directory; its files are destroyed with it
    static void removeDirectory(InMemoryDirectory& directory);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
