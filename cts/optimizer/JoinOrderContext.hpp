#pragma once
//---------------------------------------------------------------------------
#include "cts/optimizer/JoinOrderInput.hpp"
#include "cts/optimizer/JoinTree.hpp"
#include "cts/optimizer/NodeSet.hpp"
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// The best join tree found per node set of one join-ordering run. The
/// trees live in the table's nodes and never move while it grows, so
/// algorithms keep pointers to entries across insertions.
template <typename NodeSet>
class PlanTable {
    /// The plan-table hash of the width
    struct Hash {
        /// The hash
        size_t operator()(const NodeSet& set) const { return static_cast<size_t>(NodeSetTraits<NodeSet>::hash(set)); }
    };
    /// Set equality of the width
    struct Equal {
        /// Same members?
        bool operator()(const NodeSet& a, const NodeSet& b) const { return NodeSetTraits<NodeSet>::equals(a, b); }
    };
    /// The entries
    std::unordered_map<NodeSet, JoinTree, Hash, Equal> entries;

    public:
    /// Constructor: one bucket, maximum load factor 1
    PlanTable() : entries(1) { entries.max_load_factor(1.0); }

    /// The entry of s, or null
    JoinTree* find(const NodeSet& s) {
        auto position = entries.find(s);
        return (position == entries.end()) ? nullptr : &position->second;
    }
    /// The entry of s, inserted without inputs, cardinality and cost 0 when absent
    JoinTree& get(const NodeSet& s) { return entries[s]; }
    /// The number of node sets in the table
    size_t size() const { return entries.size(); }
    /// Removes every entry; the buckets stay
    void clear() { entries.clear(); }
};
//---------------------------------------------------------------------------
/// The state of one join-ordering run over a graph of one node-set width:
/// the plan table, the pool of further join trees, the leaves of the
/// relations and the left side of the pairs being offered. Every tree it
/// hands out stays valid until the next reset or its destruction.
template <typename NodeSet>
class JoinOrderContext {
    /// The number of tree records in one pool block
    static constexpr unsigned blockSize = 1000;
    /// A block of pooled tree records
    struct Block {
        /// The block allocated before
        std::unique_ptr<Block> previous;
        /// The records
        JoinTree records[blockSize];
    };
    /// The newest pool block
    std::unique_ptr<Block> blocks;
    /// The free records, linked through their left input
    JoinTree* freeList = nullptr;

    public:
    /// Makes new join cardinalities exact, null when the run has none; not
    /// owned. Gets the tree and the node set's store key.
    const CardinalityRefiner* refiner = nullptr;
    /// Trees whose cardinality the refiner did not declare final
    std::unordered_set<JoinTree*> pending;
    /// The leaves of the relations, by relation number
    std::vector<JoinTreeLeaf> leaves;
    /// The best tree per node set
    PlanTable<NodeSet> plans;
    /// The graph of the run; not owned
    const JoinOrderInput<NodeSet>* graph = nullptr;
    /// The left side of the pairs being offered
    NodeSet left{};
    /// The tree of left, normally its plan-table entry
    JoinTree* leftTree = nullptr;

    /// Constructor
    JoinOrderContext();
    /// Destructor
    ~JoinOrderContext();
    JoinOrderContext(const JoinOrderContext&) = delete;
    JoinOrderContext& operator=(const JoinOrderContext&) = delete;

    /// Discards every tree and seeds the table with the base relations of g
    void reset(const JoinOrderInput<NodeSet>& g);
    /// Offers the join of left with s2 (tree t2); returns the entry of the
    /// union when it was created or became strictly cheaper, else null
    JoinTree* emitPair(const NodeSet& s2, JoinTree* t2);
    /// A record from the pool; the caller sets all its fields
    JoinTree* allocateTree();
    /// Returns a record to the pool
    void releaseTree(JoinTree* tree);
    /// Frees every pool block
    void releaseAllTrees();
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
