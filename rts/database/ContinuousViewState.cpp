#include "rts/database/ContinuousViewState.hpp"
#include "rts/transaction/Transaction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
ContinuousViewState::ContinuousViewState()
// Without a transaction
{
}
//---------------------------------------------------------------------------
ContinuousViewState::~ContinuousViewState()
// A transaction still held is destroyed with the state
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
