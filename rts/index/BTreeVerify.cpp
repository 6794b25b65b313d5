#include "rts/index/BTreeVerify.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeSearch.hpp"
#include "rts/index/BTreeTreeNode.hpp"
#include "rts/index/KeyDescription.hpp"
#include <string>
#include <unordered_set>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A fence a node's own fence must equal: a key in another node page
struct VerifyBound {
    /// The page holding the key
    const std::byte* page;
    /// Its end
    const std::byte* end;
    /// The key at its attribute first
    const std::byte* key;
    /// The first attribute held
    uint32_t first;
    /// Is the bound infinite?
    bool infinite;
};
//---------------------------------------------------------------------------
/// The walk of one check
class TreeChecker {
    /// The keys
    const KeyDescription& keys;
    /// The result
    BTreeCheckResult& result;
    /// The pages reached so far
    std::unordered_set<uint64_t> reached;

    /// Records a fault unless one was found before; false
    bool fail(uint64_t pageId, const std::string& what) {
        if (result.fault.empty()) result.fault = "page " + std::to_string(pageId) + ": " + what;
        return false;
    }
    /// Does a fence of the node equal the bound?
    bool fenceMatches(const BTreeTreeNode& node, const std::byte* fence, const VerifyBound& bound) const {
        if (node.isInfinite(fence) || bound.infinite) return node.isInfinite(fence) == bound.infinite;
        // Attributes below the bound's first are those of the parent's lower
        // fence; the caller checks them through the prefix rule
        BTreeStoredKey key{bound.page, bound.end, bound.key, bound.first};
        return BTreeSearch::compareStored(keys, bound.first, 0, node.getPage(), node.end(), node.fenceAttribute(const_cast<std::byte*>(fence), bound.first), key) == 0;
    }

    public:
    /// Constructor
    TreeChecker(const KeyDescription& keys, BTreeCheckResult& result) : keys(keys), result(result) {}

