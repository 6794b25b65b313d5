#pragma once
//---------------------------------------------------------------------------
#include "cts/backend/Backend.hpp"
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// One attribute of an index key
struct KeyAttribute {
    /// The attribute kind: 0-4 fixed widths 1, 2, 4, 8, 16 bytes, 5 a string,
    /// plus 6 for the nullable forms
    uint32_t kind;
    /// The offset of the attribute in a materialised key
    uint32_t offset;
    /// The index of its null bit; 0 when not nullable
    uint32_t nullBit;
};
//---------------------------------------------------------------------------
/// The description of an index's keys: their layout and the compiled
/// functions that compare them and search leaf pages. Built by the index's
/// code-generation object, shared by all partitions of the index; the B-tree
/// never interprets key bytes except through it.
///
/// A key has the index columns and then the tid word (the tuple id in its low
/// 60 bits, entry flags above). A materialised key (tuple form) holds strings
/// as run-time strings; a key inside a node page holds attributes s and on
/// (s the node's prefix length), its long strings as offsets from the start
/// of the page. The compiled functions take the number of trailing
/// attributes to leave out of the comparison first; comparisons return
/// negative, zero or positive as the left side sorts before, equal to or
/// after the right side.
struct KeyDescription {
    /// (ignoredSuffix, lhs key, rhs key): two materialised keys
    using FullCompare = TypedFunction<CallSignature::IndexLogic3>;
    /// (ignoredSuffix, lhs strings begin, lhs strings end, lhs entry, rhs
    /// key): a page entry against a materialised key; also the leaf search
    /// (ignoredSuffix, strings begin, strings end, leaf page, key)
    using EntryKeyFunction = TypedFunction<CallSignature::IndexLogic5>;
    /// (ignoredSuffix, lhs strings begin, lhs strings end, lhs entry, rhs
    /// strings begin, rhs strings end, rhs entry): two page entries
    using EntryEntryCompare = TypedFunction<CallSignature::IndexLogic7>;
    /// (ignoredSuffix, strings begin, strings end, leaf page, key, from, to):
    /// the leaf search among the entries [from, to) when those before from
    /// sort before the key
    using GallopSearch = TypedFunction<CallSignature::IndexLogic7>;

    /// The number of key attributes, the tid word included
    uint32_t attributeCount = 0;
    /// The attributes in key order
    std::vector<KeyAttribute> attributes;
    /// The number of null-indicator bytes
    uint32_t nullBytes = 0;
    /// The size of the fixed part; the null bytes begin here
    uint32_t fixedSize = 0;
    /// The size of a materialised key, null bytes included
    uint64_t keySize = 0;
    /// Whether the index is unique
    uint8_t unique = 0;
    /// Whether an attribute is a string
    uint8_t hasStrings = 0;
    /// The comparison of two materialised keys
    FullCompare fullCompare;
    /// Per start attribute s: a page entry against a materialised key
    std::vector<EntryKeyFunction> entryKeyCompare;
    /// Per start attribute s: two page entries
    std::vector<EntryEntryCompare> entryEntryCompare;
    /// Per start attribute s: the position of the first entry of a leaf that
    /// does not sort before a materialised key
    std::vector<EntryKeyFunction> binarySearch;
    /// Per start attribute: the same from a position the key does not sort
    /// before, by doubling steps; may be absent (binarySearch serves)
    std::vector<GallopSearch> gallopSearch;

    /// The bytes of a page entry whose stored part begins at attribute s
    uint32_t entryStride(uint32_t s) const { return static_cast<uint32_t>((keySize - attributes[s].offset + 7) & ~uint64_t(7)); }
    /// The bytes of a full key rounded up to 8
    uint32_t fullStride() const { return static_cast<uint32_t>((keySize + 7) & ~uint64_t(7)); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
