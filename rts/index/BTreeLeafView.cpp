/*
 * Answers a leaf's key comparisons, searches and space checks by handing the view's keys and page
 * to the node, search and key-copy helpers. Fences are full keys and compare from attribute 0,
 * while entries lack the shared prefix and compare from there on. An entry comparison therefore
 * says nothing about a key outside the fences.
 */
#include "rts/index/BTreeLeafView.hpp"
#include "rts/index/BTreeKeyCopy.hpp"
#include "rts/index/BTreeSearch.hpp"
#include "rts/index/KeyDescription.hpp"
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint64_t BTreeLeafView::tidWord(uint32_t i) const
// The last attribute of the slot
{
    // No bound check here: i must be below count().
    return BTreeNode::tidWordOf(keys, page, entry(i));
}
//---------------------------------------------------------------------------
int32_t BTreeLeafView::compareFence(const std::byte* fence, uint32_t ignoredSuffix, const std::byte* key) const
// From attribute 0
{
    // The fence must lie in this page, since its long strings are offsets from begin().
    return BTreeSearch::compareTuple(keys, 0, ignoredSuffix, begin(), end(), fence, key);
}
//---------------------------------------------------------------------------
int32_t BTreeLeafView::compareEntry(uint32_t i, uint32_t ignoredSuffix, const std::byte* key) const
// From the prefix length
{
    // With 4 attributes, a prefix of 2 and an ignored suffix of 1, only attribute 2 is compared.
    return BTreeSearch::compareTuple(keys, prefixLength(), ignoredSuffix, begin(), end(), entry(i), key);
}
//---------------------------------------------------------------------------
bool BTreeLeafView::entriesIncomparable(uint32_t ignoredSuffix) const
// From the prefix length
{
    return BTreeSearch::nothingToCompare(keys, prefixLength(), ignoredSuffix);
}
//---------------------------------------------------------------------------
uint32_t BTreeLeafView::search(const std::byte* key, uint32_t ignoredSuffix) const
// The compiled leaf search
{
    return BTreeSearch::searchLeafTuple(keys, page, pageSize, key, ignoredSuffix);
}
//---------------------------------------------------------------------------
bool BTreeLeafView::fitsInPlace(const std::byte* key) const
// The slot and the key's long strings from the prefix length on
{
    // Counting the shared attributes too would overstate the need, as the slot does not store
    // them.
    return BTreeNode::fitsInPlace(page, BTreeKeyCopy::tupleKeyStringBytes(keys, key, prefixLength()));
}
//---------------------------------------------------------------------------
bool BTreeLeafView::fitsAfterCompaction(const std::byte* key) const
// As fitsInPlace, against the whole page
{
    // Compacts nothing itself; a true answer holds only once the leaf has been compacted.
    return BTreeNode::fitsAfterCompaction(page, pageSize, BTreeKeyCopy::tupleKeyStringBytes(keys, key, prefixLength()));
}
//---------------------------------------------------------------------------
uint64_t BTreeLeafView::tupleIdOfKey(const KeyDescription& keys, const std::byte* key)
// The last attribute without its flags
{
    uint64_t tid;
    // The tid is the last attribute, so attributeCount must be at least 1; memcpy allows an
    // unaligned offset.
    std::memcpy(&tid, key + keys.attributes[keys.attributeCount - 1].offset, sizeof(tid));
    // tidWord keeps its flags, so mask it as well before comparing it with this result.
    return tid & BTreeNode::tidMask;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
