/*
 * Turns lists of path ids into a prefix tree and mines from it the id sets that reach a minimum
 * support. buildPathTree counts and ranks the ids, rewrites the caller's lists in that order and
 * passes each to insertPathList, which adds to shared nodes or chains new ones into the header
 * table. minePathSets then follows each id's chain, turns the paths above its nodes into weighted
 * lists, and calls buildPathTree and itself on them. The header table must outlive every use of
 * the tree, since its chains own the nodes.
 */
#include "rts/storage/TilePathSets.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
PathTreeNode::~PathTreeNode()
// Each step detaches the following node before the current one goes
{
    // The move assignment empties rest->next before it deletes the old node, so that node's own
    // destructor finds nothing left to release. Stack use thus stays constant however long the
    // chain is.
    std::unique_ptr<PathTreeNode> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}
//---------------------------------------------------------------------------
void countFrequentPaths(PathIdList* const* lists, uint64_t count, std::set<uint64_t>& out, TileAnalysis::PathCounts& counts, double fraction)
// The threshold is the low 32 bits of the truncated product, as an unsigned number
{
    for (uint64_t index = 0; index < count; ++index)
        for (uint64_t id : *lists[index]) ++counts[id];
    // With 7 lists and a fraction of 0.5 the product 3.5 becomes 3, so an id counted three times
    // qualifies. One list with 0.5 gives 0, which admits every id in counts.
    auto threshold = static_cast<uint32_t>(static_cast<uint64_t>(std::trunc(static_cast<double>(count) * fraction)));
    for (auto& [id, occurrences] : counts)
        if (occurrences >= threshold) out.insert(id);
}
//---------------------------------------------------------------------------
uint64_t buildPathTree(PathIdList* const* lists, uint64_t count, uint32_t minSupport, PathHeaderTable& header, const uint32_t* weights, const std::set<uint64_t>* filter, uint64_t maxEntries)
// Count, keep the frequent (and at most maxEntries) ids, prune and sort the lists, then insert them
{
    tsl::hopscotch_map<uint64_t, uint32_t, PathIdHash> supports;
    for (uint64_t index = 0; index < count; ++index)
        for (uint64_t id : *lists[index])
            if (weights) {
                // Weighted lists stand for several occurrences each; the filter is not consulted
                // on this branch.
                supports[id] += weights[index];
            } else if (!filter || filter->count(id)) {
                ++supports[id];
            }
    for (auto& [id, support] : supports)
        if (support >= minSupport) header[id] = PathHeaderEntry{support, nullptr, nullptr};

    bool capped = false;
    if (maxEntries < header.size()) {
        std::vector<std::pair<uint32_t, uint64_t>> ranked;
        ranked.reserve(header.size());
        for (auto& [id, entry] : header) ranked.emplace_back(entry.count, id);
        // Ties go to the smaller id, which makes the cut independent of hash order. With counts 5,
        // 3, 3 for ids 7, 9, 4 and maxEntries 2, ids 7 and 4 stay and 9 is erased.
        std::sort(ranked.begin(), ranked.end(), [](auto& a, auto& b) { return (a.first != b.first) ? a.first > b.first : a.second < b.second; });
        for (uint64_t index = maxEntries; index < ranked.size(); ++index) header.erase(ranked[index].second);
        capped = true;
    }
    if (capped || filter) {
        for (uint64_t index = 0; index < count; ++index) {
            PathIdList& list = *lists[index];
            // Compacts in place: kept never overtakes the read position, so no unread id is
            // overwritten.
            uint32_t kept = 0;
            for (uint64_t id : list)
                if (header.count(id)) list[kept++] = id;
            while (list.size() > kept) list.pop_back();
        }
    }

    // The root may live on the stack because no node outlives it with a pointer to it: first-level
    // nodes have a null parent.
    PathTreeNode root(nullptr, 0, 0);
    std::vector<std::pair<uint32_t, uint64_t>> ordered;
    for (uint64_t index = 0; index < count; ++index) {
        PathIdList& list = *lists[index];
        ordered.clear();
        // An id without an entry gets one here with count 0 and therefore sorts behind the counted
        // ids.
        for (uint64_t id : list) ordered.emplace_back(header[id].count, id);
        // All lists need the same total order, or equal sets would not share a prefix. Frequent
        // ids come first, which tends to keep the tree small.
        std::sort(ordered.begin(), ordered.end(), [](auto& a, auto& b) { return (a.first != b.first) ? a.first > b.first : a.second < b.second; });
        for (uint32_t position = 0; position < ordered.size(); ++position) list[position] = ordered[position].second;
        insertPathList(list, header, root, weights ? weights[index] : 1);
    }
    return std::min<uint64_t>(header.size(), maxEntries);
}
//---------------------------------------------------------------------------
void insertPathList(const PathIdList& list, PathHeaderTable& header, PathTreeNode& root, uint32_t weight)
// A new node is appended to its id's chain through the entry's tail
{
    PathTreeNode* current = &root;
    // Trails current only at the root, so that first-level nodes store null and walks up the tree
    // end before the root.
    PathTreeNode* parent = nullptr;
    for (uint64_t id : list) {
        PathTreeNode* child = nullptr;
        for (PathTreeNode* candidate : current->children)
            if (candidate->id == id) {
                child = candidate;
                break;
            }
        if (child) {
            // Lists 1,2 and 1,3 of weight 1 share node 1, which reaches count 2, while nodes 2 and
            // 3 have count 1 each.
            child->count += weight;
        } else {
            PathHeaderEntry& entry = header[id];
            auto node = std::make_unique<PathTreeNode>(parent, id, weight);
            child = node.get();
            current->children.push_back(child);
            if (entry.tail) {
                entry.tail->next = std::move(node);
            } else {
                entry.head = std::move(node);
            }
            entry.tail = child;
        }
        parent = current = child;
    }
}
//---------------------------------------------------------------------------
void minePathSets(uint64_t documents, PathHeaderTable& header, uint32_t minSupport, std::vector<PathPattern>& out, uint64_t depth)
// Pattern growth: the prefixes of an id's nodes form its conditional lists, weighted by the nodes' counts
{
    if (header.empty() || !depth) return;
    // The slots are reused for each id of this level; a recursive call allocates its own.
    std::vector<std::unique_ptr<PathIdList>> slots(documents);
    std::vector<uint32_t> weights(documents);
    std::vector<PathIdList*> lists(documents);
    for (auto& [id, entry] : header) {
        PathHeaderTable conditional;
        uint64_t used = 0;
        uint32_t support = 0;
        for (PathTreeNode* node = entry.head.get(); node; node = node->next.get()) {
            // Checked before slots is indexed. A list of distinct ids adds at most one node per
            // id, so a chain fits into documents slots.
            if (used == documents) throw RuntimeException(sqlstate::InternalError, "path tree chain longer than its document count");
            auto& slot = slots[used];
            if (slot) {
                slot->clear();
            } else {
                slot = std::make_unique<PathIdList>();
            }
            lists[used] = slot.get();
            weights[used] = node->count;
            support += node->count;
            // Collects the ids from the node upwards; the order is irrelevant, as buildPathTree
            // sorts the lists again.
            for (PathTreeNode* ancestor = node->parent; ancestor; ancestor = ancestor->parent) {
                slot->push_back(ancestor->id);
                conditional.try_emplace(ancestor->id);
            }
            ++used;
        }
        // At depth 1 the recursive call returns at once, so no conditional tree is needed.
        if (depth != 1) buildPathTree(lists.data(), used, minSupport, conditional, weights.data(), nullptr, std::numeric_limits<uint64_t>::max());
        std::vector<PathPattern> extended;
        minePathSets(documents, conditional, minSupport, extended, depth - 1);
        // Presence in header does not prove that an id is frequent, so the support summed over its
        // chain decides.
        if (support >= minSupport) out.push_back(PathPattern{support, {id}});
        // The extended sets hold only ids from above this id's nodes, so each set is found once,
        // at its last-ranked id. For lists 1,2 and 1,2 and 1 with minSupport 2, id 2 yields {2}
        // and {1,2} with support 2, and id 1 yields {1} with support 3.
        for (PathPattern& pattern : extended) {
            pattern.ids.push_back(id);
            out.push_back(std::move(pattern));
        }
    }
}
//---------------------------------------------------------------------------
void keepClosedItemsets(ItemsetSet& set)
// Only itemsets of equal support can make one another not closed, and they stand together in the set
{
    for (auto itemset = set.begin(); itemset != set.end();) {
        bool closed = true;
        // The empty id list makes the search start at the first itemset of this support. There
        // {1,2} removes {2} if both have support 2, but not {1} with support 3.
        for (auto other = set.lower_bound(Itemset{itemset->support, {}}); other != set.end() && other->support == itemset->support; ++other)
            if (other->ids.size() > itemset->ids.size() && std::includes(other->ids.begin(), other->ids.end(), itemset->ids.begin(), itemset->ids.end())) {
                closed = false;
                break;
            }
        // Erasing during the scan loses nothing: whatever an erased itemset would have ruled out
        // is also contained in its larger superset of equal support.
        itemset = closed ? std::next(itemset) : set.erase(itemset);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
