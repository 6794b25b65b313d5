#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
class PartitionedRelation;
class RelationPagedPartition;
//---------------------------------------------------------------------------
/// Creates and destroys the partition objects of a partitioned relation.
/// The relation's code-generation object implements it; the relation
/// serialises the creations.
class RelationPartitionFactory {
    public:
    /// Destructor
    virtual ~RelationPartitionFactory() = default;

    /// Constructs the partition object with a number; with openExisting its
    /// root comes from the segment directory, otherwise it starts without pages
    virtual RelationPagedPartition* createPartition(Database& database, PartitionedRelation& relation, uint32_t partitionNumber, bool openExisting) = 0;
    /// Destroys a partition object; its pages stay in the database
    virtual void destroyPartition(RelationPagedPartition* partition) = 0;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
