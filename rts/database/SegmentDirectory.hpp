#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageGuard.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
//---------------------------------------------------------------------------
/// The persistent map from a segment (a relation or an index, by its segment
/// id) and a partition number of it to the root page of that partition's
/// page structure; the storage formats find their pages through it after a
/// restart. The index layer implements it as a B-tree of the database
/// (BTreeSegmentDirectory), made through StorageFactory. Entries are
/// inserted and removed unversioned, logged in the current transaction (a
/// rollback takes an insert back).
class SegmentDirectory {
    public:
    /// Destructor; closes
    virtual ~SegmentDirectory() = default;

    /// Opens the directory of the database; an existing database's
    /// directory is found through the database root page
    virtual void open(Database& owner, bool existing) = 0;
    /// Destroys the directory's objects (the pages stay); before the buffer
    /// manager that holds its pages goes away
    virtual void close() = 0;
    /// Is the directory open?
    virtual bool isOpen() const = 0;

    /// Inserts the key (segment id, partition, root page id), logged in the
    /// current transaction
    virtual void insert(uint64_t segmentId, uint32_t partition, PageId rootPageId) = 0;
    /// Removes the key (the partition's root is freed): its record stays
    /// pending in the current transaction, whose commit must publish it
    /// together with the freeing; returns the changed page, latched, to be
    /// released with that commit's ticket. XX000 when the key is missing.
    virtual ExclusiveGuard remove(uint64_t segmentId, uint32_t partition, PageId rootPageId) = 0;
    /// The root page id of the first entry of the segment and partition in
    /// key order, or 0
    virtual PageId findRoot(uint64_t segmentId, uint32_t partition) = 0;
    /// The distinct partition numbers of the segment's entries in ascending order
    virtual std::vector<uint32_t> listPartitions(uint64_t segmentId) = 0;
    /// The root page ids of the entries of a segment's partition in key order
    virtual std::vector<PageId> listRoots(uint64_t segmentId, uint32_t partition) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
