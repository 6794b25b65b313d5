#pragma once
//---------------------------------------------------------------------------
#include "cts/optimizer/JoinOrderContext.hpp"
#include "cts/optimizer/NodeSet.hpp"
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A unit that IKKBZ places into an order: a base relation, or the
/// left-deep plan of the far side of a hyperedge
template <typename NodeSet>
struct IKKBZItem {
    /// The relations it covers
    NodeSet set;
    /// The plan producing them; a plan-table entry for a base relation
    JoinTree* plan;
    /// The relations in the order the plan joins them
    std::vector<uint32_t> relations;
    /// The plan's estimated cardinality
    double cardinality;
    /// The plan's cost; 0 for a base relation
    double cost;
};
//---------------------------------------------------------------------------
/// A node of a precedence tree and, after linearisation, of a chain
template <typename NodeSet>
struct PrecedenceNode {
    /// The children; a chain node has at most one
    std::vector<std::unique_ptr<PrecedenceNode>> children;
    /// The items in order; several after merges; owned by the item table
    std::vector<IKKBZItem<NodeSet>*> items;
    /// The relations that must be joined before this node
    NodeSet required;
    /// The output factor of the cost model
    double T;
    /// The cost of the cost model
    double C;
    /// The union of the items' sets
    NodeSet set;

    /// The rank of the cost model: (T - 1) / C, 0 when C is not positive
    double rank() const { return (C > 0) ? (T - 1.0) / C : 0.0; }
};
//---------------------------------------------------------------------------
/// The state IKKBZ and its bushy variant share over all roots of one run:
/// the minimum spanning tree of the hypergraph by selectivity, the items of
/// the relations and hyperedge far sides, and the precedence trees and
/// their linearisation by rank.
template <typename NodeSet>
class IKKBZOrdering {
    public:
    /// The edge type
    using Edge = typename JoinOrderInput<NodeSet>::Edge;
    /// A precedence node
    using Node = PrecedenceNode<NodeSet>;
    /// An item
    using Item = IKKBZItem<NodeSet>;

    private:
    /// The key of an item: (from set, target set)
    struct ItemKey {
        /// The side a hyperedge is entered from; empty for a base relation
        NodeSet from;
        /// The relations the item covers
        NodeSet target;
    };
    /// Hashes item keys
    struct ItemKeyHash {
        /// The hash
        uint64_t operator()(const ItemKey& key) const;
    };
    /// Compares item keys
    struct ItemKeyEqual {
        /// Equal?
        bool operator()(const ItemKey& a, const ItemKey& b) const;
    };
    /// Hyperedges waiting for the rest of their near side, with the relations
    /// still missing, in the order they were entered
    using PendingHyperedges = std::vector<std::pair<const Edge*, NodeSet>>;

    /// The context
    JoinOrderContext<NodeSet>& context;
    /// The graph
    const JoinOrderInput<NodeSet>& graph;
    /// The number of relations
    uint32_t n;
    /// The items by (from set, target set)
    using IKKBZItemTable = std::unordered_map<ItemKey, std::unique_ptr<Item>, ItemKeyHash, ItemKeyEqual>;
    /// The items by key
    IKKBZItemTable items;

    /// Chooses the spanning-tree edges (Kruskal by ascending selectivity)
    void buildSpanningTree();
    /// Stores the base item of every relation under (empty set, {relation})
    void buildItemTable();

    /// Builds the node for target entered from `from` over an edge of
    /// selectivity s, with its subtree, avoiding edges touching excluded
    std::unique_ptr<Node> buildPrecedenceNode(const NodeSet& from, const NodeSet& target, const NodeSet& placed, const NodeSet& excluded, double s, PendingHyperedges& pending);
    /// Builds the compound item of the far side of a hyperedge entered from near
    Item& buildHyperedgeItem(const NodeSet& near, const NodeSet& far, const NodeSet& placed);

    public:
    /// The spanning tree's edges in the order they were chosen
    std::vector<const Edge*> spanningTree;

    /// Constructor: builds the spanning tree and the items of the relations.
    /// The context must have been reset for the graph.
    IKKBZOrdering(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph);
    /// Destructor
    ~IKKBZOrdering();

    /// Does the spanning tree reach every relation?
    bool spansGraph() const { return spanningTree.size() + 1 >= n; }
    /// The precedence tree rooted at a relation
    std::unique_ptr<Node> buildPrecedenceTree(uint32_t root);
    /// Turns the node's subtree into a chain ordered by rank, holding back
    /// nodes whose requirements concern the subtree; returns the relations
    /// below it together with placed
    NodeSet linearize(Node& node, const NodeSet& placed);
    /// Merges a child into its parent along the chain while the child's rank
    /// is lower and its requirements lie in placed
    void normalizeChain(Node& node, const NodeSet& placed);
    /// A new join of two plans from the context's pool, estimated on the
    /// graph whether or not an edge connects them
    JoinTree* joinPlans(JoinTree* left, const NodeSet& leftSet, JoinTree* right, const NodeSet& rightSet);
    /// The relations of a chain in order: nodes, their items, the items' relations
    static std::vector<uint32_t> chainRelations(const Node& chain);
};
//---------------------------------------------------------------------------
/// Resets the context and, for every relation as root, linearises the
/// root's precedence tree and turns the chain into a plan with planOfChain
/// (null when the chain cannot be planned). Returns the cheapest plan (the
/// lower root on ties); null without relations. When no plan covers every
/// relation (a graph that was not made connected), the result of
/// joinOrderGOO on the same context.
template <typename NodeSet>
JoinTree* cheapestIKKBZPlan(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, const std::function<JoinTree*(IKKBZOrdering<NodeSet>& ordering, const PrecedenceNode<NodeSet>& chain)>& planOfChain);
//---------------------------------------------------------------------------
/// IKKBZ over a hypergraph: for every relation as root, the left-deep order
/// of the spanning tree's precedence tree by rank; the cheapest plan over
/// all roots (the lower root on ties). Null without relations; when the
/// spanning tree does not reach every relation (a graph that was not made
/// connected), the result of joinOrderGOO on the same context.
template <typename NodeSet>
JoinTree* joinOrderIKKBZ(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
