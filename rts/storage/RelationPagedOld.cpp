#include "rts/storage/RelationPagedOld.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageMemory.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/PageAllocator.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/RuntimeFunctionDescriptor.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include "rts/storage/PagedOldLogRecord.hpp"
#include "rts/storage/RelationLayout.hpp"
#include "rts/storage/RelationStatistics.hpp"
#include "rts/storage/TableSample.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
//---------------------------------------------------------------------------
// The tree of the older paged format: root creation and growth, leaf
// appends, descents, inserts and deletes with their logging
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of this file's messages
constexpr const char relationPagedOldSource[] = "rts/storage/RelationPagedOld";
/// The most keys of an inner page
constexpr uint32_t pagedOldMaxKeys = ColumnGroupPage::innerEntryLimit - 1;
/// The bytes of a page of size class 0
constexpr uint64_t pagedOldInnerPageSize = 65536;
/// The largest tuple id, the upper bound of the root
constexpr uint64_t pagedOldUnbounded = ~uint64_t(0);
using Range = PagedOldLogRecord::Range;
using Then = PagedOldLogRecord::Then;
//---------------------------------------------------------------------------
/// The number of keys of an inner page
uint32_t pagedOldKeyCount(const std::byte* page)
// The idMode field of the header
{
    return ColumnGroupPage::header(page).idMode;
}
//---------------------------------------------------------------------------
/// Child i of an inner page
PageReference& pagedOldChild(std::byte* page, uint32_t index)
// At 16 + 16 i
{
    return *reinterpret_cast<PageReference*>(page + ColumnGroupPage::innerChildOffset + 16 * uint64_t(index));
}
//---------------------------------------------------------------------------
/// Key i of an inner page
uint64_t pagedOldKey(const std::byte* page, uint32_t index)
// At 24 + 16 i
{
    return PageMemory::load<uint64_t>(page + ColumnGroupPage::innerKeyOffset + 16 * uint64_t(index));
}
//---------------------------------------------------------------------------
/// Sets key i of an inner page
void pagedOldSetKey(std::byte* page, uint32_t index, uint64_t key)
// At 24 + 16 i
{
    PageMemory::store(page + ColumnGroupPage::innerKeyOffset + 16 * uint64_t(index), key);
}
//---------------------------------------------------------------------------
/// The child of an inner page whose range holds tid: the first i with tid < key i
uint32_t pagedOldChildIndex(const std::byte* page, uint64_t tid)
// Binary search over the keys
{
    uint32_t low = 0, high = pagedOldKeyCount(page);
    if (high > pagedOldMaxKeys) high = pagedOldMaxKeys;
    while (low < high) {
        uint32_t middle = (low + high) / 2;
        if (pagedOldKey(page, middle) <= tid) low = middle + 1;
        else high = middle;
    }
    return low;
}
//---------------------------------------------------------------------------
/// The child of an inner page that routes a tuple id, with its range
struct PagedOldRoute {
    /// The page's key count
    uint32_t keys;
    /// The child's index
    uint32_t index;
    /// The child's range
    uint64_t lo, hi;
};
//---------------------------------------------------------------------------
/// Routes tid through an inner page whose own range is [lo, hi)
PagedOldRoute pagedOldRoute(const std::byte* page, uint64_t tid, uint64_t lo, uint64_t hi)
// The keys around the child's index
{
    uint32_t keys = std::min(pagedOldKeyCount(page), pagedOldMaxKeys);
    uint32_t index = pagedOldChildIndex(page, tid);
    return {keys, index, index ? pagedOldKey(page, index - 1) : lo, index < keys ? pagedOldKey(page, index) : hi};
}
//---------------------------------------------------------------------------
/// The bytes of the guarded page
uint64_t pagedOldPageSize(const PageGuard& guard)
// By the size class of the page id
{
    return pageid::pageLength(guard.getFrame()->pageId.load());
}
//---------------------------------------------------------------------------
/// The size class of a leaf for a tuple of the given bytes
unsigned pagedOldLeafSizeClass(uint64_t bytesNeeded)
// Room for the header and one byte of bitmap rounding beside the tuple
{
    unsigned sizeClass = 0;
    while ((pagedOldInnerPageSize << sizeClass) < bytesNeeded + 64) ++sizeClass;
    return sizeClass;
}
//---------------------------------------------------------------------------
/// Raises a tuple bound to at least a value
void pagedOldRaise(std::atomic<uint64_t>& bound, uint64_t value)
// Compare and swap, never lowering
{
    uint64_t current = bound.load();
    while (current < value && !bound.compare_exchange_weak(current, value)) {
    }
}
//---------------------------------------------------------------------------
/// Fixes a child of a validated inner page optimistically: under the
/// parent's optimistic guard when it is resident, else with the parent held
/// shared while the child is loaded. False when the parent changed.
bool pagedOldFixChild(OptimisticGuard& node, PageReference& reference, OptimisticGuard& child)
// The parent's guard stays optimistic in both ways
{
    if (node.tryFixChild(reference, child)) return node.isValid();
    OptimisticGuard probe;
    probe.copyFrom(node);
    SharedGuard latched;
    if (!probe.tryUpgradeToShared(latched)) return false;
    fixOptimistic(reference, child, &RelationPagedOld::TreeOwner::instance);
    latched.downgradeToOptimistic(node);
    return node.isValid();
}
//---------------------------------------------------------------------------
/// A transaction with uncommitted deletes on a relation
struct PagedOldDeleter {
    /// The relation
    RelationPagedOld* relation;
    /// The transaction
    Transaction* transaction;
};
//---------------------------------------------------------------------------
/// The end action of a deleting transaction: its deletes are final or undone
void pagedOldDeleterEnded(void* context, bool)
// Leaves the relation's set; the last one leaves a merge walk wanted
{
    auto* deleter = static_cast<PagedOldDeleter*>(context);
    {
        std::lock_guard lock(deleter->relation->deletersMutex);
        deleter->relation->deleters.erase(deleter->transaction);
        if (deleter->relation->deleters.empty()) deleter->relation->mergeWanted.store(true);
    }
    delete deleter;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
RelationPagedOld::TreeOwner RelationPagedOld::TreeOwner::instance;
//---------------------------------------------------------------------------
PageReference* RelationPagedOld::TreeOwner::childAt(std::byte* page, uint32_t index)
// Children 0 .. key count of an inner page; a damaged count never reaches past the entry area
{
    if (!ColumnGroupPage::header(page).level || index > std::min(pagedOldKeyCount(page), pagedOldMaxKeys)) return nullptr;
    return &pagedOldChild(page, index);
}
//---------------------------------------------------------------------------
void RelationPagedOld::Writer::destroy(Writer*)
// Nothing is held
{
}
//---------------------------------------------------------------------------
RelationPagedOld::RelationPagedOld()
// Not open
{
}
//---------------------------------------------------------------------------
RelationPagedOld::~RelationPagedOld()
// The pages stay in the database; a resident root must not keep this object
// as its frame's parent
{
    if (database) database->detachSegmentRoot(root);
}
//---------------------------------------------------------------------------
void RelationPagedOld::open(Database& database, const RelationLayout& layout, uint64_t tableObjectId, bool openExisting, TableSample* sample)
// The root from the segment directory; statistics from the stored sample or
// rebuilt from the leaves (a crash can come before the sample was written)
{
    this->tableIndex = static_cast<uint32_t>(tableObjectId >> 32);
    this->tableObjectId = tableObjectId;
    this->database = &database;
    this->layout = &layout;
    geometry = ColumnGroupPage::Geometry::of(layout);
    tupleBound.store(0);
    if (!openExisting) {
        root.store(1);
        resetStatistics();
        return;
    }
    database.segmentRoot(segmentKey(), 0, root);
    mergeWanted.store(true);
    if (openStatistics(database.getPath(), tableObjectId, true, sample)) return;
    rebuildStatistics();
    if (sample) computeSample(*sample);
}
//---------------------------------------------------------------------------
void RelationPagedOld::rebuildStatistics()
// Every live tuple in tuple form, fed to fresh statistics
{
    resetStatistics();
    std::vector<std::byte> tuple(std::max<uint64_t>(layout->tupleSize, 1));
    StatisticsLocalState state;
    initializeStatisticsLocalState(state);
    forEachLeaf([&](uint64_t, const std::byte* page) {
        for (auto run : ColumnGroupPage::liveRuns(page, 0, -1))
            for (uint32_t slot = run.begin; slot < run.end; ++slot) {
                loadTuple(page, slot, tuple.data());
                addToStatistics(tuple.data(), state);
            }
    });
    destroyStatisticsLocalState(state);
}
//---------------------------------------------------------------------------
void RelationPagedOld::loadTuple(const std::byte* page, uint32_t slot, std::byte* tuple) const
// The copy program backwards; long strings point into the heap
{
    auto& h = ColumnGroupPage::header(page);
    const std::byte* data = page + ColumnGroupPage::headerSize;
    const std::byte* columns = data + ColumnGroupPage::idAreaSize(h.capacity, h.idMode);
    layout->forEachCopyEntry([&](const RelationLayout::CopyEntry& entry) {
        uint32_t width = RelationLayout::kindWidth(entry.kind);
        const std::byte* source = columns + uint64_t(h.capacity) * entry.tupleOffset + uint64_t(slot) * width;
        memcpy(tuple + entry.tupleOffset, source, width);
        if (!RelationLayout::isStringKind(entry.kind)) return;
        uint32_t length;
        memcpy(&length, source, 4);
        if (length <= RuntimeString::inlineCapacity) return;
        uint64_t offset;
        memcpy(&offset, source + 8, 8);
        RuntimeString value = RuntimeString::create(reinterpret_cast<const char*>(data + offset), length, RuntimeString::Borrowed);
        memcpy(tuple + entry.tupleOffset, &value, sizeof(value));
    });
    if (layout->nullBytes) memcpy(tuple + layout->nullOffset, columns + uint64_t(h.capacity) * layout->nullOffset + uint64_t(slot) * layout->nullBytes, layout->nullBytes);
}
//---------------------------------------------------------------------------
void RelationPagedOld::ensureRoot()
// Under the root mutex, in a system transaction: the page is registered as
// the table's segment, then its (empty leaf) image is logged
{
    std::lock_guard lock(rootMutex);
    if (root.load() >= 2) return;
    SystemTransaction system;
    ExclusiveGuard leaf;
    database->allocateSegmentRoot(segmentKey(), 0, leaf, root, &TreeOwner::instance, 0);
    system.logged();
    PagedOldLogRecord::logImage(leaf, tableObjectId, geometry.tupleSize, Then::Pending);
    leaf.releaseModified(system.commit());
}
//---------------------------------------------------------------------------
void RelationPagedOld::rootUnregistered(uint64_t rootPageId)
// Recovery undoes the registration after the relation took its root from
// the directory; the tree then has no page
{
    uint64_t expected = PageReference::unswizzled(rootPageId);
    root.compareExchange(expected, 1);
}
//---------------------------------------------------------------------------
void RelationPagedOld::growRoot(ExclusiveGuard& rootGuard)
// The root page stays; its content moves into a new child 0
{
    std::byte* page = rootGuard.getPage();
    auto& h = ColumnGroupPage::header(page);
    uint32_t level = h.level;
    SystemTransaction system;
    PageReference holder;
    ExclusiveGuard child;
    auto changed = database->allocateLoggedPage(child, holder, &TreeOwner::instance, 0);
    std::byte* target = child.getPage();
    if (!level) {
        PageMemory::copy(target + 8, page + 8, pagedOldInnerPageSize - 8);
    } else {
        uint32_t keys = pagedOldKeyCount(page);
        PageMemory::copy(target + 8, page + 8, ColumnGroupPage::innerChildOffset - 8);
        for (uint32_t index = 0; index <= keys; ++index) {
            pagedOldChild(target, index).moveFrom(pagedOldChild(page, index));
            if (index < keys) pagedOldSetKey(target, index, pagedOldKey(page, index));
        }
    }
    PageMemory::fill(page + 8, 0, pagedOldInnerPageSize - 8);
    h.level = level + 1;
    pagedOldChild(page, 0).moveFrom(holder);
    PagedOldLogRecord::logImage(child, tableObjectId, geometry.tupleSize, Then::Pending);
    PagedOldLogRecord::logImage(rootGuard, tableObjectId, geometry.tupleSize, Then::Pending);
    uint64_t ticket = system.commit();
    changed.releaseModified(ticket);
    child.releaseModified(ticket);
    rootGuard.releaseModified(ticket);
}
//---------------------------------------------------------------------------
void RelationPagedOld::appendLeaf(uint64_t bytesNeeded, bool useLast, ExclusiveGuard& leaf, uint64_t& lo)
// Optimistic walk down the right edge; the deepest inner page that is not
// full and has no full page above it takes the new key and grows a chain
// of new pages down to the new leaf
{
    while (true) {
        OptimisticGuard node;
        fixOptimistic(root, node, &TreeOwner::instance);
        uint32_t level = ColumnGroupPage::header(node.getPage()).level;
        uint32_t keys = pagedOldKeyCount(node.getPage());
        if (!node.isValid()) {
            std::this_thread::yield();
            continue;
        }
        if (!level || keys >= pagedOldMaxKeys) {
            ExclusiveGuard latched;
            if (node.tryUpgradeToExclusive(latched)) growRoot(latched);
            else std::this_thread::yield();
            continue;
        }
        OptimisticGuard candidate;
        bool belowFull = false;
        uint64_t leafLo = 0;
        bool restart = false;
        while (level) {
            if (keys >= pagedOldMaxKeys) belowFull = true;
            else if (!belowFull) candidate.copyFrom(node);
            if (keys) leafLo = pagedOldKey(node.getPage(), keys - 1);
            OptimisticGuard child;
            if (!pagedOldFixChild(node, pagedOldChild(node.getPage(), keys), child)) {
                restart = true;
                break;
            }
            node.copyFrom(child);
            level = ColumnGroupPage::header(node.getPage()).level;
            keys = pagedOldKeyCount(node.getPage());
        }
        if (restart) {
            std::this_thread::yield();
            continue;
        }
        // At the last leaf: its page size bounds the ids it can hand out,
        // also to a worker that goes on filling it behind the new leaf: a
        // slot costs the tuple's bytes, or one bitmap bit without columns;
        // one with explicit ids (merged) may hold ids up to its last one
        uint64_t leafPageSize = pagedOldPageSize(node);
        auto& leafHeader = ColumnGroupPage::header(node.getPage());
        bool dense = !leafHeader.idMode;
        uint64_t idSpan = geometry.tupleSize ? leafPageSize / geometry.tupleSize : (leafPageSize - ColumnGroupPage::headerSize) * 8;
        uint64_t newKey = leafLo + idSpan;
        uint32_t leafCount = leafHeader.count;
        if (!dense && leafCount && uint64_t(leafCount) * 8 <= leafPageSize - ColumnGroupPage::headerSize) newKey = std::max(newKey, ColumnGroupPage::tupleId(node.getPage(), leafCount - 1, leafLo) + 1);
        if (!node.isValid()) {
            std::this_thread::yield();
            continue;
        }
        // Ids of compacted tuples behind the last one are not handed out again
        newKey = std::max(newKey, tupleBound.load());
        if (useLast && dense && node.tryUpgradeToExclusive(leaf)) {
            if (!ColumnGroupPage::header(leaf.getPage()).idMode) {
                lo = leafLo;
                return;
            }
            leaf.release();
            continue;
        }
        ExclusiveGuard parent;
        if (!candidate.tryUpgradeToExclusive(parent)) {
            std::this_thread::yield();
            continue;
        }
        // Keys of the candidate's subtree end below the new key; a raced
        // append left a key at or above it
        std::byte* parentPage = parent.getPage();
        uint32_t parentKeys = pagedOldKeyCount(parentPage);
        if (parentKeys >= pagedOldMaxKeys || (parentKeys && pagedOldKey(parentPage, parentKeys - 1) >= newKey)) {
            parent.release();
            continue;
        }
        // The new pages are built bottom-up in holders of their own, one
        // system transaction per allocation, and linked into the candidate
        // last: a crash in between leaks pages but never leaves a reference
        // to a page that is not complete
        uint32_t parentLevel = ColumnGroupPage::header(parentPage).level;
        std::unique_ptr<PageReference[]> holders(new PageReference[parentLevel]);
        std::vector<ExclusiveGuard> created(parentLevel);
        for (uint32_t level = 0; level < parentLevel; ++level) {
            SystemTransaction system;
            unsigned sizeClass = level ? 0 : pagedOldLeafSizeClass(bytesNeeded);
            auto allocation = database->allocateLoggedPage(created[level], holders[level], &TreeOwner::instance, sizeClass);
            std::byte* page = created[level].getPage();
            ColumnGroupPage::header(page).level = level;
            if (level) pagedOldChild(page, 0).moveFrom(holders[level - 1]);
            PagedOldLogRecord::logImage(created[level], tableObjectId, geometry.tupleSize, Then::Pending);
            uint64_t ticket = system.commit();
            allocation.releaseModified(ticket);
            created[level].markModified(ticket);
        }
        {
            SystemTransaction system;
            system.logged();
            pagedOldSetKey(parentPage, parentKeys, newKey);
            ColumnGroupPage::header(parentPage).idMode = parentKeys + 1;
            pagedOldChild(parentPage, parentKeys + 1).moveFrom(holders[parentLevel - 1]);
            PagedOldLogRecord::logImage(parent, tableObjectId, geometry.tupleSize, Then::Pending);
            parent.releaseModified(system.commit());
        }
        for (uint32_t level = 1; level < parentLevel; ++level) created[level].release();
        leaf = std::move(created[0]);
        lo = newKey;
        return;
    }
}
//---------------------------------------------------------------------------
void RelationPagedOld::findLeaf(uint64_t tid, ExclusiveGuard* exclusive, SharedGuard* shared, uint64_t& lo, uint64_t& hi, PathStack* path)
// Optimistic down to the leaf's parent, which is then held shared while the
// leaf's latch is awaited; a failed validation starts again at the deepest
// remembered page that is unchanged and covers tid, else at the root
{
    while (true) {
        // Remembered pages that changed or do not cover tid are of no use
        while (path && !path->empty() && (!path->back().node.isValid() || tid < path->back().lo || tid >= path->back().hi)) path->pop_back();
        OptimisticGuard node;
        uint32_t level;
        if (path && !path->empty()) {
            // The page is routed again and pushed again below
            PathEntry& top = path->back();
            node.copyFrom(top.node);
            lo = top.lo;
            hi = top.hi;
            level = top.level;
            path->pop_back();
        } else {
            lo = 0;
            hi = pagedOldUnbounded;
            fixOptimistic(root, node, &TreeOwner::instance);
            level = ColumnGroupPage::header(node.getPage()).level;
            if (!node.isValid()) {
                std::this_thread::yield();
                continue;
            }
            if (!level) {
                // A root leaf: wait for it through the relation's reference
                if (exclusive) fixExclusive(root, *exclusive, &TreeOwner::instance);
                else fixShared(root, *shared, &TreeOwner::instance);
                if (!ColumnGroupPage::header(exclusive ? exclusive->getPage() : shared->getPage()).level) return;
                if (exclusive) exclusive->release();
                else shared->release();
                continue;
            }
        }
        bool restart = false;
        while (true) {
            std::byte* page = node.getPage();
            auto route = pagedOldRoute(page, tid, lo, hi);
            PageReference& reference = pagedOldChild(page, route.index);
            if (!node.isValid()) {
                restart = true;
                break;
            }
            if (path) {
                PathEntry& entry = path->emplace_back();
                entry.node.copyFrom(node);
                entry.lo = lo;
                entry.hi = hi;
                entry.level = level;
            }
            lo = route.lo;
            hi = route.hi;
            if (level == 1) {
                OptimisticGuard probe;
                probe.copyFrom(node);
                SharedGuard parent;
                if (!probe.tryUpgradeToShared(parent)) {
                    restart = true;
                    break;
                }
                if (exclusive) fixExclusive(reference, *exclusive, &TreeOwner::instance);
                else fixShared(reference, *shared, &TreeOwner::instance);
                return;
            }
            OptimisticGuard child;
            if (!pagedOldFixChild(node, reference, child)) {
                restart = true;
                break;
            }
            node.copyFrom(child);
            level = ColumnGroupPage::header(node.getPage()).level;
            if (!node.isValid()) {
                restart = true;
                break;
            }
        }
        if (restart) std::this_thread::yield();
    }
}
//---------------------------------------------------------------------------
void RelationPagedOld::findLeafExclusive(uint64_t tid, ExclusiveGuard& leaf, uint64_t& lo, uint64_t& hi)
// See findLeaf
{
    findLeaf(tid, &leaf, nullptr, lo, hi, nullptr);
}
//---------------------------------------------------------------------------
void RelationPagedOld::findLeafShared(uint64_t tid, SharedGuard& leaf, uint64_t& lo, uint64_t& hi)
// See findLeaf
{
    findLeaf(tid, nullptr, &leaf, lo, hi, nullptr);
}
//---------------------------------------------------------------------------
void RelationPagedOld::findLeafShared(uint64_t tid, PathStack& path, SharedGuard& leaf, uint64_t& lo, uint64_t& hi)
// See findLeaf
{
    findLeaf(tid, nullptr, &leaf, lo, hi, &path);
}
//---------------------------------------------------------------------------
uint64_t RelationPagedOld::computeTupleBound()
// The last leaf's lo plus its count (or its last explicit id plus one)
{
    if (isEmpty()) return tupleBound.load();
    SharedGuard leaf;
    uint64_t lo, hi;
    findLeafShared(pagedOldUnbounded - 1, leaf, lo, hi);
    const std::byte* page = leaf.getPage();
    auto& h = ColumnGroupPage::header(page);
    uint64_t bound = lo + h.count;
    if (h.idMode && h.count) bound = std::max(lo, ColumnGroupPage::tupleId(page, h.count - 1, lo) + 1);
    leaf.release();
    pagedOldRaise(tupleBound, bound);
    return tupleBound.load();
}
//---------------------------------------------------------------------------
bool RelationPagedOld::insertIntoLeaf(ExclusiveGuard& leaf, uint64_t lo, const void* tuple, InsertLocalState& state, uint64_t& tid)
// A leaf whose layout changed is logged whole, otherwise the new slot's
// elements, its bitmap byte and its heap bytes
{
    std::byte* page = leaf.getPage();
    auto& h = ColumnGroupPage::header(page);
    if (h.idMode) {
        leaf.release();
        return false;
    }
    ColumnGroupPage::Header before = h;
    uint64_t pageSize = pagedOldPageSize(leaf);
    auto inserted = ColumnGroupPage::insertIntoPage(geometry, page, pageSize, tuple, lo);
    bool relaidOut = h.capacity != before.capacity || h.idMode != before.idMode;
    if (!inserted.count) {
        if (relaidOut) PagedOldLogRecord::logImage(leaf, tableObjectId, geometry.tupleSize, Then::Release);
        else leaf.release();
        return false;
    }
    tid = inserted.tid;
    uint64_t tids[] = {tid, tid + 1};
    if (relaidOut || h.count != before.count + 1) {
        Range ranges[2];
        uint32_t count = PagedOldLogRecord::imageRanges(page, pageSize, geometry.tupleSize, ranges);
        auto writerRanges = std::span<const Range>(ranges, count);
        auto writer = currentTransaction()->beginLogRecord(LogRecordKind::PagedRelationPage, PagedOldLogRecord::payloadLength(writerRanges, 2));
        PagedOldLogRecord::write(writer, leaf, tableObjectId, PagedOldLogRecord::Type::InsertTuples, PagedOldLogRecord::clearFlag, writerRanges, tids);
        downgradeLogged(leaf, state.leaf, writer);
    } else {
        uint32_t slot = before.count;
        uint64_t idArea = ColumnGroupPage::idAreaSize(h.capacity, 0);
        std::vector<Range> ranges;
        ranges.reserve(geometry.widths.size() + 3);
        ranges.push_back({8, ColumnGroupPage::headerSize - 8});
        ranges.push_back({static_cast<uint32_t>(ColumnGroupPage::headerSize + slot / 8), 1});
        uint64_t offset = 0;
        for (auto width : geometry.widths) {
            ranges.push_back({static_cast<uint32_t>(ColumnGroupPage::headerSize + idArea + uint64_t(h.capacity) * offset + uint64_t(slot) * width), width});
            offset += width;
        }
        if (h.heapStart < before.heapStart) ranges.push_back({ColumnGroupPage::headerSize + h.heapStart, before.heapStart - h.heapStart});
        auto writer = currentTransaction()->beginLogRecord(LogRecordKind::PagedRelationPage, PagedOldLogRecord::payloadLength(ranges, 2));
        PagedOldLogRecord::write(writer, leaf, tableObjectId, PagedOldLogRecord::Type::InsertTuples, 0, ranges, tids);
        downgradeLogged(leaf, state.leaf, writer);
    }
    state.lo = lo;
    pagedOldRaise(tupleBound, tid + 1);
    return true;
}
//---------------------------------------------------------------------------
void RelationPagedOld::setupInsert(Writer* writer, RelationPagedOld* relation)
// Stores the relation
{
    writer->relation = relation;
}
//---------------------------------------------------------------------------
void RelationPagedOld::setupDelete(Writer* writer, RelationPagedOld* relation)
// Stores the relation
{
    writer->relation = relation;
}
//---------------------------------------------------------------------------
void RelationPagedOld::initializeInsertLocalState(Writer* writer, InsertLocalState* state)
// Constructs the guard in the generated code's memory
{
    new (&state->leaf) OptimisticGuard();
    state->lo = 0;
    writer->relation->initializeStatisticsLocalState(state->statistics);
}
//---------------------------------------------------------------------------
uint64_t RelationPagedOld::insertWithWriter(Writer* writer, const void* tuple, InsertLocalState* state)
// The last leaf used when nobody changed it, else the right edge; a full
// leaf gets a new leaf behind it, a new leaf too small a larger one
{
    RelationPagedOld& relation = *writer->relation;
    relation.addToStatistics(tuple, state->statistics);
    if (relation.isEmpty()) relation.ensureRoot();
    else relation.mergeIfWanted();
    uint64_t bytesNeeded = relation.layout->longStringBytes(tuple) + relation.geometry.tupleSize + 1;
    uint64_t tid = 0;
    ExclusiveGuard leaf;
    uint64_t lo = state->lo;
    if (!state->leaf.isEmpty() && state->leaf.tryUpgradeToExclusive(leaf)) {
        if (relation.insertIntoLeaf(leaf, lo, tuple, *state, tid)) return tid;
    } else {
        state->leaf.clear();
        relation.appendLeaf(bytesNeeded, true, leaf, lo);
        if (relation.insertIntoLeaf(leaf, lo, tuple, *state, tid)) return tid;
    }
    state->leaf.clear();
    relation.appendLeaf(bytesNeeded, false, leaf, lo);
    if (relation.insertIntoLeaf(leaf, lo, tuple, *state, tid)) return tid;
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedOldSource, "tuple does not fit into a new page"));
}
//---------------------------------------------------------------------------
void RelationPagedOld::preemptInsertLocalState(Writer*, InsertLocalState* state)
// No latch is held between calls
{
    state->leaf.clear();
}
//---------------------------------------------------------------------------
void RelationPagedOld::destroyInsertLocalState(Writer* writer, InsertLocalState* state)
// The statistics part first
{
    writer->relation->destroyStatisticsLocalState(state->statistics);
    state->leaf.~OptimisticGuard();
}
//---------------------------------------------------------------------------
void RelationPagedOld::initializeDeleteLocalState(Writer* writer, DeleteLocalState* state)
// Nothing pending
{
    state->pending = nullptr;
    writer->relation->initializeStatisticsLocalState(state->statistics);
}
//---------------------------------------------------------------------------
void RelationPagedOld::deleteWithWriter(Writer*, uint64_t tid, DeleteLocalState* state)
// Collected; applied when the state is preempted or destroyed
{
    if (!state->pending) state->pending = new std::vector<uint64_t>();
    state->pending->push_back(tid);
}
//---------------------------------------------------------------------------
void RelationPagedOld::preemptDeleteLocalState(Writer* writer, DeleteLocalState* state)
// Applies what is pending
{
    writer->relation->applyDeletes(*state);
}
//---------------------------------------------------------------------------
void RelationPagedOld::destroyDeleteLocalState(Writer* writer, DeleteLocalState* state)
// The statistics part first, then the pending deletes; the list goes even
// when applying them fails
{
    writer->relation->destroyStatisticsLocalState(state->statistics);
    std::unique_ptr<std::vector<uint64_t>> pending(state->pending);
    writer->relation->applyDeletes(*state);
    state->pending = nullptr;
}
//---------------------------------------------------------------------------
void RelationPagedOld::registerDeleter()
// Once per transaction; the end action leaves the set again
{
    Transaction* transaction = currentTransaction();
    std::lock_guard lock(deletersMutex);
    if (!deleters.insert(transaction).second) return;
    transaction->addEndAction({&pagedOldDeleterEnded, new PagedOldDeleter{this, transaction}});
}
//---------------------------------------------------------------------------
void RelationPagedOld::compactIfSafe(ExclusiveGuard& leaf, uint64_t lo)
// Only when every deletion mark is final and the compacted leaf with
// explicit ids surely fits: live tuples with their ids and the current heap
{
    std::byte* page = leaf.getPage();
    auto& h = ColumnGroupPage::header(page);
    if (!h.deletedCount || !h.capacity) return;
    {
        std::lock_guard lock(deletersMutex);
        if (!deleters.empty()) return;
    }
    uint64_t pageSize = pagedOldPageSize(leaf);
    if (!ColumnGroupPage::compactsWithIds(page, pageSize, geometry.tupleSize)) return;
    ColumnGroupPage::reorganise(page, pageSize, geometry.widths, geometry.stringColumns, 0, 1, lo);
    PagedOldLogRecord::logImage(leaf, tableObjectId, geometry.tupleSize, Then::Keep);
}
//---------------------------------------------------------------------------
bool RelationPagedOld::noDeleters()
// Under the set's mutex
{
    std::lock_guard lock(deletersMutex);
    return deleters.empty();
}
//---------------------------------------------------------------------------
bool RelationPagedOld::mergeWithRightSibling(OptimisticGuard& parentGuard, uint32_t index, OptimisticGuard& childGuard, uint64_t lo)
// The fill test on the optimistic child, then parent, child and sibling
// latched exclusively without waiting; the deletion marks must all be final
// (a merge drops deleted slots). One system transaction logs the images of
// the changed pages and frees an emptied sibling.
{
    std::byte* parentPage = parentGuard.getPage();
    uint32_t keys = std::min(pagedOldKeyCount(parentPage), pagedOldMaxKeys);
    if (index >= keys) return false;
    uint64_t siblingLo = pagedOldKey(parentPage, index);
    auto& c = ColumnGroupPage::header(childGuard.getPage());
    bool underfull = c.level ? 2 * uint64_t(c.idMode) < pagedOldMaxKeys : uint64_t(c.capacity) >= 2 * (uint64_t(c.count) - c.deletedCount);
    if (!underfull || pagedOldPageSize(childGuard) != pagedOldInnerPageSize || !childGuard.isValid() || !parentGuard.isValid()) return false;
    OptimisticGuard siblingGuard;
    if (!pagedOldFixChild(parentGuard, pagedOldChild(parentPage, index + 1), siblingGuard)) return false;
    if (pagedOldPageSize(siblingGuard) != pagedOldInnerPageSize) return false;
    ExclusiveGuard parent, left, right;
    if (!parentGuard.tryUpgradeToExclusive(parent)) return false;
    if (!childGuard.tryUpgradeToExclusive(left)) {
        parent.downgradeToOptimistic(parentGuard);
        return false;
    }
    if (!siblingGuard.tryUpgradeToExclusive(right) || !noDeleters()) {
        if (!right.isEmpty()) right.release();
        parent.downgradeToOptimistic(parentGuard);
        left.downgradeToOptimistic(childGuard);
        return false;
    }
    std::byte* leftPage = left.getPage();
    ColumnGroupPage::Header before = ColumnGroupPage::header(leftPage);
    uint64_t separator = 0;
    auto status = ColumnGroupPage::rebalance(geometry, leftPage, pagedOldInnerPageSize, right.getPage(), pagedOldInnerPageSize, index + 1, parentPage, lo, siblingLo, separator);
    if (status == ColumnGroupPage::RebalanceStatus::Unchanged && !memcmp(&before, leftPage, sizeof(before))) {
        right.release();
        parent.downgradeToOptimistic(parentGuard);
        left.downgradeToOptimistic(childGuard);
        return false;
    }
    // Unchanged here: only the left page was compacted
    SystemTransaction system;
    system.logged();
    std::vector<ExclusiveGuard*> changed{&left};
    PageReference taken;
    if (status == ColumnGroupPage::RebalanceStatus::Unchanged) {
        right.release();
    } else if (status == ColumnGroupPage::RebalanceStatus::Moved) {
        pagedOldSetKey(parentPage, index, separator);
        changed = {&left, &right, &parent};
    } else {
        // Merged: the sibling's reference waits behind the parent's last child
        taken.moveFrom(pagedOldChild(parentPage, pagedOldKeyCount(parentPage) + 1));
        changed = {&left, &parent};
    }
    for (auto* page : changed) PagedOldLogRecord::logImage(*page, tableObjectId, geometry.tupleSize, Then::Pending);
    // Without the merged page the tree is whole: a failed free commits too
    ExclusiveGuardPair freed;
    std::exception_ptr failure;
    if (status == ColumnGroupPage::RebalanceStatus::Merged) freed = database->freePageOrSetAside(taken, right, failure);
    uint64_t ticket = system.commit();
    freed.releaseModified(ticket);
    for (auto* page : changed) page->releaseModified(ticket);
    if (!parent.isEmpty()) parent.release();
    if (failure) std::rethrow_exception(failure);
    return true;
}
//---------------------------------------------------------------------------
bool RelationPagedOld::mergeStep(uint64_t tid, uint64_t& next, bool& changed)
// Optimistic from the root; every child on the way is offered for merging
// with its right sibling
{
    changed = false;
    OptimisticGuard node;
    fixOptimistic(root, node, &TreeOwner::instance);
    uint32_t level = ColumnGroupPage::header(node.getPage()).level;
    if (!node.isValid()) return false;
    uint64_t lo = 0, hi = pagedOldUnbounded;
    if (!level) {
        next = hi;
        return true;
    }
    while (true) {
        std::byte* page = node.getPage();
        auto route = pagedOldRoute(page, tid, lo, hi);
        PageReference& reference = pagedOldChild(page, route.index);
        if (!node.isValid()) return false;
        OptimisticGuard child;
        if (!pagedOldFixChild(node, reference, child)) return false;
        if (route.index < route.keys && mergeWithRightSibling(node, route.index, child, route.lo)) {
            changed = true;
            return true;
        }
        if (level == 1) {
            next = route.hi;
            return node.isValid();
        }
        node.copyFrom(child);
        level = ColumnGroupPage::header(node.getPage()).level;
        if (!node.isValid()) return false;
        lo = route.lo;
        hi = route.hi;
    }
}
//---------------------------------------------------------------------------
uint64_t RelationPagedOld::mergeUnderfull(uint64_t from, uint64_t to)
// Leaf range by leaf range; after a change the same tuple id is offered
// again (a merged page may take its new neighbour too), a bounded number of
// times. Stops when a transaction with deletes appears.
{
    uint64_t changes = 0;
    if (isEmpty()) return 0;
    uint64_t tid = from;
    uint32_t offers = 0;
    while (noDeleters()) {
        uint64_t next;
        bool changed;
        if (!mergeStep(tid, next, changed)) {
            std::this_thread::yield();
            continue;
        }
        if (changed) {
            ++changes;
            if (++offers < 64) continue;
        }
        if (next == pagedOldUnbounded || next > to) break;
        tid = next;
        offers = 0;
    }
    return changes;
}
//---------------------------------------------------------------------------
bool RelationPagedOld::mergeIfWanted()
// Once per request; a walk cut short by a deleter is wanted again
{
    if (!mergeWanted.load(std::memory_order_relaxed) || !mergeWanted.exchange(false)) return false;
    mergeUnderfull(0, pagedOldUnbounded);
    if (!noDeleters()) mergeWanted.store(true);
    return true;
}
//---------------------------------------------------------------------------
std::vector<uint64_t> RelationPagedOld::markDeleted(ExclusiveGuard& leaf, uint64_t lo, const uint64_t* tids, uint64_t count)
// Tuples that are gone or already marked are left alone
{
    std::vector<uint64_t> marked;
    std::byte* page = leaf.getPage();
    for (uint64_t index = 0; index < count; ++index) {
        int64_t slot = ColumnGroupPage::slotOfTid(page, tids[index], lo);
        if (slot < 0 || ColumnGroupPage::isDeleted(page, static_cast<uint32_t>(slot))) continue;
        ColumnGroupPage::markDeleted(page, static_cast<uint32_t>(slot));
        marked.push_back(tids[index]);
    }
    return marked;
}
//---------------------------------------------------------------------------
void RelationPagedOld::unmarkDeleted(ExclusiveGuard& leaf, uint64_t lo, const uint64_t* tids, uint64_t count)
// Tuples that are gone are left alone
{
    std::byte* page = leaf.getPage();
    for (uint64_t index = 0; index < count; ++index) {
        int64_t slot = ColumnGroupPage::slotOfTid(page, tids[index], lo);
        if (slot >= 0) ColumnGroupPage::unmarkDeleted(page, static_cast<uint32_t>(slot));
    }
}
//---------------------------------------------------------------------------
void RelationPagedOld::applyDeletes(DeleteLocalState& state)
// Sorted, leaf by leaf: compaction of older marks first (only when no
// deleter runs), then the marks, the registration as a deleter before the
// leaf is released, and a record of the marked tuple ids
{
    if (!state.pending || state.pending->empty()) return;
    std::vector<uint64_t> tids;
    tids.swap(*state.pending);
    std::sort(tids.begin(), tids.end());
    tids.erase(std::unique(tids.begin(), tids.end()), tids.end());
    if (isEmpty()) return;
    // The walk for the deletes merges what earlier deletes left underfull
    if (!mergeIfWanted() && noDeleters()) mergeUnderfull(tids.front(), tids.back());
    size_t next = 0;
    while (next < tids.size()) {
        ExclusiveGuard leaf;
        uint64_t lo, hi;
        findLeafExclusive(tids[next], leaf, lo, hi);
        size_t end = next;
        while (end < tids.size() && tids[end] < hi) ++end;
        compactIfSafe(leaf, lo);
        auto marked = markDeleted(leaf, lo, tids.data() + next, end - next);
        next = end;
        if (marked.empty()) continue;
        registerDeleter();
        std::byte* page = leaf.getPage();
        auto& h = ColumnGroupPage::header(page);
        std::vector<Range> ranges{{8, ColumnGroupPage::headerSize - 8}};
        if (!h.idMode) {
            ranges.push_back({ColumnGroupPage::headerSize, static_cast<uint32_t>(ColumnGroupPage::idAreaSize(h.capacity, 0))});
        } else {
            for (auto tid : marked) ranges.push_back({static_cast<uint32_t>(ColumnGroupPage::headerSize + 8 * ColumnGroupPage::slotOfTid(page, tid, lo)), 8});
        }
        PagedOldLogRecord::logChange(leaf, tableObjectId, PagedOldLogRecord::Type::DeleteTuples, 0, ranges, marked, Then::Release);
    }
}
//---------------------------------------------------------------------------
const RuntimeFunctionDescriptor RelationPagedOld::Descriptors::setupInsert = RuntimeFunctionDescriptor::describe("setupInsert", &RelationPagedOld::setupInsert, 0);
const RuntimeFunctionDescriptor RelationPagedOld::Descriptors::setupDelete = RuntimeFunctionDescriptor::describe("setupDelete", &RelationPagedOld::setupDelete, 0);
const RuntimeFunctionDescriptor RelationPagedOld::Descriptors::initializeInsertLocalState = RuntimeFunctionDescriptor::describe("initializeInsertLocalState", &RelationPagedOld::initializeInsertLocalState, 0);
const RuntimeFunctionDescriptor RelationPagedOld::Descriptors::insertWithWriter = RuntimeFunctionDescriptor::describe("insertWithWriter", &RelationPagedOld::insertWithWriter, 0);
const RuntimeFunctionDescriptor RelationPagedOld::Descriptors::preemptInsertLocalState = RuntimeFunctionDescriptor::describe("preemptInsertLocalState", &RelationPagedOld::preemptInsertLocalState, 0);
const RuntimeFunctionDescriptor RelationPagedOld::Descriptors::destroyInsertLocalState = RuntimeFunctionDescriptor::describe("destroyInsertLocalState", &RelationPagedOld::destroyInsertLocalState, 0);
const RuntimeFunctionDescriptor RelationPagedOld::Descriptors::initializeDeleteLocalState = RuntimeFunctionDescriptor::describe("initializeDeleteLocalState", &RelationPagedOld::initializeDeleteLocalState, 0);
const RuntimeFunctionDescriptor RelationPagedOld::Descriptors::deleteWithWriter = RuntimeFunctionDescriptor::describe("deleteWithWriter", &RelationPagedOld::deleteWithWriter, 0);
const RuntimeFunctionDescriptor RelationPagedOld::Descriptors::preemptDeleteLocalState = RuntimeFunctionDescriptor::describe("preemptDeleteLocalState", &RelationPagedOld::preemptDeleteLocalState, 0);
const RuntimeFunctionDescriptor RelationPagedOld::Descriptors::destroyDeleteLocalState = RuntimeFunctionDescriptor::describe("destroyDeleteLocalState", &RelationPagedOld::destroyDeleteLocalState, 0);
const RuntimeFunctionDescriptor RelationPagedOld::Descriptors::attachReader = RuntimeFunctionDescriptor::describe("attachReader", &RelationPagedOld::attachReader, 0);
const RuntimeFunctionDescriptor RelationPagedOld::Descriptors::detachReader = RuntimeFunctionDescriptor::describe("detachReader", &RelationPagedOld::detachReader, 0);
const RuntimeFunctionDescriptor RelationPagedOld::Writer::Descriptors::destroy = RuntimeFunctionDescriptor::describe("destroy", &RelationPagedOld::Writer::destroy, 0);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
