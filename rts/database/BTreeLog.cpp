#include "rts/database/BTreeLog.hpp"
#include "rts/database/SegmentDirectory.hpp"
#include "rts/index/BTreeLogRecord.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Is the record one of the segment directory's page chain? Those are the
/// directory's records as long as its B-tree has no keys installed.
bool isDirectoryChainRecord(const char* payload, uint64_t length)
// By the index number of the payload
{
    if (length < BTreeLogRecord::headerLength) return false;
    return (BTreeLogRecord::indexWordOf(payload) & BTreeLogTarget::directoryIndex) == BTreeLogTarget::directoryIndex && !BTreeLogRecord::getDirectoryKeys();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void BTreeLog::redo(const char* payload, uint64_t length, ExclusiveGuard& guard, const LogRecordHeader& header)
// The directory's chain records to the directory, all others to the B-tree
{
    if (isDirectoryChainRecord(payload, length)) return SegmentDirectory::redo(payload, length, guard);
    BTreeLogRecord::redo(payload, length, guard, header);
}
//---------------------------------------------------------------------------
void BTreeLog::undo(const char* payload, uint64_t length, const LogRecordHeader& header)
// As redo
{
    if (isDirectoryChainRecord(payload, length)) return SegmentDirectory::undo(payload, length, header);
    BTreeLogRecord::undo(payload, length, header);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
