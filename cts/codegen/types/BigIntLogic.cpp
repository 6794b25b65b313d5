/*
 * Builds the tables of casts, comparisons and binary functions for bigint as constants and bundles
 * them into one immutable object, which bigIntLogic() hands out. The entries point at operation
 * objects shared with the other number types, except for rounding to a number of digits, which
 * gets its own small class that calls the runtime. The binary functions are joined from the shared
 * arithmetic entries, the shared bitwise entries and the local ones. Because the tables store
 * addresses, the objects they name must have static storage.
 */
#include "cts/codegen/types/NumberOperations.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/BigIntRuntime.hpp"
#include <array>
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
/// The comparisons with bigint on the left
constexpr ComparisonEntry bigIntComparisons[] = {
    {&integerComparisonObject, tableId(SqlTypeId::SmallInt), 0},
    {&integerComparisonObject, tableId(SqlTypeId::Integer), 0},
    {&integerComparisonObject, tableId(SqlTypeId::BigInt), 0},
    {&numberDoubleComparisonObject, tableId(SqlTypeId::Double), 0}};
/// round2 and trunc2 of a bigint to an integer number of digits, by the runtime
class BigIntRounding final : public MaskingBinary {
    /// The run-time function
    const RuntimeFunctionDescriptor* function;

    public:
    /// Constructor
    explicit constexpr BigIntRounding(const RuntimeFunctionDescriptor& function) : function(&function) {}

    // Passes both operands unchanged to the run-time function and ignores the mode, so the same
    // call is emitted in all modes. MaskingBinary::emit adds no null guard around it, so the
    // function is also called when an operand is null and must cope with whatever value then sits
    // in that slot.
    IRValue emitRaw(IRValue left, IRValue right, TypeWord /*resultType*/, uint32_t /*mode*/) const override { return emitRuntimeCall(*left.codegen, *function, {left.id, right.id}); }
};
//---------------------------------------------------------------------------
constinit const BigIntRounding bigIntRound2{BigIntRuntime::Descriptors::round2};
// Differs from bigIntRound2 only in the descriptor. Constant initialisation makes the object ready
// before any dynamic initialiser could reach it through the table below.
constinit const BigIntRounding bigIntTrunc2{BigIntRuntime::Descriptors::trunc2};
/// The integer division and the rounding to digits of bigint
constexpr BinaryFunctionEntry bigIntOwnFunctions[] = {
    {&integerDivObject, operation::IDiv, 0, tableId(SqlTypeId::BigInt)},
    {&bigIntRound2, operation::Round2, 0, tableId(SqlTypeId::Integer)},
    {&bigIntTrunc2, operation::Trunc2, 0, tableId(SqlTypeId::Integer)}};
/// The binary functions of bigint
constexpr auto bigIntBinaryFunctions = concatEntries(concatEntries(integerArithmeticEntries(SqlTypeId::BigInt), integerBitwiseEntries(SqlTypeId::BigInt)), std::to_array(bigIntOwnFunctions));
//---------------------------------------------------------------------------
constinit const IntegerTypeLogic bigIntLogicObject(PhysicalClass::Int64, SelectionTableKind::Signed64, {bigIntCasts, bigIntComparisons, integerUnaryEntries, bigIntBinaryFunctions}, BigIntRuntime::Descriptors::input, BigIntRuntime::Descriptors::output);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& bigIntLogic()
// The unit's object
{
    // The same object is returned on each call and lives as long as the program, so callers may
    // keep the reference and must not free it.
    return bigIntLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
