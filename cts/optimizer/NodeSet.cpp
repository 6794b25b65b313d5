#include "cts/optimizer/NodeSet.hpp"
#include "infra/util/HashBytes.hpp"
#include "infra/util/OutputStream.hpp"
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
namespace {
//---------------------------------------------------------------------------
/// The store key of a wide set: the members ascending, as 32-bit numbers, hashed
template <typename NodeSet>
uint64_t wideNodeSetKey(const NodeSet& set)
// Equal sets give equal keys whatever their width
{
    std::vector<uint32_t> members;
    NodeSetTraits<NodeSet>::forEach(set, [&](uint32_t node) { members.push_back(node); });
    return hashBytes(members.data(), members.size() * sizeof(uint32_t), 0);
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
bool forEachIndexSubset(const IndexSet& set, const std::function<bool(const IndexSet&)>& f)
// Counts in base 2 over the members: a leading run equal to the set's first k members gives way to its (k+1)-th member
{
    std::vector<uint32_t> members(set.begin(), set.end());
    if (members.empty()) return true;
    std::vector<uint32_t> subset{members[0]};
    while (true) {
        if (!f(IndexSet::fromIndices(subset.data(), static_cast<uint32_t>(subset.size())))) return false;
        if (subset[0] != members[0]) {
            subset.insert(subset.begin(), members[0]);
            continue;
        }
        size_t run = 1;
        while (run < subset.size() && run < members.size() && subset[run] == members[run]) ++run;
        if (run == members.size()) return true;
        subset.erase(subset.begin(), subset.begin() + static_cast<ptrdiff_t>(run));
        subset.insert(subset.begin(), members[run]);
    }
}
//---------------------------------------------------------------------------
uint64_t nodeSetStoreKey(const BitSet128& set)
// Hash of the members
{
    return wideNodeSetKey(set);
}
//---------------------------------------------------------------------------
uint64_t nodeSetStoreKey(const DynamicBitSet& set)
// Hash of the members
{
    return wideNodeSetKey(set);
}
//---------------------------------------------------------------------------
uint64_t nodeSetStoreKey(const IndexSet& set)
// Hash of the members
{
    return wideNodeSetKey(set);
}
//---------------------------------------------------------------------------
template <typename NodeSet>
void writeNodeSet(OutputStream& out, const NodeSet& set)
// Members ascending, one blank between them
{
    out.writeChar('{');
    bool first = true;
    NodeSetTraits<NodeSet>::forEach(set, [&](uint32_t node) {
        if (!first) out.writeChar(' ');
        first = false;
        out.writeUInt32(node);
    });
    out.writeChar('}');
}
//---------------------------------------------------------------------------
template void writeNodeSet<BitSet64>(OutputStream& out, const BitSet64& set);
template void writeNodeSet<BitSet128>(OutputStream& out, const BitSet128& set);
template void writeNodeSet<DynamicBitSet>(OutputStream& out, const DynamicBitSet& set);
template void writeNodeSet<IndexSet>(OutputStream& out, const IndexSet& set);
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
