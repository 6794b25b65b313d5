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
/// The distinct value combinations of count columns as seen by op (which
/// may be null): 1 for no column, the distinct count of a single one; for
/// several columns of one scanned table (with samplegroupbyestimates on)
/// from the table's sample, else as estimateDistinctCombinations. Bounded
/// by the smallest row count on the way from the columns' scan to op.
double estimateGroupCount(OptimizerOptions& context, const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, Operator* op);
/// The distinct combinations of count columns from their distinct counts
/// alone: 1 for none, the distinct count of a single one, else the damped
/// product of the counts (distinctCombinationCount); each count bounded by
/// the rows on the way from its column's scan to op
double estimateDistinctCombinations(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count, Operator* op);
/// The smallest row count on the way from a scan to op: through the common
/// tree, or through the trees that reference the scan's tree (materialised
/// intermediate results); the scan's own cardinality without a way. A
/// group-by that is a join's magic input asks for the join's first input.
double rowBoundOnPath(Operator* op, Operator* scan);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
