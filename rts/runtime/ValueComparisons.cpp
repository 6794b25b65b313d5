#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLookups.hpp"
#include "rts/runtime/Value.hpp"
#include "rts/runtime/ValueOperation.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The comparisons that can be evaluated in generated code
enum class Comparison { Compare, IsNotDistinctFrom, Equal, Less, LessOrEqual };
//---------------------------------------------------------------------------
/// The state of an emitted comparison
struct ComparisonState {
    /// The comparison
    Comparison comparison;
    /// The collation, or null
    const Value::Collation* collation;
    /// Does NULL come first (Compare only)?
    bool nullsFirst;
};
//---------------------------------------------------------------------------
/// Emits the comparison of arguments 0 and 1
void emitComparison(void* state, SQLValue* arguments, SQLValue& output)
// Through the type code generation's emitters
{
    auto* comparison = static_cast<const ComparisonState*>(state);
    const SQLValue &a = arguments[0], &b = arguments[1];
    switch (comparison->comparison) {
        case Comparison::Compare: output = SQLValue{a.codegen, emitCompare(a, b, comparison->collation, comparison->nullsFirst).id, SQLValue::noValue, typeword::make(SqlTypeId::Integer), 0}; break;
        case Comparison::IsNotDistinctFrom: output = emitIsNotDistinctFrom(a, b, comparison->collation); break;
        case Comparison::Equal: output = emitEqual(a, b, comparison->collation); break;
        case Comparison::Less: output = emitLess(a, b, comparison->collation); break;
        case Comparison::LessOrEqual: output = emitLessOrEqual(a, b, comparison->collation); break;
    }
}
//---------------------------------------------------------------------------
/// Evaluates a comparison of two values in generated code: the Integer
/// order for Compare, else the Bool result
Value evaluateComparison(const Value& a, const Value& b, Comparison comparison, const Value::Collation* collation, bool nullsFirst)
// Two arguments, none in-out
{
    ComparisonState state{comparison, collation, nullsFirst};
    Value arguments[2] = {a, b};
    TypeWord resultType = typeword::make(comparison == Comparison::Compare ? SqlTypeId::Integer : SqlTypeId::Bool);
    return evaluateValueOperation(resultType, 2, arguments, &emitComparison, &state, 0);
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
    return logicForType(a.type).compareConstants(a, b, collation);
}
//---------------------------------------------------------------------------
/// A three-valued comparison of values that are not NULL: the constant
/// order decides where it can, else the generated comparison
uint8_t testValues(const Value& a, const Value& b, const Value::Collation* collation, Comparison comparison, bool (*fromOrder)(int32_t))
// 1 when the types have no comparison
{
    if (a.isNull || b.isNull) return 1;
    int32_t order = constantOrder(a, b, collation);
    if (order != -2) return truthCode(fromOrder(order));
    if (!findBinaryOperation(a.type, b.type)) return 1;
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
    if (!findBinaryOperation(a.type, b.type)) return -2;
    return evaluateComparison(a, b, Comparison::Compare, collation, nullsFirst).getInt32();
}
//---------------------------------------------------------------------------
bool Value::equalsForGrouping(const Value& a, const Value& b, const Collation* collation)
// Two NULLs are equal; types without comparison never are
{
    if (a.isNull || b.isNull) return a.isNull && b.isNull;
    int32_t order = constantOrder(a, b, collation);
    if (order != -2) return order == 0;
    if (!findBinaryOperation(a.type, b.type)) return false;
    return evaluateComparison(a, b, Comparison::IsNotDistinctFrom, collation, false).getBool();
}
//---------------------------------------------------------------------------
uint8_t Value::equals(const Value& a, const Value& b, const Collation* collation)
// a = b
{
    return testValues(a, b, collation, Comparison::Equal, [](int32_t order) { return order == 0; });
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
    return testValues(a, b, collation, Comparison::Less, [](int32_t order) { return order < 0; });
}
//---------------------------------------------------------------------------
uint8_t Value::lessOrEqual(const Value& a, const Value& b, const Collation* collation)
// a <= b
{
    return testValues(a, b, collation, Comparison::LessOrEqual, [](int32_t order) { return order <= 0; });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
