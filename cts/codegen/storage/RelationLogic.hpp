#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "infra/osdep/SharedMutex.hpp"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CatalogTableObject;
class ColumnEstimate;
class Database;
class Expression;
class Relation;
class RelationDeleteLogic;
class RelationInsertLogic;
class RelationScanLogic;
class RelationUpdateLogic;
class RowLayout;
class TaskGate;
struct PagedTupleLayout;
struct RelationLayout;
struct ScanColumns;
class TableSample;
struct TableObjectId;
//---------------------------------------------------------------------------
/// A continuous view's interest in the tuples inserted into a relation
struct InsertCallback {
    /// The next (older) entry
    std::unique_ptr<InsertCallback> next;
    /// Called with the inserted tuple as the writer hands it over
    std::function<void(const void*)> callback;
    /// The catalog index of the continuous view that registered it
    uint32_t viewIndex;
};
//---------------------------------------------------------------------------
/// The storage format's code-generation object of one table or continuous
/// view. The catalog entry owns it; it carries the object's table object id,
/// computes the relation layout from the entry's columns and creates, opens
/// and destroys the storage format's relation object. The statistics cache
/// of the catalog reaches the relation's samples through it. It creates the
/// generators of the scans, inserts, updates and deletes of the relation and
/// keeps the callbacks of the continuous views that see every inserted tuple.
///
/// Concurrency: shared by all connections and read under the schema lock;
/// only the callback list changes after prepare, under callbackLock
/// (exclusive to change it, shared to call the callbacks).
class RelationLogic {
    protected:
    /// The table object id of the entry (kind in the low half, index in the high half)
    uint64_t tableObjectId;
    /// The storage kind: 0 mapped, 1 paged_old, 2 stream, 3 tiles, 4 paged
    uint32_t storageKind;
    /// The layout; null until prepare
    std::unique_ptr<RelationLayout> layout;
    /// Guards insertCallbacks
    mutable SharedMutex callbackLock;
    /// The insert callbacks, newest first; guarded by callbackLock
    std::unique_ptr<InsertCallback> insertCallbacks;

    /// Constructor
    RelationLogic(uint32_t storageKind, uint64_t tableObjectId);
    /// The layout of a row layout's attributes: offsets and null bits as the
    /// row layout packs them, the copy program grouped by width and nullability
    static std::unique_ptr<RelationLayout> computeLayout(const RowLayout& rows);

    public:
    /// Destructor
    virtual ~RelationLogic();
    RelationLogic(const RelationLogic&) = delete;
    RelationLogic& operator=(const RelationLogic&) = delete;

    /// The table object id the logic carries
    TableObjectId getTableObjectId() const;
    /// The table object id as its 64 bits (the key of Database::lookupStorage)
    uint64_t getTableObjectIdValue() const { return tableObjectId; }
    /// The storage kind
    uint32_t getStorageKind() const { return storageKind; }
    /// Has prepare computed the layout?
    bool isPrepared() const { return layout != nullptr; }
    /// The layout; only after prepare
    const RelationLayout& getLayout() const { return *layout; }

    /// Computes the layout from the columns of a table or continuous view
    /// entry; called once, right after construction
    virtual void prepare(const CatalogTableObject& entry);
    /// Creates the relation object of the storage format, opened for the
    /// database: with openExisting its stored data is loaded, else it starts
    /// empty. sample (may be null) receives the sample the statistics are
    /// built from. The caller keeps the object until closeStorage.
    virtual Relation* openStorage(Database& database, bool openExisting, TableSample* sample) = 0;
    /// Destroys a relation object made by openStorage
    virtual void closeStorage(Relation* relation) = 0;
    /// The relation's current tuple count; hint is the cached cardinality
    virtual uint64_t currentCardinality(Relation* relation, uint64_t hint) = 0;
    /// Writes the table's sample file; false when it could not be written
    virtual bool writeSample(Database& database, const TableSample& sample);
    /// Fills sample from the table's sample file; false when there is none or it cannot be read
    virtual bool readSample(Database& database, TableSample& sample);
    /// Fills sample from the relation's statistics
    virtual void computeSample(Relation* relation, TableSample& sample);
    /// Does the relation hold no tuple?
    virtual bool isEmpty(Relation* relation);
    /// The gate a writing transaction passes before a statement writes the
    /// relation (a lock held until the writer's end); null by default
    virtual TaskGate* writerGate(Relation* relation);
    /// Distinct-count statistics of an expression over the relation's
    /// columns; none by default
    virtual std::shared_ptr<const ColumnEstimate> expressionStatistics(Relation* relation, const Expression& expression);
    /// The estimated number of tuples for an expression; by default the
    /// tuple count of the relation's statistics
    virtual double expressionEstimate(Relation* relation, const Expression& expression);

