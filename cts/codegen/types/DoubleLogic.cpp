#include "cts/codegen/types/DecimalConstants.hpp"
#include "cts/codegen/types/NaryFunctions.hpp"
#include "cts/codegen/types/NumberOperations.hpp"
#include "cts/codegen/types/RuntimeCall.hpp"
#include "cts/codegen/types/TypeLogicUnits.hpp"
#include "cts/ir/CodeGen.hpp"
#include "cts/ir/IRProgram.hpp"
#include "rts/runtime/SelectionPrimitiveTable.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/types/DoubleRuntime.hpp"
#include <cmath>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// smallint or integer into double: "sitofp", exact
class SmallIntegerToDoubleCast final : public SimpleCast {
    public:
    IRValue convert(IRValue from, TypeWord /*source*/, TypeWord /*to*/) const override { return IRDouble::fromInt(from); }
};
//---------------------------------------------------------------------------
/// bigint into double: "sitofp", which never traps; the checked cast
/// reports a value that the double does not hold exactly
class BigIntToDoubleCast final : public FallibleCast {
    public:
    IRValue convert(IRValue from, TypeWord /*source*/, TypeWord /*to*/, IRBool* failure) const override {
        if (failure) *failure = IRBool();
        return IRDouble::fromInt(from);
    }
    IRValue convertChecked(IRValue from, TypeWord /*source*/, TypeWord /*to*/, IRBool& failure) const override {
        IRDouble result = IRDouble::fromInt(from);
        failure = IRInt64(result) != IRInt64(from.codegen, from.id);
        return result;
    }
};
//---------------------------------------------------------------------------
/// Double with double in the total order of sorting: NaN equals NaN and lies above every number
class DoubleComparison final : public ComparisonOperation {
    /// DoubleRuntime::compare of the payloads
    static IRInt32 order(const SQLValue& l, const SQLValue& r) {
        return IRInt32(l.codegen, emitRuntimeCall(*l.codegen, DoubleRuntime::Descriptors::compare, {l.value, r.value}).id);
    }

    public:
    /// Constructor
    constexpr DoubleComparison() : ComparisonOperation(false) {}

    IRBool equalRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return order(l, r) == 0; }
    IRBool lessRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return order(l, r) < 0; }
    IRBool lessOrEqualRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return order(l, r) <= 0; }
    IRInt32 compareRaw(const SQLValue& l, const SQLValue& r, const PackingInfo* /*collation*/) const override { return order(l, r); }
};
//---------------------------------------------------------------------------
constinit const SmallIntegerToDoubleCast smallIntegerToDoubleCast{};
constinit const BigIntToDoubleCast bigIntToDoubleCast{};
constinit const DoubleComparison doubleComparison;
/// The casts into double
constexpr CastEntry doubleCasts[] = {
    {&smallIntegerToDoubleCast, tableId(SqlTypeId::SmallInt), 0},
    {&smallIntegerToDoubleCast, tableId(SqlTypeId::Integer), 0},
    {&bigIntToDoubleCast, tableId(SqlTypeId::BigInt), 0}};
/// The comparisons with double on the left
constexpr ComparisonEntry doubleComparisons[] = {
    {&numberDoubleComparisonObject, tableId(SqlTypeId::SmallInt), 0},
    {&numberDoubleComparisonObject, tableId(SqlTypeId::Integer), 0},
    {&numberDoubleComparisonObject, tableId(SqlTypeId::BigInt), 0},
    {&doubleComparison, tableId(SqlTypeId::Double), 0}};
//---------------------------------------------------------------------------
/// The order of two doubles; NaN equals NaN and lies above everything else
int32_t compareDoubles(double a, double b)
// NaN first, then the ordinary comparison
{
    if (std::isnan(a)) return std::isnan(b) ? 0 : 1;
    if (std::isnan(b)) return -1;
    return (a > b) - (a < b);
}
//---------------------------------------------------------------------------
/// The logic of double precision
class DoubleLogic final : public TypeLogic {
    public:
    /// Constructor
    constexpr DoubleLogic() : TypeLogic(PhysicalClass::Double, SelectionTableKind::Double, {doubleCasts, {}, doubleComparisons, {}, {}, doubleNaryFunctions}) {}

    const RuntimeFunctionDescriptor* ioFunction(bool output) const override { return output ? &DoubleRuntime::Descriptors::output : &DoubleRuntime::Descriptors::input; }
    int32_t compareConstants(const Value& a, const Value& b, const PackingInfo* collation) const override;
    int32_t coerceConstant(Value& value, TypeWord target, int32_t rounding) const override;
};
//---------------------------------------------------------------------------
int32_t DoubleLogic::compareConstants(const Value& a, const Value& b, const PackingInfo* /*collation*/) const
// Exact numbers become doubles (scaled down); NaN lies above every number
{
    double left = a.getDouble();
    if (isTypeId(b.type, SqlTypeId::Double)) return compareDoubles(left, b.getDouble());
    DecimalConstant right;
    if (!decimalOfConstant(b, right)) return -2;
    double other = int128ToDouble(right.value);
    if (right.scale) other /= pow10Double(right.scale);
    return compareDoubles(left, other);
}
//---------------------------------------------------------------------------
int32_t DoubleLogic::coerceConstant(Value& value, TypeWord target, int32_t /*rounding*/) const
// Every number converts; a bignumeric reports whether the double lies above or below it
{
    DecimalConstant source;
    double result;
    int32_t code = 1;
    if (isTypeId(value.type, SqlTypeId::Double)) {
        result = value.getDouble();
    } else if (decimalOfConstant(value, source)) {
        result = int128ToDouble(source.value);
        if (source.scale) result /= pow10Double(source.scale);
        if (isTypeId(value.type, SqlTypeId::BigNumeric)) {
            // A product beyond the 128-bit range lies beyond the value on its side
            double scaledBack = result * pow10Double(source.scale);
            if (scaledBack >= 0x1p127 || scaledBack < -0x1p127) {
                code = scaledBack > 0 ? 2 : 3;
            } else {
                int128 back = int128FromDouble(scaledBack);
                if (back != source.value) code = source.value < back ? 2 : 3;
            }
        }
    } else {
        return 0;
    }
    value = Value::makeDouble(target, result);
    return code;
}
//---------------------------------------------------------------------------
constinit const DoubleLogic doubleLogicObject;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
const TypeLogic& doubleLogic()
// The unit's object
{
    return doubleLogicObject;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
