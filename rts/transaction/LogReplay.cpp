#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogExtension.hpp"
#include "rts/transaction/LogRecordHandlers.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
//---------------------------------------------------------------------------
// Replay and undo of log records by kind: the dispatch to the handlers
// that the layers writing each kind registered
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* logReplaySource = "rts/transaction/LogReplay";
//---------------------------------------------------------------------------
/// Raises XX000 with a message
[[noreturn]] void raise(const char* message) {
    throw RuntimeException(sqlstate::InternalError, sourceMessage(logReplaySource, message));
}
//---------------------------------------------------------------------------
/// Raises XX000 with a message naming the record kind
[[noreturn]] void raiseForKind(const char* message, const LogRecordHeader& header) {
    throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(logReplaySource, message), header.kind));
}
//---------------------------------------------------------------------------
/// The installed log extension; without one nothing can have written its kinds
LogExtension& extension()
// An extension record without an extension
{
    if (auto* installed = LogExtension::installed()) return *installed;
    raise("database is in an inconsistent state");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void WriteAheadLog::redo(const char* payload, uint64_t length, ExclusiveGuard& guard, const LogRecordHeader& header)
// Page records go to the handlers of their kind
{
    if (header.recordKind() == LogRecordKind::ExtensionPage) return extension().redoPage(payload, length, guard, header);
    auto* handlers = LogRecordHandlers::lookup(header.kind);
    if (!handlers || !handlers->redoPage) raise("database is in an inconsistent state");
    handlers->redoPage(payload, length, guard, header);
}
//---------------------------------------------------------------------------
void WriteAheadLog::redoLogical(const char* payload, uint64_t length, const LogRecordHeader& header)
// Catalog and statement records go to the handlers of their kind
{
    if (header.recordKind() == LogRecordKind::ExtensionLogical) return extension().redoLogical(payload, length, header);
    auto* handlers = LogRecordHandlers::lookup(header.kind);
    if (!handlers || !handlers->redoLogical) raiseForKind("replay of log record kind {0} is not available", header);
    handlers->redoLogical(payload, length, header);
}
//---------------------------------------------------------------------------
void WriteAheadLog::undo(const char* payload, uint64_t length, const LogRecordHeader& header)
// The handlers write the compensation records. Ends of transactions and
// kinds registered without an undo cannot be undone; a logical or page kind
// without handlers has none to undo it.
{
    using enum LogRecordKind;
    if (header.recordKind() == ExtensionLogical || header.recordKind() == ExtensionPage) return extension().undo(payload, length, header);
    auto* handlers = LogRecordHandlers::lookup(header.kind);
    if (handlers && handlers->undo) return handlers->undo(payload, length, header);
    auto role = logRecordRole(header.kind);
    if (!handlers && (role == LogRecordRole::Logical || role == LogRecordRole::Page)) raiseForKind("undo of log record kind {0} is not available", header);
    raise("cannot undo transaction begin/commit/abort");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
