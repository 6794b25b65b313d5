#include "cts/optimizer/JoinOrderQuickPick.hpp"
#include "cts/optimizer/JoinOrderContext.hpp"
#include "cts/optimizer/JoinOrderGOO.hpp"
#include "infra/util/UnionFind.hpp"
#include <numeric>
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The generator state at the start of every call
constexpr uint64_t quickPickSeed = 0x1000000000000021ull;
//---------------------------------------------------------------------------
uint64_t drawQuickPick(uint64_t& state)
// xorshift64*
{
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Dull;
}
//---------------------------------------------------------------------------
/// The components of one try
template <typename NodeSet>
struct QuickPickTry {
    /// The context
    JoinOrderContext<NodeSet>& context;
    /// The graph
    const JoinOrderInput<NodeSet>& graph;
    /// The components
    UnionFind components;
    /// The relations of each component, at its root
    std::vector<NodeSet> sets;

    /// Constructor: one component per relation
    QuickPickTry(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph);
    /// Joins along the edge when its sides lie in the components of their
    /// lowest relations; false when the edge is not usable yet. Sets root
    /// equality in inside.
    bool tryJoin(const typename JoinOrderInput<NodeSet>::Edge& edge, bool& inside);
};
//---------------------------------------------------------------------------
template <typename NodeSet>
QuickPickTry<NodeSet>::QuickPickTry(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph)
    : context(context), graph(graph), components(graph.relationCount())
// Constructor
{
    uint32_t n = graph.relationCount();
    sets.reserve(n);
    for (uint32_t relation = 0; relation < n; ++relation) sets.push_back(NodeSetTraits<NodeSet>::single(relation, n));
}
//---------------------------------------------------------------------------
template <typename NodeSet>
bool QuickPickTry<NodeSet>::tryJoin(const typename JoinOrderInput<NodeSet>::Edge& edge, bool& inside)
// Offers the join of the two components' best plans, the left side's component on the left
{
    uint32_t left = components.find(NodeSetTraits<NodeSet>::lowest(edge.left));
    uint32_t right = components.find(NodeSetTraits<NodeSet>::lowest(edge.right));
    inside = (left == right);
    if (inside) return false;
    if (!edge.simple && !(NodeSetTraits<NodeSet>::isSubset(edge.left, sets[left]) && NodeSetTraits<NodeSet>::isSubset(edge.right, sets[right]))) return false;
    context.left = sets[left];
    context.leftTree = &context.plans.get(sets[left]);
    context.emitPair(sets[right], &context.plans.get(sets[right]));
    uint32_t root = components.unite(left, right);
    uint32_t other = (root == left) ? right : left;
    NodeSetTraits<NodeSet>::unionWith(sets[root], sets[other]);
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* joinOrderQuickPick(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, uint32_t tries)
// Random spanning trees over the edges, the joins offered to the shared plan table
{
    context.reset(graph);
    uint64_t state = quickPickSeed;
    auto edgeCount = static_cast<uint32_t>(graph.edges.size());
    std::vector<uint32_t> order(edgeCount);
    std::vector<uint32_t> pending;
    for (uint32_t attempt = 0; attempt < tries; ++attempt) {
        std::iota(order.begin(), order.end(), 0u);
        for (uint32_t i = edgeCount; i >= 1; --i) std::swap(order[i - 1], order[drawQuickPick(state) % i]);
        QuickPickTry<NodeSet> run(context, graph);
        pending.clear();
        for (uint32_t edge : order) {
            bool inside;
            if (run.tryJoin(graph.edges[edge], inside)) {
                // Retry the deferred edges from the start after every join
                for (size_t position = 0; position < pending.size();) {
                    if (run.tryJoin(graph.edges[pending[position]], inside)) {
                        pending.erase(pending.begin() + static_cast<ptrdiff_t>(position));
                        position = 0;
                    } else if (inside) {
                        pending.erase(pending.begin() + static_cast<ptrdiff_t>(position));
                    } else {
                        ++position;
                    }
                }
            } else if (!inside) {
                pending.push_back(edge);
            }
        }
    }
    return fullPlanOrGOO(context, graph);
}
//---------------------------------------------------------------------------
template JoinTree* joinOrderQuickPick<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& graph, uint32_t tries);
template JoinTree* joinOrderQuickPick<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& graph, uint32_t tries);
template JoinTree* joinOrderQuickPick<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& graph, uint32_t tries);
template JoinTree* joinOrderQuickPick<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& graph, uint32_t tries);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
