/*
 * Builds, decodes and replays log records that reshape a B-tree, from new roots and merges to
 * fences of fresh leaves. One constructor of a record fills the payload from live pages, the other
 * reads the same bytes back, and apply changes the page afterwards in either case. Merge and fence
 * records keep pointers into the payload, so it has to stay in place until apply is done. Child
 * references are moved rather than copied, first from a page or holder into the record and then by
 * apply into the target page.
 */
#include "rts/index/BTreeLogShapeRecords.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageMemory.hpp"
#include "rts/index/BTreeLogPayload.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeSlots.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
using namespace btreelog;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The offsets of the fields of the new-root, separator-removal and directory records
constexpr uint64_t newRootLevelOffset = 16, newRootChildOffset = 20, removeSeparatorPositionOffset = 16, directoryRootOffset = 16;
/// The offsets of a merge of inner nodes
constexpr uint64_t mergeInnerPrefixOffset = 16, mergeInnerCountOffset = 20, mergeInnerContentOffset = 24;
/// The offsets of a merge of leaves
constexpr uint64_t mergeLeafPrefixOffset = 16, mergeLeafEpochOffset = 20, mergeLeafCountOffset = 28, mergeLeafContentOffset = 32;
/// The offset of a fence in the fence records
constexpr uint64_t fenceKeyOffset = 16;
//---------------------------------------------------------------------------
/// The prefix length of two merged nodes: from the left lower and the right
/// upper fence, nothing known beforehand
uint32_t mergedPrefixLength(const KeyDescription& keys, const std::byte* left, const std::byte* right)
// Both fences in record form
{
    // Only the outer fences bound the merged range; the two fences where the nodes meet drop out.
    // The last argument is 0 because this range is wider than either node's, so neither node's own
    // prefix length has to hold for it. Left fences (A,1) and (A,5) share A, but with a right node
    // ending at (B,2) the merged fences share nothing.
    auto lower = fullRecordKey(keys, {BTreeNodeKeyView::ofFence(left, BTreeNode::lowerFence(left))});
    auto upper = fullRecordKey(keys, {BTreeNodeKeyView::ofFence(right, BTreeNode::upperFence(right))});
    return recordFencePrefix(keys, lower.data(), upper.data(), 0);
}
//---------------------------------------------------------------------------
/// The length of a tuple-form key in record form from attribute 0
uint64_t tupleRecordLength(const KeyDescription& keys, const std::byte* tupleKey)
// Fixed part and strings
{
    // Called from initializer lists to size a payload before the base class has set keys, hence
    // the parameter. A full stride of 24 with 10 string bytes gives 34.
    return keys.fullStride() + (keys.hasStrings ? BTreeKeyCopy::tupleKeyStringBytes(keys, tupleKey, 0) : 0);
}
//---------------------------------------------------------------------------
/// Is the leaf entry's tid word marked (and not removed)?
bool isMarkedEntry(uint64_t tid)
// Flags 01
{
    // Both bits are masked and compared together, so an entry that is marked and also removed
    // gives false and stays out of markedCount.
    return (tid & (BTreeNode::removedFlag | BTreeNode::markedFlag)) == BTreeNode::markedFlag;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
NewRootRecord::NewRootRecord(const BTreeLogTarget& target, ExclusiveGuard& root, uint32_t level, PageReference& childHolder, LogRecordWriter& writer)
    : BTreeLogRecord(target, root, BTreeRecordType::NewRoot, payloadLength, writer), level(level)
// Level and child
{
    storeField(written + newRootLevelOffset, level);
    // The holder gives up its reference here; the record keeps the child until apply places it in
    // the root.
    child.moveFromRecorded(childHolder, written + newRootChildOffset);
}
//---------------------------------------------------------------------------
NewRootRecord::NewRootRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, payloadLength, keys), level(loadField<uint32_t>(payload + newRootLevelOffset)), child(PageReference::unswizzled(loadField<uint64_t>(payload + newRootChildOffset)))
// The child as its page id
{
}
//---------------------------------------------------------------------------
void NewRootRecord::apply(ExclusiveGuard& root)
// The page is cleared behind its LSN and formatted as an inner node
{
    std::byte* node = root.getPage();
    uint64_t pageSize = nodePageSize(root);
    // The first 8 bytes survive, so on a 4096-byte page the fill covers bytes 8 to 4095. It
    // overwrites raw bytes, so child references of the old root must have been moved elsewhere
    // before.
    PageMemory::fill(node + 8, 0, pageSize - 8);
    // Set after the fill, which would wipe it, because formatInnerNode is given no level.
    BTreeNode::header(node).level = level;
    BTreeNode::formatInnerNode(*keys, node, pageSize, child);
}
//---------------------------------------------------------------------------
RemoveSeparatorRecord::RemoveSeparatorRecord(const BTreeLogTarget& target, ExclusiveGuard& parent, uint32_t childPosition, LogRecordWriter& writer)
    : BTreeLogRecord(target, parent, BTreeRecordType::RemoveSeparator, payloadLength, writer), childPosition(childPosition)
