/*
 * Turns structural changes of inner nodes into log records and replays them. On the live path a
 * record's constructor moves child references out of their old holder and writes their page ids to
 * the payload; in redo, the decoding constructor rebuilds them from those ids. Both paths end in
 * the same apply, so a node gets the same keys and children either way. Apply moves the references
 * on into the node, so a record that carries children can be applied just once. Throughout, a node
 * with count keys has count + 1 children, and key i separates child i from child i + 1.
 */
#include "rts/storage/PagedPartitionInnerLog.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/buffer/PageMemory.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include "rts/storage/PagedPage.hpp"
#include "rts/transaction/LogRecordWriter.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
using namespace pagedlog;
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* pagedPartitionInnerLogSource = "rts/storage/PagedPartitionInnerLog";
/// The offsets of the fields of the append, root and sibling records
constexpr uint64_t innerLogAppendKeyOffset = 16, innerLogAppendChildOffset = 24, innerLogRootLevelOffset = 16, innerLogRootChildOffset = 20, innerLogSiblingLevelOffset = 16, innerLogSiblingLowTidOffset = 20, innerLogSiblingChildOffset = 28;
//---------------------------------------------------------------------------
/// Raises the failure of an inner record that does not fit its node or payload
[[noreturn]] void raiseInnerRecordInconsistent()
// XX000
{
    throw RuntimeException(sqlstate::InternalError, sourceMessage(pagedPartitionInnerLogSource, "database is in an inconsistent state"));
}
//---------------------------------------------------------------------------
/// Moves a reference into an empty child slot of a node
void innerLogInstallChild(std::byte* node, uint32_t index, PageReference& from)
// The slot is emptied first: it never holds a resident frame here
{
    PageReference& slot = PagedPage::innerChild(node, index);
    // The sibling and copy formats do not clear their page, so the slot may still hold old bytes;
    // zeroing it gives moveFrom the empty target it needs.
    slot.store(0);
    slot.moveFrom(from);
}
//---------------------------------------------------------------------------
/// Appends a key and a child behind the last child of a node with room
void innerLogAppendChild(std::byte* node, uint64_t key, PageReference& child)
// key count, child count + 1
{
    // With count 2 the node has keys 0 and 1 and children 0 to 2, so the new key goes to index 2,
    // the child to index 3, and count becomes 3. The caller must have checked for room, because no
    // bound is tested here.
    auto& h = PagedPage::innerHeader(node);
    uint32_t c = h.count;
    PagedPage::setInnerKey(node, c, key);
    h.count = c + 1;
    innerLogInstallChild(node, c + 1, child);
}
//---------------------------------------------------------------------------
/// Writes the fields every format of an inner node sets
void innerLogSetFields(std::byte* node, uint32_t level, uint64_t lowTid, uint32_t count)
// highTid open
{
    auto& h = PagedPage::innerHeader(node);
    h.node.level = level;
    h.node.lowTid = lowTid;
    // A formatted node starts without an upper bound; among the records here, a merge or the drop
    // of a last child sets another one. A count of 0 still goes with one child, which the caller
    // installs in slot 0.
    h.node.highTid = PagedPage::infiniteTid;
    h.count = count;
}
//---------------------------------------------------------------------------
/// Fills an array of references with the page ids stored every stride bytes
std::unique_ptr<PageReference[]> innerLogUnswizzledChildren(const std::byte* first, uint64_t stride, uint64_t count)
// page id * 2 + 1
{
    auto children = std::make_unique<PageReference[]>(count);
    // The stride steps over the keys between the ids: a merge passes entries + 8 and stride 16, so
    // child 2 is read at entries + 40. The caller has to check count against the payload length
    // first, as the loop itself does not.
    for (uint64_t i = 0; i < count; ++i) children[i].store(PageReference::unswizzled(loadField<uint64_t>(first + i * stride)));
    return children;
}
//---------------------------------------------------------------------------
/// Applies a record of a type decoded from a payload
template <typename Record>
void innerLogApply(const char* payload, uint64_t length, const PagedTupleLayout& layout, ExclusiveGuard& guard)
// Decode, then apply
{
    // Decoding finishes before apply gets the guard, so a payload rejected by the constructor
    // leaves the page unchanged.
    Record record(payload, length, layout);
    record.apply(guard);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
void PagedPartitionInnerLog::redo(const char* payload, uint64_t length, const PagedTupleLayout& layout, ExclusiveGuard& guard)
// By the record type; the framework sends only the types of this family
{
    using enum PagedPartitionRecordType;
    // The type sits at offset 12 inside the 16-byte header, so a shorter payload has to be turned
    // away before typeOf reads it.
    if (length < PagedPartitionLogRecord::headerLength) raiseInnerRecordInconsistent();
    switch (static_cast<PagedPartitionRecordType>(PagedPartitionLogRecord::typeOf(payload))) {
        case InnerAppend: return innerLogApply<InnerAppendRecord>(payload, length, layout, guard);
        case InnerDropLast: return innerLogApply<InnerDropLastRecord>(payload, length, layout, guard);
        case InnerMerge: return innerLogApply<InnerMergeRecord>(payload, length, layout, guard);
        case InnerFormatRoot: return innerLogApply<InnerFormatRootRecord>(payload, length, layout, guard);
        case InnerRemoveChild: return innerLogApply<InnerRemoveChildRecord>(payload, length, layout, guard);
        case InnerFormatSibling: return innerLogApply<InnerFormatSiblingRecord>(payload, length, layout, guard);
        case InnerCopy: return innerLogApply<InnerCopyRecord>(payload, length, layout, guard);
        // A type outside the family raises instead of being skipped, since skipping would leave
        // the page behind its log.
        default: raiseInnerRecordInconsistent();
    }
}
//---------------------------------------------------------------------------
InnerAppendRecord::InnerAppendRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& parent, uint64_t key, PageReference& childHolder, LogRecordWriter& writer)
    : PagedPartitionLogRecord(target, parent, PagedPartitionRecordType::InnerAppend, payloadLength, writer), key(key)
