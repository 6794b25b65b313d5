#include "rts/storage/PagedOldLogRecord.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageMemory.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/CatalogRelationLogic.hpp"
#include "rts/database/Database.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/ColumnGroupPage.hpp"
#include "rts/storage/RelationPagedOld.hpp"
#include "rts/transaction/LogRecordHandlers.hpp"
#include "rts/transaction/LogRecordHeader.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of this file's messages
constexpr const char pagedOldLogRecordSource[] = "rts/storage/PagedOldLogRecord";
//---------------------------------------------------------------------------
/// Reads an unaligned field
template <typename T>
T pagedOldLoad(const char* at) {
    T value;
    memcpy(&value, at, sizeof(T));
    return value;
}
//---------------------------------------------------------------------------
/// Writes an unaligned field
template <typename T>
void pagedOldStore(char* at, T value) {
    memcpy(at, &value, sizeof(T));
}
//---------------------------------------------------------------------------
/// Raises XX000 for a record that does not decode
[[noreturn]] void raiseMalformed()
// One message for every length that does not fit
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(pagedOldLogRecordSource, "malformed paged relation log record"));
}
//---------------------------------------------------------------------------
/// The decoded fields of a payload; every length checked against the payload
struct PagedOldPayload {
    /// The fields of the header
    uint64_t pageId, tableObjectId;
    /// The record type
    PagedOldLogRecord::Type type;
    /// The flags
    uint32_t flags;
    /// The counts
    uint32_t rangeCount, tidCount;
    /// The first range
    const char* ranges;
    /// The tuple ids
    const char* tids;

