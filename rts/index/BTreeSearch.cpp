#include "rts/index/BTreeSearch.hpp"
#include "rts/index/BTreeKeyCopy.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/KeyDescription.hpp"
#include <bit>
#include <cassert>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The address as the compiled functions take it
inline uint64_t searchAddress(const std::byte* pointer) { return reinterpret_cast<uint64_t>(pointer); }
//---------------------------------------------------------------------------
#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#endif
//---------------------------------------------------------------------------
/// The scope of a call of a key function on a node page, the one place where
/// ThreadSanitizer does not check reads. The functions are compiled code
/// (or hand-written functions of the same signature) that load key
/// attributes of every SQL type and compare strings through run-time calls,
/// with plain loads; a node they search may be read optimistically while
/// the holder of its exclusive latch changes it, whose writes go through
/// PageMemory. The race is benign: a search never reads outside the page
/// whatever it finds (readShape refuses a header that does not fit the
/// page, and string offsets are checked against the node's end), and every
/// caller validates the page version (OptimisticGuard::isValid, or the
/// upgrade to a latch, which validates) before it uses a result, discarding
/// the result otherwise. A value read while the page changed is therefore
/// never used. Releases compile the scope to nothing.
class KeyFunctionReads {
    public:
    /// Constructor
    KeyFunctionReads() {
#if defined(__SANITIZE_THREAD__)
        AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
#endif
    }
    /// Destructor
    ~KeyFunctionReads() {
#if defined(__SANITIZE_THREAD__)
        AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
#endif
    }
    KeyFunctionReads(const KeyFunctionReads&) = delete;
    KeyFunctionReads& operator=(const KeyFunctionReads&) = delete;
};
//---------------------------------------------------------------------------
/// The uniform binary search over count elements: the number of elements
/// that advance the search. compare(i) compares element i with the key;
/// an element advances when it orders before the key (lower bound) or does
/// not order after it (upper bound). Without anything to compare every
/// element counts as equal and none is compared.
template <typename Compare>
uint32_t uniformSearch(uint32_t count, bool upper, bool nothingToCompare, Compare&& compare)
// floor(log2(count)) + 1 comparisons, no early exit
{
    if (!count) return 0;
    if (nothingToCompare) return upper ? count : 0;
    auto advances = [&](uint32_t i) {
        int32_t result = compare(i);
        return upper ? result <= 0 : result < 0;
    };
    uint32_t step = std::bit_floor(count);
    int64_t base = count - step;
    if (!advances(static_cast<uint32_t>(base))) base = -1;
    for (step /= 2; step; step /= 2)
        if (advances(static_cast<uint32_t>(base + step))) base += step;
    return static_cast<uint32_t>(base + 1);
}
//---------------------------------------------------------------------------
/// The header words a search reads, read once: a node read optimistically
/// may change meanwhile (or hold another page), so a search must stay
/// inside the page and within the key tables whatever it reads
struct SearchShape {
    /// The prefix length
    uint32_t prefix;
    /// The number of slots
    uint32_t count;
    /// Slot 0
    const std::byte* first;
    /// The bytes from one slot to the next
    uint64_t stride;
};
//---------------------------------------------------------------------------
/// The shape of a leaf's entries or an inner node's separators; count 0
/// when the header does not describe a node of these keys on this page
SearchShape readShape(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, bool leaf)
// A caller validates the page's version before it uses the result
{
    auto& head = BTreeNode::header(node);
    uint32_t prefix = head.prefixLength, fenceSize = head.fenceSize, slotKeySize = head.slotKeySize, count = head.count;
    if (prefix >= keys.attributeCount || fenceSize != keys.fullStride() || slotKeySize != keys.entryStride(prefix)) return {0, 0, node, 0};
    uint64_t stride = slotKeySize + (leaf ? 0 : BTreeNode::childSize);
    uint64_t start = (leaf ? BTreeNode::leafHeaderSize : BTreeNode::innerHeaderSize + BTreeNode::childSize) + fenceSize;
    if (start + uint64_t(count) * stride + fenceSize > pageSize) return {prefix, 0, node, 0};
    return {prefix, count, node + start, stride};
}
//---------------------------------------------------------------------------
/// A search of a node's slots for a stored key
uint32_t searchStored(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const BTreeStoredKey& key, uint32_t ignoredSuffix, bool leaf, bool upper)
// The slots hold attributes prefixLength and on
{
    SearchShape shape = readShape(keys, node, pageSize, leaf);
    const std::byte* end = node + pageSize;
    return uniformSearch(shape.count, upper, BTreeSearch::nothingToCompare(keys, shape.prefix, ignoredSuffix), [&](uint32_t i) {
        return BTreeSearch::compareStored(keys, shape.prefix, ignoredSuffix, node, end, shape.first + i * shape.stride, key);
    });
}
//---------------------------------------------------------------------------
/// A search of an inner node's separators for a tuple-form key
uint32_t searchInnerTuple(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const std::byte* key, uint32_t ignoredSuffix, bool upper)
// The separators hold attributes prefixLength and on
{
    SearchShape shape = readShape(keys, node, pageSize, false);
    const std::byte* end = node + pageSize;
    return uniformSearch(shape.count, upper, BTreeSearch::nothingToCompare(keys, shape.prefix, ignoredSuffix), [&](uint32_t i) {
        return BTreeSearch::compareTuple(keys, shape.prefix, ignoredSuffix, node, end, shape.first + i * shape.stride, key);
    });
}
//---------------------------------------------------------------------------
/// A record-form key as a stored key
BTreeStoredKey recordKey(const KeyDescription& keys, const std::byte* key, uint32_t keyFirst)
// Its strings end behind the fixed part and the string bytes
{
    return {key, key + BTreeKeyCopy::storedKeyLength(keys, key, keyFirst), key, keyFirst};
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool BTreeSearch::nothingToCompare(const KeyDescription& keys, uint32_t start, uint32_t ignoredSuffix)
// Attributes start .. n - 1 - ignoredSuffix are compared
{
    return ignoredSuffix >= keys.attributeCount - start;
}
//---------------------------------------------------------------------------
int32_t BTreeSearch::compareTuple(const KeyDescription& keys, uint32_t start, uint32_t ignoredSuffix, const std::byte* nodeBase, const std::byte* nodeEnd, const std::byte* element, const std::byte* key)
// One call of the entry-versus-key function of the start attribute
{
    if (nothingToCompare(keys, start, ignoredSuffix)) return 0;
    auto& function = const_cast<KeyDescription::EntryKeyFunction&>(keys.entryKeyCompare[start]);
    KeyFunctionReads reads;
    return static_cast<int32_t>(function(ignoredSuffix, searchAddress(nodeBase), searchAddress(nodeEnd), searchAddress(element), searchAddress(key)));
}
//---------------------------------------------------------------------------
int32_t BTreeSearch::compareStored(const KeyDescription& keys, uint32_t start, uint32_t ignoredSuffix, const std::byte* nodeBase, const std::byte* nodeEnd, const std::byte* element, const BTreeStoredKey& key)
// One call of the entry-versus-entry function; the key is passed at its attribute start
{
    if (nothingToCompare(keys, start, ignoredSuffix)) return 0;
    assert(key.first <= start);
    const std::byte* rhs = key.key + keys.attributes[start].offset - keys.attributes[key.first].offset;
    auto& function = const_cast<KeyDescription::EntryEntryCompare&>(keys.entryEntryCompare[start]);
    KeyFunctionReads reads;
    return static_cast<int32_t>(function(ignoredSuffix, searchAddress(nodeBase), searchAddress(nodeEnd), searchAddress(element), searchAddress(key.base), searchAddress(key.end), searchAddress(rhs)));
}
//---------------------------------------------------------------------------
int32_t BTreeSearch::compareKeys(const KeyDescription& keys, uint32_t ignoredSuffix, const std::byte* a, const std::byte* b)
// One call of the full comparison
{
    if (nothingToCompare(keys, 0, ignoredSuffix)) return 0;
    auto& function = const_cast<KeyDescription::FullCompare&>(keys.fullCompare);
    return static_cast<int32_t>(function(ignoredSuffix, searchAddress(a), searchAddress(b)));
}
//---------------------------------------------------------------------------
uint32_t BTreeSearch::innerLowerBoundTuple(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const std::byte* key, uint32_t ignoredSuffix)
// Lower bound over the separators
{
    return searchInnerTuple(keys, node, pageSize, key, ignoredSuffix, false);
}
//---------------------------------------------------------------------------
uint32_t BTreeSearch::innerUpperBoundTuple(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const std::byte* key, uint32_t ignoredSuffix)
// Upper bound over the separators
{
    return searchInnerTuple(keys, node, pageSize, key, ignoredSuffix, true);
}
//---------------------------------------------------------------------------
uint32_t BTreeSearch::innerLowerBoundStored(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const BTreeStoredKey& key, uint32_t ignoredSuffix)
// Lower bound over the separators
{
    return searchStored(keys, node, pageSize, key, ignoredSuffix, false, false);
}
//---------------------------------------------------------------------------
uint32_t BTreeSearch::innerUpperBoundStored(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const BTreeStoredKey& key, uint32_t ignoredSuffix)
// Upper bound over the separators
{
    return searchStored(keys, node, pageSize, key, ignoredSuffix, false, true);
}
//---------------------------------------------------------------------------
uint32_t BTreeSearch::innerUpperBoundRecord(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const std::byte* key, uint32_t keyFirst, uint32_t ignoredSuffix)
// Upper bound over the separators for the record's stored key
{
    return searchStored(keys, node, pageSize, recordKey(keys, key, keyFirst), ignoredSuffix, false, true);
}
//---------------------------------------------------------------------------
uint32_t BTreeSearch::leafLowerBoundRecord(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const std::byte* key, uint32_t keyFirst, uint32_t ignoredSuffix)
// Lower bound over the entries for the record's stored key
{
    return searchStored(keys, node, pageSize, recordKey(keys, key, keyFirst), ignoredSuffix, true, false);
}
//---------------------------------------------------------------------------
uint32_t BTreeSearch::searchLeafTuple(const KeyDescription& keys, const std::byte* leaf, uint64_t pageSize, const std::byte* key, uint32_t ignoredSuffix)
// The compiled search of the leaf's prefix length reads count and entries itself
{
    SearchShape shape = readShape(keys, leaf, pageSize, true);
    uint32_t prefix = shape.prefix;
    if (!shape.count || nothingToCompare(keys, prefix, ignoredSuffix)) return 0;
    auto& function = const_cast<KeyDescription::EntryKeyFunction&>(keys.binarySearch[prefix]);
    KeyFunctionReads reads;
    return function(ignoredSuffix, searchAddress(leaf), searchAddress(leaf + pageSize), searchAddress(leaf), searchAddress(key));
}
//---------------------------------------------------------------------------
uint32_t BTreeSearch::searchLeafTupleFrom(const KeyDescription& keys, const std::byte* leaf, uint64_t pageSize, const std::byte* key, uint32_t ignoredSuffix, uint32_t from)
// The compiled search from a position where the key description has one
{
    SearchShape shape = readShape(keys, leaf, pageSize, true);
    uint32_t prefix = shape.prefix;
    if (prefix >= keys.gallopSearch.size()) return searchLeafTuple(keys, leaf, pageSize, key, ignoredSuffix);
    if (!shape.count || nothingToCompare(keys, prefix, ignoredSuffix)) return 0;
    auto& function = const_cast<KeyDescription::GallopSearch&>(keys.gallopSearch[prefix]);
    KeyFunctionReads reads;
    return function(ignoredSuffix, searchAddress(leaf), searchAddress(leaf + pageSize), searchAddress(leaf), searchAddress(key), from, shape.count);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
