#include "rts/index/BTreeLogRecord.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/database/Catalog.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/IndexLogic.hpp"
#include "rts/index/BTreeDescent.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeLogEntryRecords.hpp"
#include "rts/index/BTreeLogPayload.hpp"
#include "rts/index/BTreeLogShapeRecords.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeLogSplitRecords.hpp"
#include "rts/index/BTreeSearch.hpp"
#include "rts/index/BTreeSegmentDirectory.hpp"
#include "rts/storage/DescentPath.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogRecordHandlers.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <algorithm>
#include <mutex>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
using namespace btreelog;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* btreeLogRecordSource = "rts/index/BTreeLogRecord";
/// The keys of a tree without a catalog entry and its index number
struct DetachedKeys {
    /// The index number
    uint32_t indexNumber = 0;
    /// The keys; null when none are installed
    const KeyDescription* keys = nullptr;
};
/// Guards detachedKeys
std::mutex detachedKeysMutex;
/// The installed detached keys
DetachedKeys detachedKeys;
/// The version kind of a removal that was taken back
constexpr char rolledBackVersionKind = 2;
//---------------------------------------------------------------------------
/// Raises the failure of a log record the database cannot explain
[[noreturn]] void raiseInconsistent()
// XX000
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(btreeLogRecordSource, "database is in an inconsistent state"));
}
//---------------------------------------------------------------------------
/// The compensation type of an undoable record; other records raise XX000
BTreeRecordType compensationOf(const char* payload, uint64_t length)
// The four pairs
{
    if (length >= BTreeLogRecord::headerLength) switch (static_cast<BTreeRecordType>(BTreeLogRecord::typeOf(payload))) {
            case BTreeRecordType::MarkEntry: return BTreeRecordType::UnmarkEntry;
            case BTreeRecordType::InsertEntry: return BTreeRecordType::RevokeInsert;
            case BTreeRecordType::MarkEntryInEpoch: return BTreeRecordType::UnmarkEntryInEpoch;
            case BTreeRecordType::InsertEntryInEpoch: return BTreeRecordType::RevokeEpochInsert;
            default: break;
        }
    throw RuntimeException(sqlstate::InternalError, sourceMessage(btreeLogRecordSource, "cannot undo redo-only action"));
}
//---------------------------------------------------------------------------
/// Finds the leaf that holds a record-form key (from attribute 0) of an
/// index partition, latched exclusively, the position of the entry with the
/// key in the state the undone record left (marked, or live for an insert)
/// and the partition's log target
void findUndoLeaf(uint32_t indexWord, const std::byte* key, bool marked, BTreeLogTarget& target, ExclusiveGuard& leaf, uint32_t& position)
// The index (the database's segment directory, or the entry of its index
// table), the partition by number, then the replay descent and the lower
// bound of the key. Entries of equal keys (a tuple's key changed away and
// back) lie side by side, the newest first; the one in the record's state is
// the record's entry.
{
    BTreeLogTarget word{nullptr, indexWord};
    Database& database = *currentTransaction()->getDatabase();
    PartitionedIndex* index = nullptr;
    if (word.indexNumber() == BTreeLogTarget::directoryIndex)
        index = BTreeSegmentDirectory::of(database).getIndex();
    else if (word.indexNumber() < database.getIndexStorage().size())
        index = database.lookupIndexStorage(word.indexNumber());
    BTreeIndexPartition* partition = index ? PartitionedIndex::lookupPartition(index, word.partitionNumber()) : nullptr;
    if (!partition) raiseInconsistent();
    DescentPath path;
    btreedescent::descendForRedo(*partition, path, key, 0, 0, leaf);
    target = partition->logTarget();
    const KeyDescription& keys = *target.keys;
    std::byte* node = leaf.getPage();
    uint64_t pageSize = nodePageSize(leaf);
    const uint32_t count = BTreeNode::header(node).count, prefixLength = BTreeNode::header(node).prefixLength;
    const uint64_t wanted = marked ? BTreeNode::markedFlag : 0;
    // Compensating another entry would corrupt the index: the key must be there
    BTreeStoredKey stored{key, key + BTreeKeyCopy::storedKeyLength(keys, key, 0), key, 0};
    for (position = BTreeSearch::leafLowerBoundRecord(keys, node, pageSize, key, 0, 0); position < count; ++position) {
        std::byte* entry = BTreeNode::leafEntry(node, position);
        if (BTreeSearch::compareStored(keys, prefixLength, 0, node, node + pageSize, entry, stored)) break;
        if ((BTreeNode::tidWordOf(keys, node, entry) & (BTreeNode::removedFlag | BTreeNode::markedFlag)) == wanted) return;
    }
    raiseInconsistent();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
BTreeLogRecord::BTreeLogRecord(const BTreeLogTarget& target, ExclusiveGuard& guard, BTreeRecordType type, uint64_t payloadLength, LogRecordWriter& writer)
    : BTreeLogRecord(target, guard, type)
// Reserves the whole payload at once
{
    beginPayload(writer, payloadLength);
}
//---------------------------------------------------------------------------
BTreeLogRecord::BTreeLogRecord(const BTreeLogTarget& target, ExclusiveGuard& guard, BTreeRecordType type)
    : PageLogRecord(guard, target.indexWord, type), keys(target.keys)
// The header fields; no payload yet
{
}
//---------------------------------------------------------------------------
BTreeLogRecord::BTreeLogRecord(const char* payload, uint64_t length, uint64_t minimumLength, const KeyDescription& keys)
    : PageLogRecord(payload, length, minimumLength, raiseInconsistent), keys(&keys)
// The header fields
{
}
//---------------------------------------------------------------------------
void BTreeLogRecord::setDetachedKeys(uint32_t indexNumber, const KeyDescription* keys)
// Process-wide, number and keys together
{
    std::lock_guard lock(detachedKeysMutex);
    detachedKeys = {indexNumber & BTreeLogTarget::directoryIndex, keys};
}
//---------------------------------------------------------------------------
const KeyDescription& BTreeLogRecord::lookupKeys(uint32_t indexWord)
// The directory's keys, the detached ones, or those of the catalog index's
// logic, read under a shared hold of the catalog that ends before the record
// is applied
{
    uint32_t indexNumber = indexWord & BTreeLogTarget::directoryIndex;
    if (indexNumber == BTreeLogTarget::directoryIndex) return BTreeSegmentDirectory::keyDescription();
    {
        std::lock_guard lock(detachedKeysMutex);
        if (detachedKeys.keys && detachedKeys.indexNumber == indexNumber) return *detachedKeys.keys;
    }
    Database& database = *currentTransaction()->getDatabase();
    auto schema = database.readSchema();
    CatalogIndex* index = schema.getCatalog()->indexes.find(indexNumber);
    if (!index || !index->logic) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(btreeLogRecordSource, "log record of unknown index {0}"), indexNumber));
    return index->logic->keyDescription();
}
//---------------------------------------------------------------------------
void BTreeLogRecord::redo(const char* payload, uint64_t length, ExclusiveGuard& guard, const LogRecordHeader& /*header*/)
// Decodes the record of its type and applies it; the driver decided that
// the page lacks it and stamps the page afterwards
{
    if (length < headerLength) raiseInconsistent();
    uint32_t type = typeOf(payload);
    if (type >= btreeRecordTypeCount) return;
    const KeyDescription& keys = lookupKeys(indexWordOf(payload));
    using enum BTreeRecordType;
    switch (static_cast<BTreeRecordType>(type)) {
        case NewRoot: NewRootRecord(payload, length, keys).apply(guard); return;
        case TruncateInner:
        case TruncateLeaf: TruncateNodeRecord(payload, length, keys).apply(guard); return;
        case InsertSeparator: InsertSeparatorRecord(payload, length, keys).apply(guard); return;
        case SetChild: SetChildRecord(payload, length, keys).apply(guard); return;
        case RemoveSeparator: RemoveSeparatorRecord(payload, length, keys).apply(guard); return;
        case InnerImage: InnerImageRecord(payload, length, keys).apply(guard); return;
        case MergeInner: MergeInnerRecord(payload, length, keys).apply(guard); return;
        case FormatLeaf: FormatLeafRecord(payload, length, keys).apply(guard); return;
        case FormatFencedLeaf: FormatFencedLeafRecord(payload, length, keys).apply(guard); return;
        case LeafImage: LeafImageRecord(payload, length, keys).apply(guard); return;
        case MergeLeaf: MergeLeafRecord(payload, length, keys).apply(guard); return;
        case MarkEntry: MarkEntryRecord(payload, length, keys).apply(guard); return;
        case InsertEntry: InsertEntryRecord(payload, length, keys).apply(guard); return;
        case UnmarkEntry:
        case RevokeInsert:
        case UnmarkEntryInEpoch:
        case RevokeEpochInsert: LeafEntryRecord(payload, length, keys).apply(guard); return;
        case CompactLeaf: CompactLeafRecord(payload, length, keys).apply(guard); return;
        case SetUpperFence: SetUpperFenceRecord(payload, length, keys).apply(guard); return;
        case FinalizeRemovals: FinalizeRemovalsRecord(payload, length, keys).apply(guard); return;
        case SetBulkLoadEpoch: SetBulkLoadEpochRecord(payload, length, keys).apply(guard); return;
        case ClearEpochFlags: ClearEpochFlagsRecord(payload, length, keys).apply(guard); return;
        case MarkEntryInEpoch: MarkEntryInEpochRecord(payload, length, keys).apply(guard); return;
        case InsertEntryInEpoch: InsertEntryInEpochRecord(payload, length, keys).apply(guard); return;
        case SetDirectoryRoot: SetDirectoryRootRecord(payload, length, keys).apply(guard); return;
    }
}
//---------------------------------------------------------------------------
void BTreeLogRecord::undo(const char* payload, uint64_t length, const LogRecordHeader& header)
// The entry is found again by its key, wherever splits and merges moved it
// since; the page the record names is never looked at
{
    compensationOf(payload, length);
    if (length < LeafEntryKeyRecord::keyOffset) raiseInconsistent();
    BTreeLogTarget target;
    ExclusiveGuard leaf;
    uint32_t position = 0;
    auto type = static_cast<BTreeRecordType>(typeOf(payload));
    bool marked = type == BTreeRecordType::MarkEntry || type == BTreeRecordType::MarkEntryInEpoch;
    auto* key = reinterpret_cast<const std::byte*>(payload + LeafEntryKeyRecord::keyOffset);
    findUndoLeaf(indexWordOf(payload), key, marked, target, leaf, position);
    undoOnLeaf(target, leaf, position, payload, length, header);
    // A root registration taken back must not stay with an index opened before
    if (target.indexNumber() == BTreeLogTarget::directoryIndex && type == BTreeRecordType::InsertEntry) {
        BTreeSegmentDirectory::insertUndone(*currentTransaction()->getDatabase(), key);
    }
}
//---------------------------------------------------------------------------
void BTreeLogRecord::undoOnLeaf(const BTreeLogTarget& target, ExclusiveGuard& leaf, uint32_t position, const char* payload, uint64_t length, const LogRecordHeader& header)
// A taken-back removal neutralises its version first, under the latch;
// then the compensation record with the wide header
{
    BTreeRecordType compensation = compensationOf(payload, length);
    if (length < LeafEntryKeyRecord::keyOffset + target.keys->fullStride()) raiseInconsistent();
    Transaction& transaction = *currentTransaction();
    if (static_cast<BTreeRecordType>(typeOf(payload)) == BTreeRecordType::MarkEntry && !transaction.isReplaying()) {
        // The key is in record form from attribute 0: attribute offsets hold
        uint64_t tid = loadField<uint64_t>(payload + LeafEntryKeyRecord::keyOffset + target.keys->attributes.back().offset);
        if (PageVersions* versions = leaf.getVersions())
            if (VersionChain* chain = versions->find(tid & BTreeNode::tidMask))
                if (VersionRecord* first = chain->first()) first->payload()[0] = rolledBackVersionKind;
    }
    auto writer = transaction.beginLogRecordWide(LogRecordKind::BTreePage, header.threadPartId, header.lsn, LeafEntryRecord::payloadLength);
    LeafEntryRecord record(target, leaf, compensation, position, writer);
    record.apply(leaf);
    // A taken-back insert whose version is the only one of its tuple id on
    // the leaf leaves a removed entry that no view needs the version for;
    // with more (a key update of the same transaction), the other entry's
    // undo is still to come and the chain stays for maintenance
    if (static_cast<BTreeRecordType>(typeOf(payload)) == BTreeRecordType::InsertEntry && !transaction.isReplaying()) {
        if (PageVersions* versions = leaf.getVersions()) {
            uint64_t tid = loadField<uint64_t>(payload + LeafEntryKeyRecord::keyOffset + target.keys->attributes.back().offset) & BTreeNode::tidMask;
            VersionChain* chain = versions->find(tid);
            VersionRecord* first = chain ? chain->first() : nullptr;
            if (first && !first->next.load(std::memory_order_acquire) && versions->dropOwnChain(tid, transaction.getTransactionId()) && versions->isEmpty()) leaf.destroyVersions();
        }
    }
    releaseLogged(leaf, writer);
}
//---------------------------------------------------------------------------
void BTreeLogRecord::registerHandlers()
// One static handler object
{
    static const LogRecordHandlers handlers{.redoPage = &redo, .undo = &undo};
    LogRecordHandlers::registerKind(LogRecordKind::BTreePage, handlers);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
