#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A byte sink: files, strings, standard streams
class OutputStream {
    public:
    /// Destructor
    virtual ~OutputStream();

    /// Can the stream still be written?
    virtual bool good() = 0;
    /// Append bytes
    virtual void write(const char* data, uint64_t length) = 0;
    /// End a line; writes the byte 10 by default
    virtual void newline();
    /// Flush buffered output
    virtual bool flush();

    /// Append the bytes of a view
    OutputStream& write(std::string_view text) {
        write(text.data(), text.size());
        return *this;
    }
    /// Append a zero-terminated text
    OutputStream& writeText(const char* text);
    /// Append one byte
    OutputStream& writeChar(char c) {
        write(&c, 1);
        return *this;
    }
    /// Append a signed value in decimal
    OutputStream& writeInt64(int64_t value);
    /// Append a signed value in decimal
    OutputStream& writeInt32(int32_t value) { return writeInt64(value); }
    /// Append an unsigned value in decimal
    OutputStream& writeUInt64(uint64_t value);
    /// Append an unsigned value in decimal
    OutputStream& writeUInt32(uint32_t value) { return writeUInt64(value); }
    /// Append "0" for 0, otherwise "0x" and the lower-case hex digits
    OutputStream& writeHex(uint64_t value);
    /// Append the "%g" text of a double
    OutputStream& writeDouble(double value);
};
//---------------------------------------------------------------------------
/// Output to a standard output stream; newline also flushes it
class OStreamOutputStream : public OutputStream {
    /// The stream
    std::ostream& out;

    public:
    /// Constructor
    explicit OStreamOutputStream(std::ostream& out) : out(out) {}

    using OutputStream::write;
    bool good() override;
    void write(const char* data, uint64_t length) override;
    void newline() override;
    bool flush() override;

    /// Trace output on standard error
    static OStreamOutputStream& standardError();
    /// Output on standard output
    static OStreamOutputStream& standardOutput();
};
//---------------------------------------------------------------------------
/// Output into a file on disk, opened for output (truncating)
class FileOutputStream : public OutputStream {
    /// The file stream
    std::unique_ptr<std::ofstream> file;

    public:
    /// Constructor; a failed open sets the fail bit
    explicit FileOutputStream(const std::string& path);
    /// Destructor
    ~FileOutputStream() override;

    using OutputStream::write;
    bool good() override;
    void write(const char* data, uint64_t length) override;
    bool flush() override;
    /// Was the file opened?
    virtual bool isOpen();
};
//---------------------------------------------------------------------------
/// Output into the contents of an in-memory file
class InMemoryFileOutputStream : public OutputStream {
    /// The contents; not owned
    std::string* contents;
    /// Writable?
    bool writable;

    public:
    /// Constructor
    InMemoryFileOutputStream(std::string* contents, bool writable) : contents(contents), writable(writable) {}

    using OutputStream::write;
    bool good() override;
    void write(const char* data, uint64_t length) override;
    bool flush() override;
    /// Was the file opened?
    virtual bool isOpen();
};
//---------------------------------------------------------------------------
/// Output into an owned string
class StringOutputStream : public OutputStream {
    /// The text written so far
    std::string text;

    public:
    using OutputStream::write;
    bool good() override;
    void write(const char* data, uint64_t length) override;

    /// The text written so far
    const std::string& str() const { return text; }
    /// Take the text out, leaving the stream empty
    std::string take() { return std::move(text); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
