#pragma once
//---------------------------------------------------------------------------
#include "rts/storage/PartitionedRelation.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class TableSample;
//---------------------------------------------------------------------------
/// A relation of the paged storage format (storage kind 4): a
/// PartitionedRelation whose partitions are RelationPagedPartition page
/// trees. It adds no storage of its own; it binds the partitions to the
/// table, owns the table's statistics and hands itself to the scans.
class RelationPaged : public PartitionedRelation {
    public:
    /// The reader a paged scan attaches: the common part and the relation
    struct Reader : RelationReader {
        /// The relation; null when detached
        RelationPaged* relation;
    };

    /// Constructor; empty until opened
    RelationPaged();
    /// Destructor; destroys the partitions through the factory, then the statistics
    ~RelationPaged();

    /// Attaches the relation (opening the registered partitions with
    /// openExisting) and installs its statistics: for an existing table with
    /// a sample requested, from the table's sample file, rebuilt from the
    /// stored tuples when that file is missing or unreadable; otherwise fresh
    void open(Database& database, const RelationLayout& layout, const PagedTupleLayout& tupleLayout, RelationPartitionFactory& factory, uint64_t tableObjectId, bool openExisting, TableSample* sample);
    /// open with a given number of partition slots (1 or 1024), for callers
    /// that hold the catalog latch exclusively
    void open(Database& database, const RelationLayout& layout, const PagedTupleLayout& tupleLayout, RelationPartitionFactory& factory, uint64_t tableObjectId, uint32_t slotCount, bool openExisting, TableSample* sample);
    /// Builds a sample of the stored tuples: every live tuple of every
    /// partition fed to fresh statistics, whose sample it then is
    void rebuildSample(TableSample& sample);

    /// Run-time function: stores the relation in the reader
    static void attachReader(RelationPaged* relation, Reader* reader);
    /// Run-time function: clears the reader's relation
    static void detachReader(RelationPaged* relation, Reader* reader);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
