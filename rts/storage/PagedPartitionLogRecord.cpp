#include "rts/storage/PagedPartitionLogRecord.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/CatalogRelationLogic.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/DescentPath.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedPartitionInnerLog.hpp"
#include "rts/storage/PagedPartitionLeafLog.hpp"
#include "rts/storage/PagedPartitionTupleLog.hpp"
#include "rts/storage/PartitionedRelation.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
#include "rts/transaction/LogRecordHandlers.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <algorithm>
#include <cstring>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
using namespace pagedlog;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* pagedPartitionLogRecordSource = "rts/storage/PagedPartitionLogRecord";
/// The version kind that visibility checks ignore: a change taken back
constexpr char pagedRolledBackVersionKind = 3;
//---------------------------------------------------------------------------
/// Raises the failure of a log record the database cannot explain
[[noreturn]] void raisePagedInconsistent()
// XX000
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(pagedPartitionLogRecordSource, "database is in an inconsistent state"));
}
//---------------------------------------------------------------------------
/// Raises the failure of a record naming a table the catalog lacks
[[noreturn]] void raiseUnknownTable(uint32_t tableNumber)
// XX000, naming the number
{
    throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(pagedPartitionLogRecordSource, "log record of unknown paged table {0}"), tableNumber));
}
//---------------------------------------------------------------------------
/// The layout and relation of a table without a catalog entry
struct PagedDetachedRelation {
    /// The table number
    uint32_t tableNumber = 0;
    /// The layout; null when none is installed
    const PagedTupleLayout* layout = nullptr;
    /// The relation; null when none is installed
    PartitionedRelation* relation = nullptr;
};
/// Guards pagedDetached
std::mutex pagedDetachedMutex;
/// The installed detached table
PagedDetachedRelation pagedDetached;
//---------------------------------------------------------------------------
/// The partition of a relation word and its leaf whose tuple-id range holds
/// tid, latched exclusively
RelationPagedPartition& descendForUndo(PartitionedRelation& relation, uint32_t relationWord, uint64_t tid, ExclusiveGuard& leaf)
// The partition exists: the undone record was written through it
{
    RelationPagedPartition* partition = PartitionedRelation::lookupPartition(&relation, PagedPartitionLogTarget{nullptr, relationWord}.partitionNumber());
    if (!partition) raisePagedInconsistent();
    DescentPath path;
    leaf = partition->descendExclusive(tid, path, true);
    return *partition;
}
//---------------------------------------------------------------------------
/// The family of a record type below the type count
enum class PagedRecordFamily { Inner, Leaf, Tuple };
//---------------------------------------------------------------------------
/// The family that decodes and applies a type
PagedRecordFamily familyOf(uint32_t type)
// Inner records are 0 to 6; tuple records 7, 8, 12 and 16 to 24; the rest
// change leaves
{
    if (type <= 6) return PagedRecordFamily::Inner;
    if (type == 7 || type == 8 || type == 12 || (type >= 16 && type <= 24)) return PagedRecordFamily::Tuple;
    return PagedRecordFamily::Leaf;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
PagedPartitionLogRecord::PagedPartitionLogRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& guard, PagedPartitionRecordType type, uint64_t payloadLength, LogRecordWriter& writer)
    : PagedPartitionLogRecord(target, guard, type)
// Reserves the whole payload at once
{
    beginPayload(writer, payloadLength);
}
//---------------------------------------------------------------------------
PagedPartitionLogRecord::PagedPartitionLogRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& guard, PagedPartitionRecordType type)
    : PageLogRecord(guard, target.relationWord, type), layout(target.layout)
// The header fields; no payload yet
{
}
//---------------------------------------------------------------------------
PagedPartitionLogRecord::PagedPartitionLogRecord(const char* payload, uint64_t length, uint64_t minimumLength, const PagedTupleLayout& layout)
    : PageLogRecord(payload, length, minimumLength, raisePagedInconsistent), layout(&layout)