// Key and child
{
    storeField(written + innerLogAppendKeyOffset, key);
    // One call does both halves: the reference passes from childHolder to the record, and its page
    // id lands in the payload at offset 24, where the decoding constructor looks for it.
    child.moveFromRecorded(childHolder, written + innerLogAppendChildOffset);
}
//---------------------------------------------------------------------------
InnerAppendRecord::InnerAppendRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout)
    : PagedPartitionLogRecord(payload, length, payloadLength, layout), key(loadField<uint64_t>(payload + innerLogAppendKeyOffset)), child(PageReference::unswizzled(loadField<uint64_t>(payload + innerLogAppendChildOffset)))
// The child as its page id
{
}
//---------------------------------------------------------------------------
void InnerAppendRecord::apply(ExclusiveGuard& parent)
// Behind the last child
{
    std::byte* node = parent.getPage();
    // Both tests come before the first write, so a failure leaves the node as it was and the child
    // still in the record. At maxInnerKeys keys there is no place left for another key and child.
    if (PagedPage::isLeaf(node) || PagedPage::innerHeader(node).count >= PagedPage::maxInnerKeys) raiseInnerRecordInconsistent();
    innerLogAppendChild(node, key, child);
}
//---------------------------------------------------------------------------
void InnerDropLastRecord::apply(ExclusiveGuard& node) const
// The last key closes the range
{
    std::byte* page = node.getPage();
    auto& h = PagedPage::innerHeader(page);
    uint32_t c = h.count;
    // Without a key the node has a single child, and there would be no key to turn into the new
    // highTid.
    if (PagedPage::isLeaf(page) || !c) raiseInnerRecordInconsistent();
    PagedPage::innerChild(page, c).store(0);
    // Keys 10, 20, 30 with four children become keys 10, 20 with three children and highTid 30. In
    // a split, InnerFormatSiblingRecord reads key 30 and takes the last child, so it must be
    // created before this record is applied.
    h.node.highTid = PagedPage::innerKey(page, c - 1);
    h.count = c - 1;
}
//---------------------------------------------------------------------------
InnerMergeRecord::InnerMergeRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& left, ExclusiveGuard& right, LogRecordWriter& writer)
    : PagedPartitionLogRecord(target, left, PagedPartitionRecordType::InnerMerge)
