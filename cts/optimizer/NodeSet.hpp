#pragma once
//---------------------------------------------------------------------------
#include "infra/util/BitSet.hpp"
#include "infra/util/IndexSet.hpp"
#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <type_traits>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class OutputStream;
//---------------------------------------------------------------------------
// Node sets: sets of relation numbers of a query graph in one of four
// representations, chosen by the number of relations (one word up to 64,
// two words up to 128, a word array up to 1024, a sorted number list
// beyond). The graph code is written once over the operations below, which
// give the same results in every representation. Dynamic sets of one graph
// are all made with the graph's relation count as width, so that their
// word counts agree (the subset test of DynamicBitSet requires it).
//---------------------------------------------------------------------------
/// The operations of join ordering on one node-set width. Every algorithm is
/// one template over this trait; the four specialisations give the same
/// results. Sets of one graph are made with its relation count as width.
template <typename NodeSet>
struct NodeSetTraits;
//---------------------------------------------------------------------------
/// One machine word; every operation is a word operation
template <>
struct NodeSetTraits<BitSet64> {
    /// The empty set
    static BitSet64 empty(uint32_t /*width*/) { return {}; }
    /// The set {node}
    static BitSet64 single(uint32_t node, uint32_t /*width*/) { return fromWord(uint64_t(1) << node); }
    /// The set {0 .. n-1}
    static BitSet64 full(uint32_t n, uint32_t /*width*/) { return fromWord(n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1); }
    /// a ∪ b
    static BitSet64 unionOf(const BitSet64& a, const BitSet64& b) { return fromWord(a.word | b.word); }
    /// Adds the members of b to a
    static void unionWith(BitSet64& a, const BitSet64& b) { a.word |= b.word; }
    /// a \ b
    static BitSet64 differenceOf(const BitSet64& a, const BitSet64& b) { return fromWord(a.word & ~b.word); }
    /// Do a and b share a member?
    static bool intersects(const BitSet64& a, const BitSet64& b) { return a.word & b.word; }
    /// Does a share a member with b ∪ c?
    static bool intersectsUnion(const BitSet64& a, const BitSet64& b, const BitSet64& c) { return a.word & (b.word | c.word); }
    /// Is a ⊆ b?
    static bool isSubset(const BitSet64& a, const BitSet64& b) { return (a.word & ~b.word) == 0; }
    /// a = b?
    static bool equals(const BitSet64& a, const BitSet64& b) { return a.word == b.word; }
    /// Adds node
    static void insert(BitSet64& a, uint32_t node) { a.word |= uint64_t(1) << node; }
    /// Is a empty?
    static bool isEmpty(const BitSet64& a) { return !a.word; }
    /// Does a hold node?
    static bool contains(const BitSet64& a, uint32_t node) { return (a.word >> node) & 1; }
    /// The lowest member; a is not empty
    static uint32_t lowest(const BitSet64& a) { return static_cast<uint32_t>(std::countr_zero(a.word)); }
    /// The highest member; a is not empty
    static uint32_t highest(const BitSet64& a) { return static_cast<uint32_t>(63 - std::countl_zero(a.word)); }
    /// The number of members
    static uint32_t count(const BitSet64& a) { return static_cast<uint32_t>(std::popcount(a.word)); }
    /// The plan-table hash: the word itself
    static uint64_t hash(const BitSet64& a) { return a.word; }
    /// Calls f(node) for every member, ascending
    template <typename F>
    static void forEach(const BitSet64& a, F&& f) {
        for (uint64_t rest = a.word; rest; rest &= rest - 1) f(static_cast<uint32_t>(std::countr_zero(rest)));
    }
    /// Calls f(node) for every member, descending
    template <typename F>
    static void forEachDescending(const BitSet64& a, F&& f) {
        for (uint64_t rest = a.word; rest;) {
            uint32_t node = static_cast<uint32_t>(63 - std::countl_zero(rest));
            rest &= ~(uint64_t(1) << node);
            f(node);
        }
    }
    /// Calls f(subset) for every non-empty subset of a in increasing order of
    /// its bit pattern while f returns true; false when f stopped it
    template <typename F>
    static bool forEachSubset(const BitSet64& a, F&& f) {
        for (uint64_t subset = a.word & (~a.word + 1); subset; subset = ((subset | ~a.word) + 1) & a.word)
            if (!f(fromWord(subset))) return false;
        return true;
    }