// The position
{
    // Nothing but the position is logged, so replay needs a parent with the same slots as at the
    // time of creation.
    storeField(written + removeSeparatorPositionOffset, childPosition);
}
//---------------------------------------------------------------------------
RemoveSeparatorRecord::RemoveSeparatorRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, payloadLength, keys), childPosition(loadField<uint32_t>(payload + removeSeparatorPositionOffset))
// The position
{
}
//---------------------------------------------------------------------------
void RemoveSeparatorRecord::apply(ExclusiveGuard& parent) const
// The child's page is freed by the merge
{
    std::byte* node = parent.getPage();
    // The reference is emptied while childPosition still names it. With children c0, c1, c2 and
    // position 1, c1 is cleared and leaves with separator 0, and c2 moves to position 1. Clearing
    // after the removal would hit c2.
    BTreeNode::innerChild(node, childPosition).store(0);
    BTreeSlots::removeInnerSlot(*keys, node, childPosition);
}
//---------------------------------------------------------------------------
MergeInnerRecord::MergeInnerRecord(const BTreeLogTarget& target, ExclusiveGuard& left, ExclusiveGuard& right, LogRecordWriter& writer)
    : BTreeLogRecord(target, left, BTreeRecordType::MergeInner)
// The right node's lower fence becomes the separator; its children move
// into the record
{
    std::byte* node = right.getPage();
    // Needed before any size is computed, because the separator and the right node's keys are
    // stored at this length, not at their present one.
    prefixLength = mergedPrefixLength(*keys, left.getPage(), node);
    rightCount = BTreeNode::header(node).count;
    // The key that divides the siblings is also the right node's lower fence, so the parent need
    // not be read. It becomes an ordinary key of the merged node.
    LoggedKeySource separator{BTreeNodeKeyView::ofFence(node, BTreeNode::innerLowerFence(node))};
    LoggedKeySource upper{BTreeNodeKeyView::ofFence(node, BTreeNode::innerUpperFence(node))};
    // A node with k keys has k + 1 children. For 3 keys that makes 24 bytes of fixed fields, 32
    // bytes of page ids, the separator, the full upper fence and the 3 keys added below.
    uint64_t payloadLength = mergeInnerContentOffset + recordKeyLength(*keys, separator, prefixLength) + recordKeyLength(*keys, upper, 0) + 8 * (uint64_t(rightCount) + 1);
    for (uint32_t key = 0; key < rightCount; ++key) payloadLength += recordKeyLength(*keys, {BTreeNodeKeyView::ofSlot(node, BTreeNode::innerKey(node, key))}, prefixLength);
    // Space is requested once, so the lengths summed above must match what the writes below
    // produce. The written pointer is used only from here on.
    beginPayload(writer, payloadLength);
    storeField(written + mergeInnerPrefixOffset, prefixLength);
    storeField(written + mergeInnerCountOffset, rightCount);
    content = written + mergeInnerContentOffset;
    std::byte* cursor = writeRecordKey(*keys, written + mergeInnerContentOffset, separator, prefixLength);
    children = std::make_unique<PageReference[]>(uint64_t(rightCount) + 1);
    for (uint32_t child = 0; child <= rightCount; ++child) {
        // Takes the child out of the right page, whose keys are still read from there. Key j
        // follows child j and the last child has none: for 2 keys the order is separator, child 0,
        // key 0, child 1, key 1, child 2, upper fence.
        children[child].moveFromRecorded(BTreeNode::innerChild(node, child), cursor);
        cursor += 8;
        if (child < rightCount) cursor = writeRecordKey(*keys, cursor, {BTreeNodeKeyView::ofSlot(node, BTreeNode::innerKey(node, child))}, prefixLength);
    }
    contentEnd = writeRecordKey(*keys, cursor, upper, 0);
}
//---------------------------------------------------------------------------
MergeInnerRecord::MergeInnerRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, mergeInnerContentOffset, keys), prefixLength(loadField<uint32_t>(payload + mergeInnerPrefixOffset)), rightCount(loadField<uint32_t>(payload + mergeInnerCountOffset)), content(reinterpret_cast<const std::byte*>(payload + mergeInnerContentOffset)), contentEnd(reinterpret_cast<const std::byte*>(payload + length))
// The children as page ids
{
    // The walk checks every field against the payload's end before apply reads it
    const std::byte* cursor = checkedRecordKeyEnd(keys, content, contentEnd, prefixLength);
    // Checked before the allocation, so a count that the remaining bytes cannot hold does not size
    // the array. A count of 3 needs at least 32 bytes here.
    checkedBytes(cursor, contentEnd, (uint64_t(rightCount) + 1) * 8);
    children = std::make_unique<PageReference[]>(uint64_t(rightCount) + 1);
    for (uint32_t child = 0; child <= rightCount; ++child) {
        // checkedBytes returns the position behind the bytes it checked, so taking 8 off leads
        // back to the start of the page id.
        children[child].store(PageReference::unswizzled(loadField<uint64_t>(checkedBytes(cursor, contentEnd, 8) - 8)));
        cursor += 8;
        if (child < rightCount) cursor = checkedRecordKeyEnd(keys, cursor, contentEnd, prefixLength);
    }
    checkedRecordKeyEnd(keys, cursor, contentEnd, 0);
}
//---------------------------------------------------------------------------
void MergeInnerRecord::apply(ExclusiveGuard& left)
// Rebuilt from a copy of the page: the left content re-encoded at the new
// prefix length, then the separator and the right content
{
    std::byte* node = left.getPage();
    uint64_t pageSize = nodePageSize(left);
    // Keys are read from the copy while the page is overwritten. Child references come from the
    // page itself, because they are moved and the copy holds only their bytes.
    NodePageCopy copy(node, pageSize);
    const std::byte* old = copy.get();
    auto& header = BTreeNode::header(node);
    uint32_t leftCount = header.count;
    // With an unchanged prefix length the slots keep their size and place, so the left children
    // can stay. The page is cleared from the old upper fence to its end, and the left keys are
    // copied again below.
    if (prefixLength == header.prefixLength) {
        std::byte* upper = BTreeNode::innerUpperFence(node);
        PageMemory::fill(upper, 0, static_cast<uint64_t>(node + pageSize - upper));
    } else {
        // A new prefix length changes the slot size and so the place of the children. They are
        // parked outside the page, since one written to its new place could overwrite another not
        // yet moved.
        auto moved = std::make_unique<PageReference[]>(uint64_t(leftCount) + 1);
        for (uint32_t child = 0; child <= leftCount; ++child) moved[child].moveFrom(BTreeNode::innerChild(node, child));
        PageMemory::fill(node + BTreeNode::innerHeaderSize, 0, pageSize - BTreeNode::innerHeaderSize);
        // Prefix length and slot size must be in the header before innerChild is used again, as it
        // finds a slot from the node alone.
        header.prefixLength = prefixLength;
        header.slotKeySize = keys->entryStride(prefixLength);
        for (uint32_t child = 0; child <= leftCount; ++child) BTreeNode::innerChild(node, child).moveFrom(moved[child]);
    }
    // The extra key is the separator. A left node with 3 keys and a right one with 2 give 6 keys
    // and 7 children, 4 and 3 from the two sides. The count must be final before the upper fence
    // is placed behind the slots.
    header.count = leftCount + rightCount + 1;
    header.heapStart = static_cast<uint32_t>(pageSize);
    header.heapUsed = 0;
    BTreeKeyCopy::copyNodeKey(*keys, {node, BTreeNode::innerLowerFence(node), 0}, BTreeNodeKeyView::ofFence(old, BTreeNode::lowerFence(old)), false);
    for (uint32_t key = 0; key < leftCount; ++key) BTreeKeyCopy::copyNodeKey(*keys, {node, BTreeNode::innerKey(node, key), prefixLength}, BTreeNodeKeyView::ofSlot(old, BTreeNode::innerKey(old, key)), false);
    // The separator lands directly behind the left keys. With 3 left keys it becomes key 3, and
    // the right node's child 0 and key 0 both go to position 4.
    const std::byte* cursor = readRecordKey(*keys, {node, BTreeNode::innerKey(node, leftCount), prefixLength}, content, prefixLength);
    for (uint32_t child = 0; child <= rightCount; ++child) {
        PageReference& slot = BTreeNode::innerChild(node, leftCount + 1 + child);
        // Makes sure moveFrom meets an empty slot. The cursor then skips the page id, as the
        // reference comes from children.
        slot.store(0);
        slot.moveFrom(children[child]);
        cursor += 8;
        if (child < rightCount) cursor = readRecordKey(*keys, {node, BTreeNode::innerKey(node, leftCount + 1 + child), prefixLength}, cursor, prefixLength);
    }
    readRecordKey(*keys, {node, BTreeNode::innerUpperFence(node), 0}, cursor, 0);
}
//---------------------------------------------------------------------------
FormatLeafRecord::FormatLeafRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, LogRecordWriter& writer)
    : BTreeLogRecord(target, leaf, BTreeRecordType::FormatLeaf, headerLength, writer)
