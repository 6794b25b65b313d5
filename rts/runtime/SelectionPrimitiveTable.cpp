/*
 * Maps a column's type word to the table of selection primitives for the way its values are
 * represented. The path runs from the type word through its id to a SelectionTableKind, and from
 * there to a pointer into constant tables. Several SQL types share one kind, such as BigInt and
 * Numeric, so a new type needs a row in the id array and a new representation needs an entry in
 * the pointer array. Both arrays are constant, so lookups need no locking.
 */
#include "rts/runtime/SelectionPrimitiveTable.hpp"
#include "rts/runtime/FixedWidthSelection.hpp"
#include "rts/runtime/Int32Selection.hpp"
#include "rts/runtime/StringSelection.hpp"
#include "rts/runtime/ThreeWaySelection.hpp"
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
/// The representation of each type id
constexpr SelectionTableKind selectionKindsById[maxSqlTypeId + 1] = {
    SelectionTableKind::Uniform, // Unknown
    SelectionTableKind::Uniform, // Void
    SelectionTableKind::Bool, // Bool
    SelectionTableKind::Signed16, // SmallInt
    SelectionTableKind::Signed32, // Integer
    SelectionTableKind::Signed64, // BigInt
    SelectionTableKind::Signed64, // Numeric
    SelectionTableKind::Signed128, // BigNumeric
    SelectionTableKind::Double, // Double
    SelectionTableKind::Unsigned32, // Char1
    SelectionTableKind::Text, // Char
    SelectionTableKind::Text, // Text
    SelectionTableKind::Bit, // Bit
    SelectionTableKind::BitVarying, // BitVar
    SelectionTableKind::Unsigned32, // Date
    SelectionTableKind::Unsigned64, // Time
    SelectionTableKind::Unsigned64, // Timestamp
    SelectionTableKind::Unsigned64, // TimestampTZ
    SelectionTableKind::Interval, // Interval
    SelectionTableKind::ByteString, // JSON
    SelectionTableKind::ByteString, // JSONB
    SelectionTableKind::Uniform, // Array
    SelectionTableKind::ByteArray // ByteArray
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const SelectionPrimitiveTable& selectionPrimitiveTable(SelectionTableKind kind)
// Indexed by the kind
{
    // The kind is used as an index without a range check, so the pointer array must list its
    // tables in the order of the enumerator values.
    return *selectionTables[static_cast<uint8_t>(kind)];
}
//---------------------------------------------------------------------------
SelectionTableKind selectionTableKindOf(TypeWord type)
// By the type id; arrays and unknown ids read no values
{
    uint8_t id = typeword::id(type);
    // Both tests come before the array access: an array type must not be chosen by its id alone,
    // and an id above maxSqlTypeId would read past the end.
    if (typeword::isArray(type) || id > maxSqlTypeId) return SelectionTableKind::Uniform;
    // For example, the id of Date gives Unsigned32 and the id of Char gives Text.
    return selectionKindsById[id];
}
//---------------------------------------------------------------------------
const SelectionPrimitiveTable& selectionPrimitivesForType(TypeWord type)
// The table of the type's representation
{
    // This cannot fail for an odd type, since selectionTableKindOf falls back to Uniform.
    return selectionPrimitiveTable(selectionTableKindOf(type));
}
//---------------------------------------------------------------------------
bool hasComparableSelection(TypeWord type)
// Every representation but the uniform one reads its values
{
    // Integer gives Signed32 and so true; Unknown, Void and arrays give false.
    return selectionTableKindOf(type) != SelectionTableKind::Uniform;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
