/*
 * Builds node sets from lists of numbers and turns them back into vectors or text, touching them
 * only through NodeSetTraits so that each width can use the same helpers. Text is made from the
 * member vector, so both show the same order.
 */
#pragma once
//---------------------------------------------------------------------------
#include "cts/optimizer/NodeSet.hpp"
#include <gtest/gtest.h>
#include <string>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo::test {
//---------------------------------------------------------------------------
/// The four node-set widths
using NodeSetTypes = testing::Types<BitSet64, BitSet128, DynamicBitSet, IndexSet>;
//---------------------------------------------------------------------------
/// A node set of a graph of width relations
template <typename NodeSet>
NodeSet makeNodeSet(const std::vector<uint32_t>& nodes, uint32_t width) {
    // The width has to cover the largest node inserted below.
    NodeSet result = NodeSetTraits<NodeSet>::empty(width);
    for (uint32_t node : nodes) NodeSetTraits<NodeSet>::insert(result, node);
    return result;
}
/// The members of a node set, ascending
template <typename NodeSet>
std::vector<uint32_t> nodeSetMembers(const NodeSet& set) {
    std::vector<uint32_t> result;
    // Nothing is sorted here: the ascending order comes from forEach.
    NodeSetTraits<NodeSet>::forEach(set, [&](uint32_t node) { result.push_back(node); });
    return result;
}
/// A node set as text, "{0 1}"
template <typename NodeSet>
std::string nodeSetText(const NodeSet& set) {
    std::string result = "{";
    for (uint32_t node : nodeSetMembers(set)) {
        // The size is 1 while only the brace is there, so the first node gets no space and an
        // empty set gives "{}".
        if (result.size() > 1) result += ' ';
        result += std::to_string(node);
    }
    return result + "}";
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
