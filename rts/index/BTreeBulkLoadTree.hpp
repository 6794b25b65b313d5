#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class BTreeIndexPartition;
class Database;
class PartitionedIndex;
//---------------------------------------------------------------------------
/// One leaf of a bulk load: entries [begin, end) of the sorted array of
/// entry pointers. An entry is a u64 partition number followed by the key
/// record.
struct BTreeBulkLoadRange {
    /// The tree the leaf belongs to
    BTreeIndexPartition* partition;
    /// The entry whose key is the leaf's lower fence; null for the first leaf
    uint8_t** lowerFence;
    /// The first entry of the leaf
    uint8_t** begin;
    /// Behind the last entry of the leaf
    uint8_t** end;
    /// The entry whose key is the leaf's upper fence; null for the last leaf
    uint8_t** upperFence;
    /// The bytes the leaf needs with its first entry; chooses its page size
    uint64_t size;

    /// The key record of an entry
    static uint8_t* keyOf(uint8_t* entry) { return entry + 8; }
};
//---------------------------------------------------------------------------
/// Builds the trees of a bulk load bottom-up: the serial preparation gives
/// each tree the empty leaves of its ranges, then the leaves are filled in
/// parallel
namespace btreebulkload {
/// Gives a partition's tree the shape of its ranges [first, last): the root
/// leaf takes the first range, or, with several ranges or a first range
/// larger than the root's page, the root moves down and a leaf is appended
/// per range. The tree must be empty.
void prepareTree(BTreeIndexPartition& partition, BTreeBulkLoadRange* first, BTreeBulkLoadRange* last);
/// Raises 54000 "index key too large" when a range of [first, last) needs a
/// leaf larger than every page of the database's buffer
void checkLeafSizes(Database& database, const BTreeBulkLoadRange* first, const BTreeBulkLoadRange* last);
/// Fills the leaf of one range in the current transaction
void fillLeaf(BTreeBulkLoadRange& range);
/// Whether every tree of the index is as prepareTree needs it: no root yet,
/// or a root leaf without entries. Entries of rolled-back writers stay in
/// the tree while the table has no tuples.
bool canBuild(PartitionedIndex& index);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
