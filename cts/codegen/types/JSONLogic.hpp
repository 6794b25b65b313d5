#pragma once
//---------------------------------------------------------------------------
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ComparisonOperation;
class Value;
//---------------------------------------------------------------------------
// What the JSON and JSONB type logic share: the order of their values (the
// shorter text or encoding first, then the bytes), literal coercion, and the
// missing marker by which lookups report an absent member or element.
//---------------------------------------------------------------------------
/// The comparison of two JSON or two JSONB values through JSONRuntime::compare
const ComparisonOperation& jsonComparison();
/// Compares two literals of the type id: -2 unless b is a scalar of it
int32_t compareJSONConstants(const Value& a, const Value& b, SqlTypeId id);
/// Coerces a literal of the type id into target: it keeps its text (1),
/// anything else is not convertible (0)
int32_t coerceJSONConstant(Value& value, TypeWord target, SqlTypeId id);
/// Is a looked-up value the missing marker (no such member or element)?
IRBool isMissingJSONValue(IRValue value);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
