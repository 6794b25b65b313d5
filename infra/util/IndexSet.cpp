#include "infra/util/IndexSet.hpp"
#include <iterator>
#include <numeric>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
IndexSet IndexSet::fromIndices(const uint32_t* indices, uint32_t count)
// The set of the given indices; duplicates are taken once
{
    IndexSet result;
    result.members.assign(indices, indices + count);
    std::sort(result.members.begin(), result.members.end());
    result.members.erase(std::unique(result.members.begin(), result.members.end()), result.members.end());
    return result;
}
//---------------------------------------------------------------------------
IndexSet IndexSet::full(uint32_t n)
// The set {0, ..., n-1}
{
    IndexSet result;
    result.members.resize(n);
    std::iota(result.members.begin(), result.members.end(), 0u);
    return result;
}
//---------------------------------------------------------------------------
IndexSet IndexSet::unionOf(const IndexSet& a, const IndexSet& b)
// The union by a merge walk
{
    IndexSet result;
    result.members.reserve(a.members.size() + b.members.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(result.members));
    return result;
}
//---------------------------------------------------------------------------
IndexSet IndexSet::differenceOf(const IndexSet& a, const IndexSet& b)
// The members of a not in b by a merge walk
{
    IndexSet result;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(result.members));
    return result;
}
//---------------------------------------------------------------------------
void IndexSet::subtract(const IndexSet& other)
// One merge walk over both sorted vectors, compacting in place
{
    auto out = members.begin();
    auto position = other.members.begin(), limit = other.members.end();
    for (uint32_t member : members) {
        while (position != limit && *position < member) ++position;
        if (position != limit && *position == member) continue;
        *out++ = member;
    }
    members.erase(out, members.end());
}
//---------------------------------------------------------------------------
bool IndexSet::isSubsetOf(const IndexSet& other) const
// Is every member also in other? Walks both forward; gaps in other are skipped by binary search.
{
    if (members.size() > other.members.size()) return false;
    auto position = other.begin(), limit = other.end();
    for (uint32_t member : members) {
        if (position != limit && *position == member) {
            ++position;
            continue;
        }
        position = std::lower_bound(position, limit, member);
        if (position == limit || *position != member) return false;
        ++position;
    }
    return true;
}
//---------------------------------------------------------------------------
bool IndexSet::isSubsetOfUnion(const IndexSet& b, const IndexSet& c) const
// Is every member in b or in c? Walks all three forward.
{
    auto bPosition = b.begin(), cPosition = c.begin();
    for (uint32_t member : members) {
        while (bPosition != b.end() && *bPosition < member) ++bPosition;
        while (cPosition != c.end() && *cPosition < member) ++cPosition;
        bool inB = bPosition != b.end() && *bPosition == member;
        bool inC = cPosition != c.end() && *cPosition == member;
        if (!inB && !inC) return false;
    }
    return true;
}
//---------------------------------------------------------------------------
bool IndexSet::intersects(const IndexSet& other) const
// Is there a common member? Looks up the smaller set's members in the larger one.
{
    const IndexSet& smaller = (size() <= other.size()) ? *this : other;
    const IndexSet& larger = (size() <= other.size()) ? other : *this;
    auto position = larger.begin(), limit = larger.end();
    for (uint32_t member : smaller.members) {
        position = std::lower_bound(position, limit, member);
        if (position == limit) return false;
        if (*position == member) return true;
    }
    return false;
}
//---------------------------------------------------------------------------
bool IndexSet::intersectsUnion(const IndexSet& b, const IndexSet& c) const
// Is there a member in b or in c?
{
    return intersects(b) || intersects(c);
}
//---------------------------------------------------------------------------
void IndexSet::unionWith(const IndexSet& other)
// Adds the members of other: appends them, merges the two runs in place and drops duplicates
{
    if (&other == this) return;
    auto middle = members.insert(members.end(), other.begin(), other.end());
    std::inplace_merge(members.begin(), middle, members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
}
//---------------------------------------------------------------------------
uint64_t IndexSet::hash() const
// The hash of the members, each zero-extended to a word
{
    uint64_t result = 0xcbf29ce484222325;
    for (uint32_t member : members) result = (result * 0x100000001b3) ^ uint64_t(member);
    return result;
}
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
