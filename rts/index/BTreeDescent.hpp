#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class BTreeIndexPartition;
class DescentPath;
class ExclusiveGuard;
class OptimisticGuard;
class SharedGuard;
//---------------------------------------------------------------------------
/// The descents of a B-tree partition from its root (or a remembered node)
/// to the leaf that holds or will hold a key. Inner nodes are read
/// optimistically and validated; a failed validation or lost upgrade starts
/// over from the next remembered node or the root, without retry limit.
namespace btreedescent {
/// Creates the partition's root leaf unless it exists (under its root mutex)
void createRootLeaf(BTreeIndexPartition& partition);
/// The leaf for inserting a tuple-form key, latched exclusively, with room
/// for the new entry in place or after compaction. Splits full nodes on the way.
void descendForInsert(BTreeIndexPartition& partition, DescentPath& path, const std::byte* key, uint32_t ignoredSuffix, ExclusiveGuard& leaf);
/// The leaf holding a tuple-form key, latched exclusively; merges on the way
void descendForRemove(BTreeIndexPartition& partition, DescentPath& path, const std::byte* key, uint32_t ignoredSuffix, ExclusiveGuard& leaf);
/// The leftmost leaf that can hold a tuple-form key, latched shared
void descendForLookup(BTreeIndexPartition& partition, DescentPath& path, const std::byte* key, uint32_t ignoredSuffix, SharedGuard& leaf);
/// The leaf after one a lookup has finished, given that leaf's upper fence
/// (a node-form full key inside fenceBase .. fenceEnd), latched shared
void descendForNext(BTreeIndexPartition& partition, DescentPath& path, const std::byte* fenceBase, const std::byte* fenceEnd, const std::byte* fence, uint32_t ignoredSuffix, SharedGuard& leaf);
/// The leaf of a record-form key from a log record whose first stored
/// attribute is keyFirst, latched exclusively
void descendForRedo(BTreeIndexPartition& partition, DescentPath& path, const std::byte* key, uint32_t keyFirst, uint32_t ignoredSuffix, ExclusiveGuard& leaf);
/// The last step of the shared descents: latches the leaf shared, cleans it
/// up and offers it for a merge. False when the descent must start over.
bool prepareLeafShared(BTreeIndexPartition& partition, DescentPath& path, OptimisticGuard& leafGuard, SharedGuard& leaf);
/// prepareLeafShared with the exclusive latch held throughout
bool prepareLeafExclusive(BTreeIndexPartition& partition, DescentPath& path, OptimisticGuard& leafGuard, ExclusiveGuard& leaf);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
