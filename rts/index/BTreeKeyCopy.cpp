#include "rts/index/BTreeKeyCopy.hpp"
#include "rts/buffer/PageMemory.hpp"
#include "rts/index/BTreeNode.hpp"
#include "rts/index/KeyDescription.hpp"
#include "rts/runtime/RuntimeString.hpp"
#include <cassert>
#include <cstring>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The bytes of a string attribute
constexpr uint32_t keyCopyStringWidth = 16;
//---------------------------------------------------------------------------
// Keys are copied out of and into node pages that optimistic readers read
// meanwhile: every access goes through PageMemory, for buffers too
//---------------------------------------------------------------------------
/// Reads a u32 or u64 from an unaligned address
template <typename T>
T loadWord(const std::byte* address) {
    return PageMemory::load<T>(address);
}
//---------------------------------------------------------------------------
/// Is the null bit of an attribute set in the null bytes?
bool isNullIn(const KeyAttribute& attribute, const std::byte* nullBytes)
// Bit nullBit mod 8 of byte nullBit / 8
{
    return (static_cast<unsigned>(PageMemory::load<uint8_t>(nullBytes + attribute.nullBit / 8)) >> (attribute.nullBit % 8)) & 1;
}
//---------------------------------------------------------------------------
/// A tuple-form key: strings by pointer with a storage class
struct TupleKeySource {
    /// The key record
    const std::byte* key;
    /// The address of attribute i
    const std::byte* attribute(const KeyDescription& keys, uint32_t i) const { return key + keys.attributes[i].offset; }
    /// The null bytes
    const std::byte* nullBytes(const KeyDescription& keys) const { return key + keys.fixedSize; }
    /// The bytes of a long string by its reference word
    const std::byte* stringBytes(uint64_t reference) const { return reinterpret_cast<const std::byte*>(reference & RuntimeString::addressMask); }
};
//---------------------------------------------------------------------------
/// A record-form key from attribute first on: strings by offset from its start
struct RecordKeySource {
    /// The record
    const std::byte* key;
    /// Its first stored attribute
    uint32_t first;
    /// The address of attribute i >= first
    const std::byte* attribute(const KeyDescription& keys, uint32_t i) const { return key + keys.attributes[i].offset - keys.attributes[first].offset; }
    /// The null bytes
    const std::byte* nullBytes(const KeyDescription& keys) const { return key + keys.fixedSize - keys.attributes[first].offset; }
    /// The bytes of a long string by its reference word
    const std::byte* stringBytes(uint64_t reference) const { return key + reference; }
};
//---------------------------------------------------------------------------
/// A node key view: strings by offset from the node page
struct NodeKeySource {
    /// The view
    const BTreeNodeKeyView& view;
    /// The address of attribute i
    const std::byte* attribute(const KeyDescription& keys, uint32_t i) const {
        if (i < view.split) return view.first + keys.attributes[i].offset;
        return view.second + keys.attributes[i].offset - keys.attributes[view.split].offset;
    }
    /// The null bytes
    const std::byte* nullBytes(const KeyDescription& keys) const { return view.second + keys.fixedSize - keys.attributes[view.split].offset; }
    /// The bytes of a long string by its reference word
    const std::byte* stringBytes(uint64_t reference) const { return view.nodeBase + reference; }
};
//---------------------------------------------------------------------------
/// A copy into a node slot or fence: strings into the node's heap
struct NodeKeyTarget {
    /// The destination
    const BTreeNodeDestination& destination;
    /// The address of attribute i >= first
    std::byte* attribute(const KeyDescription& keys, uint32_t i) const { return destination.slot + keys.attributes[i].offset - keys.attributes[destination.first].offset; }
    /// The first byte behind the stored key
    std::byte* end(const KeyDescription& keys) const { return destination.slot + keys.keySize - keys.attributes[destination.first].offset; }
    /// The first byte behind the padded key
    std::byte* paddedEnd(const KeyDescription& keys) const { return destination.slot + keys.entryStride(destination.first); }
    /// Places a long string; returns its reference word
    uint64_t place(const std::byte* bytes, uint32_t length) {
        auto& head = BTreeNode::header(destination.node);
        head.heapStart -= length;
        head.heapUsed += length;
        PageMemory::copy(destination.node + head.heapStart, bytes, length);
        return head.heapStart;
    }
};
//---------------------------------------------------------------------------
/// A copy into a buffer: strings behind the fixed part, referenced by
/// offset from the buffer (record form) or by address (tuple form)
struct BufferKeyTarget {
    /// The buffer
    std::byte* buffer;
    /// The first stored attribute
    uint32_t first;
    /// The offset of the next string's bytes
    uint64_t cursor;
    /// Are references addresses?
    bool absolute;
    /// The address of attribute i >= first
    std::byte* attribute(const KeyDescription& keys, uint32_t i) const { return buffer + keys.attributes[i].offset - keys.attributes[first].offset; }
    /// The first byte behind the stored key
    std::byte* end(const KeyDescription& keys) const { return buffer + keys.keySize - keys.attributes[first].offset; }
    /// The first byte behind the padded key
    std::byte* paddedEnd(const KeyDescription& keys) const { return buffer + keys.entryStride(first); }
    /// Places a long string; returns its reference word
    uint64_t place(const std::byte* bytes, uint32_t length) {
        PageMemory::copy(buffer + cursor, bytes, length);
        uint64_t reference = absolute ? reinterpret_cast<uint64_t>(buffer + cursor) : cursor;
        cursor += length;
        return reference;
    }
};
//---------------------------------------------------------------------------
/// The out-of-line string bytes of a key from attribute first on
template <typename Source>
uint64_t countStringBytes(const KeyDescription& keys, const Source& source, uint32_t first)
// Strings longer than 12 bytes that are not NULL
{
    if (!keys.hasStrings) return 0;
    uint64_t bytes = 0;
    for (uint32_t i = first; i < keys.attributeCount; ++i) {
        auto& attribute = keys.attributes[i];
        if (!BTreeKeyCopy::isStringKind(attribute.kind)) continue;
        if (attribute.kind == 11 && isNullIn(attribute, source.nullBytes(keys))) continue;
        uint32_t length = loadWord<uint32_t>(source.attribute(keys, i));
        if (length > RuntimeString::inlineCapacity) bytes += length;
    }
    return bytes;
}
//---------------------------------------------------------------------------
/// Copies a key from attribute first on, attribute by attribute, then the
/// null bytes; zeroes the padding behind the key
template <typename Source, typename Target>
void copyKeyAttributes(const KeyDescription& keys, const Source& source, Target& target, uint32_t first, bool clearFlags)
// Long strings are placed in attribute order
{
    const std::byte* sourceNulls = source.nullBytes(keys);
    for (uint32_t i = first; i < keys.attributeCount; ++i) {
        auto& attribute = keys.attributes[i];
        uint32_t width = BTreeKeyCopy::attributeWidth(attribute.kind);
        if (!width) continue;
        const std::byte* from = source.attribute(keys, i);
        std::byte* to = target.attribute(keys, i);
        if (!BTreeKeyCopy::isStringKind(attribute.kind)) {
            PageMemory::move(to, from, width);
            continue;
        }
        if (attribute.kind == 11 && isNullIn(attribute, sourceNulls)) {
            PageMemory::fill(to, 0, keyCopyStringWidth);
            continue;
        }
        uint64_t word0 = loadWord<uint64_t>(from), word1 = loadWord<uint64_t>(from + 8);
        uint32_t length = static_cast<uint32_t>(word0);
        if (length > RuntimeString::inlineCapacity) word1 = target.place(source.stringBytes(word1), length);
        PageMemory::store(to, word0);
        PageMemory::store(to + 8, word1);
    }
    PageMemory::move(target.end(keys) - keys.nullBytes, sourceNulls, keys.nullBytes);
    std::byte* end = target.end(keys);
    PageMemory::fill(end, 0, static_cast<size_t>(target.paddedEnd(keys) - end));
    if (clearFlags) {
        std::byte* tid = target.attribute(keys, keys.attributeCount - 1);
        PageMemory::store(tid, loadWord<uint64_t>(tid) & BTreeNode::tidMask);
    }
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
BTreeNodeKeyView BTreeNodeKeyView::ofSlot(const std::byte* node, const std::byte* slot)
// The lower fence supplies the prefix attributes
{
    return {node, BTreeNode::lowerFence(node), slot, BTreeNode::header(node).prefixLength};
}
//---------------------------------------------------------------------------
uint32_t BTreeKeyCopy::attributeWidth(uint32_t kind)
// Kinds 0-4 and 6-10 by width, strings 16, others nothing
{
    if (kind > 11) return 0;
    if (kind == 5 || kind == 11) return keyCopyStringWidth;
    return uint32_t(1) << (kind % 6);
}
//---------------------------------------------------------------------------
uint64_t BTreeKeyCopy::tupleKeyStringBytes(const KeyDescription& keys, const std::byte* key, uint32_t first)
// Over the tuple-form attributes
{
    return countStringBytes(keys, TupleKeySource{key}, first);
}
//---------------------------------------------------------------------------
uint64_t BTreeKeyCopy::storedKeyStringBytes(const KeyDescription& keys, const std::byte* key, uint32_t keyFirst, uint32_t first)
// Over the record-form attributes
{
    assert(keyFirst <= first);
    return countStringBytes(keys, RecordKeySource{key, keyFirst}, first);
}
//---------------------------------------------------------------------------
uint64_t BTreeKeyCopy::nodeKeyStringBytes(const KeyDescription& keys, uint32_t first, const BTreeNodeKeyView& view)
// Over the view's two parts
{
    return countStringBytes(keys, NodeKeySource{view}, first);
}
//---------------------------------------------------------------------------
uint64_t BTreeKeyCopy::storedKeyLength(const KeyDescription& keys, const std::byte* key, uint32_t keyFirst)
// The padded fixed part and the strings behind it
{
    return keys.entryStride(keyFirst) + storedKeyStringBytes(keys, key, keyFirst, keyFirst);
}
//---------------------------------------------------------------------------
uint64_t BTreeKeyCopy::materialiseNodeKey(const KeyDescription& keys, std::byte* buffer, const BTreeNodeKeyView& view)
// All attributes; strings behind the padded record by address
{
    BufferKeyTarget target{buffer, 0, keys.fullStride(), true};
    copyKeyAttributes(keys, NodeKeySource{view}, target, 0, false);
    return target.cursor;
}
//---------------------------------------------------------------------------
void BTreeKeyCopy::copyNodeKey(const KeyDescription& keys, const BTreeNodeDestination& destination, const BTreeNodeKeyView& view, bool clearFlags)
// Strings into the destination's heap
{
    NodeKeyTarget target{destination};
    copyKeyAttributes(keys, NodeKeySource{view}, target, destination.first, clearFlags);
}
//---------------------------------------------------------------------------
uint64_t BTreeKeyCopy::extractNodeKey(const KeyDescription& keys, const BTreeRecordDestination& destination, const BTreeNodeKeyView& view, bool clearFlags)
// Strings behind the fixed part by offset
{
    BufferKeyTarget target{destination.buffer, destination.first, keys.entryStride(destination.first), false};
    copyKeyAttributes(keys, NodeKeySource{view}, target, destination.first, clearFlags);
    return target.cursor;
}
//---------------------------------------------------------------------------
uint64_t BTreeKeyCopy::encodeTupleKey(const KeyDescription& keys, const BTreeRecordDestination& destination, const std::byte* key)
// Strings behind the fixed part by offset
{
    BufferKeyTarget target{destination.buffer, destination.first, keys.entryStride(destination.first), false};
    copyKeyAttributes(keys, TupleKeySource{key}, target, destination.first, false);
    return target.cursor;
}
//---------------------------------------------------------------------------
void BTreeKeyCopy::decodeStoredKey(const KeyDescription& keys, const BTreeNodeDestination& destination, const std::byte* key, uint32_t keyFirst)
// Strings into the destination's heap
{
    assert(keyFirst <= destination.first);
    NodeKeyTarget target{destination};
    copyKeyAttributes(keys, RecordKeySource{key, keyFirst}, target, destination.first, false);
}
//---------------------------------------------------------------------------
void BTreeKeyCopy::copyFixedPart(const KeyDescription& keys, std::byte* destination, const std::byte* source)
// The padded record
{
    PageMemory::move(destination, source, keys.fullStride());
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
