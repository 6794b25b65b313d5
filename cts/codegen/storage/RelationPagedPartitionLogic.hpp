#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/PartitionedRelationLogic.hpp"
#include "cts/codegen/types/RowLayout.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct PagedTupleLayout;
struct TableObjectId;
//---------------------------------------------------------------------------
/// The logic of the paged format (storage kind 4, the only one that takes a
/// hash partition key): a RelationPaged whose partitions are
/// RelationPagedPartition page trees. prepare computes the row layout of
/// the columns and the tuple layout (PagedTupleLayout) the run-time
/// relation, its partitions and its log records work with; the generators
/// emit what happens inside one partition. Leaf pages as generated code
/// reads them (through a PageAccessState a run-time call published:
/// pageData and tupleData at byte 80 of the page, capacity): the slot word
/// of slot s at tupleData + 8s (local tuple id in bits 0-59, flags above),
/// the column of tuple offset o at tupleData + capacity x (8 + o), the null
/// bytes at tupleData + capacity x (8 + nullOffset), long strings as offsets
/// from pageData. A tuple the reader rebuilt from an older version is
/// published with tupleData at its buffer and capacity 1.
///
/// The run-time relation and partitions point back to the logic and its
/// layout, so the logic outlives them.
class RelationPagedPartitionLogic : public PartitionedRelationLogic {
    /// The row layout of all columns in column order; filled by prepare
    RowLayout rowLayout;
    /// The tuple layout; null until prepare
    std::unique_ptr<PagedTupleLayout> plan;

    public:
    /// Constructor; not prepared
    explicit RelationPagedPartitionLogic(TableObjectId owner);
    /// Destructor
    ~RelationPagedPartitionLogic() override;

    /// The row layout; only after prepare
    const RowLayout& getRowLayout() const { return rowLayout; }
    /// The tuple layout; only after prepare
    const PagedTupleLayout& getPlan() const { return *plan; }
    /// The tuple layout of a row layout: per column its type, kind (log2 of
    /// the width, 5 for strings, plus 6 when nullable), row offset and null
    /// bit, the copy program grouped by width x 2 + nullable
    static std::unique_ptr<PagedTupleLayout> computePlan(const RowLayout& rows);

    /// Computes the row layout, the tuple layout and the partition key
    void prepare(const CatalogTableObject& entry) override;
    /// A RelationPaged opened for the database
    Relation* openStorage(Database& database, bool openExisting, TableSample* sample) override;
    /// Destroys the RelationPaged
    void closeStorage(Relation* relation) override;
    /// The tuple count the run-time relation keeps
    uint64_t currentCardinality(Relation* relation, uint64_t hint) override;

    /// The tuple layout the relation's log records are decoded with
    const PagedTupleLayout* pagedTupleLayout() const override { return plan.get(); }

    /// The generator of inserts; exclusiveAccess selects full-page inserts
    std::unique_ptr<RelationInsertLogic> createInsertLogic(bool exclusiveAccess) override;
    /// In place when no updated column is a string, else delete and insert again
    std::unique_ptr<RelationUpdateLogic> createUpdateLogic(const std::vector<uint32_t>& updatedColumns, bool exclusiveAccess) override;
    /// The generator of updates by delete and insert
    std::unique_ptr<RelationUpdateLogic> createKeyUpdateLogic(const std::vector<uint32_t>& updatedColumns, bool exclusiveAccess) override;
    /// The generator of deletes
    std::unique_ptr<RelationDeleteLogic> createDeleteLogic(bool exclusiveAccess) override;
    /// The generator of a scan; the columns' projected flag selects the vectorized reader
    std::unique_ptr<RelationScanLogic> createScanLogic(ScanColumns& columns) override;

    /// Is the partition without a root page?
    bool isPartitionEmpty(RelationPagedPartition* partition) override;
    /// A RelationPagedPartition of the relation, attached to its segment when asked
    RelationPagedPartition* createPartition(Database& database, PartitionedRelation& relation, uint32_t partitionNumber, bool attachSegment) override;
    /// Releases the partition's identifiers and destroys it
    void destroyPartition(RelationPagedPartition* partition) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
