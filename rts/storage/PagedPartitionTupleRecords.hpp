#pragma once
//---------------------------------------------------------------------------
#include "rts/storage/PagedPartitionLogRecord.hpp"
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class MemoryPool;
struct PagedSlotAddress;
//---------------------------------------------------------------------------
/// The kind byte of the tuple versions beside a leaf
enum class PagedVersionKind : uint8_t {
    /// The tuple was inserted; no further payload
    Insert = 0,
    /// The tuple was delete-marked; no further payload
    Delete = 1,
    /// Attributes were updated; the payload holds the descriptor and the before values
    Update = 2,
    /// The change was rolled back; readers skip the version
    Undone = 3
};
//---------------------------------------------------------------------------
/// The slot address of a position of the exclusively latched leaf
PagedSlotAddress pagedLeafSlot(const ExclusiveGuard& leaf, uint32_t slot);
//---------------------------------------------------------------------------
/// A record that carries one tuple image at offset 16 (types 23 and 8):
/// its slot word is the new tuple id, flags clear. Payload: header, image.
class TupleImageRecord : public PagedPartitionLogRecord {
    public:
    /// The offset of the image in the payload
    static constexpr uint64_t imageOffset = 16;

    /// The image, inside the payload
    const std::byte* image = nullptr;
    /// The image length, string bytes included
    uint64_t imageLength = 0;

    /// The tuple id of the image
    uint64_t tupleId() const;

    protected:
    /// Constructor of a record created for a tuple form appended to the leaf:
    /// the image gets the leaf's nextTid
    TupleImageRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, PagedPartitionRecordType type, const std::byte* tuple, LogRecordWriter& writer);
    /// Constructor of a decoded record
    TupleImageRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout);
    /// Appends the image at slot count with the extra slot-word flags; count
    /// and nextTid grow by one
    void append(ExclusiveGuard& leaf, uint64_t flags) const;
};
//---------------------------------------------------------------------------
/// Inserts one tuple whose visibility a version decides (type 23); undone by
/// TupleRevokeInsertRecord
class TupleInsertRecord : public TupleImageRecord {
    public:
    /// Creates the record for a tuple form appended to the leaf
    TupleInsertRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, const std::byte* tuple, LogRecordWriter& writer) : TupleImageRecord(target, leaf, PagedPartitionRecordType::TupleInsert, tuple, writer) {}
    /// Decodes a record
    TupleInsertRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout) : TupleImageRecord(payload, length, layout) {}
    /// Appends the tuple
    void apply(ExclusiveGuard& leaf) const { append(leaf, 0); }
    /// Appends the tuple and adds an insert version of the current transaction
    void applyWithVersion(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// Inserts one tuple under the leaf's bulk-load epoch (type 8); undone by
/// TupleRevokeEpochInsertRecord
class TupleInsertInEpochRecord : public TupleImageRecord {
    public:
    /// Creates the record for a tuple form appended to the leaf
    TupleInsertInEpochRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, const std::byte* tuple, LogRecordWriter& writer) : TupleImageRecord(target, leaf, PagedPartitionRecordType::TupleInsertInEpoch, tuple, writer) {}
    /// Decodes a record
    TupleInsertInEpochRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout) : TupleImageRecord(payload, length, layout) {}
    /// Appends the tuple with insertedInEpoch
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// Collects the tuples of a full-page insert into one leaf before they are
/// logged as one TupleBatchInsertRecord. The images live in blocks of the
/// transaction's memory pool; refusals use only the builder's counters.
class TupleBatchBuilder {
    public:
    /// The head of a block of images
    struct Block {
        /// The next block of the chain
        Block* next;
        /// The bytes of images the block can hold
        uint64_t usable;
        /// The bytes of images written
        uint64_t used;

        /// The first image byte
        std::byte* data() { return reinterpret_cast<std::byte*>(this + 1); }
    };
    /// The size of the first block
    static constexpr uint64_t firstBlockSize = 4096;

