#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/scans/Scan.hpp"
#include "infra/util/Collation.hpp"
#include "rts/storage/Relation.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Value;
struct RestrictedColumn;
//---------------------------------------------------------------------------
/// A scan restriction whose constants are literals, in the form in which
/// the selection primitives apply it to a column (applyRestriction). The
/// literals must be of the column's representation (converted into the
/// column type, or strings); string constants borrow the literals' bytes,
/// so the literals must outlive the restriction.
class LiteralRestriction {
    /// The restriction record: column, mode, type and resolved collation
    RelationReader::Restriction restriction;
    /// The constants with their NULL flags
    RelationReader::RestrictionValue value;

    public:
    /// The number of constants of a restriction of a mode: one for the modes
    /// "=" to ">=", the lower then the upper bound for the ranges, none for
    /// "false" and "isnotnull"
    static unsigned constantCount(RestrictionMode mode);

    /// Constructor: a restriction of a mode on a column of a type, with the
    /// mode's constants (constantCount of them; null for none)
    LiteralRestriction(uint32_t column, RestrictionMode mode, TypeWord type, ResolvedCollation collation, const Value* constants);

    /// Keeps, in place and in order, the positions among the first count
    /// whose value in the column satisfies the restriction; the new count
    uint32_t apply(const RestrictedColumn& column, uint32_t count, uint32_t* positions) const;
};
//---------------------------------------------------------------------------
/// Orders two literals of a type that are not NULL as the type's selection
/// primitives order its values under the collation: -1, 0 or 1. The type
/// must have comparable selection primitives (hasComparableSelection).
int32_t compareLiteralsBySelection(TypeWord type, const Value& a, const Value& b, ResolvedCollation collation);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
