/*
 * Logs and replays node splits: image records carry a part of a node to another page, truncation
 * shrinks a node to one part, and separator and child records update the parent. The plan that
 * selects slots, fences and prefix length is shared by images and truncation, so both halves agree
 * on the split position. An image has to be created before its source is truncated, because
 * truncation discards the slots it does not keep. Inner children move into the record on creation
 * and into the page on apply, so these records are used up by apply.
 */
#include "rts/index/BTreeLogSplitRecords.hpp"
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
/// The offsets of an inner image's fields
constexpr uint64_t innerImageLevelOffset = 16, innerImagePrefixOffset = 20, innerImageCountOffset = 24, innerImageContentOffset = 28;
/// The offsets of a leaf image's fields
constexpr uint64_t leafImagePrefixOffset = 16, leafImageEpochOffset = 20, leafImageCountOffset = 28, leafImageContentOffset = 32;
/// The offsets of the fields of truncation, separator and child records
constexpr uint64_t truncateKeepOffset = 16, truncatePositionOffset = 17, separatorRightOffset = 16, separatorPositionOffset = 17, separatorChildOffset = 21, setChildPositionOffset = 16, setChildPageOffset = 20;
//---------------------------------------------------------------------------
/// The range of slots a part of a node keeps and its fences
struct NodePartPlan {
    /// The first and one past the last source slot kept
    uint32_t begin, end;
    /// The new fences
    LoggedKeySource lower, upper;
    /// The new fences in record form
    std::vector<std::byte> lowerRecord, upperRecord;
    /// The prefix length of the new node
    uint32_t prefixLength;
};
//---------------------------------------------------------------------------
/// The plan of a part of a node: for an inner node the slots are its
/// children (keys between them), for a leaf its entries
NodePartPlan planNodePart(const KeyDescription& keys, const std::byte* node, NodeImagePart part, uint32_t splitPosition)
// The split key becomes a fence without flags; a part's prefix starts from
// the source's
{
    const auto& header = BTreeNode::header(node);
    bool leaf = BTreeNode::isLeaf(node);
    // The second field tells whether flags are cleared on copying. Existing fences keep theirs,
    // while a split key may come from a leaf entry whose tid word has flags.
    LoggedKeySource lowerFence{BTreeNodeKeyView::ofFence(node, BTreeNode::lowerFence(node)), false};
    LoggedKeySource upperFence{BTreeNodeKeyView::ofFence(node, BTreeNode::upperFence(node)), false};
    LoggedKeySource split{BTreeNodeKeyView::ofSlot(node, BTreeNode::slot(node, splitPosition)), true};
    // An inner node with 4 keys has 5 children, and the ranges below count children in that case.
    uint32_t slotCount = leaf ? header.count : header.count + 1;
    NodePartPlan plan{0, slotCount, lowerFence, upperFence, {}, {}, header.prefixLength};
    // In a leaf with 6 entries split at 3, left keeps entries 0 to 2 and right 3 to 5; entry 3
    // also becomes the fence between them. In an inner node with 5 keys split at 2, left keeps
    // children 0 to 2 with keys 0 and 1, and right children 3 to 5 with keys 3 and 4. Key 2 stays
    // in neither part and lives on as their fence.
    if (part == NodeImagePart::Left) {
        plan.end = leaf ? splitPosition : splitPosition + 1;
        plan.upper = split;
    } else if (part == NodeImagePart::Right) {
        plan.begin = leaf ? splitPosition : splitPosition + 1;
        plan.lower = split;
    }
    // The record form is what the prefix comparison works on, and the image records copy these
    // bytes straight into their payload.
    plan.lowerRecord = fullRecordKey(keys, plan.lower);
    plan.upperRecord = fullRecordKey(keys, plan.upper);
    // A part's fences lie within the source's, so they share at least the source's prefix and the
    // comparison can start there. A whole node keeps its prefix length.
    if (part != NodeImagePart::Whole) plan.prefixLength = recordFencePrefix(keys, plan.lowerRecord.data(), plan.upperRecord.data(), header.prefixLength);
    return plan;
}
//---------------------------------------------------------------------------
/// Is a leaf entry removed?
bool isRemovedEntry(const KeyDescription& keys, const std::byte* leaf, uint32_t position)
// Bit 63 of its tid word
{
    // The conversion to bool tests the full 64-bit result for nonzero, so the top bit is not cut
    // off.
    return BTreeNode::tidWordOf(keys, leaf, BTreeNode::leafEntry(leaf, position)) & BTreeNode::removedFlag;
}
//---------------------------------------------------------------------------
/// Counts a copied entry into the leaf's count and its marked entries
void countCopiedEntry(const KeyDescription& keys, std::byte* leaf)
// The entry at position count has just been written
{
    auto& header = BTreeNode::leafHeader(leaf);
    // The count has not been raised yet, so it still names the new entry. Callers must write the
    // entry at that position first and then call this once.
    uint64_t tid = BTreeNode::tidWordOf(keys, leaf, BTreeNode::leafEntry(leaf, header.node.count));
    if ((tid & (BTreeNode::removedFlag | BTreeNode::markedFlag)) == BTreeNode::markedFlag) header.node.markedCount += 1;
    header.node.count += 1;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
InnerImageRecord::InnerImageRecord(const BTreeLogTarget& target, ExclusiveGuard& page, ExclusiveGuard& source, NodeImagePart part, uint32_t splitPosition, LogRecordWriter& writer)
    : BTreeLogRecord(target, page, BTreeRecordType::InnerImage)
// Sizes first, then one reservation; the children move into the record
{
    std::byte* node = source.getPage();
    // The plan's fence views point into the source page, so they hold only as long as its keys
    // stay in place.
    NodePartPlan plan = planNodePart(*keys, node, part, splitPosition);
    level = BTreeNode::header(node).level;
    prefixLength = plan.prefixLength;
    // The range counts children, and there is one key fewer. Children 3 to 5, with begin 3 and end
    // 6, give 2 keys.
    count = plan.end - plan.begin - 1;
    uint64_t payloadLength = innerImageContentOffset + plan.lowerRecord.size() + plan.upperRecord.size() + 8 * (uint64_t(count) + 1);
    // Key i stands between children i and i + 1. The condition leaves out the key right of the
    // last child, which belongs to the other part or does not exist.
    for (uint32_t key = plan.begin; key + 1 < plan.end; ++key) payloadLength += recordKeyLength(*keys, {BTreeNodeKeyView::ofSlot(node, BTreeNode::innerKey(node, key))}, prefixLength);
    beginPayload(writer, payloadLength);
    storeField(written + innerImageLevelOffset, level);
    storeField(written + innerImagePrefixOffset, prefixLength);
    storeField(written + innerImageCountOffset, count);
    std::byte* cursor = written + innerImageContentOffset;
    content = cursor;
    // Fences go in at full length, already encoded by the plan, while the keys between them are
    // shortened to the new prefix length.
    std::memcpy(cursor, plan.lowerRecord.data(), plan.lowerRecord.size());
    cursor += plan.lowerRecord.size();
    children = std::make_unique<PageReference[]>(uint64_t(count) + 1);
    for (uint32_t child = plan.begin; child < plan.end; ++child) {
        // Child positions are shifted to start at 0, so child 3 of a range beginning at 3 becomes
        // children[0]. The source gives up the reference, and the payload receives the page id at
        // cursor.
        children[child - plan.begin].moveFromRecorded(BTreeNode::innerChild(node, child), cursor);
        cursor += 8;
        if (child + 1 < plan.end) cursor = writeRecordKey(*keys, cursor, {BTreeNodeKeyView::ofSlot(node, BTreeNode::innerKey(node, child))}, prefixLength);
    }
    std::memcpy(cursor, plan.upperRecord.data(), plan.upperRecord.size());
    contentEnd = cursor + plan.upperRecord.size();
}
//---------------------------------------------------------------------------
InnerImageRecord::InnerImageRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, innerImageContentOffset, keys), level(loadField<uint32_t>(payload + innerImageLevelOffset)), prefixLength(loadField<uint32_t>(payload + innerImagePrefixOffset)), count(loadField<uint32_t>(payload + innerImageCountOffset)), content(reinterpret_cast<const std::byte*>(payload + innerImageContentOffset)), contentEnd(reinterpret_cast<const std::byte*>(payload + length))
// The children as page ids, loaded on demand
{
    // The walk checks every field against the payload's end before apply reads it
    const std::byte* cursor = checkedRecordKeyEnd(keys, content, contentEnd, 0);
    // Makes sure the payload can hold count + 1 page ids before an array of that size is
    // allocated; a count of 2 needs at least 24 bytes.
    checkedBytes(cursor, contentEnd, (uint64_t(count) + 1) * 8);
    children = std::make_unique<PageReference[]>(uint64_t(count) + 1);
    for (uint32_t child = 0; child <= count; ++child) {
        children[child].store(PageReference::unswizzled(loadField<uint64_t>(checkedBytes(cursor, contentEnd, 8) - 8)));
        cursor += 8;
        if (child < count) cursor = checkedRecordKeyEnd(keys, cursor, contentEnd, prefixLength);
    }
    checkedRecordKeyEnd(keys, cursor, contentEnd, 0);
}
//---------------------------------------------------------------------------
void InnerImageRecord::apply(ExclusiveGuard& page)
// Header, lower fence, children and keys, upper fence
{
    std::byte* node = page.getPage();
    auto& header = BTreeNode::header(node);
    header.level = level;
    // The header fields come before the first slot access, because the positions of children, keys
    // and the upper fence are worked out from the node alone. A later change would leave slots in
    // the wrong place.
    header.prefixLength = prefixLength;
    header.fenceSize = keys->fullStride();
    header.slotKeySize = keys->entryStride(prefixLength);
    header.count = count;
    header.heapStart = static_cast<uint32_t>(nodePageSize(page));
    header.heapUsed = 0;
    const std::byte* cursor = readRecordKey(*keys, {node, BTreeNode::innerLowerFence(node), 0}, content, 0);
    for (uint32_t child = 0; child <= count; ++child) {
        PageReference& slot = BTreeNode::innerChild(node, child);
        // The page is not cleared here, so whatever the slot held is turned into an empty
        // reference before the child moves in.
        slot.store(0);
        slot.moveFrom(children[child]);
        cursor += 8;
        if (child < count) cursor = readRecordKey(*keys, {node, BTreeNode::innerKey(node, child), prefixLength}, cursor, prefixLength);
    }
    readRecordKey(*keys, {node, BTreeNode::innerUpperFence(node), 0}, cursor, 0);
}
//---------------------------------------------------------------------------
LeafImageRecord::LeafImageRecord(const BTreeLogTarget& target, ExclusiveGuard& page, const ExclusiveGuard& source, NodeImagePart part, uint32_t splitPosition, LogRecordWriter& writer)
    : BTreeLogRecord(target, page, BTreeRecordType::LeafImage)
