#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExclusiveGuard;
struct LogRecordHeader;
//---------------------------------------------------------------------------
/// Replay and undo of log records of kind 12 (B-tree pages). The segment
/// directory is still a chain of pages (SegmentDirectory) whose records
/// carry the directory's index number; they go to the directory as long as
/// no keys of a directory B-tree are installed
/// (BTreeLogRecord::setDirectoryKeys). Every other record is the B-tree's
/// (BTreeLogRecord). Payload: u64 page id, u32 index word, u32 record type,
/// then the type's fields.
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
