#include "cts/optimizer/JoinEnumeration.hpp"
#include "cts/optimizer/NodeSet.hpp"
#include <utility>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
template <typename NodeSet>
JoinTree* enumerateJoinOrder(JoinPlanTable& table, JoinOrderInput<NodeSet>& input)
// Greedy along the edges; the estimate of a join is the edge's output cardinality
{
    /// A sub-plan built so far
    struct Part {
        /// Its relations
        NodeSet set;
        /// Its plan entry
        JoinTree* entry;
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
template JoinTree* enumerateJoinOrder<BitSet64>(JoinPlanTable& table, JoinOrderInput<BitSet64>& input);
template JoinTree* enumerateJoinOrder<BitSet128>(JoinPlanTable& table, JoinOrderInput<BitSet128>& input);
template JoinTree* enumerateJoinOrder<DynamicBitSet>(JoinPlanTable& table, JoinOrderInput<DynamicBitSet>& input);
template JoinTree* enumerateJoinOrder<IndexSet>(JoinPlanTable& table, JoinOrderInput<IndexSet>& input);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
