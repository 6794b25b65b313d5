#pragma once
//---------------------------------------------------------------------------
#include "rts/database/CatalogObjects.hpp"
#include "rts/statement/CatalogModification.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The catalog change of CREATE TABLE (and CREATE FOREIGN TABLE): the table
/// object, one index per key constraint and the links of its foreign keys;
/// after the catalog commit the table's storage and index logic
class CreateTableModification : public CatalogModification {
    public:
    /// The table as created
    struct Table {
        /// The table id (its catalog slot)
        uint32_t id = 0;
        /// The name
        std::string name;
        /// The columns
        std::vector<TableColumn> columns;
        /// The column positions of the primary key
        std::vector<uint32_t> pkey;
        /// The column positions of each unique constraint
        std::vector<std::vector<uint32_t>> uniqueConstraints;
        /// The foreign keys, referencingIndexId filled
        std::vector<ForeignKey> foreignKeys;
        /// The column positions of the partitioning key
        std::vector<uint32_t> partitionKey;
        /// The storage format
        StorageKind storage = StorageKind::Mapped;

        /// Reads or writes the keys of the payload's "table" object
        void visitJson(const JSONSerializer& serializer);
    };

    /// The namespace
    uint32_t namespaceId = 0;
    /// The owner's role id
    uint32_t ownerId = 0;
    /// The table
    Table table;
    /// The indexes in creation order
    std::vector<IndexDefinition> indexes;

    /// Adds the indexes of the key constraints: the primary key's, each
    /// unique constraint's and each foreign key's (setting its
    /// referencingIndexId); names and ids from the catalog
    void addConstraintIndexes(Catalog& catalog);
    /// The id of the index serving a key constraint over columns: the one
    /// added before for the same column list, or a new one named after
    /// baseName that no index of the namespace and none of this change has
    uint32_t addConstraintIndex(Catalog& catalog, const std::vector<uint32_t>& columns, const std::string& baseName, IndexReferenceKind type, bool unique);
    /// The catalog table object of the change
    CatalogTable buildTable() const;

    uint16_t logKind() const override;
    void apply(SchemaAccess::Exclusive::Guard& access) override;
    void afterLogged() override;
    void revert(SchemaAccess::Exclusive::Guard& access) override;
    void visitJson(const JSONSerializer& serializer) override;
};
//---------------------------------------------------------------------------
/// CREATE TABLE as the analysis resolved it: the namespace, the owner, the
/// columns with their types and defaults, the key constraints by column
/// position and the foreign keys with their referenced unique indexes.
/// Creating the table, its key indexes and the foreign-key links is the
/// statement's execution, which reports name clashes.
class CreateTableStatement : public CatalogStatement {
    public:
    /// The role id of the new table's owner
    uint32_t ownerId;
    /// The namespace the table goes into
    uint32_t namespaceId;
    /// The table name
    std::string name;
    /// The columns in definition order
    std::vector<TableColumn> columns;
    /// The column positions of the primary key; empty for none
    std::vector<uint32_t> primaryKey;
    /// The column positions of each unique constraint, ordered by positions
    std::vector<std::vector<uint32_t>> uniqueConstraints;
    /// The foreign keys in definition order; referencingIndexId is filled by the execution
    std::vector<ForeignKey> foreignKeys;
    /// The column positions of the hash partitioning key, ascending; empty for none
    std::vector<uint32_t> partitionKey;
    /// The storage format
    StorageKind storage;
    /// Is an existing table of the name accepted (IF NOT EXISTS)?
    bool ifNotExists;

    /// Constructor; the lists are moved in
    CreateTableStatement(uint32_t ownerId, uint32_t namespaceId, std::string name, std::vector<TableColumn> columns, std::vector<uint32_t> primaryKey, std::vector<std::vector<uint32_t>> uniqueConstraints, std::vector<ForeignKey> foreignKeys, std::vector<uint32_t> partitionKey, StorageKind storage, bool ifNotExists);
    /// Destructor
    ~CreateTableStatement() override;

    uint32_t getKind() const override { return statementkind::CreateTable; }
    bool returnsRows() const override { return false; }
    void prepareExecution(ResultAcceptor& acceptor) override;
    uint64_t execute(ResultAcceptor& acceptor) override;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