// The right node's lowTid separates the two contents; its children move
// into the record
{
    std::byte* node = right.getPage();
    const auto& h = PagedPage::innerHeader(node);
    entryCount = h.count + 1;
    highTid = h.node.highTid;
    // The size is known only after reading the right node, so the payload is reserved here and not
    // in the base constructor; written may be used only from here on. A right node with 2 keys has
    // 3 entries and needs 28 + 3 x 16 = 76 bytes.
    beginPayload(writer, entriesOffset + 16 * uint64_t(entryCount));
    storeField(written + entryCountOffset, entryCount);
    storeField(written + highTidOffset, highTid);
    // Apply reads the keys through this pointer and not from the right node, so the payload memory
    // has to outlive the record.
    entries = written + entriesOffset;
    children = std::make_unique<PageReference[]>(entryCount);
    for (uint32_t i = 0; i < entryCount; ++i) {
        std::byte* entry = written + entriesOffset + 16 * uint64_t(i);
        // Child 0 has no key in front of it, so lowTid stands in: lowTid 100 with keys 120 and 150
        // gives entries keyed 100, 120 and 150.
        storeField(entry, i ? PagedPage::innerKey(node, i - 1) : h.node.lowTid);
        // From here the right node still shows its old keys and count, but its child references
        // belong to the record.
        children[i].moveFromRecorded(PagedPage::innerChild(node, i), entry + 8);
    }
}
//---------------------------------------------------------------------------
InnerMergeRecord::InnerMergeRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout)
    : PagedPartitionLogRecord(payload, length, entriesOffset, layout), entryCount(loadField<uint32_t>(payload + entryCountOffset)), highTid(loadField<uint64_t>(payload + highTidOffset)), entries(reinterpret_cast<const std::byte*>(payload + entriesOffset))
// The children as page ids
{
    // Counts the whole entries behind the fixed part: 76 bytes leave 48 / 16 = 3, so an entryCount
    // of 4 raises. The subtraction relies on the minimum length of entriesOffset handed to the
    // base constructor; a shorter length would wrap around.
    if ((length - entriesOffset) / 16 < entryCount) raiseInnerRecordInconsistent();
    children = innerLogUnswizzledChildren(entries + 8, 16, entryCount);
}
//---------------------------------------------------------------------------
void InnerMergeRecord::apply(ExclusiveGuard& left)
// Entry by entry behind the last child
{
    std::byte* node = left.getPage();
    // An entry adds one key and one child, so 5 keys plus 3 entries make 8 keys and 9 children.
    // The sum is taken in 64 bits because a decoded entryCount could wrap a 32-bit one. This one
    // test covers all the appends below.
    if (PagedPage::isLeaf(node) || uint64_t(PagedPage::innerHeader(node).count) + entryCount > PagedPage::maxInnerKeys) raiseInnerRecordInconsistent();
    // The left node's range now reaches to the end of the right one's; its own lowTid stays.
    PagedPage::innerHeader(node).node.highTid = highTid;
    for (uint32_t i = 0; i < entryCount; ++i) innerLogAppendChild(node, loadField<uint64_t>(entries + 16 * uint64_t(i)), children[i]);
}
//---------------------------------------------------------------------------
InnerFormatRootRecord::InnerFormatRootRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& root, uint32_t level, PageReference& childHolder, LogRecordWriter& writer)
    : PagedPartitionLogRecord(target, root, PagedPartitionRecordType::InnerFormatRoot, payloadLength, writer), level(level)
