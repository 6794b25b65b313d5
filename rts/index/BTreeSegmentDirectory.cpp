#include "rts/index/BTreeSegmentDirectory.hpp"
#include "infra/util/FormatText.hpp"
#include "rts/buffer/PageGuard.hpp"
#include "rts/database/Database.hpp"
#include "rts/database/PageAllocator.hpp"
#include "rts/index/BTreeIndexPartition.hpp"
#include "rts/index/BTreeLookupIterator.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/index/PartitionedIndex.hpp"
#include "rts/runtime/RuntimeException.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The source path of the messages raised here
constexpr const char* segmentDirectorySource = "rts/index/BTreeSegmentDirectory";
/// The offsets of the key attributes: kind, number, partition, tid word
constexpr uint32_t segmentKeyOffsets[] = {0, 4, 8, 12};
/// The number of key attributes
constexpr uint32_t segmentKeyAttributes = 4;
//---------------------------------------------------------------------------
/// Attribute i of a key whose attribute start lies at row + offset(start):
/// the three u32 attributes, and the tid word without its flags
uint64_t loadSegmentAttribute(uint64_t row, uint32_t start, uint32_t i)
// Unaligned loads
{
    const auto* address = reinterpret_cast<const std::byte*>(row) + segmentKeyOffsets[i] - segmentKeyOffsets[start];
    if (i + 1 < segmentKeyAttributes) {
        uint32_t value;
        std::memcpy(&value, address, sizeof(value));
        return value;
    }
    uint64_t value;
    std::memcpy(&value, address, sizeof(value));
    return value & BTreeNode::tidMask;
}
//---------------------------------------------------------------------------
/// Compares two keys from attribute start on, both given at attribute
/// start: the start attribute always, then on while equal and not among the
/// ignored trailing attributes
uint32_t compareSegmentKeys(uint32_t start, uint32_t ignoredSuffix, uint64_t lhs, uint64_t rhs)
// Unsigned, attribute by attribute; the result as the compiled functions return it
{
    for (uint32_t i = start; i < segmentKeyAttributes; ++i) {
        uint64_t a = loadSegmentAttribute(lhs, start, i), b = loadSegmentAttribute(rhs, start, i);
        int32_t result = a < b ? -1 : (a > b ? 1 : 0);
        if (result || ignoredSuffix >= segmentKeyAttributes - 1 - i) return static_cast<uint32_t>(result);
    }
    return 0;
}
//---------------------------------------------------------------------------
/// The start attribute of a function, kept in its handle's context
uint32_t segmentStartOf(const FunctionHandle* handle)
// The context is the number itself
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle->context));
}
//---------------------------------------------------------------------------
/// Two tuple-form keys
uint32_t segmentFullCompare(FunctionHandle* /*handle*/, uint32_t ignoredSuffix, uint64_t lhs, uint64_t rhs)
// From attribute 0
{
    return compareSegmentKeys(0, ignoredSuffix, lhs, rhs);
}
//---------------------------------------------------------------------------
/// A page entry at its start attribute against a tuple-form key
uint32_t segmentEntryKeyCompare(FunctionHandle* handle, uint32_t ignoredSuffix, uint64_t /*begin*/, uint64_t /*end*/, uint64_t entry, uint64_t key)
// The key at the same attribute; no strings
{
    uint32_t start = segmentStartOf(handle);
    return compareSegmentKeys(start, ignoredSuffix, entry, key + segmentKeyOffsets[start]);
}
//---------------------------------------------------------------------------
/// Two page entries at their start attribute
uint32_t segmentEntryEntryCompare(FunctionHandle* handle, uint32_t ignoredSuffix, uint64_t /*lhsBegin*/, uint64_t /*lhsEnd*/, uint64_t lhs, uint64_t /*rhsBegin*/, uint64_t /*rhsEnd*/, uint64_t rhs)
// No strings
{
    return compareSegmentKeys(segmentStartOf(handle), ignoredSuffix, lhs, rhs);
}
//---------------------------------------------------------------------------
/// The position of the first entry of a leaf that does not order before a
/// tuple-form key: the count at byte 24, entry 0 behind the leaf header and
/// the lower fence, entries at the start attribute's stride
uint32_t segmentBinarySearch(FunctionHandle* handle, uint32_t ignoredSuffix, uint64_t /*begin*/, uint64_t /*end*/, uint64_t page, uint64_t key)
// Halving the range of candidates
{
    const KeyDescription& keys = BTreeSegmentDirectory::keyDescription();
    uint32_t start = segmentStartOf(handle);
    uint32_t count;
    std::memcpy(&count, reinterpret_cast<const std::byte*>(page) + 24, sizeof(count));
    uint64_t entries = page + BTreeNode::leafHeaderSize + keys.fullStride(), stride = keys.entryStride(start);
    uint64_t probe = key + segmentKeyOffsets[start];
    uint32_t low = 0, high = count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (static_cast<int32_t>(compareSegmentKeys(start, ignoredSuffix, entries + middle * stride, probe)) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}
//---------------------------------------------------------------------------
/// Builds the directory's key description
KeyDescription buildSegmentKeys()
// Three u32 attributes (kind 2) and the tid word (kind 3), no nulls, no strings
{
    KeyDescription keys;
    keys.attributeCount = segmentKeyAttributes;
    for (uint32_t i = 0; i < segmentKeyAttributes; ++i) keys.attributes.push_back({i + 1 < segmentKeyAttributes ? 2u : 3u, segmentKeyOffsets[i], 0});
    keys.fixedSize = BTreeSegmentDirectory::keySize;
    keys.keySize = BTreeSegmentDirectory::keySize;
    keys.fullCompare.handle = {reinterpret_cast<void*>(&segmentFullCompare), nullptr};
    for (uintptr_t start = 0; start < segmentKeyAttributes; ++start) {
        void* context = reinterpret_cast<void*>(start);
        keys.entryKeyCompare.emplace_back().handle = {reinterpret_cast<void*>(&segmentEntryKeyCompare), context};
        keys.entryEntryCompare.emplace_back().handle = {reinterpret_cast<void*>(&segmentEntryEntryCompare), context};
        keys.binarySearch.emplace_back().handle = {reinterpret_cast<void*>(&segmentBinarySearch), context};
    }
    return keys;
}
//---------------------------------------------------------------------------
/// A key buffer, aligned for the tid word
struct alignas(8) SegmentKeyBuffer {
    /// The bytes
    std::byte bytes[BTreeSegmentDirectory::keyBufferSize] = {};
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
BTreeSegmentDirectory::BTreeSegmentDirectory() = default;
//---------------------------------------------------------------------------
BTreeSegmentDirectory::~BTreeSegmentDirectory()
// The tree's objects go; its pages stay
{
    close();
}
//---------------------------------------------------------------------------
BTreeSegmentDirectory& BTreeSegmentDirectory::of(Database& database)
// The index layer's factory makes every database's directory
{
    return static_cast<BTreeSegmentDirectory&>(database.getSegmentDirectory());
}
//---------------------------------------------------------------------------
const KeyDescription& BTreeSegmentDirectory::keyDescription()
// Built once for the process
{
    static const KeyDescription keys = buildSegmentKeys();
    return keys;
}
//---------------------------------------------------------------------------
void BTreeSegmentDirectory::encodeKey(std::byte* key, uint64_t segmentId, uint32_t partition, PageId rootPageId)
// Kind and number are the low and high half of the segment id; zero padding behind the key
{
    uint32_t kind = static_cast<uint32_t>(segmentId), number = static_cast<uint32_t>(segmentId >> 32);
    std::memset(key, 0, keyBufferSize);
    std::memcpy(key + segmentKeyOffsets[0], &kind, sizeof(kind));
    std::memcpy(key + segmentKeyOffsets[1], &number, sizeof(number));
    std::memcpy(key + segmentKeyOffsets[2], &partition, sizeof(partition));
    std::memcpy(key + segmentKeyOffsets[3], &rootPageId, sizeof(rootPageId));
}
//---------------------------------------------------------------------------
void BTreeSegmentDirectory::insertUndone(Database& owner, const std::byte* key)
// Kind and number make the segment id; the tid word's low 60 bits the root
{
    uint32_t kind, number, partition;
    uint64_t tid;
    std::memcpy(&kind, key + segmentKeyOffsets[0], sizeof(kind));
    std::memcpy(&number, key + segmentKeyOffsets[1], sizeof(number));
    std::memcpy(&partition, key + segmentKeyOffsets[2], sizeof(partition));
    std::memcpy(&tid, key + segmentKeyOffsets[3], sizeof(tid));
    owner.segmentUnregistered((uint64_t(number) << 32) | kind, partition, tid & BTreeNode::tidMask);
}
//---------------------------------------------------------------------------
void BTreeSegmentDirectory::open(Database& owner, bool existing)
// A fresh tree object with its partition; the root page id from the anchor,
// read optimistically until the read validates. A root that is no node of
// the directory (a directory of an earlier format, a page chain whose next
// reference lies where a node keeps its fence size) is refused, not misread.
{
    close();
    auto tree = std::make_unique<PartitionedIndex>(*this);
    tree->open(owner, keyDescription(), indexNumber, 1, false);
    BTreeIndexPartition* root = PartitionedIndex::lookupOrCreatePartition(tree.get(), 0);
    // Open before the root is fixed: the root's frame names the partition's reference as parent
    index = std::move(tree);
    if (existing) {
        PageId rootPageId;
        while (true) {
            OptimisticGuard guard;
            fixOptimistic(owner.getRootPage(), guard, &DatabaseRootPageOwner::instance);
            rootPageId = DatabaseRootPageOwner::directoryRoot(guard.getPage());
            if (guard.isValid()) break;
        }
        if (rootPageId) {
            root->root.store(PageReference::unswizzled(rootPageId));
            SharedGuard node;
            fixShared(root->root, node, &BTreeNodeOwner::instance);
            if (BTreeNode::header(node.getPage()).fenceSize != keyDescription().fullStride()) throw RuntimeException(sqlstate::InternalError, sourceMessage(segmentDirectorySource, "unknown format of the segment directory"));
        }
    }
}
//---------------------------------------------------------------------------
void BTreeSegmentDirectory::close()
// The partition objects return their slots
{
    index.reset();
}
//---------------------------------------------------------------------------
BTreeIndexPartition& BTreeSegmentDirectory::partition() const
// Slot 0 of the open tree
{
    if (!index) throw RuntimeException(sqlstate::InternalError, sourceMessage(segmentDirectorySource, "the segment directory is not open"));
    return *PartitionedIndex::lookupPartition(index.get(), 0);
}
//---------------------------------------------------------------------------
void BTreeSegmentDirectory::insert(uint64_t segmentId, uint32_t partitionNumber, PageId rootPageId)
// Unversioned: the entry is visible at once and goes only with a rollback
{
    SegmentKeyBuffer key;
    encodeKey(key.bytes, segmentId, partitionNumber, rootPageId);
    partition().insertUnversioned(key.bytes);
}
//---------------------------------------------------------------------------
ExclusiveGuard BTreeSegmentDirectory::remove(uint64_t segmentId, uint32_t partitionNumber, PageId rootPageId)
// Unversioned: no reader sees the entry once the record is applied
{
    SegmentKeyBuffer key;
    encodeKey(key.bytes, segmentId, partitionNumber, rootPageId);
    return partition().removeUnversioned(key.bytes);
}
//---------------------------------------------------------------------------
PageId BTreeSegmentDirectory::findRoot(uint64_t segmentId, uint32_t partitionNumber)
// The first entry equal on all attributes but the tid word
{
    SegmentKeyBuffer key;
    encodeKey(key.bytes, segmentId, partitionNumber, 0);
    BTreeIndexPartition::LookupIterator iterator(false, false, 1, 1, false);
    if (!iterator.lookup(&partition(), key.bytes)) return 0;
    return iterator.tupleId();
}
//---------------------------------------------------------------------------
std::vector<uint32_t> BTreeSegmentDirectory::listPartitions(uint64_t segmentId)
// The entries equal on kind and number lie in partition order
{
    SegmentKeyBuffer key;
    encodeKey(key.bytes, segmentId, 0, 0);
    std::vector<uint32_t> partitions;
    BTreeIndexPartition::LookupIterator iterator(false, false, 2, 2, false);
    for (bool found = iterator.lookup(&partition(), key.bytes); found; found = iterator.next()) {
        uint32_t partitionNumber;
        std::memcpy(&partitionNumber, iterator.attribute(2), sizeof(partitionNumber));
        if (partitions.empty() || partitions.back() != partitionNumber) partitions.push_back(partitionNumber);
    }
    return partitions;
}
//---------------------------------------------------------------------------
std::vector<PageId> BTreeSegmentDirectory::listRoots(uint64_t segmentId, uint32_t partitionNumber)
// The entries equal on kind, number and partition lie in root order
{
    SegmentKeyBuffer key;
    encodeKey(key.bytes, segmentId, partitionNumber, 0);
    std::vector<PageId> roots;
    BTreeIndexPartition::LookupIterator iterator(false, false, 1, 1, false);
    for (bool found = iterator.lookup(&partition(), key.bytes); found; found = iterator.next()) roots.push_back(iterator.tupleId());
    return roots;
}
//---------------------------------------------------------------------------
BTreeIndexPartition* BTreeSegmentDirectory::createPartition(Database& owner, PartitionedIndex& tree, uint32_t partitionNumber, bool /*attachRoot*/)
// The root is never looked up in the directory itself: open sets it from the anchor
{
    return BTreeIndexPartition::create(owner, tree, partitionNumber, false);
}
//---------------------------------------------------------------------------
void BTreeSegmentDirectory::destroyPartition(BTreeIndexPartition* partition)
// Slot, then object
{
    BTreeIndexPartition::destroy(partition);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
