#include "infra/osdep/File.hpp"
#include "infra/osdep/InMemoryFileRegistry.hpp"
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Output into an open file descriptor, which it owns
class DescriptorOutputStream final : public OutputStream {
    /// The descriptor
    int fd;
    /// Did a write fail?
    bool failed = false;

    public:
    /// Constructor; takes the open descriptor
    explicit DescriptorOutputStream(int fd) : fd(fd) {}
    /// Destructor; closes the file
    ~DescriptorOutputStream() override { ::close(fd); }

    using OutputStream::write;
    bool good() override { return !failed; }
    void write(const char* data, uint64_t length) override {
        while (length && !failed) {
            ssize_t written = ::write(fd, data, length);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                failed = true;
                break;
            }
            data += written;
            length -= static_cast<uint64_t>(written);
        }
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
InputFile::InputFile(const std::string& path)
// Constructor
{
    if (auto* file = InMemoryFileRegistry::lookup(path, false)) {
        stream = std::make_unique<StringInputStream>(file->contents, file->isPresent() ? 0 : -1);
        inMemory = true;
    } else {
        stream = std::make_unique<FileInputStream>(path);
        inMemory = false;
    }
}
//---------------------------------------------------------------------------
InputFile::~InputFile()
// Destructor
{
}
//---------------------------------------------------------------------------
InputStream& InputFile::read(char* buffer, uint64_t length)
// Forward
{
    stream->read(buffer, length);
    return *this;
}
//---------------------------------------------------------------------------
int InputFile::get()
// Forward
{
    return stream->get();
}
//---------------------------------------------------------------------------
bool InputFile::good()
// Forward
{
    return stream->good();
}
//---------------------------------------------------------------------------
bool InputFile::isOpen()
// Forward to the wrapped stream's isOpen
{
    return inMemory ? static_cast<StringInputStream&>(*stream).isOpen() : static_cast<FileInputStream&>(*stream).isOpen();
}
//---------------------------------------------------------------------------
OutputFile::OutputFile(const std::string& path)
// Constructor
{
    if (auto* file = InMemoryFileRegistry::lookup(path, true)) {
        // Writing a removed entry again makes it present
        file->contents.clear();
        file->state = InMemoryFile::State::Present;
        stream = std::make_unique<InMemoryFileOutputStream>(&file->contents, true);
        inMemory = true;
    } else {
        stream = std::make_unique<FileOutputStream>(path);
        inMemory = false;
    }
}
//---------------------------------------------------------------------------
OutputFile::~OutputFile()
// Destructor
{
}
//---------------------------------------------------------------------------
bool OutputFile::good()
// Forward
{
    return stream->good();
}
//---------------------------------------------------------------------------
void OutputFile::write(const char* data, uint64_t length)
// Forward
{
    stream->write(data, length);
}
//---------------------------------------------------------------------------
bool OutputFile::flush()
// Forward
{
    return stream->flush();
}
//---------------------------------------------------------------------------
bool OutputFile::isOpen()
// Forward to the wrapped stream's isOpen
{
    return inMemory ? static_cast<InMemoryFileOutputStream&>(*stream).isOpen() : static_cast<FileOutputStream&>(*stream).isOpen();
}
//---------------------------------------------------------------------------
bool isPlainFileName(std::string_view name)
// A name within one directory
{
    return !name.empty() && name != "." && name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}
//---------------------------------------------------------------------------
std::unique_ptr<OutputStream> createNewFile(const std::string& path)
// O_EXCL refuses an existing file and O_NOFOLLOW a link in its place
{
    if (auto* file = InMemoryFileRegistry::lookup(path, false)) {
        if (file->isPresent()) return nullptr;
    }
    if (auto* file = InMemoryFileRegistry::lookup(path, true)) {
        // A removed entry is written again
        file->contents.clear();
        file->state = InMemoryFile::State::Present;
        return std::make_unique<InMemoryFileOutputStream>(&file->contents, true);
    }
    if (path.find('\0') != std::string::npos) return nullptr;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    return std::make_unique<DescriptorOutputStream>(fd);
}
//---------------------------------------------------------------------------
bool renameFile(const std::string& from, const std::string& to)
// Move a file, replacing the target
{
    auto* source = InMemoryFileRegistry::lookup(from, false);
    if (!source) {
        // A source on disk cannot move onto an in-memory file
        if (InMemoryFileRegistry::lookup(to, false)) return false;
        // rename replaces the target atomically: at every moment either the
        // old or the new target exists
        return ::rename(from.c_str(), to.c_str()) == 0;
    }
    auto* target = InMemoryFileRegistry::lookup(to, true);
    // An in-memory source cannot move to disk, and a removed file cannot move
    if (!target || !source->isPresent()) return false;
    if (target != source) {
        target->contents = std::move(source->contents);
        source->contents.clear();
        source->state = InMemoryFile::State::Removed;
        target->state = InMemoryFile::State::Present;
    }
    return true;
}
//---------------------------------------------------------------------------
bool removeFile(const std::string& path)
// Delete a file
{
    if (auto* file = InMemoryFileRegistry::lookup(path, false)) {
        // The contents stay until the entry is written again
        file->state = InMemoryFile::State::Removed;
        return true;
    }
    return ::unlink(path.c_str()) == 0;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
