#include "rts/index/BTreeMerge.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/PageAllocator.hpp"
#include "rts/index/BTreeDescent.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeLogEntryRecords.hpp"
#include "rts/index/BTreeLogShapeRecords.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeTreeNode.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include "rts/transaction/Transaction.hpp"
#include <exception>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The size of two neighbours merged into one node
uint64_t mergedSize(const BTreeTreeNode& left, const BTreeTreeNode& right)
// The prefix of the merged node comes from the outer fences; every slot is
// stored from there, the left upper fence becomes a separator of an inner node
{
    KeyDescription& keys = left.getKeys();
    uint32_t p = BTreeNode::prefixLengthOf(keys, left.getPage(), left.end(), left.lowerFence(), right.getPage(), right.end(), right.upperFence(), 0);
    bool leaf = left.isLeaf();
    uint64_t stride = keys.entryStride(p) + (leaf ? 0 : 8);
    uint64_t total = left.headerLength() + 2 * uint64_t(left.fenceSize()) + left.fenceStringBytes(left.lowerFence(), 0) + right.fenceStringBytes(right.upperFence(), 0);
    for (const BTreeTreeNode* node : {&left, &right})
        for (uint32_t i = 0; i < node->count(); ++i)
            if (!leaf || !node->isRemoved(i)) total += stride + node->slotStringBytes(i, p);
    if (!leaf) total += stride + left.fenceStringBytes(left.upperFence(), p);
    return total;
}
//---------------------------------------------------------------------------
/// Can the left leaf's entries keep their bulk-load visibility in a merge?
/// The merged leaf takes the right leaf's epoch; a right leaf without one
/// is given the left one's first, two different epochs are never merged.
bool mergeEpochsAgree(const BTreeTreeNode& left, const BTreeTreeNode& right)
// Either epoch none, or both equal
{
    return left.bulkLoadEpoch() == BTreeNode::noEpoch || right.bulkLoadEpoch() == BTreeNode::noEpoch || left.bulkLoadEpoch() == right.bulkLoadEpoch();
}
//---------------------------------------------------------------------------
/// Offers a node for a merge with its right neighbour under the parent
bool tryMerge(BTreeIndexPartition& partition, DescentPath::Element& parent, OptimisticGuard& left, uint32_t position, bool leaf)
// The neighbour must be resident, empty or underfull, and fit the left page with it
{
    const KeyDescription& keys = *partition.keyLayout;
    BTreeTreeNode parentView(parent.guard, keys);
    if (position >= parentView.count()) return false;
    OptimisticGuard right;
    if (!parent.guard.tryFixChild(parentView.child(position + 1), right)) return false;
    BTreeTreeNode leftView(left, keys), rightView(right, keys);
    if (leftView.isLeaf() != leaf || rightView.isLeaf() != leaf) return false;
    if (rightView.count() && !rightView.isUnderfull()) return false;
    if (leftView.getPageSize() < mergedSize(leftView, rightView)) return false;
    if (leaf && !mergeEpochsAgree(leftView, rightView)) return false;
    if (!parent.guard.isValid() || !left.isValid() || !right.isValid()) return false;
    return leaf ? btreemerge::mergeLeaf(partition, position, parent.guard, left, right) : btreemerge::mergeInner(partition, position, parent.guard, left, right);
}
//---------------------------------------------------------------------------
/// Merges the right neighbour into the left node (both kinds)
bool mergeNodes(BTreeIndexPartition& partition, uint32_t position, OptimisticGuard& parentGuard, OptimisticGuard& leftGuard, OptimisticGuard& rightGuard, bool leaf)
// Latches parent, left and right in this order; any lost upgrade gives up unchanged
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
    const KeyDescription& keys = *partition.keyLayout;
    BTreeLogTarget target = partition.logTarget();
    SystemTransaction system;
    PageReference taken;
    taken.moveFrom(BTreeTreeNode(parent, keys).child(position + 1));
    btreeLoggedChange<RemoveSeparatorRecord>(target, parent, position + 1);
    if (leaf) {
        uint64_t leftEpoch = BTreeTreeNode(left, keys).bulkLoadEpoch();
        if (leftEpoch != BTreeNode::noEpoch && BTreeTreeNode(right, keys).bulkLoadEpoch() == BTreeNode::noEpoch) {
            // The merged leaf takes the right epoch: give the right leaf the
            // left one's, which its entries do not carry
            btreeLoggedChange<SetBulkLoadEpochRecord>(target, right, leftEpoch);
        }
        btreeLoggedMove<MergeLeafRecord>(target, left, right);
        if (PageVersions* versions = right.getVersions()) {
            if (left.getVersions()) left.getVersions()->merge(*versions);
            else left.setVersions(right.takeVersions());
        }
    } else {
        btreeLoggedChange<MergeInnerRecord>(target, left, right);
    }
    // Without the freed page the tree is whole: a failed free commits too
    std::exception_ptr failure;
    auto freed = partition.database->freePageOrSetAside(taken, right, failure);
    uint64_t ticket = system.commit();
    freed.releaseModified(ticket);
    parent.downgradeModified(parentGuard, ticket);
    left.downgradeModified(leftGuard, ticket);
    if (failure) std::rethrow_exception(failure);
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
namespace btreemerge {
//---------------------------------------------------------------------------
OptimisticGuard mergeCheckInner(BTreeIndexPartition& partition, DescentPath::Element* parent, OptimisticGuard& node)
// Offered when not replaying, with a right neighbour, and empty or underfull
{
    OptimisticGuard result;
    if (parent && !currentTransaction()->isReplaying()) {
        BTreeTreeNode view(node, *partition.keyLayout);
        bool offered = parent->position < BTreeTreeNode(parent->guard, *partition.keyLayout).count() && (!view.count() || view.isUnderfull());
        if (offered && node.isValid() && tryMergeInner(partition, *parent, node, parent->position)) return result;
    }
    if (node.isValid()) result.copyFrom(node);
    return result;
}
//---------------------------------------------------------------------------
bool tryMergeInner(BTreeIndexPartition& partition, DescentPath::Element& parent, OptimisticGuard& node, uint32_t position)
// See tryMerge
{
    return tryMerge(partition, parent, node, position, false);
}
//---------------------------------------------------------------------------
bool tryMergeLeaf(BTreeIndexPartition& partition, DescentPath::Element& parent, OptimisticGuard& leaf, uint32_t position)
// See tryMerge
{
    return tryMerge(partition, parent, leaf, position, true);
}
//---------------------------------------------------------------------------
bool mergeInner(BTreeIndexPartition& partition, uint32_t position, OptimisticGuard& parent, OptimisticGuard& left, OptimisticGuard& right)
// See mergeNodes
{
    return mergeNodes(partition, position, parent, left, right, false);
}
//---------------------------------------------------------------------------
bool mergeLeaf(BTreeIndexPartition& partition, uint32_t position, OptimisticGuard& parent, OptimisticGuard& left, OptimisticGuard& right)
// See mergeNodes
{
    return mergeNodes(partition, position, parent, left, right, true);
}
//---------------------------------------------------------------------------
bool sweepLeaf(BTreeIndexPartition& partition, const std::byte* key)
// The descent prunes the leaf's old versions, finalises its visible removals
// and offers it, empty, to absorb its right neighbour. Nothing descends to
// the leaves left of it either: the nearest one is cleaned the same way and
// offered to absorb this one.
{
    const KeyDescription& keys = *partition.keyLayout;
    DescentPath path;
    ExclusiveGuard leaf;
    btreedescent::descendForRedo(partition, path, key, 0, 0, leaf);
    bool settled = !BTreeTreeNode(leaf, keys).needsMaintenance();
    OptimisticGuard released;
    leaf.downgradeToOptimistic(released);
    if (path.isEmpty()) return settled;
    DescentPath::Element& parent = path.back();
    BTreeTreeNode parentView(parent.guard, keys);
    if (!parent.position || parent.position > parentView.count()) return settled;
    OptimisticGuard left, probe;
    if (!parent.guard.tryFixChild(parentView.child(parent.position - 1), left)) return settled;
    probe.copyFrom(left);
    ExclusiveGuard latched;
    if (!probe.tryUpgradeToExclusive(latched)) return settled;
    if (latched.getFrame()->versions && latched.getVersions()->prune()) latched.destroyVersions();
    BTreeTreeNode leftView(latched, keys);
    if (leftView.isLeaf() && leftView.needsMaintenance()) leafMaintenance(partition, latched);
    bool offered = leftView.isLeaf() && !latched.getFrame()->versions && (!leftView.count() || leftView.isUnderfull());
    latched.downgradeToOptimistic(left);
    if (offered) tryMergeLeaf(partition, parent, left, parent.position - 1);
    return settled;
}
//---------------------------------------------------------------------------
void leafMaintenance(BTreeIndexPartition& partition, ExclusiveGuard& leaf)
// Marked entries without versions become removed ones, then the leaf is
// compacted; or only compacted when many entries are removed
{
    const KeyDescription& keys = *partition.keyLayout;
    BTreeTreeNode view(leaf, keys);
    BTreeLogTarget target = partition.logTarget();
    if (view.count() < 20 * view.markedCount()) {
        RemovableEntries entries(keys, leaf);
        if (entries.isEmpty()) return;
        SystemTransaction system;
        btreeLoggedChange<FinalizeRemovalsRecord>(target, leaf, entries);
        btreeLoggedChange<CompactLeafRecord>(target, leaf);
        leaf.markModified(system.commit());
    } else if (view.count() < 2 * view.removedCount()) {
        SystemTransaction system;
        btreeLoggedChange<CompactLeafRecord>(target, leaf);
        leaf.markModified(system.commit());
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
