#include "rts/statement/DeallocateStatement.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
DeallocateStatement::DeallocateStatement(std::string name, bool all)
    : name(std::move(name)), all(all)
// Constructor
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
