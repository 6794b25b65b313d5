/*
 * Instantiates the vector selection code for the two 4-byte integer types; constinit demands
 * constant initialisation, so the tables are already filled when static initialisers of other
 * files run.
 */
#include "rts/runtime/selection/Int32Selection.hpp"
#include "rts/runtime/selection/SelectionVectors.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace selectiontables {
constinit const SelectionPrimitiveTable signed32 = selection::makeTable<selection::VectorEntries<int32_t>::Of>();
constinit const SelectionPrimitiveTable unsigned32 = selection::makeTable<selection::VectorEntries<uint32_t>::Of>();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
