/*
 * Starts the log records of the paged partition and works out how long a guarded page is, both for
 * the record templates that build, apply and log a change under one exclusive guard.
 */
#include "rts/storage/PagedPartitionFieldRecord.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/Transaction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
LogRecordWriter pagedRecordWriter()
// Kind 14; the payload size comes with the record's reservation
{
    return currentTransaction()->beginLogRecord(LogRecordKind::PagedPartitionPage, 0);
}
//---------------------------------------------------------------------------
uint64_t pagedPageSize(const PageGuard& guard)
// 65536 << size class
{
    // The length follows from the page id alone: size class 2 gives 262144 bytes.
    return pageid::pageLength(guard.getFrame()->pageId.load());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
