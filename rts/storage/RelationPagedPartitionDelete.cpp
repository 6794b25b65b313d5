#include "rts/storage/RelationPagedPartitionWrite.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedPartitionFieldRecord.hpp"
#include "rts/storage/PagedPartitionTupleRecords.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/TransactionView.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <new>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages of this file
constexpr const char* relationPagedPartitionDeleteSource = "rts/storage/RelationPagedPartition";
//---------------------------------------------------------------------------
/// The leaf whose range holds tid, latched exclusively: the thread's cached
/// leaf of deletes and updates when it still covers tid, else a descent
ExclusiveGuard latchChangeLeaf(RelationPagedPartition& partition, RelationPagedPartition::ReaderCacheEntry& reader, uint64_t tid)
// The range is read optimistically; the upgrade validates the read
{
    ExclusiveGuard leaf;
    if (!reader.leaf.isEmpty() && reader.leaf.isValid()) {
        OptimisticGuard cached;
        cached.copyFrom(reader.leaf);
        const PagedNodeHeader& header = PagedPage::header(cached.getPage());
        const bool covers = header.level == 0 && header.lowTid <= tid && tid < header.highTid;
        if (covers && cached.tryUpgradeToExclusive(leaf)) return leaf;
    }
    return partition.descendExclusive(tid, reader.path, true);
}
//---------------------------------------------------------------------------
/// The slot of a live or marked tuple on the latched leaf; releases the
/// leaf and raises XX000 when the leaf holds no such tuple
uint32_t slotOfChangedTuple(ExclusiveGuard& leaf, uint64_t tid)
// The slot lookup and its tid field; removed slots are gone
{
    const std::byte* page = leaf.getPage();
    const uint32_t slot = PagedPage::slotOfTid(page, tid);
    if (slot < PagedPage::leafHeader(page).count) {
        const uint64_t word = PagedPage::slotWord(page, slot);
        if ((word & PagedPage::tidMask) == tid && !(word & PagedPage::removedBit)) return slot;
    }
    leaf.release();
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionDeleteSource, "tuple to change does not exist"));
}
//---------------------------------------------------------------------------
/// Releases the leaf and raises the write conflict of a delete or update
[[noreturn]] void raiseWriteConflict(ExclusiveGuard& leaf)
// Nothing was logged for the tuple
{
    leaf.release();
    throw RuntimeException(sqlstate::SerializationFailure, sourceMessage(relationPagedPartitionDeleteSource, "conflict with concurrent transaction"));
}
//---------------------------------------------------------------------------
/// Releases the leaf and raises the failure of a second delete of a tuple
[[noreturn]] void raiseDeletedAlready(ExclusiveGuard& leaf)
// A delete-marked slot would be marked and counted twice
{
    leaf.release();
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionDeleteSource, "tuple to change was deleted already"));
}
//---------------------------------------------------------------------------
/// Refuses a change of a delete-marked slot. A delete under a bulk-load
/// epoch that the calling transaction does not see leaves no version for
/// the conflict test: the transaction still sees the tuple, so that delete
/// is a write conflict; any other mark is a delete it sees.
void refuseDeletedSlot(ExclusiveGuard& leaf, uint32_t slot)
// The epoch flags count only while the leaf is stamped with an epoch
{
    const uint64_t word = PagedPage::slotWord(leaf.getPage(), slot);
    if (!(word & PagedPage::markedBit)) return;
    const int64_t epoch = PagedPage::leafHeader(leaf.getPage()).bulkLoadEpoch;
    if (epoch != -1 && (word & PagedPage::removedInEpochBit) && TransactionView::current().bulkLoadEpoch < static_cast<uint64_t>(epoch)) raiseWriteConflict(leaf);
    raiseDeletedAlready(leaf);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RelationPagedPartition::deleteTuple(RelationPagedPartition* partition, uint64_t tid, DeleteLocalState* state, bool epochMode)
// Marks the slot under the epoch, or after the conflict test with a delete
// version; the leaf stays latched shared for generated code
{
    ReaderCacheEntry& reader = partition->readerCacheEntry();
    if (!state->leaf.isEmpty()) state->leaf.downgradeToOptimistic(reader.leaf);
    ExclusiveGuard leaf = latchChangeLeaf(*partition, reader, tid);
    const uint32_t slot = slotOfChangedTuple(leaf, tid);
    if (!epochMode && partition->tupleHasWriteConflict(leaf, tid)) raiseWriteConflict(leaf);
    refuseDeletedSlot(leaf, slot);
    if (epochMode) {
        partition->epochStamp(leaf);
        auto writer = pagedRecordWriter();
        TupleMarkInEpochRecord(partition->logTarget(), leaf, tid, writer).apply(leaf);
        downgradeLoggedToShared(leaf, state->leaf, writer);
    } else {
        auto writer = pagedRecordWriter();
        TupleMarkRecord(partition->logTarget(), leaf, tid, writer).applyWithVersion(leaf);
        downgradeLoggedToShared(leaf, state->leaf, writer);
    }
    std::byte* data = state->leaf.getPage() + PagedPage::leafHeaderSize;
    state->access = {data, data, PagedPage::leafHeader(state->leaf.getPage()).capacity};
    state->localIndex = slot;
}
//---------------------------------------------------------------------------
void RelationPagedPartition::finishDeleteTuple(RelationPagedPartition* partition, DeleteLocalState* state)
// The leaf becomes the thread's cached leaf of deletes and updates
{
    if (state->leaf.isEmpty()) return;
    state->leaf.downgradeToOptimistic(partition->readerCacheEntry().leaf);
}
//---------------------------------------------------------------------------
void RelationPagedPartition::updateTuple(RelationPagedPartition* partition, uint64_t tid, const std::byte* descriptor, const std::byte* newValues)
// After the conflict test, in place with an update version
{
    ReaderCacheEntry& reader = partition->readerCacheEntry();
    ExclusiveGuard leaf = latchChangeLeaf(*partition, reader, tid);
    const uint32_t slot = slotOfChangedTuple(leaf, tid);
    if (partition->tupleHasWriteConflict(leaf, tid)) raiseWriteConflict(leaf);
    refuseDeletedSlot(leaf, slot);
    auto writer = pagedRecordWriter();
    TupleUpdateRecord(partition->logTarget(), leaf, tid, descriptor, newValues, writer).applyWithVersion(leaf);
    downgradeLogged(leaf, reader.leaf, writer);
}
//---------------------------------------------------------------------------
bool RelationPagedPartition::tupleHasWriteConflict(const ExclusiveGuard& leaf, uint64_t tid) const
// The newest version that was not rolled back decides: uncommitted (0) or
// stamped after the transaction started by another transaction
{
    PageVersions* versions = leaf.getVersions();
    VersionChain* chain = versions ? versions->find(tid) : nullptr;
    if (!chain) return false;
    const TransactionView writer = TransactionView::current();
    for (VersionRecord& version : *chain) {
        if (static_cast<PagedVersionKind>(version.payload()[0]) == PagedVersionKind::Undone) continue;
        const uint64_t timestamp = version.timestamp();
        return !timestamp || (timestamp > writer.startTimestamp && timestamp != writer.transactionId);
    }
    return false;
}
//---------------------------------------------------------------------------
void RelationPagedPartition::DeleteLocalState::init(DeleteLocalState* state)
// Constructed in place
{
    new (state) DeleteLocalState{{nullptr, nullptr, 0}, 0, SharedGuard()};
}
//---------------------------------------------------------------------------
void RelationPagedPartition::DeleteLocalState::release(DeleteLocalState* state)
// Nothing for an empty state
{
    state->leaf.release();
}
//---------------------------------------------------------------------------
void RelationPagedPartition::DeleteLocalState::destroy(DeleteLocalState* state)
// Destroyed in place: a held latch is released
{
    state->~DeleteLocalState();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
