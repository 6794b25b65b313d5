#include "rts/storage/PagedPartitionTupleRecords.hpp"
#include "infra/osdep/MemoryPool.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/storage/PagedTupleLayout.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/PageVersions.hpp"
#include "rts/transaction/Transaction.hpp"
#include "rts/transaction/VersionChain.hpp"
#include <bit>
#include <cstring>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source of the messages of this file
constexpr const char* pagedPartitionTupleRecordsSource = "rts/storage/PagedPartitionTupleRecords";
//---------------------------------------------------------------------------
/// Raises the error of a record whose variable part does not fit its payload
[[noreturn]] void raiseMalformedTupleRecord()
// XX000: the log holds a record its writer cannot have written
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(pagedPartitionTupleRecordsSource, "malformed paged-partition tuple record"));
}
//---------------------------------------------------------------------------
/// The leaf header of a guarded page
PagedLeafHeader& leafOf(const ExclusiveGuard& leaf)
// Page bytes 0-79
{
    return PagedPage::leafHeader(leaf.getPage());
}
//---------------------------------------------------------------------------
/// The slot of a tuple id on a latched leaf; raises when the leaf holds no such slot
uint32_t existingSlotOfTid(const ExclusiveGuard& leaf, uint64_t tupleId)
// The slot lookup, then a check of the slot's tid field
{
    std::byte* page = leaf.getPage();
    uint32_t slot = PagedPage::slotOfTid(page, tupleId);
    if (slot >= leafOf(leaf).count || (PagedPage::slotWord(page, slot) & PagedPage::tidMask) != tupleId) raiseMalformedTupleRecord();
    return slot;
}
//---------------------------------------------------------------------------
/// Adds a version of the current transaction for a tuple id beside the leaf; returns it
VersionRecord* addTupleVersion(ExclusiveGuard& leaf, uint64_t tupleId, PagedVersionKind kind, uint64_t extraBytes)
// Creates the frame's table on first use
{
    if (!leaf.getVersions()) leaf.setVersions(std::make_unique<PageVersions>());
    VersionRecord* version = currentTransaction()->createVersion(1 + extraBytes);
    version->payload()[0] = static_cast<char>(kind);
    leaf.getVersions()->addVersion(tupleId, version);
    return version;
}
//---------------------------------------------------------------------------
/// Marks a slot removed: keeps the flags in keep, sets bit 63; lowers
/// heapUsed by the slot's string bytes
void removeTupleSlot(const PagedTupleLayout& layout, ExclusiveGuard& leaf, uint32_t slot, uint64_t keep)
// The removed count is left to the caller
{
    std::byte* page = leaf.getPage();
    PagedPage::setSlotWord(page, slot, (PagedPage::slotWord(page, slot) & keep) | PagedPage::removedBit);
    leafOf(leaf).heapUsed -= static_cast<uint32_t>(layout.slotStringBytes(pagedLeafSlot(leaf, slot)));
}
//---------------------------------------------------------------------------
/// Checks a logged update-delta descriptor within the available payload
/// bytes: fixed-width attributes of the layout whose widths sum to
/// valueBytes and whose null bits fit deltaNullBytes; returns its length
uint64_t checkLoggedDescriptor(const PagedTupleLayout& layout, const std::byte* descriptor, uint64_t available)
// Every field is read only after the bytes holding it were found present
{
    if (available < 12) raiseMalformedTupleRecord();
    const uint64_t count = pagedlog::loadField<uint32_t>(descriptor);
    if (count > (available - 12) / 4) raiseMalformedTupleRecord();
    uint64_t valueBytes = 0, nullable = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t index = pagedlog::loadField<uint32_t>(descriptor + 12 + 4 * i);
        if (index >= layout.attributes.size() || layout.attributes[index].isString()) raiseMalformedTupleRecord();
        valueBytes += layout.attributes[index].width();
        nullable += layout.attributes[index].isNullable();
    }
    if (valueBytes != pagedlog::loadField<uint32_t>(descriptor + 4) || nullable > uint64_t(pagedlog::loadField<uint32_t>(descriptor + 8)) * 8) raiseMalformedTupleRecord();
    return PagedTupleLayout::descriptorBytes(descriptor);
}
//---------------------------------------------------------------------------
/// Slot-word masks: what a revoke of a versioned insert keeps (bits 0-61)
constexpr uint64_t keepBelowMarked = PagedPage::markedBit - 1;
/// What a revoke of an epoch insert keeps (bits 0-60)
constexpr uint64_t keepBelowInsertedInEpoch = PagedPage::insertedInEpochBit - 1;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
PagedSlotAddress pagedLeafSlot(const ExclusiveGuard& leaf, uint32_t slot)
// The page size from the frame's page id
{
    return {leaf.getPage(), pageid::pageLength(leaf.getFrame()->pageId.load()), slot};
}
//---------------------------------------------------------------------------
TupleImageRecord::TupleImageRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, PagedPartitionRecordType type, const std::byte* tuple, LogRecordWriter& writer)
    : PagedPartitionLogRecord(target, leaf, type)
