#include "cts/optimizer/JoinOrderGOODP.hpp"
#include "cts/optimizer/JoinOrderDPhyp.hpp"
#include "cts/optimizer/JoinOrderGOO.hpp"
#include "cts/optimizer/JoinOrderIKKBZBushy.hpp"
#include "cts/optimizer/JoinOrderContext.hpp"
#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Graphs up to this size are ordered by DPhyp directly
constexpr uint32_t goodpDirectLimit = 10;
/// The work after which no further subproblem is started
constexpr uint32_t goodpWorkBudget = 9999;
//---------------------------------------------------------------------------
/// A node of the working tree
template <typename NodeSet>
struct JoinTreeNode {
    /// The parent; null for the root
    JoinTreeNode* parent = nullptr;
    /// The left child; null for a leaf
    JoinTreeNode* left = nullptr;
    /// The right child; null for a leaf
    JoinTreeNode* right = nullptr;
    /// The tree the node was copied from; a base relation's tree for a leaf
    JoinTree* source = nullptr;
    /// The estimated cardinality
    double cardinality = 0;
    /// The cost
    double cost = 0;
    /// The relations below the node
    NodeSet relations;
    /// The number of units below the node; 1 for a unit
    uint32_t unitCount = 0;
};
//---------------------------------------------------------------------------
/// Owns the working-tree nodes of one run in blocks of 1000, freed together
template <typename NodeSet>
class JoinTreeNodePool {
    /// The node type
    using Node = JoinTreeNode<NodeSet>;
    /// The blocks
    std::vector<std::unique_ptr<Node[]>> blocks;
    /// The nodes handed out of the last block
    uint32_t used = blockSize;

    public:
    /// The nodes per block
    static constexpr uint32_t blockSize = 1000;

