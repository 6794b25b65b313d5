#pragma once
//---------------------------------------------------------------------------
#include <cstdint>
#include <vector>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
/// Disjoint sets over the indices 0 to n-1
class UnionFind {
    /// The parent of each index; a representative is its own parent
    std::vector<uint32_t> parents;

    public:
    /// Constructor: n singleton sets
    explicit UnionFind(uint32_t n);
    /// Destructor
    ~UnionFind();

    /// The representative of the index's set, compressing the path
    uint32_t find(uint32_t index);
    /// Attaches the set of index below target, which stays or becomes the
    /// representative; returns target
    uint32_t linkInto(uint32_t index, uint32_t target);
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