// One reserve of header and image; the slot word is the leaf's nextTid
{
    const uint64_t stringBytes = layout->tupleStringBytes(tuple);
    beginPayload(writer, imageOffset + 8 + layout->tupleSize + stringBytes);
    std::byte* destination = written + imageOffset;
    layout->encodeImage(tuple, destination);
    pagedlog::storeField<uint64_t>(destination, leafOf(leaf).nextTid);
    image = destination;
    imageLength = length - imageOffset;
}
//---------------------------------------------------------------------------
TupleImageRecord::TupleImageRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout)
    : PagedPartitionLogRecord(payload, length, imageOffset + 8 + layout.tupleSize, layout)
// The image's strings must lie inside the payload
{
    image = reinterpret_cast<const std::byte*>(payload) + imageOffset;
    imageLength = length - imageOffset;
    if (8 + layout.tupleSize + layout.imageStringBytes(image) != imageLength) raiseMalformedTupleRecord();
}
//---------------------------------------------------------------------------
uint64_t TupleImageRecord::tupleId() const
// The image's slot word without flags
{
    return PagedPage::loadWord(image) & PagedPage::tidMask;
}
//---------------------------------------------------------------------------
void TupleImageRecord::append(ExclusiveGuard& leaf, uint64_t flags) const
// storeImage at slot count, then the flags
{
    PagedLeafHeader& header = leafOf(leaf);
    const uint32_t slot = header.count;
    layout->storeImage(image, pagedLeafSlot(leaf, slot));
    if (flags) PagedPage::setSlotWord(leaf.getPage(), slot, PagedPage::slotWord(leaf.getPage(), slot) | flags);
    header.count = slot + 1;
    header.nextTid += 1;
}
//---------------------------------------------------------------------------
void TupleInsertRecord::applyWithVersion(ExclusiveGuard& leaf) const
// An insert version without payload
{
    apply(leaf);
    addTupleVersion(leaf, tupleId(), PagedVersionKind::Insert, 0);
}
//---------------------------------------------------------------------------
void TupleInsertInEpochRecord::apply(ExclusiveGuard& leaf) const
// Bit 61 on the new slot word
{
    append(leaf, PagedPage::insertedInEpochBit);
}
//---------------------------------------------------------------------------
TupleBatchBuilder::TupleBatchBuilder(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, MemoryPool& pool)
    : target(target), pool(&pool)
