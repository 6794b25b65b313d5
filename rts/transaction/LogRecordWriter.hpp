#pragma once
//---------------------------------------------------------------------------
#include "rts/transaction/LogRecordHeader.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class LogBuffer;
class WriteAheadLog;
struct LogBufferHandle;
//---------------------------------------------------------------------------
/// Builds one log record in place in the calling thread's log buffer,
/// without a lock. Calling order: construct, reserve (once, or again to
/// change the size), write the payload, assignLsn or assignLsnAtLeast (once,
/// after the last reserve), finish. A thread builds one record at a time.
///
/// The LSN chain is the lastLsn that the record's LSN must rise above and
/// advance: a thread part's for normal records, the transaction's own for
/// compensation records; null for none. A record abandoned before it got
/// its LSN is cut from the pending area; a record with an LSN that is not
/// finished stays pending and is published with the next finished record
/// of the thread.
class LogRecordWriter {
    /// The handle of the thread part
    LogBufferHandle* handle;
    /// The calling thread's buffer
    LogBuffer* buffer;
    /// The LSN chain to advance, or null
    uint64_t* chain;
    /// The header as it will be written; LSN and length are set by sealing
    LogRecordHeader headerImage;
    /// LogRecordHeader::size or compensationSize
    uint64_t payloadOffset;
    /// Where the record starts in the pending area
    uint64_t recordOffset;
    /// The record's size, header included
    uint64_t recordSize;
    /// Has the record got its LSN?
    bool sealed = false;
    /// Was the record published?
    bool finished = false;

    /// Opens the pending area and makes room for the record
    void begin(uint64_t payloadSize);
    /// Assigns the LSN and writes the header
    uint64_t seal(uint64_t lsn);

    public:
    /// Constructor; begins a normal record
    LogRecordWriter(LogBufferHandle& handle, LogRecordKind kind, uint64_t transactionId, uint32_t threadPartId, uint64_t* chain, uint64_t payloadSize);
    /// Constructor; begins a compensation record, which logs the undo of the
    /// record with LSN compensatedLsn
    LogRecordWriter(LogBufferHandle& handle, LogRecordKind kind, uint64_t transactionId, uint32_t threadPartId, uint64_t* chain, uint64_t compensatedLsn, uint64_t payloadSize);
    /// Destructor; cuts a record that got no LSN
    ~LogRecordWriter();
    LogRecordWriter(const LogRecordWriter&) = delete;
    LogRecordWriter& operator=(const LogRecordWriter&) = delete;

    /// Sets the payload size to n bytes and makes room for it; the payload
    /// may move, so read payload() again afterwards
    void reserve(uint64_t n);
    /// The payload's first byte
    char* payload() const;
    /// Seals the record with LSN max(buffer's last + 1, minimum, chain + 1)
    /// and advances the chain to it; returns the LSN
    uint64_t assignLsn(uint64_t minimum);
    /// Seals the record with LSN max(buffer's last + 1, minimum), without a
    /// chain (commit and abort records); returns the LSN
    uint64_t assignLsnAtLeast(uint64_t minimum);
    /// Publishes the record with everything pending before it; returns the
    /// flush ticket that makes it durable
    uint64_t finish();

    /// The LSN, noLsn before sealing
    uint64_t getLsn() const { return headerImage.lsn; }
    /// The record's size, header included
    uint64_t getRecordSize() const { return recordSize; }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
