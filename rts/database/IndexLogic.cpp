/*
 * Pairs a +1 at construction with a -1 at destruction, so the calls to noteStorageLogic balance
 * over each index logic object's life.
 */
#include "rts/database/IndexLogic.hpp"
#include "rts/database/CatalogRelationLogic.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
IndexLogic::IndexLogic(uint32_t indexNumber)
    : indexNumber(indexNumber)
// Counted
{
    // Copying is deleted, so no object can come into being without passing here.
    noteStorageLogic(1);
}
//---------------------------------------------------------------------------
IndexLogic::~IndexLogic()
// The code goes with the last holder of keyCode
{
    // Runs before the members are destroyed, so keyCode is still held during this call.
    noteStorageLogic(-1);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
