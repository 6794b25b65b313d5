#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class BTreeIndexPartition;
class Database;
class ExclusiveGuard;
class MemoryPool;
class OptimisticGuard;
//---------------------------------------------------------------------------
/// The structural changes that make room in a B-tree: splits of full nodes,
/// moves of a node to a larger page, and pushing a node one level down.
/// Each runs in a system transaction of its own, writes its log records and
/// releases the pages it changed with the commit LSN.
namespace btreesplit {
/// A full tuple-form key held in a buffer of the current transaction's memory pool
struct SeparatorBuffer {
    /// The pool the buffer came from
    MemoryPool* pool = nullptr;
    /// The key
    std::byte* address = nullptr;
    /// The buffer's length
    uint64_t length = 0;
};

/// The size class of a new node that holds size bytes; 54000 "index key
/// too large" when the database's buffer has no page that large
unsigned nodeSizeClass(Database& database, uint64_t size);
/// Whether leaves filled in ascending order are split behind the last insert
bool sequentialSplits();
/// The split position of an inner node (count >= 1)
uint32_t splitPositionInner(BTreeIndexPartition& partition, const std::byte* node);
/// The split position of a leaf (count >= 2)
uint32_t splitPositionLeaf(BTreeIndexPartition& partition, const std::byte* leaf);

/// Pushes a node one level down into a new page of at least size bytes; the
/// node's page becomes an inner node with the new page as its only child
void moveDown(BTreeIndexPartition& partition, ExclusiveGuard& node, uint64_t size);
/// Moves an inner node to a larger page (child position in the parent)
void growInner(BTreeIndexPartition& partition, ExclusiveGuard& parent, ExclusiveGuard& node, uint32_t position, uint64_t size);
/// Moves a leaf to a larger page (child position in the parent)
void growLeaf(BTreeIndexPartition& partition, ExclusiveGuard& parent, ExclusiveGuard& leaf, uint32_t position, uint64_t size);
/// Splits an inner node at separator q into a new page of size bytes
void splitInner(BTreeIndexPartition& partition, ExclusiveGuard& parent, ExclusiveGuard& node, uint32_t q, uint64_t size, bool newTakesRight);
/// Splits a leaf before entry q into a new page of size bytes
void splitLeaf(BTreeIndexPartition& partition, ExclusiveGuard& parent, ExclusiveGuard& leaf, uint32_t q, uint64_t size, bool newTakesRight);

/// Makes room in a full leaf for a tuple-form key; both pages latched
/// exclusively on entry, released on return
void splitLeafForInsert(BTreeIndexPartition& partition, const std::byte* key, uint32_t ignoredSuffix, ExclusiveGuard& parent, ExclusiveGuard& leaf, uint32_t position);
/// Splits an inner node without room for one more separator; both pages
/// latched exclusively on entry, released on return
void splitInnerForInsert(BTreeIndexPartition& partition, const std::byte* key, uint32_t ignoredSuffix, ExclusiveGuard& parent, ExclusiveGuard& node, uint32_t position);
/// Splits, grows or pushes down an inner node so that the buffered key fits
/// into it; parent may be empty for the root. False when nothing was done
/// (the level counter is raised when the parent must make room first).
bool splitForSeparator(BTreeIndexPartition& partition, OptimisticGuard* parent, OptimisticGuard& node, uint32_t position, uint32_t& level, SeparatorBuffer& buffer, bool sequential);
/// Descends along key to the node at level and makes room there for the
/// buffered separator; the buffer is given back at the end
void makeRoomForSeparator(BTreeIndexPartition& partition, const std::byte* key, uint32_t ignoredSuffix, uint32_t level, SeparatorBuffer& buffer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
