#pragma once
//---------------------------------------------------------------------------
#include "infra/util/InputStream.hpp"
#include "infra/util/OutputStream.hpp"
#include <memory>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A file opened for reading by path: from the in-memory file registry when
/// it holds the path, otherwise from disk. Never throws; a failed open
/// reports false from good and isOpen.
class InputFile : public InputStream {
    /// The wrapped stream: a FileInputStream or a StringInputStream
    std::unique_ptr<InputStream> stream;
    /// Is stream a StringInputStream?
    bool inMemory;

    public:
    /// Constructor; opens the file
    explicit InputFile(const std::string& path);
    /// Destructor
    ~InputFile() override;

    InputStream& read(char* buffer, uint64_t length) override;
    int get() override;
    bool good() override;
    /// Was the file opened?
    bool isOpen();
};
//---------------------------------------------------------------------------
/// A file opened for writing (truncating) by path: in the in-memory file
/// registry when the path lies under one of its directories, otherwise on
/// disk. Never throws; a failed open reports false from good and isOpen.
class OutputFile : public OutputStream {
    /// The wrapped stream: a FileOutputStream or an InMemoryFileOutputStream
    std::unique_ptr<OutputStream> stream;
    /// Is stream an InMemoryFileOutputStream?
    bool inMemory;

    public:
    /// Constructor; opens the file
    explicit OutputFile(const std::string& path);
    /// Destructor
    ~OutputFile() override;

    using OutputStream::write;
    bool good() override;
    void write(const char* data, uint64_t length) override;
    bool flush() override;
    /// Was the file opened?
    bool isOpen();
};
//---------------------------------------------------------------------------
/// Is name a plain file name, one that cannot leave the directory it is
/// opened in (no "/", no "..", no NUL, not "." and not empty)?
bool isPlainFileName(std::string_view name);
/// A file created for writing that did not exist before: an in-memory file
/// when the path lies under a directory of the in-memory file registry,
/// otherwise a disk file created exclusively, without following a symbolic
/// link, readable by its owner only. Null when the path exists or cannot be
/// created, so no existing file is ever truncated.
std::unique_ptr<OutputStream> createNewFile(const std::string& path);
//---------------------------------------------------------------------------
/// Moves a file to another path, replacing the target; true on success
bool renameFile(const std::string& from, const std::string& to);
/// Deletes a file; true on success
bool removeFile(const std::string& path);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
