#pragma once
//---------------------------------------------------------------------------
#include "infra/util/BitSet.hpp"
#include "infra/util/IndexSet.hpp"
#include <bit>
#include <cstdint>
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
/// Adds a relation number below 64
inline void insertNode(BitSet64& set, uint32_t node) { set.word |= uint64_t(1) << (node % 64); }
/// Adds a relation number below 128
inline void insertNode(BitSet128& set, uint32_t node) { (node < 64 ? set.low : set.high) |= uint64_t(1) << (node % 64); }
/// Adds a relation number
inline void insertNode(DynamicBitSet& set, uint32_t node) { set.insert(node); }
/// Adds a relation number
inline void insertNode(IndexSet& set, uint32_t node) { set.insert(node); }
//---------------------------------------------------------------------------
/// Is every member of a in b?
inline bool isNodeSubset(const BitSet64& a, const BitSet64& b) { return (a.word & b.word) == a.word; }
/// Is every member of a in b?
inline bool isNodeSubset(const BitSet128& a, const BitSet128& b) { return ((a.low & b.low) == a.low) && ((a.high & b.high) == a.high); }
/// Is every member of a in b?
inline bool isNodeSubset(const DynamicBitSet& a, const DynamicBitSet& b) { return a.isSubsetOf(b); }
/// Is every member of a in b?
inline bool isNodeSubset(const IndexSet& a, const IndexSet& b) { return a.isSubsetOf(b); }
//---------------------------------------------------------------------------
/// Same members?
inline bool nodeSetsEqual(const BitSet64& a, const BitSet64& b) { return a.word == b.word; }
/// Same members?
inline bool nodeSetsEqual(const BitSet128& a, const BitSet128& b) { return a.low == b.low && a.high == b.high; }
/// Same members (and width)?
inline bool nodeSetsEqual(const DynamicBitSet& a, const DynamicBitSet& b) { return a.equals(b); }
/// Same members?
inline bool nodeSetsEqual(const IndexSet& a, const IndexSet& b) { return a == b; }
//---------------------------------------------------------------------------
/// Adds the members of b to a
inline void uniteNodes(BitSet64& a, const BitSet64& b) { a.word |= b.word; }
/// Adds the members of b to a
inline void uniteNodes(BitSet128& a, const BitSet128& b) {
    a.low |= b.low;
    a.high |= b.high;
}
/// Adds the members of b to a
inline void uniteNodes(DynamicBitSet& a, const DynamicBitSet& b) { a.unionWith(b); }
/// Adds the members of b to a
inline void uniteNodes(IndexSet& a, const IndexSet& b) { a.unionWith(b); }
//---------------------------------------------------------------------------
/// Calls f(number) for every member in ascending order
template <typename F>
void forEachNode(const BitSet64& set, F&& f) {
    for (uint64_t rest = set.word; rest; rest &= rest - 1) f(static_cast<uint32_t>(std::countr_zero(rest)));
}
/// Calls f(number) for every member in ascending order
template <typename F>
void forEachNode(const BitSet128& set, F&& f) {
    for (uint64_t rest = set.low; rest; rest &= rest - 1) f(static_cast<uint32_t>(std::countr_zero(rest)));
    for (uint64_t rest = set.high; rest; rest &= rest - 1) f(static_cast<uint32_t>(64 + std::countr_zero(rest)));
}
/// Calls f(number) for every member in ascending order
template <typename F>
void forEachNode(const DynamicBitSet& set, F&& f) {
    for (auto iterator = set.begin(); !iterator.atEnd(); iterator.next()) f(*iterator);
}
/// Calls f(number) for every member in ascending order
template <typename F>
void forEachNode(const IndexSet& set, F&& f) {
    for (uint32_t node : set) f(node);
}
//---------------------------------------------------------------------------
/// The empty set of a graph of width relations
template <typename NodeSet>
NodeSet emptyNodeSet(uint32_t width) {
    if constexpr (std::is_same_v<NodeSet, DynamicBitSet>)
        return DynamicBitSet(width);
    else
        return NodeSet();
}
/// The set in the representation of a graph of width relations
template <typename NodeSet>
NodeSet convertNodeSet(const IndexSet& nodes, uint32_t width) {
    if constexpr (std::is_same_v<NodeSet, IndexSet>) {
        return nodes;
    } else {
        NodeSet result = emptyNodeSet<NodeSet>(width);
        for (uint32_t node : nodes) insertNode(result, node);
        return result;
    }
}
/// The set of the one relation node
template <typename NodeSet>
NodeSet singleNodeSet(uint32_t node, uint32_t width) {
    NodeSet result = emptyNodeSet<NodeSet>(width);
    insertNode(result, node);
    return result;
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
