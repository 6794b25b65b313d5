#pragma once
//---------------------------------------------------------------------------
#include "cts/codegen/types/ValuePacking.hpp"
#include "cts/ir/IRValue.hpp"
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/SQLValue.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CodeGen;
class Value;
//---------------------------------------------------------------------------
// The entry points through which code generators cast and compare SQL
// values without knowing their types. A collation is a PackingInfo (first
// word 0: byte order) or null.
//---------------------------------------------------------------------------
/// A literal in generated code (marker 2): the payload as a constant of the
/// type's physical class, a string as a string constant; a NULL literal
/// gives nullValue of its type
SQLValue sqlConstant(CodeGen& codegen, const Value& value);
/// The truth of a Bool value as a condition: a NULL counts as true when
/// nullMeansTrue, else as false; a value without indicator is used as it is
IRBool conditionValue(const SQLValue& value, bool nullMeansTrue);
/// The value cast to a type: the same type as it is, a change of
/// nullability relabelled, otherwise the cast found between the types with
/// mode 2 - policy (policy 0 raises errors, 1 turns failures into NULL, 2
/// does not check). A pair without cast raises 42846 "cannot cast type
/// ... to ..." while generating; a type whose code generation does not
/// exist yet raises 0A000.
SQLValue castValue(const SQLValue& value, TypeWord to, uint32_t policy);
/// The value cast to a type, with the condition that it has no exact image
/// there in failure instead of an error (absent: never fails). A pair
/// without cast gives NULL of the target and the constant true failure.
SQLValue castValueChecked(const SQLValue& value, TypeWord to, IRBool& failure);
/// A value as its type prints it, as the nullable text type text (NULL
/// where the value is): its cast to text, except that a bool prints as its
/// letter t or f where the cast gives the word
SQLValue printedText(const SQLValue& value, TypeWord text);
/// l = r: a Bool, NULL when either operand is
SQLValue emitEqual(const SQLValue& l, const SQLValue& r, const PackingInfo* collation);
/// l <> r: a Bool, NULL when either operand is
SQLValue emitNotEqual(const SQLValue& l, const SQLValue& r, const PackingInfo* collation);
/// l IS NOT DISTINCT FROM r: a Bool that is never NULL
SQLValue emitIsNotDistinctFrom(const SQLValue& l, const SQLValue& r, const PackingInfo* collation);
/// l IS DISTINCT FROM r: a Bool that is never NULL
SQLValue emitIsDistinctFrom(const SQLValue& l, const SQLValue& r, const PackingInfo* collation);
/// l < r: a Bool, NULL when either operand is
SQLValue emitLess(const SQLValue& l, const SQLValue& r, const PackingInfo* collation);
/// l <= r: a Bool, NULL when either operand is
SQLValue emitLessOrEqual(const SQLValue& l, const SQLValue& r, const PackingInfo* collation);
/// The three-way order -1, 0 or 1 with NULL first or last
IRInt32 emitCompare(const SQLValue& l, const SQLValue& r, const PackingInfo* collation, bool nullsFirst);
/// Frees a computed string (lifetime 0), whose one consumer does not keep
/// or pass on its bytes; any other value is left alone
void freeComputedString(const SQLValue& value);
/// A unary operation on a value, the operand promoted where the function
/// needs it, in Strict mode; raises 0A000 when the type has no such function
SQLValue emitFunction(const SQLValue& argument, uint32_t operation);
/// sqrt of a value
SQLValue emitSqrt(const SQLValue& argument);
/// A binary operation on two values, the operands promoted where the
/// function needs it, in Strict mode; raises 0A000 when there is no function
SQLValue emitBinaryFunction(const SQLValue& left, uint32_t operation, const SQLValue& right);
/// left + right
SQLValue emitAdd(const SQLValue& left, const SQLValue& right);
/// left - right
SQLValue emitSubtract(const SQLValue& left, const SQLValue& right);
/// left * right
SQLValue emitMultiply(const SQLValue& left, const SQLValue& right);
/// left / right
SQLValue emitDivide(const SQLValue& left, const SQLValue& right);
/// The result type of a binary operation on two values
TypeWord binaryFunctionResultTypeOf(const SQLValue& left, uint32_t operation, const SQLValue& right);
/// Emits the text output of a value to an OutputTarget through its type's
/// output function; a NULL writes "NULL" through RuntimeFunctions::outputNull
void emitOutputValue(const SQLValue& value, IRPtr target);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
