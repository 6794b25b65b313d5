#include "rts/database/BTreeLog.hpp"
#include "rts/database/SegmentDirectory.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void BTreeLog::redo(const char* payload, uint64_t length, ExclusiveGuard& guard, const LogRecordHeader& /*header*/)
// The directory's pages are the only B-tree pages so far
{
    SegmentDirectory::redo(payload, length, guard);
}
//---------------------------------------------------------------------------
void BTreeLog::undo(const char* payload, uint64_t length, const LogRecordHeader& header)
// As redo
{
    SegmentDirectory::undo(payload, length, header);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
