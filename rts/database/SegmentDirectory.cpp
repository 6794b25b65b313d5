#include "rts/database/SegmentDirectory.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/PageAllocator.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SegmentNodePageOwner SegmentNodePageOwner::instance;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* segmentDirectorySource = "rts/database/SegmentDirectory";
//---------------------------------------------------------------------------
/// The record types of the directory's page records (kind 12)
enum class NodeRecordType : uint32_t {
    /// The page becomes an empty node without a next page
    FormatNode = 0,
    /// The database root page records the first node's page id
    SetDirectoryRoot = 1,
    /// The node's next page becomes the named page
    LinkNext = 2,
    /// A key is inserted in order
    InsertKey = 12,
    /// A key is removed
    RemoveKey = 13
};
/// The offset of the index id in a payload
constexpr uint64_t indexIdOffset = 8;
/// The offset of the record type in a payload
constexpr uint64_t typeOffset = 12;
/// The offset of the type's field (a page id or a key) in a payload
constexpr uint64_t fieldOffset = 16;
//---------------------------------------------------------------------------
/// The payload size of a record type
uint64_t payloadSize(NodeRecordType type)
// A page id or a key after the prefix
{
    switch (type) {
        case NodeRecordType::FormatNode: return fieldOffset;
        case NodeRecordType::SetDirectoryRoot:
        case NodeRecordType::LinkNext: return fieldOffset + 8;
        case NodeRecordType::InsertKey:
        case NodeRecordType::RemoveKey: return fieldOffset + SegmentKeyLayout::keyLength;
    }
    return fieldOffset;
}
//---------------------------------------------------------------------------
/// Loads an unsigned column value
uint64_t loadColumn(const std::byte* key, const SegmentKeyLayout::Column& column)
// 4 or 8 bytes
{
    if (column.typeCode == 2) {
        uint32_t value;
        std::memcpy(&value, key + column.offset, sizeof(value));
        return value;
    }
    uint64_t value;
    std::memcpy(&value, key + column.offset, sizeof(value));
    return value;
}
//---------------------------------------------------------------------------
/// Applies a record to the latched page image. In normal operation a new
/// next page is already installed by its allocation.
void applyNodeRecord(std::byte* page, NodeRecordType type, const char* field, bool replay)
// By type
{
    const SegmentKeyLayout layout = SegmentKeyLayout::directoryLayout();
    switch (type) {
        case NodeRecordType::FormatNode:
            SegmentNodePageOwner::count(page) = 0;
            SegmentNodePageOwner::next(page).store(0);
            break;
        case NodeRecordType::SetDirectoryRoot: std::memcpy(page + DatabaseRootPageOwner::directoryRootOffset, field, 8); break;
        case NodeRecordType::LinkNext:
            if (replay) {
                PageId next;
                std::memcpy(&next, field, sizeof(next));
                SegmentNodePageOwner::next(page).store(PageReference::unswizzled(next));
            }
            break;
        case NodeRecordType::InsertKey: {
            auto key = reinterpret_cast<const std::byte*>(field);
            uint32_t& count = SegmentNodePageOwner::count(page);
            assert(count < SegmentNodePageOwner::capacity);
            uint32_t position = layout.lowerBound(SegmentNodePageOwner::key(page, 0), count, key, 0);
            std::memmove(SegmentNodePageOwner::key(page, position + 1), SegmentNodePageOwner::key(page, position), uint64_t(count - position) * SegmentKeyLayout::keyLength);
            std::memcpy(SegmentNodePageOwner::key(page, position), key, SegmentKeyLayout::keyLength);
            ++count;
            break;
        }
        case NodeRecordType::RemoveKey: {
            auto key = reinterpret_cast<const std::byte*>(field);
            uint32_t& count = SegmentNodePageOwner::count(page);
            uint32_t position = layout.lowerBound(SegmentNodePageOwner::key(page, 0), count, key, 0);
            if (position == count || layout.compare(SegmentNodePageOwner::key(page, position), key, 0)) break;
            std::memmove(SegmentNodePageOwner::key(page, position), SegmentNodePageOwner::key(page, position + 1), uint64_t(count - position - 1) * SegmentKeyLayout::keyLength);
            --count;
            std::memset(SegmentNodePageOwner::key(page, count), 0, SegmentKeyLayout::keyLength);
            break;
        }
    }
}
//---------------------------------------------------------------------------
/// Writes a record's payload into a record being written, applies it to the
/// latched page and stamps the page; the record stays pending
void logNodeRecord(ExclusiveGuard& page, LogRecordWriter& writer, NodeRecordType type, const void* field)
// Prefix, field, apply, stamp
{
    uint64_t size = payloadSize(type);
    writer.reserve(size);
    char* payload = writer.payload();
    uint32_t indexId = SegmentDirectory::indexId, typeCode = static_cast<uint32_t>(type);
    std::memcpy(payload + indexIdOffset, &indexId, sizeof(indexId));
    std::memcpy(payload + typeOffset, &typeCode, sizeof(typeCode));
    if (size > fieldOffset) std::memcpy(payload + fieldOffset, field, size - fieldOffset);
    applyNodeRecord(page.getPage(), type, payload + fieldOffset, false);
    logPageChange(page, writer);
}
//---------------------------------------------------------------------------
/// Logs a record in the current transaction; pending
void logNodeChange(ExclusiveGuard& page, NodeRecordType type, const void* field)
// Through the current transaction
{
    auto writer = currentTransaction()->beginLogRecord(LogRecordKind::BTreePage, payloadSize(type));
    logNodeRecord(page, writer, type, field);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SegmentKeyLayout SegmentKeyLayout::directoryLayout()
// Class, index, partition, root page id
{
    return {{{2, 0}, {2, 4}, {2, 8}, {3, 12}}};
}
//---------------------------------------------------------------------------
int SegmentKeyLayout::compare(const std::byte* a, const std::byte* b, unsigned prefixCount) const
// Unsigned, column by column, over the columns the prefix count names
{
    for (unsigned index = 0; index < columnCount - prefixCount; ++index) {
        uint64_t left = loadColumn(a, columns[index]), right = loadColumn(b, columns[index]);
        if (left != right) return left < right ? -1 : 1;
    }
    return 0;
}
//---------------------------------------------------------------------------
uint32_t SegmentKeyLayout::lowerBound(const std::byte* keys, uint32_t count, const std::byte* key, unsigned prefixCount) const
// Halving steps: every step skips a block of keys that are all less
{
    uint32_t position = 0;
    for (uint32_t step = std::bit_floor(count); step; step >>= 1)
        if (position + step <= count && compare(keys + uint64_t(position + step - 1) * keyLength, key, prefixCount) < 0) position += step;
    return position;
}
//---------------------------------------------------------------------------
void SegmentKeyLayout::encode(std::byte* key, uint64_t objectKey, uint32_t partition, PageId rootPageId)
// Class and index are the low and high half of the object key
{
    uint32_t objectClass = static_cast<uint32_t>(objectKey), objectIndex = static_cast<uint32_t>(objectKey >> 32);
    std::memcpy(key, &objectClass, 4);
    std::memcpy(key + 4, &objectIndex, 4);
    std::memcpy(key + 8, &partition, 4);
    std::memcpy(key + 12, &rootPageId, 8);
}
//---------------------------------------------------------------------------
uint32_t SegmentKeyLayout::partitionOf(const std::byte* key)
// Column 2
{
    uint32_t partition;
    std::memcpy(&partition, key + 8, sizeof(partition));
    return partition;
}
//---------------------------------------------------------------------------
PageId SegmentKeyLayout::rootOf(const std::byte* key)
// Column 3
{
    PageId root;
    std::memcpy(&root, key + 12, sizeof(root));
    return root;
}
//---------------------------------------------------------------------------
PageReference* SegmentNodePageOwner::visitChildren(std::byte* page, bool stopAtResident)
// The next page only
{
    PageReference& reference = next(page);
    if (!PageReference::holdsFrame(reference.load())) return nullptr;
    if (stopAtResident) return &reference;
    reference.unswizzle();
    return nullptr;
}
//---------------------------------------------------------------------------
void SegmentDirectory::defineKey()
// The layout of the directory's keys
{
    layout = SegmentKeyLayout::directoryLayout();
    keyDefined = true;
}
//---------------------------------------------------------------------------
void SegmentDirectory::open(Database& owner, bool existing)
// An existing directory's first page is named in the database root page
{
    database = &owner;
    if (!existing) return;
    while (true) {
        OptimisticGuard guard;
        fixOptimistic(owner.getRootPage(), guard, &DatabaseRootPageOwner::instance);
        PageId first = DatabaseRootPageOwner::directoryRoot(guard.getPage());
        if (!guard.isValid()) continue;
        root.store(PageReference::unswizzled(first));
        return;
    }
}
//---------------------------------------------------------------------------
void SegmentDirectory::createRoot()
// In a system transaction: the allocated page id is logged at once, the
// formatting and the database root page's change are published with the commit
{
    assert(database);
    SystemTransaction system;
    PageId pageId = database->allocatePageId(0);
    ExclusiveGuard node;
    database->allocatePage(pageId, node, root, &SegmentNodePageOwner::instance);
    logNodeChange(node, NodeRecordType::FormatNode, nullptr);
    ExclusiveGuard rootPage;
    fixExclusive(database->getRootPage(), rootPage, &DatabaseRootPageOwner::instance);
    logNodeChange(rootPage, NodeRecordType::SetDirectoryRoot, &pageId);
    uint64_t ticket = system.commit();
    node.releaseModified(ticket);
    rootPage.releaseModified(ticket);
}
//---------------------------------------------------------------------------
void SegmentDirectory::appendPage(ExclusiveGuard& last)
// As createRoot; the last page keeps its latch
{
    SystemTransaction system;
    PageId pageId = database->allocatePageId(0);
    ExclusiveGuard node;
    database->allocatePage(pageId, node, SegmentNodePageOwner::next(last.getPage()), &SegmentNodePageOwner::instance);
    logNodeChange(node, NodeRecordType::FormatNode, nullptr);
    logNodeChange(last, NodeRecordType::LinkNext, &pageId);
    uint64_t ticket = system.commit();
    node.releaseModified(ticket);
    last.markModified(ticket);
}
//---------------------------------------------------------------------------
void SegmentDirectory::insert(uint64_t objectKey, uint32_t partition, PageId rootPageId)
// Into the first page with room, appending one when all are full
{
    std::lock_guard lock(insertMutex);
    if (root.load() < 2) createRoot();
    std::byte key[SegmentKeyLayout::keyLength];
    SegmentKeyLayout::encode(key, objectKey, partition, rootPageId);
    ExclusiveGuard guard;
    fixExclusive(root, guard, &SegmentNodePageOwner::instance);
    while (SegmentNodePageOwner::count(guard.getPage()) == SegmentNodePageOwner::capacity) {
        PageReference& next = SegmentNodePageOwner::next(guard.getPage());
        if (next.load() < 2) appendPage(guard);
        fixExclusive(next, guard, &SegmentNodePageOwner::instance);
    }
    auto writer = currentTransaction()->beginLogRecord(LogRecordKind::BTreePage, payloadSize(NodeRecordType::InsertKey));
    logNodeRecord(guard, writer, NodeRecordType::InsertKey, key);
    guard.releaseModified(writer.finish());
}
//---------------------------------------------------------------------------
PageId SegmentDirectory::findRoot(uint64_t objectKey, uint32_t partition)
// The smallest root among the pages' first matches is the first in key order
{
    if (root.load() < 2) return 0;
    std::byte key[SegmentKeyLayout::keyLength];
    SegmentKeyLayout::encode(key, objectKey, partition, 0);
    PageId result = 0;
    bool found = false;
    SharedGuard guard;
    for (fixShared(root, guard, &SegmentNodePageOwner::instance);;) {
        std::byte* page = guard.getPage();
        uint32_t count = SegmentNodePageOwner::count(page);
        uint32_t position = layout.lowerBound(SegmentNodePageOwner::key(page, 0), count, key, 1);
        if (position < count && !layout.compare(SegmentNodePageOwner::key(page, position), key, 1)) {
            PageId candidate = SegmentKeyLayout::rootOf(SegmentNodePageOwner::key(page, position));
            result = found ? std::min(result, candidate) : candidate;
            found = true;
        }
        PageReference& next = SegmentNodePageOwner::next(page);
        if (next.load() < 2) break;
        fixShared(next, guard, &SegmentNodePageOwner::instance);
    }
    return result;
}
//---------------------------------------------------------------------------
std::vector<uint32_t> SegmentDirectory::listPartitions(uint64_t objectKey)
// The matching keys of every page, merged in key order
{
    std::vector<std::pair<uint32_t, PageId>> entries;
    if (root.load() >= 2) {
        std::byte key[SegmentKeyLayout::keyLength];
        SegmentKeyLayout::encode(key, objectKey, 0, 0);
        SharedGuard guard;
        for (fixShared(root, guard, &SegmentNodePageOwner::instance);;) {
            std::byte* page = guard.getPage();
            uint32_t count = SegmentNodePageOwner::count(page);
            for (uint32_t position = layout.lowerBound(SegmentNodePageOwner::key(page, 0), count, key, 2); position < count && !layout.compare(SegmentNodePageOwner::key(page, position), key, 2); ++position)
                entries.emplace_back(SegmentKeyLayout::partitionOf(SegmentNodePageOwner::key(page, position)), SegmentKeyLayout::rootOf(SegmentNodePageOwner::key(page, position)));
            PageReference& next = SegmentNodePageOwner::next(page);
            if (next.load() < 2) break;
            fixShared(next, guard, &SegmentNodePageOwner::instance);
        }
    }
    std::sort(entries.begin(), entries.end());
    std::vector<uint32_t> partitions;
    partitions.reserve(entries.size());
    for (auto& entry : entries) partitions.push_back(entry.first);
    return partitions;
}
//---------------------------------------------------------------------------
void SegmentDirectory::redo(const char* payload, uint64_t length, ExclusiveGuard& guard)
// Known types with their fields; anything else does nothing
{
    if (length < fieldOffset) return;
    uint32_t type;
    std::memcpy(&type, payload + typeOffset, sizeof(type));
    switch (static_cast<NodeRecordType>(type)) {
        case NodeRecordType::FormatNode:
        case NodeRecordType::SetDirectoryRoot:
        case NodeRecordType::LinkNext:
        case NodeRecordType::InsertKey:
        case NodeRecordType::RemoveKey:
            if (length < payloadSize(static_cast<NodeRecordType>(type))) throw RuntimeException(sqlstate::InternalError, sourceMessage(segmentDirectorySource, "database is in an inconsistent state"));
            applyNodeRecord(guard.getPage(), static_cast<NodeRecordType>(type), payload + fieldOffset, true);
            return;
    }
}
//---------------------------------------------------------------------------
void SegmentDirectory::undo(const char* payload, uint64_t length, const LogRecordHeader& header)
// An insert is undone by a removal and a removal by an insert, each
// logged as compensation on the page that holds the key
{
    uint32_t type = 0;
    if (length >= fieldOffset) std::memcpy(&type, payload + typeOffset, sizeof(type));
    auto kind = static_cast<NodeRecordType>(type);
    if (length < payloadSize(NodeRecordType::InsertKey) || (kind != NodeRecordType::InsertKey && kind != NodeRecordType::RemoveKey)) throw RuntimeException(sqlstate::InternalError, sourceMessage(segmentDirectorySource, "cannot undo redo-only action"));
    PageId pageId;
    std::memcpy(&pageId, payload, sizeof(pageId));
    Transaction* transaction = currentTransaction();
    SegmentDirectory& directory = transaction->getDatabase()->getSegmentDirectory();
    std::lock_guard lock(directory.insertMutex);
    ExclusiveGuard guard;
    for (fixExclusive(directory.root, guard, &SegmentNodePageOwner::instance); guard.getFrame()->pageId.load() != pageId;) {
        PageReference& next = SegmentNodePageOwner::next(guard.getPage());
        if (next.load() < 2) throw RuntimeException(sqlstate::InternalError, sourceMessage(segmentDirectorySource, "database is in an inconsistent state"));
        fixExclusive(next, guard, &SegmentNodePageOwner::instance);
    }
    NodeRecordType inverse = kind == NodeRecordType::InsertKey ? NodeRecordType::RemoveKey : NodeRecordType::InsertKey;
    auto writer = transaction->beginLogRecordWide(LogRecordKind::BTreePage, header.threadPartId, header.lsn, payloadSize(inverse));
    logNodeRecord(guard, writer, inverse, payload + fieldOffset);
    guard.releaseModified(writer.finish());
    // An index opened from the directory before the undo must not keep the root the directory lost
    if (kind == NodeRecordType::InsertKey) {
        auto* key = reinterpret_cast<const std::byte*>(payload + fieldOffset);
        uint32_t objectClass, objectIndex;
        std::memcpy(&objectClass, key, sizeof(objectClass));
        std::memcpy(&objectIndex, key + 4, sizeof(objectIndex));
        transaction->getDatabase()->segmentUnregistered((uint64_t(objectIndex) << 32) | objectClass, SegmentKeyLayout::partitionOf(key), SegmentKeyLayout::rootOf(key));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
