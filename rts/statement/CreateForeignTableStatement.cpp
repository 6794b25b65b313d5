#include "rts/statement/CreateForeignTableStatement.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
CreateForeignTableStatement::CreateForeignTableStatement(uint32_t ownerId, uint32_t namespaceId, std::string name, std::vector<TableColumn> columns, bool ifNotExists, std::string serverName)
    : ownerId(ownerId), namespaceId(namespaceId), name(std::move(name)), columns(std::move(columns)), ifNotExists(ifNotExists), serverName(std::move(serverName))
// Constructor
{
}
//---------------------------------------------------------------------------
CreateForeignTableStatement::~CreateForeignTableStatement() = default;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
