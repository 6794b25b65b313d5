/*
 * Orders joins by dynamic programming over plan sizes. runDPSize keeps the planned sets in one
 * list per size, while the trees themselves live in the context's plan table. For each size from 2
 * up, offerDPSizePairs combines smaller sets through emitPair and lists the new unions. Sizes must
 * ascend, so that the inputs of a join have their final plans before they are used.
 */
#include "cts/optimizer/JoinOrderDPSize.hpp"
#include "cts/optimizer/JoinOrderGOO.hpp"
#include "cts/optimizer/JoinOrderContext.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
template <typename NodeSet>
void offerDPSizePairs(JoinOrderContext<NodeSet>& context, const std::vector<NodeSet>& leftSets, const std::vector<NodeSet>& rightSets, std::vector<NodeSet>& target)
// Offers every disjoint pair; lists a union whose first plan the offer created
{
    // The target must be neither of the two input lists, since push_back would invalidate their
    // iteration; runDPSize passes a list of larger sets.
    for (auto& left : leftSets) {
        // emitPair takes its left side from the context, so it is set once per left set.
        context.left = left;
        context.leftTree = &context.plans.get(left);
        for (auto& right : rightSets) {
            // Counted before the overlap test, so long stretches of skipped pairs still reach the
            // budget check.
            context.step();
            if (NodeSetTraits<NodeSet>::intersects(left, right)) continue;
            JoinTree& rightTree = context.plans.get(right);
            // Taken after get, so that only an insertion by emitPair counts as growth.
            size_t before = context.plans.size();
            context.emitPair(right, &rightTree);
            // The result of emitPair would not do, as it is also non-null when a known union gets
            // cheaper: {0,1,2} created from {0} and {1,2} and improved by {1} and {0,2} would be
            // listed twice.
            if (context.plans.size() > before) target.push_back(NodeSetTraits<NodeSet>::unionOf(left, right));
        }
    }
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* runDPSize(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, bool linear)
// Pass by pass over the sizes: every left size ascending, or (linear) the sets one smaller with the single relations
{
    context.reset(graph);
    uint32_t n = graph.relationCount();
    // The planned sets by size; index 0 holds the single relations
    std::vector<std::vector<NodeSet>> lists(n);
    for (uint32_t relation = 0; relation < n; ++relation) lists[0].push_back(NodeSetTraits<NodeSet>::single(relation, n));
    for (uint32_t size = 2; size <= n; ++size) {
        if (linear) {
            // For size 4 this joins the sets of three relations with single ones, so the right
            // input is always one relation.
            offerDPSizePairs(context, lists[size - 2], lists[0], lists[size - 1]);
            continue;
        }
        // Size 4 is built as 1+3, 2+2 and 3+1, so each disjoint pair is offered in both orders.
        for (uint32_t leftSize = 1; leftSize < size; ++leftSize)
            offerDPSizePairs(context, lists[leftSize - 1], lists[size - leftSize - 1], lists[size - 1]);
    }
    // Unions that emitPair refuses are never listed, so the passes can end without a plan for all
    // relations; this call settles what is returned. With one relation no pass runs at all.
    return fullPlanOrGOO(context, graph);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* joinOrderDPSize(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph)
// Bushy passes
{
    return runDPSize(context, graph, false);
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* joinOrderDPSizeLinear(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph)
// Left-deep passes
{
    return runDPSize(context, graph, true);
}
//---------------------------------------------------------------------------
template JoinTree* joinOrderDPSize<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& graph);
template JoinTree* joinOrderDPSize<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& graph);
template JoinTree* joinOrderDPSize<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& graph);
template JoinTree* joinOrderDPSize<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& graph);
template JoinTree* joinOrderDPSizeLinear<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& graph);
template JoinTree* joinOrderDPSizeLinear<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& graph);
template JoinTree* joinOrderDPSizeLinear<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& graph);
template JoinTree* joinOrderDPSizeLinear<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& graph);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
