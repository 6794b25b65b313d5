#include "rts/statement/ExecuteStatement.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
ExecuteStatement::ExecuteStatement(std::string name, boost::container::small_vector<Value, 8> arguments)
    : name(std::move(name)), arguments(std::move(arguments))
// Constructor
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