// Live entries only, flags kept
{
    std::byte* node = source.getPage();
    NodePartPlan plan = planNodePart(*keys, node, part, splitPosition);
    prefixLength = plan.prefixLength;
    bulkLoadEpoch = BTreeNode::leafHeader(node).bulkLoadEpoch;
    uint64_t payloadLength = leafImageContentOffset + plan.lowerRecord.size() + plan.upperRecord.size();
    // Counts the live entries while adding up their lengths, since the plan's range can include
    // removed ones. Entries 3 to 5 with entry 4 removed give a count of 2.
    for (uint32_t entry = plan.begin; entry < plan.end; ++entry)
        if (!isRemovedEntry(*keys, node, entry)) {
            payloadLength += recordKeyLength(*keys, {BTreeNodeKeyView::ofSlot(node, BTreeNode::leafEntry(node, entry))}, prefixLength);
            count += 1;
        }
    // The lengths must be complete by now. The loop that writes the entries skips the same ones as
    // the loop above, so both agree on size and count.
    beginPayload(writer, payloadLength);
    storeField(written + leafImagePrefixOffset, prefixLength);
    storeField(written + leafImageEpochOffset, bulkLoadEpoch);
    storeField(written + leafImageCountOffset, count);
    std::byte* cursor = written + leafImageContentOffset;
    content = cursor;
    std::memcpy(cursor, plan.lowerRecord.data(), plan.lowerRecord.size());
    cursor += plan.lowerRecord.size();
    for (uint32_t entry = plan.begin; entry < plan.end; ++entry)
        if (!isRemovedEntry(*keys, node, entry)) cursor = writeRecordKey(*keys, cursor, {BTreeNodeKeyView::ofSlot(node, BTreeNode::leafEntry(node, entry))}, prefixLength);
    std::memcpy(cursor, plan.upperRecord.data(), plan.upperRecord.size());
    contentEnd = cursor + plan.upperRecord.size();
}
//---------------------------------------------------------------------------
LeafImageRecord::LeafImageRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, leafImageContentOffset, keys), prefixLength(loadField<uint32_t>(payload + leafImagePrefixOffset)), bulkLoadEpoch(loadField<uint64_t>(payload + leafImageEpochOffset)), count(loadField<uint32_t>(payload + leafImageCountOffset)), content(reinterpret_cast<const std::byte*>(payload + leafImageContentOffset)), contentEnd(reinterpret_cast<const std::byte*>(payload + length))
// The keys that apply reads are checked against the payload's end
{
    const std::byte* cursor = checkedRecordKeyEnd(keys, content, contentEnd, 0);
    // The fences are checked at prefix length 0 and the entries at the stored one, just as apply
    // reads them.
    for (uint32_t entry = 0; entry < count; ++entry) cursor = checkedRecordKeyEnd(keys, cursor, contentEnd, prefixLength);
    checkedRecordKeyEnd(keys, cursor, contentEnd, 0);
}
//---------------------------------------------------------------------------
void LeafImageRecord::apply(ExclusiveGuard& page) const
// Header, lower fence, entries with their marks counted, upper fence
{
    std::byte* node = page.getPage();
    BTreeNode::header(node).level = 0;
    resetLeafHeader(*keys, node, nodePageSize(page), prefixLength, bulkLoadEpoch);
    const std::byte* cursor = readRecordKey(*keys, {node, BTreeNode::leafLowerFence(node), 0}, content, 0);
    for (uint32_t entry = 0; entry < count; ++entry) {
        // Here entry equals the page's current count, which countCopiedEntry relies on to find the
        // slot just written.
        cursor = readRecordKey(*keys, {node, BTreeNode::leafEntry(node, entry), prefixLength}, cursor, prefixLength);
        countCopiedEntry(*keys, node);
    }
    readRecordKey(*keys, {node, BTreeNode::leafUpperFence(node), 0}, cursor, 0);
}
//---------------------------------------------------------------------------
TruncateNodeRecord::TruncateNodeRecord(const BTreeLogTarget& target, ExclusiveGuard& node, BTreeRecordType type, uint32_t splitPosition, bool keepLeft, LogRecordWriter& writer)
    : BTreeLogRecord(target, node, type, payloadLength, writer), keepLeft(keepLeft), splitPosition(splitPosition)
