#pragma once
//---------------------------------------------------------------------------
#include "rts/database/CatalogObjects.hpp"
#include "rts/statement/CatalogStatement.hpp"
#include <cstdint>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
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
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
