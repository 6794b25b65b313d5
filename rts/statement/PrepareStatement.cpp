#include "rts/statement/PrepareStatement.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
PrepareStatement::PrepareStatement(std::string name, boost::container::small_vector<TypeWord, 8> parameterTypes, std::unique_ptr<Statement> statement)
    : name(std::move(name)), parameterTypes(std::move(parameterTypes)), statement(std::move(statement))
// Constructor
{
}
//---------------------------------------------------------------------------
PrepareStatement::~PrepareStatement() = default;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
