#include "infra/util/FormatText.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/BufferManagerV.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/PageAllocator.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedPartitionInnerLog.hpp"
#include "rts/storage/PagedPartitionLeafLog.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/storage/RelationPagedPartition.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <bit>
#include <exception>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages of this file
constexpr const char relationPagedPartitionMaintenanceSource[] = "rts/storage/RelationPagedPartitionMaintenance";
/// The page kind of every page of the format
PageOwner* const maintenancePageKind = &PagedPartitionPageKind::instance;
//---------------------------------------------------------------------------
/// The size class of a new leaf for one tuple of tupleBytes: 0 when it fits
/// 64 KiB with the leaf header, else the smallest class that holds it.
/// Raises 54000 when the buffer manager has no pages that large.
unsigned maintenanceLeafSizeClass(Database& database, uint64_t tupleBytes)
// ceil(log2(b)) - 16 = 48 - the leading zeros of b - 1
{
    uint64_t b = tupleBytes + PagedPage::leafHeaderSize;
    unsigned sizeClass = b <= PagedPage::pageSizeOfClass(0) ? 0 : 48 - std::countl_zero(b - 1);
    BufferManagerV* manager = database.getBufferManager();
    if (manager && sizeClass >= manager->getSizeClassCount()) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(relationPagedPartitionMaintenanceSource, "tuple too large for a page"));
    return sizeClass;
}
//---------------------------------------------------------------------------
/// Fixes child index of an inner page optimistically: without loading
/// when it is resident, else loading it under a shared latch of the page.
/// False when the page changed meanwhile.
bool maintenanceFixChild(OptimisticGuard& node, uint32_t index, OptimisticGuard& child)
// The page keeps its optimistic guard (at the same version) on success
{
    PageReference& reference = PagedPage::innerChild(node.getPage(), index);
    if (node.tryFixChild(reference, child)) return true;
    if (!node.isValid()) return false;
    OptimisticGuard probe;
    probe.copyFrom(node);
    SharedGuard latched;
    if (!probe.tryUpgradeToShared(latched)) return false;
    fixOptimistic(reference, child, maintenancePageKind);
    latched.downgradeToOptimistic(node);
    return true;
}
//---------------------------------------------------------------------------
/// Releases a page changed in a system transaction at its commit ticket,
/// or hands it latched to the caller when out is given
void maintenanceReleaseOrHand(ExclusiveGuard& page, uint64_t ticket, ExclusiveGuard* out)
// markModified keeps the latch
{
    if (out) {
        page.markModified(ticket);
        *out = std::move(page);
    } else {
        page.releaseModified(ticket);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void RelationPagedPartition::formatRootLeaf(ExclusiveGuard& rootGuard)
// One LeafFormatFirstRecord in the running system transaction
{
    pagedLoggedChange<LeafFormatFirstRecord>(logTarget(), rootGuard);
}
//---------------------------------------------------------------------------
void RelationPagedPartition::appendRightLeaf(uint64_t tupleBytes, WriterCacheEntry& writerEntry, ExclusiveGuard* outRightmost, ExclusiveGuard* outNew)
// Walks the right edge, growing the root and splitting full inner pages on
// the way, then appends the leaf under the rightmost leaf's parent. Every
// failed validation or latch restarts from the root. The path left behind
// ends at the parent, positioned at the new leaf.
{
    Database& database = getDatabase();
    PagedPartitionLogTarget target = logTarget();
    DescentPath& path = writerEntry.path;
    unsigned sizeClass = maintenanceLeafSizeClass(database, tupleBytes);
    while (true) {
        ensureRoot();
        path.clear();
        OptimisticGuard node;
        fixOptimistic(root, node, maintenancePageKind);
        const std::byte* rootPage = node.getPage();
        bool rootFull = PagedPage::isLeaf(rootPage) || PagedPage::innerHeader(rootPage).count >= PagedPage::maxInnerKeys;
        if (!node.isValid()) {
            node.waitWhileExclusive();
            continue;
        }
        if (rootFull) {
            ExclusiveGuard rootGuard;
            if (node.tryUpgradeToExclusive(rootGuard)) growRoot(rootGuard);
            continue;
        }
        bool restart = false;
        while (!restart) {
            std::byte* page = node.getPage();
            bool leaf = PagedPage::isLeaf(page);
            uint32_t count = leaf ? 0 : PagedPage::innerHeader(page).count;
            if (!node.isValid() || count > PagedPage::maxInnerKeys || (count == PagedPage::maxInnerKeys && path.isEmpty())) {
                node.waitWhileExclusive();
                restart = true;
                break;
            }
            if (leaf) break;
            if (count == PagedPage::maxInnerKeys) {
                // A full inner page below the root gives its last child to a
                // new right sibling; the walk then starts again
                ExclusiveGuard parent, full;
                if (path.back().guard.tryUpgradeToExclusive(parent) && node.tryUpgradeToExclusive(full)) {
                    SystemTransaction system;
                    PageReference holder;
                    ExclusiveGuard sibling;
                    auto allocated = database.allocateLoggedPage(sibling, holder, maintenancePageKind, 0);
                    pagedLoggedChange<InnerFormatSiblingRecord>(target, sibling, full);
                    pagedLoggedChange<InnerDropLastRecord>(target, full);
                    pagedLoggedChange<InnerAppendRecord>(target, parent, PagedPage::header(full.getPage()).highTid, holder);
                    uint64_t ticket = system.commit();
                    allocated.releaseModified(ticket);
                    sibling.releaseModified(ticket);
                    full.releaseModified(ticket);
                    parent.releaseModified(ticket);
                }
                restart = true;
                break;
            }
            OptimisticGuard child;
            if (!maintenanceFixChild(node, count, child)) {
                restart = true;
                break;
            }
            path.push(node, count);
            node = std::move(child);
        }
        if (restart) continue;
        // node is the rightmost leaf, the path's top its parent
        ExclusiveGuard parent, rightmost;
        if (!path.back().guard.tryUpgradeToExclusive(parent)) {
            path.back().guard.waitWhileExclusive();
            continue;
        }
        if (!node.tryUpgradeToExclusive(rightmost)) {
            parent.release();
            node.waitWhileExclusive();
            continue;
        }
        const auto& last = PagedPage::leafHeader(rightmost.getPage());
        uint64_t newLow = last.nextTid + pagedPageSize(rightmost) / std::max<uint64_t>(layout->tupleSize, 1);
        SystemTransaction system;
        PageReference holder;
        ExclusiveGuard created;
        auto allocated = database.allocateLoggedPage(created, holder, maintenancePageKind, sizeClass);
        pagedLoggedChange<LeafFormatRecord>(target, created, newLow);
        pagedLoggedChange<LeafSetHighTidRecord>(target, rightmost, newLow);
        pagedLoggedChange<InnerAppendRecord>(target, parent, newLow, holder);
        uint64_t ticket = system.commit();
        allocated.releaseModified(ticket);
        path.back().position += 1;
        parent.downgradeModified(path.back().guard, ticket);
        maintenanceReleaseOrHand(rightmost, ticket, outRightmost);
        maintenanceReleaseOrHand(created, ticket, outNew);
        return;
    }
}
//---------------------------------------------------------------------------
void RelationPagedPartition::growRoot(ExclusiveGuard& rootGuard)
// The root's content moves to a new page (an image of a leaf root with its
// versions, a copy of an inner root's keys and children); the root page
// stays and becomes its only parent
{
    std::byte* rootPage = rootGuard.getPage();
    uint32_t level = PagedPage::header(rootPage).level;
    bool leaf = PagedPage::isLeaf(rootPage);
    PagedPartitionLogTarget target = logTarget();
    SystemTransaction system;
    PageReference holder;
    ExclusiveGuard moved;
    auto allocated = getDatabase().allocateLoggedPage(moved, holder, maintenancePageKind, pageid::sizeClass(rootGuard.getFrame()->pageId.load()));
    if (leaf) {
        pagedLoggedMove<PageImageRecord>(target, moved, rootGuard);
        if (rootGuard.getVersions()) moved.setVersions(rootGuard.takeVersions());
    } else {
        pagedLoggedChange<InnerCopyRecord>(target, moved, rootGuard);
    }
    pagedLoggedChange<InnerFormatRootRecord>(target, rootGuard, level + 1, holder);
    uint64_t ticket = system.commit();
    allocated.releaseModified(ticket);
    moved.releaseModified(ticket);
    rootGuard.releaseModified(ticket);
}
//---------------------------------------------------------------------------
OptimisticGuard RelationPagedPartition::innerMergeHook(DescentPath& path, OptimisticGuard& node)
// Offers the page for a merge with its right sibling when it is empty or
// underfull and both fit one page; never while replaying
{
    OptimisticGuard result;
    if (!path.isEmpty() && !currentTransaction()->isReplaying()) {
        DescentPath::Element& parent = path.back();
        const std::byte* page = node.getPage();
        uint64_t pageSize = pagedPageSize(node);
        bool offered = PagedPage::isMergeCandidate(parent.guard.getPage(), parent.position, page, *layout, pageSize);
        OptimisticGuard right;
        if (offered && parent.guard.isValid() && node.isValid() && parent.guard.tryFixChild(PagedPage::innerChild(parent.guard.getPage(), parent.position + 1), right)) {
            const std::byte* rightPage = right.getPage();
            bool fits = !PagedPage::isLeaf(rightPage) && pageSize >= PagedPage::innerMergedBytes(page, rightPage);
            if (fits && right.isValid() && mergeInnerPages(parent.position, parent.guard, node, right)) return result;
        }
    }
    if (node.isValid()) result.copyFrom(node);
    return result;
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The leaf hook's latches: the exclusive one whenever it is held, else the shared one
struct MaintenanceLeafLatch {
    /// The exclusive latch, when held
    ExclusiveGuard& exclusive;
    /// The shared latch, when held
    SharedGuard& shared;

    /// The guard that holds the latch
    PageGuard& held() { return exclusive.isEmpty() ? static_cast<PageGuard&>(shared) : exclusive; }
    /// Takes the exclusive latch (from the only shared one); false when it cannot
    bool upgrade() { return !exclusive.isEmpty() || exclusive.fromLastShared(shared); }
    /// Gives the latch up, keeping an optimistic guard
    void downgrade(OptimisticGuard& target) {
        if (!exclusive.isEmpty()) exclusive.downgradeToOptimistic(target);
        else shared.downgradeToOptimistic(target);
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
/// The common leaf hook; the latch is exclusive throughout when wantExclusive
/// is set, else shared and upgraded only while there is work and the thread
/// is the only reader. False when the leaf is not latched.
static bool maintainLeaf(RelationPagedPartition& partition, DescentPath& path, OptimisticGuard& leafGuard, ExclusiveGuard& exclusive, SharedGuard& shared, bool wantExclusive)
// Steps: versions, bulk-load marks, cleaning, merge
{
    Transaction* transaction = currentTransaction();
    if (transaction->isReplaying()) return wantExclusive ? leafGuard.tryUpgradeToExclusive(exclusive) : leafGuard.tryUpgradeToShared(shared);
    OptimisticGuard probe;
    probe.copyFrom(leafGuard);
    if (wantExclusive ? !probe.tryUpgradeToExclusive(exclusive) : !probe.tryUpgradeToShared(shared)) return false;
    MaintenanceLeafLatch latch{exclusive, shared};
    auto finish = [&]() {
        if (!wantExclusive && !exclusive.isEmpty()) exclusive.downgradeToShared(shared);
        return true;
    };
    // Versions no transaction needs any more
    if (latch.held().getFrame()->versions) {
        if (!latch.upgrade()) return finish();
        if (exclusive.getVersions()->prune()) exclusive.destroyVersions();
    }
    bool keepsVersions = latch.held().getFrame()->versions != nullptr;
    PagedPartitionLogTarget target = partition.logTarget();
    // Bulk-load marks every transaction can read
    const std::byte* page = latch.held().getPage();
    int64_t epoch = PagedPage::leafHeader(page).bulkLoadEpoch;
    if (epoch != -1) {
        if (!transaction->everyoneSeesEpoch(static_cast<uint64_t>(epoch))) return finish();
        if (!latch.upgrade()) return finish();
        SystemTransaction system;
        pagedLoggedChange<LeafClearEpochRecord>(target, exclusive);
        exclusive.markModified(system.commit());
    }
    // Finished deletes and removed slots
    if (PagedPage::leafNeedsMaintenance(page)) {
        if (!latch.upgrade()) return finish();
        partition.collectLeaf(exclusive);
    }
    // A merge with the right sibling
    if (!keepsVersions && !path.isEmpty()) {
        DescentPath::Element& parent = path.back();
        uint64_t pageSize = pagedPageSize(latch.held());
        bool offered = PagedPage::isMergeCandidate(parent.guard.getPage(), parent.position, page, *partition.layout, pageSize);
        if (offered && parent.guard.isValid()) {
            OptimisticGuard released, right;
            latch.downgrade(released);
            if (parent.guard.tryFixChild(PagedPage::innerChild(parent.guard.getPage(), parent.position + 1), right)) {
                const std::byte* rightPage = right.getPage();
                bool fits = PagedPage::isLeaf(rightPage) && pageSize >= PagedPage::leafMergedBytes(released.getPage(), rightPage, *partition.layout);
                if (fits && right.isValid() && released.isValid() && partition.mergeLeafPages(parent.position, parent.guard, released, right)) return false;
            }
            leafGuard.copyFrom(released);
            return wantExclusive ? released.tryUpgradeToExclusive(exclusive) : released.tryUpgradeToShared(shared);
        }
    }
    return finish();
}
//---------------------------------------------------------------------------
SharedGuard RelationPagedPartition::leafHookShared(DescentPath& path, OptimisticGuard& leaf)
// See maintainLeaf
{
    ExclusiveGuard exclusive;
    SharedGuard shared;
    if (!maintainLeaf(*this, path, leaf, exclusive, shared, false)) return SharedGuard();
    return shared;
}
//---------------------------------------------------------------------------
ExclusiveGuard RelationPagedPartition::leafHookExclusive(DescentPath& path, OptimisticGuard& leaf)
// See maintainLeaf
{
    ExclusiveGuard exclusive;
    SharedGuard shared;
    if (!maintainLeaf(*this, path, leaf, exclusive, shared, true)) return ExclusiveGuard();
    return exclusive;
}
//---------------------------------------------------------------------------
/// Merges the right sibling into the left page (both kinds)
static bool mergePagedSiblings(RelationPagedPartition& partition, uint32_t index, OptimisticGuard& parentGuard, OptimisticGuard& leftGuard, OptimisticGuard& rightGuard, bool leaf)
// Latches parent, left and right in this order; any lost latch gives back
// the ones taken, unchanged. Leaves of different bulk-load epochs are not
// merged: the merged leaf takes the right epoch, which the left slots'
// flags would not refer to.
{
    ExclusiveGuard parent, left, right;
    if (!parentGuard.tryUpgradeToExclusive(parent)) return false;
    if (!leftGuard.tryUpgradeToExclusive(left)) {
        parent.downgradeToOptimistic(parentGuard);
        return false;
    }
    if (!rightGuard.tryUpgradeToExclusive(right)) {
        parent.downgradeToOptimistic(parentGuard);
        left.downgradeToOptimistic(leftGuard);
        return false;
    }
    if (leaf) {
        int64_t leftEpoch = PagedPage::leafHeader(left.getPage()).bulkLoadEpoch;
        if (leftEpoch != -1 && leftEpoch != PagedPage::leafHeader(right.getPage()).bulkLoadEpoch) {
            right.release();
            parent.downgradeToOptimistic(parentGuard);
            left.downgradeToOptimistic(leftGuard);
            return false;
        }
    }
    PagedPartitionLogTarget target = partition.logTarget();
    SystemTransaction system;
    PageReference taken;
    taken.moveFrom(PagedPage::innerChild(parent.getPage(), index + 1));
    pagedLoggedChange<InnerRemoveChildRecord>(target, parent, index + 1);
    if (leaf) {
        pagedLoggedMove<LeafMergeRecord>(target, left, right);
        if (PageVersions* versions = right.getVersions()) {
            if (left.getVersions()) left.getVersions()->merge(*versions);
            else left.setVersions(right.takeVersions());
        }
    } else {
        pagedLoggedChange<InnerMergeRecord>(target, left, right);
    }
    // Without the freed page the tree is whole: a failed free commits too
    std::exception_ptr failure;
    auto freed = partition.getDatabase().freePageOrSetAside(taken, right, failure);
    uint64_t ticket = system.commit();
    freed.releaseModified(ticket);
    parent.downgradeModified(parentGuard, ticket);
    left.downgradeModified(leftGuard, ticket);
    if (failure) std::rethrow_exception(failure);
    return true;
}
//---------------------------------------------------------------------------
bool RelationPagedPartition::mergeInnerPages(uint32_t index, OptimisticGuard& parent, OptimisticGuard& left, OptimisticGuard& right)
// See mergePagedSiblings
{
    return mergePagedSiblings(*this, index, parent, left, right, false);
}
//---------------------------------------------------------------------------
bool RelationPagedPartition::mergeLeafPages(uint32_t index, OptimisticGuard& parent, OptimisticGuard& left, OptimisticGuard& right)
// See mergePagedSiblings
{
    return mergePagedSiblings(*this, index, parent, left, right, true);
}
//---------------------------------------------------------------------------
void RelationPagedPartition::collectLeaf(ExclusiveGuard& leaf)
// Marked slots without versions become removed, then the leaf is
// compacted; or it is only compacted when more than half its slots are removed
{
    const auto& h = PagedPage::leafHeader(leaf.getPage());
    PagedPartitionLogTarget target = logTarget();
    if (uint64_t(h.count) < 20 * uint64_t(h.markedCount)) {
        auto slots = LeafFinalizeDeletesRecord::collectFinalizableSlots(leaf);
        if (slots.empty()) return;
        SystemTransaction system;
        pagedLoggedChange<LeafFinalizeDeletesRecord>(target, leaf, slots);
        pagedLoggedChange<LeafCompactRecord>(target, leaf);
        leaf.markModified(system.commit());
    } else if (uint64_t(h.count) < 2 * uint64_t(h.removedCount)) {
        SystemTransaction system;
        pagedLoggedChange<LeafCompactRecord>(target, leaf);
        leaf.markModified(system.commit());
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