    private:
    /// The set of one word
    static BitSet64 fromWord(uint64_t word) {
        BitSet64 result;
        result.word = word;
        return result;
    }
};
//---------------------------------------------------------------------------
/// Two machine words, relations 0-63 in the low word
template <>
struct NodeSetTraits<BitSet128> {
    /// The empty set
    static BitSet128 empty(uint32_t /*width*/) { return {}; }
    /// The set {node}
    static BitSet128 single(uint32_t node, uint32_t /*width*/) {
        BitSet128 result;
        insert(result, node);
        return result;
    }
    /// The set {0 .. n-1}
    static BitSet128 full(uint32_t n, uint32_t /*width*/) {
        if (n >= 128) return fromWords(~uint64_t(0), ~uint64_t(0));
        if (n >= 64) return fromWords(~uint64_t(0), (uint64_t(1) << (n - 64)) - 1);
        return fromWords((uint64_t(1) << n) - 1, 0);
    }
    /// a ∪ b
    static BitSet128 unionOf(const BitSet128& a, const BitSet128& b) { return fromWords(a.low | b.low, a.high | b.high); }
    /// Adds the members of b to a
    static void unionWith(BitSet128& a, const BitSet128& b) {
        a.low |= b.low;
        a.high |= b.high;
    }
    /// a \ b
    static BitSet128 differenceOf(const BitSet128& a, const BitSet128& b) { return fromWords(a.low & ~b.low, a.high & ~b.high); }
    /// Do a and b share a member?
    static bool intersects(const BitSet128& a, const BitSet128& b) { return (a.low & b.low) | (a.high & b.high); }
    /// Does a share a member with b ∪ c?
    static bool intersectsUnion(const BitSet128& a, const BitSet128& b, const BitSet128& c) { return (a.low & (b.low | c.low)) | (a.high & (b.high | c.high)); }
    /// Is a ⊆ b?
    static bool isSubset(const BitSet128& a, const BitSet128& b) { return !((a.low & ~b.low) | (a.high & ~b.high)); }
    /// a = b?
    static bool equals(const BitSet128& a, const BitSet128& b) { return a.low == b.low && a.high == b.high; }
    /// Adds node
    static void insert(BitSet128& a, uint32_t node) { (node < 64 ? a.low : a.high) |= uint64_t(1) << (node % 64); }
    /// Is a empty?
    static bool isEmpty(const BitSet128& a) { return !(a.low | a.high); }
    /// Does a hold node?
    static bool contains(const BitSet128& a, uint32_t node) { return ((node < 64 ? a.low : a.high) >> (node % 64)) & 1; }
    /// The lowest member; a is not empty
    static uint32_t lowest(const BitSet128& a) { return a.low ? static_cast<uint32_t>(std::countr_zero(a.low)) : static_cast<uint32_t>(64 + std::countr_zero(a.high)); }
    /// The highest member; a is not empty
    static uint32_t highest(const BitSet128& a) { return a.high ? static_cast<uint32_t>(127 - std::countl_zero(a.high)) : static_cast<uint32_t>(63 - std::countl_zero(a.low)); }
    /// The number of members
    static uint32_t count(const BitSet128& a) { return static_cast<uint32_t>(std::popcount(a.low) + std::popcount(a.high)); }
    /// The plan-table hash: low XOR high * 10007, wrapping
    static uint64_t hash(const BitSet128& a) { return a.low ^ (a.high * 10007); }
    /// Calls f(node) for every member, ascending
    template <typename F>
    static void forEach(const BitSet128& a, F&& f) {
        for (uint64_t rest = a.low; rest; rest &= rest - 1) f(static_cast<uint32_t>(std::countr_zero(rest)));
        for (uint64_t rest = a.high; rest; rest &= rest - 1) f(static_cast<uint32_t>(64 + std::countr_zero(rest)));
    }
    /// Calls f(node) for every member, descending
    template <typename F>
    static void forEachDescending(const BitSet128& a, F&& f) {
        for (uint64_t rest = a.high; rest;) {
            uint32_t bit = static_cast<uint32_t>(63 - std::countl_zero(rest));
            rest &= ~(uint64_t(1) << bit);
            f(64 + bit);
        }
        for (uint64_t rest = a.low; rest;) {
            uint32_t bit = static_cast<uint32_t>(63 - std::countl_zero(rest));
            rest &= ~(uint64_t(1) << bit);
            f(bit);
        }
    }
    /// Calls f(subset) for every non-empty subset of a in increasing order of
    /// its bit pattern while f returns true; false when f stopped it
    template <typename F>
    static bool forEachSubset(const BitSet128& a, F&& f) {
        if (isEmpty(a)) return true;
        BitSet128 subset = single(lowest(a), 128);
        while (true) {
            if (!f(subset)) return false;
            // Add one within the bits of a, the carry passing from the low into the high word
            uint64_t low = (subset.low | ~a.low) + 1;
            bool carry = (low == 0);
            uint64_t high = subset.high;
            if (carry) high = (high | ~a.high) + 1;
            subset = fromWords(low & a.low, high & a.high);
            if (isEmpty(subset)) return true;
        }
    }

