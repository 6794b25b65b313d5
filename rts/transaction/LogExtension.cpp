#include "rts/transaction/LogExtension.hpp"
#include <atomic>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Owns the installed extension until program exit
struct InstalledExtension {
    /// The extension, or null
    std::atomic<LogExtension*> extension{nullptr};

    /// Destructor; releases the extension at exit
    ~InstalledExtension() { delete extension.exchange(nullptr); }
};
/// The process-wide slot
InstalledExtension installedExtension;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
LogExtension::~LogExtension()
// Destructor
{
}
//---------------------------------------------------------------------------
void LogExtension::redoLogical(const char* /*payload*/, uint64_t /*length*/, const LogRecordHeader& /*header*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
void LogExtension::redoPage(const char* /*payload*/, uint64_t /*length*/, ExclusiveGuard& /*guard*/, const LogRecordHeader& /*header*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
void LogExtension::undo(const char* /*payload*/, uint64_t /*length*/, const LogRecordHeader& /*header*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
LogExtension* LogExtension::installed()
// Read the slot
{
    return installedExtension.extension.load(std::memory_order_acquire);
}
//---------------------------------------------------------------------------
std::unique_ptr<LogExtension> LogExtension::install(std::unique_ptr<LogExtension> extension)
// Swap; the caller owns the previous one
{
    return std::unique_ptr<LogExtension>(installedExtension.extension.exchange(extension.release(), std::memory_order_acq_rel));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
