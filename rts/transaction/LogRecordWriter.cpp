/*
 * Builds a log record directly in a LogBuffer's pending area. The constructors claim space at the
 * area's end, the payload goes behind a gap left for the header, and sealing fills that gap from
 * the prepared image. The header comes last because its LSN and length are settled only then. Both
 * LSN methods end in seal, which stores the LSN in the buffer, so the next record sealed there
 * gets a higher one.
 */
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/LogBuffer.hpp"
#include <algorithm>
#include <cassert>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
LogRecordWriter::LogRecordWriter(LogBufferHandle& handle, LogRecordKind kind, uint64_t transactionId, uint32_t threadPartId, uint64_t* chain, uint64_t payloadSize)
    : handle(&handle), buffer(handle.buffer), chain(chain), headerImage{LogRecordHeader::normalFormat, static_cast<uint16_t>(kind), threadPartId, transactionId, noLsn, 0}, payloadOffset(LogRecordHeader::size)
// Constructor
{
    begin(payloadSize);
}
//---------------------------------------------------------------------------
LogRecordWriter::LogRecordWriter(LogBufferHandle& handle, LogRecordKind kind, uint64_t transactionId, uint32_t threadPartId, uint64_t* chain, uint64_t compensatedLsn, uint64_t payloadSize)
    : handle(&handle), buffer(handle.buffer), chain(chain), headerImage{LogRecordHeader::compensationFormat, static_cast<uint16_t>(kind), threadPartId, transactionId, noLsn, 0}, payloadOffset(LogRecordHeader::compensationSize)
// Constructor; the undone record's LSN follows the header at once
{
    begin(payloadSize);
    // Must follow begin, which sets recordOffset and makes the room written to here.
    std::memcpy(buffer->pendingArea.start + recordOffset + LogRecordHeader::size, &compensatedLsn, sizeof(compensatedLsn));
}
//---------------------------------------------------------------------------
LogRecordWriter::~LogRecordWriter()
// Destructor
{
    if (!sealed) buffer->cut(recordOffset);
}
//---------------------------------------------------------------------------
void LogRecordWriter::begin(uint64_t payloadSize)
// Append the record to the pending area
{
    buffer->openArea();
    // Sealed records may still be pending, so this one starts behind them. makeRoom gets the
    // record's end, not its size: 100 bytes pending, payloadOffset 40 and payloadSize 60 request
    // 200.
    recordOffset = buffer->pendingArea.length;
    recordSize = payloadOffset + payloadSize;
    buffer->makeRoom(recordOffset + recordSize, *handle);
}
//---------------------------------------------------------------------------
void LogRecordWriter::reserve(uint64_t n)
// Resize the record
{
    buffer->makeRoom(recordOffset + payloadOffset + n, *handle);
    // Sealing copies this size into the header, so a later change would not reach the written
    // length.
    recordSize = payloadOffset + n;
}
//---------------------------------------------------------------------------
char* LogRecordWriter::payload() const
// Behind the header in the current area
{
    // Computed afresh on each call, because making room can change the area's start.
    return buffer->pendingArea.start + recordOffset + payloadOffset;
}
//---------------------------------------------------------------------------
uint64_t LogRecordWriter::assignLsn(uint64_t minimum)
// Above the buffer, the minimum and the chain
{
    // The minimum itself is allowed, while the other two must be exceeded: last 10, minimum 12 and
    // chain 14 give 15; with minimum 20 the result is 20.
    uint64_t lsn = std::max({buffer->lastLsn + 1, minimum, (chain ? *chain : noLsn) + 1});
    if (chain) *chain = lsn;
    return seal(lsn);
}
//---------------------------------------------------------------------------
uint64_t LogRecordWriter::assignLsnAtLeast(uint64_t minimum)
// Above the buffer and the minimum
{
    // To rise above an LSN the caller passes it plus one, as undoTransaction does.
    return seal(std::max(buffer->lastLsn + 1, minimum));
}
//---------------------------------------------------------------------------
uint64_t LogRecordWriter::seal(uint64_t lsn)
// Complete the header image and copy it into the record
{
    buffer->lastLsn = lsn;
    headerImage.lsn = lsn;
    headerImage.length = recordSize;
    std::memcpy(buffer->pendingArea.start + recordOffset, &headerImage, sizeof(headerImage));
    sealed = true;
    return lsn;
}
//---------------------------------------------------------------------------
uint64_t LogRecordWriter::finish()
// Publish the pending area
{
    // Builds with NDEBUG drop this check, leaving the calling order to the caller.
    assert(sealed && !finished);
    finished = true;
    return buffer->publish();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
