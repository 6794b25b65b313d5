/*
 * Derives column estimates for arithmetic results from the estimates of the two operands. Sum,
 * difference and product share one null-checking helper and differ only in the builder they hand
 * it. The integer remainder bypasses that helper, because it needs a constant divisor and yields
 * just a distinct count.
 */
#include "cts/optimizer/ArithmeticEstimates.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include "cts/algebra/estimation/DerivedEstimates.hpp"
#include "rts/runtime/Value.hpp"
#include <algorithm>
#include <cmath>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// A derived estimate of two operands, null when either is missing
template <typename Builder>
std::shared_ptr<ColumnEstimate> derivedOrNull(const std::shared_ptr<ColumnEstimate>& a, const std::shared_ptr<ColumnEstimate>& b, Builder build)
// The builder decides on the distributions
{
    if (!a || !b) return nullptr;
    // A null result from the builder would reach the caller unchanged, just like a missing
    // operand.
    return build(*a, *b);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> estimateSum(const std::shared_ptr<ColumnEstimate>& a, const std::shared_ptr<ColumnEstimate>& b)
// The derived sum
{
    return derivedOrNull(a, b, addEstimates);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> estimateDifference(const std::shared_ptr<ColumnEstimate>& a, const std::shared_ptr<ColumnEstimate>& b)
// The derived difference
{
    return derivedOrNull(a, b, subtractEstimates);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> estimateProduct(const std::shared_ptr<ColumnEstimate>& a, const std::shared_ptr<ColumnEstimate>& b)
// The derived product of independent operands
{
    return derivedOrNull(a, b, multiplyEstimates);
}
//---------------------------------------------------------------------------
std::shared_ptr<ColumnEstimate> estimateIntegerRemainder(const std::shared_ptr<ColumnEstimate>& a, const std::shared_ptr<ColumnEstimate>& b)
// A remainder of c takes at most 2|c| - 1 values, the sign following a
{
    // The kind test dereferences b, so it must follow the null checks; the constant is read only
    // once the kind is known.
    if (!a || !b || b->kind() != ColumnEstimate::Kind::Constant) return nullptr;
    Value divisor = b->constantValue();
    if (divisor.isNull) return nullptr;
    // The divisor's sign does not change the count: 3 and -3 both leave remainders from -2 to 2.
    double c = std::fabs(divisor.castTo(typeword::make(SqlTypeId::Double)).getDouble());
    // Written as a negation so that NaN is rejected along with zero and fractions below 1, for
    // which the bound would be -1.
    if (!(c >= 1)) return nullptr;
    // With c = 10 the bound is 19: an operand with 1000 distinct values gives 19, one with 4 stays
    // at 4.
    return makeDistinctEstimate(std::min(a->distinctCount(), 2 * std::floor(c) - 1));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
