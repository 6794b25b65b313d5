#pragma once
//---------------------------------------------------------------------------
#include <algorithm>
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// A sparse set of indices as an ascending array without duplicates
class IndexSet {
    /// The members, ascending
    std::vector<uint32_t> members;

    public:
    /// Constructor, the empty set
    IndexSet() = default;

    /// The set of the given indices; duplicates are taken once
    static IndexSet fromIndices(const uint32_t* indices, uint32_t count);
    /// The set {0, ..., n-1}
    static IndexSet full(uint32_t n);
    /// The union
    static IndexSet unionOf(const IndexSet& a, const IndexSet& b);
    /// The members of a not in b
    static IndexSet differenceOf(const IndexSet& a, const IndexSet& b);

    /// The number of members
    uint32_t size() const { return static_cast<uint32_t>(members.size()); }
    /// Is the set empty?
    bool empty() const { return members.empty(); }
    /// The smallest member
    std::vector<uint32_t>::const_iterator begin() const { return members.begin(); }
    /// Behind the largest member
    std::vector<uint32_t>::const_iterator end() const { return members.end(); }

    /// Adds a member
    void insert(uint32_t index) {
        auto position = std::lower_bound(members.begin(), members.end(), index);
        if (position == members.end() || *position != index) members.insert(position, index);
    }
    /// Is index a member?
    bool contains(uint32_t index) const { return std::binary_search(members.begin(), members.end(), index); }

    /// Is every member also in other?
    bool isSubsetOf(const IndexSet& other) const;
    /// Is every member in b or in c?
    bool isSubsetOfUnion(const IndexSet& b, const IndexSet& c) const;
    /// Is there a common member?
    bool intersects(const IndexSet& other) const;
    /// Is there a member in b or in c?
    bool intersectsUnion(const IndexSet& b, const IndexSet& c) const;
    /// Adds the members of other
    void unionWith(const IndexSet& other);
    /// Removes every member of other, keeping the order of the rest
    void subtract(const IndexSet& other);

    /// The hash of the members
    uint64_t hash() const;

    /// Same members?
    friend bool operator==(const IndexSet& a, const IndexSet& b) = default;
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
