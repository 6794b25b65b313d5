#include "rts/database/ContinuousViewStateBase.hpp"
#include "rts/transaction/Transaction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
ContinuousViewStateBase::ContinuousViewStateBase()
// Without a transaction
{
}
//---------------------------------------------------------------------------
ContinuousViewStateBase::~ContinuousViewStateBase()
// A transaction still held is destroyed with the state
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
