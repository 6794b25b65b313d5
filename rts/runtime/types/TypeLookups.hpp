#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include "rts/runtime/types/TypePromotions.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class BinaryFunction;
class CastOperation;
class ComparisonOperation;
class NaryFunction;
class UnaryFunction;
class Value;
//---------------------------------------------------------------------------
/// The lookups in the tables of the installed type logics (logicForType).
//---------------------------------------------------------------------------
/// The cast from one type into another: the identity for a change of
/// nullability, then the target's and the source's table entries, then the
/// generic casts from and into text; null when there is none
const CastOperation* findCast(TypeWord from, TypeWord to);
/// The comparison of two types from the left's and then the right's table;
/// null when the two cannot be compared
const ComparisonOperation* findBinaryOperation(TypeWord left, TypeWord right);
/// The unary function of an operation for the type: the type's own table,
/// then the bool table, whose null tests serve every type; null when none
const UnaryFunction* findFunction(uint32_t operation, TypeWord argument);
/// findFunction for the type, then for each of its promotions in order;
/// argumentOut receives the type the operand must be cast to
const UnaryFunction* findFunctionWithPromotion(uint32_t operation, TypeWord argument, TypeWord& argumentOut);
/// The binary function of an operation for exactly these operand types:
/// the left's entries with the left side, then the right's with the right side
const BinaryFunction* findBinaryFunction(uint32_t operation, TypeWord left, TypeWord right);
/// The binary function of an operation for the operand types, promoting
/// the right, then the left, then searching the right's entries, then
/// promoting the right type first; leftOut and rightOut receive the types
/// the operands must be cast to. Null when there is none.
const BinaryFunction* findBinaryFunction(uint32_t operation, TypeWord left, TypeWord right, TypeWord& leftOut, TypeWord& rightOut);
/// Stores an integer candidate for a literal into value with the target
/// type word, as a coercion with rounding does: sign says whether the
/// candidate lies below (negative), at (0) or above (positive) the exact
/// value; an inexact candidate moves to the neighbour the rounding asks for
/// unless that would pass the 64-bit limits. Returns the coercion code; an
/// inexact value under rounding 0 gives 5 and leaves value unchanged.
int32_t storeRoundedInt64(Value& value, TypeWord target, int32_t rounding, int64_t candidate, int32_t sign);
/// storeRoundedInt64 within the unsigned 32-bit range (dates, char(1))
int32_t storeRoundedUInt32(Value& value, TypeWord target, int32_t rounding, uint32_t candidate, int32_t sign);
/// storeRoundedInt64 within the unsigned 64-bit range (times, timestamps)
int32_t storeRoundedUInt64(Value& value, TypeWord target, int32_t rounding, uint64_t candidate, int32_t sign);
//---------------------------------------------------------------------------
/// The unary function, raising 0A000 when there is none
const UnaryFunction& requireUnaryFunction(uint32_t code, TypeWord type, TypeWord& accepted);
/// The binary function, raising 0A000 when there is none
const BinaryFunction& requireBinaryFunction(uint32_t code, TypeWord left, TypeWord right, TypeWord& acceptedLeft, TypeWord& acceptedRight);
/// The result type of a unary operation; raises 0A000 when it has no function
TypeWord unaryFunctionResultType(uint32_t code, TypeWord type);
/// The result type of a binary operation; raises 0A000 when it has no function
TypeWord binaryFunctionResultType(uint32_t code, TypeWord left, TypeWord right);
//---------------------------------------------------------------------------
/// The function of an n-ary operation for the argument types: the
/// candidates are the entries of that code in the n-ary tables of all types
/// (by type id and table order), tried with the first entry first and the
/// later ones from the last back; among the matching ones the one of lowest
/// cost wins, the first tried on equal cost, and fills the parameter types.
/// Null when nothing matches.
const NaryFunction* findNaryFunction(uint32_t operation, const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters);
/// The function as findNaryFunction selects it; raises 0A000 when there is none
const NaryFunction& requireNaryFunction(uint32_t operation, const TypeWord* arguments, uint32_t count, std::vector<TypeWord>& parameters);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