    /// Checks the subtree of a reference whose fences must equal the bounds
    bool checkNode(PageReference& reference, uint32_t parentLevel, const VerifyBound& lower, const VerifyBound& upper, bool hasRightNeighbour);
};
//---------------------------------------------------------------------------
bool TreeChecker::checkNode(PageReference& reference, uint32_t parentLevel, const VerifyBound& lower, const VerifyBound& upper, bool hasRightNeighbour)
// Header, order, fences and space of the node, then its children
{
    SharedGuard guard;
    fixShared(reference, guard, &BTreeNodeOwner::instance);
    uint64_t pageId = guard.getFrame()->pageId.load();
    if (!reached.insert(pageId).second) return fail(pageId, "reached twice");
    BTreeTreeNode node(guard, keys);
    ++result.nodes;
    uint32_t p = node.prefix(), count = node.count();
    if (node.level() > parentLevel) return fail(pageId, "level above its parent's");
    if (node.fenceSize() != keys.fullStride()) return fail(pageId, "wrong fence size");
    if (p >= keys.attributeCount || node.slotKeySize() != keys.entryStride(p)) return fail(pageId, "wrong prefix or slot size");
    // Fill: the slots end below the heap, which ends at the page end
    uint64_t slotsEnd = node.headerLength() + 2 * uint64_t(node.fenceSize()) + uint64_t(count) * node.slotStride();
    if (slotsEnd > node.heapStart() || node.heapStart() > node.getPageSize()) return fail(pageId, "slots overlap the string heap");
    if (node.usedBytes() > node.getPageSize()) return fail(pageId, "more used bytes than the page holds");
    if (!fenceMatches(node, node.lowerFence(), lower)) return fail(pageId, "lower fence differs from its parent's separator");
    if (!fenceMatches(node, node.upperFence(), upper)) return fail(pageId, "upper fence differs from its parent's separator");
    // The prefix rule and the order of the fences
    bool finite = !node.isInfinite(node.lowerFence()) && !node.isInfinite(node.upperFence());
    if (!finite && p) return fail(pageId, "prefix with an infinite fence");
    if (finite) {
        BTreeStoredKey upperKey{node.getPage(), node.end(), node.upperFence(), 0};
        if (BTreeSearch::compareStored(keys, 0, 0, node.getPage(), node.end(), node.lowerFence(), upperKey) >= 0) return fail(pageId, "fences out of order");
        if (BTreeNode::prefixLengthOf(keys, node.getPage(), node.end(), node.lowerFence(), node.getPage(), node.end(), node.upperFence(), 0) < p) return fail(pageId, "fences do not share the prefix");
    }
    // Order of the slots and containment in the fences
    std::byte* lowerAtPrefix = node.fenceAttribute(node.lowerFence(), p);
    std::byte* upperAtPrefix = node.fenceAttribute(node.upperFence(), p);
    uint64_t strings = node.fenceStringBytes(node.lowerFence(), 0) + node.fenceStringBytes(node.upperFence(), 0);
    uint32_t marked = 0, removed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        BTreeStoredKey slotKey{node.getPage(), node.end(), node.slot(i), p};
        if (i) {
            // Equal entries of a tuple whose key came back lie side by side; at most one of them is live
            int order = BTreeSearch::compareStored(keys, p, 0, node.getPage(), node.end(), node.slot(i - 1), slotKey);
            if (order > 0 || (order == 0 && (!node.isLeaf() || !(node.slotTid(i - 1) >> 62 || node.slotTid(i) >> 62)))) return fail(pageId, "slots out of order at " + std::to_string(i));
        }
        if (!node.isInfinite(node.lowerFence()) && BTreeSearch::compareStored(keys, p, 0, node.getPage(), node.end(), lowerAtPrefix, slotKey) > 0) return fail(pageId, "slot below the lower fence at " + std::to_string(i));
        if (!node.isInfinite(node.upperFence()) && BTreeSearch::compareStored(keys, p, 0, node.getPage(), node.end(), upperAtPrefix, slotKey) <= 0) return fail(pageId, "slot not below the upper fence at " + std::to_string(i));
        if (node.isLeaf()) {
            uint64_t flags = node.slotTid(i) >> 62;
            if (flags == 3) return fail(pageId, "entry both removed and marked");
            if (flags == 2) {
                ++removed;
                continue;
            }
            if (flags == 1) ++marked;
            ++result.liveEntries;
        }
        strings += node.slotStringBytes(i, p);
    }
    if (strings != node.heapUsed()) return fail(pageId, "heap bytes in use differ from the live strings");
    if (node.isLeaf()) {
        if (marked != node.markedCount() || removed != node.removedCount()) return fail(pageId, "marked or removed count differs from the entries");
        ++result.leaves;
        if (hasRightNeighbour && node.isUnderfull()) ++result.underfullNodes;
        return true;
    }
    if (hasRightNeighbour && node.isUnderfull()) ++result.underfullNodes;
    // Children: child i lies between separators i - 1 and i
    uint32_t level = node.level();
    for (uint32_t i = 0; i <= count; ++i) {
        VerifyBound childLower = i ? VerifyBound{node.getPage(), node.end(), node.slot(i - 1), p, false} : VerifyBound{node.getPage(), node.end(), node.lowerFence(), 0, node.isInfinite(node.lowerFence())};
        VerifyBound childUpper = i < count ? VerifyBound{node.getPage(), node.end(), node.slot(i), p, false} : VerifyBound{node.getPage(), node.end(), node.upperFence(), 0, node.isInfinite(node.upperFence())};
        PageReference& child = node.child(i);
        if (child.load() < 2) return fail(pageId, "child " + std::to_string(i) + " missing");
        if (!checkNode(child, level, childLower, childUpper, i < count)) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
BTreeCheckResult verifyBTree(BTreeIndexPartition& partition)
// Walks the tree from the root under shared latches, parent before child
{
    BTreeCheckResult result;
    if (partition.root.load() < 2) return result;
    TreeChecker checker(*partition.keyLayout, result);
    VerifyBound infinite{nullptr, nullptr, nullptr, 0, true};
    checker.checkNode(partition.root, ~0u, infinite, infinite, false);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
