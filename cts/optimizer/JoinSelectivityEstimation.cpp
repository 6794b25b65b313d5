/*
 * Reduces the predicates of a join to one selectivity number. Both entry points gather one value
 * per predicate and pass the list to the same combination with the same back-off factor. An
 * equality is valued from the estimates of its two operands, any other predicate from the estimate
 * of its own truth. Options and input cardinalities do not enter the numbers.
 */
#include "cts/optimizer/JoinSelectivityEstimation.hpp"
#include "cts/algebra/ComparisonExpression.hpp"
#include "cts/algebra/JoinCondition.hpp"
#include "cts/optimizer/ColumnEstimate.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The back-off factor of the combined conjuncts
constexpr double joinSelectivityBackOff = 1.0;
//---------------------------------------------------------------------------
/// The stand-in selectivity of equating two expressions
double standInEqualitySelectivity(Expression& left, Expression& right)
// From the operands' estimates
{
    return left.getEstimateGuarded(nullptr)->equalitySelectivity(*right.getEstimateGuarded(nullptr));
}
//---------------------------------------------------------------------------
/// The stand-in selectivity of a predicate
double standInPredicateSelectivity(Expression& predicate)
// Equalities from their operands, anything else from the estimate of its truth
{
    if (predicate.getKind() == ExpressionKind::Compare) {
        auto& comparison = static_cast<ComparisonExpression&>(predicate);
        // Null-safe equality shares the formula of plain equality; other comparison modes, such as
        // an ordering, fall through to the truth estimate.
        if (comparison.getMode() == ComparisonMode::Equal || comparison.getMode() == ComparisonMode::Is) return standInEqualitySelectivity(*comparison.getLeft(), *comparison.getRight());
    }
    return predicate.getEstimateGuarded(nullptr)->truthSelectivity();
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
JoinSelectivity estimateJoinSelectivity(OptimizerOptions& /*context*/, const JoinKeys& keys, JoinType type, double /*leftCardinality*/, double /*rightCardinality*/)
// Stand-in: the combined selectivities of the keys and residuals
{
    JoinSelectivity result;
    result.joinType = type;
    // A join without any predicate keeps the default selectivities of the result and never reaches
    // the combination with an empty list.
    if (keys.keys.empty() && keys.residuals.empty()) return result;
    std::vector<double> selectivities;
    selectivities.reserve(keys.keys.size() + keys.residuals.size());
    // A key is a bare pair of operands, so it goes straight to the equality estimate; a residual
    // is a whole predicate whose kind must be examined first. Two keys and one residual give three
    // entries.
    for (auto& key : keys.keys) selectivities.push_back(standInEqualitySelectivity(*key.left, *key.right));
    for (Expression* residual : keys.residuals) selectivities.push_back(standInPredicateSelectivity(*residual));
    double selectivity = combineConjunctiveSelectivities(selectivities, joinSelectivityBackOff);
    result.selectivity = selectivity;
    // A combined value of 0.01 lands in all three fields, whatever the join type.
    result.leftSemiSelectivity = selectivity;
    result.rightSemiSelectivity = selectivity;
    return result;
}
//---------------------------------------------------------------------------
double estimateKeySelectivity(OptimizerOptions& /*context*/, Expression* const* predicates, uint32_t count, bool& priority)
// Stand-in: the combined selectivities of the predicates
{
    // Set before any estimating, so the caller's flag is defined even for a count of 0.
    priority = false;
    std::vector<double> selectivities;
    selectivities.reserve(count);
    // With a count of 0 the array is not read and an empty list is combined.
    for (uint32_t index = 0; index < count; ++index) selectivities.push_back(standInPredicateSelectivity(*predicates[index]));
    return combineConjunctiveSelectivities(selectivities, joinSelectivityBackOff);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
