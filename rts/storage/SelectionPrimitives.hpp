#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/TypeWord.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// A stand-in of the vectorized filter primitives: one plain C++ loop per
// call that evaluates a single-column condition on a list of rows. The
// primitives of the filter subsystem replace it; the entry numbers, the list
// conventions and the arguments are theirs.
//
// A row list is either explicit (ascending rows) or in range form: when its
// first and last entries differ by count - 1 it stands for every row between
// them, and only those two entries are read. Every primitive compacts the
// list in place to the qualifying rows, in explicit form, and returns their
// number. Values are read from a column region (row r at r x width); a
// string column holds 16-byte values whose long strings give the offset of
// their bytes from the string data start. Strings compare bytewise,
// ignoring collations.
//---------------------------------------------------------------------------
/// The entries of a type's selection primitive table
enum class SelectionEntry : uint32_t {
    IsNull = 0,
    IsNotNull = 1,
    Equal = 2,
    NotEqual = 3,
    Less = 4,
    LessEqual = 5,
    Greater = 6,
    GreaterEqual = 7,
    /// lo <= x <= hi
    ClosedRange = 8,
    /// lo < x <= hi
    LeftOpenRange = 9,
    /// lo <= x < hi
    RightOpenRange = 10,
    /// lo < x < hi
    OpenRange = 11,
    /// x < lo or x > hi
    OutsideRange = 12
};
//---------------------------------------------------------------------------
/// Where the null bit of a column lies in each tuple's null-indicator bytes
struct NullDescriptor {
    /// The null-indicator bytes per tuple
    uint32_t nullBytes;
    /// The byte that holds the bit
    uint32_t byteIndex;
    /// The bit's mask
    uint8_t mask;
};
//---------------------------------------------------------------------------
/// Keeps the rows whose value satisfies a value entry (2 to 12). constant
/// is the constant, or for the range entries the two bounds packed back to
/// back, each as wide as the type's stored value.
uint32_t selectValues(SelectionEntry entry, uint32_t count, uint32_t* positions, const uint8_t* column, const uint8_t* constant, const uint8_t* strings, TypeWord type);
/// Keeps the rows whose null bit is set
uint32_t selectNull(uint32_t count, uint32_t* positions, const uint8_t* nullIndicators, NullDescriptor descriptor);
/// Keeps the rows whose null bit is clear
uint32_t selectNotNull(uint32_t count, uint32_t* positions, const uint8_t* nullIndicators, NullDescriptor descriptor);
/// Keeps the rows that satisfy a value entry or whose null bit is set
uint32_t runSelectionBatched(SelectionEntry entry, uint32_t count, uint32_t* positions, const uint8_t* column, const uint8_t* constant, const uint8_t* strings, TypeWord type, const uint8_t* nullIndicators, NullDescriptor descriptor);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
