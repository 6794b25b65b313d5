#include "rts/statement/CreateTableStatement.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
CreateTableStatement::CreateTableStatement(uint32_t ownerId, uint32_t namespaceId, std::string name, std::vector<TableColumn> columns, std::vector<uint32_t> primaryKey, std::vector<std::vector<uint32_t>> uniqueConstraints, std::vector<ForeignKey> foreignKeys, std::vector<uint32_t> partitionKey, StorageKind storage, bool ifNotExists)
    : ownerId(ownerId), namespaceId(namespaceId), name(std::move(name)), columns(std::move(columns)), primaryKey(std::move(primaryKey)), uniqueConstraints(std::move(uniqueConstraints)), foreignKeys(std::move(foreignKeys)), partitionKey(std::move(partitionKey)), storage(storage), ifNotExists(ifNotExists)
// Constructor
{
}
//---------------------------------------------------------------------------
CreateTableStatement::~CreateTableStatement() = default;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
