#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/selection/block/BlockPredicate.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct RuntimeString;
//---------------------------------------------------------------------------
// The set-ups that turn one surviving predicate into record predicateCount
// of a set, by the column's physical class: they pick the primitive that
// fits the column's compression and write the constants in its storage
// domain. Each may instead set rowLimit to 0 (no row can match) or write
// no primitive (every row matches). The selection code s is that of
// SelectionOp (2 to 11); excludeNulls is false only for IS DISTINCT FROM.
// Every constant lies within the column's bounds (preparation settled
// the others).
//---------------------------------------------------------------------------
namespace blockscan {
/// The set-up of the integer classes 0 to 5; mn, c1 and c2 are the
/// column minimum and the constants at the class width, extended to 64
/// bits by the class's signedness
void prepareIntegerPredicate(BlockPredicateSet& set, uint8_t physicalClass, const BlockColumn& column, const uint8_t* dataArea, uint64_t mn, uint64_t c1, uint64_t c2, uint32_t s, bool excludeNulls);
/// The set-up of doubles
void prepareDoublePredicate(BlockPredicateSet& set, const BlockColumn& column, const uint8_t* dataArea, uint32_t s, bool excludeNulls, double c1, double c2);
/// The set-up of 128-bit values (16 bytes each)
void prepare128BitPredicate(BlockPredicateSet& set, const BlockColumn& column, const uint8_t* dataArea, const uint8_t* c1, uint32_t s, const uint8_t* c2, bool excludeNulls);
/// The set-up of strings; the collation comes from the record
void prepareStringPredicate(BlockPredicateSet& set, const BlockColumn& column, const uint8_t* dataArea, const RuntimeString& c1, uint32_t s, const RuntimeString& c2, bool excludeNulls);
/// Turns the locations of the constants among n sorted dictionary entries
/// (position in the low 32 bits, in the high 32 bits 0 absent, 1 present,
/// 2 beyond the last entry) into a code range with its primitive on codes
/// of codeWidth bytes; with excludeNulls the form never accepts the NULL code
void translateDictionaryCodes(BlockPredicateSet& set, uint32_t codeWidth, uint32_t n, uint64_t location1, uint64_t location2, uint32_t s, bool excludeNulls);
/// How a NULL test finds the sentinel of the truncated kinds
enum class NullSentinel : uint8_t {
    /// All ones of the width (classes 0, 4, 5)
    Unsigned,
    /// The most negative value of the width (classes 1, 2, 3, 6, 8)
    Signed,
    /// The float sentinels of 16 and 32 bits (class 7)
    Float
};
/// Fills record predicateCount with a test for NULL (notNull false) or
/// not NULL against the compression's NULL convention, or sets rowLimit
/// to 0 when no row can qualify
void addNullTest(BlockPredicateSet& set, uint8_t compression, bool notNull, NullSentinel sentinel);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
