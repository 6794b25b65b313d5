#include "cts/optimizer/JoinEnumeration.hpp"
#include "cts/algebra/Expression.hpp"
#include "cts/optimizer/ConflictNode.hpp"
#include "cts/optimizer/NodeSet.hpp"
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinPlanEntry* enumerateJoinOrder(JoinPlanTable& table, JoinOrderInput<NodeSet>& input)
// Greedy along the edges; the estimate of a join is the edge's output cardinality
{
    /// A sub-plan built so far
    struct Part {
        /// Its relations
        NodeSet set;
        /// Its plan entry
        JoinPlanEntry* entry;
    };
    auto width = static_cast<uint32_t>(input.cardinalities.size());
    std::vector<Part> parts;
    for (uint32_t relation = 0; relation < width; ++relation) parts.push_back({singleNodeSet<NodeSet>(relation, width), table.addRelation(relation, input.cardinalities[relation])});
    if (parts.empty()) return nullptr;

    auto coveringPart = [&](const NodeSet& set, size_t other) {
        for (size_t index = 0; index < parts.size(); ++index)
            if (index != other && isNodeSubset(set, parts[index].set)) return index;
        return parts.size();
    };
    while (parts.size() > 1) {
        size_t left = 0, right = 1;
        double cardinality = -1;
        for (auto& edge : input.edges) {
            size_t a = coveringPart(edge.left, parts.size());
            if (a == parts.size()) continue;
            size_t b = coveringPart(edge.right, a);
            if (b == parts.size()) continue;
            left = a;
            right = b;
            cardinality = edge.selectivity.outputCardinality(parts[a].entry->cardinality, parts[b].entry->cardinality);
            break;
        }
        if (cardinality < 0) cardinality = parts[left].entry->cardinality * parts[right].entry->cardinality;
        Part joined{parts[left].set, table.addJoin(parts[left].entry, parts[right].entry, cardinality)};
        uniteNodes(joined.set, parts[right].set);
        if (table.cardinalityCallback) table.cardinalityCallback(*joined.entry, nodeSetStoreKey(joined.set));
        parts[std::min(left, right)] = std::move(joined);
        parts.erase(parts.begin() + static_cast<ptrdiff_t>(std::max(left, right)));
    }
    return parts.front().entry;
}
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinPlanEntry* followJoinTreeShape(JoinPlanTable& table, JoinOrderInput<NodeSet>& input, const ConflictNode& shape)
// Bottom-up over the collected tree; selects are passed through
{
    auto width = static_cast<uint32_t>(input.cardinalities.size());
    /// A sub-plan with its relations
    struct Part {
        /// Its relations
        NodeSet set;
        /// Its plan entry
        JoinPlanEntry* entry;
    };
    auto follow = [&](auto& self, const ConflictNode& node) -> Part {
        if (!node.left) {
            uint32_t relation = *node.relations.begin();
            return {singleNodeSet<NodeSet>(relation, width), table.addRelation(relation, input.cardinalities[relation])};
        }
        if (!node.right) return callStackGuarded([&] { return self(self, *node.left); });
        Part left = callStackGuarded([&] { return self(self, *node.left); });
        Part right = callStackGuarded([&] { return self(self, *node.right); });
        double cardinality = -1;
        for (auto& edge : input.edges) {
            if (isNodeSubset(edge.left, left.set) && isNodeSubset(edge.right, right.set)) {
                cardinality = edge.selectivity.outputCardinality(left.entry->cardinality, right.entry->cardinality);
                break;
            }
            if (isNodeSubset(edge.left, right.set) && isNodeSubset(edge.right, left.set)) {
                cardinality = edge.selectivity.outputCardinality(right.entry->cardinality, left.entry->cardinality);
                break;
            }
        }
        if (cardinality < 0) cardinality = left.entry->cardinality * right.entry->cardinality;
        Part joined{left.set, table.addJoin(left.entry, right.entry, cardinality)};
        uniteNodes(joined.set, right.set);
        if (table.cardinalityCallback) table.cardinalityCallback(*joined.entry, nodeSetStoreKey(joined.set));
        return joined;
    };
    return follow(follow, shape).entry;
}
//---------------------------------------------------------------------------
template JoinPlanEntry* enumerateJoinOrder<BitSet64>(JoinPlanTable& table, JoinOrderInput<BitSet64>& input);
template JoinPlanEntry* enumerateJoinOrder<BitSet128>(JoinPlanTable& table, JoinOrderInput<BitSet128>& input);
template JoinPlanEntry* enumerateJoinOrder<DynamicBitSet>(JoinPlanTable& table, JoinOrderInput<DynamicBitSet>& input);
template JoinPlanEntry* enumerateJoinOrder<IndexSet>(JoinPlanTable& table, JoinOrderInput<IndexSet>& input);
template JoinPlanEntry* followJoinTreeShape<BitSet64>(JoinPlanTable& table, JoinOrderInput<BitSet64>& input, const ConflictNode& shape);
template JoinPlanEntry* followJoinTreeShape<BitSet128>(JoinPlanTable& table, JoinOrderInput<BitSet128>& input, const ConflictNode& shape);
template JoinPlanEntry* followJoinTreeShape<DynamicBitSet>(JoinPlanTable& table, JoinOrderInput<DynamicBitSet>& input, const ConflictNode& shape);
template JoinPlanEntry* followJoinTreeShape<IndexSet>(JoinPlanTable& table, JoinOrderInput<IndexSet>& input, const ConflictNode& shape);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