// The limits come from the leaf header
{
    const PagedLeafHeader& header = leafOf(leaf);
    pageId = leaf.getFrame()->pageId.load();
    firstTid = runningTid = header.nextTid;
    startCount = header.count;
    capacity = header.capacity;
    highTid = header.node.highTid;
    const uint64_t fixedArea = uint64_t(capacity) * (target.layout->tupleSize + 8);
    freeBytes = header.heapStart > fixedArea ? header.heapStart - fixedArea : 0;
    payloadSize = TupleBatchInsertRecord::imagesOffset;
}
//---------------------------------------------------------------------------
TupleBatchBuilder::~TupleBatchBuilder()
// Blocks not written go back to the pool
{
    while (first) {
        Block* next = first->next;
        freeBlock(first);
        first = next;
    }
}
//---------------------------------------------------------------------------
void TupleBatchBuilder::freeBlock(Block* block)
// The length given to allocate
{
    pool->deallocate(block, sizeof(Block) + block->usable);
}
//---------------------------------------------------------------------------
uint64_t TupleBatchBuilder::blockSizeFor(uint64_t nextBlockSize, uint64_t n)
// The next size, or the power of two that holds the head and the image
{
    return std::max(nextBlockSize, std::bit_ceil(sizeof(Block) + n));
}
//---------------------------------------------------------------------------
bool TupleBatchBuilder::add(const std::byte* tuple, uint64_t& tupleId)
// Tests the counters, then encodes into the last block or a new one
{
    const PagedTupleLayout& layout = *target.layout;
    const uint64_t stringBytes = layout.tupleStringBytes(tuple);
    if (runningTid >= highTid || startCount + (runningTid - firstTid) >= capacity || freeBytes < stringBytes) return false;
    const uint64_t n = layout.tupleSize + stringBytes + 8;
    if (!last || last->usable - last->used < n) {
        const uint64_t size = blockSizeFor(nextBlockSize, n);
        auto* block = static_cast<Block*>(pool->allocate(size, MemoryPool::ZeroFill));
        block->next = nullptr;
        block->usable = size - sizeof(Block);
        block->used = 0;
        nextBlockSize *= 2;
        (last ? last->next : first) = block;
        last = block;
    }
    std::byte* destination = last->data() + last->used;
    layout.encodeImage(tuple, destination);
    pagedlog::storeField<uint64_t>(destination, runningTid);
    last->used += n;
    tupleId = runningTid++;
    freeBytes -= stringBytes;
    payloadSize += n;
    return true;
}
//---------------------------------------------------------------------------
TupleBatchInsertRecord::TupleBatchInsertRecord(TupleBatchBuilder& builder, ExclusiveGuard& leaf, LogRecordWriter& writer)
    : PagedPartitionLogRecord(builder.target, leaf, PagedPartitionRecordType::TupleBatchInsert)
// One reserve of the whole payload; the blocks are copied in chain order
{
    beginPayload(writer, builder.payloadSize);
    firstTid = builder.firstTid;
    endTid = builder.runningTid;
    pagedlog::storeField<uint64_t>(written + firstTidOffset, firstTid);
    pagedlog::storeField<uint64_t>(written + endTidOffset, endTid);
    std::byte* cursor = written + imagesOffset;
    while (TupleBatchBuilder::Block* block = builder.first) {
        std::memcpy(cursor, block->data(), block->used);
        cursor += block->used;
        builder.first = block->next;
        builder.freeBlock(block);
    }
    builder.last = nullptr;
    images = written + imagesOffset;
    imagesLength = length - imagesOffset;
}
//---------------------------------------------------------------------------
TupleBatchInsertRecord::TupleBatchInsertRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout)
    : PagedPartitionLogRecord(payload, length, imagesOffset, layout)
