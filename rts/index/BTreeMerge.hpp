#pragma once
//---------------------------------------------------------------------------
#include "rts/storage/DescentPath.hpp"
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class BTreeIndexPartition;
class ExclusiveGuard;
class OptimisticGuard;
//---------------------------------------------------------------------------
/// The lazy clean-up of a B-tree: merges of underfull nodes with their right
/// neighbour under the same parent, and maintenance of leaves with many
/// marked or removed entries. Never runs during log replay.
namespace btreemerge {
/// Offers an inner node reached by a descent for a merge; the guard to
/// continue with, empty when the descent must start over
OptimisticGuard mergeCheckInner(BTreeIndexPartition& partition, DescentPath::Element* parent, OptimisticGuard& node);
/// Merges an inner node with its right neighbour when both fit its page
bool tryMergeInner(BTreeIndexPartition& partition, DescentPath::Element& parent, OptimisticGuard& node, uint32_t position);
/// Merges a leaf with its right neighbour when both fit its page
bool tryMergeLeaf(BTreeIndexPartition& partition, DescentPath::Element& parent, OptimisticGuard& leaf, uint32_t position);
/// Merges two inner nodes under parent (right at position + 1)
bool mergeInner(BTreeIndexPartition& partition, uint32_t position, OptimisticGuard& parent, OptimisticGuard& left, OptimisticGuard& right);
/// Merges two leaves under parent (right at position + 1)
bool mergeLeaf(BTreeIndexPartition& partition, uint32_t position, OptimisticGuard& parent, OptimisticGuard& left, OptimisticGuard& right);
/// Finalises collected removals and compacts a leaf latched exclusively
void leafMaintenance(BTreeIndexPartition& partition, ExclusiveGuard& leaf);
/// Prepares the leaf that holds a record-form key as a descent does, then
/// offers its left neighbour to absorb it; false while the leaf still
/// needs maintenance (removals that are not final yet)
bool sweepLeaf(BTreeIndexPartition& partition, const std::byte* key);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
