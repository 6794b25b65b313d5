#include "cts/codegen/storage/RelationWriteLogic.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
RelationWriteLogic::~RelationWriteLogic()
// Destructor
{
}
//---------------------------------------------------------------------------
void RelationWriteLogic::preemptLocalState(IRPtr /*globalState*/, IRPtr /*localState*/)
// Nothing by default
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