// The images must fill the payload exactly
{
    firstTid = pagedlog::loadField<uint64_t>(payload + firstTidOffset);
    endTid = pagedlog::loadField<uint64_t>(payload + endTidOffset);
    images = reinterpret_cast<const std::byte*>(payload) + imagesOffset;
    imagesLength = length - imagesOffset;
    if (endTid < firstTid) raiseMalformedTupleRecord();
    uint64_t offset = 0;
    for (uint64_t i = firstTid; i < endTid; ++i) {
        if (imagesLength - offset < 8 + layout.tupleSize) raiseMalformedTupleRecord();
        offset += 8 + layout.tupleSize + layout.imageStringBytes(images + offset);
        if (offset > imagesLength) raiseMalformedTupleRecord();
    }
    if (offset != imagesLength) raiseMalformedTupleRecord();
}
//---------------------------------------------------------------------------
void TupleBatchInsertRecord::apply(ExclusiveGuard& leaf) const
// Each image at slot count with bit 61
{
    PagedLeafHeader& header = leafOf(leaf);
    const std::byte* image = images;
    for (uint64_t i = firstTid; i < endTid; ++i) {
        const uint32_t slot = header.count;
        layout->storeImage(image, pagedLeafSlot(leaf, slot));
        PagedPage::setSlotWord(leaf.getPage(), slot, PagedPage::slotWord(leaf.getPage(), slot) | PagedPage::insertedInEpochBit);
        header.count = slot + 1;
        header.nextTid += 1;
        image += 8 + layout->tupleSize + layout->imageStringBytes(image);
    }
}
//---------------------------------------------------------------------------
TupleIdRecord::TupleIdRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, PagedPartitionRecordType type, uint64_t tupleId, LogRecordWriter& writer)
    : PagedPartitionLogRecord(target, leaf, type, payloadLength, writer), tupleId(tupleId)
// Header, tuple id
{
    pagedlog::storeField<uint64_t>(written + tupleIdOffset, tupleId);
}
//---------------------------------------------------------------------------
TupleIdRecord::TupleIdRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout)
    : PagedPartitionLogRecord(payload, length, payloadLength, layout)
// The tuple id at 16
{
    tupleId = pagedlog::loadField<uint64_t>(payload + tupleIdOffset);
}
//---------------------------------------------------------------------------
void TupleIdRecord::mark(ExclusiveGuard& leaf, uint64_t keep, uint64_t set) const
// The slot is found by the tuple id
{
    const uint32_t slot = existingSlotOfTid(leaf, tupleId);
    std::byte* page = leaf.getPage();
    PagedPage::setSlotWord(page, slot, (PagedPage::slotWord(page, slot) & keep) | set);
    leafOf(leaf).markedCount += 1;
}
//---------------------------------------------------------------------------
void TupleMarkRecord::apply(ExclusiveGuard& leaf) const
// Bit 62 set, bit 63 clear, bits 61 and 60 kept
{
    mark(leaf, keepBelowMarked, PagedPage::markedBit);
}
//---------------------------------------------------------------------------
void TupleMarkRecord::applyWithVersion(ExclusiveGuard& leaf) const
// A delete version without payload
{
    apply(leaf);
    addTupleVersion(leaf, tupleId, PagedVersionKind::Delete, 0);
}
//---------------------------------------------------------------------------
void TupleMarkInEpochRecord::apply(ExclusiveGuard& leaf) const
// Bits 62 and 60 set, bit 63 clear, bit 61 kept
{
    mark(leaf, keepBelowMarked & ~PagedPage::removedInEpochBit, PagedPage::markedBit | PagedPage::removedInEpochBit);
}
//---------------------------------------------------------------------------
TupleUpdateRecord::TupleUpdateRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, uint64_t tupleId, const std::byte* descriptor, const std::byte* newData, LogRecordWriter& writer)
    : PagedPartitionLogRecord(target, leaf, PagedPartitionRecordType::TupleUpdate), tupleId(tupleId)
// Header, slot, tuple id, descriptor, new values, before values from the slot
{
    slot = existingSlotOfTid(leaf, tupleId);
    const uint64_t descriptorLength = PagedTupleLayout::descriptorBytes(descriptor);
    dataLength = PagedTupleLayout::deltaDataBytes(descriptor);
    beginPayload(writer, descriptorOffset + descriptorLength + 2 * dataLength);
    pagedlog::storeField<uint32_t>(written + slotOffset, slot);
    pagedlog::storeField<uint64_t>(written + tupleIdOffset, tupleId);
    std::byte* cursor = written + descriptorOffset;
    PagedTupleLayout::copyDescriptor(descriptor, cursor);
    this->descriptor = cursor;
    cursor += descriptorLength;
    PagedTupleLayout::copyDeltaData(descriptor, newData, cursor);
    this->newData = cursor;
    cursor += dataLength;
    layout->captureBeforeValues(descriptor, pagedLeafSlot(leaf, slot), cursor);
    beforeData = cursor;
}
//---------------------------------------------------------------------------
TupleUpdateRecord::TupleUpdateRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout)
    : PagedPartitionLogRecord(payload, length, descriptorOffset + 12, layout)
