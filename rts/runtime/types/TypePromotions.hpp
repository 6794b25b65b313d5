#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
#include <span>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The implicit widenings of the SQL types: which types a value promotes to
// without a cast, in order of preference. Analysis, planning, statistics
// and the function lookups of code generation decide with them.
//---------------------------------------------------------------------------
/// An implicit widening of a type to targetType; a modifier of -1 keeps the source's
struct PromotionEntry {
    /// The id of the wider type
    uint8_t targetType;
    /// The first modifier of the promoted type word
    int32_t modifier1;
    /// The second modifier of the promoted type word
    int32_t modifier2;
};
//---------------------------------------------------------------------------
/// The promotions of a type in order of preference; none for arrays
std::span<const PromotionEntry> promotionsOf(TypeWord type);
/// The promoted type word of an entry: nullability kept, the entry's
/// modifiers (-1 keeping the source's), the array bit dropped
TypeWord promotedType(TypeWord from, const PromotionEntry& entry);
/// Does the type promote implicitly to the type id? out receives the
/// promoted type word (the type itself for its own id): nullability kept,
/// modifiers from the promotion entry (-1 keeping the source's), the array
/// bit dropped. out is unchanged when there is no promotion.
bool promoteType(TypeWord from, uint8_t targetId, TypeWord& out);
/// promoteType that adds the promotion's rank (its 1-based place in the
/// type's list) to cost; the type's own id adds nothing
bool promotionRank(TypeWord from, TypeWord& out, uint8_t targetId, int32_t& cost);
/// Does the type promote implicitly to double (double itself included)?
bool isPromotableToDouble(TypeWord type);
/// Does every value of from keep its value and order as a value of to,
/// without the conversion ever failing? Integers into wider integers and
/// into numerics with room for all their digits, numerics into numerics
/// with at least their integer digits and scale; nullability is ignored.
bool widensExactly(TypeWord from, TypeWord to);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