    /// The generator of the inserts of a statement; exclusiveAccess when it
    /// is compiled under the exclusive schema lock. Raises 0A000 naming the
    /// storage for a format without code generation.
    virtual std::unique_ptr<RelationInsertLogic> createInsertLogic(bool exclusiveAccess);
    /// The generator of the updates of a statement that changes no index key
    /// column without the exclusive lock; by default createKeyUpdateLogic
    virtual std::unique_ptr<RelationUpdateLogic> createUpdateLogic(const std::vector<uint32_t>& updatedColumns, bool exclusiveAccess);
    /// The generator of the updates of a statement that changes an index key
    /// column or runs under the exclusive lock; raises 0A000 by default
    virtual std::unique_ptr<RelationUpdateLogic> createKeyUpdateLogic(const std::vector<uint32_t>& updatedColumns, bool exclusiveAccess);
    /// The generator of the deletes of a statement; raises 0A000 by default
    virtual std::unique_ptr<RelationDeleteLogic> createDeleteLogic(bool exclusiveAccess);
    /// The generator of a scan producing the columns; the generator refers
    /// to columns, which must outlive it. Raises 0A000 naming the storage
    /// for a format without code generation.
    virtual std::unique_ptr<RelationScanLogic> createScanLogic(ScanColumns& columns);

    /// Registers a continuous view's callback at the head of the list
    void addInsertCallback(uint32_t viewIndex, std::function<void(const void*)> callback);
    /// Removes every callback of a continuous view
    void removeInsertCallbacks(uint32_t viewIndex);
    /// Calls the callbacks, newest first, whose view the filter accepts;
    /// holds the callback lock shared meanwhile
    void handleInsertCallbacks(const void* tuple, const std::function<bool(uint32_t viewIndex)>& visible) const;
    /// The view indices of the callbacks, newest first
    std::vector<uint32_t> insertCallbackViews() const;

    //--- Index maintenance and foreign-key checks (RelationIndexMaintenance.cpp)
    // Each reads the catalog of the compiling transaction and emits nothing
    // for a relation that is not a table or code compiled outside a transaction
    /// Emits, per index of the table, the condition that an UPDATE leaves the
    /// key of the tuple with the old values (one per table column) unchanged
    KeyConditions unchangedKeyConditions(const SQLValue* oldValues, const UpdatedColumn* columns, uint32_t count) const;
    /// Emits the maintenance after the format stored a tuple (one value per
    /// table column) under the tuple id: its entry in every index (checked
    /// for a unique one) and the check of every outgoing foreign key
    void afterInsert(const SQLValue* values, IRUInt64 tupleId, const KeyConditions& conditions) const;
    /// Emits the maintenance before the deletion of a tuple is finished: no
    /// referencing tuple of an incoming foreign key may remain, then the
    /// tuple's entry leaves every index
    void beforeDelete(const SQLValue* oldValues, IRUInt64 tupleId, const KeyConditions& conditions) const;
    //--- End of index maintenance ---------------------------------------------

    //--- Log replay of paged partitions (PagedPartitionLogRecord.cpp) ----------
    /// The tuple layout that a paged relation's log records are decoded
    /// with; null for the formats that write no such records
    virtual const PagedTupleLayout* pagedTupleLayout() const;
    //--- End of log replay ------------------------------------------------------
};
//---------------------------------------------------------------------------
/// Creates the logic of a storage kind (0 mapped, 1 paged_old, 2 stream, 3
/// tiles, 4 paged) for a table object; raises 0A000 for any other kind
std::unique_ptr<RelationLogic> createRelationLogic(uint32_t storageKind, TableObjectId id);
/// Refuses a storage kind whose relations cannot be opened yet with 0A000
/// "storage {0} not supported", before a table of that kind is created
void requireStorageSupported(uint32_t storageKind);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
