#include "cts/codegen/types/SQLValueCode.hpp"
#include "cts/codegen/types/TypeCast.hpp"
#include "cts/codegen/types/TypeComparison.hpp"
#include "cts/codegen/types/TypeLogic.hpp"
#include "cts/codegen/types/TypeLookups.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
static constexpr const char sqlValueCodeSource[] = "cts/codegen/types/SQLValueCode";
//---------------------------------------------------------------------------
/// Are both types' code generations there?
bool bothImplemented(TypeWord a, TypeWord b)
// The stand-ins of missing units say no
{
    return logicForType(a).isImplemented() && logicForType(b).isImplemented();
}
//---------------------------------------------------------------------------
/// The comparison of the operands' types; the caller guarantees one, a missing type raises 0A000
const ComparisonOperation& comparisonOf(const SQLValue& l, const SQLValue& r)
// findBinaryOperation
{
    if (const ComparisonOperation* comparison = findBinaryOperation(l.type, r.type)) return *comparison;
    throw RuntimeException(sqlstate::FeatureNotSupported, formatText(sourceMessage(sqlValueCodeSource, "comparison of {0} with {1} not supported"), sqlTypeSpelling(l.type), sqlTypeSpelling(r.type)));
}
//---------------------------------------------------------------------------
/// Is the target the value's type, or that type made nullable? result is then the relabelled value
bool isRelabel(const SQLValue& value, TypeWord to, SQLValue& result)
// Only the same type, or the nullable bit added
{
    if (to != value.type && to != (value.type | typeword::nullableBit)) return false;
    result = value;
    result.type = to;
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
SQLValue castValue(const SQLValue& value, TypeWord to, uint32_t policy)
// Relabel, the found cast, or NULL of the target
{
    SQLValue result;
    if (isRelabel(value, to, result)) return result;
    uint32_t mode = policy <= emitmode::Strict ? emitmode::Strict - policy : emitmode::Unchecked;
    if (const CastOperation* cast = findCast(value.type, to)) return cast->cast(value, to, mode);
    if (!bothImplemented(value.type, to)) throwUnsupportedCast(value.type, to);
    return nullValue(*value.codegen, to);
}
//---------------------------------------------------------------------------
SQLValue castValueChecked(const SQLValue& value, TypeWord to, IRBool& failure)
// Relabel, the found cast, or NULL of the target that always fails
{
    failure = IRBool();
    SQLValue result;
    if (isRelabel(value, to, result)) return result;
    if (const CastOperation* cast = findCast(value.type, to)) return cast->castChecked(value, to, failure);
    if (!bothImplemented(value.type, to)) throwUnsupportedCast(value.type, to);
    failure = IRBool(*value.codegen, true);
    return nullValue(*value.codegen, to);
}
//---------------------------------------------------------------------------
SQLValue emitEqual(const SQLValue& l, const SQLValue& r, const PackingInfo* collation)
// Through the comparison of the types
{
    return comparisonOf(l, r).equal(l, r, collation);
}
//---------------------------------------------------------------------------
SQLValue emitNotEqual(const SQLValue& l, const SQLValue& r, const PackingInfo* collation)
// Through the comparison of the types
{
    return comparisonOf(l, r).notEqual(l, r, collation);
}
//---------------------------------------------------------------------------
SQLValue emitIsNotDistinctFrom(const SQLValue& l, const SQLValue& r, const PackingInfo* collation)
// Through the comparison of the types
{
    return comparisonOf(l, r).isNotDistinctFrom(l, r, collation);
}
//---------------------------------------------------------------------------
SQLValue emitLess(const SQLValue& l, const SQLValue& r, const PackingInfo* collation)
// Through the comparison of the types
{
    return comparisonOf(l, r).less(l, r, collation);
}
//---------------------------------------------------------------------------
SQLValue emitLessOrEqual(const SQLValue& l, const SQLValue& r, const PackingInfo* collation)
// Through the comparison of the types
{
    return comparisonOf(l, r).lessOrEqual(l, r, collation);
}
//---------------------------------------------------------------------------
IRInt32 emitCompare(const SQLValue& l, const SQLValue& r, const PackingInfo* collation, bool nullsFirst)
// Through the comparison of the types
{
    return comparisonOf(l, r).compare(l, r, collation, nullsFirst);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
