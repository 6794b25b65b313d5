#include "cts/optimizer/JoinOrderDPhyp.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The csg-cmp enumeration over the hypergraph of one graph
template <typename NodeSet>
class DPhypEnumeration {
    using Traits = NodeSetTraits<NodeSet>;

    /// The run's context
    JoinOrderContext<NodeSet>& context;
    /// The graph
    const JoinOrderInput<NodeSet>& graph;
    /// The number of relations
    uint32_t n;

    public:
    /// Constructor
    DPhypEnumeration(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph) : context(context), graph(graph), n(graph.relationCount()) {}

    /// One representative (lowest member) per hyperedge leaving s, skipping
    /// edges that reach into x or into a representative already collected
    NodeSet neighbourhood(const NodeSet& s, const NodeSet& x) const;
    /// Offers left ⋈ c when c is solved
    void emitFor(const NodeSet& c);
    /// Offers s1 with every connected complement
    void emitCsg(const NodeSet& s1);
    /// Grows s within its neighbourhood: a complement of left (offering each
    /// growth), or else a connected subgraph (emitting each with its complements)
    template <bool complement>
    void enumerateRec(const NodeSet& s, const NodeSet& x);
    /// Counts the subgraphs grown from s up to limit
    uint64_t countRec(const NodeSet& s, const NodeSet& x, uint64_t count, uint64_t limit) const;
    /// The whole enumeration; the tree of all relations or null
    JoinTree* run();
    /// The count of the whole enumeration, stopped at limit
    uint64_t count(uint64_t limit) const;
};
//---------------------------------------------------------------------------
template <typename NodeSet>
NodeSet DPhypEnumeration<NodeSet>::neighbourhood(const NodeSet& s, const NodeSet& x) const
// Edges in stored order, each side tested in turn against s ∪ x ∪ the representatives so far
{
    NodeSet result = Traits::empty(n);
    NodeSet excluded = Traits::unionOf(s, x);
    for (auto& edge : graph.edges) {
        if (Traits::isSubset(edge.left, s) && !Traits::intersectsUnion(edge.right, excluded, result)) Traits::insert(result, Traits::lowest(edge.right));
        if (Traits::isSubset(edge.right, s) && !Traits::intersectsUnion(edge.left, excluded, result)) Traits::insert(result, Traits::lowest(edge.left));
    }
    return result;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void DPhypEnumeration<NodeSet>::emitFor(const NodeSet& c)
// Unsolved or unconnected complements have no entry
{
    context.step();
    if (JoinTree* tree = context.plans.find(c)) context.emitPair(c, tree);
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void DPhypEnumeration<NodeSet>::emitCsg(const NodeSet& s1)
// Complements start at single neighbours, highest first, excluding the lower neighbours
{
    context.step();
    JoinTree* tree = context.plans.find(s1);
    if (!tree) return;
    context.left = s1;
    context.leftTree = tree;
    NodeSet x = Traits::unionOf(s1, Traits::full(Traits::lowest(s1), n));
    NodeSet neighbours = neighbourhood(s1, x);
    Traits::forEachDescending(neighbours, [&](uint32_t v) {
        NodeSet s2 = Traits::single(v, n);
        NodeSet x2 = x;
        Traits::forEach(neighbours, [&](uint32_t lower) {
            if (lower < v) Traits::insert(x2, lower);
        });
        emitFor(s2);
        enumerateRec<true>(s2, x2);
    });
}
//---------------------------------------------------------------------------
template <typename NodeSet>
template <bool complement>
void DPhypEnumeration<NodeSet>::enumerateRec(const NodeSet& s, const NodeSet& x)
// All growths are visited before any is grown further
{
    NodeSet neighbours = neighbourhood(s, x);
    if (Traits::isEmpty(neighbours)) return;
    Traits::forEachSubset(neighbours, [&](const NodeSet& e) {
        if constexpr (complement)
            emitFor(Traits::unionOf(s, e));
        else
            emitCsg(Traits::unionOf(s, e));
        return true;
    });
    NodeSet x2 = Traits::unionOf(x, neighbours);
    Traits::forEachSubset(neighbours, [&](const NodeSet& e) {
        enumerateRec<complement>(Traits::unionOf(s, e), x2);
        return true;
    });
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* DPhypEnumeration<NodeSet>::run()
// Start relations from the highest down, each excluding the lower ones
{
    context.reset(graph);
    for (uint32_t v = n; v-- > 0;) {
        NodeSet start = Traits::single(v, n);
        emitCsg(start);
        enumerateRec<false>(start, Traits::full(v, n));
    }
    return context.plans.find(Traits::full(n, n));
}
//---------------------------------------------------------------------------
template <typename NodeSet>
uint64_t DPhypEnumeration<NodeSet>::countRec(const NodeSet& s, const NodeSet& x, uint64_t count, uint64_t limit) const
// The sets of the connected-subgraph growth in its order
{
    NodeSet neighbours = neighbourhood(s, x);
    if (Traits::isEmpty(neighbours)) return count;
    NodeSet x2 = Traits::unionOf(x, neighbours);
    Traits::forEachSubset(neighbours, [&](const NodeSet& e) {
        if (++count >= limit) return false;
        count = countRec(Traits::unionOf(s, e), x2, count, limit);
        return count < limit;
    });
    return count;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
uint64_t DPhypEnumeration<NodeSet>::count(uint64_t limit) const
// The start sets and their growths, stopped at the limit
{
    uint64_t result = 0;
    for (uint32_t v = n; v-- > 0;) {
        if (++result >= limit) return result;
        result = countRec(Traits::single(v, n), Traits::full(v, n), result, limit);
        if (result >= limit) return result;
    }
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* joinOrderDPhyp(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph)
// See DPhypEnumeration
{
    return DPhypEnumeration<NodeSet>(context, graph).run();
}
//---------------------------------------------------------------------------
template <typename NodeSet>
uint64_t countConnectedSubgraphs(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, uint64_t limit)
// The enumeration of joinOrderDPhyp without offers
{
    context.graph = &graph;
    return DPhypEnumeration<NodeSet>(context, graph).count(limit);
}
//---------------------------------------------------------------------------
template JoinTree* joinOrderDPhyp<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& graph);
template JoinTree* joinOrderDPhyp<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& graph);
template JoinTree* joinOrderDPhyp<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& graph);
template JoinTree* joinOrderDPhyp<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& graph);
template uint64_t countConnectedSubgraphs<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& graph, uint64_t limit);
template uint64_t countConnectedSubgraphs<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& graph, uint64_t limit);
template uint64_t countConnectedSubgraphs<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& graph, uint64_t limit);
template uint64_t countConnectedSubgraphs<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& graph, uint64_t limit);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
