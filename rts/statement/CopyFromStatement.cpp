#include "rts/statement/CopyFromStatement.hpp"
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
CopyFromStatement::CopyFromStatement(OperatorPtr planRoot)
    : QueryStatement(std::move(planRoot), {}, statementkind::Copy, false)
// A COPY without result columns
{
}
//---------------------------------------------------------------------------
CopyFromStatement::~CopyFromStatement() = default;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
