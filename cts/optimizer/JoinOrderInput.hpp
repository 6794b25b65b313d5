#pragma once
//---------------------------------------------------------------------------
#include "cts/algebra/estimation/Selectivities.hpp"
#include "cts/optimizer/JoinTree.hpp"
#include "cts/optimizer/NodeSet.hpp"
#include <cstdint>
#include <functional>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class ExactCardinalityStore;
//---------------------------------------------------------------------------
// The query graph that join ordering works on: relation cardinalities,
// hyperedges with their selectivities and the filters, in one node-set
// width. The operator-side QueryGraph fills it; makeConnected completes it
// before an algorithm runs.
//---------------------------------------------------------------------------
/// The input of join enumeration over the relations of one query graph
template <typename NodeSet>
struct JoinOrderInput {
    /// One hyperedge between two disjoint, non-empty sets
    struct Edge {
        /// The relations on the edge's left side
        NodeSet left;
        /// The relations on the edge's right side
        NodeSet right;
        /// The selectivities of the edge's predicate, oriented left to right
        JoinSelectivity selectivity;
        /// Do both sides hold one relation each? Set by buildAdjacency.
        bool simple = false;

        /// Does the edge join a with b (left in a, right in b), or b with a
        /// (then flipped, when given, is set)?
        bool connects(const NodeSet& a, const NodeSet& b, bool* flipped = nullptr) const;
        /// Do both sides lie in s?
        bool containedIn(const NodeSet& s) const;
    };
    /// One filter
    struct Filter {
        /// The relations the predicate references
        NodeSet set;
        /// The fraction of rows that pass
        double selectivity;
    };

    /// The cardinality of each relation, by relation number
    std::vector<double> cardinalities;
    /// By relation number, does the relation yield at most one row? Shorter
    /// than cardinalities (or empty) when the rest do not
    std::vector<bool> singleRows;
    /// The hyperedges in graph order, then the cross-product edges of makeConnected
    std::vector<Edge> edges;
    /// The filters in graph order
    std::vector<Filter> filters;
    /// Per relation, the edges with a side whose lowest member it is, in
    /// edge order; pointers into edges, rebuilt after every change of edges
    std::vector<std::vector<const Edge*>> adjacency;
    /// The source of exact counts, null when none
    ExactCardinalityStore* store = nullptr;

    /// Constructor
    explicit JoinOrderInput(ExactCardinalityStore* store) : store(store) {}

    /// The number of relations, the width of the graph's dynamic node sets
    uint32_t relationCount() const { return static_cast<uint32_t>(cardinalities.size()); }
    /// Does the relation yield at most one row?
    bool isSingleRow(uint32_t relation) const { return relation < singleRows.size() && singleRows[relation]; }
    /// Rebuilds the adjacency lists and the simple flags from the edges
    void buildAdjacency();
    /// Adds cross-product edges until the edges connect all relations and
    /// rebuilds the adjacency lists; called once after filling
    void makeConnected();
    /// The cardinality of the relations of s joined by the edges inside s
    /// and filtered by the filters over them; s is not empty and connected
    double estimateCardinality(const NodeSet& s) const;
    /// The cardinality of joining the disjoint non-empty sets a and b, of
    /// cardinalities cardA and cardB, into out; false when no edge connects
    /// them (out is then the cross product)
    bool joinCardinality(const NodeSet& a, const NodeSet& b, double& out, double cardA, double cardB) const;
};
//---------------------------------------------------------------------------
/// Makes the cardinality of an entry exact; the key is the entry's node set
/// (nodeSetStoreKey). False only after a failed count.
using CardinalityRefiner = std::function<bool(JoinTree& entry, uint64_t key)>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
