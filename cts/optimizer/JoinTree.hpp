#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A candidate join tree of join ordering: a base relation (no right input,
/// the left input is the relation's JoinTreeLeaf) or the join of its left
/// with its right input. Trees share subtrees and never own their inputs;
/// the join-order context owns them all.
struct JoinTree {
    /// The cardinality that asks the cardinality refiner for an exact count
    static constexpr double exactCountRequested = -2.0;

    /// The left input; the relation's leaf for a base relation
    JoinTree* left = nullptr;
    /// The right input; null for a base relation
    JoinTree* right = nullptr;
    /// The estimated (or exact) number of rows
    double cardinality = 0;
    /// The sum of the cardinalities of all joins in the tree; 0 for a base relation
    double cost = 0;

    /// Is the tree a base relation?
    bool isRelation() const { return !right; }
    /// The relation number of a base relation
    inline uint32_t relationNumber() const;
    /// The cost of a join of left and right with the given cardinality
    static inline double joinCost(const JoinTree& left, const JoinTree& right, double cardinality);
};
//---------------------------------------------------------------------------
/// The record of one relation of the graph, the left input of its base-relation tree
struct JoinTreeLeaf : JoinTree {
    /// The relation's number in the graph
    uint32_t relation = 0;
    /// Does the relation yield at most one row (an uncorrelated scalar subquery)?
    bool singleRow = false;
};
//---------------------------------------------------------------------------
uint32_t JoinTree::relationNumber() const
// The leaf below a base relation carries the number
{
    return static_cast<const JoinTreeLeaf*>(left)->relation;
}
//---------------------------------------------------------------------------
double JoinTree::joinCost(const JoinTree& left, const JoinTree& right, double cardinality)
// C_out; a join with a relation of at most one row is a filter on the other
// input and, like a filter, adds nothing: it goes where it shrinks the
// other joins' inputs most
{
    auto singleRow = [](const JoinTree& tree) { return tree.isRelation() && static_cast<const JoinTreeLeaf*>(tree.left)->singleRow; };
    double own = (singleRow(left) || singleRow(right)) ? 0 : cardinality;
    return left.cost + right.cost + own;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