// Nothing read from the page
{
    // The explicit type keeps the flag to one byte, so the split position can start at offset 17
    // directly behind it.
    storeField<uint8_t>(written + truncateKeepOffset, keepLeft);
    // Fences and keys are not logged. Replay derives them from the page, so it must find the same
    // slots and fences the split position was chosen for.
    storeField(written + truncatePositionOffset, splitPosition);
}
//---------------------------------------------------------------------------
TruncateNodeRecord::TruncateNodeRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, payloadLength, keys), keepLeft(loadField<uint8_t>(payload + truncateKeepOffset)), splitPosition(loadField<uint32_t>(payload + truncatePositionOffset))
// The fields
{
}
//---------------------------------------------------------------------------
void TruncateNodeRecord::apply(ExclusiveGuard& guard)
// Rebuilt from a copy of the page: the kept fence, the kept slots (live
// entries of a leaf), the split key as the other fence
{
    std::byte* node = guard.getPage();
    uint64_t pageSize = nodePageSize(guard);
    NodePageCopy copy(node, pageSize);
    const std::byte* old = copy.get();
    // Planned on the copy, not on the page. The plan's fence views are read after the page has
    // been rewritten and would otherwise show overwritten bytes.
    NodePartPlan plan = planNodePart(*keys, old, keepLeft ? NodeImagePart::Left : NodeImagePart::Right, splitPosition);
    if (BTreeNode::isLeaf(old)) {
        // Resets the count as well, so live entries are appended from position 0 and gaps left by
        // removed ones disappear.
        resetLeafHeader(*keys, node, pageSize, plan.prefixLength, BTreeNode::leafHeader(old).bulkLoadEpoch);
        BTreeKeyCopy::copyNodeKey(*keys, {node, BTreeNode::leafLowerFence(node), 0}, plan.lower.view, plan.lower.clearFlags);
        for (uint32_t entry = plan.begin; entry < plan.end; ++entry)
            if (!isRemovedEntry(*keys, old, entry)) {
                BTreeKeyCopy::copyNodeKey(*keys, {node, BTreeNode::leafEntry(node, BTreeNode::header(node).count), plan.prefixLength}, BTreeNodeKeyView::ofSlot(old, BTreeNode::leafEntry(old, entry)), false);
                countCopiedEntry(*keys, node);
            }
        BTreeKeyCopy::copyNodeKey(*keys, {node, BTreeNode::leafUpperFence(node), 0}, plan.upper.view, plan.upper.clearFlags);
        return;
    }
    uint32_t kept = plan.end - plan.begin;
    auto children = std::make_unique<PageReference[]>(kept);
    // References are moved from the page itself, not from the copy, whose bytes must not become a
    // second reference to the same child. Child plan.begin becomes child 0.
    for (uint32_t child = 0; child < kept; ++child) children[child].moveFrom(BTreeNode::innerChild(node, plan.begin + child));
    // Also wipes the child slots outside the kept range without releasing them, so those children
    // must have moved elsewhere by now. The inner header is spared, and with it the level and the
    // fence size.
    PageMemory::fill(node + BTreeNode::innerHeaderSize, 0, pageSize - BTreeNode::innerHeaderSize);
    auto& header = BTreeNode::header(node);
    header.prefixLength = plan.prefixLength;
    header.count = 0;
    header.heapStart = static_cast<uint32_t>(pageSize);
    header.heapUsed = 0;
    // Must be set before innerChild and innerKey are used on the page again, as the slot size can
    // differ from the old one.
    header.slotKeySize = keys->entryStride(plan.prefixLength);
    BTreeKeyCopy::copyNodeKey(*keys, {node, BTreeNode::innerLowerFence(node), 0}, plan.lower.view, plan.lower.clearFlags);
    for (uint32_t child = 0; child < kept; ++child) {
        BTreeNode::innerChild(node, child).moveFrom(children[child]);
        // The last child has no key to its right in this part. With 3 children kept, the loop ends
        // with a count of 2.
        if (child + 1 == kept) break;
        BTreeKeyCopy::copyNodeKey(*keys, {node, BTreeNode::innerKey(node, child), plan.prefixLength}, BTreeNodeKeyView::ofSlot(old, BTreeNode::innerKey(old, plan.begin + child)), false);
        header.count += 1;
    }
    // Comes last because the fence stands behind the slots and its place depends on the final
    // count.
    BTreeKeyCopy::copyNodeKey(*keys, {node, BTreeNode::innerUpperFence(node), 0}, plan.upper.view, plan.upper.clearFlags);
}
//---------------------------------------------------------------------------
InsertSeparatorRecord::InsertSeparatorRecord(const BTreeLogTarget& target, ExclusiveGuard& parent, uint32_t position, PageReference& childHolder, const std::byte* tupleKey, bool childRight, LogRecordWriter& writer)
    : BTreeLogRecord(target, parent, BTreeRecordType::InsertSeparator), childRight(childRight), position(position)
