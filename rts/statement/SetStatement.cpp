#include "rts/statement/SetStatement.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
SetStatement::SetStatement(std::vector<std::string> names, std::vector<std::string> values, bool toDefault, SessionSettings& settings)
    : settings(settings), names(std::move(names)), values(std::move(values)), toDefault(toDefault)
// Constructor
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
