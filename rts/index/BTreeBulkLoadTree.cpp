#include "rts/index/BTreeBulkLoadTree.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/PageAllocator.hpp"
#include "rts/index/BTreeDescent.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeKeyCopy.hpp"
#include "rts/index/BTreeLogEntryRecords.hpp"
#include "rts/index/BTreeLogShapeRecords.hpp"
#include "rts/index/BTreeLogSplitRecords.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeSearch.hpp"
#include "rts/index/BTreeSplit.hpp"
#include "rts/index/BTreeTreeNode.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include "rts/transaction/Transaction.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path for messages
constexpr const char bulkLoadTreeSource[] = "rts/index/BTreeBulkLoadTree";
//---------------------------------------------------------------------------
/// The page owner of B-tree nodes
PageOwner* bulkLoadNodeOwner() { return &BTreeNodeOwner::instance; }
//---------------------------------------------------------------------------
/// The page size of a guarded node
uint64_t bulkLoadPageSize(const PageGuard& guard) { return pageid::pageLength(guard.getFrame()->pageId.load()); }
//---------------------------------------------------------------------------
/// Fixes a child of a node optimistically while the node's guard is valid;
/// a child that is not resident is loaded under a shared latch on the node.
/// False when the node changed.
bool bulkLoadFixChild(OptimisticGuard& node, PageReference& childReference, OptimisticGuard& child)
// The node's guard is renewed around the load
{
    if (node.tryFixChild(childReference, child)) return true;
    if (!node.isValid()) return false;
    OptimisticGuard probe;
    probe.copyFrom(node);
    SharedGuard latched;
    if (!probe.tryUpgradeToShared(latched)) return false;
    fixOptimistic(childReference, child, bulkLoadNodeOwner());
    latched.downgradeToOptimistic(node);
    return node.isValid();
}
//---------------------------------------------------------------------------
/// A node on the right edge of a tree with its parent
struct BulkLoadEdgeNode {
    /// The node
    OptimisticGuard node;
    /// Its parent; empty for the root
    OptimisticGuard parent;
    /// Its position in the parent (the parent's count)
    uint32_t position = 0;
};
//---------------------------------------------------------------------------
/// Descends along the rightmost children to the node of a level (or to the
/// root when the tree is lower). False when the descent must start over.
bool bulkLoadRightEdge(BTreeIndexPartition& partition, uint32_t level, BulkLoadEdgeNode& result)
// Every read is used only after the guard it was made under validates
{
    result = BulkLoadEdgeNode();
    fixOptimistic(partition.root, result.node, bulkLoadNodeOwner());
    while (true) {
        std::byte* page = result.node.getPage();
        uint32_t nodeLevel = BTreeNode::header(page).level, count = BTreeNode::header(page).count;
        if (!result.node.isValid()) return false;
        if (nodeLevel <= level) return true;
        OptimisticGuard child;
        if (!bulkLoadFixChild(result.node, BTreeNode::innerChild(page, count), child)) return false;
        result.parent = std::move(result.node);
        result.position = count;
        result.node = std::move(child);
    }
}
//---------------------------------------------------------------------------
/// Makes room for one more separator at the right edge of level 1 by
/// splitting the rightmost node at its last separator, level by level
/// upwards as far as parents lack room
void bulkLoadMakeRoom(BTreeIndexPartition& partition, const std::byte* key)
// splitForSeparator reports done once the level it was aimed at has room;
// the separator buffer, which it may replace by a larger one, goes back to
// the pool then, or when a split fails
{
    const KeyDescription& keys = *partition.keyLayout;
    MemoryPool& pool = currentTransaction()->memoryPool;
    btreesplit::SeparatorBuffer buffer;
    buffer.pool = &pool;
    buffer.length = keys.fullStride();
    buffer.address = static_cast<std::byte*>(pool.allocate(buffer.length));
    struct GiveBack {
        btreesplit::SeparatorBuffer& buffer;
        ~GiveBack() {
            if (buffer.address) buffer.pool->deallocate(buffer.address, buffer.length);
        }
    } giveBack{buffer};
    BTreeKeyCopy::copyFixedPart(keys, buffer.address, key);
    uint32_t level = 1;
    while (true) {
        BulkLoadEdgeNode edge;
        if (!bulkLoadRightEdge(partition, level, edge)) continue;
        if (btreesplit::splitForSeparator(partition, edge.parent.isEmpty() ? nullptr : &edge.parent, edge.node, edge.position, level, buffer, true)) return;
    }
}
//---------------------------------------------------------------------------
/// Appends the empty leaf of a range behind the rightmost leaf: the range's
/// lower fence becomes the upper fence of the rightmost leaf and a new
/// separator in the rightmost node of level 1
void bulkLoadAppendLeaf(BTreeIndexPartition& partition, const BTreeBulkLoadRange& range)
// One system transaction for the new page, the fences and the separator
{
    const KeyDescription& keys = *partition.keyLayout;
    const auto* key = reinterpret_cast<const std::byte*>(BTreeBulkLoadRange::keyOf(*range.lowerFence));
    BTreeLogTarget target = partition.logTarget();
    while (true) {
        BulkLoadEdgeNode edge;
        if (!bulkLoadRightEdge(partition, 1, edge)) continue;
        std::byte* page = edge.node.getPage();
        uint64_t need = uint64_t(BTreeNode::header(page).slotKeySize) + BTreeNode::childSize + BTreeKeyCopy::tupleKeyStringBytes(keys, key, BTreeNode::header(page).prefixLength);
        uint64_t free = BTreeNode::freeBytes(page);
        if (!edge.node.isValid()) continue;
        if (free < need) {
            bulkLoadMakeRoom(partition, key);
            continue;
        }
        ExclusiveGuard parent;
        if (!edge.node.tryUpgradeToExclusive(parent)) continue;
        page = parent.getPage();
        uint32_t position = BTreeNode::header(page).count;
        ExclusiveGuard last;
        fixExclusive(BTreeNode::innerChild(page, position), last, bulkLoadNodeOwner());

        SystemTransaction system;
        ExclusiveGuard leaf;
        PageReference holder;
        ExclusiveGuardPair allocation = partition.database->allocateLoggedPage(leaf, holder, bulkLoadNodeOwner(), BTreeNode::sizeClassFor(range.size));
        btreeLoggedChange<FormatFencedLeafRecord>(target, leaf, key);
        btreeLoggedChange<SetUpperFenceRecord>(target, last, key);
        btreeLoggedChange<InsertSeparatorRecord>(target, parent, position, holder, key, true);
        uint64_t ticket = system.commit();
        allocation.releaseModified(ticket);
        leaf.releaseModified(ticket);
        last.releaseModified(ticket);
        parent.releaseModified(ticket);
        return;
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool btreebulkload::canBuild(PartitionedIndex& index)
// Reads each root under a shared latch
{
    for (uint32_t slot = 0; slot < index.getSlotCount(); ++slot) {
        BTreeIndexPartition* partition = PartitionedIndex::lookupPartition(&index, slot);
        if (!partition || !partition->hasRoot()) continue;
        SharedGuard root;
        fixShared(partition->root, root, bulkLoadNodeOwner());
        const std::byte* page = root.getPage();
        if (!BTreeNode::isLeaf(page) || BTreeNode::header(page).count) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
void btreebulkload::checkLeafSizes(Database& database, const BTreeBulkLoadRange* first, const BTreeBulkLoadRange* last)
// The size class a node of the range's size gets
{
    for (auto* range = first; range != last; ++range) btreesplit::nodeSizeClass(database, range->size);
}
//---------------------------------------------------------------------------
void btreebulkload::prepareTree(BTreeIndexPartition& partition, BTreeBulkLoadRange* first, BTreeBulkLoadRange* last)
// The tree must be empty: a bulk load builds a new index
{
    for (auto* range = first; range != last; ++range) range->partition = &partition;
    btreedescent::createRootLeaf(partition);
    ExclusiveGuard root;
    fixExclusive(partition.root, root, bulkLoadNodeOwner());
    const std::byte* page = root.getPage();
    if (!BTreeNode::isLeaf(page) || BTreeNode::header(page).count)
        throw RuntimeException(sqlstate::InternalError, sourceMessage(bulkLoadTreeSource, "bulk load into an index that is not empty"));
    if (last - first >= 2 || first->size > bulkLoadPageSize(root)) {
        btreesplit::moveDown(partition, root, first->size);
    }
    root.release();
    for (auto* range = first + 1; range < last; ++range) bulkLoadAppendLeaf(partition, *range);
}
//---------------------------------------------------------------------------
void btreebulkload::fillLeaf(BTreeBulkLoadRange& range)
// Descends to the range's leaf by its lower fence, stamps the loading
// transaction's epoch on it and appends the entries in the user's transaction
{
    BTreeIndexPartition& partition = *range.partition;
    const KeyDescription& keys = *partition.keyLayout;
    BTreeLogTarget target = partition.logTarget();
    const auto* fence = range.lowerFence ? reinterpret_cast<const std::byte*>(BTreeBulkLoadRange::keyOf(*range.lowerFence)) : nullptr;
    uint64_t epoch = TransactionView::current().bulkLoadEpoch;

    ExclusiveGuard leaf;
    while (true) {
        OptimisticGuard node;
        fixOptimistic(partition.root, node, bulkLoadNodeOwner());
        bool valid = true;
        while (valid) {
            std::byte* page = node.getPage();
            if (BTreeNode::isLeaf(page)) break;
            uint32_t position = fence ? BTreeSearch::innerUpperBoundTuple(keys, page, bulkLoadPageSize(node), fence, 0) : 0;
            if (position > BTreeNode::header(page).count || !node.isValid()) {
                valid = false;
                break;
            }
            OptimisticGuard child;
            valid = bulkLoadFixChild(node, BTreeNode::innerChild(page, position), child);
            if (valid) node = std::move(child);
        }
        if (valid && node.tryUpgradeToExclusive(leaf)) break;
    }

    {
        SystemTransaction system;
        btreeLoggedChange<SetBulkLoadEpochRecord>(target, leaf, epoch);
        leaf.markModified(system.commit());
    }
    uint64_t ticket = 0;
    for (uint8_t** entry = range.begin; entry != range.end; ++entry) {
        auto writer = btreeRecordWriter();
        InsertEntryInEpochRecord record(target, leaf, BTreeNode::header(leaf.getPage()).count, reinterpret_cast<const std::byte*>(BTreeBulkLoadRange::keyOf(*entry)), writer);
        record.apply(leaf);
        logPageChange(leaf, writer);
        ticket = writer.finish();
    }
    leaf.releaseModified(ticket);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
