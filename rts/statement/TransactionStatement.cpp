#include "rts/statement/TransactionStatement.hpp"
#include <array>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
TransactionStatement::TransactionStatement(uint32_t operation, std::string text)
    : operation(operation), text(std::move(text))
// Constructor
{
}
//---------------------------------------------------------------------------
uint32_t TransactionStatement::getKind() const
// The command tag of each operation
{
    static constexpr std::array<uint32_t, 6> kinds = {statementkind::Begin, statementkind::Commit, statementkind::Rollback, statementkind::Savepoint, statementkind::RollbackTo, statementkind::Release};
    return kinds.at(operation);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
