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
/// Calls check for every join of the subtree of start, depth-first with an explicit stack
template <typename Check>
void forEachJoinBelow(ConflictNode* start, Check&& check)
// Relations and selects are passed through, not checked
{
    std::vector<ConflictNode*> stack;
    stack.reserve(conflictWalkReserve);
    if (start) stack.push_back(start);
    while (!stack.empty()) {
        ConflictNode* node = stack.back();
        stack.pop_back();
        if (node->right) {
            check(*node);
            stack.push_back(node->right.get());
        }
        if (node->left) stack.push_back(node->left.get());
    }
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
void ConflictNode::computeTES()
// Left subtree: associativity and left asscom; right subtree:
// associativity and right asscom. Pure inner subtrees never conflict.
{
    if (!tes.empty()) return;
    tes = ses;
    if (innerOnly) return;
    forEachJoinBelow(left.get(), [&](ConflictNode& below) {
        bool both = below.nullRejecting && nullRejecting;
        if (!ruleHolds(assocRules, below.joinType, joinType, both)) tes.unionWith(below.left->relations);
        if (!ruleHolds(leftAsscomRules, below.joinType, joinType, both)) tes.unionWith(below.right->relations);
    });
    forEachJoinBelow(right.get(), [&](ConflictNode& below) {
        bool both = below.nullRejecting && nullRejecting;
        if (!ruleHolds(assocRules, joinType, below.joinType, both)) tes.unionWith(below.right->relations);
        if (!ruleHolds(rightAsscomRules, joinType, below.joinType, both)) tes.unionWith(below.left->relations);
    });
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
