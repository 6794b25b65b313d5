#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class InMemoryFile;
//---------------------------------------------------------------------------
/// A data file with positional writes and explicit sync, used for the log's
/// segment files. Paths of the in-memory file registry are served from
/// memory. No operation throws for an I/O failure: they return false and
/// print the failing system call.
class SimpleFile {
    /// The file, -1 when closed
    int descriptor = -1;
    /// The in-memory file, null for disk files
    InMemoryFile* inMemory = nullptr;

    public:
    /// Constructor; the file starts closed
    SimpleFile() = default;
    /// Destructor; closes the file
    ~SimpleFile();
    SimpleFile(const SimpleFile&) = delete;
    SimpleFile& operator=(const SimpleFile&) = delete;

    /// Creates the file anew (replacing an old one) with size bytes reserved
    /// but a length of 0, durably
    bool create(const std::string& path, uint64_t size);
    /// Opens an existing file
    bool open(const std::string& path);
    /// Closes the file; true when nothing was open or the close succeeded
    bool close();
    /// Writes length bytes at offset
    bool write(const void* data, uint64_t offset, uint64_t length);
    /// Makes the written bytes durable
    bool sync();
    /// Gives back the space reserved beyond the file's length; the bytes
    /// stay as they are
    bool releaseReservedSpace();
    /// Is the file open on disk or attached to in-memory contents?
    bool isOpen() const { return descriptor >= 0 || inMemory; }

    /// Deletes a file durably
    static bool remove(const std::string& path);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
