#include "rts/statement/CreateIndexStatement.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
CreateIndexStatement::CreateIndexStatement(uint32_t ownerId, uint32_t namespaceId, uint32_t tableId, std::string name, std::vector<IndexKeyElement> columns, bool unique, bool ifNotExists)
    : ownerId(ownerId), namespaceId(namespaceId), tableId(tableId), name(std::move(name)), columns(std::move(columns)), unique(unique), ifNotExists(ifNotExists)
// Constructor
{
}
//---------------------------------------------------------------------------
CreateIndexStatement::~CreateIndexStatement() = default;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
