#include "rts/database/IndexLogic.hpp"
#include "cts/backend/Backend.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
IndexLogic::IndexLogic(uint32_t indexNumber)
    : indexNumber(indexNumber)
// Constructor
{
}
//---------------------------------------------------------------------------
IndexLogic::~IndexLogic()
// The backend's code goes with the member
{
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