    private:
    /// The set of two words
    static BitSet128 fromWords(uint64_t low, uint64_t high) {
        BitSet128 result;
        result.low = low;
        result.high = high;
        return result;
    }
};
//---------------------------------------------------------------------------
/// A word array of the graph's width; allocates
template <>
struct NodeSetTraits<DynamicBitSet> {
    /// The empty set
    static DynamicBitSet empty(uint32_t width) { return DynamicBitSet(width); }
    /// The set {node}
    static DynamicBitSet single(uint32_t node, uint32_t width) {
        DynamicBitSet result(width);
        result.insert(node);
        return result;
    }
    /// The set {0 .. n-1}
    static DynamicBitSet full(uint32_t n, uint32_t width) {
        DynamicBitSet result = DynamicBitSet::full(n);
        result.resizeWords((std::max(n, width) + 63) / 64);
        return result;
    }
    /// a ∪ b
    static DynamicBitSet unionOf(const DynamicBitSet& a, const DynamicBitSet& b) { return DynamicBitSet::unionOf(a, b); }
    /// Adds the members of b to a
    static void unionWith(DynamicBitSet& a, const DynamicBitSet& b) { a.unionWith(b); }
    /// a \ b
    static DynamicBitSet differenceOf(const DynamicBitSet& a, const DynamicBitSet& b) { return DynamicBitSet::differenceOf(a, b); }
    /// Do a and b share a member?
    static bool intersects(const DynamicBitSet& a, const DynamicBitSet& b) { return a.intersects(b); }
    /// Does a share a member with b ∪ c?
    static bool intersectsUnion(const DynamicBitSet& a, const DynamicBitSet& b, const DynamicBitSet& c) { return a.intersectsUnion(b, c); }
    /// Is a ⊆ b?
    static bool isSubset(const DynamicBitSet& a, const DynamicBitSet& b) { return a.isSubsetOf(b); }
    /// a = b?
    static bool equals(const DynamicBitSet& a, const DynamicBitSet& b) { return a.equals(b); }
    /// Adds node
    static void insert(DynamicBitSet& a, uint32_t node) { a.insert(node); }
    /// Is a empty?
    static bool isEmpty(const DynamicBitSet& a) { return a.begin().atEnd(); }
    /// Does a hold node?
    static bool contains(const DynamicBitSet& a, uint32_t node) { return a.contains(node); }
    /// The lowest member; a is not empty
    static uint32_t lowest(const DynamicBitSet& a) { return *a.begin(); }
    /// The highest member; a is not empty
    static uint32_t highest(const DynamicBitSet& a) { return *a.last(); }
    /// The number of members
    static uint32_t count(const DynamicBitSet& a) { return a.count(); }
    /// The plan-table hash
    static uint64_t hash(const DynamicBitSet& a) { return a.hash(); }
    /// Calls f(node) for every member, ascending
    template <typename F>
    static void forEach(const DynamicBitSet& a, F&& f) {
        for (auto iterator = a.begin(); !iterator.atEnd(); iterator.next()) f(*iterator);
    }
    /// Calls f(node) for every member, descending
    template <typename F>
    static void forEachDescending(const DynamicBitSet& a, F&& f) {
        for (auto iterator = a.last(); !iterator.atEnd(); iterator.previous()) f(*iterator);
    }
    /// Calls f(subset) for every non-empty subset of a in increasing order of
    /// its bit pattern while f returns true; false when f stopped it. The
    /// subsets have a's word count.
    template <typename F>
    static bool forEachSubset(const DynamicBitSet& a, F&& f) {
        for (SubsetIterator iterator(a); !iterator.finished(); iterator.next()) {
            DynamicBitSet subset = iterator.current();
            subset.resizeWords(a.wordCount());
            if (!f(subset)) return false;
        }
        return true;
    }
};
//---------------------------------------------------------------------------
/// Calls f(subset) for every non-empty subset of a sorted set in increasing
/// order of the bit pattern, the members counting as binary digits with the
/// smallest least significant, while f returns true; false when f stopped it
bool forEachIndexSubset(const IndexSet& set, const std::function<bool(const IndexSet&)>& f);
//---------------------------------------------------------------------------
/// A sorted vector of relation numbers; allocates
template <>
struct NodeSetTraits<IndexSet> {
    /// The empty set
    static IndexSet empty(uint32_t /*width*/) { return {}; }
    /// The set {node}
    static IndexSet single(uint32_t node, uint32_t /*width*/) { return IndexSet::fromIndices(&node, 1); }
    /// The set {0 .. n-1}
    static IndexSet full(uint32_t n, uint32_t /*width*/) { return IndexSet::full(n); }
    /// a ∪ b
    static IndexSet unionOf(const IndexSet& a, const IndexSet& b) { return IndexSet::unionOf(a, b); }
    /// Adds the members of b to a
    static void unionWith(IndexSet& a, const IndexSet& b) { a.unionWith(b); }
    /// a \ b
    static IndexSet differenceOf(const IndexSet& a, const IndexSet& b) { return IndexSet::differenceOf(a, b); }
    /// Do a and b share a member?
    static bool intersects(const IndexSet& a, const IndexSet& b) { return a.intersects(b); }
    /// Does a share a member with b ∪ c?
    static bool intersectsUnion(const IndexSet& a, const IndexSet& b, const IndexSet& c) { return a.intersectsUnion(b, c); }
    /// Is a ⊆ b?
    static bool isSubset(const IndexSet& a, const IndexSet& b) { return a.isSubsetOf(b); }
    /// a = b?
    static bool equals(const IndexSet& a, const IndexSet& b) { return a == b; }
    /// Adds node
    static void insert(IndexSet& a, uint32_t node) { a.insert(node); }
    /// Is a empty?
    static bool isEmpty(const IndexSet& a) { return a.empty(); }
    /// Does a hold node?
    static bool contains(const IndexSet& a, uint32_t node) { return a.contains(node); }
    /// The lowest member; a is not empty
    static uint32_t lowest(const IndexSet& a) { return *a.begin(); }
    /// The highest member; a is not empty
    static uint32_t highest(const IndexSet& a) { return *(a.end() - 1); }
    /// The number of members
    static uint32_t count(const IndexSet& a) { return a.size(); }
    /// The plan-table hash
    static uint64_t hash(const IndexSet& a) { return a.hash(); }
    /// Calls f(node) for every member, ascending
    template <typename F>
    static void forEach(const IndexSet& a, F&& f) {
        for (uint32_t node : a) f(node);
    }
    /// Calls f(node) for every member, descending
    template <typename F>
    static void forEachDescending(const IndexSet& a, F&& f) {
        for (auto position = a.end(); position != a.begin();) f(*--position);
    }
    /// Calls f(subset) for every non-empty subset of a in increasing order of
    /// its bit pattern while f returns true; false when f stopped it
    template <typename F>
    static bool forEachSubset(const IndexSet& a, F&& f) {
        return forEachIndexSubset(a, f);
    }
};
//---------------------------------------------------------------------------
/// The set in the representation of a graph of width relations
template <typename NodeSet>
NodeSet convertNodeSet(const IndexSet& nodes, uint32_t width) {
    if constexpr (std::is_same_v<NodeSet, IndexSet>) {
        return nodes;
    } else {
        NodeSet result = NodeSetTraits<NodeSet>::empty(width);
        for (uint32_t node : nodes) NodeSetTraits<NodeSet>::insert(result, node);
        return result;
    }
}
//---------------------------------------------------------------------------
/// The key under which an exact-cardinality store records a set: the word
/// itself for a one-word set. Wider sets are keyed by a hash of their
/// members, so that different sets of one graph meet under different keys.
inline uint64_t nodeSetStoreKey(const BitSet64& set) { return set.word; }
/// The key under which an exact-cardinality store records a set
uint64_t nodeSetStoreKey(const BitSet128& set);
/// The key under which an exact-cardinality store records a set
uint64_t nodeSetStoreKey(const DynamicBitSet& set);
/// The key under which an exact-cardinality store records a set
uint64_t nodeSetStoreKey(const IndexSet& set);
//---------------------------------------------------------------------------
/// Writes "{" + the members ascending, separated by blanks + "}"
template <typename NodeSet>
void writeNodeSet(OutputStream& out, const NodeSet& set);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
