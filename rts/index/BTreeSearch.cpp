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
/// A search of an inner node's separators for a stored key
uint32_t searchInnerStored(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const BTreeStoredKey& key, uint32_t ignoredSuffix, bool upper)
// The separators hold attributes prefixLength and on
{
    auto& head = BTreeNode::header(node);
    uint32_t prefix = head.prefixLength;
    const std::byte* end = node + pageSize;
    return uniformSearch(head.count, upper, BTreeSearch::nothingToCompare(keys, prefix, ignoredSuffix), [&](uint32_t i) {
        return BTreeSearch::compareStored(keys, prefix, ignoredSuffix, node, end, BTreeNode::innerKey(node, i), key);
    });
}
//---------------------------------------------------------------------------
/// A search of an inner node's separators for a tuple-form key
uint32_t searchInnerTuple(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const std::byte* key, uint32_t ignoredSuffix, bool upper)
// The separators hold attributes prefixLength and on
{
    auto& head = BTreeNode::header(node);
    uint32_t prefix = head.prefixLength;
    const std::byte* end = node + pageSize;
    return uniformSearch(head.count, upper, BTreeSearch::nothingToCompare(keys, prefix, ignoredSuffix), [&](uint32_t i) {
        return BTreeSearch::compareTuple(keys, prefix, ignoredSuffix, node, end, BTreeNode::innerKey(node, i), key);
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
    return searchInnerStored(keys, node, pageSize, key, ignoredSuffix, false);
}
//---------------------------------------------------------------------------
uint32_t BTreeSearch::innerUpperBoundStored(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const BTreeStoredKey& key, uint32_t ignoredSuffix)
// Upper bound over the separators
{
    return searchInnerStored(keys, node, pageSize, key, ignoredSuffix, true);
}
//---------------------------------------------------------------------------
uint32_t BTreeSearch::innerUpperBoundRecord(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const std::byte* key, uint32_t keyFirst, uint32_t ignoredSuffix)
// Upper bound over the separators for the record's stored key
{
    return searchInnerStored(keys, node, pageSize, recordKey(keys, key, keyFirst), ignoredSuffix, true);
}
//---------------------------------------------------------------------------
uint32_t BTreeSearch::leafLowerBoundRecord(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const std::byte* key, uint32_t keyFirst, uint32_t ignoredSuffix)
// Lower bound over the entries for the record's stored key
{
    auto& head = BTreeNode::header(node);
    uint32_t prefix = head.prefixLength;
    const std::byte* end = node + pageSize;
    BTreeStoredKey stored = recordKey(keys, key, keyFirst);
    return uniformSearch(head.count, false, nothingToCompare(keys, prefix, ignoredSuffix), [&](uint32_t i) {
        return compareStored(keys, prefix, ignoredSuffix, node, end, BTreeNode::leafEntry(node, i), stored);
    });
}
//---------------------------------------------------------------------------
uint32_t BTreeSearch::searchLeafTuple(const KeyDescription& keys, const std::byte* leaf, uint64_t pageSize, const std::byte* key, uint32_t ignoredSuffix)
// The compiled search of the leaf's prefix length reads count and entries itself
{
    uint32_t prefix = BTreeNode::header(leaf).prefixLength;
    if (nothingToCompare(keys, prefix, ignoredSuffix)) return 0;
    auto& function = const_cast<KeyDescription::EntryKeyFunction&>(keys.binarySearch[prefix]);
    return function(ignoredSuffix, searchAddress(leaf), searchAddress(leaf + pageSize), searchAddress(leaf), searchAddress(key));
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
