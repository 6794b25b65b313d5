#pragma once
//---------------------------------------------------------------------------
#include "infra/util/Collation.hpp"
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// Selection primitives keep the positions of a column block whose value
// satisfies a comparison with constants. A selection vector is an array of
// strictly ascending u32 positions; every primitive keeps the order of its
// input. Value p of a column lies at column + p x width. The primitives are
// plain functions in immutable tables, keep no state, allocate nothing and
// select branch-free: each candidate is stored into the next output slot
// and the slot advances by the 0 or 1 of the test.
//---------------------------------------------------------------------------
/// The operation of a table entry; tables are indexed by these numbers
enum class SelectionOp : uint32_t {
    /// The null-indicator bit is set
    isNull = 0,
    /// The null-indicator bit is clear
    isNotNull = 1,
    /// value = c
    eq = 2,
    /// value <> c
    ne = 3,
    /// value < c
    lt = 4,
    /// value <= c
    le = 5,
    /// value > c
    gt = 6,
    /// value >= c
    ge = 7,
    /// lo <= value <= hi
    closedRange = 8,
    /// lo < value <= hi
    leftOpenRange = 9,
    /// lo <= value < hi
    rightOpenRange = 10,
    /// lo < value < hi
    openRange = 11,
    /// value < lo or value > hi
    outsideRange = 12
};
/// The number of operations of a table
inline constexpr uint32_t selectionOpCount = 13;
//---------------------------------------------------------------------------
/// The range form: keeps the qualifying positions of [begin, end), writing
/// them ascending to out (room for end - begin); returns their number.
/// constants holds c, or lo followed by hi, in the column's representation;
/// for the null tests column is the null-indicator base and constants the
/// NullIndicator. stringBase is added to the offsets of out-of-line strings;
/// typeWord and collation are passed through (collation: locale null for
/// byte order).
using RangeSelection = uint32_t (*)(uint32_t* out, const void* column, const void* constants, const uint8_t* stringBase, TypeWord typeWord, uint32_t begin, ResolvedCollation collation, uint32_t end);
/// The list form: filters count ascending positions in place and returns
/// the number kept. A list whose last entry is its first plus count - 1 is
/// the dense range from the first; only those two entries are read then.
using ListSelection = uint32_t (*)(uint32_t count, uint32_t* positions, const void* column, const void* constants, const uint8_t* stringBase, TypeWord typeWord, ResolvedCollation collation);
//---------------------------------------------------------------------------
/// The primitives of one value representation: entry op is the range form
/// of an operation, entry 13 + op its list form. Entries 0, 1, 13 and 14
/// are the null tests, shared by every table.
struct SelectionPrimitiveTable {
    /// The range forms by operation
    RangeSelection range[selectionOpCount];
    /// The list forms by operation
    ListSelection list[selectionOpCount];
};
static_assert(sizeof(SelectionPrimitiveTable) == 26 * sizeof(void*));
//---------------------------------------------------------------------------
/// The value representations that have a table
enum class SelectionTableKind : uint8_t {
    /// Signed 8-bit
    Signed8,
    /// Unsigned 8-bit
    Unsigned8,
    /// Signed 16-bit: smallint
    Signed16,
    /// Unsigned 16-bit
    Unsigned16,
    /// Unsigned 32-bit: char(1), date
    Unsigned32,
    /// Signed 32-bit: integer
    Signed32,
    /// Signed 64-bit: bigint, numeric
    Signed64,
    /// Unsigned 64-bit: time, timestamp, timestamptz
    Unsigned64,
    /// Signed 128-bit, low half first: bignumeric
    Signed128,
    /// One byte 0 or 1: bool
    Bool,
    /// Doubles in the order of DoubleRuntime::compare, NaN last
    Double,
    /// RuntimeStrings under a collation or bytewise: char, text
    Text,
    /// RuntimeStrings, shorter first, then bytewise: json, jsonb
    ByteString,
    /// RuntimeStrings in unsigned bytewise order, a proper prefix first: bytea
    ByteArray,
    /// Bit strings of the type's declared length: bit
    Bit,
    /// Bit strings with their bit count in front: bit varying
    BitVarying,
    /// Intervals in the order of IntervalRuntime::compareInterval
    Interval,
    /// Values never read: unknown, void, arrays
    Uniform
};
/// The number of tables
inline constexpr unsigned selectionTableCount = 18;
static_assert(static_cast<unsigned>(SelectionTableKind::Uniform) + 1 == selectionTableCount);
//---------------------------------------------------------------------------
/// The table of a value representation
const SelectionPrimitiveTable& selectionPrimitiveTable(SelectionTableKind kind);
/// The representation whose table serves a type; arrays, unknown, void and
/// ids above the last type id are Uniform
constexpr SelectionTableKind selectionTableKindOf(TypeWord type)
// By the type id
{
    using enum SelectionTableKind;
    constexpr SelectionTableKind kindsById[maxSqlTypeId + 1] = {
        Uniform, // Unknown
        Uniform, // Void
        Bool, // Bool
        Signed16, // SmallInt
        Signed32, // Integer
        Signed64, // BigInt
        Signed64, // Numeric
        Signed128, // BigNumeric
        Double, // Double
        Unsigned32, // Char1
        Text, // Char
        Text, // Text
        Bit, // Bit
        BitVarying, // BitVar
        Unsigned32, // Date
        Unsigned64, // Time
        Unsigned64, // Timestamp
        Unsigned64, // TimestampTZ
        Interval, // Interval
        ByteString, // JSON
        ByteString, // JSONB
        Uniform, // Array
        ByteArray // ByteArray
    };
    uint8_t id = typeword::id(type);
    return (typeword::isArray(type) || id > maxSqlTypeId) ? Uniform : kindsById[id];
}
/// The table that serves a type (the type logic hands out the same one)
const SelectionPrimitiveTable& selectionPrimitivesForType(TypeWord type);
/// Can a column of the type be compared with constants by its table? False
/// for the uniform representation, whose comparisons do not read values:
/// such restrictions must never reach the primitives
bool hasComparableSelection(TypeWord type);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
