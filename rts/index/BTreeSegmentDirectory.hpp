#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/database/SegmentDirectory.hpp"
#include "rts/index/IndexPartitionFactory.hpp"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class BTreeIndexPartition;
class Database;
class PartitionedIndex;
struct KeyDescription;
//---------------------------------------------------------------------------
/// The segment directory of a database as a B-tree of the database itself.
///
/// The directory is a B-tree of the database itself: a PartitionedIndex
/// with the reserved index number 0x3fffff and the one partition 0, whose
/// keys are {u32 segment kind (the segment id's low half), u32 index or
/// table number (its high half), u32 partition number, tid word holding the
/// root page id}, compared as unsigned numbers by the C++ functions of
/// keyDescription. The root of the tree is created with the first entry;
/// its page id is kept at offset 8 of the database root page (the anchor),
/// set by the tree's own log record. Entries are inserted and removed
/// unversioned, logged in the current transaction (a rollback takes an
/// insert back) and read by lookup iterators; the tree's latches are the
/// only synchronisation.
/// Log replay decodes the directory's records with keyDescription, without
/// the catalog.
class BTreeSegmentDirectory final : public SegmentDirectory, public IndexPartitionFactory {
    public:
    /// The index number of the directory
    static constexpr uint32_t indexNumber = 0x3fffff;
    /// The bytes of a key
    static constexpr uint32_t keySize = 20;
    /// The bytes of a key buffer: the key rounded up to 8
    static constexpr uint32_t keyBufferSize = 24;

    private:
    /// The tree; null while the directory is closed
    std::unique_ptr<PartitionedIndex> index;

    /// The tree's partition 0; raises XX000 while the directory is closed
    BTreeIndexPartition& partition() const;

    public:
    /// Constructor; closed
    BTreeSegmentDirectory();
    /// Destructor; closes
    ~BTreeSegmentDirectory() override;
    BTreeSegmentDirectory(const BTreeSegmentDirectory&) = delete;
    BTreeSegmentDirectory& operator=(const BTreeSegmentDirectory&) = delete;

    /// The directory of a database, which the index layer made
    static BTreeSegmentDirectory& of(Database& database);

    /// The key description of the directory, the same for every database
    static const KeyDescription& keyDescription();
    /// Writes a tuple-form key into a buffer of keyBufferSize bytes
    static void encodeKey(std::byte* key, uint64_t segmentId, uint32_t partition, PageId rootPageId);

    /// A logged insert of the key (record form) was undone: an index opened
    /// before the undo drops the root the directory no longer names
    static void insertUndone(Database& owner, const std::byte* key);

    /// Opens the directory of the database: its tree and partition; an
    /// existing database's root is read from the anchor
    void open(Database& owner, bool existing) override;
    /// Destroys the tree's objects (the pages stay); before the buffer
    /// manager that holds its pages goes away
    void close() override;
    /// Is the directory open?
    bool isOpen() const override { return index != nullptr; }
    /// The tree; null while closed
    PartitionedIndex* getIndex() const { return index.get(); }

    /// Inserts the key (segment id, partition, root page id), logged in the
    /// current transaction
    void insert(uint64_t segmentId, uint32_t partition, PageId rootPageId) override;
    /// Removes the key (the partition's root is freed): its record stays
    /// pending in the current transaction, whose commit must publish it
    /// together with the freeing; returns the changed leaf, latched, to be
    /// released with that commit's ticket. XX000 when the key is missing.
    ExclusiveGuard remove(uint64_t segmentId, uint32_t partition, PageId rootPageId) override;
    /// The root page id of the first entry of the segment and partition in
    /// key order, or 0
    PageId findRoot(uint64_t segmentId, uint32_t partition) override;
    /// The distinct partition numbers of the segment's entries in ascending order
    std::vector<uint32_t> listPartitions(uint64_t segmentId) override;
    /// The root page ids of the entries of a segment's partition in key order
    std::vector<PageId> listRoots(uint64_t segmentId, uint32_t partition) override;

    /// A partition object of the tree, its root left unset
    BTreeIndexPartition* createPartition(Database& database, PartitionedIndex& index, uint32_t partitionNumber, bool attachRoot) override;
    /// Frees a partition object
    void destroyPartition(BTreeIndexPartition* partition) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
