#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/joins/JoinType.hpp"
#include <cstdint>
#include <memory>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ColumnEstimate;
//---------------------------------------------------------------------------
/// The selectivities of a join condition between two inputs
struct JoinSelectivity {
    /// The fraction of the cross product that satisfies the condition
    double selectivity = 1.0;
    /// min(L, leftSemiFactor * L * R) left rows find a partner
    double leftSemiFactor = 1.0;
    /// min(R, rightSemiFactor * L * R) right rows find a partner
    double rightSemiFactor = 1.0;
    /// The join type the record was built for
    JoinType joinType = JoinType::Inner;
    /// Do the equi-keys bind a primary key of a base relation on one side? Not read here
    bool keyJoin = false;

    /// The output rows of the join of inputs with leftRows and rightRows rows
    double outputCardinality(double leftRows, double rightRows) const;
};
//---------------------------------------------------------------------------
/// The selectivity of a conjunction of predicates with these selectivities:
/// the most selective counts fully, the next with weight x, then x / 2, ...;
/// sorts the list in place; 1 for an empty list
double combineConjunctiveSelectivities(std::vector<double>& selectivities, double x);
/// The selectivity of a disjunction: the complement of the conjunction of
/// the complements; replaces the list's elements; 0 for an empty list
double combineDisjunctiveSelectivities(std::vector<double>& selectivities, double x);
/// The distinct values of a result that is one of several inputs (CASE
/// branches, COALESCE arguments): 1 plus the sum of (distinct count - 1)
double combinedDistinctCount(const std::shared_ptr<ColumnEstimate>* estimates, uint32_t count);
/// The distinct combinations of columns with the given distinct counts: the
/// counts in descending order, the product of count i times 0.5^i; sorts the
/// counts in place; 1 for none
double distinctCombinationCount(double* counts, uint32_t count);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
