#include "rts/index/BTreeLogEntryRecords.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/index/BTreeKeyCopy.hpp"
#include "rts/index/BTreeLogPayload.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/BTreeSlots.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/PageVersions.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
using namespace btreelog;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* btreeLogEntryRecordsSource = "rts/index/BTreeLogEntryRecords";
/// Bits 63 and 62 cleared
constexpr uint64_t withoutStateFlags = 0x3fffffffffffffffull;
//---------------------------------------------------------------------------
/// Raises the failure of a payload that does not hold its record
[[noreturn]] void raiseTruncatedEntryRecord()
// XX000
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(btreeLogEntryRecordsSource, "database is in an inconsistent state"));
}
//---------------------------------------------------------------------------
/// Checks that a payload holds at least the bytes a record needs
void requireEntryPayload(uint64_t length, uint64_t needed)
// Shorter payloads come from a damaged log
{
    if (length < needed) raiseTruncatedEntryRecord();
}
//---------------------------------------------------------------------------
/// The tid word of the entry at a position of a leaf
BTreeTidWord entryTid(const KeyDescription& keys, std::byte* leaf, uint32_t position)
// Through the slot
{
    return BTreeNode::tidWordOf(keys, leaf, BTreeNode::leafEntry(leaf, position));
}
//---------------------------------------------------------------------------
/// The out-of-line string bytes of the entry at a position of a leaf
uint32_t entryStringBytes(const KeyDescription& keys, std::byte* leaf, uint32_t position)
// From the leaf's prefix length on; no strings, no bytes
{
    if (!keys.hasStrings) return 0;
    return static_cast<uint32_t>(BTreeKeyCopy::nodeKeyStringBytes(keys, BTreeNode::header(leaf).prefixLength, BTreeNodeKeyView::ofSlot(leaf, BTreeNode::leafEntry(leaf, position))));
}
//---------------------------------------------------------------------------
/// The length of a record-form key of the entry at a position, from attribute 0
uint64_t entryKeyLength(const KeyDescription& keys, std::byte* leaf, uint32_t position)
// Fixed part and all its strings
{
    return keys.fullStride() + (keys.hasStrings ? BTreeKeyCopy::nodeKeyStringBytes(keys, 0, BTreeNodeKeyView::ofSlot(leaf, BTreeNode::leafEntry(leaf, position))) : 0);
}
//---------------------------------------------------------------------------
/// The length of a record-form key of a tuple-form key, from attribute 0
uint64_t tupleKeyLength(const KeyDescription& keys, const std::byte* tupleKey)
// Fixed part and all its strings
{
    return keys.fullStride() + (keys.hasStrings ? BTreeKeyCopy::tupleKeyStringBytes(keys, tupleKey, 0) : 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
LeafEntryKeyRecord::LeafEntryKeyRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, BTreeRecordType type, uint32_t position, LogRecordWriter& writer)
    : BTreeLogRecord(target, leaf, type, keyOffset + entryKeyLength(*target.keys, leaf.getPage(), position), writer), position(position), key(written + keyOffset), keyLength(length - keyOffset)
// The entry's key from the page, flags as they are; the shared attributes
// come from the lower fence
{
    std::byte* node = leaf.getPage();
    storeField(written + positionOffset, position);
    BTreeKeyCopy::extractNodeKey(*keys, {written + keyOffset, 0}, BTreeNodeKeyView::ofSlot(node, BTreeNode::leafEntry(node, position)), false);
}
//---------------------------------------------------------------------------
LeafEntryKeyRecord::LeafEntryKeyRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, BTreeRecordType type, uint32_t position, const std::byte* tupleKey, LogRecordWriter& writer)
    : BTreeLogRecord(target, leaf, type, keyOffset + tupleKeyLength(*target.keys, tupleKey), writer), position(position), key(written + keyOffset), keyLength(length - keyOffset)
