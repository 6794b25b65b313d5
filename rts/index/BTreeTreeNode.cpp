#include "rts/index/BTreeTreeNode.hpp"
#include "rts/transaction/Transaction.hpp"
#include <bit>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// Kinds of the string attributes
constexpr uint32_t treeNodeStringKind = 5;
/// The nullable string kind
constexpr uint32_t treeNodeNullableStringKind = 11;
/// Strings up to this length are stored inline
constexpr uint32_t treeNodeInlineLength = 12;
//---------------------------------------------------------------------------
/// The out-of-line bytes of a key: attributes below s at their offset in
/// first, the others at their offset minus that of s in second
uint64_t treeNodeStringBytes(const KeyDescription& keys, const std::byte* first, const std::byte* second, uint32_t s, uint32_t from)
// Sums the lengths of the long, non-null strings
{
    if (!keys.hasStrings) return 0;
    uint64_t total = 0;
    uint32_t base = keys.attributes[s].offset;
    for (uint32_t a = from; a < keys.attributeCount; ++a) {
        auto& attribute = keys.attributes[a];
        if (attribute.kind != treeNodeStringKind && attribute.kind != treeNodeNullableStringKind) continue;
        const std::byte* value = a < s ? first + attribute.offset : second + attribute.offset - base;
        if (attribute.kind == treeNodeNullableStringKind) {
            const std::byte* nulls = second + keys.fixedSize - base;
            if (std::to_integer<unsigned>(nulls[attribute.nullBit / 8]) & (1u << (attribute.nullBit % 8))) continue;
        }
        uint32_t length;
        std::memcpy(&length, value, 4);
        if (length > treeNodeInlineLength) total += length;
    }
    return total;
}
//---------------------------------------------------------------------------
/// Converts a compiled comparison result
int32_t treeNodeResult(uint32_t value)
// Reinterprets the 32 bits as signed
{
    return static_cast<int32_t>(value);
}
//---------------------------------------------------------------------------
/// The address as an argument of compiled code
uint64_t treeNodeArgument(const std::byte* address)
// Casts the pointer
{
    return reinterpret_cast<uint64_t>(address);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
uint64_t BTreeTreeNode::stringBytes(const std::byte* first, const std::byte* second, uint32_t s, uint32_t from) const
// Node-form keys: the length word is the same in every form
{
    return treeNodeStringBytes(*keys, first, second, s, from);
}
//---------------------------------------------------------------------------
uint64_t BTreeTreeNode::tupleStringBytes(const KeyDescription& keys, const std::byte* key, uint32_t from)
// A tuple-form key holds every attribute at its offset
{
    return treeNodeStringBytes(keys, key, key, 0, from);
}
//---------------------------------------------------------------------------
int32_t BTreeTreeNode::compareTuple(uint32_t ignoredSuffix, const std::byte* element, const std::byte* key) const
// The compiled comparison of the node's prefix
{
    return treeNodeResult(keys->entryKeyCompare[prefix()](ignoredSuffix, treeNodeArgument(page), treeNodeArgument(end()), treeNodeArgument(element), treeNodeArgument(key)));
}
//---------------------------------------------------------------------------
int32_t BTreeTreeNode::compareStored(uint32_t ignoredSuffix, const std::byte* element, const std::byte* keyBase, const std::byte* keyEnd, const std::byte* key) const
// The compiled comparison of the node's prefix
{
    return treeNodeResult(keys->entryEntryCompare[prefix()](ignoredSuffix, treeNodeArgument(page), treeNodeArgument(end()), treeNodeArgument(element), treeNodeArgument(keyBase), treeNodeArgument(keyEnd), treeNodeArgument(key)));
}
//---------------------------------------------------------------------------
int32_t BTreeTreeNode::compareFenceTuple(uint32_t ignoredSuffix, const std::byte* fence, const std::byte* key) const
// The comparison from attribute 0
{
    return treeNodeResult(keys->entryKeyCompare[0](ignoredSuffix, treeNodeArgument(page), treeNodeArgument(end()), treeNodeArgument(fence), treeNodeArgument(key)));
}
//---------------------------------------------------------------------------
int32_t BTreeTreeNode::compareFenceStored(uint32_t ignoredSuffix, const std::byte* fence, const std::byte* keyBase, const std::byte* keyEnd, const std::byte* key) const
// The comparison from attribute 0
{
    return treeNodeResult(keys->entryEntryCompare[0](ignoredSuffix, treeNodeArgument(page), treeNodeArgument(end()), treeNodeArgument(fence), treeNodeArgument(keyBase), treeNodeArgument(keyEnd), treeNodeArgument(key)));
}
//---------------------------------------------------------------------------
uint32_t BTreeTreeNode::prefixBetween(KeyDescription& keys, const std::byte* aBase, const std::byte* aEnd, const std::byte* a, const std::byte* bBase, const std::byte* bEnd, const std::byte* b, uint32_t known)
// Tests k = n - 1 downwards, comparing attributes known .. k - 1
{
    uint32_t n = keys.attributeCount;
    for (uint32_t k = n - 1; k > known; --k)
        if (!keys.entryEntryCompare[known](n - k, treeNodeArgument(aBase), treeNodeArgument(aEnd), treeNodeArgument(a), treeNodeArgument(bBase), treeNodeArgument(bEnd), treeNodeArgument(b))) return k;
    return known;
}
//---------------------------------------------------------------------------
unsigned btreeSizeClassFor(uint64_t bytes)
// 0 up to 64 KiB, else ceil(log2(bytes)) - 16
{
    if (bytes <= 65536) return 0;
    return static_cast<unsigned>(std::bit_width(bytes - 1)) - 16;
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
