#include "rts/index/BTreeSplit.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/Setting.hpp"
#include "rts/buffer/BufferManagerV.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/PageAllocator.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeKeyCopy.hpp"
#include "rts/index/BTreeLogShapeRecords.hpp"
#include "rts/index/BTreeLogSplitRecords.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeSearch.hpp"
#include "rts/index/BTreeTreeNode.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/SystemTransaction.hpp"
#include "rts/transaction/Transaction.hpp"
#include <algorithm>
#include <exception>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages
constexpr const char* btreeSplitSource = "rts/index/BTreeSplit";
/// Whether leaves filled in ascending order are split behind the last insert
TypedSetting<bool> sequentialSplitsSetting("sequentialsplits", "attempt sequential splits", true);
//---------------------------------------------------------------------------
/// The sizes of the parts of a node split at q
class SplitSizes {
    /// The node
    const BTreeTreeNode& node;

    /// The string bytes of slot i from attribute a
    uint64_t slotStrings(uint32_t i, uint32_t a) const { return node.slotStringBytes(i, a); }
    /// The prefix length of a part whose fences are the given fence and slot q
    uint32_t partPrefix(const std::byte* fence, uint32_t q) const { return node.partPrefix(fence, q); }

    public:
    /// Constructor
    explicit SplitSizes(const BTreeTreeNode& node) : node(node) {}

