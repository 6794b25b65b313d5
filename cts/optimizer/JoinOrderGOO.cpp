#include "cts/optimizer/JoinOrderGOO.hpp"
#include "cts/optimizer/JoinOrderContext.hpp"
#include "infra/util/FormatText.hpp"
#include "infra/util/UnionFind.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <unordered_map>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
constexpr const char* joinOrderGOOSource = "cts/optimizer/JoinOrderGOO.cpp";
//---------------------------------------------------------------------------
/// One edge of the graph with the estimate of the two components it stood
/// for when it was last estimated
template <typename NodeSet>
struct GooCandidate {
    /// The edge; not owned
    const typename JoinOrderInput<NodeSet>::Edge* edge;
    /// The component root of the edge's left side at the last estimate; n before any
    uint32_t leftRoot;
    /// The component root of the edge's right side at the last estimate; n before any
    uint32_t rightRoot;
    /// The left component's set at the last estimate
    NodeSet leftSet;
    /// The right component's set at the last estimate
    NodeSet rightSet;
    /// The estimated join cardinality; -1 when not joinable or not estimated
    double cardinality;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* joinOrderGOO(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph)
// Greedy joins by the smallest estimated result, estimates reused while both
// components stay the same; every edge visit counts a step of the budget
{
    context.reset(graph);
    uint32_t n = graph.relationCount();
    UnionFind components(n);
    std::vector<NodeSet> componentSets;
    std::vector<JoinTree*> componentTrees;
    componentSets.reserve(n);
    componentTrees.reserve(n);
    for (uint32_t relation = 0; relation < n; ++relation) {
        componentSets.push_back(NodeSetTraits<NodeSet>::single(relation, n));
        componentTrees.push_back(&context.plans.get(componentSets.back()));
    }
    std::vector<GooCandidate<NodeSet>> candidates;
    candidates.reserve(graph.edges.size());
    for (auto& edge : graph.edges) candidates.push_back({&edge, n, n, NodeSetTraits<NodeSet>::empty(n), NodeSetTraits<NodeSet>::empty(n), -1.0});
    if (n == 0) return nullptr;
    if (n == 1) return componentTrees[0];

    std::unordered_map<uint64_t, double> estimates;
    for (uint32_t componentCount = n;;) {
        estimates.clear();
        double bestCardinality = -1.0;
        uint32_t bestLeft = 0, bestRight = 0;
        for (size_t index = 0; index < candidates.size();) {
            // A merge visits every edge left, so a large graph runs long
            context.step();
            auto& candidate = candidates[index];
            uint32_t left = components.find(NodeSetTraits<NodeSet>::lowest(candidate.edge->left));
            uint32_t right = components.find(NodeSetTraits<NodeSet>::lowest(candidate.edge->right));
            if (left == right) {
                if (index + 1 != candidates.size()) candidate = std::move(candidates.back());
                candidates.pop_back();
                continue;
            }
            if (candidate.leftRoot != left || candidate.rightRoot != right || !NodeSetTraits<NodeSet>::equals(candidate.leftSet, componentSets[left]) || !NodeSetTraits<NodeSet>::equals(candidate.rightSet, componentSets[right])) {
                // Candidates of one ordered pair of components share the estimate
                auto [estimate, fresh] = estimates.try_emplace((uint64_t(left) << 32) | right, -1.0);
                if (fresh && !graph.joinCardinality(componentSets[left], componentSets[right], estimate->second, componentTrees[left]->cardinality, componentTrees[right]->cardinality)) estimate->second = -1.0;
                double cardinality = estimate->second;
                candidate.leftRoot = left;
                candidate.rightRoot = right;
                candidate.leftSet = componentSets[left];
                candidate.rightSet = componentSets[right];
                candidate.cardinality = cardinality;
            }
            if (candidate.cardinality >= 0 && (bestCardinality < 0 || candidate.cardinality < bestCardinality)) {
                bestCardinality = candidate.cardinality;
                bestLeft = left;
                bestRight = right;
            }
            ++index;
        }
        if (bestCardinality < 0) throw RuntimeException(sqlstate::InternalError, sourceMessage(joinOrderGOOSource, "join graph is not connected"));

        JoinTree* join = context.allocateTree();
        join->left = componentTrees[bestLeft];
        join->right = componentTrees[bestRight];
        join->cardinality = bestCardinality;
        join->cost = join->left->cost + join->right->cost + join->cardinality;
        uint32_t root = components.unite(bestLeft, bestRight);
        uint32_t other = (root == bestLeft) ? bestRight : bestLeft;
        NodeSetTraits<NodeSet>::unionWith(componentSets[root], componentSets[other]);
        componentTrees[root] = join;
        componentTrees[other] = nullptr;
        if (--componentCount == 1) return join;
    }
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* fullPlanOrGOO(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph)
// A lookup, else greedy ordering afresh
{
    uint32_t n = graph.relationCount();
    if (JoinTree* plan = context.plans.find(NodeSetTraits<NodeSet>::full(n, n))) return plan;
    return joinOrderGOO(context, graph);
}
//---------------------------------------------------------------------------
template JoinTree* joinOrderGOO<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& graph);
template JoinTree* fullPlanOrGOO<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& graph);
template JoinTree* joinOrderGOO<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& graph);
template JoinTree* fullPlanOrGOO<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& graph);
template JoinTree* joinOrderGOO<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& graph);
template JoinTree* fullPlanOrGOO<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& graph);
template JoinTree* joinOrderGOO<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& graph);
template JoinTree* fullPlanOrGOO<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& graph);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
