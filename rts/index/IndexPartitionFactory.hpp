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
/// Creates and destroys the partition objects of a partitioned index. The
/// index's code-generation object implements it: it knows the key
/// description the partitions use. The index serialises the creations.
class IndexPartitionFactory {
    public:
    /// Destructor
    virtual ~IndexPartitionFactory() = default;

    /// Constructs a partition object of the index and attaches it to the
    /// database under partitionNumber (with attachRoot its root comes from
    /// the segment directory). When attaching fails, the object's slot is
    /// released and the object freed before the failure continues.
    virtual BTreeIndexPartition* createPartition(Database& database, PartitionedIndex& index, uint32_t partitionNumber, bool attachRoot) = 0;
    /// Releases the partition's slot and frees the object; the tree's pages
    /// stay in the database
    virtual void destroyPartition(BTreeIndexPartition* partition) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
