#pragma once
//---------------------------------------------------------------------------
#include "rts/buffer/BufferFrame.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageMemory.hpp"
#include "rts/buffer/PageReference.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include "rts/transaction/LoggedPageChange.hpp"
#include <cstdint>
#include <cstring>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct BTreeLogTarget;
//---------------------------------------------------------------------------
/// A read view of one B-tree node page for the structural operations:
/// header fields, slot addresses, space accounting and comparisons through
/// the index's compiled key functions. Reads under an optimistic guard may
/// be torn; callers validate before they act on them.
class BTreeTreeNode {
    public:
    /// The tid-word flag of a removed entry
    static constexpr uint64_t removedFlag = uint64_t(1) << 63;
    /// The tid-word flag of a marked entry
    static constexpr uint64_t markedFlag = uint64_t(1) << 62;
    /// The leaf header length
    static constexpr uint32_t leafHeader = 72;
    /// The inner header length (the first child follows the lower fence)
    static constexpr uint32_t innerHeader = 40;

    private:
    /// The page
    std::byte* page;
    /// Its length
    uint64_t pageSize;
    /// The index's keys
    KeyDescription* keys;

    /// A u32 field
    uint32_t field32(uint32_t offset) const { return PageMemory::load<uint32_t>(page + offset); }
    /// A u64 field
    uint64_t field64(uint32_t offset) const { return PageMemory::load<uint64_t>(page + offset); }

    public:
    /// Constructor
    BTreeTreeNode(std::byte* page, uint64_t pageSize, const KeyDescription& keys) : page(page), pageSize(pageSize), keys(const_cast<KeyDescription*>(&keys)) {}
    /// Constructor for the page of a guard
    BTreeTreeNode(const PageGuard& guard, const KeyDescription& keys) : BTreeTreeNode(guard.getPage(), pageid::pageLength(guard.getFrame()->pageId.load()), keys) {}

    /// The page
    std::byte* getPage() const { return page; }
    /// The page length
    uint64_t getPageSize() const { return pageSize; }
    /// The keys
    KeyDescription& getKeys() const { return *keys; }
    /// The level, 0 for a leaf
    uint32_t level() const { return field32(8); }
    /// Is the node a leaf?
    bool isLeaf() const { return !level(); }
    /// The prefix length
    uint32_t prefix() const { return field32(12); }
    /// The fence size F
    uint32_t fenceSize() const { return field32(16); }
    /// The stored part of a key E
    uint32_t slotKeySize() const { return field32(20); }
    /// Entries of a leaf, separators of an inner node
    uint32_t count() const { return field32(24); }
    /// The lowest heap offset
    uint32_t heapStart() const { return field32(28); }
    /// The heap bytes in use
    uint32_t heapUsed() const { return field32(32); }
    /// Marked entries of a leaf
    uint32_t markedCount() const { return field32(36); }
    /// Removed entries of a leaf
    uint32_t removedCount() const { return field32(40); }
    /// The bulk-load epoch of a leaf
    uint64_t bulkLoadEpoch() const { return field64(48); }
    /// Plain inserts into a leaf
    uint32_t insertCount() const { return field32(56); }
    /// Sequential inserts into a leaf
    uint32_t sequentialInsertCount() const { return field32(60); }
    /// The position of the last insert into a leaf
    uint32_t lastInsertPosition() const { return field32(64); }

    /// The header length of the node's kind
    uint32_t headerLength() const { return isLeaf() ? leafHeader : innerHeader + 8; }
    /// The bytes one slot takes
    uint32_t slotStride() const { return slotKeySize() + (isLeaf() ? 0 : 8); }
    /// The lower fence
    std::byte* lowerFence() const { return page + (isLeaf() ? leafHeader : innerHeader); }
    /// Entry i of a leaf or separator i of an inner node
    std::byte* slot(uint32_t i) const { return page + headerLength() + fenceSize() + uint64_t(i) * slotStride(); }
    /// Child reference i of an inner node
    PageReference& child(uint32_t i) const { return *reinterpret_cast<PageReference*>(page + innerHeader + fenceSize() + uint64_t(i) * slotStride()); }
    /// The upper fence
    std::byte* upperFence() const { return slot(count()); }
    /// The tid word of a slot
    uint64_t slotTid(uint32_t i) const { return PageMemory::load<uint64_t>(slot(i) + keys->attributes.back().offset - keys->attributes[prefix()].offset); }
    /// Is an entry removed (bits 63, 62 = 1, 0)?
    bool isRemoved(uint32_t i) const { return (slotTid(i) >> 62) == 2; }
    /// Is a fence infinite?
    bool isInfinite(const std::byte* fence) const { return PageMemory::load<uint64_t>(fence + keys->attributes.back().offset) & removedFlag; }

