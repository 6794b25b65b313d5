/*
 * Narrows a list of row positions in one block to those that satisfy a single restriction. The
 * restriction's numeric mode selects an operation from the selection table of the column's type,
 * after checkRestriction has refused modes and types that the table cannot serve. A comparison
 * usually takes two passes, first over the values and then over the null bits. Both passes work on
 * the same positions array in place, so the second must receive the count that the first returned.
 */
#include "rts/storage/RestrictionFilter.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/runtime/selection/BatchedSelection.hpp"
#include "rts/runtime/selection/SelectionPrimitiveTable.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
static constexpr const char restrictionFilterSource[] = "rts/storage/RestrictionFilter";
//---------------------------------------------------------------------------
/// The restriction modes
enum RestrictionFilterMode : uint32_t {
    // The numeric order matters: checkRestriction takes the modes below Equal as needing no
    // comparison, and applyRestriction computes the operation from a mode's distance to Less or
    // ClosedRange.
    NoneQualifies = 0,
    IsNotNull = 1,
    Equal = 2,
    NotEqual = 3,
    IsNotDistinctFrom = 4,
    IsDistinctFrom = 5,
    /// <, <=, >, >= follow in this order, as lt to ge
    Less = 6,
    /// The four bounded ranges follow in the order of closedRange to openRange
    ClosedRange = 10,
    /// The last mode
    OpenRange = 13
};
//---------------------------------------------------------------------------
/// The collation pair of a restriction
ResolvedCollation restrictionCollation(const RelationReader::Restriction& restriction)
// The locale word, then the mask word
{
    ResolvedCollation collation{};
    collation.locale = reinterpret_cast<const LocaleRecord*>(restriction.operands[0]);
    collation.mask = static_cast<uint32_t>(restriction.operands[1]);
    return collation;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void checkRestriction(const RelationReader::Restriction& restriction, const RelationReader::RestrictionValue& value)
// The null tests serve every type; comparisons need a table that reads values
{
    // This bound also keeps the mode arithmetic at the end of applyRestriction in range: the
    // largest offset from ClosedRange is 13 - 10 = 3.
    if (restriction.kind > OpenRange) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(restrictionFilterSource, "invalid restriction mode {0}"), restriction.kind));
    // Equal against a NULL constant still counts as a comparison, so it raises for a type without
    // comparisons instead of selecting nothing.
    bool nullTest = restriction.kind < Equal || ((restriction.kind == IsNotDistinctFrom || restriction.kind == IsDistinctFrom) && value.isNull);
    if (!nullTest && !hasComparableSelection(restriction.type)) throw RuntimeException(sqlstate::InternalError, formatText(sourceMessage(restrictionFilterSource, "cannot restrict a column of type {0} by comparison"), sqlTypeSpelling(restriction.type)));
}
//---------------------------------------------------------------------------
uint32_t applyRestriction(const RelationReader::Restriction& restriction, const RelationReader::RestrictionValue& value, const RestrictedColumn& column, uint32_t count, uint32_t* positions)
// The comparison's list form, then IS NOT NULL on nullable columns, whose NULL slots hold arbitrary values
{
    checkRestriction(restriction, value);
    TypeWord type = restriction.type;
    bool nullable = typeword::isNullable(type);
    ResolvedCollation collation = restrictionCollation(restriction);
    const SelectionPrimitiveTable& table = selectionPrimitivesForType(type);
    auto compare = [&](SelectionOp op, const void* constants) { return table.list[static_cast<uint32_t>(op)](count, positions, column.values, constants, column.stringBase, type, collation); };
    // The null tests share the signature of the comparisons: the null bytes take the place of the
    // values, and the column's null indicator that of the constant.
    auto testNulls = [&](SelectionOp op, uint32_t remaining) { return table.list[static_cast<uint32_t>(op)](remaining, positions, column.nullBase, &column.nullIndicator, column.stringBase, type, collation); };
    auto dropNulls = [&](uint32_t remaining) { return nullable ? testNulls(SelectionOp::isNotNull, remaining) : remaining; };
    const uint8_t* constant = value.constants[0];
    uint32_t mode = restriction.kind;
    switch (mode) {
        case NoneQualifies: return 0;
        case IsNotNull: return dropNulls(count);
        case IsNotDistinctFrom:
            // A column that is not nullable has no NULL rows
            if (value.isNull) return nullable ? testNulls(SelectionOp::isNull, count) : 0;
            // With a non-NULL constant this is plain equality, since a NULL row is distinct from
            // the constant and has to go.
            return dropNulls(compare(SelectionOp::eq, constant));
        case IsDistinctFrom:
            if (value.isNull) return dropNulls(count);
            // Here the NULL rows must stay, so comparing and then dropping NULLs would be wrong:
            // of the rows 5, NULL, 7 and the constant 5, the NULL and the 7 qualify. The
            // comparison alone cannot decide it either, as the NULL slot might happen to hold a 5.
            if (nullable) return runSelectionBatched(table, SelectionOp::ne, count, positions, column.values, constant, column.stringBase, type, collation, column.nullBase, column.nullIndicator);
            return compare(SelectionOp::ne, constant);
        default: break;
    }
    // From here on a NULL constant makes the comparison unknown for every row, so none qualifies.
    if (value.isNull) return 0;
    if (mode == Equal) return dropNulls(compare(SelectionOp::eq, constant));
    if (mode == NotEqual) return dropNulls(compare(SelectionOp::ne, constant));
    // Needs SelectionOp to list its operations in the order of the modes: mode 8 (>) becomes lt +
    // 2.
    if (mode < ClosedRange) return dropNulls(compare(static_cast<SelectionOp>(static_cast<uint32_t>(SelectionOp::lt) + (mode - Less)), constant));
    if (value.upperIsNull) return 0;
    // Both bounds back to back, each as wide as the type's value
    uint32_t width = physicalClassSizes[static_cast<uint8_t>(physicalClassOf(type))];
    alignas(16) uint8_t bounds[sizeof(value.constants)];
    std::memcpy(bounds, value.constants[0], width);
    // For a type 4 bytes wide the lower bound fills bytes 0 to 3 and the upper one bytes 4 to 7.
    std::memcpy(bounds + width, value.constants[1], width);
    return dropNulls(compare(static_cast<SelectionOp>(static_cast<uint32_t>(SelectionOp::closedRange) + (mode - ClosedRange)), bounds));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
