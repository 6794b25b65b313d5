#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/storage/RelationWriteLogic.hpp"
#include "cts/ir/IRIntegerValues.hpp"
#include "rts/database/CatalogRelationLogic.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RelationDeleteLogic;
class RelationInsertLogic;
class RelationScanLogic;
class RelationUpdateLogic;
class RowLayout;
struct RelationLayout;
struct ScanColumns;
//---------------------------------------------------------------------------
/// The storage format's code-generation object of one table or continuous
/// view: the catalog's logic object (CatalogRelationLogic) of the format.
/// It computes the relation layout from the entry's columns and creates the
/// generators of the scans, inserts, updates and deletes of the relation.
/// Every catalog table object's logic is one (createRelationLogic is the
/// factory code generation installs).
class RelationLogic : public CatalogRelationLogic {
    protected:
    /// The layout; null until prepare
    std::unique_ptr<RelationLayout> layout;

    /// Constructor
    RelationLogic(StorageKind storageKind, uint64_t tableObjectId);
    /// The layout of a row layout's attributes: offsets and null bits as the
    /// row layout packs them, the copy program grouped by width and nullability
    static std::unique_ptr<RelationLayout> computeLayout(const RowLayout& rows);
    /// Sets rows to the entry's column types in column order and computes
    /// the layout from it: the preparation every format shares
    void prepareLayout(const CatalogTableObject& entry, RowLayout& rows);

    public:
    /// Destructor
    ~RelationLogic() override;

    /// The code-generation object of a catalog logic object
    static RelationLogic& of(CatalogRelationLogic& logic) { return static_cast<RelationLogic&>(logic); }
    /// The code-generation object of a catalog logic object
    static const RelationLogic& of(const CatalogRelationLogic& logic) { return static_cast<const RelationLogic&>(logic); }

    /// Has prepare computed the layout?
    bool isPrepared() const { return layout != nullptr; }
    /// The layout; only after prepare
    const RelationLayout& getLayout() const { return *layout; }

    void prepare(const CatalogTableObject& entry) override;
    bool writeSample(Database& database, const TableSample& sample) override;
    bool readSample(Database& database, TableSample& sample) override;
    void computeSample(Relation* relation, TableSample& sample) override;
    /// By the tuple count
    bool isEmpty(Relation* relation) override;
    /// None by default
    TaskGate* writerGate(Relation* relation) override;
    /// None by default
    std::shared_ptr<const ColumnEstimate> expressionStatistics(Relation* relation, const Expression& expression) override;
    /// By default the tuple count of the relation's statistics
    double expressionEstimate(Relation* relation, const Expression& expression) override;
    /// Null by default
    const PagedTupleLayout* pagedTupleLayout() const override;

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
};
//---------------------------------------------------------------------------
/// Creates the logic of a storage kind for a table object; raises 0A000 for a kind without a format
std::unique_ptr<RelationLogic> createRelationLogic(StorageKind storageKind, TableObjectId id);
/// Refuses a storage kind whose relations cannot be opened yet with 0A000
/// "storage {0} not supported", before a table of that kind is created
void requireStorageSupported(StorageKind storageKind);
/// Installs the factories of the catalog's logic objects (createRelationLogic,
/// makePartitionedIndexLogic, the empty ContinuousViewState), which a
/// database needs before it is opened or created; installing again does no harm
void installCatalogLogic();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
