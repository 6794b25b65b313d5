#pragma once
//---------------------------------------------------------------------------
#include "rts/runtime/selection/NullSelection.hpp"
#include "rts/storage/Relation.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Where the values and null bits of one restricted column of a block lie
struct RestrictedColumn {
    /// Value 0 of the block's column
    const void* values;
    /// The base of the block's out-of-line string bytes
    const uint8_t* stringBase;
    /// The base of the block's null-indicator bytes
    const uint8_t* nullBase;
    /// The column's null bits
    NullIndicator nullIndicator;
};
//---------------------------------------------------------------------------
/// Raises XX000 for a restriction that the selection primitives cannot
/// evaluate: an unknown mode, or a mode that compares values on a column
/// whose type has no value order for them (unknown, void, arrays); IS [NOT]
/// DISTINCT FROM a NULL constant is a NULL test and serves every type.
/// Readers check their restrictions once before they scan.
void checkRestriction(const RelationReader::Restriction& restriction, const RelationReader::RestrictionValue& value);
/// Applies one restriction to count positions of a block (a dense list may
/// be given by its two ends): the comparison through the selection table
/// of the column's type, then the NULL rows removed from a nullable
/// column; IS DISTINCT FROM a non-NULL constant keeps the NULL rows.
/// Returns the number of positions kept at the front of positions.
uint32_t applyRestriction(const RelationReader::Restriction& restriction, const RelationReader::RestrictionValue& value, const RestrictedColumn& column, uint32_t count, uint32_t* positions);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
