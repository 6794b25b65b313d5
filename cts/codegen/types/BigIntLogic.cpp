#include "cts/codegen/types/NumberOperations.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "rts/runtime/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The casts into bigint
constexpr CastEntry bigIntCasts[] = {
    {&integerWideningCastObject, tableId(SqlTypeId::SmallInt), 0},
    {&integerWideningCastObject, tableId(SqlTypeId::Integer), 0},
    {&doubleToIntegerCastObject, tableId(SqlTypeId::Double), 0}};
/// The implicit widenings of bigint, in order of preference
constexpr PromotionEntry bigIntPromotions[] = {
    {tableId(SqlTypeId::Numeric), 18, 0},
    {tableId(SqlTypeId::BigNumeric), 19, 0},
    {tableId(SqlTypeId::Double), 0, 0}};
/// The comparisons with bigint on the left
constexpr ComparisonEntry bigIntComparisons[] = {
    {&integerComparisonObject, tableId(SqlTypeId::SmallInt), 0},
    {&integerComparisonObject, tableId(SqlTypeId::Integer), 0},
    {&integerComparisonObject, tableId(SqlTypeId::BigInt), 0},
    {&numberDoubleComparisonObject, tableId(SqlTypeId::Double), 0}};
/// The arithmetic of bigint with itself
constexpr auto bigIntBinaryFunctions = integerArithmeticEntries(SqlTypeId::BigInt);
//---------------------------------------------------------------------------
constinit const IntegerTypeLogic bigIntLogicObject(PhysicalClass::Int64, SelectionTableKind::Signed64, {bigIntCasts, bigIntPromotions, bigIntComparisons, {}, bigIntBinaryFunctions}, BigIntRuntime::Descriptors::input, BigIntRuntime::Descriptors::output);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& bigIntLogic()
// The unit's object
{
    return bigIntLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
