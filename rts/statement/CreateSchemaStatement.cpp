#include "rts/statement/CreateSchemaStatement.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
CreateSchemaStatement::CreateSchemaStatement(uint32_t databaseId, uint32_t ownerId, std::string name, bool ifNotExists)
    : databaseId(databaseId), ownerId(ownerId), name(std::move(name)), ifNotExists(ifNotExists)
// Constructor
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
