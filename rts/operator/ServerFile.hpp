#pragma once
//---------------------------------------------------------------------------
#include "infra/util/OutputStream.hpp"
#include <cstdint>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A server file that a statement names (COPY FROM and TO a file, CSV scans,
/// csvview). Such a file is opened without following a symbolic link at its
/// final component and is never a file of the current transaction's
/// database: neither its database file P nor any file P.<suffix> beside it
/// (lock, pages, log, table data, samples), by name or as the same file
/// under another name. A refused file raises 42501. As an output stream it
/// writes with unbuffered system calls, so every write error is seen by the
/// write that caused it.
class ServerFile final : public OutputStream {
    /// The open file
    int descriptor;
    /// The name given
    std::string path;
    /// The error number of the first failed write; 0 while all succeeded
    int error = 0;

    /// Constructor; takes the descriptor over
    ServerFile(int descriptor, std::string path) : descriptor(descriptor), path(std::move(path)) {}

    public:
    /// Destructor; closes the file
    ~ServerFile() override;
    ServerFile(const ServerFile&) = delete;
    ServerFile& operator=(const ServerFile&) = delete;

    /// Opens path read-only and returns the descriptor, -1 when it cannot be
    /// opened. Never blocks on a FIFO without writer.
    static int openForReading(const std::string& path);
    /// Opens path for writing, created (mode 0644 less the umask) when
    /// missing and emptied after the checks; null when it cannot be opened
    static std::unique_ptr<ServerFile> openForWriting(const std::string& path);
    /// Raises 42501 when path, or the open file descriptor (-1: none), is a
    /// file of the database at databasePath (empty: no database files)
    static void checkOutsideDatabase(const std::string& path, int descriptor, const std::string& databasePath);
    /// The database path of the current transaction; empty without one
    static std::string currentDatabasePath();

    using OutputStream::write;
    /// No write has failed?
    bool good() override;
    /// Writes all bytes; a failure is kept for good and errorText
    void write(const char* data, uint64_t length) override;
    /// Nothing is buffered; reports good
    bool flush() override;
    /// The reason of the first failed write
    std::string errorText() const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
