#pragma once
//---------------------------------------------------------------------------
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The log sequence number that no record has. LSNs are compared unsigned;
/// they rise per thread buffer, per transaction chain and per page, and are
/// not positions in the log.
inline constexpr uint64_t noLsn = 0;
//---------------------------------------------------------------------------
/// The kinds of write-ahead-log records of all subsystems
enum class LogRecordKind : uint16_t {
    /// Written by nothing; ignored by redo
    None = 0,
    /// Written by nothing; ignored by redo
    NoneReserved = 1,
    /// The end of a committed transaction; no payload, thread part id 0
    Commit = 2,
    /// The end of a rolled-back transaction; no payload, thread part id 0
    Abort = 3,
    // The statement records, replayed logically; each logs the catalog change of its statement
    /// CREATE TABLE
    CreateTable = 4,
    /// CREATE FUNCTION
    CreateFunction = 5,
    /// CREATE SCHEMA
    CreateSchema = 6,
    /// CREATE FOREIGN TABLE
    CreateForeignTable = 7,
    /// ALTER ROLE
    AlterRole = 8,
    /// CREATE ROLE
    CreateRole = 9,
    /// CREATE VIEW
    CreateView = 10,
    /// CREATE CONTINUOUS VIEW
    CreateContinuousView = 11,
    /// A change of a B-tree page
    BTreePage = 12,
    /// A change of a page of a paged relation format; payload: the page id only
    PagedRelationPage = 13,
    /// A change of a paged-partition page
    PagedPartitionPage = 14,
    /// The default catalog of a new database; no payload
    CatalogInit = 15,
    /// VACUUM, a statement record
    Vacuum = 16,
    /// A change of a page of the page allocator; payload an allocation record
    PageAllocation = 17,
    /// CREATE INDEX, a statement record
    CreateIndex = 18,
    /// DROP of a table object, a statement record
    Drop = 19,
    /// The bulk-load epoch advances by one; no payload
    BulkLoadEpoch = 20,
    /// The catalog's bulk-load reference is reset; no payload
    BulkLoadReferenceReset = 21,
    /// The catalog's bulk-load reference is set; payload the u64 epoch
    BulkLoadReferenceSet = 22,
    /// The counts an append-only relation publishes at the commit of its
    /// writing transaction; undone by restoring the counts before it
    RelationPublish = 23,
    /// A logical record of a log extension
    ExtensionLogical = 0x7ffe,
    /// A page record of a log extension; payload starts with a page id
    ExtensionPage = 0x7fff
};
//---------------------------------------------------------------------------
/// What replay does with a record of a kind
enum class LogRecordRole : uint8_t {
    /// Nothing: kinds 0 and 1 and every kind without a meaning
    Ignored,
    /// Ends its transaction: commit and abort
    TransactionEnd,
    /// Replayed against the catalog or the statements' state in LSN order
    Logical,
    /// Replayed against the page whose id begins its payload
    Page
};
/// The role of a record kind (any u16, known or not)
LogRecordRole logRecordRole(uint16_t kind);
/// Is the kind one of the records of the catalog-changing statements
/// (replayed and undone by the statements' catalog modifications)?
bool isStatementRecordKind(uint16_t kind);
//---------------------------------------------------------------------------
/// The header every log record starts with. All integers are little-endian;
/// records follow each other without padding, so a header is read from the
/// log with load (records are not aligned). A compensation record (format 2)
/// carries one more u64 behind it, the LSN of the record whose undo it logs.
struct LogRecordHeader {
    /// The format of a normal record, with a 32-byte header
    static constexpr uint16_t normalFormat = 1;
    /// The format of a compensation record, with a 40-byte header
    static constexpr uint16_t compensationFormat = 2;
    /// The length of the header of a normal record
    static constexpr uint64_t size = 32;
    /// The length of the header of a compensation record
    static constexpr uint64_t compensationSize = 40;

    /// normalFormat or compensationFormat
    uint16_t format;
    /// The LogRecordKind
    uint16_t kind;
    /// The id of the writing thread part within its transaction; 0 for commit and abort
    uint32_t threadPartId;
    /// The transaction the record belongs to
    uint64_t transactionId;
    /// The record's LSN
    uint64_t lsn;
    /// The length of the whole record, header included
    uint64_t length;

    /// The header at the start of a record
    static LogRecordHeader load(const void* record) {
        LogRecordHeader header;
        std::memcpy(&header, record, sizeof(header));
        return header;
    }
    /// The LSN of the undone record of a compensation record
    static uint64_t loadCompensatedLsn(const void* record) {
        uint64_t lsn;
        std::memcpy(&lsn, static_cast<const char*>(record) + size, sizeof(lsn));
        return lsn;
    }
    /// The page id that begins the payload of a page record
    static uint64_t loadPageId(const void* record);

    /// Is this a compensation record?
    bool isCompensation() const { return format == compensationFormat; }
    /// Where the payload starts in the record
    uint64_t payloadOffset() const { return isCompensation() ? compensationSize : size; }
    /// The length of the payload
    uint64_t payloadLength() const { return length - payloadOffset(); }
    /// The kind as the enumeration
    LogRecordKind recordKind() const { return static_cast<LogRecordKind>(kind); }
};
static_assert(std::endian::native == std::endian::little, "log records are stored little-endian");
static_assert(sizeof(LogRecordHeader) == LogRecordHeader::size);
static_assert(offsetof(LogRecordHeader, kind) == 2 && offsetof(LogRecordHeader, threadPartId) == 4 && offsetof(LogRecordHeader, transactionId) == 8 && offsetof(LogRecordHeader, lsn) == 16 && offsetof(LogRecordHeader, length) == 24);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