    /// Decodes; raises XX000 when a length runs past the payload. An empty
    /// record (legacy) decodes to an Image record without ranges.
    PagedOldPayload(const char* payload, uint64_t length, bool legacy = false) {
        if (legacy) {
            pageId = tableObjectId = 0;
            type = PagedOldLogRecord::Type::Image;
            flags = rangeCount = tidCount = 0;
            ranges = tids = nullptr;
            return;
        }
        if (length < PagedOldLogRecord::headerLength) raiseMalformed();
        pageId = pagedOldLoad<uint64_t>(payload);
        tableObjectId = pagedOldLoad<uint64_t>(payload + 8);
        type = static_cast<PagedOldLogRecord::Type>(pagedOldLoad<uint32_t>(payload + 16));
        flags = pagedOldLoad<uint32_t>(payload + 20);
        rangeCount = pagedOldLoad<uint32_t>(payload + 24);
        tidCount = pagedOldLoad<uint32_t>(payload + 28);
        ranges = payload + PagedOldLogRecord::headerLength;
        uint64_t remaining = length - PagedOldLogRecord::headerLength;
        const char* cursor = ranges;
        for (uint32_t index = 0; index < rangeCount; ++index) {
            if (remaining < 8) raiseMalformed();
            uint64_t rangeLength = pagedOldLoad<uint32_t>(cursor + 4);
            if (remaining - 8 < rangeLength) raiseMalformed();
            remaining -= 8 + rangeLength;
            cursor += 8 + rangeLength;
        }
        if (remaining != uint64_t(tidCount) * 8) raiseMalformed();
        tids = cursor;
    }
    /// The tuple id at an index
    uint64_t tid(uint32_t index) const { return pagedOldLoad<uint64_t>(tids + uint64_t(index) * 8); }
};
//---------------------------------------------------------------------------
/// The unswizzled form of a child reference of a latched inner page; an
/// evicting thread may hold the reference locked for a moment
uint64_t pagedOldChildWord(PageReference& child)
// Waits out a lock
{
    while (PageReference::isLocked(child.load())) std::this_thread::yield();
    return PageReference::unswizzled(child.pageId());
}
//---------------------------------------------------------------------------
/// The relation a record names; raises XX000 when it is not of this format
RelationPagedOld& pagedOldRelationOf(uint64_t tableObjectId)
// Through the database's storage table and the relation's logic
{
    Relation* relation = currentTransaction()->getDatabase()->lookupStorage(tableObjectId);
    if (!relation || !relation->logic || relation->logic->getStorageKind() != StorageKind::PagedOld) throw RuntimeException(sqlstate::InternalError, sourceMessage(pagedOldLogRecordSource, "log record of a relation that is not paged"));
    return *static_cast<RelationPagedOld*>(relation);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t PagedOldLogRecord::payloadLength(std::span<const Range> ranges, uint64_t tidCount)
// Header, ranges with their 8-byte heads, tuple ids
{
    uint64_t length = headerLength + tidCount * 8;
    for (auto& range : ranges) length += 8 + range.length;
    return length;
}
//---------------------------------------------------------------------------
void PagedOldLogRecord::write(LogRecordWriter& writer, ExclusiveGuard& page, uint64_t tableObjectId, Type type, uint32_t flags, std::span<const Range> ranges, std::span<const uint64_t> tids)
// Copies the ranges; child references of an inner page go in as page ids
{
    char* payload = writer.payload();
    std::byte* bytes = page.getPage();
    pagedOldStore<uint64_t>(payload, page.getFrame()->pageId.load());
    pagedOldStore<uint64_t>(payload + 8, tableObjectId);
    pagedOldStore<uint32_t>(payload + 16, static_cast<uint32_t>(type));
    pagedOldStore<uint32_t>(payload + 20, flags);
    pagedOldStore<uint32_t>(payload + 24, static_cast<uint32_t>(ranges.size()));
    pagedOldStore<uint32_t>(payload + 28, static_cast<uint32_t>(tids.size()));
    auto& header = ColumnGroupPage::header(bytes);
    char* cursor = payload + headerLength;
    for (auto& range : ranges) {
        pagedOldStore<uint32_t>(cursor, range.offset);
        pagedOldStore<uint32_t>(cursor + 4, range.length);
        memcpy(cursor + 8, bytes + range.offset, range.length);
        if (header.level) {
            // Child i at 16 + 16 i for i = 0 .. key count
            for (uint32_t child = 0; child <= header.idMode; ++child) {
                uint64_t at = ColumnGroupPage::innerChildOffset + 16 * uint64_t(child);
                if (at < range.offset || at + 8 > uint64_t(range.offset) + range.length) continue;
                pagedOldStore<uint64_t>(cursor + 8 + (at - range.offset), pagedOldChildWord(*reinterpret_cast<PageReference*>(bytes + at)));
            }
        }
        cursor += 8 + range.length;
    }
    for (auto tid : tids) {
        pagedOldStore<uint64_t>(cursor, tid);
        cursor += 8;
    }
}
//---------------------------------------------------------------------------
void PagedOldLogRecord::logChange(ExclusiveGuard& page, uint64_t tableObjectId, Type type, uint32_t flags, std::span<const Range> ranges, std::span<const uint64_t> tids, Then then)
// A record of the current transaction's calling part
{
    auto writer = currentTransaction()->beginLogRecord(LogRecordKind::PagedRelationPage, payloadLength(ranges, tids.size()));
    write(writer, page, tableObjectId, type, flags, ranges, tids);
    switch (then) {
        case Then::Release: releaseLogged(page, writer); return;
        case Then::Keep:
            logPageChange(page, writer);
            page.markModified(writer.finish());
            return;
        case Then::Pending: logPageChange(page, writer); return;
    }
}
//---------------------------------------------------------------------------
uint32_t PagedOldLogRecord::imageRanges(const std::byte* page, uint64_t pageSize, uint64_t tupleSize, Range (&ranges)[2])
// Inner: header and entries; leaf: header and fixed area, then the heap
{
    auto& header = ColumnGroupPage::header(page);
    if (header.level) {
        ranges[0] = {8, static_cast<uint32_t>(ColumnGroupPage::innerChildOffset + 16 * uint64_t(header.idMode) + 8 - 8)};
        return 1;
    }
    if (!header.capacity) {
        ranges[0] = {8, ColumnGroupPage::headerSize - 8};
        return 1;
    }
    uint64_t fixedEnd = ColumnGroupPage::headerSize + ColumnGroupPage::idAreaSize(header.capacity, header.idMode) + uint64_t(header.capacity) * tupleSize;
    ranges[0] = {8, static_cast<uint32_t>(std::min(fixedEnd, pageSize) - 8)};
    uint64_t heap = ColumnGroupPage::headerSize + uint64_t(header.heapStart);
    if (heap >= pageSize) return 1;
    ranges[1] = {static_cast<uint32_t>(heap), static_cast<uint32_t>(pageSize - heap)};
    return 2;
}
//---------------------------------------------------------------------------
void PagedOldLogRecord::logImage(ExclusiveGuard& page, uint64_t tableObjectId, uint64_t tupleSize, Then then)
// Clears the page first on replay: the image is the whole content
{
    Range ranges[2];
    uint32_t count = imageRanges(page.getPage(), pageid::pageLength(page.getFrame()->pageId.load()), tupleSize, ranges);
    logChange(page, tableObjectId, Type::Image, clearFlag, std::span<const Range>(ranges, count), {}, then);
}
//---------------------------------------------------------------------------
void PagedOldLogRecord::redo(const char* payload, uint64_t length, ExclusiveGuard& guard, const LogRecordHeader&)
// Every range is checked against the page before any byte is copied. A
// record of the page id alone (written before the records carried their
// changes) cannot be replayed: meeting one means the page lost a change.
{
    if (length == legacyLength) throw RuntimeException(sqlstate::InternalError, sourceMessage(pagedOldLogRecordSource, "database is in an inconsistent state"));
    PagedOldPayload record(payload, length);
    uint64_t pageSize = pageid::pageLength(guard.getFrame()->pageId.load());
    const char* cursor = record.ranges;
    for (uint32_t index = 0; index < record.rangeCount; ++index) {
        uint64_t offset = pagedOldLoad<uint32_t>(cursor), rangeLength = pagedOldLoad<uint32_t>(cursor + 4);
        if (offset < 8 || offset + rangeLength > pageSize) raiseMalformed();
        cursor += 8 + rangeLength;
    }
    std::byte* page = guard.getPage();
    if (record.flags & clearFlag) PageMemory::fill(page + 8, 0, pageSize - 8);
    cursor = record.ranges;
    for (uint32_t index = 0; index < record.rangeCount; ++index) {
        uint32_t offset = pagedOldLoad<uint32_t>(cursor), rangeLength = pagedOldLoad<uint32_t>(cursor + 4);
        PageMemory::copy(page + offset, cursor + 8, rangeLength);
        cursor += 8 + rangeLength;
    }
}
//---------------------------------------------------------------------------
void PagedOldLogRecord::undo(const char* payload, uint64_t length, const LogRecordHeader& header)
// Leaf by leaf: the tuples are found by id, wherever the tree keeps them
// now; each changed leaf is logged by a compensation record with its header
// and id area
{
    bool legacy = length <= legacyLength;
    PagedOldPayload record(legacy ? nullptr : payload, legacy ? 0 : length, legacy);
    if (legacy || (record.type != Type::InsertTuples && record.type != Type::DeleteTuples)) {
        // Nothing to undo; the record is marked undone
        auto writer = currentTransaction()->beginLogRecordWide(LogRecordKind::PagedRelationPage, header.threadPartId, header.lsn, 0);
        writer.assignLsn(noLsn);
        writer.finish();
        return;
    }
    std::vector<uint64_t> tids;
    if (record.type == Type::InsertTuples) {
        if (record.tidCount != 2) raiseMalformed();
        for (uint64_t tid = record.tid(0); tid < record.tid(1); ++tid) tids.push_back(tid);
    } else {
        for (uint32_t index = 0; index < record.tidCount; ++index) tids.push_back(record.tid(index));
        std::sort(tids.begin(), tids.end());
    }
    RelationPagedOld& relation = pagedOldRelationOf(record.tableObjectId);
    if (relation.isEmpty()) raiseMalformed();
    size_t next = 0;
    do {
        ExclusiveGuard leaf;
        uint64_t lo, hi;
        relation.findLeafExclusive(tids.empty() ? 0 : tids[next], leaf, lo, hi);
        size_t end = next;
        while (end < tids.size() && tids[end] < hi) ++end;
        if (record.type == Type::InsertTuples) relation.markDeleted(leaf, lo, tids.data() + next, end - next);
        else relation.unmarkDeleted(leaf, lo, tids.data() + next, end - next);
        next = end;
        auto& leafHeader = ColumnGroupPage::header(leaf.getPage());
        Range ranges[] = {{8, static_cast<uint32_t>(ColumnGroupPage::headerSize - 8 + ColumnGroupPage::idAreaSize(leafHeader.capacity, leafHeader.idMode))}};
        auto writer = currentTransaction()->beginLogRecordWide(LogRecordKind::PagedRelationPage, header.threadPartId, header.lsn, payloadLength(ranges, 0));
        write(writer, leaf, record.tableObjectId, Type::Compensation, 0, ranges, {});
        releaseLogged(leaf, writer);
    } while (next < tids.size());
}
//---------------------------------------------------------------------------
void PagedOldLogRecord::registerHandlers()
// One static handler object
{
    static const LogRecordHandlers handlers{.redoPage = &redo, .undo = &undo};
    LogRecordHandlers::registerKind(LogRecordKind::PagedRelationPage, handlers);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
