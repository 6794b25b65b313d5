#include "cts/optimizer/JoinOrderDPSize.hpp"
#include "cts/optimizer/JoinOrderGOO.hpp"
#include "cts/optimizer/JoinOrderContext.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The planned sets of one run by size; index 0 holds the sets of one relation
template <typename NodeSet>
using DPSizeLists = std::vector<std::vector<NodeSet>>;
//---------------------------------------------------------------------------
template <typename NodeSet>
DPSizeLists<NodeSet> startDPSize(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph)
// Resets the context and lists the single relations
{
    context.reset(graph);
    uint32_t n = graph.relationCount();
    DPSizeLists<NodeSet> lists(n);
    if (n) {
        lists[0].reserve(n);
        for (uint32_t relation = 0; relation < n; ++relation) lists[0].push_back(NodeSetTraits<NodeSet>::single(relation, n));
    }
    return lists;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void offerDPSizePairs(JoinOrderContext<NodeSet>& context, const std::vector<NodeSet>& leftSets, const std::vector<NodeSet>& rightSets, std::vector<NodeSet>& target)
// Offers every disjoint pair; lists a union whose first plan the offer created
{
    for (auto& left : leftSets) {
        context.left = left;
        context.leftTree = &context.plans.get(left);
        for (auto& right : rightSets) {
            if (NodeSetTraits<NodeSet>::intersects(left, right)) continue;
            JoinTree& rightTree = context.plans.get(right);
            size_t before = context.plans.size();
            context.emitPair(right, &rightTree);
            if (context.plans.size() > before) target.push_back(NodeSetTraits<NodeSet>::unionOf(left, right));
        }
    }
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* fullPlanOrGreedy(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph)
// The plan of all relations, else greedy operator ordering afresh
{
    if (JoinTree* plan = context.plans.find(NodeSetTraits<NodeSet>::full(graph.relationCount(), graph.relationCount()))) return plan;
    return joinOrderGOO(context, graph);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* joinOrderDPSize(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph)
// Pass by pass over the sizes, the left size ascending
{
    auto lists = startDPSize(context, graph);
    uint32_t n = graph.relationCount();
    for (uint32_t size = 2; size <= n; ++size)
        for (uint32_t leftSize = 1; leftSize < size; ++leftSize)
            offerDPSizePairs(context, lists[leftSize - 1], lists[size - leftSize - 1], lists[size - 1]);
    return fullPlanOrGreedy(context, graph);
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* joinOrderDPSizeLinear(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph)
// Pass by pass, each set of the previous size joined with every single relation
{
    auto lists = startDPSize(context, graph);
    uint32_t n = graph.relationCount();
    for (uint32_t size = 2; size <= n; ++size)
        offerDPSizePairs(context, lists[size - 2], lists[0], lists[size - 1]);
    return fullPlanOrGreedy(context, graph);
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
