#pragma once
//---------------------------------------------------------------------------
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ColumnEstimate;
//---------------------------------------------------------------------------
// The estimates of sums, differences and products of two independent
// numeric values from their distributions. Each gives null where either
// operand has no distribution, and the caller falls back to its own
// estimate.
//---------------------------------------------------------------------------
/// The distribution of a + b
std::shared_ptr<ColumnEstimate> estimateSum(const std::shared_ptr<ColumnEstimate>& a, const std::shared_ptr<ColumnEstimate>& b);
/// The distribution of a - b
std::shared_ptr<ColumnEstimate> estimateDifference(const std::shared_ptr<ColumnEstimate>& a, const std::shared_ptr<ColumnEstimate>& b);
/// The distribution of a * b. Stand-in: always null until the product of
/// two skew-normal distributions is approximated, so callers take their
/// own estimate
std::shared_ptr<ColumnEstimate> estimateProduct(const std::shared_ptr<ColumnEstimate>& a, const std::shared_ptr<ColumnEstimate>& b);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
