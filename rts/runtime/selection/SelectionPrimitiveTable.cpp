/*
 * Maps a value representation, or a type by way of its representation, to the immutable table of
 * selection primitives that serves it. Both lookups end in one array of pointers, whose order must
 * match the enumerators of SelectionTableKind.
 */
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/selection/FixedWidthSelection.hpp"
#include "rts/runtime/selection/Int32Selection.hpp"
#include "rts/runtime/selection/StringSelection.hpp"
#include "rts/runtime/selection/ThreeWaySelection.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The tables by SelectionTableKind
constinit const SelectionPrimitiveTable* const selectionTables[selectionTableCount] = {
    &selectiontables::signed8, &selectiontables::unsigned8, &selectiontables::signed16, &selectiontables::unsigned16, &selectiontables::unsigned32, &selectiontables::signed32, &selectiontables::signed64, &selectiontables::unsigned64, &selectiontables::signed128,
    &selectiontables::boolean, &selectiontables::doubles, &selectiontables::text, &selectiontables::byteString, &selectiontables::byteArray, &selectiontables::bit, &selectiontables::bitVarying, &selectiontables::interval, &selectiontables::uniform};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const SelectionPrimitiveTable& selectionPrimitiveTable(SelectionTableKind kind)
// Indexed by the kind
{
    // The kind is used as index unchecked, so it must be a declared enumerator. A new kind needs
    // its pointer at the same place in the array; a swapped pair would still compile and run
    // another representation's comparisons.
    return *selectionTables[static_cast<uint8_t>(kind)];
}
//---------------------------------------------------------------------------
const SelectionPrimitiveTable& selectionPrimitivesForType(TypeWord type)
// The table of the type's representation
{
    // An integer gives Signed32 and so index 5; an array of integers gives Uniform, index 17,
    // whatever its element type.
    return selectionPrimitiveTable(selectionTableKindOf(type));
}
//---------------------------------------------------------------------------
bool hasComparableSelection(TypeWord type)
// Every representation but the uniform one reads its values
{
    // Concerns comparisons only: the null tests read indicator bytes, so they don't depend on this
    // answer.
    return selectionTableKindOf(type) != SelectionTableKind::Uniform;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
