#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/RelationLogic.hpp"
#include "cts/codegen/storage/RelationScanLogic.hpp"
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "cts/ir/IRValue.hpp"
#include "infra/util/Collation.hpp"
#include "rts/storage/RelationPartitionFactory.hpp"
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Database;
class PartitionedRelation;
class RelationPagedPartition;
//---------------------------------------------------------------------------
/// One column of a table's partition key
struct PartitionColumn {
    /// The table column index
    uint32_t column;
    /// The column's collation as the catalog stores it
    Collation collation;
};
//---------------------------------------------------------------------------
/// The logic of the formats whose relations are split into partitions (up
/// to 1024, chosen by the hash of the partition key). It owns everything
/// that concerns partitions: the tuple-id encoding (partition number in bits
/// 54-63, the id inside the partition in bits 0-53; an unpartitioned
/// relation keeps everything in partition 0 and its tuple ids are the local
/// ids), the choice of a new tuple's partition and the order of the
/// per-tuple steps of inserts, deletes and updates with their index
/// maintenance. The format supplies what happens inside one partition
/// through the generator bases below and the three partition operations;
/// the run-time PartitionedRelation creates and destroys its partitions
/// through the logic as its RelationPartitionFactory.
class PartitionedRelationLogic : public RelationLogic, public RelationPartitionFactory {
    protected:
    /// The partition key in key order; empty when not partitioned
    std::vector<PartitionColumn> partitionColumns;

    /// Constructor
    PartitionedRelationLogic(StorageKind storageKind, uint64_t tableObjectId);

    public:
    /// Destructor
    ~PartitionedRelationLogic() override;

    /// The partition key
    const std::vector<PartitionColumn>& getPartitionColumns() const { return partitionColumns; }
    /// Is the relation split by a partition key?
    bool isPartitioned() const { return !partitionColumns.empty(); }
    /// The number of partition slots of the run-time relation (1 or 1024)
    uint32_t partitionSlotCount() const { return isPartitioned() ? 1024 : 1; }

    /// The partitioned part of prepare: the partition key of a table entry;
    /// the format runs it after its own work
    void prepare(const CatalogTableObject& entry) override;
    /// True when every existing partition is empty
    bool isEmpty(Relation* relation) override;

    /// Is a run-time partition empty?
    virtual bool isPartitionEmpty(RelationPagedPartition* partition) = 0;
    /// Creates the run-time partition partitionNumber of a partitioned
    /// relation; with attachSegment it takes its root from the segment the
    /// database holds for it, else it starts without pages
    RelationPagedPartition* createPartition(Database& database, PartitionedRelation& relation, uint32_t partitionNumber, bool attachSegment) override = 0;
    /// Destroys a run-time partition made by createPartition
    void destroyPartition(RelationPagedPartition* partition) override = 0;

    //--- Tuple ids and partition numbers in generated code
    /// The partition number and the local id of a tuple id; constant 0 and the
    /// id itself when not partitioned
    std::pair<IRUInt64, IRUInt64> splitTupleId(IRUInt64 tupleId) const;
    /// The tuple id of a local id in a partition; the local id itself when not partitioned
    IRUInt64 joinTupleId(IRUInt64 partitionNumber, IRUInt64 localId) const;
    /// The partition of a tuple (one value per table column): the row hash of
    /// the partition key without the single-word variant, and 1023; constant
    /// 0 when not partitioned
    IRUInt64 partitionOf(CodeGen& codegen, const SQLValue* values) const;
    /// Emits PartitionedRelation::lookupPartition
    static IRPtr lookupPartition(IRPtr relation, IRUInt64 partitionNumber);
    /// Emits PartitionedRelation::lookupOrCreatePartition
    static IRPtr lookupOrCreatePartition(IRPtr relation, IRUInt64 partitionNumber);
};
//---------------------------------------------------------------------------
/// The insert generator of a partitioned format: the partition of the new
/// tuple is found or created, the format inserts it there, the indexes and
/// foreign keys follow under the joined tuple id
class PartitionedInsertLogic : public RelationInsertLogic {
    protected:
    /// The partitioned logic
    PartitionedRelationLogic* partitionedLogic;

    public:
    /// Constructor
    explicit PartitionedInsertLogic(PartitionedRelationLogic& logic) : RelationInsertLogic(logic), partitionedLogic(&logic) {}

    /// Emits the shared insert: partition, insertIntoPartition, index maintenance
    void insert(IRPtr globalState, const SQLValue* values, uint32_t count, IRPtr localState) override;
    /// Emits the insertion of a tuple into a partition; returns the local tuple id
    virtual IRUInt64 insertIntoPartition(IRPtr partition, const SQLValue* values, uint32_t count, IRPtr localState) = 0;
};
//---------------------------------------------------------------------------
/// The delete generator of a partitioned format: the format deletes the
/// tuple and hands back its old values, the incoming foreign keys are checked
/// and the index entries removed, then the format finishes the delete
class PartitionedDeleteLogic : public RelationDeleteLogic {
    protected:
    /// The partitioned logic
    PartitionedRelationLogic* partitionedLogic;

    public:
    /// Constructor
    explicit PartitionedDeleteLogic(PartitionedRelationLogic& logic) : RelationDeleteLogic(logic), partitionedLogic(&logic) {}

