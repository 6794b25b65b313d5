#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The selection primitives the block scan adds to the tables of the types:
// for NULL sentinels, the narrowed storage of doubles and string
// dictionaries compared under a collation. All have the list form of the
// tables (ListSelection): they keep, compacted in place and in order, the
// positions whose row qualifies; a list whose last entry is its first plus
// count - 1 is that dense range and only its two ends are read.
//---------------------------------------------------------------------------
/// x differs from both constants (c1 at constants, c2 right behind it) on
/// plain 1-, 2-, 4- and 8-byte patterns
uint32_t selectNeitherOf8(uint32_t count, uint32_t* positions, const void* values, const void* constants, const uint8_t* stringBase, TypeWord type, ResolvedCollation collation);
uint32_t selectNeitherOf16(uint32_t count, uint32_t* positions, const void* values, const void* constants, const uint8_t* stringBase, TypeWord type, ResolvedCollation collation);
uint32_t selectNeitherOf32(uint32_t count, uint32_t* positions, const void* values, const void* constants, const uint8_t* stringBase, TypeWord type, ResolvedCollation collation);
uint32_t selectNeitherOf64(uint32_t count, uint32_t* positions, const void* values, const void* constants, const uint8_t* stringBase, TypeWord type, ResolvedCollation collation);
/// The not-either primitive of a width of 1, 2, 4 or 8 bytes
ListSelection selectNeitherOf(uint32_t width);
//---------------------------------------------------------------------------
/// The comparisons of a family on the narrowed values of double columns,
/// by selection code (2 to 11; the others are null). The stored 32-bit or
/// BlockHalfFloat value is widened to double and compared with the double
/// constants (c1 at constants, c2 at constants + 8) by
/// DoubleRuntime::compare, so NaN is above every number and equal to
/// itself. The N families also reject the NULL sentinel (negative
/// infinity; the pattern 0xFFFF).
struct BlockFloatPrimitives {
    /// The primitives by selection code
    ListSelection byCode[12];
};
/// 32-bit floats
extern const BlockFloatPrimitives selectFloat;
/// 32-bit floats whose negative infinity is NULL
extern const BlockFloatPrimitives selectFloatN;
/// BlockHalfFloat values
extern const BlockFloatPrimitives selectHalf;
/// BlockHalfFloat values whose pattern 0xFFFF is NULL
extern const BlockFloatPrimitives selectHalfN;
//---------------------------------------------------------------------------
/// What a string dictionary primitive does with rows of the NULL code
enum class DictionaryNullRule : uint8_t {
    /// The kind has no NULL code
    None,
    /// NULL rows do not qualify
    Dropped,
    /// NULL rows qualify without being compared
    Kept
};
/// The primitive for dictionary-coded string columns compared under a
/// collation: its values argument is the BlockPredicate whose data is the
/// region's start and whose evaluator is a list-form string primitive.
/// It decodes the codes of up to 1024 rows at a time into RuntimeStrings
/// that refer to the block's bytes, runs the evaluator on them and keeps
/// the rows it kept. Code width 1, 2 or 4; 32- or 64-bit offsets.
ListSelection selectDictionaryStrings(uint32_t codeWidth, bool wideOffsets, DictionaryNullRule rule);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
