#pragma once
//---------------------------------------------------------------------------
#include "cts/optimizer/JoinOrderInput.hpp"
#include "cts/optimizer/JoinTree.hpp"
#include "cts/optimizer/NodeSet.hpp"
#include "infra/osdep/MemoryBudget.hpp"
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class Transaction;
//---------------------------------------------------------------------------
/// Bounds one join-ordering run by its statement, whose search may grow
/// without end (dynamic programming over a large query): every few thousand
/// steps it raises the statement's cancellation error once the statement is
/// canceled, and charges the growth of the run's memory to the statement's
/// memory budget, which raises 53200 past its limit. What it charged goes
/// back when it is destroyed. Without a current transaction it bounds nothing.
class JoinOrderBudget {
    /// The steps between two checks
    static constexpr uint32_t checkInterval = 4096;
    /// The statement's transaction, or null
    Transaction* transaction;
    /// The steps since the last check
    uint32_t steps = 0;
    /// The charge to the transaction's memory budget
    MemoryCharge charge;

    public:
    /// Constructor; for the calling thread's current transaction
    JoinOrderBudget();
    JoinOrderBudget(const JoinOrderBudget&) = delete;
    JoinOrderBudget& operator=(const JoinOrderBudget&) = delete;

    /// Counts a step; at every checkInterval-th, check(bytes())
    template <typename Bytes>
    void step(Bytes&& bytes) {
        if (++steps < checkInterval) [[likely]]
            return;
        steps = 0;
        check(bytes());
    }
    /// Raises the cancellation error of a canceled statement, then brings
    /// the charge up to the bytes the run holds (53200 past the limit)
    void check(uint64_t bytes);
};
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
    /// The bytes the table holds, about: its nodes and buckets
    uint64_t memoryBytes(uint32_t relations) const {
        uint64_t setBytes = std::is_trivially_copyable_v<NodeSet> ? 0 : 16 + (uint64_t(relations) + 63) / 64 * 8;
        return entries.size() * (sizeof(std::pair<const NodeSet, JoinTree>) + 2 * sizeof(void*) + setBytes) + entries.bucket_count() * sizeof(void*);
    }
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
    /// The number of pool blocks
    uint64_t blockCount = 0;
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
    /// Bounds the run by its statement's cancellation and memory budget
    JoinOrderBudget budget;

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
    /// Counts a step of the search for the budget: offers and the probes of
    /// enumerations that may offer nothing for long
    void step() {
        budget.step([this] { return memoryBytes(); });
    }
    /// The bytes the run holds, about: the plan table and the pool
    uint64_t memoryBytes() const;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
