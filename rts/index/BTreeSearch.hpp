#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct KeyDescription;
//---------------------------------------------------------------------------
/// A key held in node or record form, as the stored comparisons take it:
/// its out-of-line strings are offsets from base and end before end, and
/// key is the address of its attribute first (a fence or a record of a
/// whole key has first 0)
struct BTreeStoredKey {
    /// The start of the string area: a node page or the record's start
    const std::byte* base;
    /// The end of the string area
    const std::byte* end;
    /// The address of attribute first
    const std::byte* key;
    /// The first attribute held
    uint32_t first;
};
//---------------------------------------------------------------------------
/// The key order as the B-tree uses it and the node search kernels. The
/// B-tree never compares key bytes itself: every comparison is a call of a
/// compiled function of the KeyDescription, chosen by the start attribute
/// (the node's prefix length). Comparisons return negative, zero or positive
/// as the node element orders before, equal to or after the key on the
/// attributes compared: start .. attributeCount - 1 - ignoredSuffix. When
/// nothing is left to compare every element counts as equal and no
/// function is called. The kernels are one uniform binary search with
/// power-of-two steps, making floor(log2(count)) + 1 comparisons. They may
/// run on a page read optimistically: a header that does not describe a
/// node of these keys within the page gives 0 without a comparison, and
/// the caller discards any result whose page version does not validate.
class BTreeSearch {
    public:
    /// Is nothing left to compare for elements of start attribute start?
    static bool nothingToCompare(const KeyDescription& keys, uint32_t start, uint32_t ignoredSuffix);
    /// A node element (the address of its attribute start, inside
    /// [nodeBase, nodeEnd)) against a tuple-form key
    static int32_t compareTuple(const KeyDescription& keys, uint32_t start, uint32_t ignoredSuffix, const std::byte* nodeBase, const std::byte* nodeEnd, const std::byte* element, const std::byte* key);
    /// A node element against a key in node or record form holding
    /// attribute start (key.first <= start)
    static int32_t compareStored(const KeyDescription& keys, uint32_t start, uint32_t ignoredSuffix, const std::byte* nodeBase, const std::byte* nodeEnd, const std::byte* element, const BTreeStoredKey& key);
    /// Two tuple-form keys
    static int32_t compareKeys(const KeyDescription& keys, uint32_t ignoredSuffix, const std::byte* a, const std::byte* b);

    /// The child to follow for a lookup: the separators ordering before the key
    static uint32_t innerLowerBoundTuple(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const std::byte* key, uint32_t ignoredSuffix);
    /// The child to follow for an insert or removal: the separators not
    /// ordering after the key
    static uint32_t innerUpperBoundTuple(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const std::byte* key, uint32_t ignoredSuffix);
    /// The slot of a new separator: the separators ordering before a stored
    /// key (a fence of another node)
    static uint32_t innerLowerBoundStored(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const BTreeStoredKey& key, uint32_t ignoredSuffix);
    /// The child to follow behind a finished leaf: the separators not
    /// ordering after a stored key (the leaf's upper fence)
    static uint32_t innerUpperBoundStored(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const BTreeStoredKey& key, uint32_t ignoredSuffix);
    /// The child to follow during log replay: the separators not ordering
    /// after a record-form key whose first stored attribute is keyFirst
    static uint32_t innerUpperBoundRecord(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const std::byte* key, uint32_t keyFirst, uint32_t ignoredSuffix);
    /// The position of a logged entry during log replay: the entries
    /// ordering before a record-form key
    static uint32_t leafLowerBoundRecord(const KeyDescription& keys, const std::byte* node, uint64_t pageSize, const std::byte* key, uint32_t keyFirst, uint32_t ignoredSuffix);
    /// The position of a tuple-form key among a leaf's entries: the first
    /// entry not ordering before it, through the compiled leaf search
    static uint32_t searchLeafTuple(const KeyDescription& keys, const std::byte* leaf, uint64_t pageSize, const std::byte* key, uint32_t ignoredSuffix);
    /// The same when the entries before from sort before the key, by
    /// doubling steps from there: cheaper for a key a few entries on
    static uint32_t searchLeafTupleFrom(const KeyDescription& keys, const std::byte* leaf, uint64_t pageSize, const std::byte* key, uint32_t ignoredSuffix, uint32_t from);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
