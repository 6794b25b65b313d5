#pragma once
//---------------------------------------------------------------------------
#include "rts/database/CatalogObjects.hpp"
#include "rts/database/SchemaAccess.hpp"
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Catalog;
class Database;
class JSONValue;
class PartitionedIndexLogic;
struct JSONSerializer;
struct LogRecordHeader;
struct ResolvedSessionSettings;
//---------------------------------------------------------------------------
/// An index that a catalog change creates: a key index of a new table or
/// the index of CREATE INDEX. Fixed before the change is logged, so that
/// replay creates the same index in the same slot.
struct IndexDefinition {
    /// The role of the index for its table
    IndexReferenceKind type = IndexReferenceKind::User;
    /// The index id (its catalog slot)
    uint32_t id = 0;
    /// The index name
    std::string name;
    /// The key columns
    std::vector<IndexColumn> columns;
    /// Unique?
    bool unique = false;
    /// The access method
    IndexMethod method = IndexMethod::BTree;

    /// Reads or writes "type", "id", "name", "columns", "unique", "method", all required
    void visitJson(const JSONSerializer& serializer);

    /// The most key columns an index may have
    static constexpr uint32_t maxColumns = 32;
    /// Raises 54011 for a key of more than maxColumns columns, before
    /// anything is logged: the cost of compiling a key's comparisons grows
    /// with the square of its columns
    static void checkColumnCount(uint64_t count);
};
//---------------------------------------------------------------------------
/// One change of the catalog as a DDL statement makes it: applied to the
/// catalog, logged as the JSON payload of a log record of the statement's
/// kind, committed with the catalog, reverted when its transaction rolls
/// back, and rebuilt from its payload by replay and undo. A modification
/// lives for one execution, redo or undo.
class CatalogModification {
    public:
    /// Destructor
    virtual ~CatalogModification();

    /// The kind of the log record (a LogRecordKind)
    virtual uint16_t logKind() const = 0;
    /// Makes the change in the catalog; also run by redo
    virtual void apply(SchemaAccess::Exclusive::Guard& access) = 0;
    /// Work after the change has been logged and the catalog written
    /// (storage of new objects); not run by redo. Nothing by default.
    virtual void afterLogged() {}
    /// Undoes the change in the catalog
    virtual void revert(SchemaAccess::Exclusive::Guard& access) = 0;
    /// Reads or writes the members of the payload object
    virtual void visitJson(const JSONSerializer& serializer) = 0;

    /// The payload: the JSON text of the members, written by a PlanWriter
    /// (members holding plans write through it)
    std::string serialize();
    /// Reads the members from the payload's root object; the read context
    /// is a PlanReader over the catalog (may be null while no member holds
    /// a plan that names catalog objects)
    void deserialize(const JSONValue& root, Catalog* catalog = nullptr);
    /// Applies the change under the held access; with lsn noLsn logs it,
    /// commits the catalog with the record and runs afterLogged, otherwise
    /// (replay) commits the catalog with lsn. The access is released at the
    /// end; a failure of apply leaves it held by its owner.
    void perform(uint64_t lsn, SchemaAccess::Exclusive::Guard& access);
    /// Reverts the change under a new exclusive access; with lsn noLsn logs
    /// the compensation record of the record of header (its thread part and
    /// LSN), otherwise (replay) commits the catalog with lsn
    void compensate(uint64_t lsn, const LogRecordHeader& header);
};
//---------------------------------------------------------------------------
/// An empty modification of a log record kind, to be filled by
/// deserialize; null for kinds without one
std::unique_ptr<CatalogModification> createModificationForKind(uint16_t kind);
/// Replays a catalog record (a change or its compensation) of recovery
void redoCatalogRecord(const char* payload, uint64_t length, const LogRecordHeader& header);
/// Undoes a catalog record of a rolling-back transaction, logging the compensation
void undoCatalogRecord(const char* payload, uint64_t length, const LogRecordHeader& header);
/// Registers redoCatalogRecord and undoCatalogRecord as the handlers of
/// every statement record kind (see LogRecordHandlers)
void registerCatalogRecordHandlers();
//---------------------------------------------------------------------------
/// The locks of a catalog-changing statement before it runs: the current
/// transaction holds at least the shared schema lock
void lockSchemaForCatalogChange();
/// The database of the current transaction
Database& currentCatalogDatabase();
/// The settings of the current transaction's session resolved against the
/// catalog; a transaction without a session has the default settings
ResolvedSessionSettings resolveCurrentSession(const Catalog& catalog);
/// Checks the name of a new table, view or continuous view in a namespace:
/// false when it is in use and ifNotExists is set; raises 42P07 "relation
/// \"{0}\" already exists" when it is in use otherwise, 40001 when a
/// concurrent transaction created it; messages with the statement's source
bool checkNewTableObjectName(const Catalog& catalog, uint32_t namespaceId, const std::string& name, bool ifNotExists, const char* source);
//---------------------------------------------------------------------------
// Indexes of catalog changes
//---------------------------------------------------------------------------
/// The first free name of an index in a namespace: baseName, then baseName
/// followed by 1, 2, ...; a name is taken when the namespace has an index
/// of that name (visible or of a concurrent transaction) or it is among the
/// names chosen before for the same statement
std::string chooseIndexName(const Catalog& catalog, uint32_t namespaceId, std::string_view baseName, const std::vector<std::string>& chosen);
/// The catalog index object of a definition
CatalogIndex buildCatalogIndex(const IndexDefinition& definition, uint32_t namespaceId, uint32_t ownerId, uint32_t tableId);
/// Places the catalog index of a definition in its slot, marks it created,
/// enters its name in the namespace and grows the database's index storage
/// table to its id
void installCatalogIndex(const IndexDefinition& definition, Database& database, Catalog& catalog, uint32_t namespaceId, uint32_t ownerId, uint32_t tableId, bool atReference);
/// The access logic of a definition's index on a table, prepared; the
/// index storage itself comes with the index structure
std::unique_ptr<PartitionedIndexLogic> createIndexStructure(const IndexDefinition& definition, const CatalogTable& table, uint32_t namespaceId, uint32_t ownerId, uint32_t tableId);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
