/*
 * Answers string-size, comparison and prefix questions about one node page by passing the page,
 * its end and its prefix length to the index's key functions. Slots omit the attributes below the
 * node's prefix while fences hold the whole key, so slot comparisons start at the prefix and fence
 * comparisons at attribute 0. Nothing here changes the page; changes go through a log record begun
 * at the end.
 */
#include "rts/index/BTreeTreeNode.hpp"
#include "rts/index/BTreeKeyCopy.hpp"
#include "rts/index/BTreeSearch.hpp"
#include "rts/transaction/Transaction.hpp"
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
uint64_t BTreeTreeNode::stringBytes(const std::byte* first, const std::byte* second, uint32_t s, uint32_t from) const
// Through a node key view
{
    if (!keys->hasStrings) return 0;
    // A slot key is passed in two pieces, the lower fence for attributes below s and the slot for
    // the rest; a fence passes itself twice with s = 0.
    return BTreeKeyCopy::nodeKeyStringBytes(*keys, from, BTreeNodeKeyView{page, first, second, s});
}
//---------------------------------------------------------------------------
uint64_t BTreeTreeNode::tupleStringBytes(const KeyDescription& keys, const std::byte* key, uint32_t from)
// The key copies' count
{
    if (!keys.hasStrings) return 0;
    return BTreeKeyCopy::tupleKeyStringBytes(keys, key, from);
}
//---------------------------------------------------------------------------
int32_t BTreeTreeNode::compareTuple(uint32_t ignoredSuffix, const std::byte* element, const std::byte* key) const
// The compiled comparison of the node's prefix
{
    // Attributes below the prefix are not compared, so the result orders whole keys only if the
    // key shares the node's prefix.
    return BTreeSearch::compareTuple(*keys, prefix(), ignoredSuffix, page, end(), element, key);
}
//---------------------------------------------------------------------------
int32_t BTreeTreeNode::compareStored(uint32_t ignoredSuffix, const std::byte* element, const std::byte* keyBase, const std::byte* keyEnd, const std::byte* key, uint32_t first) const
// The compiled comparison of the node's prefix
{
    return BTreeSearch::compareStored(*keys, prefix(), ignoredSuffix, page, end(), element, BTreeStoredKey{keyBase, keyEnd, key, first});
}
//---------------------------------------------------------------------------
int32_t BTreeTreeNode::compareFenceTuple(uint32_t ignoredSuffix, const std::byte* fence, const std::byte* key) const
// The comparison from attribute 0
{
    return BTreeSearch::compareTuple(*keys, 0, ignoredSuffix, page, end(), fence, key);
}
//---------------------------------------------------------------------------
int32_t BTreeTreeNode::compareFenceStored(uint32_t ignoredSuffix, const std::byte* fence, const std::byte* keyBase, const std::byte* keyEnd, const std::byte* key) const
// The comparison from attribute 0
{
    return BTreeSearch::compareStored(*keys, 0, ignoredSuffix, page, end(), fence, BTreeStoredKey{keyBase, keyEnd, key, 0});
}
//---------------------------------------------------------------------------
uint32_t BTreeTreeNode::partPrefix(const std::byte* fence, uint32_t q) const
// Attributes below the node's prefix are shared: tests k = n - 1 downward
// from there, the slot against the fence's attribute p
{
    // An infinite fence has no key values to share with the slot.
    if (isInfinite(fence)) return 0;
    uint32_t n = keys->attributeCount, p = prefix();
    BTreeStoredKey fenceKey{page, end(), fence, 0};
    // Leaving out n - k trailing attributes compares p to k - 1, so the first match is the
    // longest. With n = 4 and p = 1, k = 3 tests attributes 1 and 2, then k = 2 tests attribute 1
    // alone. Starting at n - 1 keeps the last attribute, which holds the tid word, in every slot.
    for (uint32_t k = n - 1; k > p; --k)
        if (BTreeSearch::compareStored(*keys, p, n - k, page, end(), slot(q), fenceKey) == 0) return k;
    return p;
}
//---------------------------------------------------------------------------
LogRecordWriter btreeRecordWriter()
// Kind 12
{
    return currentTransaction()->beginLogRecord(LogRecordKind::BTreePage, 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