// The key encoded from its tuple form
{
    storeField(written + positionOffset, position);
    BTreeKeyCopy::encodeTupleKey(*keys, {written + keyOffset, 0}, tupleKey);
}
//---------------------------------------------------------------------------
LeafEntryKeyRecord::LeafEntryKeyRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, keyOffset + keys.fullStride(), keys), position(loadField<uint32_t>(payload + positionOffset)), key(reinterpret_cast<const std::byte*>(payload + keyOffset)), keyLength(length - keyOffset)
// Position and key, whose strings must lie inside the payload
{
    checkedRecordKeyEnd(keys, key, key + keyLength, 0);
}
//---------------------------------------------------------------------------
void MarkEntryRecord::apply(ExclusiveGuard& leaf) const
// Removed cleared, marked set, the epoch bits kept
{
    std::byte* node = leaf.getPage();
    BTreeTidWord tid = entryTid(*keys, node, position);
    tid = (tid & withoutStateFlags) | BTreeNode::markedFlag;
    BTreeNode::leafHeader(node).node.markedCount += 1;
}
//---------------------------------------------------------------------------
void InsertEntryRecord::apply(ExclusiveGuard& leaf) const
// The insert statistics first, then the entry
{
    std::byte* node = leaf.getPage();
    auto& header = BTreeNode::leafHeader(node);
    header.insertCount += 1;
    if (position == header.lastInsertPosition + 1) header.sequentialInsertCount += 1;
    header.lastInsertPosition = position;
    BTreeSlots::insertLeafEntry(*keys, node, nodePageSize(leaf), key, 0, position);
}
//---------------------------------------------------------------------------
void MarkEntryInEpochRecord::apply(ExclusiveGuard& leaf) const
// Removed cleared, marked and removedInEpoch set, insertedInEpoch kept
{
    std::byte* node = leaf.getPage();
    BTreeTidWord tid = entryTid(*keys, node, position);
    tid = (tid & (withoutStateFlags & ~BTreeNode::removedInEpochFlag)) | BTreeNode::markedFlag | BTreeNode::removedInEpochFlag;
    BTreeNode::leafHeader(node).node.markedCount += 1;
}
//---------------------------------------------------------------------------
void InsertEntryInEpochRecord::apply(ExclusiveGuard& leaf) const
// Not counted as a plain insert
{
    std::byte* node = leaf.getPage();
    BTreeSlots::insertLeafEntry(*keys, node, nodePageSize(leaf), key, 0, position);
    entryTid(*keys, node, position) |= BTreeNode::insertedInEpochFlag;
}
//---------------------------------------------------------------------------
LeafEntryRecord::LeafEntryRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, BTreeRecordType type, uint32_t position, LogRecordWriter& writer)
    : BTreeLogRecord(target, leaf, type, payloadLength, writer), position(position)
// The position only
{
    storeField(written + positionOffset, position);
}
//---------------------------------------------------------------------------
LeafEntryRecord::LeafEntryRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, payloadLength, keys), position(loadField<uint32_t>(payload + positionOffset))
// The position
{
}
//---------------------------------------------------------------------------
void LeafEntryRecord::apply(ExclusiveGuard& leaf) const
// An undone mark clears the mark; an undone insert leaves a removed entry,
// which the next compaction drops
{
    std::byte* node = leaf.getPage();
    auto& header = BTreeNode::leafHeader(node);
    BTreeTidWord tid = entryTid(*keys, node, position);
    switch (recordType) {
        case BTreeRecordType::UnmarkEntry:
            tid &= withoutStateFlags;
            header.node.markedCount -= 1;
            return;
        case BTreeRecordType::UnmarkEntryInEpoch:
            tid &= withoutStateFlags & ~BTreeNode::removedInEpochFlag;
            header.node.markedCount -= 1;
            return;
        case BTreeRecordType::RevokeInsert:
        case BTreeRecordType::RevokeEpochInsert: {
            uint64_t kept = recordType == BTreeRecordType::RevokeInsert ? withoutStateFlags : (withoutStateFlags & ~BTreeNode::insertedInEpochFlag);
            tid = (tid & kept) | BTreeNode::removedFlag;
            header.node.heapUsed -= entryStringBytes(*keys, node, position);
            header.removedCount += 1;
            return;
        }
        default: raiseTruncatedEntryRecord();
    }
}
//---------------------------------------------------------------------------
CompactLeafRecord::CompactLeafRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, LogRecordWriter& writer)
    : BTreeLogRecord(target, leaf, BTreeRecordType::CompactLeaf, headerLength, writer)