    /// Where the record goes
    PagedPartitionLogTarget target;
    /// The leaf's page id
    uint64_t pageId = 0;
    /// The tuple id of the first tuple
    uint64_t firstTid = 0;
    /// The tuple id of the next tuple
    uint64_t runningTid = 0;
    /// The leaf's count when the batch began
    uint32_t startCount = 0;
    /// The leaf's capacity
    uint32_t capacity = 0;
    /// The leaf's highTid
    uint64_t highTid = 0;
    /// The heap room left for long strings
    uint64_t freeBytes = 0;
    /// The payload length of the record
    uint64_t payloadSize = 0;
    /// The first block, or null
    Block* first = nullptr;
    /// The last block, or null
    Block* last = nullptr;
    /// The size of the next block
    uint64_t nextBlockSize = firstBlockSize;
    /// The pool of the blocks
    MemoryPool* pool = nullptr;

    /// Constructor; begins a batch on the latched leaf
    TupleBatchBuilder(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, MemoryPool& pool);
    /// Destructor; returns the blocks not yet written
    ~TupleBatchBuilder();
    TupleBatchBuilder(const TupleBatchBuilder&) = delete;
    TupleBatchBuilder& operator=(const TupleBatchBuilder&) = delete;

    /// Adds a tuple form when it fits; false (nothing changed) when refused.
    /// tupleId receives the tuple's id.
    bool add(const std::byte* tuple, uint64_t& tupleId);
    /// The number of tuples added
    uint64_t size() const { return runningTid - firstTid; }
    /// The size of a new block that holds n image bytes
    static uint64_t blockSizeFor(uint64_t nextBlockSize, uint64_t n);

    private:
    /// Returns a block to the pool
    void freeBlock(Block* block);
    friend class TupleBatchInsertRecord;
};
//---------------------------------------------------------------------------
/// Appends a run of tuples under the leaf's bulk-load epoch (type 12);
/// undone by TupleRevokeBatchRecord. Payload: header, u64 firstTid, u64
/// endTid, the images back to back.
class TupleBatchInsertRecord : public PagedPartitionLogRecord {
    public:
    /// The offset of firstTid in the payload
    static constexpr uint64_t firstTidOffset = 16;
    /// The offset of endTid in the payload
    static constexpr uint64_t endTidOffset = 24;
    /// The offset of the images in the payload
    static constexpr uint64_t imagesOffset = 32;

    /// The tuple id of the first tuple
    uint64_t firstTid = 0;
    /// One past the tuple id of the last tuple
    uint64_t endTid = 0;
    /// The images, inside the payload
    const std::byte* images = nullptr;
    /// The bytes of the images
    uint64_t imagesLength = 0;

    /// Writes the batch of the builder, whose blocks go back to the pool
    /// once copied
    TupleBatchInsertRecord(TupleBatchBuilder& builder, ExclusiveGuard& leaf, LogRecordWriter& writer);
    /// Decodes a record
    TupleBatchInsertRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout);
    /// Appends the images with insertedInEpoch
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// A record that names one tuple by its id (types 22 and 7). Payload:
/// header, u64 tuple id.
class TupleIdRecord : public PagedPartitionLogRecord {
    public:
    /// The offset of the tuple id in the payload
    static constexpr uint64_t tupleIdOffset = 16;
    /// The payload length
    static constexpr uint64_t payloadLength = 24;

    /// The tuple id
    uint64_t tupleId = 0;

    protected:
    /// Creates a record of the type
    TupleIdRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, PagedPartitionRecordType type, uint64_t tupleId, LogRecordWriter& writer);
    /// Decodes a record
    TupleIdRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout);
    /// Sets bits of the tuple's slot word after clearing others; markedCount + 1
    void mark(ExclusiveGuard& leaf, uint64_t keep, uint64_t set) const;
};
//---------------------------------------------------------------------------
/// Delete-marks a tuple whose visibility a version decides (type 22);
/// undone by TupleUnmarkRecord
class TupleMarkRecord : public TupleIdRecord {
    public:
    /// Creates the record
    TupleMarkRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, uint64_t tupleId, LogRecordWriter& writer) : TupleIdRecord(target, leaf, PagedPartitionRecordType::TupleMark, tupleId, writer) {}
    /// Decodes a record
    TupleMarkRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout) : TupleIdRecord(payload, length, layout) {}
    /// Sets marked, clears removed
    void apply(ExclusiveGuard& leaf) const;
    /// As apply, then adds a delete version of the current transaction
    void applyWithVersion(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// Delete-marks a tuple under the leaf's bulk-load epoch (type 7); undone
/// by TupleUnmarkInEpochRecord
class TupleMarkInEpochRecord : public TupleIdRecord {
    public:
    /// Creates the record
    TupleMarkInEpochRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, uint64_t tupleId, LogRecordWriter& writer) : TupleIdRecord(target, leaf, PagedPartitionRecordType::TupleMarkInEpoch, tupleId, writer) {}
    /// Decodes a record
    TupleMarkInEpochRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout) : TupleIdRecord(payload, length, layout) {}
    /// Sets marked and removedInEpoch, clears removed
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// Changes fixed-width attributes of a tuple in place (type 24); undone by
/// TupleRestoreValuesRecord. Payload: header, u32 slot, u64 tuple id, the
/// update-delta descriptor, the new data block, the before data block.
class TupleUpdateRecord : public PagedPartitionLogRecord {
    public:
    /// The offset of the slot in the payload
    static constexpr uint64_t slotOffset = 16;
    /// The offset of the tuple id in the payload
    static constexpr uint64_t tupleIdOffset = 20;
    /// The offset of the descriptor in the payload
    static constexpr uint64_t descriptorOffset = 28;

