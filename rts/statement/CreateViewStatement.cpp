#include "rts/statement/CreateViewStatement.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
CreateViewStatement::CreateViewStatement(uint32_t ownerId, uint32_t namespaceId, std::string name, std::vector<std::string> columnNames, std::string query)
    : ownerId(ownerId), namespaceId(namespaceId), name(std::move(name)), columnNames(std::move(columnNames)), query(std::move(query))
// Constructor
{
}
//---------------------------------------------------------------------------
CreateViewStatement::~CreateViewStatement() = default;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
