#include "rts/statement/CreateFunctionStatement.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
CreateFunctionStatement::CreateFunctionStatement(uint32_t ownerId, uint32_t namespaceId, std::string name, FunctionProperties properties, bool orReplace)
    : ownerId(ownerId), namespaceId(namespaceId), name(std::move(name)), properties(std::move(properties)), orReplace(orReplace)
// Takes the name and the definition over
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
