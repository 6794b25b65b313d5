/*
 * Binds smallint to the code generation it shares with the other number types. Constant tables
 * pair type ids or operation codes with shared operation objects, and one logic object takes these
 * tables together with the 16-bit physical class, the selection table kind and the run-time input
 * and output functions. A cast row names the source type, a comparison row the right operand. The
 * tables are passed by position: casts, comparisons, unary functions, then binary functions.
 */
#include "cts/codegen/types/NumberOperations.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/SmallIntRuntime.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The casts into smallint
constexpr CastEntry smallIntCasts[] = {
    {&integerNarrowingCastObject, tableId(SqlTypeId::Integer), 0},
    {&integerNarrowingCastObject, tableId(SqlTypeId::BigInt), 0},
    {&doubleToIntegerCastObject, tableId(SqlTypeId::Double), 0}};
/// The comparisons with smallint on the left
constexpr ComparisonEntry smallIntComparisons[] = {
    {&integerComparisonObject, tableId(SqlTypeId::SmallInt), 0},
    {&integerComparisonObject, tableId(SqlTypeId::Integer), 0},
    {&integerComparisonObject, tableId(SqlTypeId::BigInt), 0},
    {&numberDoubleComparisonObject, tableId(SqlTypeId::Double), 0}};
/// The unary functions of smallint
constexpr FunctionEntry smallIntFunctions[] = {
    {operation::Abs, &integerAbsObject},
    {operation::BitNot, &integerBitNotObject},
    {operation::Neg, &integerNegObject},
    {operation::Sign, &integerSignObject}};
/// The arithmetic of smallint with itself
constexpr auto smallIntBinaryFunctions = integerArithmeticEntries(SqlTypeId::SmallInt);
//---------------------------------------------------------------------------
constinit const IntegerTypeLogic smallIntLogicObject(PhysicalClass::Int16, SelectionTableKind::Signed16, {smallIntCasts, smallIntComparisons, smallIntFunctions, smallIntBinaryFunctions}, SmallIntRuntime::Descriptors::input, SmallIntRuntime::Descriptors::output);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& smallIntLogic()
// The unit's object
{
    // The object is constinit, so it is complete before any dynamic initialisation runs and may be
    // fetched from another unit's static initialiser. Each call returns the same object, and the
    // caller does not own it.
    return smallIntLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