// The header only
{
}
//---------------------------------------------------------------------------
CompactLeafRecord::CompactLeafRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, headerLength, keys)
// Nothing beyond the header
{
}
//---------------------------------------------------------------------------
void CompactLeafRecord::apply(ExclusiveGuard& leaf) const
// The node's compaction
{
    BTreeSlots::compactLeaf(*keys, leaf.getPage(), nodePageSize(leaf));
}
//---------------------------------------------------------------------------
RemovableEntries::RemovableEntries(const KeyDescription& keys, const ExclusiveGuard& leaf)
// Marked, not removed, and no version chain that a transaction may still read.
// A removal under a bulk-load epoch has no version: until the epoch's flags
// are cleared its writer may still roll back and unmark the entry.
{
    std::byte* node = leaf.getPage();
    const auto& header = BTreeNode::leafHeader(node);
    positions.reserve(header.node.markedCount);
    PageVersions* versions = leaf.getVersions();
    for (uint32_t position = 0; position < header.node.count; ++position) {
        uint64_t tid = entryTid(keys, node, position);
        if ((tid & (BTreeNode::removedFlag | BTreeNode::markedFlag)) != BTreeNode::markedFlag) continue;
        if (tid & BTreeNode::removedInEpochFlag) continue;
        if (versions && versions->find(tid & BTreeNode::tidMask)) continue;
        positions.push_back(position);
    }
}
//---------------------------------------------------------------------------
FinalizeRemovalsRecord::FinalizeRemovalsRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, const RemovableEntries& entries, LogRecordWriter& writer)
    : BTreeLogRecord(target, leaf, BTreeRecordType::FinalizeRemovals, positionsOffset + 4 * entries.getPositions().size(), writer), positionCount(static_cast<uint32_t>(entries.getPositions().size())), positions(written + positionsOffset)
// The count, then the positions
{
    storeField(written + countOffset, positionCount);
    std::memcpy(written + positionsOffset, entries.getPositions().data(), 4 * uint64_t(positionCount));
}
//---------------------------------------------------------------------------
FinalizeRemovalsRecord::FinalizeRemovalsRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, positionsOffset, keys), positionCount(loadField<uint32_t>(payload + countOffset)), positions(reinterpret_cast<const std::byte*>(payload + positionsOffset))
// Count and positions
{
    requireEntryPayload(length, positionsOffset + 4 * uint64_t(positionCount));
}
//---------------------------------------------------------------------------
void FinalizeRemovalsRecord::apply(ExclusiveGuard& leaf) const
// Marked becomes removed, the epoch bits kept; the strings no longer count
{
    std::byte* node = leaf.getPage();
    auto& header = BTreeNode::leafHeader(node);
    for (uint32_t index = 0; index < positionCount; ++index) {
        uint32_t position = loadField<uint32_t>(positions + 4 * uint64_t(index));
        BTreeTidWord tid = entryTid(*keys, node, position);
        tid = (tid & withoutStateFlags) | BTreeNode::removedFlag;
        header.node.heapUsed -= entryStringBytes(*keys, node, position);
    }
    header.node.markedCount -= positionCount;
    header.removedCount += positionCount;
}
//---------------------------------------------------------------------------
SetBulkLoadEpochRecord::SetBulkLoadEpochRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, uint64_t epoch, LogRecordWriter& writer)
    : BTreeLogRecord(target, leaf, BTreeRecordType::SetBulkLoadEpoch, payloadLength, writer), epoch(epoch)
// The epoch
{
    storeField(written + epochOffset, epoch);
}
//---------------------------------------------------------------------------
SetBulkLoadEpochRecord::SetBulkLoadEpochRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, payloadLength, keys), epoch(loadField<uint64_t>(payload + epochOffset))
// The epoch
{
}
//---------------------------------------------------------------------------
void SetBulkLoadEpochRecord::apply(ExclusiveGuard& leaf) const
// A header field
{
    BTreeNode::leafHeader(leaf.getPage()).bulkLoadEpoch = epoch;
}
//---------------------------------------------------------------------------
ClearEpochFlagsRecord::ClearEpochFlagsRecord(const BTreeLogTarget& target, ExclusiveGuard& leaf, LogRecordWriter& writer)
    : BTreeLogRecord(target, leaf, BTreeRecordType::ClearEpochFlags, headerLength, writer)
// The header only
{
}
//---------------------------------------------------------------------------
ClearEpochFlagsRecord::ClearEpochFlagsRecord(const char* payload, uint64_t length, const KeyDescription& keys)
    : BTreeLogRecord(payload, length, headerLength, keys)
// Nothing beyond the header
{
}
//---------------------------------------------------------------------------
void ClearEpochFlagsRecord::apply(ExclusiveGuard& leaf) const
// Every entry, removed ones included
{
    std::byte* node = leaf.getPage();
    auto& header = BTreeNode::leafHeader(node);
    for (uint32_t position = 0; position < header.node.count; ++position) entryTid(*keys, node, position) &= ~(BTreeNode::insertedInEpochFlag | BTreeNode::removedInEpochFlag);
    header.bulkLoadEpoch = BTreeNode::noEpoch;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
