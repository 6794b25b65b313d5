#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/SQLValue.hpp"
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The entry points through which code generators cast and compare SQL
// values without knowing their types. A collation is a PackingInfo (first
// word 0: byte order) or null.
//---------------------------------------------------------------------------
/// The value cast to a type: the same type as it is, a change of
/// nullability relabelled, otherwise the cast found between the types with
/// mode 2 - policy (policy 0 raises errors, 1 turns failures into NULL, 2
/// does not check). A pair without cast gives NULL of the target; a type
/// whose code generation does not exist yet raises 0A000.
SQLValue castValue(const SQLValue& value, TypeWord to, uint32_t policy);
/// The value cast to a type, with the condition that it has no exact image
/// there in failure instead of an error (absent: never fails). A pair
/// without cast gives NULL of the target and the constant true failure.
SQLValue castValueChecked(const SQLValue& value, TypeWord to, IRBool& failure);
/// l = r: a Bool, NULL when either operand is
SQLValue emitEqual(const SQLValue& l, const SQLValue& r, const PackingInfo* collation);
/// l <> r: a Bool, NULL when either operand is
SQLValue emitNotEqual(const SQLValue& l, const SQLValue& r, const PackingInfo* collation);
/// l IS NOT DISTINCT FROM r: a Bool that is never NULL
SQLValue emitIsNotDistinctFrom(const SQLValue& l, const SQLValue& r, const PackingInfo* collation);
/// l < r: a Bool, NULL when either operand is
SQLValue emitLess(const SQLValue& l, const SQLValue& r, const PackingInfo* collation);
/// l <= r: a Bool, NULL when either operand is
SQLValue emitLessOrEqual(const SQLValue& l, const SQLValue& r, const PackingInfo* collation);
/// The three-way order -1, 0 or 1 with NULL first or last
IRInt32 emitCompare(const SQLValue& l, const SQLValue& r, const PackingInfo* collation, bool nullsFirst);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
