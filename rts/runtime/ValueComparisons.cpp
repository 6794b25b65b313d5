#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Evaluates a comparison of two values in generated code: the Integer
/// order for Compare, else the Bool result
Value evaluateComparison(const Value& a, const Value& b, ValueComparison comparison, const Value::Collation* collation, bool nullsFirst)
// Two arguments, none in-out
{
    ValueComparisonState state{comparison, collation, nullsFirst};
    Value arguments[2] = {a, b};
    TypeWord resultType = typeword::make(comparison == ValueComparison::Compare ? SqlTypeId::Integer : SqlTypeId::Bool);
    return evaluateValueOperation(resultType, 2, arguments, valueCodeGeneration().emitComparison, &state, 0);
}
//---------------------------------------------------------------------------
/// A three-valued code: 2 true, 0 false
uint8_t truthCode(bool value)
// 1 stands for unknown
{
    return value ? 2 : 0;
}
//---------------------------------------------------------------------------
/// The constant comparison of the types' logic: -1, 0, 1, or -2 when it cannot decide
int32_t constantOrder(const Value& a, const Value& b, const Value::Collation* collation)
// Asks a's type
{
    return valueCodeGeneration().compareConstants(a, b, collation);
}
//---------------------------------------------------------------------------
/// A three-valued comparison of values that are not NULL: the constant
/// order decides where it can, else the generated comparison
uint8_t testValues(const Value& a, const Value& b, const Value::Collation* collation, ValueComparison comparison, bool (*fromOrder)(int32_t))
// 1 when the types have no comparison
{
    if (a.isNull || b.isNull) return 1;
    int32_t order = constantOrder(a, b, collation);
    if (order != -2) return truthCode(fromOrder(order));
    if (!valueCodeGeneration().comparable(a.type, b.type)) return 1;
    return truthCode(evaluateComparison(a, b, comparison, collation, false).getBool());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
int32_t Value::compare(const Value& a, const Value& b, const Collation* collation, bool nullsFirst)
// NULLs by nullsFirst, then the constant order, then the generated comparison
{
    if (a.isNull || b.isNull) {
        if (a.isNull && b.isNull) return 0;
        return (a.isNull == nullsFirst) ? -1 : 1;
    }
    int32_t order = constantOrder(a, b, collation);
    if (order != -2) return order;
    if (!valueCodeGeneration().comparable(a.type, b.type)) return -2;
    return evaluateComparison(a, b, ValueComparison::Compare, collation, nullsFirst).getInt32();
}
//---------------------------------------------------------------------------
bool Value::equalsForGrouping(const Value& a, const Value& b, const Collation* collation)
// Two NULLs are equal; types without comparison never are
{
    if (a.isNull || b.isNull) return a.isNull && b.isNull;
    int32_t order = constantOrder(a, b, collation);
    if (order != -2) return order == 0;
    if (!valueCodeGeneration().comparable(a.type, b.type)) return false;
    return evaluateComparison(a, b, ValueComparison::IsNotDistinctFrom, collation, false).getBool();
}
//---------------------------------------------------------------------------
uint8_t Value::equals(const Value& a, const Value& b, const Collation* collation)
// a = b
{
    return testValues(a, b, collation, ValueComparison::Equal, [](int32_t order) { return order == 0; });
}
//---------------------------------------------------------------------------
uint8_t Value::notEquals(const Value& a, const Value& b, const Collation* collation)
// NOT a = b; unknown stays unknown
{
    uint8_t equal = equals(a, b, collation);
    return equal == 1 ? 1 : 2 - equal;
}
//---------------------------------------------------------------------------
uint8_t Value::less(const Value& a, const Value& b, const Collation* collation)
// a < b
{
    return testValues(a, b, collation, ValueComparison::Less, [](int32_t order) { return order < 0; });
}
//---------------------------------------------------------------------------
uint8_t Value::lessOrEqual(const Value& a, const Value& b, const Collation* collation)
// a <= b
{
    return testValues(a, b, collation, ValueComparison::LessOrEqual, [](int32_t order) { return order <= 0; });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