    /// A fresh node
    Node* allocate() {
        if (used == blockSize) {
            blocks.push_back(std::make_unique<Node[]>(blockSize));
            used = 0;
        }
        return &blocks.back()[used++];
    }
};
//---------------------------------------------------------------------------
/// Hashes the (left, right) unit sets of a subproblem edge
template <typename NodeSet>
struct SidePairHash {
    /// The hash
    size_t operator()(const std::pair<NodeSet, NodeSet>& sides) const { return static_cast<size_t>(NodeSetTraits<NodeSet>::hash(sides.first) * 0x9E3779B97F4A7C55ull ^ NodeSetTraits<NodeSet>::hash(sides.second)); }
};
/// Compares the (left, right) unit sets of subproblem edges
template <typename NodeSet>
struct SidePairEqual {
    /// Equal in order?
    bool operator()(const std::pair<NodeSet, NodeSet>& a, const std::pair<NodeSet, NodeSet>& b) const { return NodeSetTraits<NodeSet>::equals(a.first, b.first) && NodeSetTraits<NodeSet>::equals(a.second, b.second); }
};
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTreeNode<NodeSet>* buildNodeTree(JoinTreeNodePool<NodeSet>& pool, JoinTree* tree, uint32_t width)
// Post order with an explicit stack; a tree without right input is a leaf
{
    using Sets = NodeSetTraits<NodeSet>;
    using Node = JoinTreeNode<NodeSet>;
    /// A tree waiting for its node
    struct Pending {
        /// The tree
        JoinTree* tree;
        /// The parent's node, null at the root
        Node* parent;
        /// Where the node is linked in
        Node** slot;
        /// The node, once created
        Node* node;
    };
    Node* root = nullptr;
    std::vector<Pending> stack{{tree, nullptr, &root, nullptr}};
    while (!stack.empty()) {
        Pending& top = stack.back();
        if (!top.node) {
            Node* node = pool.allocate();
            node->parent = top.parent;
            node->source = top.tree;
            node->cardinality = top.tree->cardinality;
            node->cost = top.tree->cost;
            *top.slot = top.node = node;
            if (top.tree->right) {
                JoinTree* left = top.tree->left;
                JoinTree* right = top.tree->right;
                stack.push_back({right, node, &node->right, nullptr});
                stack.push_back({left, node, &node->left, nullptr});
                continue;
            }
        }
        Node* node = top.node;
        if (!node->source->right) {
            node->relations = Sets::single(node->source->relationNumber(), width);
            node->unitCount = 1;
        } else {
            node->relations = Sets::unionOf(node->left->relations, node->right->relations);
            node->unitCount = node->left->unitCount + node->right->unitCount;
        }
        stack.pop_back();
    }
    return root;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void relinkUnits(JoinTreeNode<NodeSet>* node, const std::vector<JoinTreeNode<NodeSet>*>& units)
// Leaves give way to their units; the nodes above are costed afresh
{
    using Sets = NodeSetTraits<NodeSet>;
    if (node->left) {
        relinkUnits(node->left, units);
        relinkUnits(node->right, units);
        node->relations = Sets::unionOf(node->left->relations, node->right->relations);
        node->source = nullptr;
        node->cost = node->left->cost + node->right->cost + node->cardinality;
        return;
    }
    JoinTreeNode<NodeSet>* unit = units[node->source->relationNumber()];
    ((node->parent->left == node) ? node->parent->left : node->parent->right) = unit;
    unit->parent = node->parent;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* dphypOrGreedy(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph)
// DPhyp; greedy ordering when DPhyp found no plan of all relations
{
    if (JoinTree* plan = joinOrderDPhyp(context, graph)) return plan;
    return joinOrderGOO(context, graph);
}
//---------------------------------------------------------------------------
template <typename NodeSet>
uint32_t reoptimizeSubtree(JoinTreeNodePool<NodeSet>& pool, const JoinOrderInput<NodeSet>& graph, JoinTreeNode<NodeSet>*& current, JoinTreeNode<NodeSet>*& root, bool ikkbz)
// Orders the subtree's units as a graph of their own and puts the result in the subtree's place as one unit
{
    using Sets = NodeSetTraits<NodeSet>;
    using Node = JoinTreeNode<NodeSet>;
    Node* old = current;

    std::vector<Node*> units;
    for (std::vector<Node*> stack{old}; !stack.empty();) {
        Node* node = stack.back();
        stack.pop_back();
        for (; node->unitCount > 1; node = node->left) stack.push_back(node->right);
        units.push_back(node);
    }
    auto unitCount = static_cast<uint32_t>(units.size());
    JoinOrderInput<NodeSet> sub(nullptr);
    std::unordered_map<uint32_t, uint32_t> unitOf;
    for (uint32_t unit = 0; unit < unitCount; ++unit) {
        sub.cardinalities.push_back(units[unit]->cardinality);
        Sets::forEach(units[unit]->relations, [&](uint32_t relation) { unitOf[relation] = unit; });
    }

    std::vector<size_t> candidates;
    Sets::forEach(old->relations, [&](uint32_t relation) {
        for (auto* edge : graph.adjacency[relation])
            if (Sets::isSubset(edge->left, old->relations) && Sets::isSubset(edge->right, old->relations)) candidates.push_back(static_cast<size_t>(edge - graph.edges.data()));
    });
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    auto toUnits = [&](const NodeSet& side) {
        NodeSet result = Sets::empty(unitCount);
        Sets::forEach(side, [&](uint32_t relation) { Sets::insert(result, unitOf[relation]); });
        return result;
    };
    std::unordered_map<std::pair<NodeSet, NodeSet>, size_t, SidePairHash<NodeSet>, SidePairEqual<NodeSet>> pairs;
    for (size_t edge : candidates) {
        auto& e = graph.edges[edge];
        NodeSet left = toUnits(e.left), right = toUnits(e.right);
        if (Sets::intersects(left, right)) continue;
        auto [known, added] = pairs.try_emplace({left, right}, sub.edges.size());
        if (added) {
            sub.edges.push_back({left, right, e.selectivity});
        } else {
            auto& stored = sub.edges[known->second].selectivity;
            if (stored.selectivity > e.selectivity.selectivity) stored = e.selectivity;
        }
    }
    sub.buildAdjacency();

    JoinOrderContext<NodeSet> context;
    JoinTree* result = ikkbz ? joinOrderIKKBZBushy(context, sub) : dphypOrGreedy(context, sub);
    Node* replacement = buildNodeTree(pool, result, unitCount);
    relinkUnits(replacement, units);
    replacement->cardinality = old->cardinality;
    replacement->parent = old->parent;
    if (!old->parent)
        root = replacement;
    else
        ((old->parent->left == old) ? old->parent->left : old->parent->right) = replacement;
    current = replacement;
    replacement->unitCount = 1;
    if (ikkbz) return static_cast<uint32_t>(uint64_t(unitCount) * unitCount / 10);
    return static_cast<uint32_t>(context.plans.size());
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* nodeTreeToJoinTree(JoinOrderContext<NodeSet>& context, JoinTreeNode<NodeSet>* root)
// Post order with an explicit stack; leaves give back their source trees
{
    using Node = JoinTreeNode<NodeSet>;
    std::unordered_map<Node*, JoinTree*> trees;
    std::vector<std::pair<Node*, bool>> stack{{root, false}};
    while (!stack.empty()) {
        auto [node, expanded] = stack.back();
        if (!node->left) {
            trees[node] = node->source;
            stack.pop_back();
        } else if (!expanded) {
            stack.back().second = true;
            stack.emplace_back(node->right, false);
            stack.emplace_back(node->left, false);
        } else {
            JoinTree* tree = context.allocateTree();
            tree->left = trees[node->left];
            tree->right = trees[node->right];
            tree->cardinality = node->cardinality;
            tree->cost = node->cost;
            trees[node] = tree;
            stack.pop_back();
        }
    }
    return trees[root];
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* joinOrderGOODP(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, bool ikkbz)
// Walks the greedy tree bottom up, re-ordering the largest subtrees within the unit limit
{
    using Node = JoinTreeNode<NodeSet>;
    if (graph.relationCount() <= goodpDirectLimit) return dphypOrGreedy(context, graph);
    uint32_t limit = ikkbz ? 100 : 10;
    JoinTreeNodePool<NodeSet> pool;
    Node* root = buildNodeTree(pool, joinOrderGOO(context, graph), graph.relationCount());
    Node* current = root;
    uint32_t work = 0;
    while (true) {
        while (current->unitCount > limit) {
            Node* left = current->left;
            Node* right = current->right;
            if (left->unitCount < limit || right->unitCount < limit)
                current = (left->unitCount > right->unitCount) ? left : right;
            else
                current = (left->cost > right->cost) ? left : right;
        }
        if (Node* parent = current->parent) {
            parent->unitCount = parent->left->unitCount + parent->right->unitCount;
            if (parent->unitCount <= limit || current->unitCount == 1) {
                current = parent;
                continue;
            }
        }
        if (current->unitCount > 1) {
            work += reoptimizeSubtree(pool, graph, current, root, ikkbz);
            if (work > goodpWorkBudget) break;
        }
        if (current == root) break;
    }
    return nodeTreeToJoinTree(context, root);
}
//---------------------------------------------------------------------------
template JoinTree* joinOrderGOODP<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& graph, bool ikkbz);
template JoinTree* joinOrderGOODP<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& graph, bool ikkbz);
template JoinTree* joinOrderGOODP<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& graph, bool ikkbz);
template JoinTree* joinOrderGOODP<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& graph, bool ikkbz);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