// Descriptor and two data blocks must fill the payload; every index names an attribute
{
    slot = pagedlog::loadField<uint32_t>(payload + slotOffset);
    tupleId = pagedlog::loadField<uint64_t>(payload + tupleIdOffset);
    descriptor = reinterpret_cast<const std::byte*>(payload) + descriptorOffset;
    const uint64_t descriptorLength = checkLoggedDescriptor(layout, descriptor, length - descriptorOffset);
    dataLength = PagedTupleLayout::deltaDataBytes(descriptor);
    if (descriptorOffset + descriptorLength + 2 * dataLength != length) raiseMalformedTupleRecord();
    newData = descriptor + descriptorLength;
    beforeData = newData + dataLength;
}
//---------------------------------------------------------------------------
void TupleUpdateRecord::apply(ExclusiveGuard& leaf) const
// The slot is found again by the tuple id; the logged slot is not used
{
    layout->applyDeltaToSlot(descriptor, pagedLeafSlot(leaf, existingSlotOfTid(leaf, tupleId)), newData);
}
//---------------------------------------------------------------------------
void TupleUpdateRecord::applyWithVersion(ExclusiveGuard& leaf) const
// The version holds the descriptor and the before values behind its kind byte
{
    apply(leaf);
    const uint64_t descriptorLength = PagedTupleLayout::descriptorBytes(descriptor);
    VersionRecord* version = addTupleVersion(leaf, tupleId, PagedVersionKind::Update, descriptorLength + dataLength);
    std::memcpy(version->payload() + 1, descriptor, descriptorLength);
    std::memcpy(version->payload() + 1 + descriptorLength, beforeData, dataLength);
}
//---------------------------------------------------------------------------
TupleSlotRecord::TupleSlotRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, PagedPartitionRecordType type, uint64_t tupleId, LogRecordWriter& writer)
    : PagedPartitionLogRecord(target, leaf, type, payloadLength, writer)
// The slot of the tuple id on the latched leaf
{
    slot = existingSlotOfTid(leaf, tupleId);
    pagedlog::storeField<uint32_t>(written + slotOffset, slot);
}
//---------------------------------------------------------------------------
TupleSlotRecord::TupleSlotRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout)
    : PagedPartitionLogRecord(payload, length, payloadLength, layout)
// The slot at 16
{
    slot = pagedlog::loadField<uint32_t>(payload + slotOffset);
}
//---------------------------------------------------------------------------
void TupleSlotRecord::apply(ExclusiveGuard& leaf) const
// By type; the logged slot must lie inside the leaf
{
    PagedLeafHeader& header = leafOf(leaf);
    if (slot >= header.count) raiseMalformedTupleRecord();
    std::byte* page = leaf.getPage();
    const uint64_t word = PagedPage::slotWord(page, slot);
    switch (recordType) {
        case PagedPartitionRecordType::TupleRevokeInsert:
            removeTupleSlot(*layout, leaf, slot, keepBelowMarked);
            header.removedCount += 1;
            return;
        case PagedPartitionRecordType::TupleRevokeEpochInsert:
            removeTupleSlot(*layout, leaf, slot, keepBelowInsertedInEpoch);
            header.removedCount += 1;
            return;
        case PagedPartitionRecordType::TupleUnmark:
            PagedPage::setSlotWord(page, slot, word & keepBelowMarked);
            header.markedCount -= 1;
            return;
        case PagedPartitionRecordType::TupleUnmarkInEpoch:
            PagedPage::setSlotWord(page, slot, word & keepBelowMarked & ~PagedPage::removedInEpochBit);
            header.markedCount -= 1;
            return;
        default: raiseMalformedTupleRecord();
    }
}
//---------------------------------------------------------------------------
TupleRevokeBatchRecord::TupleRevokeBatchRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, uint64_t firstTid, uint64_t endTid, LogRecordWriter& writer)
    : PagedPartitionLogRecord(target, leaf, PagedPartitionRecordType::TupleRevokeBatch, payloadLength, writer), firstTid(firstTid), endTid(endTid)
