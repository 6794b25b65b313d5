#include "rts/statement/DropTableObjectStatement.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
DropTableObjectStatement::DropTableObjectStatement(std::vector<std::string> names, std::vector<uint32_t> namespaceIds, bool missingOk)
    : names(std::move(names)), namespaceIds(std::move(namespaceIds)), missingOk(missingOk)
// Constructor
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