// The header only
{
}
//---------------------------------------------------------------------------
FormatLeafRecord::FormatLeafRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, headerLength, keys)
// Nothing beyond the header
{
}
//---------------------------------------------------------------------------
void FormatLeafRecord::apply(ExclusiveGuard& leaf) const
// Level 0, then the node format's empty leaf
{
    std::byte* node = leaf.getPage();
    // Written explicitly, so the page may have had another level before; the fenced variant counts
    // on a fresh page instead.
    BTreeNode::header(node).level = 0;
    BTreeNode::formatLeafNode(*keys, node, nodePageSize(leaf));
}
//---------------------------------------------------------------------------
FormatFencedLeafRecord::FormatFencedLeafRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, const std::byte* tupleKey, LogRecordWriter& writer)
    : BTreeLogRecord(target, leaf, BTreeRecordType::FormatFencedLeaf, fenceKeyOffset + tupleRecordLength(*target.keys, tupleKey) + reservedLength, writer), fence(written + fenceKeyOffset)
// The fence, then the reserved bytes as zeros
{
    // Encoding returns the length it used, which places the reserved bytes. With a full stride of
    // 24 and no strings the fence takes bytes 16 to 39 and the zeros bytes 40 to 71.
    uint64_t fenceLength = BTreeKeyCopy::encodeTupleKey(*keys, {written + fenceKeyOffset, 0}, tupleKey);
    std::memset(written + fenceKeyOffset + fenceLength, 0, reservedLength);
}
//---------------------------------------------------------------------------
FormatFencedLeafRecord::FormatFencedLeafRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, fenceKeyOffset + keys.fullStride(), keys), fence(reinterpret_cast<const std::byte*>(payload + fenceKeyOffset))
// The fence
{
}
//---------------------------------------------------------------------------
void FormatFencedLeafRecord::apply(ExclusiveGuard& leaf) const
// A fresh page: the level is already 0
{
    std::byte* node = leaf.getPage();
    // The prefix length is 0 because the upper fence is infinite and shares nothing with the lower
    // one. SetUpperFenceRecord derives the real length once the upper fence is known.
    resetLeafHeader(*keys, node, nodePageSize(leaf), 0, BTreeNode::noEpoch);
    BTreeKeyCopy::decodeStoredKey(*keys, {node, BTreeNode::leafLowerFence(node), 0}, fence, 0);
    BTreeNode::writeInfiniteFence(*keys, BTreeNode::leafUpperFence(node));
}
//---------------------------------------------------------------------------
MergeLeafRecord::MergeLeafRecord(const BTreeLogTarget& target, ExclusiveGuard& left, const ExclusiveGuard& right, LogRecordWriter& writer)
    : BTreeLogRecord(target, left, BTreeRecordType::MergeLeaf)
