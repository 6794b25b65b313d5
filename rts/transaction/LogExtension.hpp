#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExclusiveGuard;
struct LogRecordHeader;
//---------------------------------------------------------------------------
/// The handler of the extension record kinds (a logical kind and a page kind
/// whose payload starts with a page id): one process-wide object, released
/// at program exit. None is installed normally; replay and undo of the
/// extension kinds then fail, since nothing could have written them.
class LogExtension {
    public:
    /// Destructor
    virtual ~LogExtension();

    /// Replays a logical record of the extension
    virtual void redoLogical(const char* payload, uint64_t length, const LogRecordHeader& header);
    /// Replays a page record of the extension on the page the guard holds exclusively
    virtual void redoPage(const char* payload, uint64_t length, ExclusiveGuard& guard, const LogRecordHeader& header);
    /// Undoes a record of the extension in the current transaction, writing
    /// its compensation record
    virtual void undo(const char* payload, uint64_t length, const LogRecordHeader& header);

    /// The installed extension, or null
    static LogExtension* installed();
    /// Installs an extension (null for none); returns the previous one
    static std::unique_ptr<LogExtension> install(std::unique_ptr<LogExtension> extension);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
