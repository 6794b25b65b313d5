#pragma once
//---------------------------------------------------------------------------
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ColumnEstimate;
//---------------------------------------------------------------------------
// The estimates of sums, differences and products of two independent
// numeric values for the number types' arithmetic: the derived estimates of
// their distributions. Each gives null where either operand is missing or
// has no distribution, and the caller falls back to its own estimate.
//---------------------------------------------------------------------------
/// The distribution of a + b
std::shared_ptr<ColumnEstimate> estimateSum(const std::shared_ptr<ColumnEstimate>& a, const std::shared_ptr<ColumnEstimate>& b);
/// The distribution of a - b
std::shared_ptr<ColumnEstimate> estimateDifference(const std::shared_ptr<ColumnEstimate>& a, const std::shared_ptr<ColumnEstimate>& b);
/// The distribution of a * b
std::shared_ptr<ColumnEstimate> estimateProduct(const std::shared_ptr<ColumnEstimate>& a, const std::shared_ptr<ColumnEstimate>& b);
/// The distinct count of the integer remainder a % b for a constant b
std::shared_ptr<ColumnEstimate> estimateIntegerRemainder(const std::shared_ptr<ColumnEstimate>& a, const std::shared_ptr<ColumnEstimate>& b);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
