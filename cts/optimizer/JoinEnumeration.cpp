/*
 * Builds one join tree greedily: every relation starts as its own sub-plan, and each round merges
 * two sub-plans until one is left. The reset of the context seeds the plan table with the
 * single-relation trees; inner nodes come from its tree pool and are not entered in the table.
 * Hyperedge order alone picks the pair, costs are only recorded.
 */
#include "cts/optimizer/JoinEnumeration.hpp"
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
    // Must come before the loop below, which looks up the single-relation trees that reset puts
    // into the table.
    context.reset(input);
    std::vector<Part> parts;
    for (uint32_t relation = 0; relation < width; ++relation) {
        NodeSet single = NodeSetTraits<NodeSet>::single(relation, width);
        JoinTree* tree = context.plans.find(single);
        parts.push_back({std::move(single), tree});
    }
    // No relations, no tree; the caller has to expect null.
    if (parts.empty()) return nullptr;

    // Finds the first sub-plan that contains the whole set, skipping index other; parts.size()
    // means none, and passed as other it skips nothing. Sub-plans are disjoint, so an edge with
    // both sides inside one sub-plan finds no second one and is passed over.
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
        // Still -1 when no edge applied; left and right are then 0 and 1, a cross product of 100
        // and 20 rows giving 2000.
        if (cardinality < 0) cardinality = parts[left].entry->cardinality * parts[right].entry->cardinality;
        JoinTree* tree = context.allocateTree();
        *tree = {parts[left].entry, parts[right].entry, cardinality, 0};
        Part joined{parts[left].set, tree};
        NodeSetTraits<NodeSet>::unionWith(joined.set, parts[right].set);
        // The refiner may change the cardinality, so the cost is computed after it.
        if (context.refiner) (*context.refiner)(*joined.entry, nodeSetStoreKey(joined.set));
        tree->cost = JoinTree::joinCost(*tree->left, *tree->right, tree->cardinality);
        parts[std::min(left, right)] = std::move(joined);
        // The join takes the lower slot and the higher one is erased, so the erase cannot shift
        // it: with left 3 and right 1 it lands in slot 1 and slot 3 goes.
        parts.erase(parts.begin() + static_cast<ptrdiff_t>(std::max(left, right)));
    }
    return parts.front().entry;
}
//---------------------------------------------------------------------------
template JoinTree* enumerateJoinOrder<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& input);
template JoinTree* enumerateJoinOrder<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& input);
template JoinTree* enumerateJoinOrder<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& input);
template JoinTree* enumerateJoinOrder<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& input);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