// Level and child
{
    storeField(written + innerLogRootLevelOffset, level);
    // When an inner root grows a level, its old children must already have left through an
    // InnerCopyRecord, because apply wipes their slots.
    child.moveFromRecorded(childHolder, written + innerLogRootChildOffset);
}
//---------------------------------------------------------------------------
InnerFormatRootRecord::InnerFormatRootRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout)
    : PagedPartitionLogRecord(payload, length, payloadLength, layout), level(loadField<uint32_t>(payload + innerLogRootLevelOffset)), child(PageReference::unswizzled(loadField<uint64_t>(payload + innerLogRootChildOffset)))
// The child as its page id
{
}
//---------------------------------------------------------------------------
void InnerFormatRootRecord::apply(ExclusiveGuard& root)
// The root's children moved out before: clearing loses no reference
{
    std::byte* page = root.getPage();
    // Clearing has to come before the fields are set, or it would wipe them. On a 65536-byte page
    // it covers 65504 bytes, from offset 8 up to 65512, which spares the first 8 and the last 24
    // bytes.
    PageMemory::fill(page + 8, 0, pagedPageSize(root) - 32);
    // With lowTid 0 and an open highTid the root spans the whole tid range.
    innerLogSetFields(page, level, 0, 0);
    innerLogInstallChild(page, 0, child);
}
//---------------------------------------------------------------------------
void InnerRemoveChildRecord::apply(ExclusiveGuard& parent) const
// The later children and keys move one place left; the emptied reference
// ends behind the last child
{
    std::byte* node = parent.getPage();
    auto& h = PagedPage::innerHeader(node);
    uint32_t i = value, count = h.count;
    // The index may equal count, since the last child has that index. A node without keys is
    // refused because its only child cannot be removed this way.
    if (PagedPage::isLeaf(node) || !count || i > count) raiseInnerRecordInconsistent();
    // Emptying slot i prepares it as the target of the first move; after that, each move empties
    // the slot the next one fills.
    PagedPage::innerChild(node, i).store(0);
    for (uint32_t j = i; j < count; ++j) {
        PagedPage::innerChild(node, j).moveFrom(PagedPage::innerChild(node, j + 1));
        // Removing child 1 from keys 10, 20, 30 leaves 20, 30: key 10, in front of the child, is
        // overwritten. Child 0 has no key in front, so the first round skips the key and key 0 is
        // overwritten in the next.
        if (j > 0) PagedPage::setInnerKey(node, j - 1, PagedPage::innerKey(node, j));
    }
    // Removing the last child skips the loop, and the lower count alone drops the last key. Unlike
    // in InnerDropLastRecord, highTid stays, so the child before it now covers the removed range.
    h.count = count - 1;
}
//---------------------------------------------------------------------------
InnerFormatSiblingRecord::InnerFormatSiblingRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& node, ExclusiveGuard& full, LogRecordWriter& writer)
    : PagedPartitionLogRecord(target, node, PagedPartitionRecordType::InnerFormatSibling, payloadLength, writer)
// The full node's level, last key and last child
{
    std::byte* fullPage = full.getPage();
    uint32_t count = PagedPage::innerHeader(fullPage).count;
    if (!count) raiseInnerRecordInconsistent();
    level = PagedPage::header(fullPage).level;
    // The last key is the lower bound of the last child, and so of the new node that will hold
    // only that child.
    lowTid = PagedPage::innerKey(fullPage, count - 1);
    storeField(written + innerLogSiblingLevelOffset, level);
    storeField(written + innerLogSiblingLowTidOffset, lowTid);
    // The full node still counts this child and keeps its last key until an InnerDropLastRecord is
    // applied to it.
    child.moveFromRecorded(PagedPage::innerChild(fullPage, count), written + innerLogSiblingChildOffset);
}
//---------------------------------------------------------------------------
InnerFormatSiblingRecord::InnerFormatSiblingRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout)
    : PagedPartitionLogRecord(payload, length, payloadLength, layout), level(loadField<uint32_t>(payload + innerLogSiblingLevelOffset)), lowTid(loadField<uint64_t>(payload + innerLogSiblingLowTidOffset)), child(PageReference::unswizzled(loadField<uint64_t>(payload + innerLogSiblingChildOffset)))
