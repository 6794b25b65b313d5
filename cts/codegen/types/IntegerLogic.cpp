#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/NumberOperations.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/types/IntegerRuntime.hpp"
#include <algorithm>
#include <iterator>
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
/// The comparisons with integer on the left
constexpr ComparisonEntry integerComparisons[] = {
    {&integerComparisonObject, tableId(SqlTypeId::SmallInt), 0},
    {&integerComparisonObject, tableId(SqlTypeId::Integer), 0},
    {&integerComparisonObject, tableId(SqlTypeId::BigInt), 0},
    {&numberDoubleComparisonObject, tableId(SqlTypeId::Double), 0}};
/// factorial of an integer: a bigint computed by the runtime, which raises its own errors
class IntegerFactorial final : public ValueUnary {
    public:
    TypeWord resultType(TypeWord argument) const override { return typeword::make(SqlTypeId::BigInt, 0, 0, typeword::isNullable(argument)); }
    SQLValue emitRaw(const SQLValue& argument, TypeWord resultType, uint32_t /*mode*/) const override { return SQLValue{argument.codegen, emitRuntimeCall(*argument.codegen, IntegerRuntime::Descriptors::factorial, {argument.value}).id, SQLValue::noValue, resultType, 0}; }
};
//---------------------------------------------------------------------------
constinit const IntegerFactorial integerFactorial{};
/// The unary functions of integer: those of bigint and factorial
constexpr auto integerFunctions = [] {
    std::array<FunctionEntry, std::size(integerUnaryEntries) + 1> result{};
    std::copy(std::begin(integerUnaryEntries), std::end(integerUnaryEntries), result.begin());
    result.back() = {operation::Factorial, &integerFactorial};
    return result;
}();
/// The arithmetic and bitwise operations of integer with itself
constexpr auto integerBinaryFunctions = concatEntries(integerArithmeticEntries(SqlTypeId::Integer), integerBitwiseEntries(SqlTypeId::Integer));
//---------------------------------------------------------------------------
constinit const IntegerTypeLogic integerLogicObject(PhysicalClass::Int32, SelectionTableKind::Signed32, {integerCasts, integerComparisons, integerFunctions, integerBinaryFunctions, integerNaryFunctions}, IntegerRuntime::Descriptors::input, IntegerRuntime::Descriptors::output);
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