// The key encoded from its tuple form at the parent's prefix length
{
    // The key is shortened to the prefix length the parent has now, and the payload does not store
    // that length. The parent must therefore keep it until apply.
    uint32_t prefixLength = BTreeNode::header(parent.getPage()).prefixLength;
    // The fixed part starts behind the prefix, and string bytes are added only if the key has
    // string attributes.
    beginPayload(writer, keyOffset + keys->entryStride(prefixLength) + (keys->hasStrings ? BTreeKeyCopy::tupleKeyStringBytes(*keys, tupleKey, prefixLength) : 0));
    storeField<uint8_t>(written + separatorRightOffset, childRight);
    storeField(written + separatorPositionOffset, position);
    child.moveFromRecorded(childHolder, written + separatorChildOffset);
    BTreeKeyCopy::encodeTupleKey(*keys, {written + keyOffset, prefixLength}, tupleKey);
    key = written + keyOffset;
}
//---------------------------------------------------------------------------
InsertSeparatorRecord::InsertSeparatorRecord(const BTreeLogTarget& target, ExclusiveGuard& parent, uint32_t position, PageReference& childHolder, const std::byte* fencePage, const std::byte* fence, bool childRight, LogRecordWriter& writer)
    : BTreeLogRecord(target, parent, BTreeRecordType::InsertSeparator), childRight(childRight), position(position)