// The child as its page id
{
}
//---------------------------------------------------------------------------
void InnerFormatSiblingRecord::apply(ExclusiveGuard& node)
// The rest of the page is not cleared
{
    std::byte* page = node.getPage();
    // Count 0 makes slot 0 the only child. Later slots may hold old bytes, which
    // innerLogInstallChild zeroes when an append reaches them.
    innerLogSetFields(page, level, lowTid, 0);
    innerLogInstallChild(page, 0, child);
}
//---------------------------------------------------------------------------
InnerCopyRecord::InnerCopyRecord(const PagedPartitionLogTarget& target, ExclusiveGuard& page, ExclusiveGuard& root, LogRecordWriter& writer)
    : PagedPartitionLogRecord(target, page, PagedPartitionRecordType::InnerCopy)
// Level, keys and the children, which move into the record
{
    std::byte* node = root.getPage();
    level = PagedPage::header(node).level;
    keyCount = PagedPage::innerHeader(node).count;
    // Child 0 stands alone in front of the pairs, hence the extra 8 bytes: 2 keys need 24 + 8 + 32
    // = 64 bytes.
    beginPayload(writer, contentOffset + 8 + 16 * uint64_t(keyCount));
    storeField(written + levelOffset, level);
    storeField(written + keyCountOffset, keyCount);
    content = written + contentOffset;
    children = std::make_unique<PageReference[]>(uint64_t(keyCount) + 1);
    children[0].moveFromRecorded(PagedPage::innerChild(node, 0), written + contentOffset);
    for (uint32_t i = 0; i < keyCount; ++i) {
        // Pair i holds key i and child i + 1. For i = 0 the key is at payload offset 32 and the
        // child at 40, which is 16 bytes behind child 0 at offset 24, so the decoder can read all
        // children with one stride.
        std::byte* pair = written + contentOffset + 8 + 16 * uint64_t(i);
        storeField(pair, PagedPage::innerKey(node, i));
        children[i + 1].moveFromRecorded(PagedPage::innerChild(node, i + 1), pair + 8);
    }
}
//---------------------------------------------------------------------------
InnerCopyRecord::InnerCopyRecord(const char* payload, uint64_t length, const PagedTupleLayout& layout)
    : PagedPartitionLogRecord(payload, length, contentOffset + 8, layout), level(loadField<uint32_t>(payload + levelOffset)), keyCount(loadField<uint32_t>(payload + keyCountOffset)), content(reinterpret_cast<const std::byte*>(payload + contentOffset))
// The children as page ids: child j lies 16 x j bytes behind child 0
{
    // A 64-byte payload leaves 32 / 16 = 2 pairs, so a keyCount of 3 raises before any child is
    // read. As in the merge, the minimum length given to the base constructor keeps the
    // subtraction from wrapping.
    if ((length - contentOffset - 8) / 16 < keyCount) raiseInnerRecordInconsistent();
    children = innerLogUnswizzledChildren(content, 16, uint64_t(keyCount) + 1);
}
//---------------------------------------------------------------------------
void InnerCopyRecord::apply(ExclusiveGuard& page)
// Keys and children in order
{
    std::byte* node = page.getPage();
    // Only the key count is tested: the old content of the page plays no part, as its fields are
    // overwritten next.
    if (keyCount > PagedPage::maxInnerKeys) raiseInnerRecordInconsistent();
    // The final count is set up front because the loop writes by index and does not append.
    innerLogSetFields(node, level, 0, keyCount);
    // Runs once more than there are keys; the last round installs the last child and has no key to
    // write.
    for (uint32_t i = 0; i <= keyCount; ++i) {
        innerLogInstallChild(node, i, children[i]);
        if (i < keyCount) PagedPage::setInnerKey(node, i, loadField<uint64_t>(content + 8 + 16 * uint64_t(i)));
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
