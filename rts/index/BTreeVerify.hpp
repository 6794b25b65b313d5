#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <string>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class BTreeIndexPartition;
//---------------------------------------------------------------------------
/// The outcome of a structural check of one B-tree partition
struct BTreeCheckResult {
    /// The first fault found, empty when the tree is sound
    std::string fault;
    /// The number of live entries (not removed)
    uint64_t liveEntries = 0;
    /// The number of nodes reached
    uint64_t nodes = 0;
    /// The number of leaves reached
    uint64_t leaves = 0;
    /// The number of underfull nodes that have a right neighbour
    uint64_t underfullNodes = 0;

    /// Whether the tree is sound
    bool isSound() const { return fault.empty(); }
};
//---------------------------------------------------------------------------
/// Checks a partition's tree with no concurrent writer (after recovery or in
/// tests): keys sorted within each node, every key inside its node's fences,
/// children's fences equal to the bounding separators, levels decreasing by
/// one towards the leaves, header counts and space consistent with the
/// content, and every node reachable from the root exactly once.
BTreeCheckResult verifyBTree(BTreeIndexPartition& partition);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
