#pragma once
//---------------------------------------------------------------------------
#include "rts/storage/PagedPartitionFieldRecord.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExclusiveGuard;
struct PagedTupleLayout;
//---------------------------------------------------------------------------
/// The paged partition's leaf-page records of kind 14 (types 9 to 11, 13
/// to 15, 25 to 29): they format, reorganise and maintain whole leaves and
/// are all redo-only, written in system transactions
class PagedPartitionLeafLog {
    public:
    /// Decodes a record of the family (its type at payload offset 12) and
    /// applies it to the page held by the guard
    static void redo(const char* payload, uint64_t length, const PagedTupleLayout& layout, ExclusiveGuard& guard);
};
//---------------------------------------------------------------------------
/// The first leaf of a partition: empty, tuple ids from 0 (type 11)
class LeafFormatFirstRecord : public PagedPartitionBareRecord<PagedPartitionRecordType::LeafFormatFirst> {
    public:
    using PagedPartitionBareRecord::PagedPartitionBareRecord;
    /// Formats the page as an empty dense leaf with capacity 0 and an open range from 0
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// A leaf appended after the last one: empty, tuple ids from value (type 10)
class LeafFormatRecord : public PagedPartitionFieldRecord<PagedPartitionRecordType::LeafFormat, uint64_t> {
    public:
    using PagedPartitionFieldRecord::PagedPartitionFieldRecord;
    /// Formats the page as an empty dense leaf with capacity 0 and an open range from the lowTid
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// The previous last leaf closes its range at value (type 27)
class LeafSetHighTidRecord : public PagedPartitionFieldRecord<PagedPartitionRecordType::LeafSetHighTid, uint64_t> {
    public:
    using PagedPartitionFieldRecord::PagedPartitionFieldRecord;
    /// Sets highTid
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// An empty leaf gets its capacity (type 13)
class LeafSetCapacityRecord : public PagedPartitionFieldRecord<PagedPartitionRecordType::LeafSetCapacity, uint32_t> {
    public:
    using PagedPartitionFieldRecord::PagedPartitionFieldRecord;
    /// Sets the capacity; raises XX000 when the leaf holds slots or the columns would not fit
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// A leaf's columns are laid out for another capacity (type 26)
class LeafRestrideRecord : public PagedPartitionFieldRecord<PagedPartitionRecordType::LeafRestride, uint32_t> {
    public:
    using PagedPartitionFieldRecord::PagedPartitionFieldRecord;
    /// Moves every column to its place for the new capacity; raises XX000
    /// when the capacity is below the count or the columns would reach the heap
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// A leaf's bulk-load epoch is set (type 28)
class LeafSetEpochRecord : public PagedPartitionFieldRecord<PagedPartitionRecordType::LeafSetEpoch, uint64_t> {
    public:
    using PagedPartitionFieldRecord::PagedPartitionFieldRecord;
    /// Sets bulkLoadEpoch
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// A leaf's epoch flags are cleared (type 15)
class LeafClearEpochRecord : public PagedPartitionBareRecord<PagedPartitionRecordType::LeafClearEpoch> {
    public:
    using PagedPartitionBareRecord::PagedPartitionBareRecord;
    /// Clears bits 60 and 61 of every slot word and sets bulkLoadEpoch to -1
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// A leaf is rebuilt without its removed slots (type 9)
class LeafCompactRecord : public PagedPartitionBareRecord<PagedPartitionRecordType::LeafCompact> {
    public:
    using PagedPartitionBareRecord::PagedPartitionBareRecord;
    /// Rebuilds the leaf from a copy: the slots that are not removed, in
    /// order, capacity = their number, sparse, the heap holding only their strings
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// Delete-marked slots whose delete is final become removed (type 29).
/// Payload: header, u32 n, n x u32 slot indices.
class LeafFinalizeDeletesRecord : public PagedPartitionLogRecord {
    public:
    /// The offset of n
    static constexpr uint64_t countOffset = headerLength;
    /// The offset of the slot indices
    static constexpr uint64_t slotsOffset = headerLength + 4;

    /// The number of slots
    uint32_t slotCount = 0;
    /// The slot indices, inside the payload
    const std::byte* slots = nullptr;

    /// Creates the record for the slot indices
    LeafFinalizeDeletesRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, const std::vector<uint32_t>& slotIndices, LogRecordWriter& writer);
    /// Decodes a record
    LeafFinalizeDeletesRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout);
    /// Marks the listed slots removed and moves their count from marked to
    /// removed; heapUsed loses their string bytes. Raises XX000 for a slot
    /// at or beyond the count.
    void apply(ExclusiveGuard& leaf) const;

    /// The marked (not removed) slots below count whose tuple id has no
    /// version chain in the frame's versions: every marked slot when the
    /// frame has none
    static std::vector<uint32_t> collectFinalizableSlots(const ExclusiveGuard& leaf);
};
//---------------------------------------------------------------------------
/// The left leaf takes the slots of its right sibling that are not removed
/// (type 14). Payload: header, u32 m, u32 capacity, u64 highTid, u64
/// nextTid, u64 bulkLoadEpoch of the right leaf, m images.
class LeafMergeRecord : public PagedPartitionLogRecord {
    public:
    /// The offset of the image count m
    static constexpr uint64_t imageCountOffset = 16;
    /// The offset of the merged capacity
    static constexpr uint64_t capacityOffset = 20;
    /// The offset of the right leaf's highTid
    static constexpr uint64_t highTidOffset = 24;
    /// The offset of the right leaf's nextTid
    static constexpr uint64_t nextTidOffset = 32;
    /// The offset of the right leaf's bulkLoadEpoch
    static constexpr uint64_t epochOffset = 40;
    /// The offset of the first image
    static constexpr uint64_t imagesOffset = 48;

    /// The number of images
    uint32_t imageCount = 0;
    /// The capacity of the merged leaf
    uint32_t capacity = 0;
    /// The right leaf's highTid
    uint64_t highTid = 0;
    /// The right leaf's nextTid
    uint64_t nextTid = 0;
    /// The right leaf's bulkLoadEpoch
    int64_t bulkLoadEpoch = -1;
    /// The images, inside the payload
    const std::byte* images = nullptr;

    /// Creates the record for the left leaf from the right leaf
    LeafMergeRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& left, const ExclusiveGuard& right, LogRecordWriter& writer);
    /// Decodes a record; raises XX000 when the images run past the payload
    LeafMergeRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout);
    /// Rebuilds the left leaf from a copy: its slots that are not removed,
    /// then the images; marked slots counted anew; the right leaf's
    /// highTid, nextTid and epoch
    void apply(ExclusiveGuard& left) const;
};
//---------------------------------------------------------------------------
/// A new page takes a leaf root's content (type 25). Payload: header, the
/// source page's bytes from 8 to its end.
class PageImageRecord : public PagedPartitionLogRecord {
    public:
    /// The offset of the image
    static constexpr uint64_t imageOffset = headerLength;

    /// The image, inside the payload
    const std::byte* image = nullptr;

    /// Creates the record on the new page from the source page, of the same size class
    PageImageRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& page, const ExclusiveGuard& source, LogRecordWriter& writer);
    /// Decodes a record
    PageImageRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout);
    /// Copies the image behind the page LSN; raises XX000 when it is larger than the page
    void apply(ExclusiveGuard& page) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
