#include "rts/storage/PagedPartitionTupleLog.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/storage/PagedPartitionTupleRecords.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/Transaction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* pagedPartitionTupleLogSource = "rts/storage/PagedPartitionTupleLog";
//---------------------------------------------------------------------------
/// Raises the failure of a type that is not of the family or has no undo
[[noreturn]] void raiseNotTupleRecord()
// XX000: the dispatch sends only the family's types
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(pagedPartitionTupleLogSource, "cannot undo redo-only action"));
}
//---------------------------------------------------------------------------
/// Drops the versions of the tuples an undone insert took back, tuple ids
/// from firstTid up to endTid, and the leaf's table once it is empty: the
/// removed slots hide them from every view, and no later descent may come
/// to free what a rolled-back load left behind
void dropRevokedVersions(ExclusiveGuard& leaf, uint64_t firstTid, uint64_t endTid)
// Only the rolling-back transaction's own chains go
{
    PageVersions* versions = leaf.getVersions();
    if (!versions) return;
    uint64_t transactionId = currentTransaction()->getTransactionId();
    for (uint64_t tid = firstTid; tid < endTid && versions->chainCount(); ++tid) versions->dropOwnChain(tid, transactionId);
    if (versions->isEmpty()) leaf.destroyVersions();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void PagedPartitionTupleLog::redo(const char* payload, uint64_t length, const PagedTupleLayout& layout, ExclusiveGuard& guard)
// Decodes by type and applies without versions
{
    using enum PagedPartitionRecordType;
    switch (static_cast<PagedPartitionRecordType>(PagedPartitionLogRecord::typeOf(payload))) {
        case TupleInsert: TupleInsertRecord(payload, length, layout).apply(guard); return;
        case TupleInsertInEpoch: TupleInsertInEpochRecord(payload, length, layout).apply(guard); return;
        case TupleBatchInsert: TupleBatchInsertRecord(payload, length, layout).apply(guard); return;
        case TupleMark: TupleMarkRecord(payload, length, layout).apply(guard); return;
        case TupleMarkInEpoch: TupleMarkInEpochRecord(payload, length, layout).apply(guard); return;
        case TupleUpdate: TupleUpdateRecord(payload, length, layout).apply(guard); return;
        case TupleRevokeInsert:
        case TupleRevokeEpochInsert:
        case TupleUnmark:
        case TupleUnmarkInEpoch: TupleSlotRecord(payload, length, layout).apply(guard); return;
        case TupleRevokeBatch: TupleRevokeBatchRecord(payload, length, layout).apply(guard); return;
        case TupleRestoreValues: TupleRestoreValuesRecord(payload, length, layout).apply(guard); return;
        default: return;
    }
}
//---------------------------------------------------------------------------
void PagedPartitionTupleLog::compensate(RelationPagedPartition& /*partition*/, const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, const char* payload, uint64_t length, LogRecordWriter& writer)
// The undone record is decoded to find its tuple; slots are looked up on the leaf that holds it now
{
    using enum PagedPartitionRecordType;
    const PagedTupleLayout& layout = *target.layout;
    switch (static_cast<PagedPartitionRecordType>(PagedPartitionLogRecord::typeOf(payload))) {
        case TupleInsert: {
            uint64_t tid = TupleInsertRecord(payload, length, layout).tupleId();
            TupleSlotRecord(target, leaf, TupleRevokeInsert, tid, writer).apply(leaf);
            dropRevokedVersions(leaf, tid, tid + 1);
            return;
        }
        case TupleInsertInEpoch: {
            uint64_t tid = TupleInsertInEpochRecord(payload, length, layout).tupleId();
            TupleSlotRecord(target, leaf, TupleRevokeEpochInsert, tid, writer).apply(leaf);
            dropRevokedVersions(leaf, tid, tid + 1);
            return;
        }
        case TupleBatchInsert: {
            TupleBatchInsertRecord undone(payload, length, layout);
            TupleRevokeBatchRecord(target, leaf, undone.firstTid, undone.endTid, writer).apply(leaf);
            dropRevokedVersions(leaf, undone.firstTid, undone.endTid);
            return;
        }
        case TupleMark: TupleSlotRecord(target, leaf, TupleUnmark, TupleMarkRecord(payload, length, layout).tupleId, writer).apply(leaf); return;
        case TupleMarkInEpoch: TupleSlotRecord(target, leaf, TupleUnmarkInEpoch, TupleMarkInEpochRecord(payload, length, layout).tupleId, writer).apply(leaf); return;
        case TupleUpdate: TupleRestoreValuesRecord(target, leaf, TupleUpdateRecord(payload, length, layout), writer).apply(leaf); return;
        default: raiseNotTupleRecord();
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
