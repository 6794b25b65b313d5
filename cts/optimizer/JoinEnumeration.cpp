#include "cts/optimizer/JoinEnumeration.hpp"
#include "cts/algebra/Expression.hpp"
#include "cts/optimizer/ConflictNode.hpp"
#include "cts/optimizer/NodeSet.hpp"
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* enumerateJoinOrder(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& input)
// Greedy along the edges; the estimate of a join is the edge's output cardinality
{
    /// A sub-plan built so far
    struct Part {
        /// Its relations
        NodeSet set;
        /// Its plan entry
        JoinTree* entry;
    };
    auto width = static_cast<uint32_t>(input.cardinalities.size());
    context.reset(input);
    std::vector<Part> parts;
    for (uint32_t relation = 0; relation < width; ++relation) {
        NodeSet single = NodeSetTraits<NodeSet>::single(relation, width);
        JoinTree* tree = context.plans.find(single);
        parts.push_back({std::move(single), tree});
    }
    if (parts.empty()) return nullptr;

    auto coveringPart = [&](const NodeSet& set, size_t other) {
        for (size_t index = 0; index < parts.size(); ++index)
            if (index != other && NodeSetTraits<NodeSet>::isSubset(set, parts[index].set)) return index;
        return parts.size();
    };
    while (parts.size() > 1) {
        size_t left = 0, right = 1;
        double cardinality = -1;
        for (auto& edge : input.edges) {
            size_t a = coveringPart(edge.left, parts.size());
            if (a == parts.size()) continue;
            size_t b = coveringPart(edge.right, a);
            if (b == parts.size()) continue;
            left = a;
            right = b;
            cardinality = edge.selectivity.outputCardinality(parts[a].entry->cardinality, parts[b].entry->cardinality);
            break;
        }
        if (cardinality < 0) cardinality = parts[left].entry->cardinality * parts[right].entry->cardinality;
        JoinTree* tree = context.allocateTree();
        *tree = {parts[left].entry, parts[right].entry, cardinality, 0};
        Part joined{parts[left].set, tree};
        NodeSetTraits<NodeSet>::unionWith(joined.set, parts[right].set);
        if (context.refiner) (*context.refiner)(*joined.entry, nodeSetStoreKey(joined.set));
        tree->cost = JoinTree::joinCost(*tree->left, *tree->right, tree->cardinality);
        parts[std::min(left, right)] = std::move(joined);
        parts.erase(parts.begin() + static_cast<ptrdiff_t>(std::max(left, right)));
    }
    return parts.front().entry;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* followJoinTreeShape(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& input, const ConflictNode& shape)
// Bottom-up over the collected tree; selects are passed through
{
    auto width = static_cast<uint32_t>(input.cardinalities.size());
    context.reset(input);
    /// A sub-plan with its relations
    struct Part {
        /// Its relations
        NodeSet set;
        /// Its tree
        JoinTree* entry;
    };
    auto follow = [&](auto& self, const ConflictNode& node) -> Part {
        if (!node.left) {
            NodeSet single = NodeSetTraits<NodeSet>::single(*node.relations.begin(), width);
            JoinTree* tree = context.plans.find(single);
            return {std::move(single), tree};
        }
        if (!node.right) return callStackGuarded([&] { return self(self, *node.left); });
        Part left = callStackGuarded([&] { return self(self, *node.left); });
        Part right = callStackGuarded([&] { return self(self, *node.right); });
        double cardinality = -1;
        for (auto& edge : input.edges) {
            if (NodeSetTraits<NodeSet>::isSubset(edge.left, left.set) && NodeSetTraits<NodeSet>::isSubset(edge.right, right.set)) {
                cardinality = edge.selectivity.outputCardinality(left.entry->cardinality, right.entry->cardinality);
                break;
            }
            if (NodeSetTraits<NodeSet>::isSubset(edge.left, right.set) && NodeSetTraits<NodeSet>::isSubset(edge.right, left.set)) {
                cardinality = edge.selectivity.outputCardinality(right.entry->cardinality, left.entry->cardinality);
                break;
            }
        }
        if (cardinality < 0) cardinality = left.entry->cardinality * right.entry->cardinality;
        JoinTree* tree = context.allocateTree();
        *tree = {left.entry, right.entry, cardinality, 0};
        Part joined{left.set, tree};
        NodeSetTraits<NodeSet>::unionWith(joined.set, right.set);
        if (context.refiner) (*context.refiner)(*tree, nodeSetStoreKey(joined.set));
        tree->cost = JoinTree::joinCost(*tree->left, *tree->right, tree->cardinality);
        return joined;
    };
    return follow(follow, shape).entry;
}
//---------------------------------------------------------------------------
template JoinTree* enumerateJoinOrder<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& input);
template JoinTree* enumerateJoinOrder<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& input);
template JoinTree* enumerateJoinOrder<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& input);
template JoinTree* enumerateJoinOrder<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& input);
template JoinTree* followJoinTreeShape<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& input, const ConflictNode& shape);
template JoinTree* followJoinTreeShape<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& input, const ConflictNode& shape);
template JoinTree* followJoinTreeShape<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& input, const ConflictNode& shape);
template JoinTree* followJoinTreeShape<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& input, const ConflictNode& shape);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
