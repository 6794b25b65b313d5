#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Disjoint sets over the dense indices 0 to n-1, with union by rank and
/// path compression. Searching operations compress paths, so even reading
/// changes the entries. Callers keep indices below the number of entries.
class UnionFind {
    public:
    /// The record of one index
    struct Entry {
        /// The parent's index plus one; 0 marks a root
        uint32_t parent = 0;
        /// Upper bound of the tree height below a root; meaningful for roots only
        uint32_t rank = 0;
    };

    private:
    /// One entry per index; a zeroed vector is a valid structure of singletons
    std::vector<Entry> entries;

    public:
    /// Constructor: n singleton sets
    explicit UnionFind(uint32_t n);
    /// Destructor
    ~UnionFind();

    /// The number of indices
    uint32_t size() const { return static_cast<uint32_t>(entries.size()); }
    /// The entry of an index, for inspection
    const Entry& entry(uint32_t index) const { return entries[index]; }

    /// The root of the index's set, compressing the path
    uint32_t find(uint32_t index);
    /// Union by rank of the sets of a and b; on equal ranks a's root wins; returns the root
    uint32_t unite(uint32_t a, uint32_t b);
    /// Hangs the root of a's set directly under b (not under b's root, no
    /// rank change); returns b, or the common root when both share a set
    uint32_t attach(uint32_t a, uint32_t b);
    /// The finest partition coarser than both (of equal size); compresses paths in both
    static UnionFind combine(UnionFind& first, UnionFind& second);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