    /// Emits the shared delete
    void deleteTuple(IRPtr globalState, IRUInt64 tupleId, IRPtr localState) override;
    /// Emits the deletion of a tuple of a partition; returns its old values, all columns
    virtual std::vector<SQLValue> loadAndDelete(IRPtr partition, IRUInt64 localTupleId, IRPtr localState) = 0;
    /// Emits the end of the deletion (releases what loadAndDelete holds)
    virtual void finishDelete(IRPtr partition, IRPtr localState) = 0;
};
//---------------------------------------------------------------------------
/// The update generator of a partitioned format that deletes the tuple and
/// inserts the new version, possibly into another partition, under a new id
class PartitionedKeyUpdateLogic : public RelationUpdateLogic {
    protected:
    /// The partitioned logic
    PartitionedRelationLogic* partitionedLogic;

    public:
    /// Constructor
    explicit PartitionedKeyUpdateLogic(PartitionedRelationLogic& logic) : RelationUpdateLogic(logic), partitionedLogic(&logic) {}

    /// Emits the shared key update
    void updateTuple(IRUInt64 tupleId, const UpdatedColumn* columns, uint32_t count, IRPtr globalState, IRPtr localState) override;
    /// Emits the deletion of a tuple of a partition; returns its old values, all columns
    virtual std::vector<SQLValue> loadAndDelete(IRPtr partition, IRUInt64 localTupleId, IRPtr localState) = 0;
    /// Emits the copy of the old values into a row buffer that outlives finishDelete
    virtual IRVariable materializeRow(const std::vector<SQLValue>& oldValues) = 0;
    /// Emits the end of the deletion
    virtual void finishDelete(IRPtr partition, IRPtr localState) = 0;
    /// Emits the assignments into the row buffer; returns the new version, all columns
    virtual std::vector<SQLValue> mergeUpdate(const IRVariable& row, const UpdatedColumn* columns, uint32_t count) = 0;
    /// Emits the insertion of the row buffer into a partition; returns the local tuple id
    virtual IRUInt64 insertRow(IRPtr partition, const IRVariable& row, IRPtr localState) = 0;
    /// Emits the release of the strings the row buffer owns; newValues are
    /// mergeUpdate's loads
    virtual void releaseRow(const IRVariable& row, const std::vector<SQLValue>& newValues) = 0;
};
//---------------------------------------------------------------------------
/// The update generator of a partitioned format that overwrites the tuple
/// in place; chosen only when no index key column changes, so no index
/// maintenance is emitted and the tuple id stays
class PartitionedInPlaceUpdateLogic : public RelationUpdateLogic {
    protected:
    /// The partitioned logic
    PartitionedRelationLogic* partitionedLogic;

    public:
    /// Constructor
    explicit PartitionedInPlaceUpdateLogic(PartitionedRelationLogic& logic) : RelationUpdateLogic(logic), partitionedLogic(&logic) {}

    /// Emits the shared in-place update
    void updateTuple(IRUInt64 tupleId, const UpdatedColumn* columns, uint32_t count, IRPtr globalState, IRPtr localState) override;
    /// Emits the overwrite of the updated columns of a tuple of a partition
    virtual void updateInPartition(IRUInt64 localTupleId, const UpdatedColumn* columns, uint32_t count, IRPtr partition) = 0;
};
//---------------------------------------------------------------------------
/// The scan generator of a partitioned format: morsels never span two
/// partitions, tuple ids are split into the partition and the local id,
/// and the consumer sees global tuple ids
class PartitionedScanLogic : public RelationScanLogic {
    protected:
    /// The partitioned logic
    PartitionedRelationLogic* partitionedLogic;

    public:
    /// Constructor
    PartitionedScanLogic(PartitionedRelationLogic& logic, ScanColumns& columns) : RelationScanLogic(logic, columns), partitionedLogic(&logic) {}

    /// Emits the production of the tuple with that id through its partition
    void scanTuple(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRUInt64 tupleId) override;
    /// Emits the scan of a PartitionedRelation::ScanMorsel
    void scanMorsel(IRPtr globalState, IRPtr localState, TupleCallback& callback, IRPtr morsel) override;
    /// Emits the loads of the tuple with that id through its partition
    std::unique_ptr<TupleValues> loadTuple(IRPtr globalState, IRPtr localState, IRUInt64 tupleId) override;

    /// Emits the production of one tuple of a partition by its local id
    virtual void produceTupleInPartition(IRPtr partition, IRPtr globalState, TupleCallback& callback, IRPtr localState, IRUInt64 localTupleId) = 0;
    /// Emits the production of the tuples of a partition with local ids in [begin, end)
    virtual void scanPartitionMorsel(IRPtr partition, IRPtr globalState, TupleCallback& callback, IRPtr localState, IRUInt64 begin, IRUInt64 end) = 0;
    /// Emits the loads of the required columns of a tuple of a partition
    virtual std::unique_ptr<TupleValues> loadTupleInPartition(IRPtr partition, IRPtr globalState, IRPtr localState, IRUInt64 localTupleId) = 0;
};
//---------------------------------------------------------------------------
/// A consumer wrapper that hands the wrapped consumer global tuple ids:
/// the partition number joined to the local ids the format produces
class PartitionTupleIdCallback : public TupleCallback {
    /// The wrapped consumer
    TupleCallback& inner;
    /// The partitioned logic
    const PartitionedRelationLogic& logic;
    /// The partition number
    IRUInt64 partitionNumber;

    public:
    /// Constructor
    PartitionTupleIdCallback(TupleCallback& inner, const PartitionedRelationLogic& logic, IRUInt64 partitionNumber) : inner(inner), logic(logic), partitionNumber(partitionNumber) {}

    /// The wrapped consumer's computations
    const std::vector<ScanComputation>* computations() const override;
    /// Calls the wrapped consumer with the joined tuple id
    void consume(IRUInt64 tupleId, AttributeAccessor& attributes) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
