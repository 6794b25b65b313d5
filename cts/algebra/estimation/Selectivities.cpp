/*
 * Turns selectivities and distinct counts into row and value estimates by plain arithmetic on the
 * numbers passed in. Joins scale the cross product and clamp the result to what their type can
 * return, while lists of predicates or columns are sorted so that the strongest entry counts fully
 * and later ones with halving weight.
 */
#include "cts/algebra/estimation/Selectivities.hpp"
#include "cts/algebra/estimation/ColumnEstimate.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
double JoinSelectivity::outputCardinality(double leftRows, double rightRows) const
// One formula per join type; mark and single joins keep their preserved side
{
    double product = leftRows * rightRows;
    // With 100 left rows, 1000 right rows and a left factor of 0.0005, 50 left rows match and 50
    // do not.
    double matchedLeft = std::min(leftRows, leftSemiFactor * product);
    double matchedRight = std::min(rightRows, rightSemiFactor * product);
    double unmatchedLeft = std::max(0.0, leftRows - matchedLeft);
    double unmatchedRight = std::max(0.0, rightRows - matchedRight);
    double inner = selectivity * product;
    switch (joinType) {
        case JoinType::Inner: return inner;
        // The outer maximum keeps every preserved row even when the other side is empty and the
        // product is 0. With the 50 unmatched rows above and a selectivity of 0.001, the result is
        // 100 + 50 = 150.
        case JoinType::LeftOuter: return std::max(leftRows, std::min(product, inner + unmatchedLeft));
        case JoinType::RightOuter: return std::max(rightRows, std::min(product, inner + unmatchedRight));
        case JoinType::FullOuter: return std::max(std::max(rightRows, leftRows), std::min(product, inner + unmatchedLeft + unmatchedRight));
        case JoinType::LeftSemi:
        case JoinType::LeftSingleInner: return matchedLeft;
        case JoinType::RightSemi:
        case JoinType::RightSingleInner: return matchedRight;
        case JoinType::LeftAnti: return unmatchedLeft;
        case JoinType::RightAnti: return unmatchedRight;
        case JoinType::LeftMark:
        case JoinType::LeftSingle: return leftRows;
        case JoinType::RightMark:
        case JoinType::RightSingle: return rightRows;
    }
    return inner;
}
//---------------------------------------------------------------------------
double combineConjunctiveSelectivities(std::vector<double>& selectivities, double x)
// s0 * (1 - x + s1 x) * (1 - x/2 + s2 x/2) * ...
{
    if (selectivities.empty()) return 1.0;
    std::sort(selectivities.begin(), selectivities.end());
    double result = selectivities[0];
    for (size_t index = 1; index < selectivities.size(); ++index) {
        // For 0.5, 0.1, 0.2 and x = 0.5 this gives 0.1 * 0.6 * 0.875 = 0.0525.
        result *= 1.0 - x + selectivities[index] * x;
        x /= 2;
    }
    return result;
}
//---------------------------------------------------------------------------
double combineDisjunctiveSelectivities(std::vector<double>& selectivities, double x)
// De Morgan over the conjunction
{
    // After the complement, the ascending sort puts the least selective predicate first. For 0.2
    // and 0.5 with x = 0.5 the result is 1 - 0.5 * 0.9 = 0.55.
    for (double& selectivity : selectivities) selectivity = 1.0 - selectivity;
    return 1.0 - combineConjunctiveSelectivities(selectivities, x);
}
//---------------------------------------------------------------------------
double combinedDistinctCount(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count)
// One value shared by all inputs
{
    double result = 1;
    // Inputs with 3 and 5 distinct values give 1 + 2 + 4 = 7.
    for (uint32_t index = 0; index < count; ++index) result += estimates[index]->distinctCount() - 1;
    return result;
}
//---------------------------------------------------------------------------
double distinctCombinationCount(double* counts, uint32_t count)
// The largest count fully, the second halved, the third quartered, ...
{
    std::sort(counts, counts + count, [](double a, double b) { return a > b; });
    double result = 1, factor = 1;
    // Counts 8, 100 and 10 give 100 * 5 * 2 = 1000.
    for (uint32_t index = 0; index < count; ++index, factor *= 0.5) result *= counts[index] * factor;
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
