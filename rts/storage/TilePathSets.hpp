#pragma once
//---------------------------------------------------------------------------
#include "rts/storage/TileAnalysis.hpp"
#include <cstdint>
#include <memory>
#include <set>
#include <tsl/hopscotch_map.h>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
// The frequent key paths of a tile's documents and the sets of them that
// occur together: a prefix tree of the documents' path-id lists (a
// frequent-pattern tree) mined by pattern growth, then reduced to the closed
// sets. The tile group builder runs them per tile and jsonb column.
//---------------------------------------------------------------------------
/// One node of a path tree. A node is owned by its predecessor in the chain
/// of its path id (the chain's head by the header table); children and
/// parent only refer to nodes
struct PathTreeNode {
    /// The children, in order of creation
    std::vector<PathTreeNode*> children;
    /// The parent; none on the first level below the root
    PathTreeNode* parent = nullptr;
    /// The next node of the same path id
    std::unique_ptr<PathTreeNode> next;
    /// The path id
    uint64_t id = 0;
    /// The summed weight of the lists whose prefix ends here
    uint32_t count = 0;

    /// Constructor
    PathTreeNode(PathTreeNode* parent, uint64_t id, uint32_t count) : parent(parent), id(id), count(count) {}
    /// Destructor; releases the rest of the chain without recursing along it
    ~PathTreeNode();
    PathTreeNode(const PathTreeNode&) = delete;
    PathTreeNode& operator=(const PathTreeNode&) = delete;
};
//---------------------------------------------------------------------------
/// A path id's entry in the header table of a path tree
struct PathHeaderEntry {
    /// The id's support among the lists the tree was built from
    uint32_t count = 0;
    /// The first node of the id's chain, or none
    std::unique_ptr<PathTreeNode> head;
    /// The last node of the chain, where the next node is linked; none without a chain
    PathTreeNode* tail = nullptr;
};
//---------------------------------------------------------------------------
/// The header table of a path tree; it owns every node of the tree through the chains
using PathHeaderTable = tsl::hopscotch_map<uint64_t, PathHeaderEntry, PathIdHash>;
//---------------------------------------------------------------------------
/// A set of path ids found by minePathSets, with its support
struct PathPattern {
    /// The support
    uint32_t support = 0;
    /// The path ids, distinct, in no particular order
    std::vector<uint64_t> ids;
};
//---------------------------------------------------------------------------
/// Adds the occurrences of the ids in lists 0 to count - 1 to counts (which
/// may hold counts of earlier calls) and inserts into out every id of counts
/// whose count reaches count x fraction (truncated)
void countFrequentPaths(PathIdList* const* lists, uint64_t count, std::set<uint64_t>& out, TileAnalysis::PathCounts& counts, double fraction);
/// Builds the path tree of lists 0 to count - 1 into header: the ids whose
/// (weighted) support reaches minSupport, at most maxEntries of them (the
/// most frequent); without weights every list weighs 1, with a filter only
/// the filter's ids count. The lists are pruned and sorted in place. Returns
/// min(entries of header, maxEntries)
uint64_t buildPathTree(PathIdList* const* lists, uint64_t count, uint32_t minSupport, PathHeaderTable& header, const uint32_t* weights, const std::set<uint64_t>* filter, uint64_t maxEntries);
/// Inserts one sorted list below root with weight weight; ids of new nodes are chained in header
void insertPathList(const PathIdList& list, PathHeaderTable& header, PathTreeNode& root, uint32_t weight);
/// Appends to out every set of at most depth path ids whose support in the
/// tree of header reaches minSupport. documents bounds the nodes of a chain
/// (the number of lists the tree was built from)
void minePathSets(uint64_t documents, PathHeaderTable& header, uint32_t minSupport, std::vector<PathPattern>& out, uint64_t depth);
/// Erases every itemset of set that has a proper superset with the same support
void keepClosedItemsets(ItemsetSet& set);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