// The fence extracted at the parent's prefix length
{
    uint32_t prefixLength = BTreeNode::header(parent.getPage()).prefixLength;
    // The view needs the page as well as the fence, because a fence's strings lie elsewhere on its
    // page. Nothing is encoded yet.
    LoggedKeySource source{BTreeNodeKeyView::ofFence(fencePage, fence)};
    // Length and bytes come from the same source and prefix length, so the key written below fits
    // the space requested.
    beginPayload(writer, keyOffset + recordKeyLength(*keys, source, prefixLength));
    storeField<uint8_t>(written + separatorRightOffset, childRight);
    storeField(written + separatorPositionOffset, position);
    child.moveFromRecorded(childHolder, written + separatorChildOffset);
    writeRecordKey(*keys, written + keyOffset, source, prefixLength);
    key = written + keyOffset;
}
//---------------------------------------------------------------------------
InsertSeparatorRecord::InsertSeparatorRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, keyOffset + 8, keys), childRight(loadField<uint8_t>(payload + separatorRightOffset)), position(loadField<uint32_t>(payload + separatorPositionOffset)), key(reinterpret_cast<const std::byte*>(payload + keyOffset)), child(PageReference::unswizzled(loadField<uint64_t>(payload + separatorChildOffset)))
// The child as its page id
{
}
//---------------------------------------------------------------------------
void InsertSeparatorRecord::apply(ExclusiveGuard& parent)
// The key was encoded at the prefix length the parent still has
{
    std::byte* node = parent.getPage();
    // Read from the page because the payload lacks it. For this reason the key is checked here and
    // not while decoding, against the length - keyOffset bytes left behind the fixed fields.
    uint32_t prefixLength = BTreeNode::header(node).prefixLength;
    // Encoded at the parent's prefix length, known only here
    checkedRecordKeyEnd(*keys, key, key + (length - keyOffset), prefixLength);
    // The flag chooses the side of the new separator on which the child goes. The child already
    // there ends up on the other side, so a wrong flag would swap two key ranges.
    if (childRight)
        BTreeSlots::insertSeparatorRight(*keys, node, nodePageSize(parent), key, prefixLength, child, position);
    else
        BTreeSlots::insertSeparatorLeft(*keys, node, nodePageSize(parent), key, prefixLength, child, position);
}
//---------------------------------------------------------------------------
SetChildRecord::SetChildRecord(const BTreeLogTarget& target, ExclusiveGuard& parent, uint32_t childPosition, PageReference& childHolder, LogRecordWriter& writer)
    : BTreeLogRecord(target, parent, BTreeRecordType::SetChild, payloadLength, writer), childPosition(childPosition)
// Position and page id
{
    storeField(written + setChildPositionOffset, childPosition);
    // The holder is left without the child, and the record keeps it until apply. Replay starts
    // from the page id instead.
    child.moveFromRecorded(childHolder, written + setChildPageOffset);
}
//---------------------------------------------------------------------------
SetChildRecord::SetChildRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, payloadLength, keys), childPosition(loadField<uint32_t>(payload + setChildPositionOffset)), child(PageReference::unswizzled(loadField<uint64_t>(payload + setChildPageOffset)))
// The child as its page id
{
}
//---------------------------------------------------------------------------
void SetChildRecord::apply(ExclusiveGuard& parent)
// The old reference is dropped: its page is freed by the move
{
    PageReference& slot = BTreeNode::innerChild(parent.getPage(), childPosition);
    // Emptying the slot first makes moveFrom fill an empty reference. The separators around it do
    // not change, so the new child must cover the same key range as the old one.
    slot.store(0);
    slot.moveFrom(child);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