    /// The slot when the record was written
    uint32_t slot = 0;
    /// The tuple id
    uint64_t tupleId = 0;
    /// The descriptor, inside the payload
    const std::byte* descriptor = nullptr;
    /// The new data block, inside the payload
    const std::byte* newData = nullptr;
    /// The before data block, inside the payload
    const std::byte* beforeData = nullptr;
    /// The length of a data block
    uint64_t dataLength = 0;

    /// Creates the record; the before values come from the tuple's slot
    TupleUpdateRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, uint64_t tupleId, const std::byte* descriptor, const std::byte* newData, LogRecordWriter& writer);
    /// Decodes a record
    TupleUpdateRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout);
    /// Writes the new values into the tuple's slot, found by its id
    void apply(ExclusiveGuard& leaf) const;
    /// As apply, then adds an update version holding the descriptor and the
    /// before values
    void applyWithVersion(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// A compensation record that names one slot (types 20, 17, 19, 16).
/// Payload: header, u32 slot.
class TupleSlotRecord : public PagedPartitionLogRecord {
    public:
    /// The offset of the slot in the payload
    static constexpr uint64_t slotOffset = 16;
    /// The payload length
    static constexpr uint64_t payloadLength = 20;

    /// The slot
    uint32_t slot = 0;

    /// Creates a record of the type for the slot of a tuple id
    TupleSlotRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, PagedPartitionRecordType type, uint64_t tupleId, LogRecordWriter& writer);
    /// Decodes a record
    TupleSlotRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout);
    /// The effect of its type: revoke an insert (20) or an epoch insert
    /// (17), unmark (19) or unmark under the epoch (16)
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// Removes the slots of an undone batch (type 18). Payload: header, u64
/// firstTid, u64 endTid.
class TupleRevokeBatchRecord : public PagedPartitionLogRecord {
    public:
    /// The payload length
    static constexpr uint64_t payloadLength = 32;

    /// The tuple id of the first tuple
    uint64_t firstTid = 0;
    /// One past the tuple id of the last tuple
    uint64_t endTid = 0;

    /// Creates the record
    TupleRevokeBatchRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, uint64_t firstTid, uint64_t endTid, LogRecordWriter& writer);
    /// Decodes a record
    TupleRevokeBatchRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout);
    /// Marks the batch's slots removed, clearing insertedInEpoch
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
/// Restores the before values of an undone update (type 21). Payload:
/// header, u32 slot, descriptor, before data block.
class TupleRestoreValuesRecord : public PagedPartitionLogRecord {
    public:
    /// The offset of the slot in the payload
    static constexpr uint64_t slotOffset = 16;
    /// The offset of the descriptor in the payload
    static constexpr uint64_t descriptorOffset = 20;

    /// The slot
    uint32_t slot = 0;
    /// The descriptor, inside the payload
    const std::byte* descriptor = nullptr;
    /// The before data block, inside the payload
    const std::byte* data = nullptr;

    /// Creates the record for an undone update on the leaf that holds its tuple
    TupleRestoreValuesRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& leaf, const TupleUpdateRecord& undone, LogRecordWriter& writer);
    /// Decodes a record
    TupleRestoreValuesRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout);
    /// Writes the before values into the logged slot
    void apply(ExclusiveGuard& leaf) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
