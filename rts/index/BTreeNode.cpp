#include "rts/index/BTreeNode.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageMemory.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/index/BTreeSearch.hpp"
#include "rts/index/KeyDescription.hpp"
#include <bit>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
BTreeNodeOwner BTreeNodeOwner::instance;
//---------------------------------------------------------------------------
BTreeTidWord BTreeNode::tidWordOf(const KeyDescription& keys, std::byte* node, std::byte* slot)
// The tid word is the last attribute; the slot starts at attribute prefixLength
{
    uint32_t prefix = header(node).prefixLength;
    return BTreeTidWord(slot + keys.attributes.back().offset - keys.attributes[prefix].offset);
}
//---------------------------------------------------------------------------
BTreeTidWord BTreeNode::fenceTidWord(const KeyDescription& keys, std::byte* fence)
// A fence is a full key
{
    return BTreeTidWord(fence + keys.attributes.back().offset);
}
//---------------------------------------------------------------------------
void BTreeNode::writeInfiniteFence(const KeyDescription& keys, std::byte* destination)
// Zeroes, then the infinite tid word
{
    PageMemory::fill(destination, 0, keys.fullStride());
    fenceTidWord(keys, destination) = infiniteTid;
}
//---------------------------------------------------------------------------
void BTreeNode::formatLeafNode(const KeyDescription& keys, std::byte* node, uint64_t pageSize)
// Every header field but the LSN and the level; the fences lie adjacent
{
    auto& leaf = leafHeader(node);
    uint32_t fenceSize = keys.fullStride();
    leaf.node.prefixLength = 0;
    leaf.node.fenceSize = fenceSize;
    leaf.node.slotKeySize = fenceSize;
    leaf.node.count = 0;
    leaf.node.heapStart = static_cast<uint32_t>(pageSize);
    leaf.node.heapUsed = 0;
    leaf.node.markedCount = 0;
    leaf.removedCount = 0;
    leaf.reserved0 = 0;
    leaf.bulkLoadEpoch = noEpoch;
    leaf.insertCount = 0;
    leaf.sequentialInsertCount = 0;
    leaf.lastInsertPosition = 0;
    leaf.reserved1 = 0;
    writeInfiniteFence(keys, leafLowerFence(node));
    writeInfiniteFence(keys, leafUpperFence(node));
}
//---------------------------------------------------------------------------
void BTreeNode::formatInnerNode(const KeyDescription& keys, std::byte* node, uint64_t pageSize, PageReference& child)
// The header, the fences, then child 0 moved in
{
    auto& head = header(node);
    uint32_t fenceSize = keys.fullStride();
    head.prefixLength = 0;
    head.fenceSize = fenceSize;
    head.slotKeySize = fenceSize;
    head.count = 0;
    head.heapStart = static_cast<uint32_t>(pageSize);
    head.heapUsed = 0;
    head.markedCount = 0;
    writeInfiniteFence(keys, innerLowerFence(node));
    writeInfiniteFence(keys, innerUpperFence(node));
    innerChild(node, 0).moveFrom(child);
}
//---------------------------------------------------------------------------
uint32_t BTreeNode::prefixLengthOf(const KeyDescription& keys, const std::byte* lowerBase, const std::byte* lowerEnd, const std::byte* lower, const std::byte* upperBase, const std::byte* upperEnd, const std::byte* upper, uint32_t known)
// Tests k = n - 1 downward: both agree on 0 .. k - 1 when they compare
// equal with n - k attributes ignored
{
    if (isInfiniteFence(keys, lower) || isInfiniteFence(keys, upper)) return 0;
    uint32_t n = keys.attributeCount;
    BTreeStoredKey upperKey{upperBase, upperEnd, upper, 0};
    for (uint32_t k = n - 1; k > known; --k)
        if (BTreeSearch::compareStored(keys, 0, n - k, lowerBase, lowerEnd, lower, upperKey) == 0) return k;
    return known;
}
//---------------------------------------------------------------------------
uint64_t BTreeNode::usedBytes(const std::byte* node)
// Header (with child 0 for an inner node), fences, slots and live strings
{
    auto& head = header(node);
    uint64_t start = isLeaf(node) ? leafHeaderSize : innerHeaderSize + childSize;
    return start + 2 * uint64_t(head.fenceSize) + uint64_t(head.count) * slotStride(node) + head.heapUsed;
}
//---------------------------------------------------------------------------
uint64_t BTreeNode::freeBytes(const std::byte* node)
// Between the end of the upper fence and the heap
{
    auto& head = header(node);
    uint64_t end = static_cast<uint64_t>(upperFence(node) - node) + head.fenceSize;
    return head.heapStart > end ? head.heapStart - end : 0;
}
//---------------------------------------------------------------------------
bool BTreeNode::needsMaintenance(const std::byte* node)
// Many marked entries (over 5 %) or removed ones (over half)
{
    auto& leaf = leafHeader(node);
    return leaf.node.count < 20 * uint64_t(leaf.node.markedCount) || leaf.node.count < 2 * uint64_t(leaf.removedCount);
}
//---------------------------------------------------------------------------
unsigned BTreeNode::sizeClassFor(uint64_t bytes)
// 0 up to 64 KiB, else ceil(log2(bytes)) - 16
{
    if (bytes <= pageid::unitLength) return 0;
    return static_cast<unsigned>(std::bit_width(bytes - 1)) - 16;
}
//---------------------------------------------------------------------------
uint64_t BTreeNode::minimumNodeSize(const KeyDescription& keys)
// Two fences and two full entries behind the leaf header
{
    return 4 * uint64_t(keys.fullStride()) + leafHeaderSize;
}
//---------------------------------------------------------------------------
PageReference* BTreeNodeOwner::childAt(std::byte* page, uint32_t index)
// Children 0 .. count of an inner node
{
    if (BTreeNode::isLeaf(page) || index > BTreeNode::header(page).count) return nullptr;
    return &BTreeNode::innerChild(page, index);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
