#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/JoinType.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The selectivities of a join condition between two inputs
struct JoinSelectivity {
    /// The fraction of the cross product that satisfies the condition
    double selectivity = 1.0;
    /// min(L, leftSemiSelectivity * L * R) left rows find a partner
    double leftSemiSelectivity = 1.0;
    /// min(R, rightSemiSelectivity * L * R) right rows find a partner
    double rightSemiSelectivity = 1.0;
    /// The join type the record was built for
    JoinType joinType = JoinType::Inner;
    /// A flag of the builder, not read here
    uint8_t priority = 0;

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
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