    /// The left part up to q: entries (or separators) before q, slot q as upper fence
    uint64_t left(uint32_t q) const {
        uint32_t p = partPrefix(node.lowerFence(), q);
        uint64_t stride = node.storedSize(p) + (node.isLeaf() ? 0 : 8);
        uint64_t total = node.headerLength() + 2 * uint64_t(node.fenceSize()) + node.fenceStringBytes(node.lowerFence(), 0) + slotStrings(q, 0);
        for (uint32_t i = 0; i < q; ++i)
            if (!node.isLeaf() || !node.isRemoved(i)) total += stride + slotStrings(i, p);
        return total;
    }
    /// The right part from q: for a leaf entries q on, for an inner node
    /// separators after q; slot q as lower fence
    uint64_t right(uint32_t q) const {
        uint32_t p = partPrefix(node.upperFence(), q);
        uint64_t stride = node.storedSize(p) + (node.isLeaf() ? 0 : 8);
        uint64_t total = node.headerLength() + 2 * uint64_t(node.fenceSize()) + node.fenceStringBytes(node.upperFence(), 0) + slotStrings(q, 0);
        for (uint32_t i = node.isLeaf() ? q : q + 1; i < node.count(); ++i)
            if (!node.isLeaf() || !node.isRemoved(i)) total += stride + slotStrings(i, p);
        return total;
    }
};
//---------------------------------------------------------------------------
/// The content of a node rebuilt on a fresh page: no dead heap bytes
uint64_t splitContentSize(const BTreeTreeNode& node)
// The accounting counts live strings only; removed slots are an upper bound
{
    return node.usedBytes();
}
//---------------------------------------------------------------------------
/// Moves the version chains of the entries of a new leaf from the old leaf's frame
void splitMoveVersions(const KeyDescription& keys, ExclusiveGuard& from, ExclusiveGuard& to)
// Chain by chain; an emptied table leaves its frame
{
    PageVersions* old = from.getVersions();
    if (!old) return;
    BTreeTreeNode target(to, keys);
    for (uint32_t i = 0; i < target.count(); ++i) {
        uint64_t tid = target.slotTid(i) & 0x0fffffffffffffffull;
        VersionChain* chain = old->extract(tid);
        if (!chain) continue;
        if (!to.getVersions()) to.setVersions(std::make_unique<PageVersions>());
        to.getVersions()->insert(tid, chain);
    }
    if (old->isEmpty()) from.destroyVersions();
}
//---------------------------------------------------------------------------
/// The candidate among lo .. hi - 1 whose slot q - scoreShift has the fewest
/// string bytes; a later candidate wins a tie only up to mid. lo when the
/// range holds at most one candidate.
uint32_t splitPositionAmong(const BTreeTreeNode& node, uint32_t lo, uint32_t hi, uint32_t mid, uint32_t scoreShift)
// One pass over the candidates
{
    if (lo + 1 >= hi) return lo;
    uint32_t best = lo;
    uint64_t bestBytes = node.slotStringBytes(lo - scoreShift, node.prefix());
    for (uint32_t q = lo + 1; q < hi; ++q) {
        uint64_t bytes = node.slotStringBytes(q - scoreShift, node.prefix());
        if (bytes < bestBytes || (bytes == bestBytes && q <= mid)) {
            best = q;
            bestBytes = bytes;
        }
    }
    return best;
}
//---------------------------------------------------------------------------
/// Fills a new page with an image of (a part of) a node of either kind
void splitWriteImage(const BTreeLogTarget& target, ExclusiveGuard& page, ExclusiveGuard& node, NodeImagePart part, uint32_t q)
// A leaf image or an inner image as the node is; a leaf image moves entries
{
    if (BTreeTreeNode(node, *target.keys).isLeaf()) btreeLoggedMove<LeafImageRecord>(target, page, node, part, q);
    else btreeLoggedChange<InnerImageRecord>(target, page, node, part, q);
}
//---------------------------------------------------------------------------
/// Materialises slot q of a node into a buffer of the current transaction's pool
void splitMaterialise(const BTreeTreeNode& node, uint32_t q, btreesplit::SeparatorBuffer& buffer)
// Replaces the buffer's content, growing it when needed
{
    KeyDescription& keys = node.getKeys();
    auto view = BTreeNodeKeyView::ofSlot(node.getPage(), node.slot(q));
    uint64_t length = keys.fullStride() + BTreeKeyCopy::nodeKeyStringBytes(keys, 0, view);
    MemoryPool& pool = currentTransaction()->memoryPool;
    if (buffer.length < length) {
        if (buffer.address) buffer.pool->deallocate(buffer.address, buffer.length);
        buffer.address = nullptr;
        buffer.pool = &pool;
        buffer.address = static_cast<std::byte*>(pool.allocate(length));
        buffer.length = length;
    }
    BTreeKeyCopy::materialiseNodeKey(keys, buffer.address, view);
}
//---------------------------------------------------------------------------
/// Does the parent have room for slot q of the node as a separator?
bool splitParentHasRoom(const BTreeTreeNode& parent, const BTreeTreeNode& node, uint32_t q)
// The separator is stored from the parent's prefix on
{
    uint64_t strings = node.stringBytes(node.lowerFence(), node.slot(q), node.prefix(), parent.prefix());
    return parent.freeBytes() >= int64_t(parent.slotKeySize() + 8 + strings);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
namespace btreesplit {
//---------------------------------------------------------------------------
unsigned nodeSizeClass(Database& database, uint64_t size)
// 54000 when not even the largest page holds the node
{
    unsigned sizeClass = BTreeNode::sizeClassFor(size);
    BufferManagerV* manager = database.getBufferManager();
    if (manager && sizeClass >= manager->getSizeClassCount()) throw RuntimeException(sqlstate::ProgramLimitExceeded, sourceMessage(btreeSplitSource, "index key too large"));
    return sizeClass;
}
//---------------------------------------------------------------------------
bool sequentialSplits()
// Read lazily on first use
{
    return sequentialSplitsSetting.get();
}
//---------------------------------------------------------------------------
uint32_t splitPositionInner(BTreeIndexPartition& partition, const std::byte* page)
// The middle, moved within 10 % towards the separator with the fewest string bytes
{
    BTreeTreeNode node(const_cast<std::byte*>(page), 0, *partition.keyLayout);
    uint32_t count = node.count(), mid = count / 2;
    if (!partition.keyLayout->hasStrings) return mid;
    uint32_t spread = static_cast<uint32_t>(count * 0.1);
    return splitPositionAmong(node, mid - spread, std::min(count - 1, mid + spread), mid, 0);
}
//---------------------------------------------------------------------------
uint32_t splitPositionLeaf(BTreeIndexPartition& partition, const std::byte* page)
// As for inner nodes, candidate q scored by entry q - 1
{
    BTreeTreeNode node(const_cast<std::byte*>(page), 0, *partition.keyLayout);
    uint32_t count = node.count(), mid = count / 2;
    if (!partition.keyLayout->hasStrings) return mid;
    uint32_t spread = static_cast<uint32_t>(count * 0.1);
    return splitPositionAmong(node, std::max<uint32_t>(mid - spread, 1), std::min(count, mid + spread), mid, 1);
}
//---------------------------------------------------------------------------
void moveDown(BTreeIndexPartition& partition, ExclusiveGuard& node, uint64_t size)
// The new page holds at least the node's whole content: a node never
// overflows the page it is pushed into
{
    const KeyDescription& keys = *partition.keyLayout;
    BTreeTreeNode view(node, keys);
    bool leaf = view.isLeaf();
    uint32_t level = view.level() + 1;
    unsigned sizeClass = nodeSizeClass(*partition.database, std::max(size, splitContentSize(view)));
    BTreeLogTarget target = partition.logTarget();
    SystemTransaction system;
    PageReference holder;
    ExclusiveGuard child;
    auto changed = partition.database->allocateLoggedPage(child, holder, &BTreeNodeOwner::instance, sizeClass);
    splitWriteImage(target, child, node, NodeImagePart::Whole, 0);
    if (leaf) child.setVersions(node.takeVersions());
    btreeLoggedChange<NewRootRecord>(target, node, level, holder);
    uint64_t ticket = system.commit();
    changed.releaseModified(ticket);
    child.releaseModified(ticket);
    node.releaseModified(ticket);
}
//---------------------------------------------------------------------------
/// Moves a node to a larger page (both kinds)
static void growNode(BTreeIndexPartition& partition, ExclusiveGuard& parent, ExclusiveGuard& node, uint32_t position, uint64_t size)
// The new page's allocation is published before the system transaction's
// log is opened, and holds no allocator page for the freeing of the old one
{
    const KeyDescription& keys = *partition.keyLayout;
    BTreeTreeNode view(node, keys);
    bool leaf = view.isLeaf();
    unsigned sizeClass = nodeSizeClass(*partition.database, std::max(size, splitContentSize(view)));
    BTreeLogTarget target = partition.logTarget();
    Database& database = *partition.database;
    SystemTransaction system;
    PageReference holder;
    ExclusiveGuard grown;
    database.allocatePublishedPage(grown, holder, &BTreeNodeOwner::instance, sizeClass);
    system.logged();
    splitWriteImage(target, grown, node, NodeImagePart::Whole, 0);
    if (leaf) grown.setVersions(node.takeVersions());
    PageReference old;
    old.moveFrom(BTreeTreeNode(parent, keys).child(position));
    btreeLoggedChange<SetChildRecord>(target, parent, position, holder);
    // Without the old page the tree is whole: a failed free commits too
    std::exception_ptr failure;
    auto freed = database.freePageOrSetAside(old, node, failure);
    uint64_t ticket = system.commit();
    freed.releaseModified(ticket);
    grown.releaseModified(ticket);
    parent.releaseModified(ticket);
    if (failure) std::rethrow_exception(failure);
}
//---------------------------------------------------------------------------
void growInner(BTreeIndexPartition& partition, ExclusiveGuard& parent, ExclusiveGuard& node, uint32_t position, uint64_t size)
// See growNode
{
    growNode(partition, parent, node, position, size);
}
//---------------------------------------------------------------------------
void growLeaf(BTreeIndexPartition& partition, ExclusiveGuard& parent, ExclusiveGuard& leaf, uint32_t position, uint64_t size)
// See growNode
{
    growNode(partition, parent, leaf, position, size);
}
//---------------------------------------------------------------------------
/// Splits a node at q (both kinds): image, truncation, separator
static void splitNode(BTreeIndexPartition& partition, ExclusiveGuard& parent, ExclusiveGuard& node, uint32_t q, uint64_t size, bool newTakesRight)
// The new page is at least as large as the part it takes
{
    const KeyDescription& keys = *partition.keyLayout;
    BTreeTreeNode view(node, keys);
    bool leaf = view.isLeaf();
    SplitSizes sizes(view);
    uint64_t part = newTakesRight ? sizes.right(q) : sizes.left(q);
    unsigned sizeClass = nodeSizeClass(*partition.database, std::max(size, part));
    BTreeLogTarget target = partition.logTarget();
    SystemTransaction system;
    PageReference holder;
    ExclusiveGuard created;
    auto changed = partition.database->allocateLoggedPage(created, holder, &BTreeNodeOwner::instance, sizeClass);
    NodeImagePart imagePart = newTakesRight ? NodeImagePart::Right : NodeImagePart::Left;
    splitWriteImage(target, created, node, imagePart, q);
    btreeLoggedChange<TruncateNodeRecord>(target, node, leaf ? BTreeRecordType::TruncateLeaf : BTreeRecordType::TruncateInner, q, newTakesRight);
    if (leaf) splitMoveVersions(keys, node, created);
    {
        // The separator is the upper fence of the left part
        ExclusiveGuard& left = newTakesRight ? node : created;
        BTreeTreeNode leftView(left, keys);
        BTreeTreeNode parentView(parent, keys);
        std::byte* fence = leftView.upperFence();
        BTreeStoredKey separator{leftView.getPage(), leftView.end(), fence, 0};
        uint32_t slot = BTreeSearch::innerLowerBoundStored(keys, parentView.getPage(), parentView.getPageSize(), separator, 0);
        btreeLoggedChange<InsertSeparatorRecord>(target, parent, slot, holder, static_cast<const std::byte*>(leftView.getPage()), static_cast<const std::byte*>(fence), newTakesRight);
    }
    uint64_t ticket = system.commit();
    changed.releaseModified(ticket);
    created.releaseModified(ticket);
    node.releaseModified(ticket);
    parent.releaseModified(ticket);
}
//---------------------------------------------------------------------------
void splitInner(BTreeIndexPartition& partition, ExclusiveGuard& parent, ExclusiveGuard& node, uint32_t q, uint64_t size, bool newTakesRight)
// See splitNode
{
    splitNode(partition, parent, node, q, size, newTakesRight);
}
//---------------------------------------------------------------------------
void splitLeaf(BTreeIndexPartition& partition, ExclusiveGuard& parent, ExclusiveGuard& leaf, uint32_t q, uint64_t size, bool newTakesRight)
// See splitNode
{
    splitNode(partition, parent, leaf, q, size, newTakesRight);
}
//---------------------------------------------------------------------------
void splitLeafForInsert(BTreeIndexPartition& partition, const std::byte* key, uint32_t ignoredSuffix, ExclusiveGuard& parent, ExclusiveGuard& leaf, uint32_t position)
// Sequential split, middle split, or growth for a leaf of fewer than two entries
{
    const KeyDescription& keys = *partition.keyLayout;
    BTreeTreeNode view(leaf, keys);
    BTreeTreeNode parentView(parent, keys);
    bool strings = keys.hasStrings;
    uint32_t count = view.count();
    uint64_t stringBytes = BTreeTreeNode::tupleStringBytes(keys, key, view.prefix());
    uint64_t need = view.slotKeySize() + stringBytes;
    uint64_t pageSize = view.getPageSize();
    SplitSizes sizes(view);
    uint64_t grownSize = BTreeTreeNode::leafHeader + 2 * uint64_t(view.fenceSize()) + uint64_t(count) * view.slotKeySize() + view.heapUsed() + need;
    // Sequential split behind the last insert
    if (view.insertCount() > 0 && uint64_t(view.sequentialInsertCount()) * 10 >= uint64_t(view.insertCount()) * 9 && sequentialSplits() && count >= 2) {
        uint32_t q = std::min(count - 1, view.lastInsertPosition() + 1);
        if (q >= 1) {
            if (!strings) return splitLeaf(partition, parent, leaf, q, partition.minimumNodeSize, true);
            if (splitParentHasRoom(parentView, view, q) && view.compareTuple(0, view.slot(q), key) <= 0) return splitLeaf(partition, parent, leaf, q, sizes.right(q) + need, true);
        }
    }
    if (!strings) {
        if (count < 2) return growLeaf(partition, parent, leaf, position, grownSize);
        return splitLeaf(partition, parent, leaf, splitPositionLeaf(partition, view.getPage()), partition.minimumNodeSize, true);
    }
    if (count < 2) return growLeaf(partition, parent, leaf, position, grownSize);
    uint32_t q = splitPositionLeaf(partition, view.getPage());
    if (!splitParentHasRoom(parentView, view, q)) {
        SeparatorBuffer buffer;
        splitMaterialise(view, q, buffer);
        uint32_t level = parentView.level();
        parent.release();
        leaf.release();
        return makeRoomForSeparator(partition, key, ignoredSuffix, level, buffer);
    }
    if (view.compareTuple(0, view.slot(q), key) > 0) {
        uint64_t left = sizes.left(q), right = sizes.right(q);
        if (left + need <= pageSize) return splitLeaf(partition, parent, leaf, q, right, true);
        if (right <= pageSize) return splitLeaf(partition, parent, leaf, q, left + need, false);
        return growLeaf(partition, parent, leaf, position, grownSize);
    }
    splitLeaf(partition, parent, leaf, q, sizes.right(q) + need, true);
}
//---------------------------------------------------------------------------
void splitInnerForInsert(BTreeIndexPartition& partition, const std::byte* key, uint32_t ignoredSuffix, ExclusiveGuard& parent, ExclusiveGuard& node, uint32_t)
// At the split position; the parent makes room first when it cannot take the separator
{
    const KeyDescription& keys = *partition.keyLayout;
    BTreeTreeNode view(node, keys);
    BTreeTreeNode parentView(parent, keys);
    uint32_t q = splitPositionInner(partition, view.getPage());
    if (!keys.hasStrings) return splitInner(partition, parent, node, q, partition.minimumNodeSize, true);
    if (splitParentHasRoom(parentView, view, q)) return splitInner(partition, parent, node, q, SplitSizes(view).right(q), true);
    SeparatorBuffer buffer;
    splitMaterialise(view, q, buffer);
    uint32_t level = parentView.level();
    parent.release();
    node.release();
    makeRoomForSeparator(partition, key, ignoredSuffix, level, buffer);
}
//---------------------------------------------------------------------------
bool splitForSeparator(BTreeIndexPartition& partition, OptimisticGuard* parentGuard, OptimisticGuard& nodeGuard, uint32_t position, uint32_t& level, SeparatorBuffer& buffer, bool sequential)
// Split with the separator going up, growth of a node without separators,
// or the root pushed down
{
    const KeyDescription& keys = *partition.keyLayout;
    if (!parentGuard) {
        ExclusiveGuard root;
        if (!nodeGuard.tryUpgradeToExclusive(root)) return false;
        BTreeTreeNode view(root, keys);
        uint64_t stringBytes = BTreeTreeNode::tupleStringBytes(keys, buffer.address, view.prefix());
        uint64_t size = view.count() ? partition.minimumNodeSize : 48 + 2 * uint64_t(view.fenceSize()) + view.heapUsed() + view.slotKeySize() + 8 + stringBytes;
        moveDown(partition, root, size);
        return true;
    }
    ExclusiveGuard parent, node;
    if (!parentGuard->tryUpgradeToExclusive(parent)) return false;
    if (!nodeGuard.tryUpgradeToExclusive(node)) return false;
    BTreeTreeNode view(node, keys);
    BTreeTreeNode parentView(parent, keys);
    uint64_t stringBytes = BTreeTreeNode::tupleStringBytes(keys, buffer.address, view.prefix());
    uint64_t slotNeed = view.slotKeySize() + 8 + stringBytes;
    uint32_t count = view.count();
    if (!count) {
        growInner(partition, parent, node, position, 48 + 2 * uint64_t(view.fenceSize()) + view.heapUsed() + slotNeed);
        return true;
    }
    uint32_t q = sequential ? count - 1 : splitPositionInner(partition, view.getPage());
    if (!splitParentHasRoom(parentView, view, q)) {
        ++level;
        splitMaterialise(view, q, buffer);
        return false;
    }
    SplitSizes sizes(view);
    if (view.compareTuple(0, view.slot(q), buffer.address) > 0) splitInner(partition, parent, node, q, sizes.left(q) + slotNeed, false);
    else splitInner(partition, parent, node, q, sizes.right(q) + slotNeed, true);
    return true;
}
//---------------------------------------------------------------------------
void makeRoomForSeparator(BTreeIndexPartition& partition, const std::byte* key, uint32_t ignoredSuffix, uint32_t level, SeparatorBuffer& buffer)
// Descends optimistically to the target level; repeats until the node there
// has room or was split, aiming higher when its parent must make room first
{
    const KeyDescription& keys = *partition.keyLayout;
    while (true) {
        OptimisticGuard parent, node;
        uint32_t position = 0;
        fixOptimistic(partition.root, node, &BTreeNodeOwner::instance);
        bool restart = false;
        while (true) {
            BTreeTreeNode view(node, keys);
            uint32_t nodeLevel = view.level();
            if (nodeLevel <= level || nodeLevel == 0) break;
            uint32_t child = BTreeSearch::innerUpperBoundTuple(keys, view.getPage(), view.getPageSize(), key, ignoredSuffix);
            if (!node.isValid() || child > view.count()) {
                restart = true;
                break;
            }
            PageReference& reference = view.child(child);
            OptimisticGuard childGuard;
            if (!node.tryFixChild(reference, childGuard)) {
                SharedGuard latched;
                OptimisticGuard probe;
                probe.copyFrom(node);
                if (!probe.tryUpgradeToShared(latched)) {
                    restart = true;
                    break;
                }
                fixOptimistic(reference, childGuard, &BTreeNodeOwner::instance);
                latched.downgradeToOptimistic(node);
            }
            parent.copyFrom(node);
            position = child;
            node.copyFrom(childGuard);
        }
        if (restart) continue;
        BTreeTreeNode view(node, keys);
        if (view.isLeaf()) break;
        uint64_t stringBytes = BTreeTreeNode::tupleStringBytes(keys, buffer.address, view.prefix());
        bool room = view.freeBytes() >= int64_t(view.slotKeySize() + 8 + stringBytes);
        if (!node.isValid()) continue;
        if (room) break;
        uint32_t target = level;
        if (splitForSeparator(partition, parent.isEmpty() ? nullptr : &parent, node, position, target, buffer, false)) break;
        level = target;
    }
    if (buffer.address) buffer.pool->deallocate(buffer.address, buffer.length);
    buffer.address = nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
