#pragma once
//---------------------------------------------------------------------------
#include "infra/parallel/JobBase.hpp"
#include "rts/storage/Relation.hpp"
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
class RelationPagedPartition;
class RelationPartitionFactory;
struct PagedTupleLayout;
//---------------------------------------------------------------------------
/// A relation whose tuples live in independent partitions, each a page tree
/// of the paged format (RelationPagedPartition): the relation base plus a
/// table of partition slots, one for a table without a partition key and
/// 1024 otherwise. The statistics cover the whole relation. Partitions are
/// made by the factory (the relation's logic), on the first insert into
/// them or, when the relation is opened, for every partition the segment
/// directory holds.
///
/// Concurrency: a slot changes once, from null to a complete partition
/// (release store under partitionMutex); reads take no lock (acquire load).
class PartitionedRelation : public Relation {
    public:
    /// The partition slots of a table with a partition key
    static constexpr uint32_t partitionedSlots = 1024;

    /// Serialises the creation of partitions
    std::mutex partitionMutex;
    /// The database of the relation; not owned
    Database* database = nullptr;
    /// The high half of the relation's table object id: the table number of
    /// log records and segment keys
    uint32_t tableIndex = 0;
    /// The tuple layout of the partitions; owned by the logic
    const PagedTupleLayout* tupleLayout = nullptr;
    /// Creates and destroys the partitions; the logic
    RelationPartitionFactory* factory = nullptr;
    /// The number of partition slots (1 or 1024)
    uint32_t slotCount = 0;
    /// The partition slots; null where the partition does not exist. Owned
    /// through the factory.
    std::unique_ptr<std::atomic<RelationPagedPartition*>[]> partitions;

    protected:
    /// Constructor; empty until attached
    PartitionedRelation();
    /// Destructor; destroys every partition through the factory, in slot order
    ~PartitionedRelation();

    public:
    /// The partition slots of a catalog table: 1024 with a partition key,
    /// else 1. Takes a shared catalog access: the caller must not hold the
    /// catalog latch exclusively.
    static uint32_t partitionSlotsOf(Database& database, uint64_t tableObjectId);
    /// Binds the relation to the database, its layouts and its factory, and
    /// sizes the slots by the catalog's table (partitionSlotsOf); with
    /// loadExisting creates a partition object for every partition
    /// registered in the segment directory
    void attach(Database& database, const RelationLayout& layout, const PagedTupleLayout& tupleLayout, RelationPartitionFactory& factory, uint64_t tableObjectId, bool loadExisting);
    /// attach with a given number of slots (1 or 1024)
    void attach(Database& database, const RelationLayout& layout, const PagedTupleLayout& tupleLayout, RelationPartitionFactory& factory, uint64_t tableObjectId, uint32_t slotCount, bool loadExisting);
    /// The segment-directory key of the relation's partitions: tableIndex << 32
    uint64_t segmentId() const { return uint64_t(tableIndex) << 32; }

    /// Run-time function: the partition of a number, or null; raises XX000
    /// for a number at or above the slot count
    static RelationPagedPartition* lookupPartition(PartitionedRelation* relation, uint64_t partitionNumber);
    /// Run-time function: the partition of a number, created first when
    /// missing; raises XX000 for a number at or above the slot count
    static RelationPagedPartition* lookupOrCreatePartition(PartitionedRelation* relation, uint64_t partitionNumber);
};
//---------------------------------------------------------------------------
/// The morsel source of one partition in a partition scan; supplied by the
/// partition format. pickMorsel must be safe for concurrent callers.
class PartitionJob {
    public:
    /// Destructor
    virtual ~PartitionJob() = default;
    /// Writes a morsel to the destination; false when the partition is exhausted
    virtual bool pickMorsel(uint32_t worker, void* destination) = 0;
    /// The fraction of the partition handed out, 0 to 1
    virtual double progress() = 0;
};
//---------------------------------------------------------------------------
/// The job of a scan over a partitioned relation: one PartitionJob per
/// partition that existed when the job was built, drained one after the
/// other (all workers finish partition i before any takes from i + 1).
///
/// Concurrency: position only grows, by compare-and-swap; jobs is fixed once built.
class PartitionScanJob : public JobBase {
    protected:
    /// The sub-jobs in partition-number order
    std::vector<std::unique_ptr<PartitionJob>> jobs;
    /// The sub-job morsels are currently taken from
    std::atomic<uint64_t> position{0};

    /// Makes the sub-job of one partition
    virtual std::unique_ptr<PartitionJob> createPartitionJob(RelationPagedPartition& partition) = 0;

    public:
    /// Constructor; no sub-jobs
    PartitionScanJob() = default;
    /// Destructor; destroys the sub-jobs
    ~PartitionScanJob() override;

    /// Builds a sub-job for every existing partition of the relation, in slot order
    void addPartitionJobs(PartitionedRelation& relation);
    /// The number of sub-jobs
    uint64_t jobCount() const { return jobs.size(); }

    /// Never a single morsel
    bool isSingleMorsel() override;
    /// The next morsel of the current sub-job, moving on when it is exhausted
    PickResult pickStaticMorsel(uint32_t worker, void* destination) override;
    /// Total: the number of sub-jobs; fraction: (position + progress of the current sub-job) / sub-jobs
    JobProgress progress() override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
