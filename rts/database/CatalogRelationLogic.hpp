#pragma once
//---------------------------------------------------------------------------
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
class TableSample;
class TaskGate;
struct PagedTupleLayout;
struct TableObjectId;
enum class StorageKind : uint32_t;
//---------------------------------------------------------------------------
/// Counts a logic object of a table, continuous view or index made (1) or
/// destroyed (-1), which the setting "storagelogics" shows (debugging)
void noteStorageLogic(int64_t delta);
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
/// The logic object of a table or continuous view as the catalog, the
/// statistics cache, the storage objects and the log records see it: the
/// table object id and storage kind, the relation's storage (created,
/// opened and destroyed by it), its samples and estimates, and the callbacks
/// of the continuous views. The storage format's code generation derives
/// from it and installs the factory (CatalogLogicFactories).
///
/// Concurrency: shared by all connections and read under the schema lock;
/// only the callback list changes after prepare, under callbackLock
/// (exclusive to change it, shared to call the callbacks).
class CatalogRelationLogic {
    protected:
    /// The table object id of the entry (kind in the low half, index in the high half)
    uint64_t tableObjectId;
    /// The storage kind
    StorageKind storageKind;
    /// Guards insertCallbacks
    mutable SharedMutex callbackLock;
    /// The insert callbacks, newest first; guarded by callbackLock
    std::unique_ptr<InsertCallback> insertCallbacks;

    /// Constructor
    CatalogRelationLogic(StorageKind storageKind, uint64_t tableObjectId);

    public:
    /// Destructor
    virtual ~CatalogRelationLogic();
    CatalogRelationLogic(const CatalogRelationLogic&) = delete;
    CatalogRelationLogic& operator=(const CatalogRelationLogic&) = delete;

    /// The table object id the logic carries
    TableObjectId getTableObjectId() const;
    /// The table object id as its 64 bits (the key of Database::lookupStorage)
    uint64_t getTableObjectIdValue() const { return tableObjectId; }
    /// The storage kind
    StorageKind getStorageKind() const { return storageKind; }

    /// Computes the layout from the columns of a table or continuous view
    /// entry; called once, right after construction
    virtual void prepare(const CatalogTableObject& entry) = 0;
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
    virtual bool writeSample(Database& database, const TableSample& sample) = 0;
    /// Fills sample from the table's sample file; false when there is none or it cannot be read
    virtual bool readSample(Database& database, TableSample& sample) = 0;
    /// Fills sample from the relation's statistics
    virtual void computeSample(Relation* relation, TableSample& sample) = 0;
    /// Does the relation hold no tuple?
    virtual bool isEmpty(Relation* relation) = 0;
    /// The gate a writing transaction passes before a statement writes the
    /// relation (a lock held until the writer's end); null for none
    virtual TaskGate* writerGate(Relation* relation) = 0;
    /// Distinct-count statistics of an expression over the relation's
    /// columns; null for none
    virtual std::shared_ptr<const ColumnEstimate> expressionStatistics(Relation* relation, const Expression& expression) = 0;
    /// The estimated number of tuples for an expression
    virtual double expressionEstimate(Relation* relation, const Expression& expression) = 0;
    /// The tuple layout that a paged relation's log records are decoded
    /// with; null for the formats that write no such records
    virtual const PagedTupleLayout* pagedTupleLayout() const = 0;
    /// Told that an index of the table was created while its relation is
    /// open (the index's entries name tuple numbers); nothing by default
    virtual void indexAdded(Relation* relation);

    /// Registers a continuous view's callback at the head of the list
    void addInsertCallback(uint32_t viewIndex, std::function<void(const void*)> callback);
    /// Removes every callback of a continuous view
    void removeInsertCallbacks(uint32_t viewIndex);
    /// Calls the callbacks, newest first, whose view the filter accepts;
    /// holds the callback lock shared meanwhile
    void handleInsertCallbacks(const void* tuple, const std::function<bool(uint32_t viewIndex)>& visible) const;
    /// The view indices of the callbacks, newest first
    std::vector<uint32_t> insertCallbackViews() const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
