#include "rts/transaction/LoggedPageChange.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
void logPageChange(ExclusiveGuard& guard, LogRecordWriter& writer)
// Page id into the payload, dirty before publication, then the LSN
{
    BufferFrame* frame = guard.getFrame();
    PageId pageId = frame->pageId.load();
    std::memcpy(writer.payload(), &pageId, sizeof(pageId));
    frame->dirty.store(1);
    guard.setPageLsn(writer.assignLsn(guard.getPageLsn() + 1));
}
//---------------------------------------------------------------------------
void logPageMove(ExclusiveGuard& guard, const ExclusiveGuard& source, LogRecordWriter& writer)
// The guarded page first takes the higher LSN of the two
{
    if (guard.getPageLsn() < source.getPageLsn()) guard.setPageLsn(source.getPageLsn());
    logPageChange(guard, writer);
}
//---------------------------------------------------------------------------
uint64_t releaseLogged(ExclusiveGuard& guard, LogRecordWriter& writer)
// Log, publish, release with the record's ticket
{
    logPageChange(guard, writer);
    return guard.releaseModified(writer.finish());
}
//---------------------------------------------------------------------------
void downgradeLogged(ExclusiveGuard& guard, OptimisticGuard& target, LogRecordWriter& writer)
// The target's version is the one the logged release produced
{
    logPageChange(guard, writer);
    guard.downgradeModified(target, writer.finish());
}
//---------------------------------------------------------------------------
void downgradeLoggedToShared(ExclusiveGuard& guard, SharedGuard& target, LogRecordWriter& writer)
// Log, publish, downgrade with the record's ticket
{
    logPageChange(guard, writer);
    guard.downgradeModifiedToShared(target, writer.finish());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
