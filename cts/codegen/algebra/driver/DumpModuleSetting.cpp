#include "cts/codegen/algebra/driver/DumpModuleSetting.hpp"
#include "infra/util/OutputStream.hpp"
#include "infra/util/Setting.hpp"
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A dump file written through its descriptor
class DumpFileStream final : public OutputStream {
    /// The descriptor
    int fd;
    /// Did a write fail?
    bool failed = false;

    public:
    /// Constructor; takes the open descriptor
    explicit DumpFileStream(int fd) : fd(fd) {}
    /// Destructor; closes the file
    ~DumpFileStream() override { ::close(fd); }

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
/// Is the text a plain file name (no directory part, no "..")?
bool isPlainDumpFileName(std::string_view name)
// Also no NUL, which would cut the path short
{
    return name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos && name != ".";
}
//---------------------------------------------------------------------------
/// Creates a new dump file only the owner may read; null when that fails
std::shared_ptr<OutputStream> createDumpFile(std::string_view name)
// Never follows links and never reuses an existing file
{
    if (::mkdir(dumpModuleDirectory, 0700) != 0 && errno != EEXIST) return nullptr;
    std::string path = std::string(dumpModuleDirectory) + "/" + std::string(name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    return std::make_shared<DumpFileStream>(fd);
}
//---------------------------------------------------------------------------
/// Parses a text of dumpmodule; the target is unchanged when it is refused
bool parseDumpModule(DumpModuleTarget& target, std::string_view text)
// "off", "on" or "1", or the name of a new file in the dump directory
{
    if (text.empty()) return false;
    if (text == "off") {
        target = DumpModuleTarget{};
        return true;
    }
    if (text == "on" || text == "1") {
        target.enabled = true;
        target.stream.reset();
        return true;
    }
    if (!isPlainDumpFileName(text)) return false;
    std::shared_ptr<OutputStream> stream = createDumpFile(text);
    if (!stream) return false;
    target.enabled = true;
    target.stream = std::move(stream);
    target.json = text.size() > 5 && text.ends_with(".json");
    return true;
}
//---------------------------------------------------------------------------
/// The type text of dumpmodule
std::string dumpModuleTypeName()
// Fixed
{
    return "on/off/filename";
}
//---------------------------------------------------------------------------
/// The value text of dumpmodule
std::string formatDumpModule(DumpModuleTarget target)
// Only whether it is enabled
{
    return target.enabled ? "on" : "off";
}
//---------------------------------------------------------------------------
/// Dump the IR code of compiled programs
TypedSetting<DumpModuleTarget> dumpModuleSetting("dumpmodule", "Dump the IR code of the module?", DumpModuleTarget{}, std::make_unique<CallbackSettingType<DumpModuleTarget>>(parseDumpModule, dumpModuleTypeName, formatDumpModule));
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
DumpModuleTarget getDumpModule()
// A copy shares the stream
{
    return dumpModuleSetting.get();
}
//---------------------------------------------------------------------------
OutputStream& dumpModuleStream(const DumpModuleTarget& target)
// Standard error without a file
{
    if (target.stream) return *target.stream;
    return OStreamOutputStream::standardError();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
