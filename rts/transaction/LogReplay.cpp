#include "infra/util/FormatText.hpp"
#include "rts/database/AllocationRecord.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/index/BTreeLogRecord.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/statement/CatalogModification.hpp"
#include "rts/storage/PagedOldLogRecord.hpp"
#include "rts/storage/PagedPartitionLogRecord.hpp"
#include "rts/transaction/LogExtension.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/TransactionManager.hpp"
#include "rts/transaction/WriteAheadLog.hpp"
#include <cstring>
//---------------------------------------------------------------------------
// Replay and undo of log records by kind: the dispatch to the subsystems
// that write each kind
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
/// Replays a catalog change under the exclusive catalog latch and commits it
/// with the record's LSN, which rewrites the database file
template <typename F>
void replayCatalogChange(Database& database, const LogRecordHeader& header, F&& change) {
    SchemaAccess::Exclusive::Guard guard(database.writeSchema());
    change(*guard.getCatalog());
    guard.commitReplayed(header.lsn);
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
// Page records go to the subsystem of their kind
{
    using enum LogRecordKind;
    switch (header.recordKind()) {
        case PagedRelationPage: PagedOldLogRecord::redo(payload, length, guard, header); return;
        case BTreePage: BTreeLogRecord::redo(payload, length, guard, header); return;
        case PageAllocation: AllocationRecord::redo(payload, length, guard); return;
        case ExtensionPage: extension().redoPage(payload, length, guard, header); return;
        case PagedPartitionPage: PagedPartitionLogRecord::redo(payload, length, guard, header); return;
        default: raise("database is in an inconsistent state");
    }
}
//---------------------------------------------------------------------------
void WriteAheadLog::redoLogical(const char* payload, uint64_t length, const LogRecordHeader& header)
// Catalog records commit the replayed change with the record's LSN, which
// rewrites the database file
{
    using enum LogRecordKind;
    Database& database = *currentTransaction()->getDatabase();
    switch (header.recordKind()) {
        case CatalogInit: replayCatalogChange(database, header, [](Catalog& catalog) { catalog.createDefaults(); }); return;
        case BulkLoadEpoch:
            replayCatalogChange(database, header, [&](Catalog&) {
                auto& word = database.getBulkLoadEpoch();
                word.store((word.load() & TransactionManager::epochMask) + 1);
            });
            return;
        case BulkLoadReferenceReset: replayCatalogChange(database, header, [](Catalog& catalog) { catalog.resetReference(); }); return;
        case BulkLoadReferenceSet: {
            uint64_t epoch;
            if (length < sizeof(epoch)) raiseForKind("log record of kind {0} without its epoch", header);
            std::memcpy(&epoch, payload, sizeof(epoch));
            replayCatalogChange(database, header, [&](Catalog& catalog) { catalog.setReferenceEpoch(epoch); });
            return;
        }
        case ExtensionLogical: extension().redoLogical(payload, length, header); return;
        default:
            if (isStatementRecordKind(header.kind)) return redoCatalogRecord(payload, length, header);
            raiseForKind("replay of log record kind {0} is not available", header);
    }
}
//---------------------------------------------------------------------------
void WriteAheadLog::undo(const char* payload, uint64_t length, const LogRecordHeader& header)
// The handlers write the compensation records. Ends of transactions,
// catalog records and kinds without a meaning cannot be undone.
{
    using enum LogRecordKind;
    switch (header.recordKind()) {
        case PagedRelationPage: PagedOldLogRecord::undo(payload, length, header); return;
        case BTreePage: BTreeLogRecord::undo(payload, length, header); return;
        case PageAllocation: AllocationRecord::undo(payload, length, header); return;
        case ExtensionLogical:
        case ExtensionPage: extension().undo(payload, length, header); return;
        case PagedPartitionPage: PagedPartitionLogRecord::undo(payload, length, header); return;
        case CatalogInit:
        case BulkLoadEpoch:
        case BulkLoadReferenceReset:
        case BulkLoadReferenceSet: break;
        default:
            if (isStatementRecordKind(header.kind)) return undoCatalogRecord(payload, length, header);
            if (logRecordRole(header.kind) == LogRecordRole::Logical) raiseForKind("undo of log record kind {0} is not available", header);
            break;
    }
    raise("cannot undo transaction begin/commit/abort");
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
