#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct KeyDescription;
class PageReference;
//---------------------------------------------------------------------------
/// The in-place changes of a node: entry and separator inserts, separator
/// removal and leaf compaction. They neither latch, log nor check space:
/// the caller holds the node's exclusive latch and made sure the change
/// fits and the position is valid. Child references move only by
/// PageReference::moveFrom into an emptied slot, one neighbour at a time
/// from the top, so a resident child's frame always knows its parent.
class BTreeSlots {
    public:
    /// Inserts a record-form key (first stored attribute keyFirst) as entry
    /// position of a leaf, moving the later entries and the upper fence up
    static void insertLeafEntry(const KeyDescription& keys, std::byte* leaf, uint64_t pageSize, const std::byte* key, uint32_t keyFirst, uint32_t position);
    /// Inserts a record-form key as separator position of an inner node
    /// with child as its right neighbour (child reference position + 1);
    /// child is left empty
    static void insertSeparatorRight(const KeyDescription& keys, std::byte* inner, uint64_t pageSize, const std::byte* key, uint32_t keyFirst, PageReference& child, uint32_t position);
    /// Inserts a record-form key as separator position of an inner node
    /// with child as its left neighbour (child reference position); the
    /// former child position moves right. child is left empty.
    static void insertSeparatorLeft(const KeyDescription& keys, std::byte* inner, uint64_t pageSize, const std::byte* key, uint32_t keyFirst, PageReference& child, uint32_t position);
    /// Removes separator position - 1 and the (already cleared) child
    /// reference position, position >= 1
    static void removeInnerSlot(const KeyDescription& keys, std::byte* inner, uint32_t position);
    /// Rebuilds a leaf without its removed entries, re-placing all strings
    /// from the top of the page; keeps level, prefix, sizes and the
    /// bulk-load epoch and restarts the insert statistics
    static void compactLeaf(const KeyDescription& keys, std::byte* leaf, uint64_t pageSize);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
