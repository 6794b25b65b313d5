/*
 * Orders joins by rank over a spanning tree of the join graph and returns the cheapest valid plan
 * found over all root relations. The constructor picks the tree's edges and creates an item for
 * each relation; for every root, buildPrecedenceTree, linearize and a callback then turn the tree
 * into a chain and the chain into a plan. The item table and the context's pool outlive the single
 * root, so compound items built for one root are found again by later ones. The context has to be
 * reset before an ordering is constructed, because the items point at its plan-table entries. If
 * no root yields an acceptable plan, joinOrderGOO decides.
 */
#include "cts/optimizer/JoinOrderIKKBZ.hpp"
#include "cts/optimizer/JoinOrderContext.hpp"
#include "cts/optimizer/JoinOrderGOO.hpp"
#include "infra/util/UnionFind.hpp"
#include <algorithm>
#include <deque>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
template <typename NodeSet>
uint64_t IKKBZOrdering<NodeSet>::ItemKeyHash::operator()(const ItemKey& key) const
// Both plan-table hashes, multiplied and mixed
{
    using Sets = NodeSetTraits<NodeSet>;
    // The two sets get different multipliers, so that (A, B) and (B, A) normally hash apart; a
    // hyperedge may be entered from either side, which makes both keys possible.
    return (Sets::hash(key.from) * 0x9E3779B97F4A7C55ull ^ Sets::hash(key.target) * 0x9E3779B97F4A7C15ull) * 0x9E3779B97F4A7C55ull;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
bool IKKBZOrdering<NodeSet>::ItemKeyEqual::operator()(const ItemKey& a, const ItemKey& b) const
// Both sets equal
{
    using Sets = NodeSetTraits<NodeSet>;
    // The target alone does not identify an item: the same far side entered from two different
    // near sides has two entries, since each plan is built around what was already placed.
    return Sets::equals(a.from, b.from) && Sets::equals(a.target, b.target);
}
//---------------------------------------------------------------------------
template <typename NodeSet>
IKKBZOrdering<NodeSet>::IKKBZOrdering(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph)
    : context(context), graph(graph), n(graph.relationCount())
// The spanning tree, then the base items
{
    buildSpanningTree();
    buildItemTable();
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void IKKBZOrdering<NodeSet>::buildSpanningTree()
// Kruskal by ascending selectivity; a hyperedge waits until each side lies in one component
{
    using Sets = NodeSetTraits<NodeSet>;
    UnionFind components(n);
    std::vector<const Edge*> sorted;
    sorted.reserve(graph.edges.size());
    for (auto& edge : graph.edges) sorted.push_back(&edge);
    // The stable sort keeps edges of equal selectivity in graph order, which makes the chosen tree
    // reproducible.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Edge* a, const Edge* b) { return a->selectivity.selectivity < b->selectivity.selectivity; });
    // The root of the lowest relation stands for the whole side; one relation with another root
    // makes the side unusable for now.
    auto inOneComponent = [&](const NodeSet& side) {
        uint32_t root = components.find(Sets::lowest(side));
        bool same = true;
        Sets::forEach(side, [&](uint32_t relation) { same = same && components.find(relation) == root; });
        return same;
    };
    auto process = [&](const Edge* edge) {
        uint32_t left = components.find(Sets::lowest(edge->left));
        uint32_t right = components.find(Sets::lowest(edge->right));
        // Both sides are already connected, so the edge would close a cycle and is dropped for
        // good.
        if (left == right) return;
        // Each edge stored here reduces the number of components by exactly one. spansGraph relies
        // on this: n - 1 edges mean a single component.
        spanningTree.push_back(edge);
        components.unite(left, right);
    };
    std::deque<const Edge*> heldBack;
    for (size_t next = 0;;) {
        // Held-back edges go before the next sorted one, as they came earlier in the order and so
        // are at least as selective. For example, {0,1}-{2} with 0.01 waits at first; once 0-1
        // with 0.1 has united its left side, it is taken before an edge with 0.2.
        auto usable = std::find_if(heldBack.begin(), heldBack.end(), [&](const Edge* edge) { return inOneComponent(edge->left) && inOneComponent(edge->right); });
        if (usable != heldBack.end()) {
            const Edge* edge = *usable;
            heldBack.erase(usable);
            process(edge);
            // The union just made may have completed a side of another held-back edge, so the
            // search starts again before a new edge is read.
            continue;
        }
        // Hyperedges still held back here never had both sides connected and stay out of the tree.
        if (next == sorted.size()) break;
        const Edge* edge = sorted[next++];
        if (edge->simple || (inOneComponent(edge->left) && inOneComponent(edge->right)))
            process(edge);
        else
            heldBack.push_back(edge);
    }
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void IKKBZOrdering<NodeSet>::buildItemTable()
// Each relation's plan-table entry, cost 0
{
    using Sets = NodeSetTraits<NodeSet>;
    for (uint32_t relation = 0; relation < n; ++relation) {
        NodeSet single = Sets::single(relation, n);
        JoinTree* plan = &context.plans.get(single);
        // The empty from set marks a base item, which is the key buildPrecedenceNode uses for any
        // single-relation target, whichever edge led there. The item stores a pointer to the
        // plan-table entry, not a copy.
        items.emplace(ItemKey{Sets::empty(n), single}, std::make_unique<Item>(Item{single, plan, {relation}, plan->cardinality, 0.0}));
    }
}
//---------------------------------------------------------------------------
template <typename NodeSet>
IKKBZOrdering<NodeSet>::~IKKBZOrdering()
// Destructor
{
}
//---------------------------------------------------------------------------
template <typename NodeSet>
std::unique_ptr<PrecedenceNode<NodeSet>> IKKBZOrdering<NodeSet>::buildPrecedenceTree(uint32_t root)
// From the root over the spanning tree
{
    using Sets = NodeSetTraits<NodeSet>;
    PendingHyperedges pending;
    // Selectivity 0 gives the root T = C = 0. Its rank is never compared, because linearize only
    // ranks and normalises nodes below the one it is called on.
    return buildPrecedenceNode(Sets::empty(n), Sets::single(root, n), Sets::empty(n), Sets::empty(n), 0.0, pending);
}
//---------------------------------------------------------------------------
template <typename NodeSet>
std::unique_ptr<PrecedenceNode<NodeSet>> IKKBZOrdering<NodeSet>::buildPrecedenceNode(const NodeSet& from, const NodeSet& target, const NodeSet& placed, const NodeSet& excluded, double s, PendingHyperedges& pending)
// Children over the spanning edges leaving the node; hyperedges with a near side spread over branches wait
{
    using Sets = NodeSetTraits<NodeSet>;
    Item* item;
    // A single relation ignores from, so it has one item however it is reached. A larger far side
    // needs a compound item, built on first use and then reused under (from, target).
    if (Sets::count(target) == 1) {
        item = items.find(ItemKey{Sets::empty(n), target})->second.get();
    } else {
        auto found = items.find(ItemKey{from, target});
        item = (found != items.end()) ? found->second.get() : &buildHyperedgeItem(from, target, placed);
    }
    // From here on the item's own set counts, not target: a compound item can cover more relations
    // than the far side asked for.
    const NodeSet& v = item->set;
    NodeSet P = Sets::unionOf(placed, v);
    auto node = std::make_unique<Node>();
    node->items.push_back(item);
    node->set = v;
    node->required = Sets::empty(n);
    // T is the factor by which joining this item scales the intermediate result, and C the cost
    // per incoming tuple. With s = 0.01, a cardinality of 1000 gives T = C = 10 and rank 0.9,
    // while 50 gives T = C = 0.5 and rank -1, so the second is joined earlier.
    node->T = node->C = s * item->cardinality;

    // Enters an edge from its near side. If the path to this node already holds that whole side,
    // the subtree is built at once. Otherwise pending, shared by the whole recursion, records what
    // is missing, and nodes in other branches subtract their own paths. For near {1,2}, path {0,1}
    // leaves {2}, and path {0,2} in another branch then leaves nothing.
    auto reach = [&](const Edge* edge, const NodeSet& near, const NodeSet& far) {
        if (Sets::isSubset(near, P)) {
            node->children.push_back(buildPrecedenceNode(near, far, P, excluded, edge->selectivity.selectivity, pending));
            return;
        }
        for (auto& entry : pending)
            if (entry.first == edge) {
                entry.second = Sets::differenceOf(entry.second, P);
                return;
            }
        pending.emplace_back(edge, Sets::differenceOf(near, P));
    };
    for (const Edge* edge : spanningTree) {
        if (Sets::intersects(edge->left, excluded) || Sets::intersects(edge->right, excluded)) continue;
        // The subset test on the opposite side keeps the walk from going back over the edge it
        // came by, whose other side is already in P.
        if (Sets::intersects(edge->left, v) && !Sets::isSubset(edge->right, P))
            reach(edge, edge->left, edge->right);
        else if (Sets::intersects(edge->right, v) && !Sets::isSubset(edge->left, P))
            reach(edge, edge->right, edge->left);
    }

    // Finished edges are collected before any child is built, since buildPrecedenceNode changes
    // pending and would invalidate the index and the reference used in this loop.
    std::vector<const Edge*> completed;
    for (size_t index = 0; index < pending.size();) {
        auto& entry = pending[index];
        // An empty remainder alone is not enough: the node must also touch the edge, so that the
        // hyperedge is hung below one of its own relations.
        if (Sets::isEmpty(entry.second) && Sets::intersectsUnion(v, entry.first->left, entry.first->right)) {
            completed.push_back(entry.first);
            pending.erase(pending.begin() + static_cast<ptrdiff_t>(index));
        } else {
            ++index;
        }
    }
    for (const Edge* edge : completed) {
        // The side this node does not touch is the far one. If it touches both, the right side is
        // taken as far.
        bool leftFar = !Sets::intersects(edge->left, v);
        const NodeSet& near = leftFar ? edge->right : edge->left;
        const NodeSet& far = leftFar ? edge->left : edge->right;
        // All of near counts as placed for the child, even relations that lie in other branches.
        // The requirement set on the next line makes up for that: linearize uses it to hold the
        // child back until those relations are in the chain.
        auto child = buildPrecedenceNode(near, far, Sets::unionOf(P, near), excluded, edge->selectivity.selectivity, pending);
        child->required = near;
        node->children.push_back(std::move(child));
    }
    return node;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
IKKBZItem<NodeSet>& IKKBZOrdering<NodeSet>::buildHyperedgeItem(const NodeSet& near, const NodeSet& far, const NodeSet& placed)
// From each relation of the far side the left-deep plan along its chain until the far side is covered; the cheapest
{
    using Sets = NodeSetTraits<NodeSet>;
    std::unique_ptr<Item> best;
    Sets::forEach(far, [&](uint32_t relation) {
        PendingHyperedges pending;
        NodeSet single = Sets::single(relation, n);
        // Passing placed as the excluded set keeps this inner tree away from relations the outer
        // tree has already joined. The far side's relations are linked to each other by spanning
        // edges, because buildSpanningTree accepts a hyperedge only once each side is connected.
        auto tree = buildPrecedenceNode(near, single, Sets::empty(n), placed, 0.0, pending);
        linearize(*tree, Sets::empty(n));
        JoinTree* plan = &context.plans.get(single);
        auto candidate = std::make_unique<Item>(Item{single, plan, {relation}, plan->cardinality, 0.0});
        // Whole chain nodes are joined, merged ones included, so the candidate may end up with
        // relations outside far. The root's own item is the starting candidate, and the walk
        // begins at its child.
        for (Node* chain = tree->children.empty() ? nullptr : tree->children.front().get(); chain && !Sets::isSubset(far, candidate->set); chain = chain->children.empty() ? nullptr : chain->children.front().get()) {
            for (Item* u : chain->items) {
                JoinTree* join = joinPlans(candidate->plan, candidate->set, u->plan, u->set);
                candidate->plan = join;
                candidate->cardinality = join->cardinality;
                candidate->cost = join->cost;
                candidate->relations.insert(candidate->relations.end(), u->relations.begin(), u->relations.end());
                Sets::unionWith(candidate->set, u->set);
            }
        }
        // The strict comparison keeps the earlier starting relation on equal cost.
        if (!best || candidate->cost < best->cost) best = std::move(candidate);
    });
    // The slot is looked up only now, as the recursion above may insert other items. Items sit
    // behind unique_ptr, so the raw pointers kept in precedence nodes survive a rehash of the
    // table.
    auto& slot = items[ItemKey{near, far}];
    slot = std::move(best);
    return *slot;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
NodeSet IKKBZOrdering<NodeSet>::linearize(Node& node, const NodeSet& placed)
// Linearises and normalises the branches below the first fork, then merges them by rank
{
    using Sets = NodeSetTraits<NodeSet>;
    NodeSet S = node.set;
    Node* fork = &node;
    // Nodes with one child are already in a fixed order, so the walk passes them until the first
    // fork; only the branches there need interleaving.
    while (fork->children.size() == 1) {
        fork = fork->children.front().get();
        Sets::unionWith(S, fork->set);
    }
    NodeSet P = Sets::unionOf(placed, S);
    // Without a fork the subtree is a chain already. Ranks that fall along it are handled by
    // normalizeChain when a caller further up merges this branch.
    if (fork->children.empty()) return S;
    for (auto& child : fork->children) {
        // Linearising must come before normalising: normalizeChain follows the first child only
        // and would overlook the other branches of a fork.
        Sets::unionWith(S, linearize(*child, P));
        normalizeChain(*child, P);
    }

    // The comparison is reversed because the standard heap keeps its largest element in front;
    // this way the node of lowest rank is popped first.
    auto byRank = [](const std::unique_ptr<Node>& a, const std::unique_ptr<Node>& b) { return b->rank() < a->rank(); };
    std::vector<std::unique_ptr<Node>> heap = std::move(fork->children);
    // A moved-from vector has no guaranteed content, and append relies on the new child being the
    // front one.
    fork->children.clear();
    std::make_heap(heap.begin(), heap.end(), byRank);
    std::deque<std::unique_ptr<Node>> heldBack;
    Node* tail = fork;
    // The relations joined before the next node of the chain
    NodeSet chained = P;
    // Cuts the node off from the rest of its branch, hangs it at the end of the chain and offers
    // the rest to the heap. A branch thus has only its first unplaced node in the heap, which
    // preserves the order within the branch.
    auto append = [&](std::unique_ptr<Node> next) {
        Sets::unionWith(chained, next->set);
        std::unique_ptr<Node> rest;
        if (!next->children.empty()) {
            rest = std::move(next->children.front());
            next->children.clear();
        }
        tail->children.push_back(std::move(next));
        tail = tail->children.front().get();
        if (rest) {
            heap.push_back(std::move(rest));
            std::push_heap(heap.begin(), heap.end(), byRank);
        }
    };
    while (true) {
        if (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), byRank);
            std::unique_ptr<Node> next = std::move(heap.back());
            heap.pop_back();
            // A requirement delays a node only if it concerns this subtree and is not met by what
            // lies at or above the fork. With P = {0} and branches 1 and 2, a node requiring {1,2}
            // is held back, while one requiring {0} goes straight in.
            if (Sets::isEmpty(next->required) || !Sets::intersects(next->required, S) || Sets::isSubset(next->required, P))
                append(std::move(next));
            else
                heldBack.push_back(std::move(next));
        } else {
            // The first held-back node whose requirement the chain meets, so
            // that a node never precedes one that it requires
            if (heldBack.empty()) break;
            auto next = std::find_if(heldBack.begin(), heldBack.end(), [&](const std::unique_ptr<Node>& held) { return Sets::isSubset(held->required, chained); });
            // If no requirement is met, the oldest held-back node is taken anyway, so the loop
            // always ends and no node is lost.
            if (next == heldBack.end()) next = heldBack.begin();
            std::unique_ptr<Node> taken = std::move(*next);
            heldBack.erase(next);
            append(std::move(taken));
        }
    }
    return Sets::unionOf(S, P);
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void IKKBZOrdering<NodeSet>::normalizeChain(Node& node, const NodeSet& placed)
// Bottom up; a child of lower rank whose requirements are placed merges into its parent
{
    using Sets = NodeSetTraits<NodeSet>;
    if (node.children.empty()) return;
    // The rest of the chain is normalised first, so the loop below only has to compare this node
    // with its current child and can stop at the first one that does not merge.
    normalizeChain(*node.children.front(), Sets::unionOf(placed, node.set));
    while (!node.children.empty()) {
        Node& child = *node.children.front();
        // placed leaves out this node's own relations, so a child that requires them stays a
        // separate node.
        if (!(child.rank() < node.rank()) || !Sets::isSubset(child.required, placed)) return;
        // The old T is needed for C after node.T has been overwritten. Merging T = C = 10 with a
        // child of T = C = 0.5 gives T = 5 and C = 10 + 10 * 0.5 = 15; the rank falls from 0.9 to
        // about 0.27, and the next child is compared with that.
        double T = node.T;
        node.T = T * child.T;
        node.C = node.C + T * child.C;
        node.items.insert(node.items.end(), child.items.begin(), child.items.end());
        Sets::unionWith(node.set, child.set);
        node.required = Sets::differenceOf(Sets::unionOf(node.required, child.required), placed);
        // Ownership of the child is taken first, so that it stays alive while its children replace
        // the vector that held it.
        std::unique_ptr<Node> merged = std::move(node.children.front());
        node.children = std::move(merged->children);
    }
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* IKKBZOrdering<NodeSet>::joinPlans(JoinTree* left, const NodeSet& leftSet, JoinTree* right, const NodeSet& rightSet)
// The estimate is used whether or not an edge connects the sides
{
    JoinTree* join = context.allocateTree();
    join->left = left;
    join->right = right;
    graph.joinCardinality(leftSet, rightSet, join->cardinality, left->cardinality, right->cardinality);
    // The cost is the sum of all intermediate result sizes. Two base relations producing 500 rows
    // cost 500; joining a third for 200 rows brings the plan to 700.
    join->cost = left->cost + right->cost + join->cardinality;
    return join;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
std::vector<uint32_t> IKKBZOrdering<NodeSet>::chainRelations(const Node& chain)
// Down the chain
{
    std::vector<uint32_t> relations;
    for (const Node* node = &chain; node; node = node->children.empty() ? nullptr : node->children.front().get())
        for (const Item* item : node->items) relations.insert(relations.end(), item->relations.begin(), item->relations.end());
    return relations;
}
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* buildLeftDeepPlan(IKKBZOrdering<NodeSet>& ordering, const PrecedenceNode<NodeSet>& chain)
// Joins the items down the chain onto the root's relation
{
    using Sets = NodeSetTraits<NodeSet>;
    // The root is never merged with its child, so it holds exactly one item, and that item is a
    // base relation.
    JoinTree* current = chain.items.front()->plan;
    NodeSet joined = chain.items.front()->set;
    for (const PrecedenceNode<NodeSet>* node = chain.children.empty() ? nullptr : chain.children.front().get(); node; node = node->children.empty() ? nullptr : node->children.front().get())
        for (const IKKBZItem<NodeSet>* item : node->items) {
            // A compound item enters as a finished plan on the right, so the result is strictly
            // left-deep only when all items are base relations.
            current = ordering.joinPlans(current, joined, item->plan, item->set);
            Sets::unionWith(joined, item->set);
        }
    return current;
}
//---------------------------------------------------------------------------
/// Does every join of the plan pair inputs that an edge connects? A chain
/// may join an item before the relations that one of its edges needs, and
/// that join would take a non-inner edge apart.
template <typename NodeSet>
bool joinsAlongEdges(const JoinOrderInput<NodeSet>& graph, const JoinTree& plan)
// Post-order over an explicit stack, as left-deep plans are as deep as they are wide
{
    using Sets = NodeSetTraits<NodeSet>;
    uint32_t n = graph.relationCount();
    std::vector<std::pair<const JoinTree*, bool>> pending{{&plan, false}};
    std::vector<NodeSet> sets;
    while (!pending.empty()) {
        auto [tree, inputsDone] = pending.back();
        pending.pop_back();
        if (tree->isRelation()) {
            sets.push_back(Sets::single(tree->relationNumber(), n));
        } else if (!inputsDone) {
            // The node goes back below its inputs, and the left input is pushed last so that it is
            // handled first. When the node returns, the right set is on top of the stack and the
            // left set beneath it.
            pending.push_back({tree, true});
            pending.push_back({tree->right, false});
            pending.push_back({tree->left, false});
        } else {
            NodeSet right = std::move(sets.back());
            sets.pop_back();
            double cardinality;
            // Only the return value matters here; the estimate is discarded. The left set's slot
            // then becomes the set of the joined result.
            if (!graph.joinCardinality(sets.back(), right, cardinality, tree->left->cardinality, tree->right->cardinality)) return false;
            Sets::unionWith(sets.back(), right);
        }
    }
    return true;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* cheapestIKKBZPlan(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph, const std::function<JoinTree*(IKKBZOrdering<NodeSet>& ordering, const PrecedenceNode<NodeSet>& chain)>& planOfChain)
// One chain per root; chains that miss relations and plans with a join
// that no edge connects are passed over
{
    uint32_t n = graph.relationCount();
    if (!n) return nullptr;
    // The reset has to precede the ordering, whose constructor reads the plan table for the base
    // relations.
    context.reset(graph);
    IKKBZOrdering<NodeSet> ordering(context, graph);
    JoinTree* best = nullptr;
    if (ordering.spansGraph())
        for (uint32_t root = 0; root < n; ++root) {
            // A chain costs time linear in the graph or more: check once per root
            context.budget.check(context.memoryBytes());
            auto tree = ordering.buildPrecedenceTree(root);
            ordering.linearize(*tree, NodeSetTraits<NodeSet>::empty(n));
            // A subtree whose hyperedge never completed is absent from the tree, which shows up as
            // a chain with fewer than n relations.
            if (IKKBZOrdering<NodeSet>::chainRelations(*tree).size() != n) continue;
            JoinTree* plan = planOfChain(ordering, *tree);
            // The edge check walks the whole plan, so it comes last and runs only for plans that
            // would win. The strict comparison keeps the lower root on ties. With n = 1 the plan
            // is the relation itself and passes, having no joins.
            if (plan && (!best || plan->cost < best->cost) && joinsAlongEdges(graph, *plan)) best = plan;
        }
    return best ? best : joinOrderGOO(context, graph);
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* joinOrderIKKBZ(JoinOrderContext<NodeSet>& context, const JoinOrderInput<NodeSet>& graph)
// The left-deep plans of the chains
{
    // The template argument is spelled out because it cannot be deduced from a function pointer
    // passed for a std::function parameter.
    return cheapestIKKBZPlan<NodeSet>(context, graph, buildLeftDeepPlan<NodeSet>);
}
//---------------------------------------------------------------------------
template class IKKBZOrdering<BitSet64>;
// The member definitions are in this source file, so a further node set type needs a line in each
// of the three groups of instantiations, or its users will not link.
template class IKKBZOrdering<BitSet128>;
template class IKKBZOrdering<DynamicBitSet>;
template class IKKBZOrdering<IndexSet>;
template JoinTree* cheapestIKKBZPlan<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& graph, const std::function<JoinTree*(IKKBZOrdering<BitSet64>& ordering, const PrecedenceNode<BitSet64>& chain)>& planOfChain);
template JoinTree* cheapestIKKBZPlan<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& graph, const std::function<JoinTree*(IKKBZOrdering<BitSet128>& ordering, const PrecedenceNode<BitSet128>& chain)>& planOfChain);
template JoinTree* cheapestIKKBZPlan<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& graph, const std::function<JoinTree*(IKKBZOrdering<DynamicBitSet>& ordering, const PrecedenceNode<DynamicBitSet>& chain)>& planOfChain);
template JoinTree* cheapestIKKBZPlan<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& graph, const std::function<JoinTree*(IKKBZOrdering<IndexSet>& ordering, const PrecedenceNode<IndexSet>& chain)>& planOfChain);
template JoinTree* joinOrderIKKBZ<BitSet64>(JoinOrderContext<BitSet64>& context, const JoinOrderInput<BitSet64>& graph);
template JoinTree* joinOrderIKKBZ<BitSet128>(JoinOrderContext<BitSet128>& context, const JoinOrderInput<BitSet128>& graph);
template JoinTree* joinOrderIKKBZ<DynamicBitSet>(JoinOrderContext<DynamicBitSet>& context, const JoinOrderInput<DynamicBitSet>& graph);
template JoinTree* joinOrderIKKBZ<IndexSet>(JoinOrderContext<IndexSet>& context, const JoinOrderInput<IndexSet>& graph);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