// The header fields
{
}
//---------------------------------------------------------------------------
bool PagedPartitionLogRecord::isUndoable(uint32_t type)
// The six tuple records of user transactions
{
    using enum PagedPartitionRecordType;
    switch (static_cast<PagedPartitionRecordType>(type)) {
        case TupleMarkInEpoch:
        case TupleInsertInEpoch:
        case TupleBatchInsert:
        case TupleMark:
        case TupleInsert:
        case TupleUpdate: return type < pagedPartitionRecordTypeCount;
        default: return false;
    }
}
//---------------------------------------------------------------------------
PagedPartitionRecordType PagedPartitionLogRecord::compensationOf(uint32_t type)
// The six pairs of the record table
{
    using enum PagedPartitionRecordType;
    switch (static_cast<PagedPartitionRecordType>(type)) {
        case TupleMarkInEpoch: return TupleUnmarkInEpoch;
        case TupleInsertInEpoch: return TupleRevokeEpochInsert;
        case TupleBatchInsert: return TupleRevokeBatch;
        case TupleMark: return TupleUnmark;
        case TupleInsert: return TupleRevokeInsert;
        case TupleUpdate: return TupleRestoreValues;
        default: break;
    }
    throw RuntimeException(sqlstate::InternalError, sourceMessage(pagedPartitionLogRecordSource, "cannot undo redo-only action"));
}
//---------------------------------------------------------------------------
uint64_t PagedPartitionLogRecord::undoneTupleId(const char* payload, uint64_t length)
// Offset 16 for deletes and batches, the image's slot word (also at 16) for
// single inserts, offset 20 for updates
{
    using enum PagedPartitionRecordType;
    auto type = compensationOf(length >= headerLength ? typeOf(payload) : pagedPartitionRecordTypeCount);
    uint64_t offset = type == TupleRestoreValues ? 20 : 16;
    if (length < offset + 8) raisePagedInconsistent();
    uint64_t word = loadField<uint64_t>(payload + offset);
    return (type == TupleRevokeInsert || type == TupleRevokeEpochInsert) ? word & PagedPage::tidMask : word;
}
//---------------------------------------------------------------------------
void PagedPartitionLogRecord::redo(const char* payload, uint64_t length, ExclusiveGuard& guard, const LogRecordHeader& /*header*/)
// Decodes the record of its type through its family and applies it; the
// driver decided that the page lacks it and stamps the page afterwards
{
    if (length < headerLength) raisePagedInconsistent();
    uint32_t type = typeOf(payload);
    if (type >= pagedPartitionRecordTypeCount) return;
    const PagedTupleLayout& recordLayout = lookupLayout(relationWordOf(payload));
    switch (familyOf(type)) {
        case PagedRecordFamily::Inner: PagedPartitionInnerLog::redo(payload, length, recordLayout, guard); return;
        case PagedRecordFamily::Leaf: PagedPartitionLeafLog::redo(payload, length, recordLayout, guard); return;
        case PagedRecordFamily::Tuple: PagedPartitionTupleLog::redo(payload, length, recordLayout, guard); return;
    }
}
//---------------------------------------------------------------------------
void PagedPartitionLogRecord::undo(const char* payload, uint64_t length, const LogRecordHeader& header)
// The tuple is found again by its tuple id, in the leaf whose range holds it
// now, wherever merges and compactions moved it since; the page the record
// names is never looked at
{
    if (length < headerLength) raisePagedInconsistent();
    uint32_t type = typeOf(payload);
    compensationOf(type);
    uint64_t tid = undoneTupleId(payload, length);
    uint32_t word = relationWordOf(payload);
    PartitionedRelation& relation = lookupRelation(word);
    PagedPartitionLogTarget target{relation.tupleLayout, word};
    ExclusiveGuard leaf;
    RelationPagedPartition& partition = descendForUndo(relation, word, tid, leaf);
    Transaction& transaction = *currentTransaction();
    // The rolling-back transaction still runs and no other one changed the
    // tuple since: the chain's newest version that is not undone yet is the
    // undone one (newer ones are its own later changes of the tuple, undone
    // before, since the undo runs from the newest record back)
    auto undone = static_cast<PagedPartitionRecordType>(type);
    if ((undone == PagedPartitionRecordType::TupleMark || undone == PagedPartitionRecordType::TupleUpdate) && !transaction.isReplaying())
        if (PageVersions* versions = leaf.getVersions())
            if (VersionChain* chain = versions->find(tid))
                for (VersionRecord& version : *chain)
                    if (version.payload()[0] != pagedRolledBackVersionKind) {
                        version.payload()[0] = pagedRolledBackVersionKind;
                        break;
                    }
    auto writer = transaction.beginLogRecordWide(LogRecordKind::PagedPartitionPage, header.threadPartId, header.lsn, 0);
    PagedPartitionTupleLog::compensate(partition, target, leaf, payload, length, writer);
    const PagedLeafHeader& leafHeader = PagedPage::leafHeader(leaf.getPage());
    bool emptied = !transaction.isReplaying() && leafHeader.count == leafHeader.removedCount && !leaf.getVersions();
    releaseLogged(leaf, writer);
    // A leaf the undo emptied is compacted, and merged with an emptied right
    // sibling, by the maintenance of a new descent to it. Undo runs from the
    // newest record back, so the leaves of a rolled-back load fold into
    // their left neighbours one by one; no later descent would reach them.
    // The undo is done once its compensation record is written: a descent
    // that finds no frame leaves the empty leaf in place
    if (emptied) {
        try {
            DescentPath path;
            partition.descendExclusive(tid, path, true).release();
        } catch (const RuntimeException& error) {
            if (error.getCode() != sqlstate::OutOfMemory) throw;
        }
    }
}
//---------------------------------------------------------------------------
void PagedPartitionLogRecord::setDetachedRelation(uint32_t tableNumber, const PagedTupleLayout* layout, PartitionedRelation* relation)
// Process-wide, number, layout and relation together
{
    std::lock_guard lock(pagedDetachedMutex);
    pagedDetached = {tableNumber & PagedPartitionLogTarget::tableMask, layout, relation};
}
//---------------------------------------------------------------------------
const PagedTupleLayout& PagedPartitionLogRecord::lookupLayout(uint32_t relationWord)
// The detached table's, or the one of the catalog table's logic, read under
// a shared hold of the catalog that ends before the record is applied. Redo
// runs before the storage objects are opened: only the logic is there.
{
    uint32_t tableNumber = relationWord & PagedPartitionLogTarget::tableMask;
    {
        std::lock_guard lock(pagedDetachedMutex);
        if (pagedDetached.layout && pagedDetached.tableNumber == tableNumber) return *pagedDetached.layout;
    }
    Database& database = *currentTransaction()->getDatabase();
    auto schema = database.readSchema();
    CatalogTable* table = schema.getCatalog()->tables.find(tableNumber);
    const PagedTupleLayout* layout = (table && table->storage == StorageKind::Paged && table->logic) ? table->logic->pagedTupleLayout() : nullptr;
    if (!layout) raiseUnknownTable(tableNumber);
    return *layout;
}
//---------------------------------------------------------------------------
PartitionedRelation& PagedPartitionLogRecord::lookupRelation(uint32_t relationWord)
// The detached table's, or the storage object of the catalog's paged table
// with that number
{
    uint32_t tableNumber = relationWord & PagedPartitionLogTarget::tableMask;
    {
        std::lock_guard lock(pagedDetachedMutex);
        if (pagedDetached.relation && pagedDetached.tableNumber == tableNumber) return *pagedDetached.relation;
    }
    Database& database = *currentTransaction()->getDatabase();
    Relation* relation = nullptr;
    {
        auto schema = database.readSchema();
        CatalogTable* table = schema.getCatalog()->tables.find(tableNumber);
        if (table && table->storage == StorageKind::Paged && tableNumber < database.getTableStorage().size()) relation = database.lookupStorage(TableObjectId(TableObjectKind::Table, tableNumber).value);
    }
    if (!relation) raiseUnknownTable(tableNumber);
    return *static_cast<PartitionedRelation*>(relation);
}
//---------------------------------------------------------------------------
void PagedPartitionLogRecord::registerHandlers()
// One static handler object
{
    static const LogRecordHandlers handlers{.redoPage = &redo, .undo = &undo};
    LogRecordHandlers::registerKind(LogRecordKind::PagedPartitionPage, handlers);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
