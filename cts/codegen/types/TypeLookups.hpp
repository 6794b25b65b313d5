#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class CastOperation;
class ComparisonOperation;
class Value;
//---------------------------------------------------------------------------
/// Does the type promote implicitly to the type id? out receives the
/// promoted type word (the type itself for its own id): nullability kept,
/// modifiers from the promotion entry (-1 keeping the source's), the array
/// bit dropped. out is unchanged when there is no promotion.
bool promoteType(TypeWord from, uint8_t targetId, TypeWord& out);
/// Does the type promote implicitly to double (double itself included)?
bool isPromotableToDouble(TypeWord type);
/// The cast from one type into another: the identity for a change of
/// nullability, then the target's and the source's table entries, then the
/// generic casts from and into text; null when there is none
const CastOperation* findCast(TypeWord from, TypeWord to);
/// The comparison of two types from the left's and then the right's table;
/// null when the two cannot be compared
const ComparisonOperation* findBinaryOperation(TypeWord left, TypeWord right);
/// Stores an integer candidate for a literal into value with the target
/// type word, as a coercion with rounding does: sign says whether the
/// candidate lies below (negative), at (0) or above (positive) the exact
/// value; an inexact candidate moves to the neighbour the rounding asks for
/// unless that would pass the 64-bit limits. Returns the coercion code; an
/// inexact value under rounding 0 gives 5 and leaves value unchanged.
int32_t storeRoundedInt64(Value& value, TypeWord target, int32_t rounding, int64_t candidate, int32_t sign);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