// The right leaf's live entries, flags kept
{
    std::byte* node = right.getPage();
    const auto& header = BTreeNode::leafHeader(node);
    prefixLength = mergedPrefixLength(*keys, left.getPage(), node);
    // The merged leaf takes over the right leaf's epoch; apply drops the left one when it resets
    // the header.
    bulkLoadEpoch = header.bulkLoadEpoch;
    LoggedKeySource upper{BTreeNodeKeyView::ofFence(node, BTreeNode::leafUpperFence(node))};
    uint64_t payloadLength = mergeLeafContentOffset + recordKeyLength(*keys, upper, 0);
    for (uint32_t entry = 0; entry < header.node.count; ++entry) {
        const std::byte* slot = BTreeNode::leafEntry(node, entry);
        // Removed entries count neither for the length nor for rightCount, and the writing loop
        // repeats this test. If the two differed, the bytes written would not fit the space
        // requested. Five entries with one removed give 4.
        if (BTreeNode::tidWordOf(*keys, node, slot) & BTreeNode::removedFlag) continue;
        payloadLength += recordKeyLength(*keys, {BTreeNodeKeyView::ofSlot(node, slot)}, prefixLength);
        rightCount += 1;
    }
    beginPayload(writer, payloadLength);
    storeField(written + mergeLeafPrefixOffset, prefixLength);
    storeField(written + mergeLeafEpochOffset, bulkLoadEpoch);
    storeField(written + mergeLeafCountOffset, rightCount);
    std::byte* cursor = written + mergeLeafContentOffset;
    content = cursor;
    for (uint32_t entry = 0; entry < header.node.count; ++entry) {
        const std::byte* slot = BTreeNode::leafEntry(node, entry);
        if (!(BTreeNode::tidWordOf(*keys, node, slot) & BTreeNode::removedFlag)) cursor = writeRecordKey(*keys, cursor, {BTreeNodeKeyView::ofSlot(node, slot)}, prefixLength);
    }
    contentEnd = writeRecordKey(*keys, cursor, upper, 0);
}
//---------------------------------------------------------------------------
MergeLeafRecord::MergeLeafRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, mergeLeafContentOffset, keys), prefixLength(loadField<uint32_t>(payload + mergeLeafPrefixOffset)), bulkLoadEpoch(loadField<uint64_t>(payload + mergeLeafEpochOffset)), rightCount(loadField<uint32_t>(payload + mergeLeafCountOffset)), content(reinterpret_cast<const std::byte*>(payload + mergeLeafContentOffset)), contentEnd(reinterpret_cast<const std::byte*>(payload + length))
// The keys that apply reads are checked against the payload's end
{
    // Leaf entries hold no child ids, so the walk only confirms that the entries and the upper
    // fence end within the payload.
    const std::byte* cursor = content;
    for (uint32_t entry = 0; entry < rightCount; ++entry) cursor = checkedRecordKeyEnd(keys, cursor, contentEnd, prefixLength);
    checkedRecordKeyEnd(keys, cursor, contentEnd, 0);
}
//---------------------------------------------------------------------------
void MergeLeafRecord::apply(ExclusiveGuard& left) const
// Rebuilt from a copy of the page: the left leaf's live entries, then the
// right ones; marked entries recounted
{
    std::byte* node = left.getPage();
    uint64_t pageSize = nodePageSize(left);
    NodePageCopy copy(node, pageSize);
    const std::byte* old = copy.get();
    uint32_t oldCount = BTreeNode::header(old).count;
    resetLeafHeader(*keys, node, pageSize, prefixLength, bulkLoadEpoch);
    auto& header = BTreeNode::leafHeader(node);
    BTreeKeyCopy::copyNodeKey(*keys, {node, BTreeNode::leafLowerFence(node), 0}, BTreeNodeKeyView::ofFence(old, BTreeNode::lowerFence(old)), false);
    // Writes one entry behind the last and then counts it. The slot must be filled before its tid
    // word is tested, and count goes up last because it also gives the slot's place.
    auto appendCounted = [&](auto&& write) {
        std::byte* slot = BTreeNode::leafEntry(node, header.node.count);
        write(slot);
        if (isMarkedEntry(BTreeNode::tidWordOf(*keys, node, slot))) header.node.markedCount += 1;
        header.node.count += 1;
    };
    for (uint32_t entry = 0; entry < oldCount; ++entry) {
        const std::byte* slot = BTreeNode::leafEntry(old, entry);
        if (BTreeNode::tidWordOf(*keys, old, slot) & BTreeNode::removedFlag) continue;
        appendCounted([&](std::byte* target) { BTreeKeyCopy::copyNodeKey(*keys, {node, target, prefixLength}, BTreeNodeKeyView::ofSlot(old, slot), false); });
    }
    const std::byte* cursor = content;
    // The inner lambda also moves cursor on, so an entry is read from where the one before it
    // ended.
    for (uint32_t entry = 0; entry < rightCount; ++entry) appendCounted([&](std::byte* target) { cursor = readRecordKey(*keys, {node, target, prefixLength}, cursor, prefixLength); });
    readRecordKey(*keys, {node, BTreeNode::leafUpperFence(node), 0}, cursor, 0);
}
//---------------------------------------------------------------------------
SetUpperFenceRecord::SetUpperFenceRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, const std::byte* tupleKey, LogRecordWriter& writer)
    : BTreeLogRecord(target, leaf, BTreeRecordType::SetUpperFence, fenceKeyOffset + tupleRecordLength(*target.keys, tupleKey), writer), fence(written + fenceKeyOffset)
