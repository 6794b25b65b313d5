#include "rts/index/BTreeSlots.hpp"
#include "rts/buffer/PageMemory.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/index/BTreeKeyCopy.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/transaction/Transaction.hpp"
#include <cassert>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Makes room for separator position of an inner node and decodes the key
/// into it: the upper fence and the separators from position on move up
/// one slot, the child references behind position one reference, leaving
/// child reference position + 1 empty. count grows by one.
void openSeparatorSlot(const KeyDescription& keys, std::byte* inner, const std::byte* key, uint32_t keyFirst, uint32_t position)
// The fence first, then separators and references from the top down
{
    auto& head = BTreeNode::header(inner);
    uint32_t count = head.count, keySize = head.slotKeySize;
    uint32_t stride = keySize + BTreeNode::childSize;
    assert(position <= count);
    std::byte* upper = BTreeNode::innerUpperFence(inner);
    PageMemory::move(upper + stride, upper, head.fenceSize);
    BTreeNode::innerChild(inner, count + 1).store(0);
    for (uint32_t i = count; i-- > position;)
        PageMemory::copy(BTreeNode::innerKey(inner, i + 1), BTreeNode::innerKey(inner, i), keySize);
    for (uint32_t i = count; i > position; --i)
        BTreeNode::innerChild(inner, i + 1).moveFrom(BTreeNode::innerChild(inner, i));
    BTreeKeyCopy::decodeStoredKey(keys, {inner, BTreeNode::innerKey(inner, position), head.prefixLength}, key, keyFirst);
    head.count = count + 1;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void BTreeSlots::insertLeafEntry(const KeyDescription& keys, std::byte* leaf, uint64_t pageSize, const std::byte* key, uint32_t keyFirst, uint32_t position)
// One move of the later entries with the upper fence, then the decode
{
    auto& head = BTreeNode::header(leaf);
    assert(position <= head.count);
    std::byte* slot = BTreeNode::leafEntry(leaf, position);
    PageMemory::move(slot + head.slotKeySize, slot, head.fenceSize + uint64_t(head.count - position) * head.slotKeySize);
    BTreeKeyCopy::decodeStoredKey(keys, {leaf, slot, head.prefixLength}, key, keyFirst);
    ++head.count;
}
//---------------------------------------------------------------------------
void BTreeSlots::insertSeparatorRight(const KeyDescription& keys, std::byte* inner, uint64_t pageSize, const std::byte* key, uint32_t keyFirst, PageReference& child, uint32_t position)
// The new child takes the emptied reference behind the key
{
    openSeparatorSlot(keys, inner, key, keyFirst, position);
    BTreeNode::innerChild(inner, position + 1).moveFrom(child);
}
//---------------------------------------------------------------------------
void BTreeSlots::insertSeparatorLeft(const KeyDescription& keys, std::byte* inner, uint64_t pageSize, const std::byte* key, uint32_t keyFirst, PageReference& child, uint32_t position)
// The old child moves behind the key, the new one takes its place
{
    openSeparatorSlot(keys, inner, key, keyFirst, position);
    BTreeNode::innerChild(inner, position + 1).moveFrom(BTreeNode::innerChild(inner, position));
    BTreeNode::innerChild(inner, position).moveFrom(child);
}
//---------------------------------------------------------------------------
void BTreeSlots::removeInnerSlot(const KeyDescription& keys, std::byte* inner, uint32_t position)
// Releases the separator's strings, closes the gap from the bottom up and
// moves the upper fence down
{
    auto& head = BTreeNode::header(inner);
    uint32_t count = head.count, keySize = head.slotKeySize;
    assert(position >= 1 && position <= count);
    assert(!BTreeNode::innerChild(inner, position).load());
    if (keys.hasStrings) head.heapUsed -= static_cast<uint32_t>(BTreeKeyCopy::nodeKeyStringBytes(keys, head.prefixLength, BTreeNodeKeyView::ofSlot(inner, BTreeNode::innerKey(inner, position - 1))));
    for (uint32_t i = position; i < count; ++i) {
        PageMemory::copy(BTreeNode::innerKey(inner, i - 1), BTreeNode::innerKey(inner, i), keySize);
        BTreeNode::innerChild(inner, i).moveFrom(BTreeNode::innerChild(inner, i + 1));
    }
    std::byte* upper = BTreeNode::innerUpperFence(inner);
    PageMemory::move(upper - (keySize + BTreeNode::childSize), upper, head.fenceSize);
    head.count = count - 1;
}
//---------------------------------------------------------------------------
void BTreeSlots::compactLeaf(const KeyDescription& keys, std::byte* leaf, uint64_t pageSize)
// Rebuilds the leaf from a pool copy: lower fence, kept entries, upper fence
{
    MemoryPool& pool = currentTransaction()->memoryPool;
    auto* copy = static_cast<std::byte*>(pool.allocate(pageSize));
    memcpy(copy, leaf, pageSize);
    auto& head = BTreeNode::leafHeader(leaf);
    uint32_t count = head.node.count, prefix = head.node.prefixLength;
    head.node.heapStart = static_cast<uint32_t>(pageSize);
    head.node.count = 0;
    head.node.heapUsed = 0;
    head.node.markedCount = 0;
    head.removedCount = 0;
    head.insertCount = 0;
    head.sequentialInsertCount = 0;
    head.lastInsertPosition = 0;
    BTreeKeyCopy::copyNodeKey(keys, {leaf, BTreeNode::leafLowerFence(leaf), 0}, BTreeNodeKeyView::ofFence(copy, BTreeNode::leafLowerFence(copy)), false);
    for (uint32_t i = 0; i < count; ++i) {
        const std::byte* entry = BTreeNode::leafEntry(copy, i);
        uint64_t tid = BTreeNode::tidWordOf(keys, copy, entry);
        if ((tid & (BTreeNode::removedFlag | BTreeNode::markedFlag)) == BTreeNode::removedFlag) continue;
        BTreeKeyCopy::copyNodeKey(keys, {leaf, BTreeNode::leafEntry(leaf, head.node.count), prefix}, BTreeNodeKeyView::ofSlot(copy, entry), false);
        if (tid & BTreeNode::markedFlag) ++head.node.markedCount;
        ++head.node.count;
    }
    BTreeKeyCopy::copyNodeKey(keys, {leaf, BTreeNode::leafUpperFence(leaf), 0}, BTreeNodeKeyView::ofFence(copy, BTreeNode::leafUpperFence(copy)), false);
    pool.deallocate(copy, pageSize);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
