#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/Scan.hpp"
#include "rts/runtime/Value.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class RowLayout;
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
    /// The collation of the comparison; all zero for none
    Collation collation;
};
//---------------------------------------------------------------------------
/// The filters of one sample estimate with their constants. The constants
/// are listed in filter order: one for the modes "=" to ">=", the lower then
/// the upper bound for the ranges, none for "false" and "isnotnull".
class SampleFilterList {
    /// The filters
    std::vector<SampleFilter> filters;
    /// Their constants
    std::vector<Value> constants;

    public:
    /// The number of constants of a filter of a mode
    static unsigned constantCount(RestrictionMode mode);
    /// Can a filter on a column of the type with these constants be
    /// evaluated on the sample? The row evaluation needs the type's constant
    /// comparison under the collation.
    static bool canEvaluate(TypeWord columnType, const Collation& collation, const Value* bounds, unsigned count);

    /// Appends a filter with its constants (constantCount of its mode)
    void add(const SampleFilter& filter, const Value* bounds);
    /// The filters
    const std::vector<SampleFilter>& getFilters() const { return filters; }
    /// The constants
    const std::vector<Value>& getConstants() const { return constants; }

    /// Converts the constants into the column types and simplifies the
    /// filters by the outcome: a filter no value satisfies turns the whole
    /// list into the single filter "false", one every value satisfies is
    /// dropped, inexact bounds tighten or loosen the comparison
    void normalize();
    /// Evaluates the filters in order on the n rows of the sample, whose
    /// columns have the layout's types; each filter narrows the rows the
    /// previous ones left. A filter that leaves no row appends the
    /// selectivity ln 2 / n, and the next one starts again from all rows.
    /// The number of rows the last filter leaves; 0 without filters.
    uint32_t evaluate(const TableSample& sample, const RowLayout& layout, std::vector<double>& selectivities) const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