// The fence
{
    BTreeKeyCopy::encodeTupleKey(*keys, {written + fenceKeyOffset, 0}, tupleKey);
}
//---------------------------------------------------------------------------
SetUpperFenceRecord::SetUpperFenceRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, fenceKeyOffset + keys.fullStride(), keys), fence(reinterpret_cast<const std::byte*>(payload + fenceKeyOffset))
// The fence
{
}
//---------------------------------------------------------------------------
void SetUpperFenceRecord::apply(ExclusiveGuard& leaf) const
// The leaf is still empty, so the new entry size moves nothing
{
    std::byte* node = leaf.getPage();
    uint64_t pageSize = nodePageSize(leaf);
    // Takes the place of the infinite fence from formatting, before the computation below reads
    // both fences from the page.
    BTreeKeyCopy::decodeStoredKey(*keys, {node, BTreeNode::leafUpperFence(node), 0}, fence, 0);
    auto& header = BTreeNode::header(node);
    const std::byte* lower = BTreeNode::leafLowerFence(node);
    const std::byte* upper = BTreeNode::leafUpperFence(node);
    // An infinite fence has no value to compare, so one on either side forces the prefix length to
    // 0.
    header.prefixLength = (BTreeNode::isInfiniteFence(*keys, lower) || BTreeNode::isInfiniteFence(*keys, upper)) ? 0 : BTreeNode::prefixLengthOf(*keys, node, node + pageSize, lower, node, node + pageSize, upper, 0);
    // Entries inserted from now on use this size, so it has to follow each change of the prefix
    // length.
    header.slotKeySize = keys->entryStride(header.prefixLength);
}
//---------------------------------------------------------------------------
SetDirectoryRootRecord::SetDirectoryRootRecord(const BTreeLogTarget& target, ExclusiveGuard& anchor, uint64_t rootPageId, LogRecordWriter& writer)
    : BTreeLogRecord(target, anchor, BTreeRecordType::SetDirectoryRoot, payloadLength, writer), rootPageId(rootPageId)
// The page id
{
    storeField(written + directoryRootOffset, rootPageId);
}
//---------------------------------------------------------------------------
SetDirectoryRootRecord::SetDirectoryRootRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, payloadLength, keys), rootPageId(loadField<uint64_t>(payload + directoryRootOffset))
// The page id
{
}
//---------------------------------------------------------------------------
void SetDirectoryRootRecord::apply(ExclusiveGuard& anchor) const
// One field of the anchor page
{
    // The offset of 8 puts the id right behind the first eight bytes of the page, which stay as
    // they are.
    storeField(anchor.getPage() + anchorRootOffset, rootPageId);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
