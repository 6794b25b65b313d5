#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include "rts/runtime/selection/block/CompressedBlock.hpp"
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The records of the block scan: the caller's predicate specifications and
// constants, and the prepared set that the match batch loop runs. Plain
// data, little-endian.
//---------------------------------------------------------------------------
/// The comparison of a predicate; x is the column value, c1 and c2 the constants
enum class BlockComparison : uint32_t {
    /// No row matches
    Never = 0,
    /// x IS NOT NULL
    IsNotNull = 1,
    /// x = c1
    Equal = 2,
    /// x <> c1
    NotEqual = 3,
    /// x IS NOT DISTINCT FROM c1
    IsNotDistinctFrom = 4,
    /// x IS DISTINCT FROM c1
    IsDistinctFrom = 5,
    /// x < c1
    Less = 6,
    /// x <= c1
    LessOrEqual = 7,
    /// x > c1
    Greater = 8,
    /// x >= c1
    GreaterOrEqual = 9,
    /// c1 <= x <= c2
    BetweenClosed = 10,
    /// c1 < x <= c2
    BetweenOpenClosed = 11,
    /// c1 <= x < c2
    BetweenClosedOpen = 12,
    /// c1 < x < c2
    BetweenOpen = 13
};
//---------------------------------------------------------------------------
/// One predicate as the caller gives it
struct BlockPredicateSpec {
    /// The column's index in the block
    uint32_t column;
    /// The BlockComparison code; codes above 13 are ignored
    uint32_t comparison;
    /// Not read
    uint64_t unused;
    /// The collation of string comparisons (locale null: bytewise)
    ResolvedCollation collation;
};
static_assert(sizeof(BlockPredicateSpec) == 32 && offsetof(BlockPredicateSpec, collation) == 16);
//---------------------------------------------------------------------------
/// The constants of one predicate, each a value of the column's physical
/// class at offset 0 of its field (strings: RuntimeStrings with absolute
/// addresses)
struct BlockConstants {
    /// The first constant
    alignas(8) uint8_t first[16];
    /// The second constant (between forms)
    uint8_t second[16];
    /// Non-zero: the first constant is NULL
    uint8_t firstIsNull;
    /// Non-zero: the second constant is NULL
    uint8_t secondIsNull;
    /// Not read
    uint8_t unused[6];
};
static_assert(sizeof(BlockConstants) == 40 && offsetof(BlockConstants, firstIsNull) == 32);
//---------------------------------------------------------------------------
/// A prepared predicate: a selection primitive in list form (selection
/// codes of SelectionOp) with what it reads
struct BlockPredicate {
    /// The primitive; null while unset
    ListSelection primitive;
    /// The values the primitive reads: the column's region, for dictionary
    /// kinds its code array
    const void* data;
    /// The constants in the storage domain of the column
    alignas(8) uint8_t constants[32];
    /// Null, or the inner primitive of a primitive that decodes values
    /// first; such a primitive receives the record itself as its values
    ListSelection evaluator;
    /// The collation of string comparisons, copied from the spec
    ResolvedCollation collation;
    /// The column's type
    TypeWord type;
};
static_assert(sizeof(BlockPredicate) == 80 && offsetof(BlockPredicate, evaluator) == 48 && offsetof(BlockPredicate, collation) == 56 && offsetof(BlockPredicate, type) == 72);
//---------------------------------------------------------------------------
/// The prepared predicates of one block; the caller's buffer holds the
/// header and one record per predicate (byteSize). A set whose rowLimit
/// is 0 matches no row.
struct BlockPredicateSet {
    /// The number of prepared records
    uint32_t predicateCount;
    /// The first row to scan (0)
    uint32_t firstRow;
    /// Rows [firstRow, rowLimit) are scanned; 0 when the block cannot match
    uint32_t rowLimit;
    /// Not written
    uint32_t unused;

    /// The bytes of a set for a number of predicates
    static constexpr size_t byteSize(uint32_t predicates) { return 16 + sizeof(BlockPredicate) * static_cast<size_t>(predicates); }
    /// A record
    BlockPredicate& predicate(uint32_t index) { return reinterpret_cast<BlockPredicate*>(this + 1)[index]; }
    /// A record
    const BlockPredicate& predicate(uint32_t index) const { return reinterpret_cast<const BlockPredicate*>(this + 1)[index]; }
};
static_assert(sizeof(BlockPredicateSet) == 16);
//---------------------------------------------------------------------------
/// Prepares count predicates against a block whose regions lie at
/// dataArea + dataOffset: writes one record per predicate that must be
/// evaluated row by row, drops predicates that the column's bounds prove
/// true, and sets rowLimit to 0 as soon as one can match no row. The set
/// must have room for count records; column indices must be below the
/// block's columnCount. The set refers to the data area, which must
/// outlive it.
void prepareBlockPredicates(const CompressedBlock& block, const uint8_t* dataArea, uint32_t count, const BlockPredicateSpec* specs, const BlockConstants* constants, BlockPredicateSet& set);
/// The next batch of rows of [from, to) (from < to) that satisfy every
/// prepared predicate, written ascending to positions (capacity entries;
/// a dense range only as its two ends). Returns the row to resume from in
/// the upper 32 bits and the number of positions in the lower 32.
uint64_t nextBlockMatches(const BlockPredicateSet& set, uint32_t* positions, uint32_t capacity, uint32_t from, uint32_t to);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
