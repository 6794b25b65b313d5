#include "rts/index/BTreeDescent.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/database/Database.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeLogEntryRecords.hpp"
#include "rts/index/BTreeLogShapeRecords.hpp"
#include "rts/index/BTreeKeyCopy.hpp"
#include "rts/index/BTreeMerge.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeSplit.hpp"
#include "rts/index/BTreeTreeNode.hpp"
#include "rts/storage/DescentPath.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include "rts/transaction/Transaction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The forms of the key a descent follows
enum class DescentKeyForm : uint8_t { Tuple, Node, Record };
//---------------------------------------------------------------------------
/// The key of a descent and how it compares against node elements
struct DescentKey {
    /// The form
    DescentKeyForm form;
    /// The key: tuple form at attribute 0, node form a full key, record form
    /// at its first stored attribute
    const std::byte* key;
    /// Where its strings resolve (node and record forms)
    const std::byte* base = nullptr;
    /// The end of its strings
    const std::byte* end = nullptr;
    /// The first stored attribute of a record-form key
    uint32_t first = 0;
    /// The attributes left out of comparisons
    uint32_t ignoredSuffix = 0;

    /// An element of the node with attributes from its prefix against the key
    int32_t compare(const BTreeTreeNode& node, const std::byte* element) const {
        if (form == DescentKeyForm::Tuple) return node.compareTuple(ignoredSuffix, element, key);
        return node.compareStored(ignoredSuffix, element, base, end, key, first);
    }
    /// A fence of the node against the key, from attribute 0
    int32_t compareFence(const BTreeTreeNode& node, const std::byte* fence) const {
        if (form == DescentKeyForm::Tuple) return node.compareFenceTuple(ignoredSuffix, fence, key);
        return node.compareFenceStored(ignoredSuffix, fence, base, end, key);
    }
};
//---------------------------------------------------------------------------
/// The kinds of descent
enum class DescentKind : uint8_t { Insert, Remove, Lookup, Next, Redo };
//---------------------------------------------------------------------------
/// The child position of the key in an inner node: the number of
/// separators that order before it (lower bound) or not after it (upper
/// bound), by the uniform binary search
uint32_t descentChildPosition(const BTreeTreeNode& node, const DescentKey& key, bool upperBound)
// Power-of-two steps, floor(log2(count)) + 1 comparisons
{
    uint32_t count = node.count();
    if (!count) return 0;
    uint32_t n = node.getKeys().attributeCount;
    bool nothingToCompare = key.ignoredSuffix >= n - node.prefix();
    auto advances = [&](uint32_t i) {
        if (nothingToCompare) return upperBound;
        int32_t result = key.compare(node, node.slot(i));
        return upperBound ? result <= 0 : result < 0;
    };
    uint32_t step = uint32_t(1) << (31 - __builtin_clz(count));
    int64_t base = count - step;
    if (!advances(static_cast<uint32_t>(base))) base = -1;
    for (step /= 2; step; step /= 2)
        if (advances(static_cast<uint32_t>(base + step))) base += step;
    return static_cast<uint32_t>(base + 1);
}
//---------------------------------------------------------------------------
/// Does the key lie within the node's fences?
bool descentWithinFences(const BTreeTreeNode& node, const DescentKey& key, bool strictLower)
// Finite fences only; a finite fence that cannot be compared fails
{
    bool nothingToCompare = key.ignoredSuffix >= node.getKeys().attributeCount;
    std::byte* lower = node.lowerFence();
    if (!node.isInfinite(lower)) {
        if (nothingToCompare) return false;
        int32_t result = key.compareFence(node, lower);
        if (strictLower ? result >= 0 : result > 0) return false;
    }
    std::byte* upper = node.upperFence();
    if (!node.isInfinite(upper)) {
        if (nothingToCompare) return false;
        if (key.compareFence(node, upper) <= 0) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
/// The failed attempts of a descent after which the thread gives up the
/// latches it keeps
constexpr uint32_t keptLatchesRetries = 64;
//---------------------------------------------------------------------------
/// The descent machinery of one call
class Descent {
    /// The partition
    BTreeIndexPartition& partition;
    /// The keys
    const KeyDescription& keys;
    /// The path
    DescentPath& path;
    /// The key
    const DescentKey& key;
    /// The kind
    DescentKind kind;
    /// Has the descent arrived at a leaf before?
    bool arrived = false;

    /// Takes the starting node: the innermost remembered node or the root
    void start(OptimisticGuard& node, uint32_t& position, bool& fromRoot);
    /// Steps down to a leaf; false when the descent must start over
    bool stepDown(OptimisticGuard& node, bool fromRoot);

    public:
    /// Constructor
    Descent(BTreeIndexPartition& partition, DescentPath& path, const DescentKey& key, DescentKind kind) : partition(partition), keys(*partition.keyLayout), path(path), key(key), kind(kind) {}

    /// Descends to a leaf and latches it: exclusively for the insert, remove
    /// and redo descents, shared otherwise
    void run(ExclusiveGuard* exclusive, SharedGuard* shared);
};
//---------------------------------------------------------------------------
void Descent::start(OptimisticGuard& node, uint32_t& position, bool& fromRoot)
// The innermost node the path remembers, else the root (created as a leaf
// when the tree has none yet); reserves the path for the root's level
{
    if (partition.root.load() < 2) btreedescent::createRootLeaf(partition);
    // A change that upgraded the innermost guard and then failed left it empty
    if (!path.isEmpty()) {
        path.pop(node, position);
        if (!node.isEmpty()) {
            fromRoot = false;
            return;
        }
        path.clear();
    }
    fromRoot = true;
    fixOptimistic(partition.root, node, &BTreeNodeOwner::instance);
    position = 0;
    BTreeTreeNode view(node, keys);
    uint32_t level = view.level();
    if (node.isValid()) path.reserve(level);
}
//---------------------------------------------------------------------------
void Descent::run(ExclusiveGuard* exclusive, SharedGuard* shared)
// Loops until a leaf is latched; every failure starts over. A node that
// stays latched may be held by a thread that waits for a latch this one
// keeps: the kept latches go after a number of failures.
{
    for (uint32_t attempts = 1;; ++attempts) {
        if (attempts % keptLatchesRetries == 0) keptlatches::releaseAll();
        OptimisticGuard node;
        uint32_t position;
        bool fromRoot;
        start(node, position, fromRoot);
        if (!stepDown(node, fromRoot)) continue;
        // At the leaf: node is its guard
        BTreeTreeNode leaf(node, keys);
        if (kind == DescentKind::Insert) {
            uint64_t strings = BTreeTreeNode::tupleStringBytes(keys, key.key, leaf.prefix());
            uint64_t need = leaf.slotKeySize() + strings;
            uint64_t count = leaf.count();
            uint64_t used = 2 * uint64_t(leaf.fenceSize()) + count * leaf.slotKeySize() + leaf.heapUsed();
            uint64_t pageSize = leaf.getPageSize();
            uint64_t heapUsed = leaf.heapUsed();
            uint32_t fenceSize = leaf.fenceSize();
            uint32_t slotKeySize = leaf.slotKeySize();
            if (!node.isValid()) continue;
            if (pageSize - BTreeTreeNode::leafHeader >= used + need) {
                if (node.tryUpgradeToExclusive(*exclusive)) return;
                continue;
            }
            if (path.isEmpty()) {
                ExclusiveGuard root;
                if (!node.tryUpgradeToExclusive(root)) continue;
                uint64_t size = count > 1 ? partition.minimumNodeSize : BTreeTreeNode::leafHeader + 2 * uint64_t(fenceSize) + (count + 1) * slotKeySize + heapUsed + strings;
                btreesplit::moveDown(partition, root, size);
                continue;
            }
            OptimisticGuard parentGuard;
            uint32_t parentPosition;
            path.pop(parentGuard, parentPosition);
            ExclusiveGuard parent, leafLatch;
            if (!parentGuard.tryUpgradeToExclusive(parent)) continue;
            if (!node.tryUpgradeToExclusive(leafLatch)) continue;
            btreesplit::splitLeafForInsert(partition, key.key, key.ignoredSuffix, parent, leafLatch, parentPosition);
            continue;
        }
        if (!arrived) {
            arrived = true;
            bool done = exclusive ? btreedescent::prepareLeafExclusive(partition, path, node, *exclusive) : btreedescent::prepareLeafShared(partition, path, node, *shared);
            if (done) return;
            continue;
        }
        if (exclusive ? node.tryUpgradeToExclusive(*exclusive) : node.tryUpgradeToShared(*shared)) return;
    }
}
//---------------------------------------------------------------------------
bool Descent::stepDown(OptimisticGuard& node, bool fromRoot)
// Inner nodes down to a leaf, checking the start, merging or splitting on the
// way; node ends as the leaf's guard
{
    bool starting = true;
    while (true) {
        BTreeTreeNode view(node, keys);
        if (view.isLeaf()) {
            if (!node.isValid()) return false;
            return true;
        }
        if (starting) {
            // The starting node must be current and hold the key
            if (!node.isValid()) return false;
            if (!fromRoot && !descentWithinFences(view, key, kind == DescentKind::Lookup)) return false;
            if (!node.isValid()) return false;
            // The insert descent makes room in the node it starts at
            if (kind == DescentKind::Insert && view.freeBytes() < int64_t(view.slotKeySize()) + 8) {
                uint64_t used = view.usedBytes();
                ExclusiveGuard latched;
                if (!node.tryUpgradeToExclusive(latched)) return false;
                btreesplit::moveDown(partition, latched, std::max<uint64_t>(partition.minimumNodeSize, used + view.slotKeySize() + 8));
                return false;
            }
            starting = false;
        }
        if (kind != DescentKind::Insert) {
            // Other descents offer each inner node they pass for a merge
            OptimisticGuard continued = btreemerge::mergeCheckInner(partition, path.isEmpty() ? nullptr : &path.back(), node);
            if (continued.isEmpty()) return false;
            node.copyFrom(continued);
        } else if (view.freeBytes() < int64_t(view.slotKeySize()) + 8 && view.count() >= 1) {
            // The insert descent splits a full inner node before entering it
            if (!node.isValid()) return false;
            if (path.isEmpty()) return false;
            OptimisticGuard parentGuard;
            uint32_t parentPosition;
            path.pop(parentGuard, parentPosition);
            ExclusiveGuard parent, latched;
            if (!parentGuard.tryUpgradeToExclusive(parent)) return false;
            if (!node.tryUpgradeToExclusive(latched)) return false;
            btreesplit::splitInnerForInsert(partition, key.key, key.ignoredSuffix, parent, latched, parentPosition);
            return false;
        }
        // The child that covers the key, fixed in memory under a shared latch
        // when it is not resident
        bool upperBound = kind != DescentKind::Lookup;
        uint32_t childPosition = descentChildPosition(view, key, upperBound);
        if (childPosition > view.count()) return false;
        PageReference& childReference = view.child(childPosition);
        OptimisticGuard child;
        if (!node.tryFixChild(childReference, child)) {
            if (!node.isValid()) return false;
            SharedGuard latched;
            OptimisticGuard probe;
            probe.copyFrom(node);
            if (!probe.tryUpgradeToShared(latched)) return false;
            fixOptimistic(childReference, child, &BTreeNodeOwner::instance);
            latched.downgradeToOptimistic(node);
            if (!node.isValid()) return false;
        }
        // Remember the node on the path and go down
        path.push(node, childPosition);
        node.copyFrom(child);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
BTreeLogTarget BTreeIndexPartition::logTarget() const
// The index number from the owning index
{
    return BTreeLogTarget{keyLayout, BTreeLogTarget::makeIndexWord(index->getIndexNumber(), partitionNumber)};
}
//---------------------------------------------------------------------------
namespace btreedescent {
//---------------------------------------------------------------------------
void createRootLeaf(BTreeIndexPartition& partition)
// Under the root mutex, in a system transaction. The segment directory's
// root goes into the directory anchor; any other root is registered as the
// index's segment before the formatting is logged.
{
    std::lock_guard lock(partition.rootMutex);
    if (partition.root.load() >= 2) return;
    Database& database = *partition.database;
    unsigned sizeClass = BTreeNode::sizeClassFor(partition.minimumNodeSize);
    SystemTransaction system;
    ExclusiveGuard anchor, leaf;
    if (partition.index->getIndexNumber() == PartitionedIndex::directoryIndexNumber) {
        PageId pageId = database.allocatePublishedPage(leaf, partition.root, &BTreeNodeOwner::instance, sizeClass);
        system.logged();
        fixExclusive(database.getRootPage(), anchor, &DatabaseRootPageOwner::instance);
        btreeLoggedChange<SetDirectoryRootRecord>(partition.logTarget(), anchor, uint64_t(pageId));
    } else {
        database.allocateSegmentRoot(partition.index->segmentId(), partition.partitionNumber, leaf, partition.root, &BTreeNodeOwner::instance, sizeClass);
        system.logged();
    }
    btreeLoggedChange<FormatLeafRecord>(partition.logTarget(), leaf);
    uint64_t ticket = system.commit();
    leaf.releaseModified(ticket);
    if (!anchor.isEmpty()) anchor.releaseModified(ticket);
}
//---------------------------------------------------------------------------
void descendForInsert(BTreeIndexPartition& partition, DescentPath& path, const std::byte* key, uint32_t ignoredSuffix, ExclusiveGuard& leaf)
// The tuple-form key, upper bounds, splits on the way
{
    DescentKey descentKey{DescentKeyForm::Tuple, key};
    descentKey.ignoredSuffix = ignoredSuffix;
    Descent(partition, path, descentKey, DescentKind::Insert).run(&leaf, nullptr);
}
//---------------------------------------------------------------------------
void descendForRemove(BTreeIndexPartition& partition, DescentPath& path, const std::byte* key, uint32_t ignoredSuffix, ExclusiveGuard& leaf)
// The tuple-form key, upper bounds, merges on the way
{
    DescentKey descentKey{DescentKeyForm::Tuple, key};
    descentKey.ignoredSuffix = ignoredSuffix;
    Descent(partition, path, descentKey, DescentKind::Remove).run(&leaf, nullptr);
}
//---------------------------------------------------------------------------
void descendForLookup(BTreeIndexPartition& partition, DescentPath& path, const std::byte* key, uint32_t ignoredSuffix, SharedGuard& leaf)
// The tuple-form key, lower bounds
{
    DescentKey descentKey{DescentKeyForm::Tuple, key};
    descentKey.ignoredSuffix = ignoredSuffix;
    Descent(partition, path, descentKey, DescentKind::Lookup).run(nullptr, &leaf);
}
//---------------------------------------------------------------------------
void descendForNext(BTreeIndexPartition& partition, DescentPath& path, const std::byte* fenceBase, const std::byte* fenceEnd, const std::byte* fence, uint32_t ignoredSuffix, SharedGuard& leaf)
// The node-form fence, upper bounds
{
    DescentKey descentKey{DescentKeyForm::Node, fence, fenceBase, fenceEnd};
    descentKey.ignoredSuffix = ignoredSuffix;
    Descent(partition, path, descentKey, DescentKind::Next).run(nullptr, &leaf);
}
//---------------------------------------------------------------------------
void descendForRedo(BTreeIndexPartition& partition, DescentPath& path, const std::byte* key, uint32_t keyFirst, uint32_t ignoredSuffix, ExclusiveGuard& leaf)
// The record-form key: its strings are offsets from its first attribute
{
    uint64_t length = BTreeKeyCopy::storedKeyLength(*partition.keyLayout, key, keyFirst);
    DescentKey descentKey{DescentKeyForm::Record, key, key, key + length, keyFirst};
    descentKey.ignoredSuffix = ignoredSuffix;
    Descent(partition, path, descentKey, DescentKind::Redo).run(&leaf, nullptr);
}
//---------------------------------------------------------------------------
/// The common leaf preparation; the latch is exclusive whenever exclusive is set
static bool prepareLeaf(BTreeIndexPartition& partition, DescentPath& path, OptimisticGuard& leafGuard, ExclusiveGuard& exclusive, SharedGuard& shared, bool wantExclusive)
// Prunes the leaf's old versions, clears its bulk-load epoch flags once every
// transaction sees the epoch, runs leaf maintenance, and offers an underfull
// leaf for a merge with its right neighbour
{
    Transaction* transaction = currentTransaction();
    if (transaction->isReplaying()) return wantExclusive ? leafGuard.tryUpgradeToExclusive(exclusive) : leafGuard.tryUpgradeToShared(shared);
    const KeyDescription& keys = *partition.keyLayout;
    OptimisticGuard probe;
    probe.copyFrom(leafGuard);
    if (wantExclusive) {
        if (!probe.tryUpgradeToExclusive(exclusive)) return false;
    } else if (!probe.tryUpgradeToShared(shared)) {
        return false;
    }
    auto upgrade = [&]() {
        if (!exclusive.isEmpty()) return true;
        return exclusive.fromLastShared(shared);
    };
    if (exclusive.isEmpty() ? shared.getFrame()->versions : exclusive.getFrame()->versions) {
        if (upgrade()) {
            if (exclusive.getVersions()->prune()) exclusive.destroyVersions();
        }
    }
    BTreeTreeNode leaf(exclusive.isEmpty() ? static_cast<PageGuard&>(shared) : exclusive, keys);
    if (leaf.bulkLoadEpoch() != ~uint64_t(0) && transaction->everyoneSeesEpoch(leaf.bulkLoadEpoch()) && upgrade()) {
        SystemTransaction system;
        btreeLoggedChange<ClearEpochFlagsRecord>(partition.logTarget(), exclusive);
        exclusive.markModified(system.commit());
    }
    if (leaf.needsMaintenance() && upgrade()) btreemerge::leafMaintenance(partition, exclusive);
    PageGuard& held = exclusive.isEmpty() ? static_cast<PageGuard&>(shared) : exclusive;
    if (!held.getFrame()->versions && !path.isEmpty() && path.back().position < BTreeTreeNode(path.back().guard, keys).count() && (leaf.count() == 0 || leaf.isUnderfull())) {
        // Offer the leaf for a merge with its right neighbour
        OptimisticGuard released;
        if (!exclusive.isEmpty()) exclusive.downgradeToOptimistic(released);
        else shared.downgradeToOptimistic(released);
        DescentPath::Element& parent = path.back();
        if (btreemerge::tryMergeLeaf(partition, parent, released, parent.position)) return false;
        leafGuard.copyFrom(released);
        return wantExclusive ? released.tryUpgradeToExclusive(exclusive) : released.tryUpgradeToShared(shared);
    }
    if (!wantExclusive && !exclusive.isEmpty()) {
        SharedGuard downgraded;
        exclusive.downgradeToShared(downgraded);
        shared = std::move(downgraded);
    }
    return true;
}
//---------------------------------------------------------------------------
bool prepareLeafShared(BTreeIndexPartition& partition, DescentPath& path, OptimisticGuard& leafGuard, SharedGuard& leaf)
// With a shared latch, upgraded only while the thread is the only reader
{
    ExclusiveGuard exclusive;
    return prepareLeaf(partition, path, leafGuard, exclusive, leaf, false);
}
//---------------------------------------------------------------------------
bool prepareLeafExclusive(BTreeIndexPartition& partition, DescentPath& path, OptimisticGuard& leafGuard, ExclusiveGuard& leaf)
// With the exclusive latch throughout
{
    SharedGuard shared;
    return prepareLeaf(partition, path, leafGuard, leaf, shared, true);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
