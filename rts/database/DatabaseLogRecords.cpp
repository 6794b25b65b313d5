#include "rts/database/DatabaseLogRecords.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/AllocationRecord.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogRecordHandlers.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/TransactionManager.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* databaseLogRecordsSource = "rts/database/DatabaseLogRecords";
//---------------------------------------------------------------------------
/// Replays a catalog change of the current (recovery) transaction's database
/// under the exclusive catalog latch and commits it with the record's LSN,
/// which rewrites the database file
template <typename F>
void replayCatalogChange(const LogRecordHeader& header, F&& change) {
    Database& database = *currentTransaction()->getDatabase();
    SchemaAccess::Exclusive::Guard guard(database.writeSchema());
    change(database, *guard.getCatalog());
    guard.commitReplayed(header.lsn);
}
//---------------------------------------------------------------------------
/// Page allocations
const LogRecordHandlers pageAllocation{
    .redoPage = [](const char* payload, uint64_t length, ExclusiveGuard& guard, const LogRecordHeader&) { AllocationRecord::redo(payload, length, guard); },
    .undo = &AllocationRecord::undo,
};
/// The default catalog of a new database
const LogRecordHandlers catalogInit{
    .redoLogical = [](const char*, uint64_t, const LogRecordHeader& header) { replayCatalogChange(header, [](Database&, Catalog& catalog) { catalog.createDefaults(); }); },
};
/// The bulk-load epoch advances
const LogRecordHandlers bulkLoadEpoch{
    .redoLogical =
        [](const char*, uint64_t, const LogRecordHeader& header) {
            replayCatalogChange(header, [](Database& database, Catalog&) {
                auto& word = database.getBulkLoadEpoch();
                word.store((word.load() & TransactionManager::epochMask) + 1);
            });
        },
};
/// The catalog's bulk-load reference is reset
const LogRecordHandlers bulkLoadReferenceReset{
    .redoLogical = [](const char*, uint64_t, const LogRecordHeader& header) { replayCatalogChange(header, [](Database&, Catalog& catalog) { catalog.resetReference(); }); },
};
/// The catalog's bulk-load reference is set to the payload's epoch
const LogRecordHandlers bulkLoadReferenceSet{
    .redoLogical =
        [](const char* payload, uint64_t length, const LogRecordHeader& header) {
            uint64_t epoch;
            if (length < sizeof(epoch)) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(databaseLogRecordsSource, "log record of kind {0} without its epoch"), header.kind));
            std::memcpy(&epoch, payload, sizeof(epoch));
            replayCatalogChange(header, [&](Database&, Catalog& catalog) { catalog.setReferenceEpoch(epoch); });
        },
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void registerDatabaseLogRecords()
// Catalog records cannot be undone: they have no undo
{
    using enum LogRecordKind;
    LogRecordHandlers::registerKind(PageAllocation, pageAllocation);
    LogRecordHandlers::registerKind(CatalogInit, catalogInit);
    LogRecordHandlers::registerKind(BulkLoadEpoch, bulkLoadEpoch);
    LogRecordHandlers::registerKind(BulkLoadReferenceReset, bulkLoadReferenceReset);
    LogRecordHandlers::registerKind(BulkLoadReferenceSet, bulkLoadReferenceSet);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
