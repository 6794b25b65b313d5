#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CatalogTableObject;
class Database;
class Relation;
struct RelationLayout;
class TableSample;
struct TableObjectId;
//---------------------------------------------------------------------------
/// The storage format's code-generation object of one table or continuous
/// view. The catalog entry owns it; it carries the object's table object id,
/// computes the relation layout from the entry's columns and creates, opens
/// and destroys the storage format's relation object. The statistics cache
/// of the catalog reaches the relation's samples through it.
class RelationLogic {
    protected:
    /// The table object id of the entry (kind in the low half, index in the high half)
    uint64_t tableObjectId;
    /// The storage kind: 0 mapped, 1 paged_old, 2 stream, 3 tiles, 4 paged
    uint32_t storageKind;
    /// The layout; null until prepare
    std::unique_ptr<RelationLayout> layout;

    /// Constructor
    RelationLogic(uint32_t storageKind, uint64_t tableObjectId);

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

    /// Computes the layout from the columns of a table or continuous view entry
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
};
//---------------------------------------------------------------------------
/// Creates the logic of a storage kind (0 mapped, 1 paged_old, 2 stream, 3
/// tiles, 4 paged) for a table object; raises 0A000 for any other kind
std::unique_ptr<RelationLogic> createRelationLogic(uint32_t storageKind, TableObjectId id);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
