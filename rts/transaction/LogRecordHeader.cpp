/*
 * Sorts record kinds into the roles that replay distinguishes and reads the page id of page
 * records. The role lookup asks the statement test first, so the list of statement kinds exists
 * once and serves both functions.
 */
#include "rts/transaction/LogRecordHeader.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
bool isStatementRecordKind(uint16_t kind)
// The kinds the statements' catalog changes are logged with
{
    using enum LogRecordKind;
    // The enumeration has a fixed underlying type, so any u16 may be cast, and unknown values
    // reach the default. The statement kinds are 4 to 11, 16, 18 and 19; with these gaps a single
    // range test would not do.
    switch (static_cast<LogRecordKind>(kind)) {
        case CreateTable:
        case CreateFunction:
        case CreateSchema:
        case CreateForeignTable:
        case AlterRole:
        case CreateRole:
        case CreateView:
        case CreateContinuousView:
        case Vacuum:
        case CreateIndex:
        case Drop: return true;
        default: return false;
    }
}
//---------------------------------------------------------------------------
LogRecordRole logRecordRole(uint16_t kind)
// Classify by the table of record kinds
{
    using enum LogRecordKind;
    if (isStatementRecordKind(kind)) return LogRecordRole::Logical;
    switch (static_cast<LogRecordKind>(kind)) {
        case Commit:
        case Abort: return LogRecordRole::TransactionEnd;
        case CatalogInit:
        case BulkLoadEpoch:
        case BulkLoadReferenceReset:
        case BulkLoadReferenceSet:
        case RelationPublish:
        case ExtensionLogical: return LogRecordRole::Logical;
        case BTreePage:
        case PagedRelationPage:
        case PagedPartitionPage:
        case PageAllocation:
        case ExtensionPage: return LogRecordRole::Page;
        default: break;
    }
    // Kinds 0 and 1 end here, as do unassigned ones such as 24.
    return LogRecordRole::Ignored;
}
//---------------------------------------------------------------------------
uint64_t LogRecordHeader::loadPageId(const void* record)
// The first u64 of the payload, behind a header of either format
{
    uint64_t pageId;
    // Copied bytewise since records are not aligned. The id lies at byte 32 or, in a compensation
    // record, at 40; the payload must hold at least 8 bytes.
    std::memcpy(&pageId, static_cast<const char*>(record) + load(record).payloadOffset(), sizeof(pageId));
    return pageId;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
