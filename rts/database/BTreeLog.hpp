#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExclusiveGuard;
struct LogRecordHeader;
//---------------------------------------------------------------------------
/// Replay and undo of log records of kind 12 (B-tree pages). Until the
/// B-tree index exists, the only records of this kind are those of the
/// segment directory's pages (SegmentDirectory), and this is their replay.
/// Payload: u64 page id, u32 index id, u32 record type, then the type's
/// fields.
struct BTreeLog {
    /// Applies a record to the page held exclusively by the guard; unknown
    /// types do nothing
    static void redo(const char* payload, uint64_t length, ExclusiveGuard& guard, const LogRecordHeader& header);
    /// Undoes a record of the current transaction, logging a compensation
    /// record; records that cannot be undone raise XX000
    static void undo(const char* payload, uint64_t length, const LogRecordHeader& header);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
