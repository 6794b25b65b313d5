#include "rts/storage/RelationPagedPartition.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/database/Database.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PartitionedRelation.hpp"
#include "rts/transaction/SystemTransaction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages of this file
constexpr const char relationPagedPartitionSource[] = "rts/storage/RelationPagedPartition";
//---------------------------------------------------------------------------
/// The page size of a guarded frame
uint64_t pagedFramePageSize(const PageGuard& guard)
// From the size class of its page id
{
    return pageid::pageLength(guard.getFrame()->pageId.load());
}
//---------------------------------------------------------------------------
/// Fixes child i of a valid inner page optimistically: at once when it is
/// resident, else loaded under a shared latch on the parent, after which the
/// parent's guard is renewed. False when the parent changed (the caller
/// restarts).
bool pagedFixChild(OptimisticGuard& parent, uint32_t i, OptimisticGuard& child)
// The shared latch keeps the parent (and so the child reference) in place while the child loads
{
    PageReference& reference = PagedPage::innerChild(parent.getPage(), i);
    if (parent.tryFixChild(reference, child)) return true;
    if (!parent.isValid()) return false;
    OptimisticGuard probe;
    probe.copyFrom(parent);
    SharedGuard latched;
    if (!probe.tryUpgradeToShared(latched)) return false;
    fixOptimistic(reference, child, &PagedPartitionPageKind::instance);
    latched.downgradeToOptimistic(parent);
    return parent.isValid();
}
//---------------------------------------------------------------------------
/// The child index of a tid in a valid inner page, trying the hint and the
/// hint's right neighbour before a search: sequential work needs no search
uint32_t pagedChildIndex(const std::byte* inner, uint32_t count, uint64_t tid, uint32_t hint)
// key[-1] is minus infinity and key[count] plus infinity
{
    auto below = [&](uint32_t h) { return h == count || tid < PagedPage::innerKey(inner, h); };
    if (hint <= count && (hint == 0 || PagedPage::innerKey(inner, hint - 1) <= tid) && below(hint)) return hint;
    if (hint < count && PagedPage::innerKey(inner, hint) <= tid && below(hint + 1)) return hint + 1;
    return PagedPage::childIndexOfTid(inner, tid);
}
//---------------------------------------------------------------------------
/// The latch operations of a descent by the guard it returns
template <class Guard>
struct PagedDescentLatch;
//---------------------------------------------------------------------------
/// The shared descent
template <>
struct PagedDescentLatch<SharedGuard> {
    /// The leaf hook
    static SharedGuard hook(RelationPagedPartition& partition, DescentPath& path, OptimisticGuard& leaf) { return partition.leafHookShared(path, leaf); }
    /// The direct latch
    static bool latch(OptimisticGuard& leaf, SharedGuard& target) { return !leaf.isEmpty() && leaf.tryUpgradeToShared(target); }
};
//---------------------------------------------------------------------------
/// The exclusive descent
template <>
struct PagedDescentLatch<ExclusiveGuard> {
    /// The leaf hook
    static ExclusiveGuard hook(RelationPagedPartition& partition, DescentPath& path, OptimisticGuard& leaf) { return partition.leafHookExclusive(path, leaf); }
    /// The direct latch
    static bool latch(OptimisticGuard& leaf, ExclusiveGuard& target) { return !leaf.isEmpty() && leaf.tryUpgradeToExclusive(target); }
};
//---------------------------------------------------------------------------
/// A thread's cache tables, one per entry type
template <class Entry>
Entry& pagedCacheEntry(uint32_t slot, uint32_t instance)
// The thread's table grows to cover the slot
{
    return PartitionThreadTable<Entry, PartitionSlotNumbering, &Entry::instance, true>::local().entry(slot, instance);
}
//---------------------------------------------------------------------------
[[noreturn]] void raiseInconsistentPage()
// An inner page whose key count cannot be
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(relationPagedPartitionSource, "database is in an inconsistent state"));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RelationPagedPartition::WriterCacheEntry::reset(uint32_t owner)
// The path returns to its inline room
{
    path.clear();
    leaf.clear();
    lastTid = 0;
    hasLeaf = 0;
    instance = owner;
}
//---------------------------------------------------------------------------
void RelationPagedPartition::ReaderCacheEntry::reset(uint32_t owner)
// The path returns to its inline room
{
    path.clear();
    leaf.clear();
    instance = owner;
}
//---------------------------------------------------------------------------
PartitionSlotAllocator& RelationPagedPartition::writerSlots()
// Constructed on first use
{
    static PartitionSlotAllocator allocator;
    return allocator;
}
//---------------------------------------------------------------------------
PartitionSlotAllocator& RelationPagedPartition::readerSlots()
// Constructed on first use
{
    static PartitionSlotAllocator allocator;
    return allocator;
}
//---------------------------------------------------------------------------
RelationPagedPartition::RelationPagedPartition(PartitionedRelation& relation, Database& database, uint32_t partitionIndex, bool openExisting)
    : relation(&relation), partitionIndex(partitionIndex), layout(relation.tupleLayout)
