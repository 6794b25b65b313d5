/*
 * Completes a hypergraph of relations with cross products until it is connected, and estimates the
 * cardinality of joined relation sets on it. The adjacency lists point into the edge vector, so
 * makeConnected rebuilds them after adding edges, and both estimates rely on them being current.
 * joinCardinality derives a join from the two input cardinalities where one edge decides it, and
 * otherwise falls back to estimateCardinality, which replays the edges inside the set over a
 * union-find.
 */
#include "cts/optimizer/JoinOrderInput.hpp"
#include "infra/util/UnionFind.hpp"
#include <algorithm>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
template <typename NodeSet>
bool JoinOrderInput<NodeSet>::Edge::connects(const NodeSet& a, const NodeSet& b, bool* flipped) const
// Left in a and right in b, else left in b and right in a
{
    using Traits = NodeSetTraits<NodeSet>;
    // Written before the tests, so a caller may pass an uninitialised flag, as joinCardinality
    // does.
    if (flipped) *flipped = false;
    if (Traits::isSubset(left, a) && Traits::isSubset(right, b)) return true;
    if (Traits::isSubset(left, b) && Traits::isSubset(right, a)) {
        if (flipped) *flipped = true;
        return true;
    }
    return false;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
bool JoinOrderInput<NodeSet>::Edge::containedIn(const NodeSet& s) const
// Both sides subsets of s
{
    using Traits = NodeSetTraits<NodeSet>;
    return Traits::isSubset(left, s) && Traits::isSubset(right, s);
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void JoinOrderInput<NodeSet>::buildAdjacency()
// Each edge is listed under the lowest member of its left, then of its right side
{
    using Traits = NodeSetTraits<NodeSet>;
    adjacency.assign(relationCount(), {});
    for (auto& edge : edges) {
        edge.simple = Traits::count(edge.left) == 1 && Traits::count(edge.right) == 1;
        // Both sides must be non-empty. An edge {1,3} to {2} is listed under 1 and 2 but not under
        // 3, so a lookup has to go through the lowest members.
        adjacency[Traits::lowest(edge.left)].push_back(&edge);
        adjacency[Traits::lowest(edge.right)].push_back(&edge);
    }
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void JoinOrderInput<NodeSet>::makeConnected()
// Merges components along the edges while any edge can merge two; else joins the
// last merged component (the anchor) with the lowest other one by a cross product
{
    using Traits = NodeSetTraits<NodeSet>;
    buildAdjacency();
    uint32_t n = relationCount();
    size_t originalEdges = edges.size();
    UnionFind components(n);
    std::vector<NodeSet> slots;
    slots.reserve(n);
    for (uint32_t relation = 0; relation < n; ++relation) slots.push_back(Traits::single(relation, n));
    uint32_t remaining = n;
    uint32_t anchor = 0;
    // Both arguments must be component roots, since the one that unite does not return is taken as
    // the absorbed root. Its slot is emptied, so a non-empty slot marks a live component.
    auto merge = [&](uint32_t first, uint32_t second) {
        uint32_t root = components.unite(first, second);
        uint32_t other = (root == first) ? second : first;
        Traits::unionWith(slots[root], slots[other]);
        slots[other] = Traits::empty(n);
        --remaining;
        anchor = root;
    };
    // Indices into edges; the cross-product edges added below never join the work list
    std::vector<size_t> work;
    for (size_t index = 0; index < originalEdges; ++index) work.push_back(index);
    while (remaining > 1) {
        bool merged = false;
        for (size_t position = 0; position < work.size();) {
            auto& edge = edges[work[position]];
            uint32_t a = components.find(Traits::lowest(edge.left)), b = components.find(Traits::lowest(edge.right));
            if (a == b) {
                // Both lowest members already share a component, so this edge can never merge two.
                // The last entry takes its place and position stays, so that entry is examined
                // next.
                work[position] = work.back();
                work.pop_back();
            } else if (Traits::isSubset(edge.left, slots[a]) && Traits::isSubset(edge.right, slots[b])) {
                merge(a, b);
                merged = true;
                // The merge changed the slots, so edges passed over earlier may fit now and the
                // scan restarts.
                break;
            } else {
                ++position;
            }
        }
        if (merged) continue;
        // No edge can merge two components. With edges 0-1 and 2-3 over four relations, {2,3} is
        // merged last and becomes the anchor, so the new edge runs from {2,3} to {0,1}.
        uint32_t other = 0;
        while (other == anchor || Traits::isEmpty(slots[other])) ++other;
        Edge crossProduct{slots[anchor], slots[other], JoinSelectivity{1.0, 0.0, 0.0, JoinType::Inner, false}, false};
        edges.push_back(std::move(crossProduct));
        merge(anchor, other);
    }
    // push_back may have moved the edges, which leaves the old adjacency pointers dangling; the
    // new edges also need their simple flag and list entries.
    if (edges.size() > originalEdges) buildAdjacency();
}
//---------------------------------------------------------------------------
template <typename NodeSet>
double JoinOrderInput<NodeSet>::estimateCardinality(const NodeSet& s) const
// Applies the edges inside s by ascending selectivity, each once both its sides lie
// in joined components; hyperedges that cannot apply yet wait for another pass
{
    using Traits = NodeSetTraits<NodeSet>;
    uint32_t n = relationCount();
    UnionFind components(n);
    std::vector<NodeSet> members(n);
    std::vector<double> rows(n);
    std::vector<const Edge*> pending;
    Traits::forEach(s, [&](uint32_t relation) {
        members[relation] = Traits::single(relation, n);
        rows[relation] = cardinalities[relation];
        // Inside s an edge is listed under both of its lowest members; take it under its left one
        for (auto* edge : adjacency[relation])
            if (Traits::lowest(edge->left) == relation && edge->containedIn(s)) pending.push_back(edge);
    });
    // The order matters because an edge whose ends are already joined is dropped below: in a
    // triangle of simple edges, the two most selective ones apply and the third adds nothing. Ties
    // keep their collection order.
    std::stable_sort(pending.begin(), pending.end(), [](const Edge* a, const Edge* b) { return a->selectivity.selectivity < b->selectivity.selectivity; });

    std::vector<const Edge*> kept;
    while (!pending.empty()) {
        bool applied = false;
        kept.clear();
        for (auto* edge : pending) {
            uint32_t a = components.find(Traits::lowest(edge->left)), b = components.find(Traits::lowest(edge->right));
            if (a == b) continue;
            // A simple edge needs no subset test, as each side is just the relation that find was
            // called with.
            if (edge->simple || (Traits::isSubset(edge->left, members[a]) && Traits::isSubset(edge->right, members[b]))) {
                double joined = edge->selectivity.outputCardinality(rows[a], rows[b]);
                uint32_t root = components.unite(a, b);
                members[root] = Traits::unionOf(members[a], members[b]);
                rows[root] = joined;
                applied = true;
            } else {
                kept.push_back(edge);
            }
        }
        // A pass without a join leaves the components unchanged, so another pass would defer the
        // same edges forever.
        if (!applied) break;
        pending.swap(kept);
    }

    double result = rows[components.find(Traits::lowest(s))];
    for (auto& filter : filters)
        if (Traits::isSubset(filter.set, s)) result *= filter.selectivity;
    return result;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
bool JoinOrderInput<NodeSet>::joinCardinality(const NodeSet& a, const NodeSet& b, double& out, double cardA, double cardB) const
// One connecting edge and no straddling edge: the edge's output times the new filters;
// otherwise the full estimate of the union
{
    using Traits = NodeSetTraits<NodeSet>;
    // A connecting edge has one side within each set, so it is listed exactly once under the
    // members of either. Scanning the smaller set therefore finds it, and never counts it twice.
    const NodeSet& small = (Traits::count(a) < Traits::count(b)) ? a : b;
    bool connected = false, several = false;
    double joined = 0;
    Traits::forEach(small, [&](uint32_t relation) {
        // The return in the loop below leaves only the current relation's call, so this skips the
        // remaining ones.
        if (several) return;
        for (auto* edge : adjacency[relation]) {
            bool flipped;
            if (!edge->connects(a, b, &flipped)) continue;
            if (connected) {
                several = true;
                return;
            }
            connected = true;
            // The selectivity is oriented left to right, so cardB goes first when the edge's left
            // side lies in b.
            joined = flipped ? edge->selectivity.outputCardinality(cardB, cardA) : edge->selectivity.outputCardinality(cardA, cardB);
        }
    });
    if (!connected) {
        out = cardA * cardB;
        return false;
    }
    NodeSet both = Traits::unionOf(a, b);
    if (several) {
        out = estimateCardinality(both);
        return true;
    }
    // With a = {0,1} and b = {2,3}, an edge {0,2} to {3} lies inside the union, but neither
    // connects a with b nor fits in one of them. The product of a single edge would ignore it.
    bool straddles = false;
    Traits::forEach(small, [&](uint32_t relation) {
        for (auto* edge : adjacency[relation])
            if (!straddles && edge->containedIn(both) && !edge->connects(a, b) && !edge->containedIn(a) && !edge->containedIn(b)) straddles = true;
    });
    if (straddles) {
        out = estimateCardinality(both);
        return true;
    }
    // Only filters that this join completes count here: 100 joined rows and a filter of 0.5 over
    // one relation from each side give 50.
    for (auto& filter : filters)
        if (Traits::isSubset(filter.set, both) && !Traits::isSubset(filter.set, a) && !Traits::isSubset(filter.set, b)) joined *= filter.selectivity;
    out = joined;
    return true;
}
//---------------------------------------------------------------------------
template struct JoinOrderInput<BitSet64>;
// The member templates are defined in this source file, so another node-set type needs its own
// instantiation here to link.
template struct JoinOrderInput<BitSet128>;
template struct JoinOrderInput<DynamicBitSet>;
template struct JoinOrderInput<IndexSet>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
