#include "rts/storage/PagedPartitionTupleLog.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/PagedPartitionTupleRecords.hpp"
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
        case TupleInsert: TupleSlotRecord(target, leaf, TupleRevokeInsert, TupleInsertRecord(payload, length, layout).tupleId(), writer).apply(leaf); return;
        case TupleInsertInEpoch: TupleSlotRecord(target, leaf, TupleRevokeEpochInsert, TupleInsertInEpochRecord(payload, length, layout).tupleId(), writer).apply(leaf); return;
        case TupleBatchInsert: {
            TupleBatchInsertRecord undone(payload, length, layout);
            TupleRevokeBatchRecord(target, leaf, undone.firstTid, undone.endTid, writer).apply(leaf);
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
