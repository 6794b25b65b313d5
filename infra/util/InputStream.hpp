#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A byte source: files, strings, memory, standard streams
class InputStream {
    public:
    /// Destructor
    virtual ~InputStream();

    /// Copy length bytes into buffer or fail
    virtual InputStream& read(char* buffer, uint64_t length) = 0;
    /// The next byte (0-255), or -1 at the end or after a failure
    virtual int get() = 0;
    /// Did every read so far succeed?
    virtual bool good() = 0;
};
//---------------------------------------------------------------------------
/// Input from a file on disk
class FileInputStream : public InputStream {
    /// The file stream
    std::unique_ptr<std::ifstream> file;

    public:
    /// Constructor; a failed open sets the fail bit
    explicit FileInputStream(const std::string& path);
    /// Destructor
    ~FileInputStream() override;

    InputStream& read(char* buffer, uint64_t length) override;
    int get() override;
    bool good() override;
    /// Was the file opened?
    virtual bool isOpen();
};
//---------------------------------------------------------------------------
/// Input from a string that the stream does not own
class StringInputStream : public InputStream {
    /// The string
    const std::string* text;
    /// The read position; -1 after a failure
    int64_t position = 0;

    public:
    /// Constructor
    explicit StringInputStream(const std::string& text, int64_t position = 0) : text(&text), position(position) {}

    InputStream& read(char* buffer, uint64_t length) override;
    int get() override;
    bool good() override;
    /// Readable?
    virtual bool isOpen();
};
//---------------------------------------------------------------------------
/// Input from a caller's byte range
class MemoryInputStream : public InputStream {
    /// The number of bytes
    uint64_t length;
    /// The bytes
    const char* data;
    /// The read position; -1 after a failure
    int64_t position = 0;

    public:
    /// Constructor
    MemoryInputStream(uint64_t length, const char* data) : length(length), data(data) {}

    InputStream& read(char* buffer, uint64_t length) override;
    int get() override;
    bool good() override;
};
//---------------------------------------------------------------------------
/// Input from a standard input stream
class IStreamInputStream : public InputStream {
    /// The stream
    std::istream& in;

    public:
    /// Constructor
    explicit IStreamInputStream(std::istream& in) : in(in) {}

    InputStream& read(char* buffer, uint64_t length) override;
    int get() override;
    bool good() override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
