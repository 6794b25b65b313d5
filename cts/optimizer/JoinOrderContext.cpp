/*
 * Keeps the working state that the join-ordering algorithms share. After reset has seeded the
 * table with one tree per relation, an algorithm sets left and leftTree and offers right sides to
 * emitPair, which keeps the cheapest tree per union. Trees outside the table come from a block
 * pool with a free list. Offers and explicit steps feed the budget, which can end the run by an
 * exception.
 */
#include "cts/optimizer/JoinOrderContext.hpp"
#include "rts/transaction/Transaction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
JoinOrderBudget::JoinOrderBudget()
    : transaction(currentTransaction()), charge(transaction ? &transaction->memoryBudget : nullptr)
// The run's memory is given back with the budget
{
}
//---------------------------------------------------------------------------
void JoinOrderBudget::check(uint64_t bytes)
// A shrunken run keeps its charge: the table's buckets stay
{
    if (!transaction) return;
    // Cancellation is tested before the charge, so a canceled statement reports that and not a
    // memory limit.
    if (transaction->canceled.load(std::memory_order_relaxed)) throw transaction->cancelError();
    charge.raiseTo(bytes);
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinOrderContext<NodeSet>::JoinOrderContext()
// Constructor
{
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinOrderContext<NodeSet>::~JoinOrderContext()
// The table before the pool blocks
{
    plans.clear();
    releaseAllTrees();
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void JoinOrderContext<NodeSet>::reset(const JoinOrderInput<NodeSet>& g)
// Leaves reserved up front so that the base-relation trees can point into the vector
{
    using Traits = NodeSetTraits<NodeSet>;
    // Only the pointer is kept: the input must outlive the run, as emitPair and memoryBytes read
    // it later.
    graph = &g;
    plans.clear();
    releaseAllTrees();
    uint32_t n = g.relationCount();
    leaves.clear();
    leaves.reserve(n);
    for (uint32_t relation = 0; relation < n; ++relation) {
        JoinTreeLeaf& leaf = leaves.emplace_back();
        leaf.cardinality = g.cardinalities[relation];
        leaf.relation = relation;
        leaf.singleRow = g.isSingleRow(relation);
        // A null right input marks a base relation, whose left points to its leaf.
        plans.get(Traits::single(relation, n)) = JoinTree{&leaf, nullptr, leaf.cardinality, 0};
    }
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* JoinOrderContext<NodeSet>::emitPair(const NodeSet& s2, JoinTree* t2)
// A known union costs one lookup and a comparison; only a new union asks the graph
{
    // May throw, and does so before the table is touched.
    step();
    NodeSet both = NodeSetTraits<NodeSet>::unionOf(left, s2);
    if (JoinTree* entry = plans.find(both)) {
        if (refiner) {
            // Works once per pending tree, as erase succeeds only the first time: asks the refiner
            // for an exact cardinality and derives the cost from it again. Both inputs must be
            // current before the costs are compared.
            auto refresh = [&](JoinTree* tree, const NodeSet& set) {
                if (!pending.erase(tree)) return;
                tree->cardinality = JoinTree::exactCountRequested;
                (*refiner)(*tree, nodeSetStoreKey(set));
                tree->cost = tree->right ? JoinTree::joinCost(*tree->left, *tree->right, tree->cardinality) : tree->left->cost + tree->cardinality;
            };
            refresh(leftTree, left);
            refresh(t2, s2);
        }
        double cost = JoinTree::joinCost(*leftTree, *t2, entry->cardinality);
        // Ties keep the old plan. The cardinality belongs to the union, not to the split, so only
        // costs compete.
        if (cost >= entry->cost) return nullptr;
        entry->left = leftTree;
        entry->right = t2;
        entry->cost = cost;
        return entry;
    }
    double cardinality;
    // A refused join returns before get, which would insert an entry; offerDPSizePairs relies on
    // the table not growing then.
    if (!graph->joinCardinality(left, s2, cardinality, leftTree->cardinality, t2->cardinality)) return nullptr;
    JoinTree& entry = plans.get(both);
    entry.left = leftTree;
    entry.right = t2;
    entry.cardinality = cardinality;
    // A false result means not final, so the tree is remembered for refinement when it is first an
    // input to a known union.
    if (refiner && !(*refiner)(entry, nodeSetStoreKey(both))) pending.insert(&entry);
    entry.cost = JoinTree::joinCost(*leftTree, *t2, entry.cardinality);
    return &entry;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* JoinOrderContext<NodeSet>::allocateTree()
// A new block threads its records onto the free list in address order
{
    if (!freeList) {
        auto block = std::make_unique<Block>();
        // The older chain moves into the new block first; assigning blocks directly would free it.
        block->previous = std::move(blocks);
        blocks = std::move(block);
        ++blockCount;
        // Runs from 999 down to 0, so record 0 is linked last and handed out first.
        for (unsigned index = blockSize; index-- > 0;) {
            blocks->records[index].left = freeList;
            freeList = &blocks->records[index];
        }
    }
    JoinTree* tree = freeList;
    freeList = tree->left;
    return tree;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void JoinOrderContext<NodeSet>::releaseTree(JoinTree* tree)
// Last released, first reused
{
    // Overwrites the left input, so a caller that still needs it must read it before.
    tree->left = freeList;
    freeList = tree;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void JoinOrderContext<NodeSet>::releaseAllTrees()
// Iteratively, so that a long block chain does not recurse in the destructors
{
    // The free records lie inside the blocks, so the list must not outlive them.
    freeList = nullptr;
    while (blocks) blocks = std::move(blocks->previous);
    blockCount = 0;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
uint64_t JoinOrderContext<NodeSet>::memoryBytes() const
// The leaves are few
{
    // There is no graph before the first reset.
    uint32_t relations = graph ? graph->relationCount() : 0;
    return plans.memoryBytes(relations) + blockCount * sizeof(Block);
}
//---------------------------------------------------------------------------
template class JoinOrderContext<BitSet64>;
template class JoinOrderContext<BitSet128>;
template class JoinOrderContext<DynamicBitSet>;
template class JoinOrderContext<IndexSet>;
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
