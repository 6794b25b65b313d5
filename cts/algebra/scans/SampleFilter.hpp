#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/scans/Scan.hpp"
#include "infra/util/Collation.hpp"
#include "rts/runtime/Value.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RowFormat;
class TableSample;
//---------------------------------------------------------------------------
/// One restriction of a scan evaluated on the rows of a table's sample
struct SampleFilter {
    /// The comparison
    RestrictionMode mode;
    /// The attribute, which is the table column of the same position
    uint32_t attribute;
    /// The type of the table column
    TypeWord columnType;
    /// The collation of the comparison, resolved for the primitives
    /// (resolveCollationWord); no locale for none
    ResolvedCollation collation;
};
//---------------------------------------------------------------------------
/// The filters of one sample estimate with their constants, listed in filter
/// order, LiteralRestriction::constantCount of them per filter
class SampleFilterList {
    /// The filters
    std::vector<SampleFilter> filters;
    /// Their constants
    std::vector<Value> constants;

    public:
    /// Can a filter on a column of the type under a packed collation with
    /// these constants be evaluated on the sample? NULL tests always can;
    /// comparisons need selection primitives that read the column's values,
    /// a collation the locale table holds and constants that convert into
    /// the column type.
    static bool canEvaluate(TypeWord columnType, const Collation& collation, const Value* bounds, unsigned count);

    /// Appends a filter with its constants (LiteralRestriction::constantCount of its mode)
    void add(const SampleFilter& filter, const Value* bounds);
    /// The filters
    const std::vector<SampleFilter>& getFilters() const { return filters; }
    /// The constants
    const std::vector<Value>& getConstants() const { return constants; }

    /// Converts the constants into the column types and simplifies the
    /// filters by the outcome: a filter no value satisfies turns the whole
    /// list into the single filter "false", one every value satisfies is
    /// dropped (a comparison becomes "isnotnull" on a nullable column, as it
    /// rejects NULL), inexact bounds tighten or loosen the comparison
    void normalize();
    /// Evaluates the filters in order on the n rows of the sample, whose
    /// columns have the layout's types, with the selection primitives; each
    /// filter narrows the rows the previous ones left. A filter that leaves no row appends the
    /// selectivity ln 2 / n, and the next one starts again from all rows.
    /// The number of rows the last filter leaves; 0 without filters.
    uint32_t evaluate(const TableSample& sample, const RowFormat& layout, std::vector<double>& selectivities) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