// Both slots first; they go back when the root cannot be looked up
{
    auto writer = writerSlots().take();
    writerSlot = writer.slot;
    writerInstance = writer.instance;
    try {
        auto reader = readerSlots().take();
        readerSlot = reader.slot;
        readerInstance = reader.instance;
    } catch (...) {
        writerSlots().giveBack(writerSlot);
        throw;
    }
    if (!openExisting) return;
    try {
        database.segmentRoot(segmentId(), partitionIndex, root);
    } catch (...) {
        readerSlots().giveBack(readerSlot);
        writerSlots().giveBack(writerSlot);
        throw;
    }
}
//---------------------------------------------------------------------------
RelationPagedPartition::~RelationPagedPartition()
// The pages stay in the database; a resident root must not keep this object
// as its frame's parent
{
    if (relation->database) relation->database->detachSegmentRoot(root);
    readerSlots().giveBack(readerSlot);
    writerSlots().giveBack(writerSlot);
}
//---------------------------------------------------------------------------
Database& RelationPagedPartition::getDatabase() const
// The relation's
{
    return *relation->database;
}
//---------------------------------------------------------------------------
uint32_t RelationPagedPartition::tableNumber() const
// The relation's table index
{
    return relation->tableIndex;
}
//---------------------------------------------------------------------------
void RelationPagedPartition::ensureRoot()
// Under the root mutex, in a system transaction: the page is registered as
// the partition's segment before its formatting is logged
{
    std::lock_guard lock(rootMutex);
    if (hasRoot()) return;
    Database& database = getDatabase();
    SystemTransaction system;
    ExclusiveGuard leaf;
    database.allocateSegmentRoot(segmentId(), partitionIndex, leaf, root, &PagedPartitionPageKind::instance, 0);
    system.logged();
    formatRootLeaf(leaf);
    uint64_t ticket = system.commit();
    leaf.releaseModified(ticket);
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The descent of both latch modes
template <class Guard>
Guard pagedDescend(RelationPagedPartition& partition, uint64_t tid, DescentPath& path, bool pointAccess)
// Restarts from the next remembered ancestor, or the root, on every failed
// validation; the hooks run on the first pass only
{
    bool first = true;
    while (true) {
        if (!partition.hasRoot()) partition.ensureRoot();
        // Start at the innermost remembered node, else at the root. A change
        // that upgraded the innermost guard and then failed left it empty.
        OptimisticGuard node;
        uint32_t hint = 0;
        if (!path.isEmpty()) path.pop(node, hint);
        if (node.isEmpty()) {
            path.clear();
            hint = 0;
            fixOptimistic(partition.root, node, &PagedPartitionPageKind::instance);
        }
        // The start node must be current and cover the tid
        {
            const auto& header = PagedPage::header(node.getPage());
            bool covers = header.lowTid <= tid && tid < header.highTid;
            if (!node.isValid() || !covers) {
                node.waitWhileExclusive();
                continue;
            }
        }
        // Down through the inner nodes to the leaf that holds the tid
        bool restart = false;
        while (true) {
            const std::byte* page = node.getPage();
            bool leaf = PagedPage::isLeaf(page);
            if (!node.isValid()) {
                node.waitWhileExclusive();
                restart = true;
                break;
            }
            if (leaf) break;
            if (first) {
                OptimisticGuard kept = partition.innerMergeHook(path, node);
                if (kept.isEmpty()) {
                    restart = true;
                    break;
                }
                node = std::move(kept);
                page = node.getPage();
            }
            uint32_t count = PagedPage::innerHeader(page).count;
            if (!node.isValid()) {
                restart = true;
                break;
            }
            if (count > PagedPage::maxInnerKeys) raiseInconsistentPage();
            uint32_t i = pagedChildIndex(page, count, tid, hint);
            if (!node.isValid()) {
                restart = true;
                break;
            }
            std::byte* inner = node.getPage();
            PagedPage::innerChild(inner, i).prefetch(node);
            if (!pointAccess && i < count) PagedPage::innerChild(inner, i + 1).prefetch(node);
            OptimisticGuard child;
            if (!pagedFixChild(node, i, child)) {
                restart = true;
                break;
            }
            path.push(node, i);
            node = std::move(child);
            hint = 0;
        }
        if (restart) continue;
        // Latch the leaf in the wanted mode
        using Latch = PagedDescentLatch<Guard>;
        if (first) {
            Guard hooked = Latch::hook(partition, path, node);
            if (!hooked.isEmpty()) return hooked;
        }
        Guard latched;
        if (Latch::latch(node, latched)) return latched;
        node.waitWhileExclusive();
        first = false;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SharedGuard RelationPagedPartition::descendShared(uint64_t tid, DescentPath& path, bool pointAccess)
// The leaf latched shared
{
    return pagedDescend<SharedGuard>(*this, tid, path, pointAccess);
}
//---------------------------------------------------------------------------
ExclusiveGuard RelationPagedPartition::descendExclusive(uint64_t tid, DescentPath& path, bool pointAccess)
// The leaf latched exclusively
{
    return pagedDescend<ExclusiveGuard>(*this, tid, path, pointAccess);
}
//---------------------------------------------------------------------------
uint64_t RelationPagedPartition::lastTidPlusOne()
// Along the last child of every inner page; any change restarts at the root
{
    if (!hasRoot()) return 0;
    while (true) {
        OptimisticGuard node;
        fixOptimistic(root, node, &PagedPartitionPageKind::instance);
        bool restart = false;
        while (true) {
            const std::byte* page = node.getPage();
            bool leaf = PagedPage::isLeaf(page);
            uint32_t count = leaf ? 0 : PagedPage::innerHeader(page).count;
            if (!node.isValid()) {
                node.waitWhileExclusive();
                restart = true;
                break;
            }
            if (leaf) break;
            if (count > PagedPage::maxInnerKeys) raiseInconsistentPage();
            OptimisticGuard child;
            if (!pagedFixChild(node, count, child)) {
                restart = true;
                break;
            }
            node = std::move(child);
        }
        if (restart) continue;
        const std::byte* page = node.getPage();
        const auto& header = PagedPage::leafHeader(page);
        uint32_t count = header.count;
        uint64_t result = header.node.lowTid;
        // A count read from a changing page may point past it
        if (count && PagedPage::leafHeaderSize + uint64_t(count) * 8 <= pagedFramePageSize(node)) result = (PagedPage::slotWord(page, count - 1) & PagedPage::tidMask) + 1;
        if (!node.isValid()) continue;
        return result;
    }
}
//---------------------------------------------------------------------------
RelationPagedPartition::WriterCacheEntry& RelationPagedPartition::writerCacheEntry()
// Reset when it belongs to another instance
{
    return pagedCacheEntry<WriterCacheEntry>(writerSlot, writerInstance);
}
//---------------------------------------------------------------------------
RelationPagedPartition::ReaderCacheEntry& RelationPagedPartition::readerCacheEntry()
// Reset when it belongs to another instance
{
    return pagedCacheEntry<ReaderCacheEntry>(readerSlot, readerInstance);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
