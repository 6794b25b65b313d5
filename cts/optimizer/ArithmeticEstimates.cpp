#include "cts/optimizer/ArithmeticEstimates.hpp"
#include "cts/algebra/SkewNormalEstimate.hpp"
#include "infra/util/Setting.hpp"
#include <optional>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The distribution of a - b, or of a + b as a - (-b); null without both distributions
std::shared_ptr<ColumnEstimate> combinedDistribution(const std::shared_ptr<ColumnEstimate>& a, const std::shared_ptr<ColumnEstimate>& b, bool sum)
// Through the skew-normal views of both operands
{
    if (!a || !b || disableSkewNormalSetting.get()) return nullptr;
    std::optional<SkewNormalEstimate> left = asSkewNormal(*a), right = asSkewNormal(*b);
    if (!left || !right) return nullptr;
    if (sum) {
        right->location = -right->location;
        right->shape = -right->shape;
    }
    SkewNormalEstimate result = SkewNormalEstimate::difference(*left, *right);
    return makeSkewNormalEstimate(result.location, result.scale, result.shape, result.distinctValues);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> estimateSum(const std::shared_ptr<ColumnEstimate>& a, const std::shared_ptr<ColumnEstimate>& b)
// a - (-b)
{
    return combinedDistribution(a, b, true);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> estimateDifference(const std::shared_ptr<ColumnEstimate>& a, const std::shared_ptr<ColumnEstimate>& b)
// The skew-normal difference
{
    return combinedDistribution(a, b, false);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> estimateProduct(const std::shared_ptr<ColumnEstimate>& /*a*/, const std::shared_ptr<ColumnEstimate>& /*b*/)
// Stand-in: no product distribution yet
{
    return nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
