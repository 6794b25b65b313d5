#include "cts/codegen/types/NumberOperations.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "rts/runtime/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/IntegerRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The casts into integer
constexpr CastEntry integerCasts[] = {
    {&integerWideningCastObject, tableId(SqlTypeId::SmallInt), 0},
    {&integerNarrowingCastObject, tableId(SqlTypeId::BigInt), 0},
    {&doubleToIntegerCastObject, tableId(SqlTypeId::Double), 0}};
/// The implicit widenings of integer, in order of preference
constexpr PromotionEntry integerPromotions[] = {
    {tableId(SqlTypeId::BigInt), 0, 0},
    {tableId(SqlTypeId::Numeric), 10, 0},
    {tableId(SqlTypeId::BigNumeric), 10, 0},
    {tableId(SqlTypeId::Double), 0, 0}};
/// The comparisons with integer on the left
constexpr ComparisonEntry integerComparisons[] = {
    {&integerComparisonObject, tableId(SqlTypeId::SmallInt), 0},
    {&integerComparisonObject, tableId(SqlTypeId::Integer), 0},
    {&integerComparisonObject, tableId(SqlTypeId::BigInt), 0},
    {&numberDoubleComparisonObject, tableId(SqlTypeId::Double), 0}};
/// The arithmetic of integer with itself
constexpr auto integerBinaryFunctions = integerArithmeticEntries(SqlTypeId::Integer);
//---------------------------------------------------------------------------
constinit const IntegerTypeLogic integerLogicObject(PhysicalClass::Int32, SelectionTableKind::Signed32, {integerCasts, integerPromotions, integerComparisons, {}, integerBinaryFunctions}, IntegerRuntime::Descriptors::input, IntegerRuntime::Descriptors::output);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& integerLogic()
// The unit's object
{
    return integerLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
