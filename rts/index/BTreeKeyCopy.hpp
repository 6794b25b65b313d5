#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <cstdint>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
struct KeyDescription;
//---------------------------------------------------------------------------
/// A key held in a node, read in two parts: attribute i < split from first
/// at offset(i), attribute i >= split and the null bytes from second
/// relative to offset(split). Long strings are offsets from nodeBase.
struct BTreeNodeKeyView {
    /// The node page holding the strings
    const std::byte* nodeBase;
    /// The part with the leading attributes (a fence)
    const std::byte* first;
    /// The part from attribute split on
    const std::byte* second;
    /// The first attribute of the second part
    uint32_t split;

    /// The view of slot (an entry or a separator) of node: the lower fence
    /// supplies the node's shared prefix
    static BTreeNodeKeyView ofSlot(const std::byte* node, const std::byte* slot);
    /// The view of a fence (or any full node-form key) of node
    static BTreeNodeKeyView ofFence(const std::byte* node, const std::byte* fence) { return {node, fence, fence, 0}; }
};
//---------------------------------------------------------------------------
/// Where a copy into a node goes: the slot or fence address, which holds
/// the key from attribute first on (the node's prefix length for a slot, 0
/// for a fence); long strings go to the node's heap
struct BTreeNodeDestination {
    /// The node page
    std::byte* node;
    /// The address of attribute first
    std::byte* slot;
    /// The first stored attribute
    uint32_t first;
};
//---------------------------------------------------------------------------
/// Where a copy into record form goes: the key from attribute first on, its
/// fixed part of roundup8(keySize - offset(first)) bytes, then the long
/// strings' bytes, referenced by their offset from buffer
struct BTreeRecordDestination {
    /// The record's first byte
    std::byte* buffer;
    /// The first stored attribute
    uint32_t first;
};
//---------------------------------------------------------------------------
/// The conversions of keys between tuple form (strings by pointer), node
/// form (strings in a node's heap, by offset from the page) and record form
/// (strings behind the fixed part, by offset from the record's start).
/// Attributes are copied by kind, then the null bytes whole; a NULL string
/// becomes 16 zero bytes, a string of at most 12 bytes is copied as its 16
/// bytes. Copies into a node neither check nor make room: the caller has.
class BTreeKeyCopy {
    public:
    /// The bytes of an attribute of a kind (0 for kinds above 11)
    static uint32_t attributeWidth(uint32_t kind);
    /// Is a kind a string kind (5 or 11)?
    static bool isStringKind(uint32_t kind) { return kind == 5 || kind == 11; }

    /// The out-of-line string bytes of a tuple-form key from attribute first on
    static uint64_t tupleKeyStringBytes(const KeyDescription& keys, const std::byte* key, uint32_t first);
    /// The out-of-line string bytes of a record-form key from attribute first on
    static uint64_t storedKeyStringBytes(const KeyDescription& keys, const std::byte* key, uint32_t keyFirst, uint32_t first);
    /// The out-of-line string bytes of a node key from attribute first on
    static uint64_t nodeKeyStringBytes(const KeyDescription& keys, uint32_t first, const BTreeNodeKeyView& view);
    /// The bytes of a record-form key: fixed part and strings
    static uint64_t storedKeyLength(const KeyDescription& keys, const std::byte* key, uint32_t keyFirst);

    /// Copies a node key, all attributes, into a tuple-form key in buffer
    /// (roundup8(keySize) bytes plus the string bytes); the strings follow
    /// the fixed part and are referenced by address. Returns the bytes used.
    static uint64_t materialiseNodeKey(const KeyDescription& keys, std::byte* buffer, const BTreeNodeKeyView& view);
    /// Copies a node key from the destination's first attribute on into a
    /// slot or fence of a node; with clearFlags the tid word loses bits 60-63
    static void copyNodeKey(const KeyDescription& keys, const BTreeNodeDestination& destination, const BTreeNodeKeyView& view, bool clearFlags);
    /// Copies a node key from the destination's first attribute on into
    /// record form. Returns the record's length.
    static uint64_t extractNodeKey(const KeyDescription& keys, const BTreeRecordDestination& destination, const BTreeNodeKeyView& view, bool clearFlags);
    /// Copies a tuple-form key from the destination's first attribute on
    /// into record form. Returns the record's length.
    static uint64_t encodeTupleKey(const KeyDescription& keys, const BTreeRecordDestination& destination, const std::byte* key);
    /// Copies a record-form key whose first stored attribute is keyFirst
    /// (at most the destination's first attribute) into a node slot
    static void decodeStoredKey(const KeyDescription& keys, const BTreeNodeDestination& destination, const std::byte* key, uint32_t keyFirst);
    /// Copies the roundup8(keySize) bytes of a key record as they are
    static void copyFixedPart(const KeyDescription& keys, std::byte* destination, const std::byte* source);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