    /// The bytes a key of prefix p stores in a slot
    uint32_t storedSize(uint32_t p) const { return keys->entryStride(p); }
    /// Used bytes by the node format's accounting
    uint64_t usedBytes() const { return headerLength() + 2 * fenceSize() + uint64_t(count()) * slotStride() + heapUsed(); }
    /// Contiguous free bytes
    int64_t freeBytes() const { return int64_t(heapStart()) - int64_t(headerLength() + 2 * fenceSize() + uint64_t(count()) * slotStride()); }
    /// Below 40 % full?
    bool isUnderfull() const { return usedBytes() * 10 < pageSize * 4; }
    /// Does a leaf ask for maintenance?
    bool needsMaintenance() const { return count() < 20 * markedCount() || count() < 2 * removedCount(); }

    /// The out-of-line string bytes of a node-form key from attribute from
    /// on: attributes below s in first, the others in second at their
    /// offset minus that of s
    uint64_t stringBytes(const std::byte* first, const std::byte* second, uint32_t s, uint32_t from) const;
    /// The string bytes of slot i from attribute from on
    uint64_t slotStringBytes(uint32_t i, uint32_t from) const { return stringBytes(lowerFence(), slot(i), prefix(), from); }
    /// The string bytes of a fence from attribute from on
    uint64_t fenceStringBytes(const std::byte* fence, uint32_t from) const { return isInfinite(fence) ? 0 : stringBytes(fence, fence, 0, from); }
    /// The string bytes of a tuple-form key from attribute from on
    static uint64_t tupleStringBytes(const KeyDescription& keys, const std::byte* key, uint32_t from);

    /// A slot of the node against a tuple-form key, from the node's prefix
    int32_t compareTuple(uint32_t ignoredSuffix, const std::byte* element, const std::byte* key) const;
    /// A slot against a full node-form or record-form key held elsewhere
    /// (key at its attribute first), from the node's prefix
    int32_t compareStored(uint32_t ignoredSuffix, const std::byte* element, const std::byte* keyBase, const std::byte* keyEnd, const std::byte* key, uint32_t first) const;
    /// A fence against a tuple-form key, from attribute 0
    int32_t compareFenceTuple(uint32_t ignoredSuffix, const std::byte* fence, const std::byte* key) const;
    /// A fence against a key held elsewhere (key at its attribute first = 0), from attribute 0
    int32_t compareFenceStored(uint32_t ignoredSuffix, const std::byte* fence, const std::byte* keyBase, const std::byte* keyEnd, const std::byte* key) const;
    /// The prefix length of a split part whose fences are a fence of the
    /// node and its slot q, by the prefix rule from the node's prefix
    uint32_t partPrefix(const std::byte* fence, uint32_t q) const;
    /// The end of the page
    const std::byte* end() const { return page + pageSize; }
    /// Attribute a of a fence
    std::byte* fenceAttribute(std::byte* fence, uint32_t a) const { return fence + keys->attributes[a].offset; }
};
//---------------------------------------------------------------------------
/// Begins a kind-12 record in the current transaction; the record's
/// constructor reserves its payload
LogRecordWriter btreeRecordWriter();
/// Creates a kind-12 record of a type on the guarded page in the current
/// transaction, applies it and stamps the page
template <typename Record, typename... Args>
void btreeLoggedChange(const BTreeLogTarget& target, ExclusiveGuard& guard, Args&&... args) {
    auto writer = btreeRecordWriter();
    Record record(target, guard, std::forward<Args>(args)..., writer);
    record.apply(guard);
    logPageChange(guard, writer);
}
/// As btreeLoggedChange for a record that moves entries of the source leaf
/// onto the guarded page: the record's LSN rises above the source's page
/// LSN as well (logPageMove), so that a rollback still undoes a later
/// change of a moved entry before its earlier ones
template <typename Record, typename... Args>
void btreeLoggedMove(const BTreeLogTarget& target, ExclusiveGuard& guard, const ExclusiveGuard& source, Args&&... args) {
    auto writer = btreeRecordWriter();
    Record record(target, guard, source, std::forward<Args>(args)..., writer);
    record.apply(guard);
    logPageMove(guard, source, writer);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
