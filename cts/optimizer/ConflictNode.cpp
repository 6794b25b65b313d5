#include "cts/optimizer/ConflictNode.hpp"
#include "cts/optimizer/ConflictRules.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The room of the walk's stack before it grows
constexpr size_t conflictWalkReserve = 16;
//---------------------------------------------------------------------------
/// Calls visit for every node of the subtree of start, depth-first with an
/// explicit stack; visit returns whether the walk goes on into the node's inputs
template <typename Visit>
void forEachNodeBelow(ConflictNode* start, Visit&& visit)
// Each node before its inputs
{
    std::vector<ConflictNode*> stack;
    stack.reserve(conflictWalkReserve);
    if (start) stack.push_back(start);
    while (!stack.empty()) {
        ConflictNode* node = stack.back();
        stack.pop_back();
        if (!visit(*node)) continue;
        if (node->right) stack.push_back(node->right.get());
        if (node->left) stack.push_back(node->left.get());
    }
}
//---------------------------------------------------------------------------
/// Calls widen for every join of the subtree of start that widened may
/// still grow by. widen adds relations of the join's own subtree to
/// widened, so a subtree whose relations all lie in widened adds nothing
/// and is skipped: a chain of conflicting joins costs linear time per node,
/// not quadratic.
template <typename Widen>
void forEachJoinBelow(ConflictNode* start, const IndexSet& widened, Widen&& widen)
// Relations and selects are passed through, not widened by
{
    forEachNodeBelow(start, [&](ConflictNode& node) {
        if (node.right) widen(node);
        return !node.relations.isSubsetOf(widened);
    });
}
//---------------------------------------------------------------------------
/// Calls visit for every select of the subtree of start whose input holds an outer join
template <typename Visit>
void forEachOuterSelectBelow(ConflictNode* start, Visit&& visit)
// A select has an input and no right input
{
    forEachNodeBelow(start, [&](ConflictNode& node) {
        if (node.left && !node.right && !node.innerOnly) visit(node);
        return true;
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
ConflictNode::~ConflictNode()
// Children are detached onto a list before they are destroyed, so that no
// destructor reaches a grandchild
{
    std::vector<std::unique_ptr<ConflictNode>> pending;
    if (right) pending.push_back(std::move(right));
    if (left) pending.push_back(std::move(left));
    while (!pending.empty()) {
        std::unique_ptr<ConflictNode> node = std::move(pending.back());
        pending.pop_back();
        if (node->right) pending.push_back(std::move(node->right));
        if (node->left) pending.push_back(std::move(node->left));
    }
}
//---------------------------------------------------------------------------
JoinType ConflictNode::conflictType() const
// Dependent joins of other types have the properties of their type
{
    return (dependent && joinType == JoinType::Inner) ? JoinType::LeftSemi : joinType;
}
//---------------------------------------------------------------------------
void ConflictNode::computeTES()
// Left subtree: associativity and left asscom; right subtree:
// associativity and right asscom. Pure inner subtrees never conflict.
{
    if (!tes.empty()) return;
    tes = ses;
    if (innerOnly) return;
    forEachJoinBelow(left.get(), tes, [&](ConflictNode& below) {
        bool both = below.nullRejecting && nullRejecting;
        if (!ruleHolds(assocRules, below.conflictType(), joinType, both)) tes.unionWith(below.left->relations);
        if (!ruleHolds(leftAsscomRules, below.conflictType(), joinType, both)) tes.unionWith(below.right->relations);
    });
    forEachJoinBelow(right.get(), tes, [&](ConflictNode& below) {
        bool both = below.nullRejecting && nullRejecting;
        if (!ruleHolds(assocRules, joinType, below.conflictType(), both)) tes.unionWith(below.right->relations);
        if (!ruleHolds(rightAsscomRules, joinType, below.conflictType(), both)) tes.unionWith(below.left->relations);
    });
    // A filter over an outer join applies before a join that is not inner:
    // the join needs the filter's relations on that side, or a reordering
    // would lift the filter above it and drop the rows it NULL-extends.
    // An inner join commutes with the filter.
    if (joinType == JoinType::Inner) return;
    auto keepFilterBelow = [&](ConflictNode& select) { tes.unionWith(select.tes); };
    forEachOuterSelectBelow(left.get(), keepFilterBelow);
    forEachOuterSelectBelow(right.get(), keepFilterBelow);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
