#include "cts/optimizer/JoinOrderIKKBZBushy.hpp"
#include "cts/optimizer/JoinOrderGOO.hpp"
#include "cts/optimizer/JoinOrderIKKBZ.hpp"
#include "cts/optimizer/JoinOrderContext.hpp"
#include <type_traits>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The best plan of one stretch of an order
template <typename NodeSet>
struct LinearDPEntry {
    /// The left part of the best split; the entry itself for one relation; null without plan
    LinearDPEntry* left = nullptr;
    /// The right part of the best split; null for one relation
    LinearDPEntry* right = nullptr;
    /// The estimated cardinality; -1 when the stretch cannot be joined
    double cardinality = 0;
    /// The cost of the best plan
    double cost = 0;
    /// The relations of the stretch
    NodeSet set;
};
//---------------------------------------------------------------------------
/// The bytes the set of a stretch of length relations holds outside its entry, about
template <typename NodeSet>
uint64_t stretchSetBytes(uint32_t length, uint32_t relations)
// Words of a bitset over all relations, or the members of an index list
{
    if constexpr (std::is_trivially_copyable_v<NodeSet>)
        return 0;
    else if constexpr (std::is_same_v<NodeSet, IndexSet>)
        return 16 + uint64_t(length) * sizeof(uint32_t);
    else
        return 16 + (uint64_t(relations) + 63) / 64 * 8;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* materializeLinearDP(JoinOrderContext<NodeSet>& context, const LinearDPEntry<NodeSet>& entry)
// Left part first; a single relation becomes a new base-relation tree
{
    JoinTree* tree;
    if (entry.left == &entry) {
        JoinTree& base = context.plans.get(entry.set);
        tree = context.allocateTree();
        tree->left = base.left;
        tree->right = nullptr;
    } else {
        JoinTree* left = materializeLinearDP(context, *entry.left);
        JoinTree* right = materializeLinearDP(context, *entry.right);
        tree = context.allocateTree();
        tree->left = left;
        tree->right = right;
    }
    tree->cardinality = entry.cardinality;
    tree->cost = entry.cost;
    return tree;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* planStretches(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, const std::vector<uint32_t>& order)
// Stretches by length, splits by position; the estimate and joinability of a stretch come from its first plannable split
{
    using Sets = NodeSetTraits<NodeSet>;
    auto n = static_cast<uint32_t>(order.size());
    // The table and its sets grow with the cube of the relations: they count
    // against the statement's budget like the plan table, and the splits are
    // steps of the search, so a cancel or the memory limit ends it
    uint64_t tableBytes = uint64_t(n) * n * sizeof(LinearDPEntry<NodeSet>);
    auto runBytes = [&] { return context.memoryBytes() + tableBytes; };
    context.budget.check(runBytes());
    std::vector<LinearDPEntry<NodeSet>> table(size_t(n) * n);
    auto at = [&](uint32_t first, uint32_t last) -> LinearDPEntry<NodeSet>& { return table[first * n + last]; };
    for (uint32_t position = 0; position < n; ++position) {
        auto& leaf = at(position, position);
        leaf.left = &leaf;
        leaf.set = Sets::single(order[position], n);
        leaf.cardinality = graph.cardinalities[order[position]];
    }
    for (uint32_t length = 2; length <= n; ++length)
        for (uint32_t start = 0; start + length <= n; ++start) {
            auto& target = at(start, start + length - 1);
            for (uint32_t split = 1; split < length; ++split) {
                context.budget.step(runBytes);
                auto& left = at(start, start + split - 1);
                auto& right = at(start + split, start + length - 1);
                if (!left.left || !right.left) continue;
                if (!target.left) {
                    if (target.cardinality < 0) continue;
                    if (!graph.joinCardinality(left.set, right.set, target.cardinality, left.cardinality, right.cardinality)) {
                        target.cardinality = -1.0;
                        continue;
                    }
                    target.set = Sets::unionOf(left.set, right.set);
                    tableBytes += stretchSetBytes<NodeSet>(length, n);
                    target.cost = left.cost + right.cost + target.cardinality;
                    target.left = &left;
                    target.right = &right;
                } else {
                    double cost = right.cost + left.cost + target.cardinality;
                    if (cost < target.cost) {
                        target.cost = cost;
                        target.left = &left;
                        target.right = &right;
                    }
                }
            }
        }
    auto& whole = at(0, n - 1);
    return whole.left ? materializeLinearDP(context, whole) : nullptr;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* joinOrderIKKBZBushy(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph)
// One interval dynamic program per root's IKKBZ order
{
    return cheapestIKKBZPlan<NodeSet>(context, graph, [&](IKKBZOrdering<NodeSet>&, const PrecedenceNode<NodeSet>& chain) { return planStretches(context, graph, IKKBZOrdering<NodeSet>::chainRelations(chain)); });
}
//---------------------------------------------------------------------------
template JoinTree* joinOrderIKKBZBushy<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& graph);
template JoinTree* joinOrderIKKBZBushy<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& graph);
template JoinTree* joinOrderIKKBZBushy<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& graph);
template JoinTree* joinOrderIKKBZBushy<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& graph);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
