#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ColumnEstimate;
class Operator;
struct OptimizerOptions;
//---------------------------------------------------------------------------
/// The estimated number of distinct value combinations of count columns with
/// the given estimates over the input of the grouping operator op: 1 for no
/// column, the distinct count of a single one, the combination of the
/// distinct counts for more, at most the input's cardinality.
///
/// Stand-in until the estimation subsystem lands: no table samples and no
/// statistics bounds, only the input's estimated cardinality caps the result.
double estimateGroupCount(OptimizerOptions& context, const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, Operator* op);
/// The distinct combinations of count columns from their distinct counts
/// alone: 1 for none, the distinct count of a single one, else the damped
/// product of the counts (distinctCombinationCount)
double estimateDistinctCombinations(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, const Operator* op);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
