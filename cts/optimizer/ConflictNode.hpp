#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/joins/JoinType.hpp"
#include "infra/util/IndexSet.hpp"
#include <memory>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// One operator of a join tree while join ordering takes the tree apart: a
/// relation (leaf), a join, or a select above joins (left child only), with
/// the relations that must be present before the operator may be applied.
/// The sets hold relation numbers of the QueryGraphBuilder. The root is
/// owned by the caller, every other node by its parent.
struct ConflictNode {
    /// The left input; none for a relation
    std::unique_ptr<ConflictNode> left;
    /// The right input of a join; none otherwise
    std::unique_ptr<ConflictNode> right;
    /// The relations below
    IndexSet relations;
    /// The syntactic eligibility set: the relations the predicate references
    IndexSet ses;
    /// The total eligibility set: ses widened by the reordering conflicts
    /// with the joins below; empty until computed
    IndexSet tes;
    /// The join's type; inner for relations and selects
    JoinType joinType = JoinType::Inner;
    /// Does the predicate reject NULLs and reference its own inputs (both for a join)?
    bool nullRejecting = false;
    /// Does the join's right input depend on its left one (a magic input)?
    bool dependent = false;
    /// Are all joins of the subtree inner joins without a dependent input?
    bool innerOnly = false;

    /// Constructor
    ConflictNode() = default;
    /// Destructor; frees the subtree without recursion, whatever its depth
    ~ConflictNode();
    ConflictNode(const ConflictNode&) = delete;
    ConflictNode& operator=(const ConflictNode&) = delete;

    /// The type the reordering properties are looked up for: a dependent
    /// inner join keeps its right input with its left one, as a left semi
    /// join does, so that no join above splits the input off
    JoinType conflictType() const;
    /// Computes tes unless computed: ses, plus the inputs of every join
    /// below with which a reordering property does not hold
    void computeTES();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