// Header, firstTid, endTid
{
    pagedlog::storeField<uint64_t>(written + TupleBatchInsertRecord::firstTidOffset, firstTid);
    pagedlog::storeField<uint64_t>(written + TupleBatchInsertRecord::endTidOffset, endTid);
}
//---------------------------------------------------------------------------
TupleRevokeBatchRecord::TupleRevokeBatchRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout)
    : PagedPartitionLogRecord(payload, length, payloadLength, layout)
// Two tuple ids
{
    firstTid = pagedlog::loadField<uint64_t>(payload + TupleBatchInsertRecord::firstTidOffset);
    endTid = pagedlog::loadField<uint64_t>(payload + TupleBatchInsertRecord::endTidOffset);
    if (endTid < firstTid) raiseMalformedTupleRecord();
}
//---------------------------------------------------------------------------
void TupleRevokeBatchRecord::apply(ExclusiveGuard& leaf) const
// The batch's slots lie side by side from the slot of firstTid; a slot
// that is removed already (a delete of the batch's own transaction that
// maintenance finished) is neither removed nor counted twice
{
    PagedLeafHeader& header = leafOf(leaf);
    std::byte* page = leaf.getPage();
    for (uint32_t slot = PagedPage::slotOfTid(page, firstTid); slot < header.count; ++slot) {
        const uint64_t word = PagedPage::slotWord(page, slot);
        if ((word & PagedPage::tidMask) >= endTid) break;
        if (word & PagedPage::removedBit) continue;
        removeTupleSlot(*layout, leaf, slot, keepBelowInsertedInEpoch);
        header.removedCount += 1;
    }
}
//---------------------------------------------------------------------------
TupleRestoreValuesRecord::TupleRestoreValuesRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, const TupleUpdateRecord& undone, LogRecordWriter& writer)
    : PagedPartitionLogRecord(target, leaf, PagedPartitionRecordType::TupleRestoreValues)
// Header, slot of the tuple now, the undone descriptor and its before values
{
    slot = existingSlotOfTid(leaf, undone.tupleId);
    const uint64_t descriptorLength = PagedTupleLayout::descriptorBytes(undone.descriptor);
    beginPayload(writer, descriptorOffset + descriptorLength + undone.dataLength);
    pagedlog::storeField<uint32_t>(written + slotOffset, slot);
    std::byte* cursor = written + descriptorOffset;
    PagedTupleLayout::copyDescriptor(undone.descriptor, cursor);
    descriptor = cursor;
    PagedTupleLayout::copyDeltaData(undone.descriptor, undone.beforeData, cursor + descriptorLength);
    data = cursor + descriptorLength;
}
//---------------------------------------------------------------------------
TupleRestoreValuesRecord::TupleRestoreValuesRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout)
    : PagedPartitionLogRecord(payload, length, descriptorOffset + 12, layout)
// Descriptor and one data block must fill the payload
{
    slot = pagedlog::loadField<uint32_t>(payload + slotOffset);
    descriptor = reinterpret_cast<const std::byte*>(payload) + descriptorOffset;
    const uint64_t descriptorLength = checkLoggedDescriptor(layout, descriptor, length - descriptorOffset);
    if (descriptorOffset + descriptorLength + PagedTupleLayout::deltaDataBytes(descriptor) != length) raiseMalformedTupleRecord();
    data = descriptor + descriptorLength;
}
//---------------------------------------------------------------------------
void TupleRestoreValuesRecord::apply(ExclusiveGuard& leaf) const
// The logged slot
{
    if (slot >= leafOf(leaf).count) raiseMalformedTupleRecord();
    layout->applyDeltaToSlot(descriptor, pagedLeafSlot(leaf, slot), data);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
